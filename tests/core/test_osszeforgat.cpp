// Merging two direction sets: differences across 0/360, statistics, rotation and the station
// removal that leaves the common directions on no station.
#include <gtest/gtest.h>

#include <cmath>

#include "common/angutils.h"
#include "core/osszeforgat.h"

using namespace kv;

namespace {

constexpr double kSec = 1.0 / 3600.0;

double Dms(int d, int m, double s) { return d + m / 60.0 + s / 3600.0; }

// Difference of the shortest way between two directions, in arc seconds.
double AngleGapSec(double a, double b) {
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return std::fabs(d) * 3600.0;
}

TJkvMp Obs(int32_t ap, const std::string& psz, uint8_t apt, double l, double l1 = kJkvNoValue,
           double l2 = kJkvNoValue) {
  TJkvMp m;
  m.Ap = ap;
  m.Psz = psz;
  m.Apt = apt;
  m.L = l;
  m.L1 = l1;
  m.L2 = l2;
  return m;
}

// Two sets measured from one point: set 1 in its own zero, set 2 turned by -rot plus small
// reading errors, so the paired differences are rot - error.
struct Pair {
  TJkv rec;
  std::vector<std::string> common{"A", "B", "C"};
  std::vector<double> truth1{10.0, 100.25, 250.5};  // first-set directions to A, B, C
  std::vector<double> noiseSec{1.0, -2.0, 0.5};
  double detailTrue = 359.995;  // the detail direction in the first set's zero
};

Pair MakePair(double rot, int s1, int s2, int stations) {
  Pair p;
  for (int i = 1; i <= stations; ++i) {
    p.rec.Ap[i].Id = i;
    p.rec.Ap[i].Psz = i == s1 || i == s2 ? "500" : std::to_string(i);
  }
  p.rec.ApCount = stations;
  int j = 0;
  for (size_t k = 0; k < p.common.size(); ++k) p.rec.Mp[++j] = Obs(s1, p.common[k], 1, p.truth1[k]);
  for (size_t k = 0; k < p.common.size(); ++k) {
    const double l = WrapDeg360(p.truth1[k] - rot + p.noiseSec[k] * kSec);
    p.rec.Mp[++j] = Obs(s2, p.common[k], 1, l, l, WrapDeg360(l + 180.0));
  }
  const double d = WrapDeg360(p.detailTrue - rot);
  p.rec.Mp[++j] = Obs(s2, "1001", 0, d, d, kJkvNoValue);
  p.rec.Mp[++j] = Obs(s2, "D", 1, WrapDeg360(45.0 - rot));  // base point of the second set only
  p.rec.MpCount = j;
  return p;
}

// What the window does: differences as shown with whole seconds, read back, averaged.
TMergeStats ShownStats(const Pair& p, int s2First) {
  std::vector<double> diffs;
  for (size_t k = 0; k < p.common.size(); ++k) {
    const double l1 = p.rec.Mp[static_cast<int32_t>(k) + 1].L;
    const double l2 = p.rec.Mp[s2First + static_cast<int32_t>(k)].L;
    diffs.push_back(ParseAngleDms(FormatAngleDms(0, DirectionDifference(l1, l2))));
  }
  return MergeStatistics(diffs);
}

}  // namespace

