/*
 * Turns the observations of one station into an orientation angle and then into coordinates.
 * ComputeOrientation writes weights, orientation angles, the mean angle Zk and the deviations into
 * the record, and the report functions and point computations read them from there, so it has to
 * run before them. Polar and detail points add Zk to the measured direction, reduce the distance,
 * project from the station and merge the result into the coordinate list. The eccentric station
 * needs no Zk: it solves a triangle over a known centre for each target. Results reach the caller
 * through the stores in TTajPolEnv, while refusals go to the user as messages.
 */
#include "calc/tajpol.h"

#include "calc/calcutil.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "common/angutils.h"
#include "common/datetime.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/hibahatar.h"
#include "core/kvkj.h"
#include "core/kvkjfile.h"
#include "core/mjk.h"
#include "core/mjkstation.h"
#include "core/munkater.h"
#include "core/naplo.h"
#include "core/options.h"
#include "core/vetulet.h"
#include "kvmath/kvmath.h"

namespace kv {

namespace {

// Arc-second mark put behind deviations and limits in the row and report texts.
constexpr const char* kSec = "\"";

using calc::Ang;
using calc::Find;
using calc::Fix;
using calc::NoValue;
using calc::NowOf;
using calc::SaveList;
using calc::TodayOf;

// Stations count from 1, and the number is used directly as the index into Ap, so 0 and numbers
// above ApCount must be turned away before the access.
bool ValidStation(const TJkv& jkv, int32_t st) { return st >= 1 && st <= jkv.ApCount; }

std::string ReportHeadTime(const TTajPolEnv& env) { return FormatDateTime(NowOf(env)); }

// A point the station gives: its number, code, kind and source, the date and the job's projection.
void NamePoint(TKoord& P, const TTajPolEnv& env, const std::string& psz, const std::string& jel, uint8_t apt,
               uint8_t source, double date) {
  // Y, X and Z are not touched here, so a caller may fill them before or after the call.
  P.Psz = psz;
  P.Jel = jel;
  P.Apt = apt;
  P.Forras = source;
  P.Datum = date;
  P.Vetulet = env.Vetulet;
}

// The station's coordinates into S, when it has them and is oriented; otherwise says which is
// missing (notOriented for the orientation) and returns false. A station that was never oriented
// holds the no-value marker: points from it would be garbage.
bool OrientedStation(TTajPolEnv& env, const TJkvAp& ap, const char* notOriented, TKoord& S) {
  // The coordinates are checked before the orientation, so a station lacking both is reported as
  // having no coordinates. S may already be filled when false comes back, so use it only after
  // true.
  if (!Find(env, ap.Psz, S)) {
    MsgError(kNoStationCoords);
    return false;
  }
  if (!calc::TakeInput(S)) return false;
  if (NoValue(ap.Zk)) {
    MsgError(notOriented);
    return false;
  }
  return true;
}

}  // namespace

std::string OrientationPointLine(const TTajPolEnv& env, const std::string& psz, const std::string& jel, double y,
                                 double x, double z, double h) {
  return PadRight(psz, 10) + PadRight(jel, 10) + PadLeft(Fix(env, y), 25) + " " + PadLeft(Fix(env, x), 10) +
         " " + (z != 0 ? PadLeft(Fix(env, z), 10) : PadLeft(" ", 10)) + " " +
         (h != 0 ? PadLeft(Fix(env, h), 6) : PadLeft(" ", 6));
}

std::string DetailPointLine(const TTajPolEnv& env, const TJkvMp& m, double t, char mark, const TKoord& P,
                            bool withZ) {
  std::string line = PadRight(m.Psz, 10) + PadRight(m.Jel, 10) + PadLeft(Ang(env, m.L), 10) +
                     PadLeft(Fix(env, t), 8) + mark + PadLeft(Fix(env, P.Y), 11) + " " + PadLeft(Fix(env, P.X), 11) +
                     " ";
  if (withZ) line += PadLeft(Fix(env, P.Z), 8) + " ";
  return line;
}

TTajPolEnv GlobalTajPolEnv() {
  // The stores are held by reference and follow later changes, but Vetulet is copied here: an
  // environment kept across a change of the workspace's projection would go on using the old one.
  // The two empty entries leave Now and Today at their defaults.
  TTajPolEnv env{Jkv, KoordList, Options, Hibahatar, Naplo(), Munkater.Vetulet, [] { SaveKoordList(); }, {}, {}};
  return env;
}

int32_t RoundHalfEvenInt32(double v) {
  if (std::isnan(v)) return 0;
  double r = std::round(v);
  // std::round takes halves away from zero, so an exact half is rounded again at half scale: 2.5
  // gives 2 * round(1.25) = 2 and 3.5 gives 2 * round(1.75) = 4. For an infinity the difference is
  // NaN, the test fails, and the clamps below handle it.
  if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);  // halves to even
  constexpr double lo = std::numeric_limits<int32_t>::min();
  constexpr double hi = std::numeric_limits<int32_t>::max();
  // The clamp has to come before the cast, since converting a double outside the Int32 range is
  // undefined.
  if (r <= lo) return std::numeric_limits<int32_t>::min();
  if (r >= hi) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(r);
}

