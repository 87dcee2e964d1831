#include "calc/egyenesmetsz.h"

#include <cmath>
#include <tuple>

#include "calc/calcutil.h"
#include "common/uiport.h"
#include "core/naplo.h"
#include "kvmath/kvmath.h"

namespace kv {

using calc::Find;
using calc::Fix;

bool IntersectLines(const TKoord& A, const TKoord& B, const TKoord& C, const TKoord& D, TKoord& P) {
  // A + t (B - A) = C + u (D - C): both parameters from one determinant, so neither line's
  // bearing decides which coordinate difference is divided by.
  const double dy1 = B.Y - A.Y, dx1 = B.X - A.X, dy2 = D.Y - C.Y, dx2 = D.X - C.X;
  const double wy = C.Y - A.Y, wx = C.X - A.X;
  const double den = dx1 * dy2 - dx2 * dy1;
  const double lengths = std::hypot(dy1, dx1) * std::hypot(dy2, dx2);
  if (!(std::fabs(den) > kLinesParallelShare * lengths)) return false;
  const double t = (wx * dy2 - wy * dx2) / den;
  const double u = (wx * dy1 - wy * dx1) / den;
  // The point from the line whose start lies nearer to it: the shorter step adds less rounding.
  double y, x;
  if (std::fabs(t) * std::hypot(dy1, dx1) <= std::fabs(u) * std::hypot(dy2, dx2)) {
    y = A.Y + t * dy1;
    x = A.X + t * dx1;
  } else {
    y = C.Y + u * dy2;
    x = C.X + u * dx2;
  }
  // A line along an axis holds its coordinate exactly.
  if (dy1 == 0) y = A.Y;
  else if (dy2 == 0) y = C.Y;
  if (dx1 == 0) x = A.X;
  else if (dx2 == 0) x = C.X;
  P.Y = y;
  P.X = x;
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
  for (const TKoord* Q : {&K1, &V1, &K2, &V2})
    if (!calc::TakeInput(*Q)) return false;
  // A line without length has no direction: it would be refused as parallel to any other.
  for (auto [K, V, text] : {std::tuple{&K1, &V1, kLine1NoLength}, std::tuple{&K2, &V2, kLine2NoLength}})
    if (calc::NoLength(*K, *V)) {
      MsgError(text);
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
  if (!calc::TakeResult(P)) return false;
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
