/*
 * Finds a point from its distances to two stored points by solving the triangle for the angle at
 * A. ArcPointNames supplies the numbers to choose from, and ArcIntersection does the rest in one
 * pass. The distances are taken from the record or the input, tested against the base, turned into
 * a bearing from A, and the result is stored, saved and logged.
 */
#include "calc/ivmetszes.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "calc/calcutil.h"
#include "common/uiport.h"
#include "core/mjkmaint.h"
#include "core/naplo.h"
#include "kvmath/kvmath.h"

namespace kv {

using calc::Find;
using calc::Fix;

// The set sorts the numbers and merges repeats. A target without the base-point flag is left out
// unless it is also a station.
std::vector<std::string> ArcPointNames(const TJkv& rec) {
  std::set<std::string> names;
  for (int32_t i = 1; i <= rec.ApCount; ++i) names.insert(rec.Ap[i].Psz);
  for (int32_t j = 1; j <= rec.MpCount; ++j)
    if (rec.Mp[j].Apt != 0) names.insert(rec.Mp[j].Psz);
  return {names.begin(), names.end()};
}

bool ArcIntersection(TTajPolEnv& env, TArcInput& in, TKoord* stored) {
  if (in.A == in.B) {
    MsgError("Hibás alapvonal kiválasztás!");
    return false;
  }
  TKoord A, B;
  if (!Find(env, in.A, A)) return MsgError(calc::NotStoredText(in.A)), false;
  if (!Find(env, in.B, B)) return MsgError(calc::NotStoredText(in.B)), false;
  if (!calc::TakeInput(A) || !calc::TakeInput(B)) return false;
  TKoord P;
  P.Z = 0;
  P.Apt = in.Apt ? 1 : 0;
  if (in.FromRecord) {
    P.Psz = Utf8Left(in.P, 20);
    double sd;
    // The distance found is written straight into in.Da, replacing what the caller had there;
    // in.Db is treated alike below.
    if (!CheckBackForthDistance(A.Psz, P.Psz, in.Da, sd, env.Jkv, env.Koord, env.Opt, env.Vetulet)) {
      MsgError("Nincs mért távolság " + A.Psz + " pontról " + P.Psz + " pontra");
      return false;
    }
    if (!CheckBackForthDistance(B.Psz, P.Psz, in.Db, sd, env.Jkv, env.Koord, env.Opt, env.Vetulet)) {
      MsgError("Nincs mért távolság " + B.Psz + " pontról " + P.Psz + " pontra");
      return false;
    }
  } else {
    if (in.P.empty()) {
      MsgError("A számítandó pontnak nincs száma");
      return false;
    }
    P.Psz = Utf8Left(in.P, 20);
  }
  const double da = in.Da, db = in.Db;
  double AB, theta;
  kvmath::pol(A, B, AB, theta);
  // Sides that close no triangle would leave the arccos without an angle.
  if (!(da + db > AB) || !(std::fabs(da - db) < AB)) {
    MsgError(kArcNoTriangle);
    return false;
  }
  // Cosine rule for the angle at A, clamped because rounding can carry a very flat triangle just
  // past 1. With B 100 due east of A and both sides 70.71, omega is 45° and the bearing 90 - 45 =
  // 45°, giving Y 50, X 50. Subtracting omega is what puts P on the left; for the other side, swap
  // A and B together with their distances.
  const double omega = std::acos(std::clamp((da * da + AB * AB - db * db) / (2 * da * AB), -1.0, 1.0));
  kvmath::rec(A, da, theta - omega, P);
  P.Vetulet = env.Vetulet;
  P.Forras = 6;
  P.Datum = calc::TodayOf(env);
  P.Jel = Utf8Left(in.Jel, 20);
  if (!calc::TakeResult(P)) return false;
  env.Koord.AddOrMergePoint(P, env.Opt, env.Vetulet);
  calc::SaveList(env);
  if (stored) *stored = P;

  const TNaploPage page = in.Apt ? npApt : npRpt;
  auto line = [&](const TKoord& Q, double d) {
    return PadRight(Q.Psz, 10) + PadRight(Q.Jel, 10) + PadLeft(Fix(env, d), 11) + PadLeft(Fix(env, Q.Y), 12) +
           PadLeft(Fix(env, Q.X), 12);
  };
  env.Log.AddLines(page, {"", FormatDateTime(calc::NowOf(env)), "Ívmetszés", EqualsLine(),
                          "Psz        Jel             Távolság      Y            X", DashLine(), "Kiinduló adatok:",
                          line(A, da), line(B, db), "", "Meghatározott pont:",
                          PadRight(P.Psz, 10) + PadRight(P.Jel, 10) + std::string(13, ' ') +
                              PadLeft(Fix(env, P.Y), 12) + PadLeft(Fix(env, P.X), 12),
                          DashLine(), ""});
  std::vector<std::string> red;
  if (env.Opt.GetReductionLines(red)) env.Log.AddLines(npApt, red);
  return true;
}

}  // namespace kv
