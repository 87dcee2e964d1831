/*
 * Turns a comma-separated field book into stations and face readings, one line at a time. JOB and
 * INST lines only update running texts, which each later ST line copies into the station it adds,
 * so they affect only the stations that follow them. BKB, SS and SO lines become readings of the
 * current station and go through one TFacePairing that lives for the whole file. Means and the
 * notes on unpaired face II readings come after the last line.
 */
#include "kvmx/surveystar.h"

#include <string>
#include <vector>

#include "common/angutils.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/gama_debug.h"
#include "common/importnote.h"
#include "common/commatext.h"
#include "kvmx/face_reading.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"

namespace kv {

// The length and dash checks come first, so the digit loops can index without bounds tests.
// "2024-03-07" gives v = {2024, 3, 7}. date is written only on success.
bool SurveyStarDate(std::string_view text, double& date) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int v[3] = {0, 0, 0};
  const size_t start[3] = {0, 5, 8}, len[3] = {4, 2, 2};
  for (int k = 0; k < 3; ++k)
    for (size_t i = start[k]; i < start[k] + len[k]; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      v[k] = v[k] * 10 + (text[i] - '0');
    }
  const double d = EncodeDate(v[0], v[1], v[2]);
  if (d == 0) return false;
  date = d;
  return true;
}

}  // namespace kv

using namespace kv;

namespace {

constexpr double kFaceTolerance = 2.0;

bool ReadSurveyStar(const std::string& FileName, TJkv& Rec) {
  const std::vector<std::string> lines = ReadRawLines(FileName);
  const TPointSignMap signs = TPointSignMap::FromSettings();
  const std::string file = FileNameOnly(FileName);
  Rec.ApCount = 0;
  Rec.MpCount = 0;
  Rec.Header[0] = RecordNameOf(FileName);
  std::string job, instr;
  TFacePairing pairing(kFaceTolerance);
  int32_t ap = 0;  // the current station; 0 before the first and after a station line that was skipped
  for (size_t n = 1; n <= lines.size(); ++n) {
    const std::vector<std::string> f = SplitCommaText(Cp1250ToUtf8(lines[n - 1]));
    if (f.empty()) continue;
    const std::string& rec = f[0];
    auto skip = [&](const std::string& why) { AddImportSkipped(file + " " + std::to_string(n) + ". sor: " + why); };
    auto assumed = [&](const std::string& how) { AddImportAssumed(file + " " + std::to_string(n) + ". sor: " + how); };
    // k counts fields from 1 with the record type as the first, so number(4) reads f[3], while
    // direct accesses such as f[1] count from 0. The caller must already have checked that f is
    // long enough.
    auto number = [&](size_t k) {
      double v = 0;
      if (!ParseNumber(f[k - 1], v))
        FailImport(FileName, n, "a(z) " + std::to_string(k) + ". mező nem szám: '" + f[k - 1] + "'");
      return v;
    };
    auto angle = [&](size_t k) {
      const double v = number(k);
      if (!IsPackedDms(v))
        FailImport(FileName, n, "a(z) " + std::to_string(k) + ". mező nem DDD.MMSS alakú szög: '" + f[k - 1] + "'");
      return DmsToDeg(v);
    };
    if (rec == "JOB") {
      // n counts from 1, so lines[n] is the line after this one, and n == lines.size() means there
      // is none.
      if (n == lines.size()) FailImport(FileName, n, "a JOB sor után hiányzik a munka neve");
      const std::vector<std::string> next = SplitCommaText(Cp1250ToUtf8(lines[n]));
      job = next.empty() ? std::string() : next[0];
      Rec.Header[0] = CutChars(job, kJkvHeaderLen);
    } else if (rec == "INST") {
      instr = f.size() > 1 ? f[1] : std::string();
    } else if (rec == "ST") {
      DebugLog("import_surveystar_mjk_t1.ST.begin");
      // The date in f[7] makes eight fields the minimum. Clearing ap keeps the readings that
      // follow a skipped station from being attached to the station before it.
      if (f.size() < 8) {
        ap = 0;
        skip("az álláspont sora hiányos, az utána következő mérések álláspont nélkül olvasva");
        continue;
      }
      double date = 0;
      if (!SurveyStarDate(f[7], date)) FailImport(FileName, n, "'" + f[7] + "' nem érvényes dátum (éééé-hh-nn)");
      TJkvAp& a = AddStation(Rec, FileName, n);
      ap = Rec.ApCount;
      a.Psz = StoredPointName(f[1]);
      a.Jel = CutChars(signs.Map(f[2]), kJkvJelLen);
      a.H = number(4);
      a.Datum = date;
      a.Mjk = CutChars(job, kJkvApTextLen);
      a.Instr = CutChars(instr, kJkvApTextLen);
      a.Ar = "SurveyStar";
      a.Zk = kJkvNoValue;  // not yet oriented
      a.Tag = 1;
      DebugLog("import_surveystar_mjk_t1.ST.ok");
    } else if (rec == "BKB" || rec == "SS" || rec == "SO") {
      const bool bkb = rec == "BKB";
      DebugLog(bkb ? "import_surveystar_mjk_t1.BKB.begin" : "import_surveystar_mjk_t1.SS||SO.begin");
      if (f.size() < 6) FailImport(FileName, n, "a(z) " + rec + " sor hiányos (" + std::to_string(f.size()) + " mező)");
      // Two different limits apply: fewer than six fields fails the import, while an SS or SO line
      // with six to eight loses only itself, because its slope distance is field 9. BKB needs no
      // distance.
      if (!bkb && f.size() < 9) {
        DebugLog("import_surveystar_mjk_t1.SS||SO.keves_adat");
        skip("a(z) " + rec + " sorból hiányzik a ferde távolság, a mérés kimaradt");
        continue;
      }
      TFaceReading r;
      r.psz = StoredPointName(f[1]);
      r.jel = CutChars(signs.Map(f[2]), kJkvJelLen);
      r.jm = number(4);
      r.l = angle(5);
      r.z = angle(6);
      if (!bkb) r.t = number(9);
      r.apt = bkb ? 1 : 0;
      // A reading without a station is still stored, under index 0, and the note tells the user
      // so.
      if (ap == 0) assumed("mérés álláspont nélkül, álláspont nélküli mérésként olvasva");
      const TFaceStored how = StoreFaceReading(Rec, pairing, ap, r, false, FileName, n);
      if (how == TFaceStored::Paired || how == TFaceStored::Completed)
        DebugLogFmt("surveystar.getmpid(jkv,%d,%s,%0.4f)", ap, r.psz.c_str(), r.l);
      DebugLog(bkb ? "import_surveystar_mjk_t1.BKB.ok" : "import_surveystar_mjk_t1.SS||SO.ok");
    }
  }
  // Has to wait for the end of the loop, since the other face of a target can stand on any later
  // line.
  ComputeFaceMeans(Rec);
  NoteUnpairedFaceTwo(Rec, pairing, FileName);
  return Rec.ApCount > 0 && Rec.MpCount > 0;
}

}  // namespace

extern "C" bool import_surveystar_mjk(const std::string& FileName, TJkv& Rec, bool /*Flag*/) {
  return RunImport(FileName, Rec, [&] { return ReadSurveyStar(FileName, Rec); });
}
