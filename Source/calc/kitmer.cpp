/*
 * Converts between coordinates and measures along and across a base line, and reports bearings and
 * distances. MakeBaseLine builds the line that the other steps rely on. SettingOutMeasures goes
 * from stored points to measures through BaseLineMeasures; OrthoPoint goes the opposite way, from
 * measures to a stored point. For the latter, ApplyOrthoLine must first have accepted a measured
 * length, which stays in TOrthoLine and scales each point.
 */
#include "calc/kitmer.h"

#include <cmath>
#include <numbers>

#include "calc/calcutil.h"
#include "common/uiport.h"
#include "core/naplo.h"
#include "kvmath/kvmath.h"

namespace kv {

using calc::Find;

namespace {

std::string R(const TTajPolEnv& env, int w, double v) { return RealToText(w, env.Opt.Maxtiz, v); }
std::string Fix(const TTajPolEnv& env, double v) { return RealToText(0, env.Opt.Maxtiz, v); }

}  // namespace

// A missing point returns false without a message, even with warn set. The caller's line is
// assigned only after all checks, so a failure keeps the previous one.
bool MakeBaseLine(const TTajPolEnv& env, const std::string& kp, const std::string& vp, TBaseLine& line, bool warn) {
  TKoord K, V;
  if (!Find(env, kp, K) || !Find(env, vp, V)) return false;
  if (kp == vp) {
    if (warn) MsgError("A kezdőpont megegyezik a végponttal");
    return false;
  }
  for (const TKoord* Q : {&K, &V})
    if (!calc::FinitePos(*Q)) {
      if (warn) MsgError(calc::NonFiniteInputText(Q->Psz));
      return false;
    }
  double s, b;
  kvmath::pol(K, V, s, b);
  // Ends a hair apart give a bearing from the last digits of the coordinates: below a millimetre
  // they stand at one position.
  if (!(s >= kMinLineLength)) {
    if (warn) MsgError("A kezdőpont és a végpont egy helyen van");
    return false;
  }
  // Finite coordinates can still lie so far apart that their distance overflows, so the length
  // needs its own test.
  if (!std::isfinite(s)) {
    if (warn) MsgError("Az alapvonal hossza nem véges szám (NaN vagy végtelen): a pontjai túl messze vannak");
    return false;
  }
  line = {K, V, s, b, true};
  return true;
}

void BaseLineMeasures(const TBaseLine& line, const TKoord& P, double& a, double& b) {
  double d, beta;
  kvmath::pol(line.K, P, d, beta);
  double y, x;
  // Turning the ray by 90° less the line's bearing lays the line along the Y axis, so y is the
  // abscissa and x the ordinate to the left. For a line bearing 90° and a point at 70.71 on
  // bearing 45°, the turned angle is 45°, and a and b are both 50.
  kvmath::rec_yx(0, 0, d, DegToRad(RadToDeg(beta) + 90 - RadToDeg(line.B)), y, x);
  a = y;
  b = x;
}

bool SettingOutMeasures(TTajPolEnv& env, const TBaseLine& line, const std::vector<std::string>& points) {
  if (!line.Valid) {
    MsgError(kNoBaseLine);
    return false;
  }
  if (points.empty()) {
    MsgError("A kitűzendő pontok listája nem tartalmaz pontot");
    return false;
  }
  auto head = [&](const TKoord& p) {
    return PadRight(p.Psz, 10) + PadRight(p.Jel, 8) + R(env, 11, p.Y) + R(env, 11, p.X);
  };
  // The block is collected first and logged in one call at the end, so a refusal halfway leaves no
  // partial table on the page.
  std::vector<std::string> out{"",
                               FormatDateTime(calc::NowOf(env)),
                               "Kitűzési méretek számítása",
                               EqualsLine(),
                               "Psz        Jel          Y          X           a         b      ir.szög  táv",
                               DashLine(),
                               "Kezdőpont:",
                               head(line.K),
                               "Végpont: ",
                               head(line.V) + RealToText(29, 4, RadToDms(line.B)) + R(env, 9, line.S),
                               DashLine()};
  for (const std::string& psz : points) {
    TKoord P;
    if (!Find(env, psz, P)) continue;
    double d, beta, a, b;
    kvmath::pol(line.K, P, d, beta);
    BaseLineMeasures(line, P, a, b);
    if (!calc::FiniteValues({d, beta, a, b})) {
      MsgError(calc::NonFiniteInputText(P.Psz));
      return false;
    }
    out.push_back(head(P) + R(env, 10, a) + R(env, 10, b) + RealToText(9, 4, DegToDms(RadToDeg(beta))) +
                  R(env, 9, d));
  }
  out.push_back(DashLine());
  env.Log.AddLines(npKit, out);
  return true;
}

bool BearingAndDistance(TTajPolEnv& env, const std::string& a, const std::string& b, bool log, std::string& bearing,
                        std::string& distance) {
  TKoord A, B;
  if (!Find(env, a, A) || !Find(env, b, B)) return false;
  if (a == b) {
    MsgError("A kezdőpont megegyezik a végponttal");
    return false;
  }
  double d, beta;
  kvmath::pol(A, B, d, beta);
  if (!calc::FiniteValues({d, beta})) {
    // Names A when its own coordinates are not finite, otherwise B.
    MsgError(calc::NonFiniteInputText(calc::FinitePos(A) ? B.Psz : A.Psz));
    return false;
  }
  // Both texts are set before the log flag is looked at, so the caller gets them either way.
  bearing = calc::Ang(env, RadToDeg(beta));
  distance = Fix(env, d);
  if (!log) return true;
  auto pt = [&](const TKoord& p) {
    return p.Psz + "  Y= " + RealToText(0, 3, p.Y) + "  X= " + Fix(env, p.X);
  };
  env.Log.AddLines(A.Apt != 0 || B.Apt != 0 ? npApt : npRpt,
                   {"", FormatDateTime(calc::NowOf(env)), "Irányszög és távolság számítás", DashLine(),
                    "Kezdőpont: " + pt(A), "  Végpont: " + pt(B), DashLine(),
                    "Irányszög: " + bearing + "  Távolság: " + distance});
  return true;
}

bool ApplyOrthoLine(TTajPolEnv& env, TOrthoLine& o, const std::string& measured) {
  // Cleared first, so a refused length leaves the line unusable for OrthoPoint even if an earlier
  // one had been accepted.
  o.Applied = false;
  if (!o.Line.Valid) {
    MsgError(kNoBaseLine);
    return false;
  }
  const double m = TextToReal(measured);
  // OrthoPoint divides by this length, so zero cannot be accepted.
  if (m == 0) {
    MsgError("Hibás mért távolság");
    return false;
  }
  o.M = m;
  o.Applied = true;
  auto pt = [&](const TKoord& p) { return p.Psz + "  Y= " + Fix(env, p.Y) + "  X= " + Fix(env, p.X); };
  // This ends with the column heads; each later OrthoPoint call adds one row beneath them.
  env.Log.AddLines(npRpt, {"", FormatDateTime(calc::NowOf(env)), "Ortogonálisan bemért pontok számítása", EqualsLine(),
                           "Kezdőpont: " + pt(o.Line.K), "  Végpont: " + pt(o.Line.V),
                           "Számított távolság: " + Fix(env, o.Line.S) + "  Mért távolság: " + Fix(env, m), DashLine(),
                           "   Pontszám        a           b         Y           X        pontjel", DashLine()});
  return true;
}

bool OrthoPoint(TTajPolEnv& env, const TOrthoLine& o, const std::string& psz, const std::string& jel, bool apt,
                const std::string& aText, const std::string& bText, std::string& nextPsz, TKoord* stored) {
  // Set at once, so a refusal, or a number that converts to 0, hands the same number back.
  nextPsz = psz;
  if (!o.Applied || !o.Line.Valid || o.M == 0) {
    MsgError(kOrthoNotApplied);
    return false;
  }
  // Spreads the difference between computed and taped length evenly: 100.00 against 99.98 gives
  // about 1.0002, applied to both a and b.
  const double k = o.Line.S / o.M;
  TKoord P;
  P.Psz = Utf8Left(psz, 20);
  P.Jel = Utf8Left(jel, 20);
  P.Apt = apt ? 1 : 0;
  const double a = TextToReal(aText);
  const double b = TextToReal(bText) + 0.00001;
  // Storing under the number of either end could change a point that the line itself rests on. The
  // comparison uses the shortened number, as that is the one stored.
  if (P.Psz == o.Line.K.Psz || P.Psz == o.Line.V.Psz) {
    MsgError("Hibás pontszám");
    return false;
  }
  if (P.Psz.empty() || (a == 0 && b == 0)) return false;
  double s, phi;
  // The reverse of BaseLineMeasures: phi is counted from the ordinate axis, hence the quarter turn
  // taken off the line's bearing. With a and b both 50, phi is 45°, and on a line bearing 90° the
  // point lies at 90 - 90 + 45 = 45° from K.
  kvmath::pol_yx(0, 0, a, b, s, phi);
  kvmath::rec(o.Line.K, k * s, o.Line.B - std::numbers::pi / 2 + phi, P);
  if (!calc::TakeResult(P)) return false;
  // The row shows a and b before scaling, while Y and X already contain the factor k.
  env.Log.AddRpt(PadLeft(P.Psz, 10) + " " + PadLeft(Fix(env, a), 10) + " " + PadLeft(Fix(env, b), 10) + " " +
                 PadLeft(Fix(env, P.Y), 10) + " " + PadLeft(Fix(env, P.X), 10) + "   " + P.Jel);
  P.Forras = 12;
  P.Datum = calc::TodayOf(env);
  P.Vetulet = env.Vetulet;
  env.Koord.AddOrMergePoint(P, env.Opt, env.Vetulet);
  calc::SaveList(env);
  if (stored) *stored = P;
  if (const int32_t n = TextToInt(P.Psz); n != 0) {
    // The sum is formed in 64 bits because a number near the 32-bit limit would overflow. Number
    // 101 with an increment of 1 gives 102, which also becomes the new StartPsz.
    nextPsz = IntToText(static_cast<int32_t>(static_cast<int64_t>(n) + env.Opt.PszInc));
    env.Opt.StartPsz = nextPsz;
  }
  return true;
}

}  // namespace kv
