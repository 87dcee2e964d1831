/*
 * Solves a triangle for an unknown station P from one known side and two measured angles.
 * SideAngles fills the angle set and its Bad flag from the record; SideIntersection refuses a bad
 * set, otherwise places P by the sine rule, stores it and logs it. The flag is the link between
 * the two, so the angles must be filled before the second call.
 */
#include "calc/oldalmetszes.h"

#include <cmath>
#include <cstdio>

#include "calc/calcutil.h"
#include "common/uiport.h"
#include "core/mjkmaint.h"
#include "core/mjkquery.h"
#include "core/naplo.h"
#include "kvmath/kvmath.h"

namespace kv {

using calc::Ang;
using calc::Find;

namespace {

bool TraverseAngle(const TJkv& rec, const std::string& st, const std::string& back, const std::string& fwd,
                   double& angle) {
  int32_t ap, bi, fi;
  double a, sd;
  if (!CheckTraverseAngle(st, back, fwd, ap, bi, fi, a, sd, rec)) return false;
  angle = a;
  return true;
}

}  // namespace

void SideAngles(const TJkv& rec, const std::string& p, const std::string& a, const std::string& b, bool atA,
                TSideAngles& g) {
  bool found = TraverseAngle(rec, p, b, a, g.Gamma);
  if (atA) {
    // The lookup stands before && so that it runs, and fills Alfa, even when Gamma was not found.
    found = TraverseAngle(rec, a, p, b, g.Alfa) && found;
    g.Beta = 180 - g.Gamma - g.Alfa;
  } else {
    found = TraverseAngle(rec, b, a, p, g.Beta) && found;
    g.Alfa = 180 - g.Gamma - g.Beta;
  }
  // The negated comparison makes a NaN angle bad too. Measured angles of 270 and 330 leave 180 -
  // 270 - 330 = -420 for the third, so the product is negative and a triangle turned the other way
  // round is refused.
  g.Bad = !found || !(g.Alfa * g.Beta * g.Gamma > 0);
}

bool SideIntersection(TTajPolEnv& env, const std::string& p, const std::string& a, const std::string& b,
                      const TSideAngles& g, TKoord* stored) {
  // A vanishing angle at P would put the point at infinity.
  if (g.Bad || std::fabs(std::sin(DegToRad(g.Gamma))) < 1e-6) {
    MsgError(kSideBadAngles);
    return false;
  }
  TKoord A, B;
  if (!Find(env, a, A)) return MsgError(calc::NotStoredText(a)), false;
  if (!Find(env, b, B)) return MsgError(calc::NotStoredText(b)), false;
  if (!calc::TakeInput(A) || !calc::TakeInput(B)) return false;
  double AB, theta;
  kvmath::pol(A, B, AB, theta);
  // Sine rule: with AB = 100, Beta = 60 and Gamma = 90 the side AP is 100 * 0.8660 / 1 = 86.603.
  const double dAP = AB * std::sin(DegToRad(g.Beta)) / std::sin(DegToRad(g.Gamma));
  TKoord P;
  // Alfa is turned from P to B, so the bearing from A to P is the bearing of AB less Alfa.
  kvmath::rec(A, dAP, DegToRad(RadToDeg(theta) - g.Alfa), P);
  P.Psz = Utf8Left(p, 20);
  GetJkvPointCode(P.Psz, P.Jel, env.Jkv);
  P.Apt = 1;
  P.Z = 0;
  P.Vetulet = env.Vetulet;
  P.Datum = calc::TodayOf(env);
  P.Forras = 7;
  // This check has to precede the store, so that a refused P reaches neither the list nor the log.
  if (!calc::TakeResult(P)) return false;
  env.Koord.AddOrMergePoint(P, env.Opt, env.Vetulet);
  if (stored) *stored = P;

  auto line = [&](const TKoord& Q, double angle) {
    return calc::LeftIn(Q.Psz, 10) + " " + calc::LeftIn(Q.Jel, 10) + " " + calc::RightIn(Ang(env, angle), 12) +
           " " + calc::NumIn(Q.Y, 14, 3) + " " + calc::NumIn(Q.X, 14, 3);
  };
  env.Log.AddLines(npApt, {"", FormatDateTime(calc::NowOf(env)), "Oldalmetszés", EqualsLine(),
                           "Psz        Jel            Törésszög        Y              X", DashLine(),
                           "Kiinduló adatok:", line(A, g.Alfa), line(B, g.Beta), "Meghatározott pont:",
                           line(P, g.Gamma), DashLine()});
  return true;
}

}  // namespace kv
