#include "calc/egyenesmetsz.h"

#include <cmath>

#include "calc/calcutil.h"
#include "common/uiport.h"
#include "core/naplo.h"
#include "kvmath/kvmath.h"

namespace kv {

using calc::Find;
using calc::Fix;

bool IntersectLines(const TKoord& A, const TKoord& B, const TKoord& C, const TKoord& D, TKoord& P) {
  const double y1 = A.Y, x1 = A.X, y2 = B.Y, x2 = B.X, y3 = C.Y, x3 = C.X, y4 = D.Y, x4 = D.X;
  const double den = (x2 - x1) * (y4 - y3) - (x4 - x3) * (y2 - y1);
  const double lengths = std::hypot(y2 - y1, x2 - x1) * std::hypot(y4 - y3, x4 - x3);
  if (!(std::fabs(den) > kLinesParallelShare * lengths)) return false;
  const double y = ((x3 - x1) * (y2 - y1) * (y4 - y3) + (x2 - x1) * (y4 - y3) * y1 - (x4 - x3) * (y2 - y1) * y3) / den;
  P.Y = y;
  P.X = y2 != y1 ? x1 + (x2 - x1) * (y - y1) / (y2 - y1) : x3 + (x4 - x3) * (y - y3) / (y4 - y3);
  return true;
}

bool LinesIntersection(TTajPolEnv& env, const TLinesInput& in, TKoord* stored) {
  const char* refusal = nullptr;
  if (in.Kp1 == in.Vp1) refusal = "Egyenes 1: A kezdőpont megegyezik a végponttal";
  else if (in.Kp2 == in.Vp2) refusal = "Egyenes 2: A kezdőpont megegyezik a végponttal";
  else if (in.Kp1 == in.Kp2 || in.Vp1 == in.Vp2 || in.Kp1 == in.Vp2 || in.Vp1 == in.Kp2)
    refusal = "A két egyenes kezdő vagy végpontja megegyezik";
  else if (in.Psz.empty()) refusal = "A metszéspontnak nincs száma";
  if (refusal) {
    MsgError(refusal);
    return false;
  }
  TKoord K1, V1, K2, V2;
  // The window's lists may be older than the coordinate list.
  for (auto [psz, p] : {std::pair{&in.Kp1, &K1}, std::pair{&in.Vp1, &V1}, std::pair{&in.Kp2, &K2},
                        std::pair{&in.Vp2, &V2}})
    if (!Find(env, *psz, *p)) {
      MsgError(calc::NotStoredText(*psz));
      return false;
    }
  TKoord P;
  P.Psz = Utf8Left(in.Psz, 20);
  P.Jel = Utf8Left(in.Jel, 20);
  P.Apt = in.Apt ? 1 : 0;
  P.Datum = calc::NowOf(env);
  P.Vetulet = env.Vetulet;
  P.Forras = 13;
  if (!IntersectLines(K1, V1, K2, V2, P)) {
    MsgError(kLinesParallel);
    return false;
  }
  env.Koord.AddOrMergePoint(P, env.Opt, env.Vetulet);
  if (stored) *stored = P;
  double l, t1, t2;
  kvmath::pol(K1, V1, l, t1);
  kvmath::pol(K2, V2, l, t2);
  double psi = RadToDeg(t2 - t1);
  if (psi < 0) psi += 360;
  if (psi > 180) psi -= 180;
  if (psi > 90) psi = 180 - psi;
  auto L = [&](const TKoord& Q) {
    return PadRight(Q.Psz, 9) + PadLeft(Fix(env, Q.Y), 10) + PadLeft(Fix(env, Q.X), 10);
  };
  env.Log.AddLines(npRpt, {"", FormatDateTime(calc::NowOf(env)), "Egyenesek metszéspontja", EqualsLine(),
                           "             Pontszám       Y          X       Pontszám       Y          X", DashLine(),
                           "Egyenes  1 : " + L(K1) + "  " + L(V1), "Egyenes  2 : " + L(K2) + "  " + L(V2),
                           DashLine(), "Hajlásszög : " + calc::Ang(env, psi), "Metszéspont: " + L(P)});
  env.Opt.AdvancePointNumber();
  return true;
}

}  // namespace kv
