/*
 * Carries the workspace data between memory and the Munkater section of an ini file. Both
 * directions use the same key constants, so they must change together. Dates travel as text:
 * written in one fixed form, and read first in that form, then in the short form of the C locale
 * set in the process. ReadMkt may itself add a date to the ini object and tells its caller so
 * through the result.
 */
#include "core/munkater.h"

#include <langinfo.h>

#include <cctype>
#include <ctime>

#include "common/datetime.h"
#include "common/inifile.h"

namespace kv {

Tmunkater Munkater;

const char* const kMktSection = "Munkater";

namespace {
const char* const kNev = "Név";
const char* const kMunkaszam = "Munkaszám";
const char* const kAlapszint = "Alapszint";
const char* const kVetulet = "Vetület";
const char* const kDatum = "Dátum";
const char* const kLeiras = "Leírás";
}  // namespace

void Tmunkater::Clear() {
  Nev.clear();
  Munkaszam.clear();
  Alapszint.clear();
  Vetulet = 0;
  Datum = 0;
  Leiras.clear();
}

std::string FormatMktDate(double dt) { return FormatShortDate(dt); }

bool ParseMktDate(const std::string& text, double& dt) {
  if (ParseShortDate(text, dt)) return true;
  // The short date form of the user's locale, when it differs from ours.
  const char* fmt = nl_langinfo(D_FMT);
  if (!fmt || !*fmt) return false;
  // Zeroed first, so a format that sets no day leaves tm_mday at 0 and is refused by the range
  // test below.
  std::tm tm{};
  const char* end = strptime(text.c_str(), fmt, &tm);
  if (!end) return false;
  while (*end && std::isspace(static_cast<unsigned char>(*end))) ++end;
  if (*end) return false;
  const int year = tm.tm_year + 1900, month = tm.tm_mon + 1, day = tm.tm_mday;
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  // strptime checks the day against 31 whatever the month, so a date counts when decoding gives
  // back the same year, month and day. dt is overwritten even when that fails; ReadMkt then sets
  // Datum anew.
  dt = EncodeDate(year, month, day);
  int y2, m2, d2;
  DecodeDate(dt, y2, m2, d2);
  return y2 == year && m2 == month && d2 == day;
}

bool Tmunkater::ReadMkt(TIniFile& mkt) {
  bool changed = false;
  // The stored Név key is not read back, so renaming the file renames the workspace.
  Nev = mkt.FileName().stem().string();
  Munkaszam = mkt.ReadString(kMktSection, kMunkaszam, "");
  Vetulet = mkt.ReadInteger(kMktSection, kVetulet, 1);
  Alapszint = mkt.ReadString(kMktSection, kAlapszint, "");
  if (!mkt.ValueExists(kMktSection, kDatum)) {
    Datum = Today();
    mkt.WriteString(kMktSection, kDatum, FormatMktDate(Datum));
    changed = true;
  } else if (!ParseMktDate(mkt.ReadString(kMktSection, kDatum, ""), Datum)) {
    // Kept as the user wrote it; only the memory gets a usable date.
    Datum = Today();
  }
  if (mkt.ValueExists(kMktSection, kLeiras))
    Leiras = mkt.ReadStreamLines(kMktSection, kLeiras);
  else
    Leiras.clear();
  return changed;
}

void Tmunkater::WriteMkt(TIniFile& mkt) const {
  mkt.WriteString(kMktSection, kNev, Nev);
  mkt.WriteString(kMktSection, kMunkaszam, Munkaszam);
  mkt.WriteInteger(kMktSection, kVetulet, Vetulet);
  mkt.WriteString(kMktSection, kAlapszint, Alapszint);
  mkt.WriteString(kMktSection, kDatum, FormatMktDate(Datum));
  mkt.WriteStreamLines(kMktSection, kLeiras, Leiras);
}

}  // namespace kv
