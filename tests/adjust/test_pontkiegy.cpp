// The free station, the high-point derivation and the trigonometric height network, on jobs whose
// observations come from known coordinates and heights (exact), or with noise against the
// weighted solution worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "calc/halo_fixture.h"
#include "adjust/magaspont2.h"
#include "adjust/szabadap2.h"
#include "adjust/trighalo2.h"
#include "calc/calc_job.h"
#include "common/fileutils.h"
#include "core/jkvindex.h"

namespace kv {
namespace {

using calctest::Job;

struct Xy {
  double y, x;
};

// Adjustment jobs: no reduction of distances, no refraction.
struct AdjJob : Job {
  AdjJob() {
    opt.DoTszVet = false;
    opt.UseRefCf = false;
  }
  // Observations of known targets from an unknown station at s (height sz, orientation zk).
  int Station(const std::string& psz, Xy s, double sz, double zk,
              const std::vector<std::pair<std::string, Xy>>& targets, bool withDistances = true) {
    const int st = Job::Station(psz, 1.5);
    for (const auto& [t, p] : targets) {
      const int j = Sight(st, t, s.y, s.x, sz, 1.5, zk, p.y, p.x, 100, 1.2, 1);
      if (!withDistances) jkv.Mp[j].T = 0;
    }
    return st;
  }
  // the run's temporary files (the probe that finds their folder removed again)
  size_t TempFiles() {
    const std::filesystem::path probe = MakeTempFileName(), dir = probe.parent_path();
    std::filesystem::remove(probe);
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) n += e.path().extension() == ".tmp";
    return n;
  }
};

const Xy kA{1000, 2000}, kB{1600, 2500}, kC{700, 2900}, kD{1400, 1500}, kS{1200, 2300};

// --- free station --------------------------------------------------------------------------

TEST(FreeStation, ExactDirectionsAndDistancesPlaceTheStationWithoutHeight) {
  AdjJob job;
  for (auto [n, p] : {std::pair{"A", kA}, {"B", kB}, {"C", kC}, {"D", kD}}) job.Point(n, p.y, p.x, 100);
  job.Station("S", kS, 101.3, 37.5, {{"A", kA}, {"B", kB}, {"C", kC}, {"D", kD}});
  ASSERT_EQ(FreeStations(job.env), std::vector<int32_t>{1});
  const auto rows = FreeStationRows(job.env, 1);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(CountObservations(rows), 7);
  EXPECT_EQ(FreeStationStatus(rows), "Fölös mérések száma: 5");
  TKoord s;
  ASSERT_TRUE(AdjustFreeStation(job.env, 1, rows, &s));
  TKoord p;
  ASSERT_TRUE(job.koord.FindPointVet("S", 0, p));
  EXPECT_NEAR(p.Y, kS.y, 1e-6);
  EXPECT_NEAR(p.X, kS.x, 1e-6);
  EXPECT_EQ(p.Z, 0);  // a plane adjustment gives no height
  EXPECT_EQ(p.Forras, 8);
  EXPECT_EQ(p.Apt, 1);
  EXPECT_FALSE(job.log.Lines(0).empty());
  EXPECT_TRUE(FreeStations(job.env).empty());  // stored: no longer offered
}

TEST(FreeStation, CountsRefusalsAndMissingValues) {
  AdjJob job;
  for (auto [n, p] : {std::pair{"A", kA}, {"B", kB}, {"C", kC}}) job.Point(n, p.y, p.x, 100);
  // three directions only: 2 effective observations, none redundant, and it still runs
  job.Station("S", kS, 101, 12, {{"A", kA}, {"B", kB}, {"C", kC}}, false);
  auto rows = FreeStationRows(job.env, 1);
  EXPECT_EQ(CountObservations(rows), 2);
  EXPECT_EQ(FreeStationStatus(rows), "Fölös mérések száma: 0");
  ASSERT_TRUE(AdjustFreeStation(job.env, 1, rows));
  TKoord p;
  ASSERT_TRUE(job.koord.FindPointVet("S", 0, p));
  EXPECT_NEAR(p.Y, kS.y, 1e-6);
  EXPECT_NEAR(p.X, kS.x, 1e-6);

  // every row excluded: refused, nothing sent
  AdjJob j2;
  for (auto [n, pt] : {std::pair{"A", kA}, {"B", kB}, {"C", kC}}) j2.Point(n, pt.y, pt.x, 100);
  j2.Station("S", kS, 101, 12, {{"A", kA}, {"B", kB}, {"C", kC}});
  rows = FreeStationRows(j2.env, 1);
  for (auto& r : rows) r.Included = false;
  EXPECT_EQ(CountObservations(rows), 0);
  EXPECT_FALSE(AdjustFreeStation(j2.env, 1, rows));
  EXPECT_EQ(j2.port.Texts(MsgKind::Error), std::vector<std::string>{"Nincs elég mérés az álláspont számításához!"});
  EXPECT_EQ(j2.koord.Count(), 3);

  // a missing direction is a distance only; a missing zenith leaves a horizontal distance
  j2.jkv.Mp[1].L = kJkvNoValue;
  j2.jkv.Mp[2].Z = kJkvNoValue;
  rows = FreeStationRows(j2.env, 1);
  EXPECT_EQ(rows[0].Irany, "");
  EXPECT_FALSE(rows[0].Tav.empty());
  EXPECT_FALSE(rows[1].Irany.empty());
  EXPECT_FALSE(rows[1].Tav.empty());
  EXPECT_EQ(CountObservations(rows), 2 - 1 + 3);
}

TEST(FreeStation, StationOccupiedTwiceIsOfferedTwiceWithItsOwnRows) {
  AdjJob job;
  for (auto [n, p] : {std::pair{"A", kA}, {"B", kB}, {"C", kC}, {"D", kD}}) job.Point(n, p.y, p.x, 100);
  job.Station("S", kS, 101, 12, {{"A", kA}, {"B", kB}});
  job.Station("K", kD, 101, 0, {{"A", kA}});
  job.Station("S", kS, 101, 50, {{"C", kC}, {"D", kD}, {"A", kA}});
  job.Obs(3, "Q", 10);  // a target the list lacks is no row
  EXPECT_EQ(FreeStations(job.env), (std::vector<int32_t>{1, 2, 3}));
  const auto r1 = FreeStationRows(job.env, 1), r3 = FreeStationRows(job.env, 3);
  ASSERT_EQ(r1.size(), 2u);
  ASSERT_EQ(r3.size(), 3u);
  EXPECT_EQ(r1[1].Psz, "B");
  EXPECT_EQ(r3[0].Psz, "C");
  EXPECT_EQ(r3[0].Mp, 4);
}

// --- high point ----------------------------------------------------------------------------

// Stations S1 and S2 (not in the list) both sight the high point H and two known points.
struct HighJob : AdjJob {
  static constexpr Xy kH{1300, 2600}, kS1{900, 2200}, kS2{1700, 2100};
  HighJob() {
    Point("H", kH.y, kH.x, 150);
    for (auto [n, p] : {std::pair{"A", kA}, {"B", kB}, {"C", kC}, {"D", kD}}) Point(n, p.y, p.x, 100);
    Station("S1", kS1, 99, 20, {{"H", kH}, {"A", kA}, {"C", kC}});
    Station("S2", kS2, 99, 300, {{"H", kH}, {"B", kB}, {"D", kD}});
  }
};

TEST(HighPoint, TwoUnknownStationsLandOnTheirPositions) {
  HighJob job;
  const TJkvIndex idx(job.jkv);
  EXPECT_EQ(HighPointCandidates(job.jkv, idx), std::vector<std::string>{"H"});
  ASSERT_EQ(HighPointStations(job.jkv, idx, "H"), (std::vector<int32_t>{1, 2}));
  const size_t before = job.TempFiles();
  TKoords stored;
  ASSERT_TRUE(DeriveHighPoint(job.env, idx, "H", 2, 1, 2, &stored)) << job.port.shown.size();
  EXPECT_EQ(stored.size(), 2u);
  TKoord p;
  ASSERT_TRUE(job.koord.FindPointVet("S1", 0, p));
  EXPECT_NEAR(p.Y, HighJob::kS1.y, 1e-6);
  EXPECT_NEAR(p.X, HighJob::kS1.x, 1e-6);
  EXPECT_EQ(p.Forras, 9);
  ASSERT_TRUE(job.koord.FindPointVet("S2", 0, p));
  EXPECT_NEAR(p.Y, HighJob::kS2.y, 1e-6);
  EXPECT_NEAR(p.X, HighJob::kS2.x, 1e-6);
  ASSERT_TRUE(job.koord.FindPointVet("H", 0, p));
  EXPECT_EQ(p.Y, HighJob::kH.y);  // the high point stays as given
  EXPECT_FALSE(job.log.Lines(0).empty());
  EXPECT_EQ(job.TempFiles(), before);  // both temporary files gone
}

TEST(HighPoint, Refusals) {
  struct Case {
    const char* what;
    int offered;
    int32_t st1, st2;
    bool dropHigh;
    const char* message;
  };
  for (const Case& c : {Case{"one station", 1, 1, 1, false, "Legalább két levezett pont kell!"},
                        Case{"the same twice", 2, 2, 2, false, "A két levezetett pont nem lehet azonos!"},
                        Case{"high point unknown", 2, 1, 2, true, "A magaspontnak nincs koordinátája"}}) {
    HighJob job;
    if (c.dropHigh) job.koord.DeletePoint("H", 0);
    const TJkvIndex idx(job.jkv);
    const int n = job.koord.Count();
    EXPECT_FALSE(DeriveHighPoint(job.env, idx, "H", c.offered, c.st1, c.st2)) << c.what;
    EXPECT_EQ(job.port.Texts(MsgKind::Error), std::vector<std::string>{c.message}) << c.what;
    EXPECT_EQ(job.koord.Count(), n) << c.what;
    EXPECT_TRUE(job.log.Lines(0).empty()) << c.what;
  }
  // a second station that only sights the high point cannot be placed: not two results
  AdjJob job;
  job.Point("H", HighJob::kH.y, HighJob::kH.x, 150);
  for (auto [n, p] : {std::pair{"A", kA}, {"C", kC}}) job.Point(n, p.y, p.x, 100);
  job.Station("S1", HighJob::kS1, 99, 20, {{"H", HighJob::kH}, {"A", kA}, {"C", kC}});
  job.Station("S2", HighJob::kS2, 99, 300, {{"H", HighJob::kH}}, false);
  const TJkvIndex idx(job.jkv);
  const size_t before = job.TempFiles();
  EXPECT_FALSE(DeriveHighPoint(job.env, idx, "H", 2, 1, 2));
  ASSERT_EQ(job.port.Texts(MsgKind::Error).size(), 1u);
  EXPECT_EQ(job.port.Texts(MsgKind::Error)[0].rfind("Nem sikerült kiegyenlíteni a hálózatot.", 0), 0u);
  EXPECT_EQ(job.koord.Count(), 3);
  EXPECT_EQ(job.TempFiles(), before);
}

TEST(HighPoint, CandidatesAreTargetsSightedMoreThanOnce) {
  AdjJob job;
  const int s1 = job.Job::Station("S1");
  job.Obs(s1, "A", 0);
  job.Obs(s1, "B", 10);
  job.Obs(s1, "B", 10.0001);  // twice from the same station
  job.Obs(s1, "C", 20, 90, 0, 0);  // detail observations count, but offer nothing
  const int s2 = job.Job::Station("S2");
  job.Obs(s2, "C", 30);
  job.Obs(s2, "D", 30, 90, 0, 0);
  const TJkvIndex idx(job.jkv);
  EXPECT_EQ(HighPointCandidates(job.jkv, idx), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(HighPointStations(job.jkv, idx, "C"), (std::vector<int32_t>{1, 2}));
}

// --- height network ------------------------------------------------------------------------

using calctest::Sec;

struct NetJob : AdjJob {
  NetJob() {
    Point("A", 0, 0, 100.0);
    Point("B", 1000, 0);
    Point("C", 1000, 1000);
    Point("D", 0, 1000);
  }
  double Z(const std::string& p) {
    TKoord k;
    EXPECT_TRUE(koord.FindPointVet(p, 0, k)) << p;
    return k.Z;
  }
};

TEST(HeightNetwork, ExactLoopGivesTheKnownHeights) {
  NetJob job;
  const double hB = 103.25, hC = 98.125, hD = 101.5;
  THalo halo = {Sec("A", "B", hB - 100, 100 - hB, 1), Sec("B", "C", hC - hB, kJkvNoValue, 1),
                Sec("C", "D", hD - hC, hC - hD, 1), Sec("D", "A", kJkvNoValue, hD - 100, 1)};
  std::vector<std::string> fixed = {"A", "X"};  // a name off the network drops out
  TTrigHaloResult r;
  ASSERT_TRUE(AdjustHeightNetwork(job.env, halo, fixed, &r));
  EXPECT_EQ(fixed, std::vector<std::string>{"A"});
  EXPECT_NEAR(job.Z("B"), hB, 1e-6);
  EXPECT_NEAR(job.Z("C"), hC, 1e-6);
  EXPECT_NEAR(job.Z("D"), hD, 1e-6);
  EXPECT_EQ(job.Z("A"), 100.0);
  EXPECT_EQ(r.Stored.size(), 3u);
  EXPECT_FALSE(job.log.Lines(0).empty());
}

TEST(HeightNetwork, NoisyLoopEqualsTheWeightedSolution) {
  NetJob job;
  // one measurement per section, lengths 1, 2, 0.5 and 1.5 km: the misclosure w spreads in
  // proportion to the lengths (weights 1/km), v_i = -w L_i / sum L
  const double d[4] = {3.21, -5.09, 3.40, -1.47}, L[4] = {1, 2, 0.5, 1.5};
  const double w = d[0] + d[1] + d[2] + d[3], sumL = 5;
  THalo halo = {Sec("A", "B", d[0], kJkvNoValue, L[0]), Sec("B", "C", d[1], kJkvNoValue, L[1]),
                Sec("C", "D", d[2], kJkvNoValue, L[2]), Sec("D", "A", d[3], kJkvNoValue, L[3])};
  std::vector<std::string> fixed = {"A"};
  ASSERT_TRUE(AdjustHeightNetwork(job.env, halo, fixed));
  double h = 100;
  const char* pts[3] = {"B", "C", "D"};
  for (int i = 0; i < 3; ++i) {
    h += d[i] - w * L[i] / sumL;
    EXPECT_NEAR(job.Z(pts[i]), h, 1e-9) << pts[i];
  }
}

TEST(HeightNetwork, GivenHeightsComeUnroundedFromTheList) {
  NetJob job;
  job.koord.DeletePoint("A", 0);
  job.Point("A", 0, 0, 100.123456789);
  THalo halo = {Sec("A", "B", 1, kJkvNoValue, 1)};
  std::vector<std::string> fixed = {"A"};
  ASSERT_TRUE(AdjustHeightNetwork(job.env, halo, fixed));
  EXPECT_NEAR(job.Z("B"), 101.123456789, 1e-9);
}

TEST(HeightNetwork, Refusals) {
  struct Case {
    const char* what;
    THalo halo;
    std::vector<std::string> fixed;
    const char* message;
    bool points;
  };
  const THalo loop = {Sec("A", "B", 1, kJkvNoValue, 1), Sec("B", "Q", 1, -1, 1)};
  for (const Case& c : std::vector<Case>{
           {"no section", {}, {"A"}, "Nincs mit számítani", false},
           {"none fixed", loop, {}, "Nem jelölt ki adott magasságú pontokat", true},
           {"all fixed", loop, {"A", "B", "Q"}, "Minden pont adott magasságú", true},
           {"fixed point unknown", loop, {"Q"}, "A(z) Q adott magasságú pont nincs a koordinátajegyzékben", true},
           {"zero length", {Sec("A", "B", 1, kJkvNoValue, 0)}, {"A"},
            "A(z) A - B szakasz hossza 0, a súlya nem számítható", false}}) {
    NetJob job;
    std::vector<std::string> fixed = c.fixed;
    bool pts = false;
    EXPECT_FALSE(AdjustHeightNetwork(job.env, c.halo, fixed, nullptr, &pts)) << c.what;
    EXPECT_EQ(job.port.Texts(MsgKind::Error), std::vector<std::string>{c.message}) << c.what;
    EXPECT_EQ(pts, c.points) << c.what;
    EXPECT_TRUE(job.log.Lines(0).empty()) << c.what;
  }
}

TEST(HeightNetwork, APointWithoutCoordinatesIsReportedNotStored) {
  NetJob job;
  // Z only joins through a section without any height difference (a traverse import)
  THalo halo = {Sec("A", "B", 2, -2, 1), Sec("B", "Q", 1, kJkvNoValue, 1), Sec("Q", "Z", kJkvNoValue, kJkvNoValue, 0)};
  std::vector<std::string> fixed = {"A"};
  TTrigHaloResult r;
  ASSERT_TRUE(AdjustHeightNetwork(job.env, halo, fixed, &r));
  EXPECT_EQ(r.NotStored, std::vector<std::string>{"Q"});
  EXPECT_EQ(job.koord.Count(), 4);  // no point at Y 0, X 0
  EXPECT_NEAR(job.Z("B"), 102, 1e-9);
  ASSERT_EQ(job.port.Texts(MsgKind::Warning).size(), 1u);
  EXPECT_NE(job.port.Texts(MsgKind::Warning)[0].find(": Q"), std::string::npos);
  bool inReport = false;
  for (std::string_view l : job.log.Lines(0)) inReport |= l.find("Q") != std::string::npos;
  EXPECT_TRUE(inReport);
}

// Sections from the record: both ends observed give one section, the reverse observation finds
// it; a station occupied twice uses the instrument height of the occupation that observed.
TEST(HeightNetwork, SectionsFromTheRecord) {
  NetJob job;
  job.koord.DeletePoint("B", 0);
  job.Point("B", 1000, 0, 103);
  job.koord.DeletePoint("C", 0);
  job.Point("C", 1000, 1000, 98);
  const int a1 = job.Job::Station("A", 1.5);
  job.Sight(a1, "B", 0, 0, 100, 1.5, 0, 1000, 0, 103, 1.2, 1);
  const int b = job.Job::Station("B", 1.4);
  job.Sight(b, "A", 1000, 0, 103, 1.4, 0, 0, 0, 100, 1.3, 1);
  job.Sight(b, "Q", 1000, 0, 103, 1.4, 0, 0, 0, 100, 1.3, 1);  // Q not in the list: no section
  const int a2 = job.Job::Station("A", 1.7);
  job.Sight(a2, "C", 0, 0, 100, 1.7, 0, 1000, 1000, 98, 1.1, 1);
  job.Obs(a2, "D", 0, kJkvNoValue, 0);  // no zenith: no height difference, no section
  THalo halo;
  EXPECT_EQ(AssembleNetworkSections(job.env, halo), 2);
  ASSERT_EQ(halo.size(), 2u);
  EXPECT_NEAR(halo[0].Dmo, 3, 1e-9);
  EXPECT_NEAR(halo[0].Dmv, -3, 1e-9);
  EXPECT_NEAR(halo[0].Dm, 0, 1e-9);
  EXPECT_EQ(IndexOfSection(halo, Sec("B", "A", halo[0].Dmv, halo[0].Dmo, 0)), 0);
  EXPECT_EQ(halo[1].P2, "C");
  EXPECT_NEAR(halo[1].Dmo, -2, 1e-9);  // through the second occupation's own 1.7 m
  EXPECT_EQ(halo[1].Dmv, kJkvNoValue);
  EXPECT_NEAR(halo[1].T, std::sqrt(2.0), 1e-12);

  // a saved traverse keeps the section whose end has no coordinates
  const THalo imp = NetworkSectionsFromPoints(job.env, {"A", "B", "Q"}, 2);
  ASSERT_EQ(imp.size(), 2u);
  EXPECT_NEAR(imp[0].Dm, 0, 1e-9);
  EXPECT_EQ(imp[1].Dmo, kJkvNoValue);
  EXPECT_EQ(imp[1].Dmv, kJkvNoValue);
  EXPECT_TRUE(NetworkSectionsFromPoints(job.env, {"A", "B"}, 4).empty());
  EXPECT_EQ(NetworkPoints(imp), (std::vector<std::string>{"A", "B", "Q"}));

  // a missing instrument height gives no height difference either
  job.jkv.Ap[a1].H = kJkvNoValue;
  const TTrigObsIndex idx(job.jkv);
  EXPECT_EQ(MeasuredHeightDiff(job.env, idx, "A", "B"), kJkvNoValue);
}

}  // namespace
}  // namespace kv
