/*
 * Checks, repairs and reports on measurement records. Most functions take the record as a
 * parameter, and thin overloads apply them to the global Jkv. The two checks collect repeated
 * measurements, hand them to Stats and compare the spread with a tolerance; beyond it the user
 * decides whether the mean is accepted. Renaming and repairing through the global overloads also
 * save the record, while the resets and the random errors change it in memory only.
 */
#include "core/mjkmaint.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "common/angmean.h"
#include "common/angutils.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/mjk.h"
#include "core/munkater.h"
#include "core/myinfolist.h"
#include "core/options.h"
#include "core/vetulet.h"
#include "kvmx/kvmx_utils.h"

namespace kv {

namespace {

constexpr const char* kTwoBreaks = "\n\r\n\r";
constexpr const char* kJkvCaption = "Mérési jegyzőkönyvek";

// Exact comparison works because the marker is assigned as a constant and is not the result of a
// calculation.
bool NoValue(double v) { return v == kJkvNoValue; }

// Mean, spread (max - min) and sample standard deviation (3 or more values, else 0).
void Stats(const std::vector<double>& v, double& mean, double& spread, double& stdDev) {
  // v must not be empty, or the mean divides by zero and minmax_element returns iterators that may
  // not be dereferenced. Both callers test for this first. Example: 10, 12 and 14 give mean 12,
  // spread 4 and deviation 2.
  double sum = 0;
  for (double x : v) sum += x;
  mean = sum / static_cast<double>(v.size());
  const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  spread = *hi - *lo;
  stdDev = 0;
  if (v.size() >= 3) {
    double q = 0;
    for (double x : v) q += (x - mean) * (x - mean);
    stdDev = std::sqrt(q / static_cast<double>(v.size() - 1));
  }
}

// A null result covers both an observation of no station and a station number beyond the record,
// so callers need only one test.
const TJkvAp* StationOf(const TJkv& rec, const TJkvMp& m) {
  return m.Ap >= 1 && m.Ap <= rec.ApCount ? &rec.Ap[m.Ap] : nullptr;
}

}  // namespace

// Pools the reduced distances measured from A to B and from B to A, and judges them as one series.
// With no usable distance the result is false and Mean and StdDev are left as they were. Otherwise
// both are set, even when the user then rejects the distance.
bool CheckBackForthDistance(const std::string& A, const std::string& B, double& Mean, double& StdDev,
                            const TJkv& rec, const TKoordList& koord, const TOptions& opt, int32_t vetulet) {
  // The location of the reduction is the centre of the coordinate list, worked out once.
  bool haveMeans = false;
  double mz = 0, my = 0, mx = 0;
  std::vector<double> ab, ba;
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    const TJkvMp& m = rec.Mp[j];
    // A distance without a zenith angle has no horizontal distance to compare.
    if (m.T <= 0 || NoValue(m.Z)) continue;
    // The point sighted is the far end: sighting B can only belong to a measurement from A, which
    // the station test below confirms.
    const bool fromA = m.Psz == B;
    const bool fromB = m.Psz == A;
    if (!fromA && !fromB) continue;
    const TJkvAp* ap = StationOf(rec, m);
    if (!ap) continue;
    std::vector<double>* into = nullptr;
    if (fromA && ap->Psz == A) into = &ab;
    else if (fromB && ap->Psz == B) into = &ba;
    if (!into) continue;
    if (!haveMeans) {
      mz = koord.GetMeanZ(vetulet);
      my = koord.GetMeanY(vetulet);
      mx = koord.GetMeanX(vetulet);
      haveMeans = true;
    }
    char mark = ' ';
    into->push_back(ReduceDistance(opt, static_cast<uint8_t>(vetulet), mark, mz, m.T, m.Z, my, mx));
  }
  std::vector<double> all = std::move(ab);
  all.insert(all.end(), ba.begin(), ba.end());
  if (all.empty()) return false;
  double spread;
  Stats(all, Mean, spread, StdDev);
  // The allowed spread grows with the length: 0.06 for a mean of 100, 0.33 for a mean of 1000. A
  // single distance has spread 0 and passes for any mean above -100.
  if ((3 * Mean + 300) / 10000 >= spread) return true;
  return MsgQuestion("Hibás oda vissza távmérés: " + A + " <-> " + B + " távolság= " +
                     RealToText(0, opt.Maxtiz, Mean) + " hiba = " + RealToText(0, opt.Maxtiz, spread) + kTwoBreaks +
                     "Elfogadja a számított távolságot?");
}

bool CheckBackForthDistance(const std::string& A, const std::string& B, double& Mean, double& StdDev) {
  return CheckBackForthDistance(A, B, Mean, StdDev, Jkv, KoordList, Options, Munkater.Vetulet);
}