std::string EltCmText(int32_t eltCm) {
  // Both ends of the range are what RoundHalfEvenInt32 returns for a clamped value, so they are
  // treated as too large to show and not as centimetres.
  if (eltCm == std::numeric_limits<int32_t>::min() || eltCm == std::numeric_limits<int32_t>::max()) return "---";
  return IntToText(eltCm);
}

std::vector<int32_t> OrientingObservations(const TJkv& jkv, int32_t st) {
  std::vector<int32_t> out;
  for (int32_t j = 1; j <= jkv.MpCount; ++j) {
    const TJkvMp& m = jkv.Mp[j];
    if (m.Apt != 0 && m.Ap == st) out.push_back(j);
  }
  return out;
}

// Counts directions whether or not a distance was measured, so a positive count does not yet mean
// that a point can be computed; ComputeDetailPoints looks for that separately.
int32_t CountStationDetails(const TJkv& jkv, int32_t st) {
  int32_t n = 0;
  for (int32_t j = 1; j <= jkv.MpCount; ++j) {
    const TJkvMp& m = jkv.Mp[j];
    if (m.Apt == 0 && m.Ap == st && calc::HasNumber(m.L)) ++n;
  }
  return n;
}

TOrientation ComputeOrientation(TTajPolEnv& env, int32_t st) {
  return ComputeOrientation(env, st, OrientingObservations(env.Jkv, st));
}

