/*
 * Turns a measurement record into comma-separated text and back. The exporter walks the chosen
 * stations, writes an AP line for each and an AM or RM line for each of its observations, and
 * hands the finished text to the file writer in one piece. The importer splits the lines and adds
 * stations and observations in file order; an observation belongs to the last station line above
 * it, so the order of lines carries that link. JoinKvjkLine and SplitKvjkLine share one quoting
 * rule and must change together, as must the field order of the two directions.
 */
#include "kvmx/kvjk.h"

#include "common/importnote.h"
#include "common/angutils.h"
#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/fileutils.h"
#include "common/vsstring.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"

namespace kv {

namespace {

// The cast keeps the bytes of accented UTF-8 letters, negative where char is signed, from counting
// as blanks.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

// The line AP,"P 1",,1.500 gives AP, P 1, an empty field and 1.500. At the top of each round pos
// stands on the first character of a field or on the comma that ends an empty one.
std::vector<std::string> SplitKvjkLine(std::string_view s) {
  std::vector<std::string> fields;
  size_t pos = 0;
  const size_t n = s.size();
  auto skipBlanks = [&] {
    while (pos < n && IsBlankOrControl(s[pos])) ++pos;
  };
  skipBlanks();
  if (pos >= n) return fields;
  for (;;) {
    std::string field;
    if (s[pos] == '"') {
      ++pos;
      while (pos < n) {
        if (s[pos] == '"') {
          // Two quotes in a row must be looked for before a single one is taken as the end: "a""b"
          // reads as a"b.
          if (pos + 1 < n && s[pos + 1] == '"') {
            field += '"';
            pos += 2;
            continue;
          }
          ++pos;
          break;
        }
        field += s[pos++];
      }
      // Anything glued to the closing quote belongs to the same field.
      while (pos < n && s[pos] != ',' && !IsBlankOrControl(s[pos])) field += s[pos++];
    } else {
      while (pos < n && s[pos] != ',' && !IsBlankOrControl(s[pos])) field += s[pos++];
    }
    fields.push_back(std::move(field));
    skipBlanks();
    if (pos >= n) break;
    // The comma is optional, since a blank alone also parts two fields. Just one is taken, so a
    // second comma right after it stands for an empty field.
    if (s[pos] == ',') {
      ++pos;
      skipBlanks();
      if (pos >= n) {
        fields.emplace_back();
        break;
      }
    }
  }
  return fields;
}

// In a line of two or more fields an empty last one leaves a closing comma, which SplitKvjkLine
// reads back as an empty field, so the field count survives. The text P "1" is written as "P
// ""1""".
std::string JoinKvjkLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    const std::string& f = fields[i];
    bool quote = false;
    for (char c : f)
      if (IsBlankOrControl(c) || c == ',' || c == '"') quote = true;
    if (!quote) {
      line += f;
      continue;
    }
    line += '"';
    for (char c : f) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line;
}

namespace {

// A missing angle becomes an empty field, which the importer turns back into kJkvNoValue.
std::string AngleField(double v) { return HasValue(v) ? FormatAngleDddMmss(v) : std::string(); }
// Zero and negative distances are written empty too, so they come back as not measured.
std::string DistanceField(double v) { return HasValue(v) && v > 0 ? FormatFixed(v, 3) : std::string(); }

}  // namespace

}  // namespace kv

using namespace kv;

extern "C" void export_kovandor_kvjk(const TJkv& Rec, const TApIDList& Stations, const std::string& FileName) {
  const TStationSelection chosen(Stations, Rec.ApCount);
  const std::vector<std::vector<int32_t>> byStation = ObservationsByStation(Rec, chosen);
  std::string out = "KVJK,2\r\n";
  int pumped = 0;
  for (int32_t i = 1; i <= Rec.ApCount; ++i) {
    if (!chosen(i)) continue;
    const TJkvAp& a = Rec.Ap[i];
    out += "\r\n";
    // The importer takes these ten fields by position as f[0] to f[9], with Instr before Ar.
    out += JoinKvjkLine({"AP", a.Psz, a.Jel, FormatFixed(a.H, 3), FormatShortDate(a.Datum), a.Mjk, a.Fn, a.Instr,
                         a.Ar, a.Info});
    out += "\r\n";
    for (int32_t j : byStation[static_cast<size_t>(i)]) {
      const TJkvMp& m = Rec.Mp[j];
      // Thirteen fields, read back by position as f[0] to f[12].
      out += JoinKvjkLine({m.Apt ? "AM" : "RM", m.Psz, m.Jel, FormatFixed(m.Jm, 3), AngleField(m.L1),
                           AngleField(m.L2), AngleField(m.L), AngleField(m.Z1), AngleField(m.Z2),
                           AngleField(m.Z), DistanceField(m.T1), DistanceField(m.T2), DistanceField(m.T)});
      out += "\r\n";
      if (++pumped % 256 == 0) PumpMessages();
    }
  }
  WriteFileAtomic(FileName, Utf8ToCp1250(out));
}