// Averages the angle from Back to Forward over every set measured on a station with this number.
// ApIdx, BackIdx and FwdIdx end up describing the last set used, not the first. When no set gives
// an angle, none of the output parameters is changed.
bool CheckTraverseAngle(const std::string& Station, const std::string& Back, const std::string& Forward,
                        int32_t& ApIdx, int32_t& BackIdx, int32_t& FwdIdx, double& Angle, double& StdDev,
                        const TJkv& rec) {
  // First back and forward sighting of every station of that number, found in one pass.
  struct Set {
    int32_t back = 0, fwd = 0;
  };
  // One place more than there are stations, so that the 1-based station number is the index; place
  // 0 stays unused.
  std::vector<Set> sets(static_cast<size_t>(rec.ApCount) + 1);
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    const TJkvMp& m = rec.Mp[j];
    const TJkvAp* ap = StationOf(rec, m);
    if (!ap || ap->Psz != Station) continue;
    Set& s = sets[static_cast<size_t>(m.Ap)];
    // 0 means not found yet, which works because observation numbers start at 1. Later sightings
    // of the same point in the set are ignored.
    if (s.back == 0 && m.Psz == Back) s.back = j;
    if (s.fwd == 0 && m.Psz == Forward) s.fwd = j;
  }
  std::vector<double> angles;
  for (int32_t i = 1; i <= rec.ApCount; ++i) {
    const Set& s = sets[static_cast<size_t>(i)];
    if (s.back == 0 || s.fwd == 0) continue;
    const double lb = rec.Mp[s.back].L, lf = rec.Mp[s.fwd].L;
    if (NoValue(lb) || NoValue(lf)) continue;  // a set without both directions gives no angle
    ApIdx = i;
    BackIdx = s.back;
    FwdIdx = s.fwd;
    double a = lf - lb;
    // Example: back 350 and forward 20 give -330, which becomes 30.
    if (a < 0) a += 360;
    // Sets on either side of 0/360 are the same angle: keep them next to the first one.
    if (!angles.empty()) a = NearDirection(a, angles.front());
    angles.push_back(a);
  }
  if (angles.empty()) return false;
  double spread;
  Stats(angles, Angle, spread, StdDev);
  // Shifting sets next to the first can carry the mean just past either end of the circle. For
  // example, 359.998 and 0.004 taken as 360.004 average to 360.001, which is returned as 0.001.
  if (Angle < 0) Angle += 360;
  if (Angle >= 360) Angle -= 360;
  // 1/120 degree is 30 arc seconds.
  if (spread <= 1.0 / 120) return true;
  return MsgQuestion("Hibás törésszög: " + Station + " < " + Back + " ; " + Forward +
                     " törésszög= " + RealToText(0, 4, DegToDms(Angle)) + " hiba = " +
                     RealToText(0, 4, DegToDms(spread)) + kTwoBreaks + "Elfogadja a számított törésszöget?");
}

bool CheckTraverseAngle(const std::string& Station, const std::string& Back, const std::string& Forward,
                        int32_t& ApIdx, int32_t& BackIdx, int32_t& FwdIdx, double& Angle, double& StdDev) {
  return CheckTraverseAngle(Station, Back, Forward, ApIdx, BackIdx, FwdIdx, Angle, StdDev, Jkv);
}

int32_t RenamePoint(const std::string& OldPsz, const std::string& NewPsz, TJkv& rec) {
  // Both numbers are copied before the loops, so an argument that refers to a string inside rec
  // does not change while the renaming runs. Only the new number is normalized; the old one is
  // matched without regard to case. An empty new number renames nothing.
  const std::string to = NormalizePsz(NewPsz);
  if (to.empty()) return 0;
  const std::string from = UpperCaseKv(OldPsz);
  int32_t n = 0;
  for (int32_t i = 1; i <= rec.ApCount; ++i)
    if (UpperCaseKv(rec.Ap[i].Psz) == from) rec.Ap[i].Psz = to, ++n;
  for (int32_t j = 1; j <= rec.MpCount; ++j)
    if (UpperCaseKv(rec.Mp[j].Psz) == from) rec.Mp[j].Psz = to, ++n;
  return n;
}

void RenamePoint(const std::string& OldPsz, const std::string& NewPsz) {
  RenamePoint(OldPsz, NewPsz, Jkv);
  SaveJkv();
}

std::vector<std::string> JkvInfoLines(const TJkv& rec) {
  std::vector<std::string> out;
  // The lists are indexed by station number, so an observation that belongs to no station does not
  // appear in the report.
  const auto by = ObservationsByStation(rec);
  for (int32_t i = 1; i <= rec.ApCount; ++i) {
    const TJkvAp& ap = rec.Ap[i];
    out.push_back("Álláspont: " + ap.Psz + " " + ap.Jel + "  Mjk: " + ap.Mjk);
    out.push_back(std::string(80, '='));
    out.push_back("Mért alappontok:");
    const TJkvMp* first = nullptr;
    const TJkvMp* last = nullptr;
    int32_t details = 0;
    for (int32_t j : by[static_cast<size_t>(i)]) {
      const TJkvMp& m = rec.Mp[j];
      if (m.Apt != 0) {
        out.push_back(PadRight(m.Psz, 19) + " " + m.Jel);
      } else {
        // Detail points can be numerous, so only the first, the last and their count are kept.
        // Base points are listed one by one.
        if (!first) first = &m;
        last = &m;
        ++details;
      }
    }
    // A count above 0 also guarantees that first and last are not null.
    if (details > 0) {
      out.push_back("Mért részletpontok:");
      out.push_back(PadRight(first->Psz, 11) + " " + PadRight(first->Jel, 11) + " -> " + PadRight(last->Psz, 11) +
                    " " + PadRight(last->Jel, 11) + " Összesen: " + IntToText(details) + " db");
    }
    out.push_back("");
  }
  return out;
}