// Works in two passes, because a deviation can be taken only once the mean angle is known. The
// first gives each known target its orientation angle (bearing minus reading) and sums the
// included ones as weighted vectors; the direction of the sum is Zk. The second compares each
// angle with Zk. Excluded directions get an angle and a deviation too, but do not influence the
// mean.
TOrientation ComputeOrientation(TTajPolEnv& env, int32_t st, const std::vector<int32_t>& orienting) {
  TOrientation o;
  if (!ValidStation(env.Jkv, st)) return o;
  TJkvAp& ap = env.Jkv.Ap[st];
  for (int32_t j : orienting) {
    const TJkvMp& m = env.Jkv.Mp[j];
    TOrientRow r;
    r.Mp = j;
    r.Psz = m.Psz;
    r.Jel = m.Jel;
    r.State = m.Suly == kJkvExcluded ? TOrientState::Excluded : TOrientState::Included;
    // A direction no number holds is no direction.
    const bool noDir = NoValue(m.L) || !std::isfinite(m.L);
    r.Irany = noDir ? "-" : Ang(env, m.L);
    r.SulyTav = m.T > 0 && std::isfinite(m.T) ? Fix(env, m.T) : "-";
    r.TajSzog = r.IranySzog = r.Elteres = "-";
    if (noDir) r.State = TOrientState::NoDirection;
    o.Rows.push_back(std::move(r));
  }
  // The rows built above are returned even so, with their states from before an orientation, and
  // the station keeps whatever Zk it had.
  TKoord S;
  // A position no number holds is no position: such a station or target counts as not stored.
  if (!Find(env, ap.Psz, S) || !calc::FiniteValues({S.Y, S.X})) return o;
  o.StationKnown = true;

  // First pass: orientation angles and the weighted vector sum of the included directions.
  struct Known {
    size_t row;
    double d;
  };
  std::vector<Known> known;
  double vy = 0, vx = 0;
  for (size_t k = 0; k < o.Rows.size(); ++k) {
    TOrientRow& r = o.Rows[k];
    if (r.State == TOrientState::NoDirection) continue;
    TJkvMp& m = env.Jkv.Mp[r.Mp];
    const bool included = m.Suly != kJkvExcluded;
    TKoord T;
    double d = 0, b = 0;
    const bool found = Find(env, m.Psz, T);
    if (found) kvmath::pol(S, T, d, b);
    if (!found || !calc::FiniteValues({d, b})) {
      r.State = TOrientState::NoCoords;
      continue;
    }
    r.State = included ? TOrientState::Included : TOrientState::Excluded;
    r.IranySzog = Ang(env, RadToDeg(b));
    // Bearing minus reading, folded to a non-negative angle: a bearing of 10 degrees and a reading
    // of 350 give -340, hence 20.
    m.Tir = RadToDeg(b) - m.L;
    if (m.Tir < 0) m.Tir += 360;
    r.TajSzog = Ang(env, m.Tir);
    if (included) {
      ++o.Used;
      // Suly holds either the weight or the excluded mark. Only included directions are
      // overwritten, with the target distance or with 1; writing a weight to an excluded one would
      // bring it back into the next orientation.
      m.Suly = env.Opt.SulyTav ? d : 1.0;
      double ny, nx;
      // Adds the direction as a vector of length Suly to the running sum. Averaging the angles
      // themselves would fail at the zero direction: 359 and 1 degrees would give 180, while their
      // vectors point to 0.
      kvmath::rec_yx(vy, vx, m.Suly, DegToRad(m.Tir), ny, nx);
      vy = ny;
      vx = nx;
    }
    // The text that showed the measured distance now shows the weight, told apart by the asterisk.
    r.SulyTav = RealToText(0, 0, m.Suly) + " *";
    known.push_back({k, d});
  }
  // With no included direction there is no mean: Zk stays as it was, and the rows keep their
  // states from the first pass.
  if (o.Used == 0) return o;

  double len, bearing;
  kvmath::pol_yx(0, 0, vy, vx, len, bearing);
  // Never an orientation no number holds on the station.
  if (!calc::FiniteValues({vy, vx, bearing})) {
    // Clearing Used makes Oriented() answer false. The station's Zk has not been assigned yet, so
    // an earlier orientation survives, though the weights and angles of the first pass are already
    // in the record.
    o.Used = 0;
    return o;
  }
  ap.Zk = RadToDeg(bearing);
  o.Zk = ap.Zk;

  // Second pass: deviations against the limits.
  for (const Known& k : known) {
    TOrientRow& r = o.Rows[k.row];
    TJkvMp& m = env.Jkv.Mp[r.Mp];
    // Brings the difference to a small signed angle across the zero direction. With Zk = 10 and
    // Tir = 10.01 the difference is -0.01, becomes 359.99 and returns to -0.01, that is -36
    // seconds. Without the folds, Zk = 0.001 and Tir = 359.999 would show nearly a full circle
    // instead of 0.002.
    double dev = ap.Zk - m.Tir;
    if (dev < 0) dev += 360;
    if (dev > 270) dev -= 360;
    m.Elt = RoundHalfEvenInt32(dev * 3600);
    // Sideways shift at the target in centimetres: 10 seconds at 1000 m give about 4.8, stored as
    // 5. The tangent grows without bound near 90 degrees, which is why the clamping conversion is
    // used and EltCmText has a text for its ends.
    m.EltCm = RoundHalfEvenInt32(std::tan(DegToRad(dev)) * k.d * 100);
    if (m.Suly != kJkvExcluded) {
      const double limit = env.Limits.OrientationLimit(env.Opt.UjHalozat, k.d);
      // The conversion to double comes before abs, because the lowest Int32 has no positive
      // counterpart. A deviation equal to the limit still counts as within it.
      if (std::abs(static_cast<double>(m.Elt)) > limit) {
        r.State = TOrientState::OverLimit;
        r.Elteres = "!" + IntToText(m.Elt) + kSec + " (" + RealToText(0, 0, limit) + kSec + ")";
      } else {
        r.State = TOrientState::WithinLimit;
        r.Elteres = IntToText(m.Elt) + kSec + " (" + RealToText(0, 0, limit) + ")";
      }
    } else {
      // An excluded direction is not judged against the limit. Its deviation is shown for
      // information, and the texts filled in the first pass are taken back.
      r.State = TOrientState::ExcludedAfter;
      r.SulyTav = r.TajSzog = r.IranySzog = "-";
      r.Elteres = IntToText(m.Elt) + kSec;
    }
  }
  return o;
}

