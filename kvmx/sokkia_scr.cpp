/*
 * Reads an SCR field book line by line into a TJkv record. Field 1 tells instrument and station
 * lines, while field 2 together with the number of fields tells how a reading is laid out. The
 * current fields, line number and station are shared by the small helpers of the import, so they
 * must be up to date before a helper is called. Readings are paired by face as they are stored,
 * and means are formed after the last line. Export does nothing.
 */
#include "kvmx/sokkia_scr.h"

#include <cmath>

#include "common/angutils.h"
#include "common/cp1250.h"
#include "common/gama_debug.h"
#include "common/importnote.h"
#include "common/vsstring.h"
#include "kvmx/face_reading.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"

namespace kv {

std::vector<std::string> SplitScrFields(std::string_view line) {
  std::vector<std::string> fields;
  size_t i = 0;
  const size_t n = line.size();
  // The field is stored before the end is tested, so "a," gives "a" and an empty field, and an
  // empty line gives one empty field, which the import takes as a blank line.
  for (;;) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string f;
    // A quoted field keeps its commas and blanks: "a ""b"", c" in quotes gives a "b", c as one
    // field. Without a closing quote the field runs to the end of the line.
    if (i < n && line[i] == '"') {
      ++i;
      while (i < n) {
        if (line[i] == '"') {
          if (i + 1 < n && line[i + 1] == '"') {
            f += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        f += line[i++];
      }
      while (i < n && line[i] != ',') ++i;  // anything between the closing quote and the comma
    } else {
      const size_t start = i;
      while (i < n && line[i] != ',') ++i;
      f = std::string(TrimBlanks(line.substr(start, i - start)));
    }
    fields.push_back(std::move(f));
    if (i >= n) break;
    ++i;  // the comma
  }
  return fields;
}

namespace {

// Where the distance, zenith and direction of a reading line stand (1-based; distance 0: none).
struct ReadingLayout {
  size_t dist, zen, hz;
};

// The same kind has different layouts by field count: "Ea" with 9 or 10 fields has its distance in
// field 7, with 11 or 12 in field 9. On any other count the result is false and out is left alone.
bool LayoutOf(const std::string& kind, size_t count, ReadingLayout& out) {
  if (kind == "Ea" && (count == 9 || count == 10))
    out = {7, 8, 9};
  else if (kind == "Ea" && (count == 11 || count == 12))
    out = {9, 10, 11};
  else if (kind == "Ee" && (count == 10 || count == 11))
    out = {0, 7, 8};
  else if (kind == "Eh" && (count == 12 || count == 13))
    out = {10, 11, 12};
  else
    return false;
  return true;
}

}  // namespace

}  // namespace kv

using namespace kv;

extern "C" {

bool import_scr_mjk(const std::string& FileName, TJkv& Rec, bool /*Flag*/) {
  return RunImport(FileName, Rec, [&] {
    DebugLog("kvmx.import_scr_mjk.begin");
    const std::vector<std::string> lines = ReadRawLines(FileName);
    const std::string name = FileNameOnly(FileName);
    const double date = FileDateOnly(FileName);
    Rec.ApCount = 0;
    Rec.MpCount = 0;
    Rec.Header[0] = RecordNameOf(FileName);
    TFacePairing pairing;  // the format tests no direction
    int32_t k = 0;
    size_t lineNo = 0;
    std::vector<std::string> f;
    // Fields count from 1, and one past the end reads as empty. Zero must not be passed, as n - 1
    // would wrap around.
    auto field = [&](size_t n) { return n <= f.size() ? f[n - 1] : std::string(); };
    // An empty field gives the caller's default, while text that is no number stops the import.
    auto number = [&](size_t n, double empty) {
      const std::string s = field(n);
      if (s.empty()) return empty;
      double v = 0;
      if (!ParseNumber(s, v))
        FailImport(FileName, lineNo, "a(z) " + std::to_string(n) + ". mező nem szám: '" + s + "'");
      return v;
    };
    auto angle = [&](size_t n) {
      const double v = number(n, kJkvNoValue);
      // An absent angle is returned before the DMS check, so it is not reported as badly formed.
      if (!HasValue(v)) return v;
      if (!IsPackedDms(v))
        FailImport(FileName, lineNo,
                   "a(z) " + std::to_string(n) + ". mező nem fok.percmásodperc alakú szög: '" + field(n) + "'");
      return DmsToDeg(v);
    };
    for (const std::string& raw : lines) {
      ++lineNo;
      f = SplitScrFields(Cp1250ToUtf8(raw));
      if (f.size() == 1 && f[0].empty()) continue;
      // The instrument text stays in Header[3] and is copied into the stations that follow, until
      // another "A" line replaces it.
      if (field(1) == "A") Rec.Header[3] = CutChars(field(2) + " " + field(3), kJkvHeaderLen);
      if (field(1) == "M") {
        // The fifth field must exist but may be empty, which gives a height of 0.
        if (f.size() < 5) FailImport(FileName, lineNo, "az álláspont sorából hiányzik a műszermagasság (5. mező)");
        TJkvAp& a = AddStation(Rec, FileName, lineNo);
        k = Rec.ApCount;
        a.Psz = StoredPointName(field(3));
        a.Jel = StoredCode(field(4));
        a.H = number(5, 0.0);
        a.Datum = date;
        a.Zk = kJkvNoValue;
        a.Mjk = CutChars(Rec.Header[0], kJkvApTextLen);
        a.Instr = CutChars(Rec.Header[3], kJkvApTextLen);
        a.Tag = 1;
        a.RpCalc = 0;
      }
      ReadingLayout lay{};
      const std::string kind = field(2);
      // Lines of other kinds are passed over silently; a reading kind with an unexpected field
      // count is noted, since its columns cannot be located.
      if (!LayoutOf(kind, f.size(), lay)) {
        if (kind == "Ea" || kind == "Ee" || kind == "Eh")
          AddImportSkipped(name + " " + std::to_string(lineNo) + ". sor: a(z) " + kind + " sor mezőinek száma (" +
                           std::to_string(f.size()) + ") nem a formátumé, a sor kimaradt");
        continue;
      }
      const std::string psz = StoredPointName(field(1));
      const double zen = CheckedZenith(angle(lay.zen), FileName, lineNo);
      const double hz = angle(lay.hz);
      // Layout position 0 means the line has no distance, so it is tested before number is called.
      const double dist = lay.dist ? number(lay.dist, kJkvNoValue) : kJkvNoValue;
      const double jm = number(5, 0.0);
      // Only the zenith angle decides whether a reading is kept; 0 and 360 are refused too. A
      // reading with an empty direction or distance stays, with no value there.
      if (!HasValue(zen) || zen <= 0.0 || zen >= 360.0) {
        AddImportSkipped(name + " " + std::to_string(lineNo) + ". sor: a(z) " + psz + " pontra mért zenitszög (" +
                         field(lay.zen) + ") nem értelmezhető, a mérés kimaradt");
        continue;
      }
      // k is still 0 until the first "M" line, and the reading is then stored under station 0.
      if (k == 0)
        AddImportAssumed(name + " " + std::to_string(lineNo) +
                         ". sor: mérés az első álláspont előtt, álláspont nélküli mérésként olvasva");
      TFaceReading r;
      r.psz = psz;
      r.jel = StoredCode(field(4));
      r.l = hz;
      r.z = zen;
      r.t = dist;
      r.jm = jm;
      StoreFaceReading(Rec, pairing, k, r, true, FileName, lineNo);
    }
    // Stations alone are enough for success here; a file without an "M" line fails even if it has
    // readings.
    if (Rec.ApCount == 0) return false;
    ComputeFaceMeans(Rec);
    NoteUnpairedFaceTwo(Rec, pairing, FileName);
    return true;
  });
}

void export_scr_mjk(const TJkv&, const TApIDList&, const std::string&, const std::string&) {
  // The format is read only: nothing is written.
}

}  // extern "C"