void ShowJkvInfo() {
  ShowInfoList(JkvInfoLines(Jkv), "Mérési jegyzőkönyv", "Információk", "Információk a mérési jegyzőkönyvről");
}

bool ResetExcludedDirections(TJkv& rec) {
  if (!MsgQuestionCaption("Valóban meg akarja szüntetni a mérési jegyzőkönyvekben a kizárt irányokat?", kJkvCaption))
    return false;
  // Only the exclusion marker is replaced; other values of Suly stay.
  for (int32_t j = 1; j <= rec.MpCount; ++j)
    if (rec.Mp[j].Suly == kJkvExcluded) rec.Mp[j].Suly = kJkvNoValue;
  MsgInfoCaption("Kizárt irányok jelölése megszüntetve", kJkvCaption);
  return true;
}

bool ClearOrientedDirections(TJkv& rec) {
  if (!MsgQuestionCaption("Valóban törölni akarja a számított tájékozott irányértékeket?", kJkvCaption))
    return false;
  for (int32_t j = 1; j <= rec.MpCount; ++j) rec.Mp[j].Tir = kJkvNoValue;
  MsgInfoCaption("Tájékozott irányértékek törölve", kJkvCaption);
  return true;
}

void ResetExcludedAndOrientedDirections() {
  // The two questions are independent: refusing the first still brings up the second.
  ResetExcludedDirections(Jkv);
  ClearOrientedDirections(Jkv);
}

void RepairJkv(TJkv& rec) {
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    TJkvMp& m = rec.Mp[j];
    // The old markers must be replaced before ComputeFaceMeans runs, or they could enter a mean as
    // if they had been measured.
    for (double* a : {&m.L1, &m.L2, &m.Z1, &m.Z2})
      if (*a == kJkvOldNoAngle) *a = kJkvNoValue;
    for (double* t : {&m.T1, &m.T2})
      if (*t == kJkvOldNoDist) *t = kJkvNoValue;
    // The position makes the substitute number distinct among the unnamed ones: observation 7
    // becomes JAVMP7.
    if (m.Psz.empty()) m.Psz = "JAVMP" + IntToText(j);
  }
  for (int32_t i = 1; i <= rec.ApCount; ++i) {
    TJkvAp& ap = rec.Ap[i];
    if (ap.Psz.empty()) ap.Psz = "JAVAP" + IntToText(i);
    // Restores the rule that a station's Id equals its position in the record.
    ap.Id = i;
    ap.RpCalc = 0;
  }
  ComputeFaceMeans(rec);
}

void RepairJkv() {
  RepairJkv(Jkv);
  SaveJkv();
  MsgInfo("Mérési jegyzőkönyvek javítva");
}

void AddRandomDistanceErrors(TJkv& rec, uint8_t apt, int32_t range, std::mt19937& random) {
  // A range of 0 would make the upper bound of the distribution below -1, which
  // uniform_int_distribution does not allow.
  if (range <= 0) return;
  std::uniform_int_distribution<int32_t> parity(0, 99), size(0, range - 1);
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    TJkvMp& m = rec.Mp[j];
    // Both numbers are drawn before the filter, so with the same generator state an observation
    // gets the same error whichever others are skipped.
    const int32_t r = parity(random);
    const int32_t e = size(random);
    // A distance that was never measured must not turn into a measured one.
    if (m.Apt != apt || m.T <= 0) continue;
    // The parity of r gives the sign and e the size in hundredths: range 7 yields errors from
    // -0.06 to 0.06. The faces T1 and T2 are not changed.
    m.T += (r % 2 ? 1 : -1) * e / 100.0;
  }
}

void AddRandomDistanceErrors(uint8_t apt, int32_t range) {
  // Seeding from the clocks gives each run its own errors; the overload above takes a generator,
  // so a fixed seed can repeat a result.
  std::mt19937 random(static_cast<std::mt19937::result_type>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^
      std::chrono::system_clock::now().time_since_epoch().count()));
  AddRandomDistanceErrors(Jkv, apt, range, random);
}

void RandomDistanceErrorsCommand() {
  if (!MsgQuestion(std::string("A betöltött mérési jegyzőkönyvek véletlen hibával lesznek terhelve.") + kTwoBreaks +
                   "Biztos, hogy folytatni kívánja?"))
    return;
  // Flag 0 selects the detail observations; distances to base points keep their values.
  AddRandomDistanceErrors(0, 7);
  ShowMessage("Kész");
}

}  // namespace kv
