/*
 * Reads a Topcon raw file into a TJkv record in two passes over the same lines. The first pass
 * looks only for the units, so that records standing before the UNITS line are scaled too. The
 * second walks the records in order and keeps a running state (date, job name, instrument, target,
 * target height, control text) that later records draw on. A station record takes a copy of that
 * state, and each angle record becomes a face reading for the latest target, handed to the
 * pairing. Face means and notes on unpaired readings follow once the last line is read.
 */
#include "kvmx/topcon_gts.h"

#include <utility>
#include <vector>

#include "common/angutils.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/gama_debug.h"
#include "common/importnote.h"
#include "common/vsstring.h"
#include "kvmx/face_reading.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"

namespace kv {

// Gon go by the ratio of full circles: 100 gon gives 100 * 360 / 400 = 90 degrees.
double GtsAngleToDeg(bool degrees, double value) { return degrees ? DmsToDeg(value) : value * 360.0 / 400.0; }

// Collects the three numbers in one pass, then lets EncodeDate judge the day and month, 0 meaning
// no such date. On false the caller's date is left untouched.
bool GtsDate(std::string_view text, double& date) {
  int part[3] = {0, 0, 0};
  size_t digits[3] = {0, 0, 0};
  size_t k = 0;
  for (char c : TrimSpaces(text)) {
    if (c == '/') {
      // The third slash must be refused here, before k could index past the three parts.
      if (++k > 2) return false;
    } else if (c >= '0' && c <= '9') {
      if (++digits[k] > 4) return false;
      part[k] = part[k] * 10 + (c - '0');
    } else {
      return false;
    }
  }
  if (k != 2 || !digits[0] || !digits[1] || !digits[2]) return false;
  int year = part[2];
  // A year of one or two digits gets the century of today's date: with the clock in 2031, 24
  // becomes 2031 / 100 * 100 + 24 = 2024. Three or four digits stand as written.
  if (digits[2] <= 2) {
    int y = 0, m = 0, d = 0;
    DecodeDate(Today(), y, m, d);
    year += y / 100 * 100;
  }
  const double v = EncodeDate(year, part[1], part[0]);
  if (v == 0) return false;
  date = v;
  return true;
}

}  // namespace kv

using namespace kv;

namespace {

constexpr double kFaceTolerance = 2.0;
constexpr double kFoot = 0.3048;

// These defaults hold for a file that has no UNITS line.
struct Units {
  double length = 1.0;  // metres in a file unit
  bool degrees = true;  // packed DDD.MMSS; gon otherwise
};

// The fields from column 9 on, split at every comma, blanks around each removed.
std::vector<std::string> GtsFields(const std::string& line) {
  std::vector<std::string> f;
  // A line of up to 8 characters yields no fields, while a longer one yields at least one,
  // possibly empty. A comma at the end adds an empty last field.
  if (line.size() <= 8) return f;
  const std::string_view rest = std::string_view(line).substr(8);
  size_t start = 0;
  for (;;) {
    const size_t c = rest.find(',', start);
    f.push_back(std::string(TrimBlanks(rest.substr(start, c == std::string_view::npos ? std::string_view::npos : c - start))));
    if (c == std::string_view::npos) break;
    start = c + 1;
  }
  return f;
}

// "M,D": the length token M (metres) or F (feet), then the angle token D (degrees) or G (gon).
Units ReadUnits(const std::vector<std::string>& f, const std::string& file, size_t line) {
  Units u;
  const std::string len = f.size() > 0 ? f[0] : std::string();
  const std::string ang = f.size() > 1 ? f[1] : std::string();
  // The match is exact, and a missing token arrives as empty text, so it fails the import like an
  // unknown one.
  if (len == "M")
    u.length = 1.0;
  else if (len == "F")
    u.length = kFoot;
  else
    FailImport(file, line, "a hosszak mértékegysége (" + len + ") nem alakítható át méterre (M vagy F lehet)");
  if (ang == "D")
    u.degrees = true;
  else if (ang == "G")
    u.degrees = false;
  else
    FailImport(file, line, "a szögek mértékegysége (" + ang + ") nem alakítható át fokra (D vagy G lehet)");
  return u;
}

bool ReadGts(const std::string& FileName, TJkv& Rec) {
  DebugLog("kvmx.import_gts_mjk.begin");
  const std::vector<std::string> lines = ReadRawLines(FileName);
  const std::string file = FileNameOnly(FileName);
  const double fileDate = FileDateOnly(FileName);
  Rec.ApCount = 0;
  Rec.MpCount = 0;
  Rec.Header[0] = RecordNameOf(FileName);
  Rec.Header[2].clear();
  Rec.Header[3] = "Topcon";

  // The UNITS line holds for the whole file: the first one also governs the lines before it.
  Units units;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = Cp1250ToUtf8(lines[i]);
    if (TrimBlanks(std::string_view(line).substr(0, 8)) == "UNITS") {
      units = ReadUnits(GtsFields(line), FileName, i + 1);
      break;
    }
  }

