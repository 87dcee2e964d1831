/*
 * Merges two sets of directions held in one record by turning the second station's observations
 * into the first one's orientation. Differences between paired directions go through
 * MergeStatistics, and its mean suits RotateIntoStation, which moves the unpaired observations and
 * removes the second station. Angles are in degrees, and no state is kept between calls.
 */
#include "core/osszeforgat.h"

#include <cmath>
#include <algorithm>

#include "common/datetime.h"
#include "common/vsstring.h"
#include "core/naplo.h"

namespace kv {

const char* const kMergeLimitMessage = "A maximális irányeltérés nagyobb mint 60\"";

// Brings an angle into 0 <= r < 360: -10 gives 350 and 725 gives 5.
double WrapDeg360(double deg) {
  double r = std::fmod(deg, 360.0);
  if (r < 0) r += 360.0;
  if (r >= 360.0) r -= 360.0;  // fmod of a tiny negative may come back as 360 after the add
  return r;
}

double DirectionDifference(double l1, double l2) { return WrapDeg360(l1 - l2); }

TMergeStats MergeStatistics(const std::vector<double>& diffs) {
  TMergeStats s;
  if (diffs.empty()) return s;
  // Each difference is unwrapped to within 180 degrees of the first, so values around north
  // average properly: 359.9 and 0.1 become 359.9 and 360.1, with mean 0 and spread 0.2. Min and
  // Max may therefore lie outside 0 to 360.
  const double ref = diffs.front();
  double sum = 0;
  s.Min = s.Max = ref;
  for (double d : diffs) {
    double rel = WrapDeg360(d - ref);
    if (rel > 180.0) rel -= 360.0;
    const double v = ref + rel;
    sum += v;
    s.Min = std::min(s.Min, v);
    s.Max = std::max(s.Max, v);
  }
  s.Mean = WrapDeg360(sum / static_cast<double>(diffs.size()));
  s.Computed = true;
  return s;
}

// Stations count from 1. Removing 2 of 4 moves 3 and 4 down, and observations pointing to them
// follow; those of the removed station stay, without a station.
void RemoveStationKeepObservations(TJkv& rec, int32_t index) {
  if (index < 1 || index > rec.ApCount) return;
  for (int32_t i = index; i < rec.ApCount; ++i) {
    rec.Ap[i] = rec.Ap[i + 1];
    rec.Ap[i].Id = i;
  }
  rec.ApCount -= 1;
  rec.Ap.Truncate(rec.ApCount);
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    int32_t& ap = rec.Mp[j].Ap;
    if (ap == index)
      ap = kJkvNoStation;
    else if (ap > index)
      ap -= 1;
  }
}

int32_t RotateIntoStation(TJkv& rec, int32_t s1, int32_t s2, const std::unordered_set<std::string>& paired,
                          double mean) {
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    TJkvMp& mp = rec.Mp[j];
    // Paired points are not moved, so the removal below leaves them without a station.
    if (mp.Ap != s2 || paired.count(mp.Psz)) continue;
    mp.Ap = s1;
    for (double* l : {&mp.L, &mp.L1, &mp.L2})
      if (*l != kJkvNoValue) *l = WrapDeg360(*l + mean);
  }
  // Must follow the loop, which still needs the old station numbers.
  RemoveStationKeepObservations(rec, s2);
  // Returns the first station's number after the removal: s1 = 3 and s2 = 1 give 2.
  return s1 < s2 ? s1 : s1 - 1;
}

std::vector<std::string> MergeReportLines(double now, const TJkvAp& ap1, const TJkvAp& ap2,
                                          const std::vector<TMergeReportRow>& rows, const std::string& spreadText,
                                          const std::string& meanText) {
  std::vector<std::string> out;
  out.push_back("");
  out.push_back(FormatDateTime(now));
  out.push_back("Iránysorozatok összeforgatása");
  out.push_back(EqualsLine());
  out.push_back("1. álláspont: " + ap1.Psz + " " + ap1.Jel);
  out.push_back("2. álláspont: " + ap2.Psz + " " + ap2.Jel);
  out.push_back(DashLine());
  out.push_back("Pontszám                1. Irányérték    2. Irányérték          Eltérés");
  out.push_back(DashLine());
  for (const TMergeReportRow& r : rows) {
    // Columns count characters, so accented point numbers align as the report's "%-20s %16s".
    out.push_back(PadRight(r.Psz, 19) + " " + PadLeft(r.Dir1, 15) + " " + PadLeft(r.Dir2, 15) + " " +
                  PadLeft(r.Diff, 15));
  }
  out.push_back(DashLine());
  out.push_back("Eltérések legnagyobb különbsége: " + PadLeft(spreadText, 15));
  out.push_back("Középérték:                      " + PadLeft(meanText, 15));
  return out;
}

}  // namespace kv