extern "C" bool import_kovandor_kvjk(const std::string& FileName, TJkv& Rec) {
  return RunImport(FileName, Rec, [&] {
    const std::vector<std::string> lines = ReadRawLines(FileName);
    Rec.Clear();
    Rec.Header[0] = RecordNameOf(FileName);
    const double fileDate = FileDateOnly(FileName);
    size_t lineNo = 0;
    // An empty field takes the caller's default: 0 for heights, kJkvNoValue for distances and
    // angles. lineNo is captured by reference, so a message names the line being read.
    auto number = [&](const std::string& text, const char* what, double empty) {
      if (text.empty()) return empty;
      double v = 0;
      if (!ParseNumber(text, v)) FailImport(FileName, lineNo, std::string("a(z) ") + what + " nem szám: " + text);
      return v;
    };
    // The missing value is let through before the ddd.mmss test, as it is no angle. 12.3000 in the
    // file becomes 12.5 degrees in the record.
    auto angle = [&](const std::string& text, const char* what) {
      const double v = number(text, what, kJkvNoValue);
      if (HasValue(v) && !IsPackedDms(v))
        FailImport(FileName, lineNo, std::string("a(z) ") + what + " nem ddd.mmss alakú szög: " + text);
      return HasValue(v) ? DmsToDeg(v) : v;
    };
    for (const std::string& raw : lines) {
      ++lineNo;
      const std::vector<std::string> f = SplitKvjkLine(Cp1250ToUtf8(raw));
      if (f.empty()) continue;
      const std::string& tag = f[0];
      if (tag == "KVJK") {
        if (f.size() < 2) FailImport(FileName, lineNo, "a verziósorból hiányzik a verziószám");
        if (f[1] != "2") {  // another version: what was read so far stays
          AddImportSkipped(FileNameOnly(FileName) + " " + std::to_string(lineNo) + ". sor: a(z) " + f[1] +
                           ". verziójú kvjk nem olvasható, a beolvasás itt véget ért");
          break;
        }
      } else if (tag == "AP") {
        // The size is tested before f[9] is touched; fields past the tenth are ignored.
        if (f.size() < 10)
          FailImport(FileName, lineNo, "az állásponti sor " + std::to_string(f.size()) + " mezőből áll, 10 kell");
        TJkvAp& a = AddStation(Rec, FileName, lineNo);
        a.Psz = StoredPointName(f[1]);
        a.Jel = CutChars(UpperCaseKv(f[2]), kJkvJelLen);
        a.H = number(f[3], "műszermagasság", 0.0);
        double d = 0;
        // A station without a readable date takes the date of the file.
        a.Datum = ParseShortDate(f[4], d) ? d : fileDate;
        a.Mjk = CutChars(f[5], kJkvApTextLen);
        a.Fn = CutChars(f[6], kJkvApTextLen);
        a.Instr = CutChars(f[7], kJkvApTextLen);
        a.Ar = CutChars(f[8], kJkvApTextLen);
        a.Info = CutChars(f[9], kJkvApTextLen);
        a.Zk = kJkvNoValue;  // the format does not carry the orientation: not oriented yet
        a.Tag = 1;
        a.RpCalc = 0;
      } else if (tag == "AM" || tag == "RM") {
        if (f.size() < 13)
          FailImport(FileName, lineNo, "a mérési sor " + std::to_string(f.size()) + " mezőből áll, 13 kell");
        TJkvMp& m = AddObservation(Rec, FileName, lineNo);
        // An observation above every station line belongs to no station.
        m.Ap = Rec.ApCount > 0 ? Rec.ApCount : kJkvNoStation;
        m.Apt = tag == "AM" ? 1 : 0;
        m.Psz = StoredPointName(f[1]);
        m.Jel = CutChars(UpperCaseKv(f[2]), kJkvJelLen);
        m.Jm = number(f[3], "jelmagasság", 0.0);
        m.L1 = angle(f[4], "irányérték");
        m.L2 = angle(f[5], "irányérték");
        m.L = angle(f[6], "irányérték");
        m.Z1 = CheckedZenith(angle(f[7], "zenitszög"), FileName, lineNo);
        m.Z2 = CheckedZenith(angle(f[8], "zenitszög"), FileName, lineNo);
        m.Z = CheckedZenith(angle(f[9], "zenitszög"), FileName, lineNo);
        m.T1 = number(f[10], "távolság", kJkvNoValue);
        m.T2 = number(f[11], "távolság", kJkvNoValue);
        m.T = number(f[12], "távolság", kJkvNoValue);
      }
    }
    // A file with stations but no observations, or the reverse, does not count as a successful
    // import.
    return Rec.ApCount > 0 && Rec.MpCount > 0;
  });
}