  double date = fileDate;
  std::string name, instr, ctl, target, targetCode;
  double jm = 0.0;
  TFacePairing pairing(kFaceTolerance);
  size_t n = 0;
  for (const std::string& raw : lines) {
    // Counted before blank records are skipped, so messages give the true line number.
    ++n;
    const std::string line = Cp1250ToUtf8(raw);
    const std::string rec(TrimBlanks(std::string_view(line).substr(0, 8)));
    if (rec.empty()) continue;
    const std::vector<std::string> f = GtsFields(line);
    // Fields are numbered from 1 here, and one beyond the end reads as empty.
    auto field = [&](size_t k) { return k <= f.size() ? f[k - 1] : std::string(); };
    // The text after the first field (a record of one field gives that field).
    auto rest = [&] {
      // Commas inside the text are put back: fields 1, AB, C give "AB,C".
      if (f.size() == 1) return f[0];
      std::string s;
      for (size_t k = 1; k < f.size(); ++k) s += (k > 1 ? "," : "") + f[k];
      return s;
    };
    // An empty field is no value; a field that is no number fails the import.
    auto number = [&](size_t k, double empty) {
      const std::string s = field(k);
      if (s.empty()) return empty;
      double v = 0;
      if (!ParseNumber(s, v)) FailImport(FileName, n, "a(z) " + rec + " sor " + std::to_string(k) + ". mezője nem szám: '" + s + "'");
      return v;
    };
    if (rec == "UNITS") {
      // The first UNITS line sets the same values again; a later one takes over for the records
      // after it.
      units = ReadUnits(f, FileName, n);
    } else if (rec == "NAME") {
      name = rest();
    } else if (rec == "INST") {
      instr = rest();
    } else if (rec == "CTL") {
      ctl = rest();
    } else if (rec == "DATE") {
      if (!GtsDate(field(1), date)) {
        // Without this reset the previous DATE record's value would carry over to the next
        // stations.
        date = fileDate;
        AddImportSkipped(file + " " + std::to_string(n) + ". sor: a dátum (" + field(1) +
                         ") nem nap/hónap/év alakú; az álláspontok a fájl dátumát kapják");
      }
    } else if (rec == "STN") {
      // The station keeps the date, job name and instrument as they stand now; later records
      // change only the stations after them. Heights are stored in metres: 5 ft becomes 5 * 0.3048
      // = 1.524.
      TJkvAp& a = AddStation(Rec, FileName, n);
      a.Psz = StoredPointName(field(1));
      a.H = number(2, 0.0) * units.length;
      a.Jel = StoredCode(field(3));
      a.Datum = date;
      a.Zk = kJkvNoValue;
      a.Mjk = CutChars(file, kJkvApTextLen);
      a.Fn = CutChars(name, kJkvApTextLen);
      a.Instr = CutChars("Topcon " + instr, kJkvApTextLen);
      a.Tag = 1;
      a.RpCalc = 0;
    } else if (rec == "BS" || rec == "FS" || rec == "SS" || rec == "RES_OBS") {
      // Target, height and code stay in force for every HV or SD record until the next record of
      // this kind; a new station does not clear them.
      target = StoredPointName(field(1));
      jm = number(2, 0.0) * units.length;
      targetCode = field(3);
    } else if (rec == "HV" || rec == "SD") {
      const double l = number(1, kJkvNoValue);
      const double z = number(2, kJkvNoValue);
      // Skipping here also leaves a waiting control text in place for the next usable reading.
      if (!HasValue(l) || !HasValue(z)) {
        AddImportSkipped(file + " " + std::to_string(n) + ". sor: a(z) " + target +
                         " pontra mért irány vagy zenitszög hiányzik, a mérés kimaradt");
        continue;
      }
      // Checked before the conversion, as packed minutes and seconds have limits that a plain gon
      // value has not.
      if (units.degrees)
        for (const auto& [k, v] : {std::pair{1, l}, std::pair{2, z}})
          if (!IsPackedDms(v))
            FailImport(FileName, n, "a(z) " + rec + " sor " + std::to_string(k) + ". mezője nem DDD.MMSS alakú szög: '" +
                                        field(static_cast<size_t>(k)) + "'");
      TFaceReading r;
      r.psz = target;
      r.l = GtsAngleToDeg(units.degrees, l);
      r.z = GtsAngleToDeg(units.degrees, z);
      if (rec == "SD") {
        const double t = number(3, kJkvNoValue);
        // The no-value marker is passed on unscaled; multiplied by the foot factor it could pass
        // for a real distance.
        r.t = HasValue(t) ? t * units.length : kJkvNoValue;
      }
      r.jm = jm;
      r.apt = rec == "HV" ? 1 : -1;
      // A waiting control text goes with the next reading that makes an observation.
      r.jel = StoredCode(ctl.empty() ? targetCode : targetCode + " " + ctl);
      int32_t ap = Rec.ApCount;
      if (ap == 0)
        AddImportAssumed(file + " " + std::to_string(n) + ". sor: mérés az első álláspont előtt, álláspont nélküli mérésként olvasva");
      if (StoreFaceReading(Rec, pairing, ap, r, true, FileName, n) != TFaceStored::Paired) ctl.clear();
    }
  }
  ComputeFaceMeans(Rec);
  NoteUnpairedFaceTwo(Rec, pairing, FileName);
  DebugLog("kvmx.import_gts_mjk.end");
  // A file that yields no station or no measurement counts as not read, even when no line failed.
  return Rec.ApCount > 0 && Rec.MpCount > 0;
}

}  // namespace

extern "C" bool import_gts_mjk(const std::string& FileName, TJkv& Rec) {
  return RunImport(FileName, Rec, [&] { return ReadGts(FileName, Rec); });
}
