/*
 * Solves triangles over a base of two stored stations and writes each resulting point to the
 * coordinate list and the log. ForwardStations and ForwardCandidates work with station indices in
 * the measurement record, while ForwardIntersection takes station numbers. Both kinds of angle are
 * reduced to the same alpha, beta and bearing from A, so one sine-rule solution, one height step
 * and one log step serve both. Targets are worked through in turn, each stored and saved before
 * the next is begun.
 */
#include "calc/elometszes.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "calc/calcutil.h"
#include "common/uiport.h"
#include "core/naplo.h"
#include "core/vetulet.h"
#include "kvmath/kvmath.h"

namespace kv {

using calc::Ang;
using calc::Find;
using calc::Fix;
using calc::NoValue;

namespace {

// Angles arrive as plain differences of directions and may be negative, hence Norm360 before
// printing. The coordinates follow the order Y, X, Z of the column heads written by
// ForwardIntersection.
std::string Line(const TTajPolEnv& env, const std::string& psz, const std::string& jel, double angle, double y,
                 double x, double z) {
  return PadRight(psz, 10) + PadRight(jel, 10) + PadLeft(Ang(env, calc::Norm360(angle)), 12) +
         PadLeft(Fix(env, y), 12) + PadLeft(Fix(env, x), 12) + PadLeft(Fix(env, z), 12);
}

std::string NoObsText(const std::string& from, const std::string& to) {
  return "Nincs mérés a " + from + " pontról a " + to + " pontra";
}

// A valid oriented direction: neither the no-value marker nor the negative mark a computed polar
// point leaves.
bool HasOrientedDirection(const TJkvMp& m) { return !NoValue(m.Tir) && m.Tir >= 0; }

// Record indices start at 1, so 0 in a field means that nothing was found.
struct Sight {
  int32_t ap = 0, toP = 0, toOther = 0;
};

// Interior angles: the last station numbered st that sighted p, with its last sight of other;
// ap is the last station of that number.
Sight InteriorSight(const TJkv& rec, const std::string& st, const std::string& p, const std::string& other) {
  Sight s;
  for (int32_t i = 1; i <= rec.ApCount; ++i)
    if (rec.Ap[i].Psz == st) s.ap = i;
  // There is no break, so a later sight replaces an earlier one. The range test on m.Ap must come
  // before its use as an index into rec.Ap.
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    const TJkvMp& m = rec.Mp[j];
    if (m.Psz == p && m.Ap >= 1 && m.Ap <= rec.ApCount && rec.Ap[m.Ap].Psz == st) s.toP = j;
  }
  // Two readings give an angle only when they share one circle zero, so the second sight is
  // matched on the station index of the first. The station number would not do, since it may occur
  // more than once.
  if (s.toP)
    for (int32_t j = 1; j <= rec.MpCount; ++j)
      if (rec.Mp[j].Ap == rec.Mp[s.toP].Ap && rec.Mp[j].Psz == other) s.toOther = j;
  return s;
}

}  // namespace

std::vector<int32_t> ForwardStations(const TTajPolEnv& env) {
  // Find serves only as a test here and the coordinates left in p are dropped. A number occupied
  // twice gives two indices.
  std::vector<int32_t> out;
  TKoord p;
  for (int32_t i = 1; i <= env.Jkv.ApCount; ++i)
    if (Find(env, env.Jkv.Ap[i].Psz, p)) out.push_back(i);
  return out;
}

std::vector<std::string> ForwardCandidates(const TJkv& rec, int32_t a, int32_t b, bool apt) {
  // The first pass collects what a sighted, the second keeps what b sighted too. The sets merge
  // repeated sights and give the sorted order.
  std::set<std::string> fromA, both;
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    const TJkvMp& m = rec.Mp[j];
    if (m.Ap == a && (m.Apt != 0) == apt) fromA.insert(m.Psz);
  }
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    const TJkvMp& m = rec.Mp[j];
    if (m.Ap == b && (m.Apt != 0) == apt && fromA.count(m.Psz)) both.insert(m.Psz);
  }
  return {both.begin(), both.end()};
}

