/*
 * Cuts the straight line between two known points with a station's oriented directions and stores
 * each cut as a new point. LineCutObservations picks record indexes that LineCut accepts as its
 * mps. LineCut first settles the refusals that stop the whole job, then takes the observations one
 * by one, where a failure costs only that point. LineCutAngle and LineCutPoor serve just the
 * report line of a stored point and have no say in whether it is stored.
 */
#include "calc/egyir.h"

#include <cmath>

#include "calc/calcutil.h"
#include "common/uiport.h"
#include "core/myinfolist.h"
#include "core/naplo.h"
#include "kvmath/kvmath.h"

namespace kv {

using calc::Ang;
using calc::Find;
using calc::LeftIn;
using calc::NumIn;
using calc::RightIn;

// The results are 1-based indexes into rec.Mp, not copies, so they hold only while the record
// keeps its order.
std::vector<int32_t> LineCutObservations(const TJkv& rec, int32_t st) {
  std::vector<int32_t> out;
  for (int32_t j = 1; j <= rec.MpCount; ++j)
    if (rec.Mp[j].Ap == st && rec.Mp[j].Apt == 0) out.push_back(j);
  return out;
}

// One added turn is enough when both arguments lie in [0, 360): bearing 10 and direction 350 give
// -340, then 20.
double LineCutAngle(double lineBearingDeg, double direction) {
  double k = lineBearingDeg - direction;
  if (k < 0) k += 360;
  return k;
}

// Kappa 220 folds to 40 and 320 folds to 140, both poor; 41 to just under 140 is good. The negated
// comparison makes NaN poor too.
bool LineCutPoor(double kappa) {
  const double k = std::fmod(calc::Norm360(kappa), 180.0);
  return !(k > 40) || k >= 140;
}

bool LineCut(TTajPolEnv& env, const std::string& kp, const std::string& vp, int32_t st,
             const std::vector<int32_t>& mps, std::vector<std::optional<TKoord>>* rows,
             std::vector<std::string>* errorsOut) {
  const TJkv& rec = env.Jkv;
  // Sized before the first return, so that rows matches mps even after a refusal.
  if (rows) rows->assign(mps.size(), std::nullopt);
  if (st < 1 || st > rec.ApCount) return false;
  const TJkvAp& ap = rec.Ap[st];
  const bool zkValid = calc::HasNumber(ap.Zk) && ap.Zk >= 0;
  TKoord Kp, Vp, S;
  const char* refusal = nullptr;
  // The first hit wins. The look-up stands last because it also fills S, which is used only when
  // nothing was refused.
  if (kp == vp) refusal = "Az egyenes kezdőpontja megegyezik a végponttal!";
  else if (ap.Psz == kp) refusal = "Az álláspont megegyezik az egyenes kezdőpontjával!";
  else if (ap.Psz == vp) refusal = "Az álláspont megegyezik az egyenes végpontjával!";
  else if (mps.empty()) refusal = "Nem jelölt ki számítandó pontokat!";
  else if (!zkValid) refusal = "Nincs középtájékozási szög!";
  else if (!Find(env, ap.Psz, S)) refusal = "Az álláspontnak nincs koordinátája!";
  if (refusal) {
    MsgError(refusal);
    return false;
  }
  if (!Find(env, kp, Kp)) return MsgError(calc::NotStoredText(kp)), false;
  if (!Find(env, vp, Vp)) return MsgError(calc::NotStoredText(vp)), false;
  // Must precede the length check, which a NaN coordinate would pass.
  if (!calc::TakeInputs({&S, &Kp, &Vp})) return false;
  // A line without length has no direction to cut: every direction would miss it.
  if (calc::NoLength(Kp, Vp)) return MsgError(kLineCutNoLength), false;
  double len, bearing;
  kvmath::pol(Kp, Vp, len, bearing);
  const double phi = RadToDeg(bearing);

  std::vector<std::string> errors, out;
  out.push_back("");
  out.push_back(FormatDateTime(calc::NowOf(env)));
  out.push_back("Egyenes metszése irányokkal");
  out.push_back(EqualsLine());
  out.push_back("Psz                  Jel                       Y          X");
  out.push_back(DashLine());
  out.push_back("Egyenes:");
  out.push_back(LeftIn(Kp.Psz, 20) + " " + LeftIn(Kp.Jel, 20) + " " + NumIn(Kp.Y, 10, 3) + " " + NumIn(Kp.X, 10, 3) +
                " irsz= " + Ang(env, phi));
  out.push_back(LeftIn(Vp.Psz, 20) + " " + LeftIn(Vp.Jel, 20) + " " + NumIn(Vp.Y, 10, 3) + " " + NumIn(Vp.X, 10, 3) +
                "  tav= " + NumIn(len, 0, 3));
  out.push_back("");
  out.push_back("Álláspont:");
  out.push_back(LeftIn(S.Psz, 20) + " " + LeftIn(S.Jel, 20) + " " + NumIn(S.Y, 10, 3) + " " + NumIn(S.X, 10, 3) +
                "   Zk= " + Ang(env, ap.Zk));
  out.push_back("");
  out.push_back(DashLine());
  out.push_back("Metsző irányok:");
  out.push_back("Psz        Jel         Irányérték  Táj.ir.ért   Törésszög       Y          X");
  out.push_back(DashLine());
  double dSK, bSK;
  kvmath::pol(S, Kp, dSK, bSK);
  const double betaSK = RadToDeg(bSK);
  for (size_t i = 0; i < mps.size(); ++i) {
    const int32_t j = mps[i];
    // An index outside the record is skipped without an error text; its row stays empty.
    if (j < 1 || j > rec.MpCount) continue;
    const TJkvMp& m = rec.Mp[j];
    const std::string& T = m.Psz;
    // These three checks go by point number, before any geometry, so that no computed position is
    // stored under the number of a point the computation rests on.
    if (T == Kp.Psz) {
      errors.push_back("A számítandó " + T + " pont száma megegyezik az egyenes kezdőpontjának számával");
      continue;
    }
    if (T == Vp.Psz) {
      errors.push_back("A számítandó " + T + " pont száma megegyezik az egyenes végpontjának számával");
      continue;
    }
    if (T == ap.Psz) {
      errors.push_back("A számítandó " + T + " pont száma megegyezik az álláspont számával");
      continue;
    }
    const std::string outside = "A számítandó " + T + " pont a(z) " + kp + " - " + vp + " egyenesen kívül esik";
    if (!calc::HasNumber(m.L)) {
      errors.push_back(outside);
      continue;
    }
    // Zk 350 and reading 20 give 370, brought back to 10.
    double t = ap.Zk + m.L;
    if (t >= 360) t -= 360;
    // A direction parallel to the line never meets it.
    const double s = std::sin(DegToRad(phi - t));
    // Opposite directions are caught as well, since the sine also vanishes at 180 degrees; x and r
    // below divide by it.
    if (std::fabs(s) < 1e-9) {
      errors.push_back(outside);
      continue;
    }
    // x runs along the line from Kp, r along the direction from the station.
    const double x = std::sin(DegToRad(t - betaSK)) * dSK / s;
    // With dSK 10, betaSK 90, phi 0 and t 45, x is 10 and r is 14.14. Turned round to t 225, x is
    // still 10 but r is -14.14, so only r shows that the cut lies behind the station.
    const double r = std::sin(DegToRad(phi - betaSK)) * dSK / s;
    // A point on either end is outside; rounding must not put one end a hair inside.
    const double tol = kLineCutEndTolerance * len;
    if (!(r > tol)) {
      errors.push_back("A számítandó " + T + " pont iránya nem metszi a(z) " + kp + " - " + vp +
                       " egyenest a mért oldalon");
      continue;
    }
    if (!(x > tol && x < len - tol)) {
      errors.push_back(outside);
      continue;
    }
    TKoord P;
    kvmath::rec(Kp, x, bearing, P);
    if (!calc::FinitePos(P)) {
      errors.push_back(calc::NonFiniteResultText(T));
      continue;
    }
    P.Psz = T;
    P.Jel = m.Jel;
    P.Apt = 0;
    P.Vetulet = env.Vetulet;
    P.Datum = calc::TodayOf(env);
    P.Forras = 2;
    // Stored at once: a later point that fails does not undo it.
    env.Koord.AddOrMergePoint(P, env.Opt, env.Vetulet);
    if (rows) (*rows)[i] = P;
    const double kappa = LineCutAngle(phi, t);
    out.push_back(LeftIn(P.Psz, 10) + " " + LeftIn(P.Jel, 10) + " " + RightIn(Ang(env, m.L), 11) + " " +
                  RightIn(Ang(env, t), 11) + " " + RightIn(Ang(env, kappa), 11) + (LineCutPoor(kappa) ? "!" : " ") +
                  " " + NumIn(P.Y, 10, 3) + " " + NumIn(P.X, 10, 3));
  }
  out.push_back(DashLine());
  env.Log.AddLines(npRpt, out);
  if (!errors.empty()) ShowInfoList(errors, "Egyenes metszése irányokkal", "Számítási hibák", "");
  if (errorsOut) *errorsOut = std::move(errors);
  // True even when every point was rejected; callers learn of that from rows or errorsOut.
  return true;
}

}  // namespace kv
