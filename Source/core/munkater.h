// The open workspace: `Munkater`. An empty name means that no workspace is open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kv {

class TIniFile;

class Tmunkater {
 public:
  std::string Nev;        // the .mkt file's stem; empty = no workspace open
  std::string Munkaszam;  // job number
  std::string Alapszint;  // height datum: "Balti", "Adriai", "Nadapi", "EOMA"
  int32_t Vetulet = 0;    // projection index 0-5
  double Datum = 0;       // TDateTime
  std::vector<std::string> Leiras;  // description lines

  bool IsOpen() const { return !Nev.empty(); }
  void Clear();

  // Reads section Munkater of a .mkt file; the name comes from the file's stem. A missing Dátum
  // is written as today's date (into mkt, the caller saves it); a Dátum that does not parse stays
  // in the file while Datum becomes today. Returns true when mkt was changed.
  bool ReadMkt(TIniFile& mkt);
  // Writes the six workspace keys into section Munkater.
  void WriteMkt(TIniFile& mkt) const;
};

extern Tmunkater Munkater;

// The section name and keys of the .mkt file.
extern const char* const kMktSection;  // "Munkater"

// The date text written into the .mkt file whatever the locale ("2005.03.15.").
std::string FormatMktDate(double dt);
// Reads that form, and the user's short date form; false when the text is no date.
bool ParseMktDate(const std::string& text, double& dt);

}  // namespace kv