// Prints the stored weights, angles, deviations and Zk without computing them, so
// ComputeOrientation must have run on the present data. The station must have coordinates as well,
// which WriteOrientationReport and ComputeDetailPoints check before they get here.
std::vector<std::string> OrientationReportBody(TTajPolEnv& env, int32_t st, const std::vector<int32_t>& orienting,
                                               const TOrientationReportLayout& layout) {
  std::vector<std::string> out;
  if (!ValidStation(env.Jkv, st)) return out;
  const TJkvAp& ap = env.Jkv.Ap[st];
  TKoord S;
  Find(env, ap.Psz, S);
  out.push_back(EqualsLine());
  out.push_back("Álláspont:                                Y           X             Z        h/H");
  out.push_back(DashLine());
  out.push_back(layout.StationFromList ? OrientationPointLine(env, S.Psz, S.Jel, S.Y, S.X, S.Z, ap.H)
                                       : OrientationPointLine(env, ap.Psz, ap.Jel, S.Y, S.X, S.Z, ap.H));
  out.push_back("");
  out.push_back("Tájékozó irányok:");
  out.push_back(DashLine());
  // Keeps the targets that passed the checks with their coordinates, so the second table lists the
  // same directions in the same order without another lookup.
  std::vector<std::pair<int32_t, TKoord>> known;
  for (int32_t j : orienting) {
    const TJkvMp& m = env.Jkv.Mp[j];
    TKoord T;
    if (!calc::HasNumber(m.L) || !Find(env, m.Psz, T) || !calc::FiniteValues({T.Y, T.X})) continue;
    out.push_back(OrientationPointLine(env, T.Psz, T.Jel, T.Y, T.X, T.Z, m.Jm));
    known.emplace_back(j, T);
  }
  out.push_back("");
  out.push_back(EqualsLine());
  out.push_back("Tájékozás:");
  out.push_back("Psz        Jel           Irányérték     Súly   Táj.szög        Eltérés Hibahatár");
  out.push_back(DashLine());
  const std::string gap = layout.WeightGap ? " " : "";
  for (const auto& [j, T] : known) {
    if (layout.PumpMessages) Ui().PumpMessages();
    const TJkvMp& m = env.Jkv.Mp[j];
    const bool included = m.Suly != kJkvExcluded;
    std::string w = included ? RealToText(0, 0, m.Suly) : "kizárt";
    std::string h;
    if (included) {
      double d, b;
      // The limit is not stored in the record, so it is worked out again from the distance between
      // the coordinates. Excluded directions get no limit, as in ComputeOrientation.
      kvmath::pol(S, T, d, b);
      h = RealToText(7, 0, env.Limits.OrientationLimit(env.Opt.UjHalozat, d)) + kSec;
    }
    out.push_back(PadRight(m.Psz, 10) + PadRight(m.Jel, 10) + PadLeft(Ang(env, m.L), 10) + PadLeft(w, 9) + gap +
                  PadLeft(Ang(env, m.Tir), 10) + "   " + PadLeft(IntToText(m.Elt) + kSec + " [", 8) +
                  PadLeft(EltCmText(m.EltCm) + "]", 4) + h);
  }
  out.push_back(DashLine());
  out.push_back(PadLeft("Zk= " + Ang(env, ap.Zk), 54));
  return out;
}

