// Measurement lines: straight lines between two known points along which detail points were
// measured orthogonally (distance a along the line, offset b). The workspace keeps them in
// `Mvonalak`, stored in <workspace folder><name>.kvmv (one zlib stream, magic "QMV1").
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kv {

struct TMvPont {
  std::string Psz;  // at most 20 characters
  std::string Jel;  // at most 20 characters
  double A = 0;     // along the line from the start point, metres as measured
  double B = 0;     // offset from the line (positive: left looking from start to end)
  double Y = 0;     // computed position (0 until computed)
  double X = 0;
  bool operator==(const TMvPont&) const = default;
};

struct TMvonal {
  std::string Kezdo;  // start point number
  std::string Veg;    // end point number
  double Hossz = 0;   // measured length
  std::vector<TMvPont> Pontok;
  bool Szamitva = false;
  bool operator==(const TMvonal&) const = default;
};

extern std::vector<TMvonal> Mvonalak;

inline constexpr size_t kMvPontSize = 80;
inline constexpr size_t kMvonalHeadSize = 21 + 21 + 8 + 1 + 4;

int32_t AddMvonal(const TMvonal& line);
void DeleteMvonal(int32_t index);
void DeleteMvPont(int32_t lineIndex, int32_t pointIndex);

// The file bytes (before compression) of a list, and back. Parsing throws FormatError for a
// damaged stream and returns false (list empty) for another magic; counts are checked against
// what the stream holds.
std::string MvonalakToBytes(const std::vector<TMvonal>& lines);
bool MvonalakFromBytes(const std::string& bytes, std::vector<TMvonal>& lines);

std::filesystem::path MvonalFileName();  // the open workspace's .kvmv
void SaveMvonalakTo(const std::filesystem::path& file, const std::vector<TMvonal>& lines);
// Empties lines and reads the file when it exists. A file that is damaged or of another kind is
// set aside under a name that says so and the user is told once; lines then stay empty.
void LoadMvonalakFrom(const std::filesystem::path& file, std::vector<TMvonal>& lines);
void SaveMvonalak();
void LoadMvonalak();

class TKoordList;
class TOptions;
class TNaplo;

// The stores the computation of a line uses (the program's own through CalcMvonal(Index)).
struct TMvCalcEnv {
  TKoordList& Koord;
  TOptions& Opt;
  TNaplo& Log;
  int32_t Vetulet = 0;
  std::function<void()> SaveKoord;  // saves the coordinate list file after every point
  std::function<double()> Now;      // date and time of the points and the report (default: now)
};

// Computes the points of line index of lines: scaled by the ratio of the computed and the measured
// length, logged on the detail page, stored (source 12) with the list saved after each. False
// when a line point is not in the coordinate list (nothing happens) or, with a message and
// nothing logged or stored, when the measured length is 0, the ends stand at one position (closer
// than kMinLineLength), or a
// line point or a computed point is no finite number.
bool CalcMvonal(std::vector<TMvonal>& lines, int32_t index, TMvCalcEnv& env);
bool CalcMvonal(int32_t index);

// The *.kvmva text: "KVMV;QMV1", then per line "MV;start;end;length" and its "MP;number;code;a;b".
// A field holding a blank, ";" or a double quote is put in double quotes (inner quotes doubled).
std::string MvonalakToText(const std::vector<TMvonal>& lines);
void ExportMvonalak(const std::filesystem::path& file, const std::vector<TMvonal>& lines);
void ExportMvonalak(const std::filesystem::path& file);
// Appends the lines of a *.kvmva text to lines. False, with "Nem jó formátum", when the first
// line does not start with KVMV; nothing is imported then.
bool MvonalakFromText(const std::string& text, std::vector<TMvonal>& lines);
bool ImportMvonalak(const std::filesystem::path& file, std::vector<TMvonal>& lines);
bool ImportMvonalak(const std::filesystem::path& file);

inline constexpr const char* kMvZeroLength = "A mérési vonal mért hossza 0, a pontjai nem számíthatók";
inline constexpr const char* kMvSamePlace = "A kezdőpont és a végpont egy helyen van";
// The refusal of a line point (computed false) or a computed point that is no finite number.
std::string MvNonFiniteText(const std::string& psz, bool computed);

}  // namespace kv
