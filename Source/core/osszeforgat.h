// Merging two direction sets of one station: the differences of paired directions, their
// statistics, and the rotation that moves the second set's observations onto the first station.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/kvmx_types.h"

namespace kv {

// Largest spread of the paired differences that a merge accepts: 60 arc seconds.
inline constexpr double kMergeLimitDeg = 60.0 / 3600.0;
extern const char* const kMergeLimitMessage;  // names the limit

// An angle brought into [0, 360).
double WrapDeg360(double deg);
// Difference of a first-set direction l1 and a second-set direction l2, in [0, 360).
double DirectionDifference(double l1, double l2);

// Statistics of paired differences (degrees). Differences on both sides of 0/360 form one
// cluster: each is taken relative to the first one within (-180, 180], so 359-59-58 and 0-00-02
// give a spread of 4" and a mean of 0. Min and Max are on that unwrapped scale; Mean is in [0, 360).
struct TMergeStats {
  bool Computed = false;
  double Min = 360.0;
  double Max = 0.0;
  double Mean = 0.0;
  double Spread() const { return Max - Min; }
};
TMergeStats MergeStatistics(const std::vector<double>& diffs);

// Moves the second set onto the first: every observation of station s2 whose target is not in
// paired gets Ap := s1, and each of its L, L1, L2 that holds a value turns by mean (wrapped into
// [0, 360)); then station s2 is removed with RemoveStationKeepObservations, so the paired
// directions stay in the record on no station. Returns the position of the merged station.
int32_t RotateIntoStation(TJkv& rec, int32_t s1, int32_t s2, const std::unordered_set<std::string>& paired,
                          double mean);

// Removes station index: the later stations move down (Id = new position); observations of the
// removed station stay in the record with Ap = -1, those of later stations follow their station.
void RemoveStationKeepObservations(TJkv& rec, int32_t index);

// One row of the first list as the report prints it.
struct TMergeReportRow {
  std::string Psz, Dir1, Dir2, Diff;
};
// The log report of one merge.
std::vector<std::string> MergeReportLines(double now, const TJkvAp& ap1, const TJkvAp& ap2,
                                          const std::vector<TMergeReportRow>& rows, const std::string& spreadText,
                                          const std::string& meanText);

}  // namespace kv