std::vector<std::string> DetailReportHead(TTajPolEnv& env, int32_t st, const std::vector<int32_t>& orienting,
                                          const std::string& job, const TOrientationReportLayout& layout) {
  std::vector<std::string> out{"", ReportHeadTime(env),
                               "Poláris részletpontok számítása  " + PadLeft("Mérési jkv: " + job, 46)};
  for (std::string& line : OrientationReportBody(env, st, orienting, layout)) out.push_back(std::move(line));
  out.push_back("Poláris részletpontok:");
  out.push_back("Psz        Jel          Irányérték  Távolság     Y             X           Z");
  out.push_back(DashLine());
  return out;
}

// Does not check its input: the caller must have made sure of an orientation, a direction and a
// positive distance, as ComputeDetailPoints does. It stores into the list in memory only; saving
// the file is left to the caller, so a long series is not saved point by point.
std::string StoreDetailPoint(TTajPolEnv& env, const TKoord& S, const TJkvAp& ap, TJkvMp& m, bool heights,
                             double today) {
  // Reading plus Zk gives the bearing to the point: 350 + 20 = 370 becomes 10. It is written to
  // the record even when the point is refused further down.
  m.Tir = m.L + ap.Zk;
  if (m.Tir > 360) m.Tir -= 360;
  char mark = ' ';
  const double t = ReduceDistance(env.Opt, static_cast<uint8_t>(env.Vetulet), mark, S.Z, m.T, m.Z, S.Y, S.X);
  TKoord P;
  kvmath::rec(S, t, DegToRad(m.Tir), P);
  // A height of 0 stands for no height. It stays when heights are not wanted or CalcHeightDiff
  // gives the no-value marker, and hasZ then keeps the height column out of the line.
  P.Z = 0;
  bool hasZ = false;
  if (heights) {
    const double dh = CalcHeightDiff(env.Opt, ap.H, m.Jm, t, m.Z);
    if (!NoValue(dh)) {
      P.Z = dh + S.Z;
      hasZ = true;
    }
  }
  // Must stay ahead of the merge, so that a point that is not finite never enters the list. The
  // empty text is the caller's only sign of the refusal.
  if (!calc::FinitePos(P)) return {};
  NamePoint(P, env, m.Psz, m.Jel, 0, 11, today);
  env.Koord.AddOrMergePoint(P, env.Opt, env.Vetulet);
  return DetailPointLine(env, m, t, mark, P, hasZ);
}

// Both checks come before the first log line, so a refusal leaves no half-written report on the
// page.
bool WriteOrientationReport(TTajPolEnv& env, int32_t st) {
  if (!ValidStation(env.Jkv, st)) return false;
  TKoord S;
  if (!Find(env, env.Jkv.Ap[st].Psz, S)) return false;
  env.Log.AddLine("");
  env.Log.AddLine(ReportHeadTime(env));
  env.Log.AddLine("Tájékozás + Poláris pont számítás" + PadLeft("Mérési jkv: " + GetStationMjk(st, env.Jkv), 46));
  for (const std::string& line : OrientationReportBody(env, st, OrientingObservations(env.Jkv, st)))
    env.Log.AddLine(line);
  return true;
}

// Only looks and changes nothing. It applies the conditions under which ComputeOrientation counts
// a direction as used, and one such direction is enough to accept.
std::string AcceptRefusal(TTajPolEnv& env, int32_t st) {
  if (!ValidStation(env.Jkv, st)) return kNoStationCoords;
  TKoord S;
  if (!Find(env, env.Jkv.Ap[st].Psz, S) || !calc::FiniteValues({S.Y, S.X})) return kNoStationCoords;
  for (int32_t j : OrientingObservations(env.Jkv, st)) {
    const TJkvMp& m = env.Jkv.Mp[j];
    TKoord T;
    if (calc::HasNumber(m.L) && m.Suly != kJkvExcluded && Find(env, m.Psz, T) && calc::FiniteValues({T.Y, T.X}))
      return {};
  }
  return kNoOrientingDirection;
}