TEST(Osszeforgat, DifferencesOfPairedDirections) {
  struct Case {
    double l1, l2;
    const char* shown;
  } cases[] = {
      {Dms(10, 0, 0), Dms(359, 59, 50), "10-00-10"},
      {Dms(0, 0, 5), Dms(0, 0, 10), "359-59-55"},
      {Dms(200, 0, 0), Dms(20, 0, 0), "180-00-00"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatAngleDms(0, DirectionDifference(c.l1, c.l2)), c.shown);
  EXPECT_EQ(WrapDeg360(360.0), 0.0);
  EXPECT_EQ(WrapDeg360(-1e-15), 0.0);
  EXPECT_DOUBLE_EQ(WrapDeg360(-90.0), 270.0);
}

TEST(Osszeforgat, StatisticsTreatBothSidesOfZeroAsOneCluster) {
  const TMergeStats none = MergeStatistics({});
  EXPECT_FALSE(none.Computed);

  const TMergeStats s = MergeStatistics({Dms(359, 59, 58), Dms(0, 0, 2)});
  ASSERT_TRUE(s.Computed);
  EXPECT_NEAR(s.Spread() * 3600.0, 4.0, 1e-6);
  EXPECT_NEAR(AngleGapSec(s.Mean, 0.0), 0.0, 1e-6);
  EXPECT_GE(s.Mean, 0.0);
  EXPECT_LT(s.Mean, 360.0);

  // Mean on the negative side is brought into [0, 360).
  const TMergeStats t = MergeStatistics({Dms(0, 0, 1), Dms(359, 59, 55), Dms(359, 59, 57)});
  EXPECT_NEAR(t.Mean, 360.0 - 7.0 / 3.0 * kSec, 1e-9);
  EXPECT_NEAR(t.Spread() * 3600.0, 6.0, 1e-6);

  const TMergeStats u = MergeStatistics({Dms(10, 0, 10), Dms(10, 1, 20)});
  EXPECT_NEAR(u.Spread() * 3600.0, 70.0, 1e-6);
  EXPECT_GT(u.Spread(), kMergeLimitDeg);  // over the 60" limit
  EXPECT_NE(std::string(kMergeLimitMessage).find("60\""), std::string::npos);
}

TEST(Osszeforgat, MergedDirectionsEqualTheRotatedOnes) {
  // A plain rotation and one whose differences straddle 0/360 (the rotation is 0 plus errors).
  for (double rot : {Dms(123, 27, 13), 0.0, Dms(359, 59, 59)}) {
    SCOPED_TRACE(rot);
    Pair p = MakePair(rot, 1, 2, 2);
    const TMergeStats s = ShownStats(p, 4);
    ASSERT_TRUE(s.Computed);
    EXPECT_LE(s.Spread(), kMergeLimitDeg);
    // The mean of the shown differences is rot less the mean error, within the 0.5" rounding.
    EXPECT_NEAR(AngleGapSec(s.Mean, rot - 0.5 / 3.0 * kSec), 0.0, 0.5 + 1e-6);

    const std::unordered_set<std::string> paired(p.common.begin(), p.common.end());
    const int merged = RotateIntoStation(p.rec, 1, 2, paired, s.Mean);
    EXPECT_EQ(merged, 1);
    EXPECT_EQ(p.rec.ApCount, 1);
    const TJkvMp& detail = p.rec.Mp[7];
    EXPECT_EQ(detail.Ap, 1);
    EXPECT_NEAR(AngleGapSec(detail.L, p.detailTrue), 0.0, 0.5 + 0.17 + 1e-6);
    EXPECT_NEAR(AngleGapSec(detail.L1, p.detailTrue), 0.0, 0.67 + 1e-6);
    EXPECT_EQ(detail.L2, kJkvNoValue);  // no value stays no value
    const TJkvMp& d = p.rec.Mp[8];
    EXPECT_EQ(d.Ap, 1);
    EXPECT_NEAR(AngleGapSec(d.L, 45.0), 0.0, 0.67 + 1e-6);
    for (int32_t j = 1; j <= p.rec.MpCount; ++j)
      for (double l : {p.rec.Mp[j].L, p.rec.Mp[j].L1, p.rec.Mp[j].L2})
        if (l != kJkvNoValue) {
          EXPECT_GE(l, 0.0);
          EXPECT_LT(l, 360.0);
        }
    // The common directions of the second set stay in the record on no station.
    for (int32_t j = 4; j <= 6; ++j) EXPECT_EQ(p.rec.Mp[j].Ap, kJkvNoStation) << j;
    for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(p.rec.Mp[j].Ap, 1);
  }
}

TEST(Osszeforgat, MergedStationPositionAndRenumbering) {
  // Station 3 into station 1 leaves it at position 1; station 1 into station 3 at position 2.
  for (auto [s1, s2, expect] : {std::tuple{1, 3, 1}, std::tuple{3, 1, 2}}) {
    Pair p = MakePair(Dms(5, 0, 0), s1, s2, 4);
    p.rec.Mp[p.rec.MpCount + 1] = Obs(4, "X", 1, 1.0);
    p.rec.MpCount += 1;
    const int merged = RotateIntoStation(p.rec, s1, s2, {"A", "B", "C"}, Dms(5, 0, 0));
    EXPECT_EQ(merged, expect);
    ASSERT_EQ(p.rec.ApCount, 3);
    for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(p.rec.Ap[i].Id, i);
    EXPECT_EQ(p.rec.Ap[merged].Psz, "500");
    EXPECT_EQ(p.rec.Mp[7].Ap, merged);  // the moved detail observation
    EXPECT_EQ(p.rec.Mp[9].Ap, 3);       // station 4 moved down to 3
  }
}

TEST(Osszeforgat, ReportLines) {
  TJkvAp a, b;
  a.Psz = "500";
  a.Jel = "K";
  b.Psz = "500";
  const std::vector<std::string> lines = MergeReportLines(
      0.0, a, b, {{"Ő1", "10-00-00", "359-59-50", "10-00-10"}, {"B", "20-00-00", "", ""}}, "0-00-00", "10-00-10");
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[2], "Iránysorozatok összeforgatása");
  EXPECT_EQ(lines[4], "1. álláspont: 500 K");
  EXPECT_EQ(lines[5], "2. álláspont: 500 ");
  // "%-20s %16s %16s %16s", counted in characters.
  EXPECT_EQ(lines[9], "Ő1                           10-00-00        359-59-50         10-00-10");
  EXPECT_EQ(lines[10], "B                            20-00-00                                  ");
  EXPECT_EQ(lines[12], "Eltérések legnagyobb különbsége:          0-00-00");
  EXPECT_EQ(lines[13], "Középérték:                              10-00-10");
}
