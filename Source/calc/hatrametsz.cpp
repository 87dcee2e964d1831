/*
 * Fixes a station from the directions it measured to three stored points, and stores it as a base
 * point. Resection checks the chosen observations, turns the readings into two angles with
 * ResectionAngle and passes these to ResectionSolve. ResectionShiftPerSecond then solves again
 * with slightly changed angles to judge how firmly the point is held. Storing, saving and logging
 * come after every check, so a refusal leaves the list and the log as they were.
 */
#include "calc/hatrametsz.h"

#include <algorithm>
#include <cmath>

#include "calc/calcutil.h"
#include "common/uiport.h"
#include "core/mjkstation.h"
#include "core/naplo.h"

namespace kv {

using calc::Ang;
using calc::Find;
using calc::Fix;

std::vector<int32_t> ResectionObservations(const TJkv& rec, int32_t st) {
  std::vector<int32_t> out;
  for (int32_t j = 1; j <= rec.MpCount; ++j)
    if (rec.Mp[j].Ap == st && rec.Mp[j].Apt != 0) out.push_back(j);
  return out;
}

// Readings that pass the circle's zero are brought back by one turn: from 350 to 20 gives -330,
// then 30.
double ResectionAngle(double lFrom, double lTo) {
  double a = lTo - lFrom;
  if (a < 0) a += 360;
  return a;
}

bool ResectionSolve(const TKoord& A, const TKoord& K, const TKoord& B, double alfa, double beta, double& y,
                    double& x) {
  const double ta = std::tan(DegToRad(alfa)), tb = std::tan(DegToRad(beta));
  // Seen from K, (-d1, d2) and (d3, -d4) are the Y, X offsets of the points opposite K on the
  // circles through A, K, station and K, B, station. The station is the foot of the perpendicular
  // from K to the line joining them. With A (Y -100, X 100), K (0, 100), B (100, 100) and both
  // angles 45, d1 to d4 are 100, -100, 100, 100, so f is -0.5 and the station is (0, 0).
  const double d1 = (A.X - K.X) / ta - A.Y + K.Y;
  const double d2 = (A.Y - K.Y) / ta + A.X - K.X;
  const double d3 = (B.X - K.X) / tb + B.Y - K.Y;
  const double d4 = (B.Y - K.Y) / tb - B.X + K.X;
  const double den = (d1 + d3) * (d1 + d3) + (d2 + d4) * (d2 + d4);
  const double size = d1 * d1 + d2 * d2 + d3 * d3 + d4 * d4;
  // When both circles are the same, the two opposite points coincide and den vanishes. Comparing
  // with size makes the limit independent of the scale of the figure, and the negated form also
  // refuses NaN.
  if (!(den > kResectionDangerShare * size)) return false;
  const double f = (d2 * d3 - d1 * d4) / den;
  y = K.Y + (d2 + d4) * f;
  x = K.X + (d1 + d3) * f;
  return true;
}

double ResectionShiftPerSecond(const TKoord& A, const TKoord& K, const TKoord& B, double alfa, double beta) {
  double y0, x0;
  if (!ResectionSolve(A, K, B, alfa, beta, y0, x0)) return HUGE_VAL;
  constexpr double sec = 1.0 / 3600;
  // A reading on A turns alfa, one on B turns beta, one on K turns both, the other way round.
  const double turns[3][2] = {{-sec, 0}, {sec, -sec}, {0, sec}};
  double worst = 0;
  // Three readings, each turned both ways, give six further solutions; the largest displacement
  // counts. One that cannot be solved makes the shift infinite.
  for (const auto& t : turns)
    for (double sign : {1.0, -1.0}) {
      double y, x;
      if (!ResectionSolve(A, K, B, alfa + sign * t[0], beta + sign * t[1], y, x)) return HUGE_VAL;
      worst = std::max(worst, std::hypot(y - y0, x - x0));
    }
  return worst;
}

std::string ResectionNearDangerText(double shift) {
  // An infinite or huge shift is put in words rather than as a number.
  const std::string moved = std::isfinite(shift) && shift < 1e9 ? RealToText(0, 3, shift) + " m-rel" : "korlátlanul";
  return "A hátrametszés nem számítható: az álláspont a veszélyes kör (az A, K és B pontokon átmenő kör) közelében "
         "van, egy irányérték 1\" hibája " +
         moved + " mozdítja el a pontot (megengedett: " + RealToText(0, 3, kResectionShiftLimit) + " m)";
}

bool Resection(TTajPolEnv& env, int32_t st, int32_t mpA, int32_t mpK, int32_t mpB, TKoord* stored) {
  const TJkv& rec = env.Jkv;
  if (st < 1 || st > rec.ApCount || ResectionObservations(rec, st).size() < 3) {
    MsgError(kResectionTooFew);
    return false;
  }
  for (int32_t j : {mpA, mpK, mpB})
    if (j < 1 || j > rec.MpCount || rec.Mp[j].Ap != st || rec.Mp[j].Apt == 0) {
      MsgError(kResectionBadChoice);
      return false;
    }
  const TJkvMp &mA = rec.Mp[mpA], &mK = rec.Mp[mpK], &mB = rec.Mp[mpB];
  // Two sights of one target would give no second independent angle, even when they are separate
  // observations.
  if (mA.Psz == mK.Psz || mA.Psz == mB.Psz || mK.Psz == mB.Psz) {
    MsgError(kResectionBadChoice);
    return false;
  }
  TKoord A, K, B;
  for (auto [m, p] : {std::pair{&mA, &A}, std::pair{&mK, &K}, std::pair{&mB, &B}})
    if (!Find(env, m->Psz, *p)) {
      MsgError(calc::NotStoredText(m->Psz));
      return false;
    }
  for (const TKoord* p : {&A, &K, &B})
    if (!calc::TakeInput(*p)) return false;
  // The order A, K, B matters: readings 315, 0 and 45 give 45 and 45.
  const double alfa = ResectionAngle(mA.L, mK.L), beta = ResectionAngle(mK.L, mB.L);
  // ResectionSolve divides by the tangents of both angles, which vanish at 0 and 180 degrees.
  if (std::fabs(std::sin(DegToRad(alfa))) < kResectionMinSin || std::fabs(std::sin(DegToRad(beta))) < kResectionMinSin) {
    MsgError(kResectionBadAngle);
    return false;
  }
  double py = 0, px = 0;
  if (!ResectionSolve(A, K, B, alfa, beta, py, px)) {
    MsgError(kResectionDanger);
    return false;
  }
  const TJkvAp& ap = rec.Ap[st];
  TKoord P;
  P.Y = py;
  P.X = px;
  P.Psz = ap.Psz;
  P.Jel = ap.Jel;
  P.Apt = 1;
  // Only directions enter the solution, so the point gets no height.
  P.Z = 0;
  P.Vetulet = env.Vetulet;
  P.Forras = 5;
  P.Datum = calc::TodayOf(env);
  if (!calc::TakeResult(P)) return false;
  // Near the dangerous circle the three directions still give a point, but one that a reading's
  // least error carries far away: refused when one second on any reading moves it beyond the
  // limit.
  const double shift = ResectionShiftPerSecond(A, K, B, alfa, beta);
  // Written as a negation so that a NaN shift is refused along with an infinite one.
  if (!(shift <= kResectionShiftLimit)) {
    MsgError(ResectionNearDangerText(shift));
    return false;
  }
  env.Koord.AddOrMergePoint(P, env.Opt, env.Vetulet);
  calc::SaveList(env);
  if (stored) *stored = P;

  TNaplo& log = env.Log;
  log.AddLine("");
  log.AddLine(FormatDateTime(calc::NowOf(env)));
  log.AddLine("Hátrametszés");
  log.AddLine(EqualsLine());
  log.AddLine("Álláspont: " + ap.Psz + " " + ap.Jel + " h= " + Fix(env, ap.H) + "  Mérési jkv: " +
              GetStationMjk(st, rec) + "  " + FormatShortDate(ap.Datum));
  log.AddLine(EqualsLine());
  log.AddLine("Hátrametsző irányok:");
  log.AddLine("Psz        Jel         Irányérték      Y             X");
  log.AddLine(DashLine());
  for (auto [m, p] : {std::pair{&mA, &A}, std::pair{&mK, &K}, std::pair{&mB, &B}})
    log.AddLine(PadRight(m->Psz, 10) + PadRight(m->Jel, 10) + PadLeft(Ang(env, m->L), 10) +
                PadLeft(Fix(env, p->Y), 12) + " " + PadLeft(Fix(env, p->X), 12));
  log.AddLine(DashLine());
  log.AddLine("Hátramteszett pont:");
  log.AddLine(PadRight(ap.Psz, 10) + PadRight(ap.Jel, 10) + std::string(11, ' ') + PadLeft(Fix(env, P.Y), 12) +
              " " + PadLeft(Fix(env, P.X), 12));
  return true;
}

}  // namespace kv