// Both modes share the checks, the header and the bearing. An oriented direction ends after its
// log line and stores only Tir; a polar point goes on to coordinates, the list and the file. A
// missing distance is therefore refused only for polar points.
bool ComputePolarPoint(TTajPolEnv& env, int32_t st, int32_t mp, bool polar, bool& headerDone, TKoord* stored) {
  if (!ValidStation(env.Jkv, st) || mp < 1 || mp > env.Jkv.MpCount) return false;
  TJkvAp& ap = env.Jkv.Ap[st];
  TJkvMp& m = env.Jkv.Mp[mp];
  if (polar && m.T <= 0) {
    MsgError("Nem számítható a poláris pont, mert nincs mérve távolság!");
    return false;
  }
  if (!calc::HasNumber(m.L)) {
    MsgError("Nem számítható, mert nincs mérve irányérték: " + m.Psz);
    return false;
  }
  TKoord S;
  if (!OrientedStation(env, ap, kNoOrientingDirection, S)) return false;
  // Written after the checks above, so a request refused there leaves no header without rows. The
  // flag belongs to the caller and keeps later points under the same header.
  if (!headerDone) {
    std::vector<std::string> red;
    if (polar && env.Opt.GetReductionLines(red)) env.Log.AddLines(npApt, red);
    env.Log.AddLine("Poláris pontok:");
    env.Log.AddLine("Psz        Jel          Irányérték  Távolság   Táj.ir.é.    Y            X");
    env.Log.AddLine(DashLine());
    headerDone = true;
  }
  char mark = ' ';
  double t = 0;
  // A distance without a zenith angle is horizontal: the point is placed by it and gets no height.
  if (m.T > 0) t = ReduceDistance(env.Opt, static_cast<uint8_t>(env.Vetulet), mark, S.Z, m.T, m.Z, S.Y, S.X);
  double dir = ap.Zk + m.L;
  if (dir >= 360) dir -= 360;
  // Only an oriented direction leaves its bearing in Tir. A polar point leaves this value, which
  // lies outside the range of a folded angle.
  m.Tir = -1000.0;
  if (!polar) {
    env.Log.AddLine(PadRight(m.Psz, 10) + PadRight(m.Jel, 10) + PadLeft(Ang(env, m.L), 10) + PadLeft(Fix(env, t), 9) +
                    PadLeft(Ang(env, dir), 10));
    m.Tir = dir;
    return true;
  }
  TKoord P;
  kvmath::rec(S, t, DegToRad(dir), P);
  P.Z = 0;
  // A height is computed only from a station height above 0, as 0 means that none is known. P.Z
  // otherwise stays 0, and the separate height line below is left out.
  if (S.Z > 0) {
    const double dh = CalcHeightDiff(env.Opt, ap.H, m.Jm, t, m.Z);
    if (!NoValue(dh)) P.Z = dh + S.Z;
  }
  NamePoint(P, env, m.Psz, m.Jel, 1, 2, TodayOf(env));
  if (!calc::TakeResult(P)) return false;
  // The target's coordinates now come from this very observation, so using it in a later
  // orientation would only confirm the angle it was computed with. This follows TakeResult, so a
  // refused point keeps its weight.
  m.Suly = kJkvExcluded;
  env.Koord.AddOrMergePoint(P, env.Opt, env.Vetulet);
  SaveList(env);
  env.Log.AddLine(PadRight(m.Psz, 10) + PadRight(m.Jel, 10) + PadLeft(Ang(env, m.L), 10) + PadLeft(Fix(env, t), 8) +
                  mark + PadLeft(Ang(env, dir), 10) + " " + PadLeft(Fix(env, P.Y), 10) + " " +
                  PadLeft(Fix(env, P.X), 10) + " ");
  if (S.Z * P.Z > 0) {
    env.Log.AddByPage(npApt, PadLeft("Z=   " + Fix(env, P.Z), 77));
    env.Log.AddByPage(npApt, "");
  }
  if (stored) *stored = P;
  return true;
}

