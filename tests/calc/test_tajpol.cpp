/*
 * Checks the orientation of a station and what is computed from it: polar points, detail points,
 * and an eccentric station found from its centre. The job record links the steps.
 * ComputeOrientation writes the orientation angle Zk into the station, and the weight, direction
 * and deviations into its observations; the report and the point computations then read them, so
 * they have to come after it. Polar and detail points are refused without an orientation, while
 * the eccentric station gets its coordinates first and is oriented afterwards. Expected values
 * come from simple geometry or from readings generated out of known coordinates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <sstream>

#include "calc/tajpol.h"
#include "common/angutils.h"
#include "common/datetime.h"
#include "common/uiport.h"
#include "core/hibahatar.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"
#include "calc_job.h"

namespace {

using kv::kJkvExcluded;
using kv::kJkvNoValue;
using namespace calctest;

// The station whose answer is known from its geometry.
void Synthetic(Job& j) {
  j.Point("1", 0, 0, 100, "AP");
  j.Point("T1", 100, 0);
  j.Point("T2", 0, 200, 95.25, "K");
  j.Point("T3", -300, -300);
  int st = j.Station("1", 1.5, "AP", "JKV1");
  // Bearing minus reading gives 10-00-00 for T1 (90), 10-00-10 for T2 (0) and 9-59-40 for T3
  // (225). Weighted by the distances 100, 200 and 424.26, the mean lies (0 + 2000 - 8485) / 724.26
  // = -8.95 seconds from 10 degrees, which is 9-59-51.05.
  j.Obs(st, "T1", Dms(80, 0, 0), 90, 100);
  j.Obs(st, "T2", Dms(349, 59, 50), 90, 0, 1, 1.2, "K");
  j.Obs(st, "T3", Dms(215, 0, 20));
}

TEST(Orientation, SyntheticStationByDistanceWeights) {
  Job j;
  Synthetic(j);
  kv::TOrientation o = kv::ComputeOrientation(j.env, 1);
  ASSERT_TRUE(o.Oriented());
  EXPECT_EQ(o.Used, 3);
  EXPECT_NEAR(j.jkv.Ap[1].Zk, 9.9975127, 0.01 / 3600);
  EXPECT_NEAR(j.jkv.Ap[1].Zk, Dms(9, 59, 51.05), 0.01 / 3600);
  EXPECT_EQ(j.jkv.Mp[1].Elt, -9);
  // A deviation is Zk minus the direction's own orientation angle: -8.95 - 10 = -18.95 seconds,
  // rounded to -19.
  EXPECT_EQ(j.jkv.Mp[2].Elt, -19);
  EXPECT_EQ(j.jkv.Mp[3].Elt, 11);
  // The deviation carried across to the target: 18.95 seconds over 200 m is about 1.8 cm.
  EXPECT_EQ(j.jkv.Mp[2].EltCm, -2);
  EXPECT_DOUBLE_EQ(j.jkv.Mp[1].Suly, 100);
  EXPECT_DOUBLE_EQ(j.jkv.Mp[2].Suly, 200);
  EXPECT_NEAR(j.jkv.Mp[3].Suly, 300 * std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(j.jkv.Mp[2].Tir, Dms(10, 0, 10), 1e-9);
  for (const auto& r : o.Rows) EXPECT_EQ(r.State, kv::TOrientState::WithinLimit) << r.Psz;
  // The figure in brackets is the limit for this sight, which is wider for short ones: 63 seconds
  // at 100 m here, 20 seconds at 1 km in a later test.
  EXPECT_EQ(o.Rows[0].Elteres, "-9\" (63)");
  EXPECT_EQ(o.Rows[0].SulyTav, "100 *");
  EXPECT_EQ(o.Rows[1].IranySzog, "0-00-00");
}

TEST(Orientation, ReportMatchesFixture) {
  Job j;
  Synthetic(j);
  // The report prints the results held in the record, so the orientation has to be computed first.
  kv::ComputeOrientation(j.env, 1);
  ASSERT_TRUE(kv::WriteOrientationReport(j.env, 1));
  std::ifstream in(std::string(KV_TEST_DATA) + "/calc/orient_body.txt");
  ASSERT_TRUE(in);
  std::vector<std::string> want{"", kv::FormatDateTime(38426.5),
                                "Tájékozás + Poláris pont számítás                               Mérési jkv: JKV1"};
  for (std::string line; std::getline(in, line);) want.push_back(line);
  const auto& got = j.log.Lines(0);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

TEST(Orientation, OneTargetUnitWeightsAndReincluded) {
  Job j;
  j.opt.SulyTav = false;
  j.Point("S", 10, 10);
  j.Point("A", 10, 110);
  j.Point("B", 110, 10);
  int st = j.Station("S");
  j.Obs(st, "A", 30);
  j.Obs(st, "B", 125);
  j.jkv.Mp[2].Suly = kJkvExcluded;
  kv::TOrientation o = kv::ComputeOrientation(j.env, st);
  EXPECT_EQ(o.Used, 1);
  // A alone counts: 0 - 30 + 360 = 330. A single direction defines Zk, so its own deviation is 0.
  EXPECT_NEAR(j.jkv.Ap[st].Zk, 330, 1e-9);  // its own orientation angle
  EXPECT_EQ(j.jkv.Mp[1].Elt, 0);
  EXPECT_EQ(j.jkv.Mp[1].EltCm, 0);
  EXPECT_DOUBLE_EQ(j.jkv.Mp[1].Suly, 1.0);
  EXPECT_EQ(o.Rows[1].State, kv::TOrientState::ExcludedAfter);
  EXPECT_EQ(o.Rows[1].SulyTav, "-");
  EXPECT_EQ(o.Rows[1].Elteres, "18000\"");  // 330 - (90 - 125 + 360)
  // the report shows the excluded one as "kizárt" without a limit
  kv::WriteOrientationReport(j.env, st);
  const std::string_view excl = j.log.Lines(0)[j.log.Count(0) - 3];
  EXPECT_NE(excl.find("kizárt"), std::string::npos);
  EXPECT_EQ(excl.back(), ']');

  // This value is a mark in the weight field, not a weight. The next orientation takes the
  // direction in and replaces the mark with the computed weight.
  j.jkv.Mp[2].Suly = kv::kJkvReincluded;  // the weight dialog switched it back on
  o = kv::ComputeOrientation(j.env, st);
  EXPECT_EQ(o.Used, 2);
  EXPECT_DOUBLE_EQ(j.jkv.Mp[2].Suly, 1.0);
}

TEST(Orientation, DeviationRangeAndBlunderClamp) {
  Job j;
  j.Point("S", 0, 0);
  j.Point("A", 0, 100);
  j.Point("B", 100, 0);
  j.Point("C", 200, 0);
  int st = j.Station("S");
  j.Obs(st, "A", 0);      // Zk 0
  j.Obs(st, "B", 0);      // orientation angle 90: deviation exactly 270
  j.Obs(st, "C", 0.01);   // 89.99: deviation just above 270 turns negative
  // With B and C excluded, A alone fixes Zk at 0, yet the deviations of excluded directions are
  // still worked out.
  j.jkv.Mp[2].Suly = kJkvExcluded;
  j.jkv.Mp[3].Suly = kJkvExcluded;
  kv::ComputeOrientation(j.env, st);
  EXPECT_NEAR(j.jkv.Ap[st].Zk, 0, 1e-12);
  // B's orientation angle is 90, so its deviation is -90, brought up to 270 and kept. For C it is
  // 0 - 89.99, or 270.01 when brought up; that is above 270, so it stays negative: -89.99 * 3600 =
  // -323964.
  EXPECT_EQ(j.jkv.Mp[2].Elt, 270 * 3600);
  EXPECT_EQ(j.jkv.Mp[3].Elt, -323964);
  // tan near 270 degrees: centimetres beyond Int32 are clamped and shown as "---"
  EXPECT_TRUE(j.jkv.Mp[2].EltCm == std::numeric_limits<int32_t>::max() ||
              j.jkv.Mp[2].EltCm == std::numeric_limits<int32_t>::min());
  kv::WriteOrientationReport(j.env, st);
  EXPECT_NE(j.log.Lines(0)[j.log.Count(0) - 4].find("---]"), std::string::npos);
}

TEST(Orientation, RoundingHalvesToEvenAndClamps) {
  struct C {
    double v;
    int32_t want;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {0.49, 0}, {-2.6, -3},
               {1e12, std::numeric_limits<int32_t>::max()}, {-1e12, std::numeric_limits<int32_t>::min()},
               {std::nan(""), 0}};
  // Converting NaN or a value out of range to an integer is undefined in C++, so the function
  // settles both itself: the nearest limit for large values and 0 for NaN.
  for (const C& c : cases) EXPECT_EQ(kv::RoundHalfEvenInt32(c.v), c.want) << c.v;
  EXPECT_EQ(kv::EltCmText(std::numeric_limits<int32_t>::max()), "---");
  EXPECT_EQ(kv::EltCmText(-12), "-12");
}

TEST(Orientation, OverLimitAndNoValueDirections) {
  Job j;
  j.Point("S", 0, 0);
  j.Point("A", 0, 1000);
  j.Point("B", 1000, 0);
  j.Point("N", 0, -1000);
  int st = j.Station("S");
  j.Obs(st, "A", 0);
  j.Obs(st, "B", Dms(90, 0, 50));       // 50" off: limit 20" at 1 km
  int nv = j.Obs(st, "N", kJkvNoValue);  // no mean direction
  int nz = j.Obs(st, "X", 10, kJkvNoValue);
  // Marker values: a direction without a reading must be passed over with its weight, direction
  // and deviation untouched.
  j.jkv.Mp[nv].Suly = 7;
  j.jkv.Mp[nv].Tir = 8;
  j.jkv.Mp[nv].Elt = 9;
  kv::TOrientation o = kv::ComputeOrientation(j.env, st);
  EXPECT_EQ(o.Used, 2);
  // A gives 0 and B gives -50 seconds. At equal distances the mean is -25, so each is 25 seconds
  // off, beyond the limit of 20.
  EXPECT_EQ(o.Rows[0].State, kv::TOrientState::OverLimit);
  EXPECT_EQ(o.Rows[0].Elteres, "!-25\" (20\")");
  EXPECT_EQ(o.Rows[2].State, kv::TOrientState::NoDirection);
  EXPECT_EQ(o.Rows[3].State, kv::TOrientState::NoCoords);
  EXPECT_DOUBLE_EQ(j.jkv.Mp[nv].Suly, 7);
  EXPECT_DOUBLE_EQ(j.jkv.Mp[nv].Tir, 8);
  EXPECT_EQ(j.jkv.Mp[nv].Elt, 9);
  (void)nz;
}

TEST(Orientation, AcceptRefusals) {
  Job j;
  j.Point("A", 0, 100);
  int st = j.Station("S");
  j.Obs(st, "A", 0);
  EXPECT_EQ(kv::AcceptRefusal(j.env, st), kv::kNoStationCoords);
  EXPECT_FALSE(kv::ComputeOrientation(j.env, st).StationKnown);
  j.Point("S", 0, 0);
  // An empty text means that the orientation can be accepted. The answer follows the present
  // coordinates and weights, not the orientation that failed above.
  EXPECT_EQ(kv::AcceptRefusal(j.env, st), "");
  j.jkv.Mp[1].Suly = kJkvExcluded;
  EXPECT_EQ(kv::AcceptRefusal(j.env, st), kv::kNoOrientingDirection);
  j.jkv.Ap[st].Zk = 42;
  EXPECT_FALSE(kv::ComputeOrientation(j.env, st).Oriented());
  EXPECT_DOUBLE_EQ(j.jkv.Ap[st].Zk, 42);  // kept
}

// A station with readings generated from known coordinates, oriented with offset zk.
struct Field : Job {
  // Station coordinates, instrument height and orientation offset from which Sight generates the
  // readings. The same values must be passed for each sight, or the computed points will not land
  // on their targets.
  double sy = 1000, sx = 2000, sz = 150, h = 1.6, zk = 37.123;
  int st = 0;
  Field() {
    Point("S", sy, sx, sz);
    Point("K1", 1500, 2300, 160);
    Point("K2", 700, 1500, 140);
    st = Station("S", h);
    Sight(st, "K1", sy, sx, sz, h, zk, 1500, 2300, 160, 1.5, 1);
    Sight(st, "K2", sy, sx, sz, h, zk, 700, 1500, 140, 1.5, 1);
  }
};

TEST(PolarPoint, LandsOnTheGeneratingCoordinates) {
  Field f;
  int p1 = f.Sight(f.st, "P1", f.sy, f.sx, f.sz, f.h, f.zk, 1050.123, 2080.456, 152.345, 1.3, 1);
  int p2 = f.Sight(f.st, "P2", f.sy, f.sx, f.sz, f.h, f.zk, 880.5, 2333.25, 149.0, 0, 1);
  kv::ComputeOrientation(f.env, f.st);
  EXPECT_NEAR(f.jkv.Ap[f.st].Zk, f.zk, 1e-9);
  // Shared by the calls of one accept: the first stored point writes the title and sets it, and
  // the next one sees it set and leaves the title out.
  bool header = false;
  kv::TKoord p;
  ASSERT_TRUE(kv::ComputePolarPoint(f.env, f.st, p1, true, header, &p));
  EXPECT_TRUE(header);
  EXPECT_NEAR(p.Y, 1050.123, 0.001);
  EXPECT_NEAR(p.X, 2080.456, 0.001);
  EXPECT_NEAR(p.Z, 152.345, 0.001);
  EXPECT_EQ(p.Forras, 2);
  EXPECT_EQ(p.Apt, 1);
  // A point computed from this station must not help to orient it, so its direction is excluded
  // once it is stored. That is why Used is still 2 below.
  EXPECT_DOUBLE_EQ(f.jkv.Mp[p1].Suly, kJkvExcluded);
  EXPECT_EQ(f.saves, 1);
  kv::TKoord found;
  ASSERT_TRUE(f.koord.FindPointVet("P1", 0, found));
  ASSERT_TRUE(kv::ComputePolarPoint(f.env, f.st, p2, true, header, &p));
  EXPECT_NEAR(p.Y, 880.5, 0.001);
  EXPECT_NEAR(p.X, 2333.25, 0.001);
  const auto& log = f.log.Lines(0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Poláris pontok:"), 1);  // one header per accept
  EXPECT_NE(log[log.size() - 2].find("Z=   149.000"), std::string::npos);
  EXPECT_EQ(log.back(), "");
  // the next orientation sees it as a known, excluded direction and Zk stays
  kv::TOrientation o = kv::ComputeOrientation(f.env, f.st);
  EXPECT_EQ(o.Used, 2);
  EXPECT_NEAR(f.jkv.Ap[f.st].Zk, f.zk, 1e-9);
}

TEST(PolarPoint, DirectionAndRefusals) {
  Field f;
  int p = f.Sight(f.st, "P", f.sy, f.sx, f.sz, f.h, f.zk, 1200, 2000, 150, 0, 1);
  int nt = f.Obs(f.st, "Q", 100, 90, 0);
  bool header = false;
  // not oriented yet
  EXPECT_FALSE(kv::ComputePolarPoint(f.env, f.st, p, true, header));
  EXPECT_EQ(f.port.Texts(kv::MsgKind::Error).back(), kv::kNoOrientingDirection);
  kv::ComputeOrientation(f.env, f.st);
  EXPECT_FALSE(kv::ComputePolarPoint(f.env, f.st, nt, true, header));
  EXPECT_EQ(f.port.Texts(kv::MsgKind::Error).back(), "Nem számítható a poláris pont, mert nincs mérve távolság!");
  // A refused point must not leave a title without rows, so the flag stays false.
  EXPECT_FALSE(header);
  ASSERT_TRUE(kv::ComputePolarPoint(f.env, f.st, p, false, header));
  // P lies due east of S, at 1200 against 1000 with the same X, so the oriented direction is 90.
  EXPECT_NEAR(f.jkv.Mp[p].Tir, 90, 1e-9);
  EXPECT_EQ(f.koord.Count(), 3);  // a direction stores no point
  EXPECT_EQ(f.saves, 0);
}

TEST(DetailPoints, HeightsSkipsAndRefusals) {
  Field f;
  // The last argument 0 makes this a detail point; the fixture's K1 and K2 are sighted with 1.
  f.Sight(f.st, "101", f.sy, f.sx, f.sz, f.h, f.zk, 1010, 2020, 151.25, 1.5, 0);
  f.Obs(f.st, "102", 10, 90, 0, 0);          // no distance: skipped
  f.Obs(f.st, "103", 20, 0, 5, 0);           // zenith 0: no height difference
  f.Obs(f.st, "104", 30, kJkvNoValue, 5, 0); // no zenith: 5 m horizontal, no height
  EXPECT_FALSE(kv::ComputeDetailPoints(f.env, f.st));  // never oriented
  EXPECT_EQ(f.koord.Count(), 3);
  kv::ComputeOrientation(f.env, f.st);
  ASSERT_TRUE(kv::ComputeDetailPoints(f.env, f.st));
  EXPECT_EQ(f.jkv.Ap[f.st].RpCalc, 1);
  EXPECT_EQ(f.saves, 1);
  kv::TKoord p;
  ASSERT_TRUE(f.koord.FindPointVet("101", 0, p));
  EXPECT_NEAR(p.Y, 1010, 0.001);
  EXPECT_NEAR(p.X, 2020, 0.001);
  EXPECT_NEAR(p.Z, 151.25, 0.001);
  EXPECT_EQ(p.Forras, 11);
  EXPECT_EQ(p.Apt, 0);
  EXPECT_FALSE(f.koord.FindPointVet("102", 0, p));
  ASSERT_TRUE(f.koord.FindPointVet("103", 0, p));
  EXPECT_EQ(p.Z, 0);
  // 104 at the bearing 30 + zk, 5 m from the station as measured.
  ASSERT_TRUE(f.koord.FindPointVet("104", 0, p));
  const double b104 = (30 + f.zk) * std::numbers::pi / 180;
  EXPECT_NEAR(p.Y, f.sy + 5 * std::sin(b104), 1e-9);
  EXPECT_NEAR(p.X, f.sx + 5 * std::cos(b104), 1e-9);
  EXPECT_EQ(p.Z, 0);
  const auto& log = f.log.Lines(1);
  EXPECT_EQ(log[2].rfind("Poláris részletpontok számítása  ", 0), 0u);
  EXPECT_EQ(log.back(), kv::DashLine());
  const std::string_view l103 = log[log.size() - 3];
  EXPECT_EQ(l103.rfind("103", 0), 0u);
  // A full row has 79 characters, as for 101 below. Without a height it ends 10 characters
  // earlier.
  EXPECT_EQ(l103.size(), 69u);                 // no height column
  const std::string_view l104 = log[log.size() - 2];
  EXPECT_EQ(l104.rfind("104", 0), 0u);
  EXPECT_EQ(l104.size(), 69u);                 // no height column
  EXPECT_NE(l104.find("5.000"), std::string::npos);
  EXPECT_EQ(log[log.size() - 4].size(), 79u);  // 101 with its height

  Job empty;
  empty.Point("S", 0, 0);
  int st = empty.Station("S");
  empty.Obs(st, "A", 0);
  EXPECT_FALSE(kv::ComputeDetailPoints(empty.env, st));
  EXPECT_EQ(empty.port.Texts(kv::MsgKind::Error).back(), "Erről az álláspontról nincs mérve részletpont!");
}

// Detail points without a usable distance give no table: the reason is shown and the log, the
// list and the record stay as they were.
TEST(DetailPoints, NothingComputableSaysWhyAndWritesNothing) {
  struct Case {
    // Distance of 201, then reading and distance of 202. Since 201 has no distance in either case,
    // the reason shown depends on 202: no distance at all, or a distance without a reading.
    double t201, l202, t202;
    const char* why;
  };
  const Case cases[] = {
      {0, 20, 0, "Nem számíthatók a részletpontok, mert egyikre sincs mérve távolság!"},
      {0, kJkvNoValue, 25,
       "Nem számíthatók a részletpontok, mert a távolsággal mért pontokra nincs mérve irányérték!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Field f;
    f.Obs(f.st, "201", 10, 90, c.t201, 0);
    f.Obs(f.st, "202", c.l202, 90, c.t202, 0);
    kv::ComputeOrientation(f.env, f.st);
    const size_t lines = f.log.Lines(1).size();
    EXPECT_FALSE(kv::ComputeDetailPoints(f.env, f.st));
    EXPECT_EQ(f.port.Texts(kv::MsgKind::Error).back(), c.why);
    EXPECT_EQ(f.log.Lines(1).size(), lines);
    EXPECT_EQ(f.koord.Count(), 3);
    EXPECT_EQ(f.saves, 0);
    EXPECT_EQ(f.jkv.Ap[f.st].RpCalc, 0);
  }
}

// The centre measured level (zenith 90) and as a horizontal distance without a zenith give the
// same station.
TEST(EccentricStation, FoundFromCentreAndTargets) {
  for (const bool zenith : {true, false}) {
    SCOPED_TRACE(zenith);
    Job j;
    // The true place of the station and its orientation offset, used only to generate the
    // readings. The centre is 1.7 east and 1.2 north of it, so the distance to the centre is the
    // root of 4.33, which the log shows as 2.081.
    const double ey = 5000.4, ex = 3000.7, o = 123.4;
    j.Point("C", 5002.1, 3001.9, 0, "K");
    j.Point("T1", 5600, 3900);
    j.Point("T2", 4200, 3500);
    j.Point("T3", 5300, 2100);
    int st = j.Station("E", 1.5, "", "J");
    int c = j.Sight(st, "C", ey, ex, 0, 0, o, 5002.1, 3001.9, 0, 0, 1);
    // The sight to the centre is level, so its slope distance is also the horizontal one. Dropping
    // the zenith angle therefore must not change the result.
    if (!zenith) j.jkv.Mp[c].Z = kJkvNoValue;
    j.Sight(st, "T1", ey, ex, 0, 0, o, 5600, 3900, 0, 0, 1);
    j.Sight(st, "T2", ey, ex, 0, 0, o, 4200, 3500, 0, 0, 1);
    j.Sight(st, "T3", ey, ex, 0, 0, o, 5300, 2100, 0, 0, 1);
    kv::TKoord e;
    ASSERT_TRUE(kv::ComputeEccentricStation(j.env, st, c, &e));
    EXPECT_NEAR(e.Y, ey, 0.001);
    EXPECT_NEAR(e.X, ex, 0.001);
    EXPECT_EQ(e.Psz, "E");
    EXPECT_EQ(e.Forras, 2);
    EXPECT_EQ(j.saves, 1);
    EXPECT_EQ(j.log.Lines(0)[5], "Központ: C K táv= 2.081");
    // now the station is known and orients
    EXPECT_TRUE(kv::ComputeOrientation(j.env, st).Oriented());
  }
}

TEST(EccentricStation, Refusals) {
  Job j;
  j.Point("C", 0, 2);
  j.Point("T", 0, 3);  // closer to the centre than the eccentricity allows
  int st = j.Station("E");
  int c = j.Obs(st, "C", 0, 90, 2);
  // The sine rule has no solution: 90 degrees at E, 2 m from E to C and only 1 m from C to T would
  // need an angle whose sine is 2.
  int t = j.Obs(st, "T", 90);
  (void)t;
  EXPECT_FALSE(kv::ComputeEccentricStation(j.env, st, c));
  EXPECT_EQ(j.koord.Count(), 2);
  EXPECT_EQ(j.log.Count(0), 0);

  Job k;
  k.Point("C", 0, 2);
  int st2 = k.Station("E");
  int c2 = k.Obs(st2, "C", 0, 90, 0);  // no distance to the centre
  EXPECT_FALSE(kv::ComputeEccentricStation(k.env, st2, c2));
  // The distance removes the first reason for refusal, but no second known target is left to give
  // the direction.
  k.jkv.Mp[c2].T = 2;  // only the centre is known: header and empty table, nothing stored
  EXPECT_FALSE(kv::ComputeEccentricStation(k.env, st2, c2));
  EXPECT_EQ(k.koord.Count(), 1);
  EXPECT_EQ(k.log.Lines(0).back(), kv::DashLine());
  EXPECT_EQ(k.saves, 0);
}

}  // namespace
