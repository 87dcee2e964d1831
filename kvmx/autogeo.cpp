/*
 * Reads AutoGEO lines into a TJkv record in one pass: each line is decoded from code page 1250,
 * split, checked and then stored as a station or an observation. An observation belongs to the
 * station added last, so the order of the lines matters. The reader returns true only when at
 * least one of each was stored.
 */
#include "kvmx/autogeo.h"

#include "common/angutils.h"
#include "common/cp1250.h"
#include "common/gama_debug.h"
#include "common/importnote.h"
#include "common/vsstring.h"
#include "common/commatext.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"

namespace kv {

int AutoGeoLineKind(const std::vector<std::string>& f) {
  if (f.size() < 6) return 0;
  double a = 0, b = 0, c = 0;
  if (!ParseNumber(f[3], a) || !ParseNumber(f[4], b) || !ParseNumber(f[5], c)) return 0;
  // Zeros in all three fields mark a station: 0, 0, 0 gives 1, while 45.3, 90 and 12.5 sum to
  // 147.8 and give 2.
  return a + b + c < 0.001 ? 1 : 2;
}

}  // namespace kv

using namespace kv;

namespace {

bool ReadAutoGeo(const std::string& FileName, TJkv& Rec) {
  DebugLog("kvmx.import_autogeo_mj.begin");
  const std::vector<std::string> lines = ReadRawLines(FileName);
  const TPointSignMap signs = TPointSignMap::FromSettings();
  const std::string file = FileNameOnly(FileName);
  const double date = FileDateOnly(FileName);
  Rec.ApCount = 0;
  Rec.MpCount = 0;
  Rec.Header[0] = RecordNameOf(FileName);
  Rec.Header[2] = "AutoGEO MJ";
  size_t n = 0;
  for (const std::string& raw : lines) {
    // Counted before the short lines are skipped, so these still count in the line numbers of the
    // messages.
    ++n;
    const std::vector<std::string> f = SplitCommaText(Cp1250ToUtf8(raw));
    if (f.size() < 6) continue;
    // k counts fields from 1, as the messages do: number(3) reads f[2].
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
    // Fields 3 to 6 must be numbers on both kinds of line, so AutoGeoLineKind cannot give 0 below.
    for (size_t k = 3; k <= 6; ++k) number(k);
    const std::string code = TrimSpaces(signs.Map(f[1]));
    if (AutoGeoLineKind(f) == 1) {
      TJkvAp& a = AddStation(Rec, FileName, n);
      a.Psz = StoredPointName(f[0]);
      a.Jel = StoredCode(code);
      a.H = number(3);
      a.Datum = date;
      a.Zk = kJkvNoValue;
      a.Mjk = CutChars(file, kJkvApTextLen);
      a.Ar = "AutoGEO MJ";
      a.Tag = 1;
      a.RpCalc = 0;
      continue;
    }
    TJkvMp& m = AddObservation(Rec, FileName, n);
    if (Rec.ApCount == 0) {
      m.Ap = kJkvNoStation;
      AddImportAssumed(file + " " + std::to_string(n) + ". sor: mérés az első álláspont előtt, álláspont nélküli mérésként olvasva");
    } else {
      m.Ap = Rec.ApCount;
    }
    m.Psz = StoredPointName(f[0]);
    std::string jel = code;
    // Fields from the seventh on join the code: A with B and C becomes "A B C", while MatchRptFelt
    // below still gets A alone.
    for (size_t k = 6; k < f.size(); ++k) jel += " " + f[k];
    m.Jel = StoredCode(jel);
    m.Jm = number(3);
    m.L = angle(4);
    m.Z = CheckedZenith(angle(5), FileName, n);
    const double t = number(6);
    // A distance under 0.01, such as 0.000, is stored as no value.
    m.T = t < 0.01 ? kJkvNoValue : t;
    m.L1 = m.L2 = m.Z1 = m.Z2 = m.T1 = m.T2 = m.Tir = kJkvNoValue;
    m.Apt = MatchRptFelt(m.Psz, code) ? 1 : 0;
  }
  DebugLog("kvmx.import_autogeo_mj.end");
  return Rec.ApCount > 0 && Rec.MpCount > 0;
}

}  // namespace

extern "C" bool import_autogeo_mj(const std::string& FileName, TJkv& Rec, bool /*Flag*/) {
  return RunImport(FileName, Rec, [&] { return ReadAutoGeo(FileName, Rec); });
}