// Everything that can refuse the whole station is tested before the report head is written. After
// that a single bad point is skipped and named at the end, while the others are still stored.
bool ComputeDetailPoints(TTajPolEnv& env, int32_t st) {
  if (!ValidStation(env.Jkv, st)) return false;
  TJkvAp& ap = env.Jkv.Ap[st];
  if (CountStationDetails(env.Jkv, st) == 0) {
    MsgError("Erről az álláspontról nincs mérve részletpont!");
    return false;
  }
  TKoord S;
  if (!OrientedStation(env, ap, "Az álláspont nincs tájékozva, a részletpontok nem számíthatók", S)) return false;
  // A table without a single point tells the user nothing: say why and write nothing.
  bool anyDistance = false, anyComputable = false;
  // Tells two refusals apart: no distance at all, or distances only to points without a direction.
  // The search ends at the first point that has both.
  for (int32_t j = 1; j <= env.Jkv.MpCount && !anyComputable; ++j) {
    const TJkvMp& m = env.Jkv.Mp[j];
    if (m.Ap != st || m.Apt != 0 || m.T <= 0) continue;
    anyDistance = true;
    anyComputable = calc::HasNumber(m.L);
  }
  if (!anyDistance) {
    MsgError("Nem számíthatók a részletpontok, mert egyikre sincs mérve távolság!");
    return false;
  }
  if (!anyComputable) {
    MsgError("Nem számíthatók a részletpontok, mert a távolsággal mért pontokra nincs mérve irányérték!");
    return false;
  }
  for (const std::string& line :
       DetailReportHead(env, st, OrientingObservations(env.Jkv, st), GetStationMjk(st, env.Jkv), {}))
    env.Log.AddRpt(line);
  // Read once, so all points of the run carry the same date even past midnight.
  const double today = TodayOf(env);
  std::string refused;
  for (int32_t j = 1; j <= env.Jkv.MpCount; ++j) {
    TJkvMp& m = env.Jkv.Mp[j];
    if (m.Ap != st || m.Apt != 0) continue;
    Ui().PumpMessages();
    // Without a zenith the distance is horizontal: the point is placed, with no height.
    if (m.T <= 0 || !calc::HasNumber(m.L)) continue;
    const std::string line = StoreDetailPoint(env, S, ap, m, env.Opt.CalcRptZ, today);
    // Collects the numbers for one message after the loop, instead of stopping the user at each
    // refused point.
    if (line.empty()) refused += (refused.empty() ? "" : ", ") + m.Psz;
    else env.Log.AddRpt(line);
  }
  if (!refused.empty())
    MsgError("Ezeknek a pontoknak a számított koordinátája nem véges szám (NaN vagy végtelen), nincsenek tárolva: " +
             refused);
  env.Log.AddRpt(DashLine());
  ap.RpCalc = 1;
  SaveList(env);
  return true;
}