bool ForwardIntersection(TTajPolEnv& env, const std::string& aPsz, const std::string& bPsz,
                         const std::vector<std::string>& targets, TForwardType type, bool apt,
                         std::vector<TKoord>* stored) {
  TKoord A, B;
  if (!Find(env, aPsz, A)) {
    MsgError(calc::NotStoredText(aPsz));
    return false;
  }
  if (!Find(env, bPsz, B)) {
    MsgError(calc::NotStoredText(bPsz));
    return false;
  }
  if (!calc::TakeInput(A) || !calc::TakeInput(B)) return false;
  double AB, theta, thetaBA;
  kvmath::pol(A, B, AB, theta);
  // This call is made for the reverse bearing; it overwrites AB with the same length.
  kvmath::pol(B, A, AB, thetaBA);
  // AB scales both rays and theta orients them, so a base of no length would leave the triangle
  // without size or direction.
  if (aPsz == bPsz || AB < 1e-6) {
    MsgError("Az A és a B pont egybeesik, nem metszhető előre");
    return false;
  }
  const bool interior = type == TForwardType::InteriorAngles;
  const TJkv& rec = env.Jkv;
  bool first = true;
  for (const std::string& target : targets) {
    TKoord P;
    P.Psz = Utf8Left(target, 20);
    P.Z = 0;
    P.Apt = apt ? 1 : 0;
    double alpha, beta, dirAP, tA = 0, tB = 0;
    int32_t apA, apB, mpAP, mpBP;
    if (interior) {
      const Sight sa = InteriorSight(rec, A.Psz, P.Psz, B.Psz);
      const Sight sb = InteriorSight(rec, B.Psz, P.Psz, A.Psz);
      if (!sa.toOther) return MsgError(NoObsText(A.Psz, B.Psz)), false;
      if (!sa.toP) return MsgError(NoObsText(A.Psz, P.Psz)), false;
      if (!sb.toOther) return MsgError(NoObsText(B.Psz, A.Psz)), false;
      if (!sb.toP) return MsgError(NoObsText(B.Psz, P.Psz)), false;
      apA = sa.ap;
      apB = sb.ap;
      mpAP = sa.toP;
      mpBP = sb.toP;
      // With B due east of A (theta 90), readings of 45 on P and 90 on B give alpha 45; at B, 270
      // on A and 315 on P give beta 45. The bearing to P is then 90 - 45 = 45. A difference that
      // is off by a full turn does no harm, as only sines and the bearing are taken from it.
      alpha = rec.Mp[sa.toOther].L - rec.Mp[sa.toP].L;
      beta = rec.Mp[sb.toP].L - rec.Mp[sb.toOther].L;
      dirAP = RadToDeg(theta) - alpha;
    } else {
      // Takes the first usable sight in record order, whereas InteriorSight takes the last. ap and
      // mp are set only when it returns true.
      auto firstOriented = [&](const std::string& st, int32_t& ap, int32_t& mp) {
        for (int32_t j = 1; j <= rec.MpCount; ++j) {
          const TJkvMp& m = rec.Mp[j];
          if (m.Psz != P.Psz || m.Ap < 1 || m.Ap > rec.ApCount || rec.Ap[m.Ap].Psz != st) continue;
          if (!HasOrientedDirection(m)) continue;
          ap = m.Ap;
          mp = j;
          return true;
        }
        return false;
      };
      if (!firstOriented(A.Psz, apA, mpAP)) {
        MsgError("Nincs számítva tájékozott irányérték a " + A.Psz + " pontról a " + P.Psz + " pontra");
        return false;
      }
      if (!firstOriented(B.Psz, apB, mpBP)) {
        MsgError("Nincs számítva tájékozott irányérték a " + B.Psz + " pontról a " + P.Psz + " pontra");
        return false;
      }
      tA = rec.Mp[mpAP].Tir;
      tB = rec.Mp[mpBP].Tir;
      P.Jel = rec.Mp[mpAP].Jel;
      // A target to the right of A-B makes both angles negative, and the signs cancel later. With
      // theta 90, tA 135 and tB 225 they are -45 and -45, gamma is 270 with sine -1, and both
      // distances still come out positive.
      alpha = RadToDeg(theta) - tA;
      beta = tB - RadToDeg(thetaBA);
      dirAP = tA;
    }
    const double gamma = 180 - alpha - beta;
    const double sinG = std::sin(DegToRad(gamma));
    // The sine is the divisor of both distances. The limit refuses rays within about 0.2 seconds
    // of arc of parallel.
    if (std::fabs(sinG) < kForwardMinSinGamma) {
      MsgError("A(z) " + P.Psz + " pont nem metszhető előre: a metsző irányok közel párhuzamosak");
      return false;
    }
    // Sine rule: each side is opposite the angle at the other station, so the distance from A uses
    // beta. For a base of 100 with alpha and beta 45, gamma is 90 and both sides are 70.71.
    const double dAP = std::sin(DegToRad(beta)) * AB / sinG;
    const double dBP = std::sin(DegToRad(alpha)) * AB / sinG;
    // The lines of rays that point away from each other cross behind a station: no sighted point.
    if (!(dAP > 0 && dBP > 0)) {
      MsgError(kForwardBehindText);
      return false;
    }
    kvmath::rec(A, dAP, DegToRad(dirAP), P);

    // Heights from each station with a height; a zenith angle of 0, 180 or none gives nothing.
    double zsum = 0;
    int zn = 0;
    auto contribute = [&](const TKoord& S, int32_t ap, int32_t mp, double d) {
      // A stored height of 0 or less counts as no height, which matches the 0 given below to a
      // point without one.
      if (S.Z <= 0) return;
      const TJkvMp& m = rec.Mp[mp];
      if (NoValue(m.Z)) return;
      double dh;
      if (interior) {
        dh = CalcHeightDiff(env.Opt, rec.Ap[ap].H, m.Jm, d, m.Z);
        if (NoValue(dh)) return;
      } else {
        if (m.Z == 0 || m.Z == 180) return;
        // Instrument height plus the rise of the ray, less the target height: 1.5 + 100 / tan 45°
        // - 1.6 = 99.9 above the station.
        dh = rec.Ap[ap].H + d / std::tan(DegToRad(m.Z)) - m.Jm;
      }
      zsum += S.Z + dh;
      ++zn;
    };
    contribute(A, apA, mpAP, dAP);
    contribute(B, apB, mpBP, dBP);
    // The plain mean of one or two heights; the test on zn avoids dividing by zero.
    P.Z = zn ? zsum / zn : 0;
    P.Forras = 4;
    P.Datum = calc::TodayOf(env);
    P.Vetulet = env.Vetulet;
    if (!calc::TakeResult(P)) return false;
    env.Koord.AddOrMergePoint(P, env.Opt, env.Vetulet);
    calc::SaveList(env);
    if (stored) stored->push_back(P);

    // The heading waits until a point has been stored, so a run that fails on its first target
    // logs nothing. The angles on the A and B lines are those of the first target.
    if (first) {
      first = false;
      env.Log.AddLine("");
      env.Log.AddLine(FormatDateTime(calc::NowOf(env)));
      if (interior) {
        env.Log.AddLine("Előmetszés belső szögekkel");
        env.Log.AddLine(EqualsLine());
        env.Log.AddLine("Psz        Jel            Törésszög      Y            X            Z");
      } else {
        env.Log.AddLine("Előmetszés tájékozott irányértkekkel");
        env.Log.AddLine(EqualsLine());
        env.Log.AddLine("Psz        Jel          Táj.ir.é.      Y            X            Z");
      }
      env.Log.AddLine(DashLine());
      env.Log.AddLine("Kiinduló adatok:");
      env.Log.AddLine(Line(env, A.Psz, A.Jel, interior ? alpha : tA, A.Y, A.X, A.Z));
      env.Log.AddLine(Line(env, B.Psz, B.Jel, interior ? beta : tB, B.Y, B.X, B.Z));
      env.Log.AddLine("");
      env.Log.AddLine("Meghatározott pont:");
    }
    env.Log.AddLine(Line(env, P.Psz, P.Jel, gamma, P.Y, P.X, P.Z));
    env.Log.AddLine(DashLine());
  }
  return true;
}

}  // namespace kv