// In the triangle of station, centre and target, the distance e from station to centre, the
// distance from centre to target and the angle at the station are known. Each target thus gives
// one bearing from the centre to the station; their weighted mean and e then place the station
// from the centre's coordinates.
bool ComputeEccentricStation(TTajPolEnv& env, int32_t st, int32_t centreMp, TKoord* stored) {
  if (!ValidStation(env.Jkv, st) || centreMp < 1 || centreMp > env.Jkv.MpCount) return false;
  const TJkvAp& ap = env.Jkv.Ap[st];
  const TJkvMp& c = env.Jkv.Mp[centreMp];
  TKoord C;
  if (c.Ap != st || !Find(env, c.Psz, C)) {
    MsgError("A központ nincs a koordinátajegyzékben: " + c.Psz);
    return false;
  }
  if (NoValue(c.L) || c.T <= 0) {
    MsgError("A külpont nem számítható: a központra nincs mérve irány és távolság");
    return false;
  }
  // A distance without a zenith angle is the horizontal one already.
  const double e = NoValue(c.Z) ? c.T : std::sin(DegToRad(c.Z)) * c.T;

  struct Dir {
    int32_t j;
    TKoord T;
    double S, delta;
  };
  std::vector<Dir> dirs;
  for (int32_t j : OrientingObservations(env.Jkv, st)) {
    const TJkvMp& m = env.Jkv.Mp[j];
    TKoord T;
    // The centre may itself be among the orienting observations. It spans no triangle, so it is
    // left out by its number.
    if (m.Suly == kJkvExcluded || !calc::HasNumber(m.L) || m.Psz == C.Psz || !Find(env, m.Psz, T)) continue;
    const double alpha = m.L - c.L;
    double Si, beta;
    kvmath::pol(C, T, Si, beta);
    // Sine of the angle at the target by the law of sines. A target at the centre's position gets
    // 2, which forces the refusal below instead of a division by zero.
    const double q = Si > 0 ? std::sin(DegToRad(alpha)) * e / Si : 2.0;
    // Written as a negation so that a NaN is refused too; a plain test for more than 1 would let
    // it through to asin.
    if (!(std::fabs(q) <= 1.0)) {
      MsgError("A külpont nem számítható: a(z) " + m.Psz + " pont túl közel van a központhoz");
      return false;
    }
    const double eps = RadToDeg(std::asin(q));
    // Angle at the centre, from the angle sum of the triangle. With alpha = 90, e = 10 and Si =
    // 1000, q is 0.01, eps about 0.573 and gamma about 89.427; a bearing of 90.573 to the target
    // then gives 180 from the centre to the station.
    double gamma = 180 - alpha - eps;
    if (gamma > 360) gamma -= 360;
    double delta = DegToRad(gamma) + beta;
    if (delta > 2 * std::numbers::pi) delta -= 2 * std::numbers::pi;
    if (delta < 0) delta += 2 * std::numbers::pi;
    dirs.push_back({j, T, Si, delta});
  }

  env.Log.AddLine("");
  env.Log.AddLine(ReportHeadTime(env));
  env.Log.AddLine("Külpont koordinátáinak számítása");
  env.Log.AddLine(EqualsLine());
  env.Log.AddLine("Külpont: " + ap.Psz + " " + ap.Jel + "  h=" + Fix(env, ap.H) +
                  "  Mérési jkv: " + GetStationMjk(st, env.Jkv));
  env.Log.AddLine("Központ: " + C.Psz + " " + C.Jel + " táv= " + Fix(env, e));
  env.Log.AddLine(EqualsLine());
  env.Log.AddLine("Tájékozó irányok:");
  env.Log.AddLine("Psz        Jel         Irányérték       Súly   Táj.szög     Y           X");
  env.Log.AddLine(DashLine());
  double sy = 0, sx = 0;
  for (const Dir& d : dirs) {
    const TJkvMp& m = env.Jkv.Mp[d.j];
    double ny, nx;
    // Vector mean as in ComputeOrientation, weighted by the target distance: a target at 2000 m
    // counts twice as much as one at 1000 m. The factor e is the same for all targets and does not
    // turn the sum.
    kvmath::rec_yx(sy, sx, e * d.S, d.delta, ny, nx);
    sy = ny;
    sx = nx;
    env.Log.AddLine(PadRight(m.Psz, 10) + PadRight(m.Jel, 10) + PadLeft(Ang(env, m.L), 10) +
                    PadLeft(RealToText(0, 1, d.S / 1000), 10) + PadLeft(Ang(env, RadToDeg(d.delta)), 10) +
                    PadLeft(Fix(env, d.T.Y), 11) + PadLeft(Fix(env, d.T.X), 11));
  }
  env.Log.AddLine(DashLine());
  // Placed after the table on purpose of order: the header and the empty table stay in the log,
  // but a zero sum has no direction to place the station by.
  if (dirs.empty()) return false;
  double len, delta;
  kvmath::pol_yx(0, 0, sy, sx, len, delta);
  TKoord E;
  kvmath::rec(C, e, delta, E);
  NamePoint(E, env, ap.Psz, ap.Jel, 1, 2, TodayOf(env));
  // No height is computed here, so 0 marks it as missing. The check that follows comes before the
  // result line and the merge, so a refused station gets neither.
  E.Z = 0;
  if (!calc::TakeResult(E)) return false;
  env.Log.AddLine(PadRight(E.Psz, 10) + PadRight(E.Jel, 10) + std::string(11, ' ') + PadLeft(Fix(env, e), 10) +
                  PadLeft(Ang(env, RadToDeg(delta)), 10) + PadLeft(Fix(env, E.Y), 11) + PadLeft(Fix(env, E.X), 11));
  env.Koord.AddOrMergePoint(E, env.Opt, env.Vetulet);
  SaveList(env);
  if (stored) *stored = E;
  return true;
}

}  // namespace kv
