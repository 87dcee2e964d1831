// Forward intersection, resection, arc and side intersection, line cut, two lines and the free
// station on small jobs whose answers are worked out by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <fstream>
#include <functional>
#include <numbers>
#include <optional>

#include "calc/egyenesmetsz.h"
#include "calc/egyir.h"
#include "calc/elometszes.h"
#include "calc/hatrametsz.h"
#include "calc/kitmer.h"
#include "calc/ivmetszes.h"
#include "calc/oldalmetszes.h"
#include "calc/szabadap.h"
#include "calc_job.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/vsstring.h"
#include "core/myinfolist.h"

namespace {

using namespace calctest;

// The pointer refers into the job's own coordinate list, so look the point up again after a
// computation that may change the list. An index below zero becomes a null pointer, which lets the
// refusal tests check for an absent point with EXPECT_FALSE.
const kv::TKoord* Stored(const Job& j, const std::string& psz) {
  const int i = j.koord.IndexOfPoint(psz, 0);
  return i < 0 ? nullptr : &j.koord[i];
}

// A file that cannot be opened yields an empty vector and no failure here. It shows up only in the
// caller's comparison, as missing report lines.
std::vector<std::string> Fixture(const std::string& name) {
  std::ifstream in(std::string(KV_TEST_DATA) + "/calc/" + name);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// ---- forward intersection ----

struct Forward : Job {
  // The base line runs 400 m due east, and P is at (1200, 1200) with height 102. The angle at A is
  // 80 - 35 = 45 degrees, and at B it is 15 + 360 - 330 = 45, so the second one crosses the zero
  // of the circle. The zeniths are decimal degrees: from A the sight rises 102 + 2.0 - (100 + 1.5)
  // = 2.5 m over 282.843 m, which is 89.493585. Observations are numbered from 1 in the order they
  // are added, so ap is 2 and bp is 4.
  int a, b, ap, bp;
  Forward() {
    Point("A", 1000, 1000, 100);
    Point("B", 1400, 1000, 104);
    a = Station("A", 1.5);
    Obs(a, "B", 80);
    ap = Obs(a, "P", 35, 89.493585, 0, 1, 2.0);
    b = Station("B", 1.6);
    Obs(b, "A", 330);
    bp = Obs(b, "P", 15, 90.324110, 0, 1, 2.0);
    Obs(b, "Q", 20, 90, 0, 0);  // a detail observation from B only
  }
};

TEST(ForwardIntersection, InteriorAnglesWorkedExample) {
  Forward j;
  // Q is observed from B only, so it is no candidate. With the last argument false the list is
  // empty, as no oriented direction has been given to the observations yet.
  EXPECT_EQ(kv::ForwardCandidates(j.jkv, j.a, j.b, true), std::vector<std::string>{"P"});
  EXPECT_TRUE(kv::ForwardCandidates(j.jkv, j.a, j.b, false).empty());
  std::vector<kv::TKoord> out;
  ASSERT_TRUE(kv::ForwardIntersection(j.env, "A", "B", {"P"}, kv::TForwardType::InteriorAngles, true, &out));
  const kv::TKoord* p = Stored(j, "P");
  ASSERT_TRUE(p);
  EXPECT_NEAR(p->Y, 1200, 1e-6);
  EXPECT_NEAR(p->X, 1200, 1e-6);
  EXPECT_NEAR(p->Z, 102.000, 5e-4);
  EXPECT_EQ(p->Forras, 4);
  EXPECT_EQ(p->Apt, 1);
  EXPECT_EQ(j.saves, 1);
  // The report begins with an empty line and the time from the job's fixed clock. These two are
  // built here and the fixture holds only the rest, so a change of the clock in the job needs no
  // change of the fixture.
  std::vector<std::string> want{"", kv::FormatDateTime(38426.5)};
  for (const std::string& l : Fixture("elometszes_report.txt")) want.push_back(l);
  EXPECT_EQ(j.log.Lines(0), want);
}

TEST(ForwardIntersection, OrientedDirectionsAndHeights) {
  Forward j;
  // Bearing 45 from A (1000, 1000) and bearing 315 from B (1400, 1000) meet 200 m north of the
  // base line at its middle, the same P as the interior angles give.
  j.jkv.Mp[j.ap].Tir = 45;
  j.jkv.Mp[j.bp].Tir = 315;
  ASSERT_TRUE(kv::ForwardIntersection(j.env, "A", "B", {"P"}, kv::TForwardType::OrientedDirections, true));
  const kv::TKoord* p = Stored(j, "P");
  EXPECT_NEAR(p->Y, 1200, 1e-6);
  EXPECT_NEAR(p->X, 1200, 1e-6);
  EXPECT_NEAR(p->Z, 102.000, 5e-4);
  const auto& l = j.log.Lines(0);
  EXPECT_EQ(l[2], "Előmetszés tájékozott irányértkekkel");
  EXPECT_EQ(l[7].substr(22, 13), "     45-00-00");
  EXPECT_EQ(l[8].substr(22, 13), "    315-00-00");
  EXPECT_EQ(l[11].substr(22, 13), "     90-00-00");

  // A zenith of 0 (or none) from A: B's height alone counts; with neither, no height.
  Forward k;
  // With the sight from B level, the height is that of B plus the instrument less the target: 104
  // + 1.6 - 2.0 = 103.6. A mean with A would show here, as A's own sight of zenith 0 must not
  // count.
  k.jkv.Mp[k.ap].Tir = 45;
  k.jkv.Mp[k.bp].Tir = 315;
  k.jkv.Mp[k.ap].Z = 0;
  k.jkv.Mp[k.bp].Z = 90;
  ASSERT_TRUE(kv::ForwardIntersection(k.env, "A", "B", {"P"}, kv::TForwardType::OrientedDirections, true));
  EXPECT_NEAR(Stored(k, "P")->Z, 104 + 1.6 - 2.0, 1e-9);
  // Now neither station has a usable zenith. The position is still computed and P is stored again,
  // with height 0 in place of the 103.6 of the call before.
  k.jkv.Mp[k.bp].Z = kJkvNoValue;
  ASSERT_TRUE(kv::ForwardIntersection(k.env, "A", "B", {"P"}, kv::TForwardType::InteriorAngles, true));
  EXPECT_EQ(Stored(k, "P")->Z, 0);
}

TEST(ForwardIntersection, Refusals) {
  // Each case spoils one thing in an otherwise computable job. For "gamma 0" the reading to P at B
  // becomes 105, so the angle there is 105 + 360 - 330 = 135; with 45 at A the two make 180 and
  // nothing is left for the angle at P. The polar mark -1000 must be treated like a missing
  // oriented direction, not as an angle.
  struct Case {
    const char* what;
    std::function<void(Forward&)> change;
    kv::TForwardType type;
    std::string message;
  } cases[] = {
      {"no A->B", [](Forward& j) { j.jkv.Mp[1].Psz = "X"; }, kv::TForwardType::InteriorAngles,
       "Nincs mérés a A pontról a B pontra"},
      {"no B->P", [](Forward& j) { j.jkv.Mp[j.bp].Psz = "X"; }, kv::TForwardType::InteriorAngles,
       "Nincs mérés a B pontról a A pontra"},  // without B->P there is no B->A of that set either
      {"no A->P", [](Forward& j) { j.jkv.Mp[j.ap].Psz = "X"; }, kv::TForwardType::InteriorAngles,
       "Nincs mérés a A pontról a B pontra"},
      {"not oriented", [](Forward& j) { j.jkv.Mp[j.ap].Tir = kJkvNoValue; }, kv::TForwardType::OrientedDirections,
       "Nincs számítva tájékozott irányérték a A pontról a P pontra"},
      {"polar mark", [](Forward& j) { j.jkv.Mp[j.ap].Tir = -1000; }, kv::TForwardType::OrientedDirections,
       "Nincs számítva tájékozott irányérték a A pontról a P pontra"},
      {"gamma 0", [](Forward& j) { j.jkv.Mp[j.bp].L = 15 + 90; }, kv::TForwardType::InteriorAngles,
       "A(z) P pont nem metszhető előre: a metsző irányok közel párhuzamosak"},
      {"A on B", [](Forward& j) { j.koord.Set(0, [&] { auto p = j.koord[0]; p.Y = 1400; return p; }()); },
       kv::TForwardType::InteriorAngles, "Az A és a B pont egybeesik, nem metszhető előre"},
  };
  for (const Case& c : cases) {
    Forward j;
    // Both directions are oriented before the change is applied, so that an oriented case fails
    // for its own reason and not for a value missing at the other station.
    j.jkv.Mp[j.ap].Tir = 45;
    j.jkv.Mp[j.bp].Tir = 315;
    c.change(j);
    EXPECT_FALSE(kv::ForwardIntersection(j.env, "A", "B", {"P"}, c.type, true)) << c.what;
    // Comparing the whole list of messages also proves that the computation stops at its first
    // error and tells it once.
    EXPECT_EQ(j.port.Texts(kv::MsgKind::Error), std::vector<std::string>{c.message}) << c.what;
    EXPECT_FALSE(Stored(j, "P")) << c.what;
    EXPECT_EQ(j.log.Count(0), 0) << c.what;
  }
}

// Rays whose lines cross behind a station are no intersection; the same geometry turned through
// every quadrant and moved to national-grid size intersects where it should.
TEST(ForwardIntersection, RaysMeetingBehindTheStationsAreRefused) {
  // The interior angles decide the outcome. 40 + 40 leaves 100 degrees at P, and 150 + 20 still
  // leaves 10, so both meet in front. 100 + 100 and 20 + 170 exceed 180, so the rays part on the
  // measured side and only their backward extensions cross. For P on the other side the angles
  // turn the opposite way: 140 - 100 at A and 320 - 360 at B.
  struct Case {
    const char* what;
    double la[2], lb[2];  // station A: to B, to P; station B: to A, to P
    bool ok;
    double py, px;        // relative to A with AB along +Y, 100 m long
  } cases[] = {
      {"40 + 40 degrees", {100, 60}, {0, 40}, true, 50, 50 * std::tan(40 * std::numbers::pi / 180)},
      {"100 + 100 degrees", {100, 0}, {0, 100}, false, 0, 0},
      {"on the other side", {100, 140}, {0, 320}, true, 50, -50 * std::tan(40 * std::numbers::pi / 180)},
      {"150 + 20 degrees", {150, 0}, {0, 20}, true, 0, 0},
      {"20 + 170 degrees", {20, 0}, {0, 170}, false, 0, 0},
  };
  for (const Case& c : cases) {
    for (int q = 0; q < 4; ++q) {
      for (double base : {0.0, 650000.0}) {
        SCOPED_TRACE(std::string(c.what) + " quadrant " + std::to_string(q) + " base " + std::to_string(base));
        // The extra 30 degrees keep AB off the axes in each quadrant: its bearing becomes 120,
        // 210, 300 and 30. The readings stay as they are, because turning the whole figure does
        // not alter the angles between them.
        const double rot = q * 90 + 30, r = rot * std::numbers::pi / 180;
        auto at = [&](double y, double x) {  // (y, x) in the frame of AB turned by rot about A
          return std::pair{base + 1000 + std::cos(r) * y + std::sin(r) * x, base / 3 + 1000 - std::sin(r) * y +
                                                                            std::cos(r) * x};
        };
        Job j;
        const auto [ay, ax] = at(0, 0);
        const auto [by, bx] = at(100, 0);
        j.Point("A", ay, ax);
        j.Point("B", by, bx);
        const int a = j.Station("A");
        j.Obs(a, "B", c.la[0]);
        j.Obs(a, "P", c.la[1]);
        const int b = j.Station("B");
        j.Obs(b, "A", c.lb[0]);
        j.Obs(b, "P", c.lb[1]);
        const bool got = kv::ForwardIntersection(j.env, "A", "B", {"P"}, kv::TForwardType::InteriorAngles, true);
        EXPECT_EQ(got, c.ok);
        if (!c.ok) {
          EXPECT_EQ(j.port.Texts(kv::MsgKind::Error), std::vector<std::string>{kv::kForwardBehindText});
          EXPECT_FALSE(Stored(j, "P"));
          EXPECT_EQ(j.log.Count(0), 0);
          continue;
        }
        // A py of 0 doubles as the mark for "place not checked", so a new case whose point really
        // has y 0 would skip the two position checks below.
        if (c.py == 0) continue;  // a valid point; its place is not the case's question
        const auto [py, px] = at(c.py, c.px);
        ASSERT_TRUE(Stored(j, "P"));
        EXPECT_NEAR(Stored(j, "P")->Y, py, 1e-7);
        EXPECT_NEAR(Stored(j, "P")->X, px, 1e-7);
      }
    }
  }

  // Oriented directions pointing away from each other: A looks south-west, B south-east.
  Job j;
  j.Point("A", 1000, 1000);
  j.Point("B", 1100, 1000);
  // Station returns the new station's number and Obs the new observation's, so these two lines
  // create observations 1 and 2, which are addressed by those numbers further down. The bearings
  // 225 and 135 lie on the same two lines as 45 and 315; only the sense of the rays differs, and
  // that is what must cause the refusal.
  j.jkv.Mp[j.Obs(j.Station("A"), "P", 0)].Tir = 225;
  j.jkv.Mp[j.Obs(j.Station("B"), "P", 0)].Tir = 135;
  EXPECT_FALSE(kv::ForwardIntersection(j.env, "A", "B", {"P"}, kv::TForwardType::OrientedDirections, true));
  EXPECT_EQ(j.port.Texts(kv::MsgKind::Error), std::vector<std::string>{kv::kForwardBehindText});
  EXPECT_FALSE(Stored(j, "P"));
  // Turned towards each other they meet at (1050, 1050).
  j.jkv.Mp[1].Tir = 45;
  j.jkv.Mp[2].Tir = 315;
  ASSERT_TRUE(kv::ForwardIntersection(j.env, "A", "B", {"P"}, kv::TForwardType::OrientedDirections, true));
  EXPECT_NEAR(Stored(j, "P")->Y, 1050, 1e-9);
  EXPECT_NEAR(Stored(j, "P")->X, 1050, 1e-9);
}

// ---- resection ----

struct Resect : Job {
  // The default targets are (Y, X) pairs seen from a station at (1000, 1000): A due north, K to
  // the north-east and B due east, at bearings 0, 45 and 90. The readings are those bearings less
  // 20 degrees, hence 340, 25 and 70, and both angles at the station are 45 degrees. A test with
  // other targets keeps these readings unless it overwrites them.
  int st;
  explicit Resect(std::vector<std::pair<double, double>> targets = {{1000, 1600}, {1400, 1400}, {1800, 1000}}) {
    const char* names[] = {"A", "K", "B"};
    const double reads[] = {340, 25, 70};
    for (int i = 0; i < 3; ++i) Point(names[i], targets[i].first, targets[i].second);
    st = Station("S", 1.55, "FA", "JK2");
    for (int i = 0; i < 3; ++i) Obs(st, names[i], reads[i]);
  }
};

// The roles of the three targets are permuted while the observations stay put, so the angles also
// come out negative or beyond 180 before they are reduced. All six orders have to give the same
// station.
TEST(Resection, EveryTargetOrder) {
  int perm[] = {1, 2, 3};
  do {
    Resect j;
    // The reading passes zero between the two targets: 25 - 340 = -315, which becomes 45 after
    // adding a full circle.
    EXPECT_DOUBLE_EQ(kv::ResectionAngle(j.jkv.Mp[1].L, j.jkv.Mp[2].L), 45);
    kv::TKoord p;
    ASSERT_TRUE(kv::Resection(j.env, j.st, perm[0], perm[1], perm[2], &p));
    EXPECT_NEAR(p.Y, 1000, 1e-6) << perm[0] << perm[1] << perm[2];
    EXPECT_NEAR(p.X, 1000, 1e-6) << perm[0] << perm[1] << perm[2];
    EXPECT_EQ(p.Forras, 5);
    // The code of the new point comes from the station record, where the fixture put "FA".
    EXPECT_EQ(p.Jel, "FA");
    EXPECT_EQ(j.saves, 1);
  } while (std::next_permutation(perm, perm + 3));
  // A fresh job is used for the report, so that its log holds one computation and the line numbers
  // below are fixed.
  Resect j;
  kv::Resection(j.env, j.st, 1, 2, 3);
  const auto& l = j.log.Lines(0);
  ASSERT_EQ(l.size(), 15u);
  EXPECT_EQ(l[4], "Álláspont: S FA h= 1.550  Mérési jkv: JK2  " + kv::FormatShortDate(0));
  EXPECT_EQ(l[9], "A                       340-00-00     1000.000      1600.000");
  EXPECT_EQ(l[14], "S          FA                         1000.000      1000.000");
}

TEST(Resection, Refusals) {
  // "two directions" turns the third observation into a detail one, which leaves fewer than the
  // three needed. "alfa 0" gives K the same reading as A, and "beta 180" gives B the reading 25 +
  // 180 = 205, so in both one of the two angles has no usable sine.
  struct Case {
    const char* what;
    std::function<void(Resect&)> change;
    int a, k, b;
    std::string message;
  } cases[] = {
      {"equal targets", [](Resect& j) { j.jkv.Mp[3].Psz = "A"; }, 1, 2, 3, kv::kResectionBadChoice},
      {"two directions", [](Resect& j) { j.jkv.Mp[3].Apt = 0; }, 1, 2, 3, kv::kResectionTooFew},
      {"target unknown", [](Resect& j) { j.jkv.Mp[2].Psz = "Z"; }, 1, 2, 3, "A(z) Z pont koordinátája nincs tárolva"},
      {"alfa 0", [](Resect& j) { j.jkv.Mp[2].L = 340; }, 1, 2, 3, kv::kResectionBadAngle},
      {"beta 180", [](Resect& j) { j.jkv.Mp[3].L = 205; }, 1, 2, 3, kv::kResectionBadAngle},
  };
  for (const Case& c : cases) {
    Resect j;
    c.change(j);
    EXPECT_FALSE(kv::Resection(j.env, j.st, c.a, c.k, c.b)) << c.what;
    EXPECT_EQ(j.port.Texts(kv::MsgKind::Error), std::vector<std::string>{c.message}) << c.what;
    EXPECT_FALSE(Stored(j, "S")) << c.what;
    EXPECT_EQ(j.log.Count(0), 0) << c.what;
  }
  // The three targets and the station (1000, 1000) are the corners of a 500 m square and so lie on
  // one circle. The fixture's readings are correct for that station, yet every point on the same
  // arc sees the targets under the same 45 degree angles, so no single answer exists.
  Resect danger({{1000, 1500}, {1500, 1500}, {1500, 1000}});
  EXPECT_FALSE(kv::Resection(danger.env, danger.st, 1, 2, 3));
  EXPECT_EQ(danger.port.Texts(kv::MsgKind::Error), std::vector<std::string>{kv::kResectionDanger});
  EXPECT_FALSE(Stored(danger, "S"));
}

// The station near the circle through A, K and B: the directions still give a point, but one
// second of arc on a reading carries it far. Targets and station on exact circle geometry (centre
// (650000, 250000), radius 1000, targets south, west and north of the centre), the readings the
// exact directions from the true station turned by 30 degrees.
TEST(Resection, NearTheDangerousCircle) {
  constexpr double cy = 650000, cx = 250000, r = 1000;
  const double deg = std::numbers::pi / 180;
  // With a radius of 1000 m the refused stations stand only 0.1 m and 3 m off the circle. The
  // accepted one stands 300 m from the centre, 1044 m from the south and north targets and 1300 m
  // from the west one.
  struct Case {
    const char* what;
    double fromCentre;  // the station due east of the centre, this far from it
    bool stored;
  } cases[] = {
      {"far inside the circle", 0.3 * r, true},
      {"1e-4 of the radius inside", r * (1 - 1e-4), false},
      {"1e-4 of the radius outside", r * (1 + 1e-4), false},
      {"3e-3 of the radius inside", r * (1 - 3e-3), false},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<double, double>> targets;
    // Bearings 180, 270 and 360 place A, K and B south, west and north of the centre. The order
    // matters, as the loop below pairs each target with the observation of the same place in the
    // list.
    for (double th : {180.0, 270.0, 360.0}) targets.emplace_back(cy + r * std::sin(th * deg), cx + r * std::cos(th * deg));
    Resect j(targets);
    const double sy = cy + c.fromCentre, sx = cx;
    // Observation numbers begin at 1 and the vector at 0. The fixture's own readings are replaced
    // here, since they belong to its default targets.
    for (int i = 1; i <= 3; ++i) {
      double l = BearingDeg(sy, sx, targets[size_t(i - 1)].first, targets[size_t(i - 1)].second) - 30;
      j.jkv.Mp[i].L = l < 0 ? l + 360 : l;
    }
    kv::TKoord p;
    EXPECT_EQ(kv::Resection(j.env, j.st, 1, 2, 3, &p), c.stored) << c.what;
    if (c.stored) {
      EXPECT_NEAR(p.Y, sy, 1e-6) << c.what;
      EXPECT_NEAR(p.X, sx, 1e-6) << c.what;
      EXPECT_TRUE(j.port.Texts(kv::MsgKind::Error).empty()) << c.what;
      // About a kilometre to each target: one second is some millimetres there.
      kv::TKoord A, K, B;
      j.koord.FindPointVet("A", 0, A), j.koord.FindPointVet("K", 0, K), j.koord.FindPointVet("B", 0, B);
      // One second of arc is about 4.85 mm at 1 km, so a well placed station has to come out
      // within the 2 to 20 mm allowed below. The angles are passed in the order A to K, then K to
      // B, as the resection itself was given them.
      const double shift = kv::ResectionShiftPerSecond(A, K, B, kv::ResectionAngle(j.jkv.Mp[1].L, j.jkv.Mp[2].L),
                                                       kv::ResectionAngle(j.jkv.Mp[2].L, j.jkv.Mp[3].L));
      EXPECT_GT(shift, 0.002);
      EXPECT_LT(shift, 0.02);
    } else {
      EXPECT_FALSE(Stored(j, "S")) << c.what;
      EXPECT_EQ(j.log.Count(0), 0) << c.what;
      // The message holds a computed shift that differs from case to case, so only its fixed parts
      // and the limit of 0.100 m are compared.
      const auto errors = j.port.Texts(kv::MsgKind::Error);
      ASSERT_EQ(errors.size(), 1u) << c.what;
      EXPECT_NE(errors[0].find("veszélyes kör"), std::string::npos) << errors[0];
      EXPECT_NE(errors[0].find(" m-rel mozdítja el"), std::string::npos) << errors[0];
      EXPECT_NE(errors[0].find("megengedett: 0.100 m"), std::string::npos) << errors[0];
    }
  }
}

// ---- arc intersection ----

TEST(ArcIntersection, LeftOfTheBaseLineAndRefusals) {
  // A and B are 14 m apart on a north line, and the sides 13, 14 and 15 make a triangle with whole
  // numbers. The foot of P lies (169 + 196 - 225) / 28 = 5 m from A and its height is sqrt(169 -
  // 25) = 12 m. Going north, left is west, so Y is 988. With the ends swapped left is east, which
  // gives 1012 at the same X. Among the refusals, 5 + 9 = 14 leaves a flat triangle with no
  // height.
  struct Case {
    std::string a, b;
    double da, db;
    bool ok;
    double y, x;
  } cases[] = {
      {"A", "B", 13, 15, true, 988, 1005},
      {"B", "A", 15, 13, true, 1012, 1005},
      {"A", "B", 1, 16, false, 0, 0},   // |da - db| beyond AB
      {"A", "B", 5, 9, false, 0, 0},    // da + db = AB
      {"A", "B", 0, 14, false, 0, 0},
  };
  for (const Case& c : cases) {
    Job j;
    j.Point("A", 1000, 1000, 0, "KA");
    j.Point("B", 1000, 1014);
    // The first flag is false, so the two distances given here are used. The last one is false as
    // well, which makes P1 a detail point: it is stored with Apt 0 and reported on page 1.
    kv::TArcInput in{c.a, c.b, "P1", false, c.da, c.db, "kő", false};
    EXPECT_EQ(kv::ArcIntersection(j.env, in), c.ok) << c.da << " " << c.db;
    const kv::TKoord* p = Stored(j, "P1");
    if (!c.ok) {
      EXPECT_FALSE(p);
      EXPECT_EQ(j.port.Texts(kv::MsgKind::Error), std::vector<std::string>{kv::kArcNoTriangle});
      EXPECT_EQ(j.log.Count(1), 0);
      continue;
    }
    ASSERT_TRUE(p);
    EXPECT_NEAR(p->Y, c.y, 1e-9);
    EXPECT_NEAR(p->X, c.x, 1e-9);
    EXPECT_EQ(p->Forras, 6);
    EXPECT_EQ(p->Apt, 0);
    EXPECT_EQ(j.saves, 1);
    EXPECT_EQ(j.log.Count(0), 0);  // a detail point reports on the detail page
    ASSERT_EQ(j.log.Count(1), 14);
  }
  // Three refusals share one job, so their messages collect in its port in the order of the calls
  // and are compared together at the end.
  Job j;
  j.Point("A", 1000, 1000);
  kv::TArcInput same{"A", "A", "P", false, 1, 1, "", true};
  EXPECT_FALSE(kv::ArcIntersection(j.env, same));
  kv::TArcInput unknown{"A", "C", "P", false, 1, 1, "", true};
  EXPECT_FALSE(kv::ArcIntersection(j.env, unknown));
  // The missing number has to be the only fault of this input, so A2 is stored before the call is
  // made.
  kv::TArcInput nameless{"A", "A2", "", false, 1, 1, "", true};
  j.Point("A2", 0, 0);
  EXPECT_FALSE(kv::ArcIntersection(j.env, nameless));
  EXPECT_EQ(j.port.Texts(kv::MsgKind::Error),
            (std::vector<std::string>{"Hibás alapvonal kiválasztás!", "A(z) C pont koordinátája nincs tárolva",
                                      "A számítandó pontnak nincs száma"}));
}

TEST(ArcIntersection, DistancesFromTheRecord) {
  Job j;
  j.Point("A", 1000, 1000);
  j.Point("B", 1000, 1014);
  int a = j.Station("A");
  // The side to A is measured from both ends, and 13.002 and 12.998 give the mean 13.000. The side
  // to B is measured from P only and is taken as it is.
  j.Obs(a, "P", 0, 90, 13.002, 0);
  int p = j.Station("P");
  j.Obs(p, "A", 0, 90, 12.998, 0);
  j.Obs(p, "B", 0, 90, 15, 0);
  kv::TArcInput in{"A", "B", "P", true, 0, 0, "", true};
  ASSERT_TRUE(kv::ArcIntersection(j.env, in));
  // The distances found in the record are written back into the input, replacing the zeros it came
  // with, so the caller can show what was used.
  EXPECT_NEAR(in.Da, 13, 1e-9);
  EXPECT_NEAR(in.Db, 15, 1e-9);
  EXPECT_NEAR(Stored(j, "P")->Y, 988, 1e-6);
  kv::TArcInput none{"A", "B", "Q", true, 0, 0, "", true};
  EXPECT_FALSE(kv::ArcIntersection(j.env, none));
  EXPECT_EQ(j.port.Texts(kv::MsgKind::Error).back(), "Nincs mért távolság A pontról Q pontra");
}

// ---- side intersection ----

// The triangle A (1000, 1000), B (1000, 1014), P (988, 1005), read from P and from A and B.
struct Side : Job {
  // A reading is the bearing less 17 plus a full circle, without reduction: from B to A it is 180
  // - 17 + 360 = 523. The angles must therefore come out right for readings beyond 360 too. The
  // stations are numbered 1 to 3 in the order A, B, P, so the code "FP" below goes to P.
  Side() {
    Point("A", 1000, 1000);
    Point("B", 1000, 1014);
    const double pts[3][2] = {{1000, 1000}, {1000, 1014}, {988, 1005}};
    const char* names[3] = {"A", "B", "P"};
    for (int s = 0; s < 3; ++s) {
      int st = Station(names[s]);
      for (int t = 0; t < 3; ++t)
        if (t != s) Obs(st, names[t], BearingDeg(pts[s][0], pts[s][1], pts[t][0], pts[t][1]) - 17 + 360);
    }
    jkv.Ap[3].Jel = "FP";
  }
};

TEST(SideIntersection, EitherAngleGivesThePoint) {
  // Only one of the two base angles is measured in each round, and the remaining one follows from
  // the sum of 180 degrees. Both choices must lead to the same point.
  for (bool atA : {true, false}) {
    Side j;
    kv::TSideAngles g;
    kv::SideAngles(j.jkv, "P", "A", "B", atA, g);
    ASSERT_FALSE(g.Bad);
    EXPECT_NEAR(g.Alfa + g.Beta + g.Gamma, 180, 1e-9);
    kv::TKoord p;
    ASSERT_TRUE(kv::SideIntersection(j.env, "P", "A", "B", g, &p));
    EXPECT_NEAR(p.Y, 988, 1e-6);
    EXPECT_NEAR(p.X, 1005, 1e-6);
    EXPECT_EQ(p.Forras, 7);
    EXPECT_EQ(p.Jel, "FP");
    // The computation does not call the job's save function, unlike the arc intersection above,
    // which calls it once.
    EXPECT_EQ(j.saves, 0);
    const auto& l = j.log.Lines(0);
    ASSERT_EQ(l.size(), 12u);
    // The angle at P is opposite the 14 m side: its cosine is (169 + 225 - 196) / (2 * 13 * 15) =
    // 0.5077, which is 59-29-23.
    EXPECT_EQ(l[10], "P          FP             59-29-23        988.000       1005.000");
  }
}

TEST(SideIntersection, BadAnglesRefused) {
  Side j;
  // A freshly made set of angles counts as bad, so an intersection asked for before SideAngles has
  // run is refused instead of being computed from zeros.
  kv::TSideAngles fresh;  // no change computed the angles yet
  EXPECT_FALSE(kv::SideIntersection(j.env, "P", "A", "B", fresh));
  kv::TSideAngles g;
  kv::SideAngles(j.jkv, "P", "A", "B", true, g);
  ASSERT_FALSE(g.Bad);
  // The angles of the previous call remain in g, so the Bad flag has to be checked before their
  // values are used. Here they still look valid although they belong to B and not to X.
  kv::SideAngles(j.jkv, "P", "A", "X", true, g);  // no angle to X: previous values stay, but bad
  EXPECT_TRUE(g.Bad);
  EXPECT_FALSE(kv::SideIntersection(j.env, "P", "A", "X", g));
  EXPECT_EQ(j.port.Texts(kv::MsgKind::Error), (std::vector<std::string>{kv::kSideBadAngles, kv::kSideBadAngles}));
  EXPECT_FALSE(Stored(j, "P"));
  EXPECT_EQ(j.log.Count(0), 0);
}

// ---- line cut ----

struct Cut : Job {
  // The line runs due north from X 3000 to 3100 at Y 2000, and the station stands 50 m east or
  // west of it, level with X 3060. A reading plus 30 is the bearing of the sight. The observations
  // are numbered B1 = 1, R1 = 2, R2 = 3 and KP = 4, which are the row numbers the tests pass. The
  // handler answers the information list, so a message list opened by the computation does not
  // need a user.
  int st;
  Cut(double sy, double read) {
    Point("KP", 2000, 3000);
    Point("VP", 2000, 3100);
    Point("S", sy, 3060);
    st = Station("S");
    jkv.Ap[st].Zk = 30;
    Obs(st, "B1", 10);  // a base-point observation is never offered
    Obs(st, "R1", read, 90, 0, 0, 0, "KK");
    Obs(st, "R2", 0, 90, 0, 0);  // direction 30
    Obs(st, "KP", read, 90, 0, 0);
    port.dialogHandlers[kv::kDlgInfoList] = [](const std::any&) { return std::any{}; };
  }
};

TEST(LineCut, EitherSideAndTheMark) {
  // R2 (direction 30) points away from the line from the east; from the west it meets the line
  // beyond its end.
  struct Case {
    // From the east the sight to R1 has bearing 240 + 30 = 270, from the west 60 + 30 = 90, and
    // both hit the line at X 3060. R2 at bearing 30 from the west reaches Y 2000 at X 3060 + 50 /
    // tan 30 = 3146.6, past the end at 3100.
    double sy, read, kappa;
    const char* kappaText;
    const char* r2;
  } cases[] = {{2050, 240, 90, "90-00-00", "A számítandó R2 pont iránya nem metszi a(z) KP - VP egyenest a mért oldalon"},
               {1950, 60, 270, "270-00-00", "A számítandó R2 pont a(z) KP - VP egyenesen kívül esik"}};
  for (const Case& c : cases) {
    Cut j(c.sy, c.read);
    EXPECT_EQ(kv::LineCutObservations(j.jkv, j.st), (std::vector<int32_t>{2, 3, 4}));
    std::vector<std::optional<kv::TKoord>> rows;
    std::vector<std::string> errors;
    // The call succeeds even though two of its three rows fail. Results keep the order of the
    // requested rows, with an empty one for a failure, while the errors are collected apart from
    // them.
    ASSERT_TRUE(kv::LineCut(j.env, "KP", "VP", j.st, {2, 3, 4}, &rows, &errors));
    ASSERT_TRUE(rows[0]);
    EXPECT_NEAR(rows[0]->Y, 2000, 1e-9);
    EXPECT_NEAR(rows[0]->X, 3060, 1e-9);
    EXPECT_EQ(rows[0]->Forras, 2);
    EXPECT_EQ(rows[0]->Apt, 0);
    EXPECT_FALSE(rows[1]);
    EXPECT_EQ(errors, (std::vector<std::string>{
                          c.r2, "A számítandó KP pont száma megegyezik az egyenes kezdőpontjának számával"}));
    // The angle is the bearing of the line less that of the sight, brought into the full circle: 0
    // - 270 + 360 = 90 and 0 - 90 + 360 = 270.
    EXPECT_NEAR(kv::LineCutAngle(0, c.read + 30 >= 360 ? c.read - 330 : c.read + 30), c.kappa, 1e-9);
    const std::string_view line = j.log.Lines(1)[j.log.Count(1) - 2];
    EXPECT_EQ(line.substr(0, 21), "R1         KK        ");
    EXPECT_NE(line.find(c.kappaText + std::string("    2000.000   3060.000")), std::string::npos) << line;
  }
  // A cut is poor when the sight makes 40 degrees or less with the line, in either sense. The
  // limits themselves count as poor: 40 and 140 are, 40.001 and 139.99 are not, and 220 is the
  // same angle as 40 seen from the other side.
  for (auto [k, poor] : {std::pair{40.0, true}, {40.001, false}, {139.99, false}, {140.0, true}, {220.0, true},
                         {270.0, false}, {0.0, true}})
    EXPECT_EQ(kv::LineCutPoor(k), poor) << k;
}

TEST(LineCut, Refusals) {
  struct Case {
    std::string kp, vp;
    std::function<void(Cut&)> change;
    std::vector<int32_t> rows;
    std::string message;
  } cases[] = {
      {"KP", "KP", {}, {2}, "Az egyenes kezdőpontja megegyezik a végponttal!"},
      {"S", "VP", {}, {2}, "Az álláspont megegyezik az egyenes kezdőpontjával!"},
      {"KP", "S", {}, {2}, "Az álláspont megegyezik az egyenes végpontjával!"},
      {"KP", "VP", {}, {}, "Nem jelölt ki számítandó pontokat!"},
      {"KP", "VP", [](Cut& j) { j.jkv.Ap[1].Zk = kJkvNoValue; }, {2}, "Nincs középtájékozási szög!"},
      {"KP", "VP", [](Cut& j) { j.koord.DeletePoint("S", 0); }, {2}, "Az álláspontnak nincs koordinátája!"},
  };
  for (const Case& c : cases) {
    Cut j(2050, 240);
    // Cases that are wrong by their arguments alone leave the change empty, and calling an empty
    // std::function would throw.
    if (c.change) c.change(j);
    EXPECT_FALSE(kv::LineCut(j.env, c.kp, c.vp, j.st, c.rows));
    EXPECT_EQ(j.port.Texts(kv::MsgKind::Error), std::vector<std::string>{c.message});
    EXPECT_EQ(j.log.Count(1), 0);
  }
}

// A direction aimed exactly at either end is outside the line, however the rounding falls; one
// that points away from the line cuts nothing.
TEST(LineCut, EndsAndDirectionsPointingAway) {
  // From S, 50 m east of the line, the bearing to V is 308.6598 and to K 219.8056; less the
  // orientation of 30 these are the first two readings. "just inside Vp" is about 8e-6 degrees
  // short of V, which moves the cut some 0.01 mm inwards, and that is already enough to be stored.
  struct Case {
    const char* what;
    double read;  // with Zk 30
    bool stored;
    const char* error;
  } cases[] = {
      {"exactly at Vp", 278.65980825409008, false, "A számítandó R pont a(z) K - V egyenesen kívül esik"},
      {"exactly at Kp", 189.80557109226518, false, "A számítandó R pont a(z) K - V egyenesen kívül esik"},
      {"just inside Vp", 278.6598, true, nullptr},
      {"middle", 270 - 30, true, nullptr},
      {"away from the line", 90 - 30, false, "A számítandó R pont iránya nem metszi a(z) K - V egyenest a mért oldalon"},
      {"away, towards the back of Vp", 278.65980825409008 - 180, false,
       "A számítandó R pont iránya nem metszi a(z) K - V egyenest a mért oldalon"},
  };
  for (const Case& c : cases) {
    // The same figure is computed near the origin and at coordinates of national-grid size, where
    // fewer digits remain for the fraction of a metre. The decision at the ends must not depend on
    // that.
    for (double base : {0.0, 650000.0}) {
      SCOPED_TRACE(std::string(c.what) + " base " + std::to_string(base));
      Job j;
      j.port.dialogHandlers[kv::kDlgInfoList] = [](const std::any&) { return std::any{}; };
      j.Point("K", base + 1000, base / 3 + 1000);
      j.Point("V", base + 1000, base / 3 + 1100);
      j.Point("S", base + 1050, base / 3 + 1060);
      const int st = j.Station("S");
      j.jkv.Ap[st].Zk = 30;
      const int m = j.Obs(st, "R", c.read < 0 ? c.read + 360 : c.read, 90, 0, 0);
      std::vector<std::optional<kv::TKoord>> rows;
      std::vector<std::string> errors;
      // The return value is true even when the single row is refused; the row and the error text
      // tell what became of it.
      ASSERT_TRUE(kv::LineCut(j.env, "K", "V", st, {m}, &rows, &errors));
      EXPECT_EQ(rows[0].has_value(), c.stored);
      EXPECT_EQ(Stored(j, "R") != nullptr, c.stored);
      if (c.error) EXPECT_EQ(errors, std::vector<std::string>{c.error});
      else EXPECT_TRUE(errors.empty());
      if (rows[0]) {
        EXPECT_NEAR(rows[0]->Y, base + 1000, 1e-6);
        EXPECT_GT(rows[0]->X, base / 3 + 1000);
        EXPECT_LT(rows[0]->X, base / 3 + 1100);
      }
    }
  }
}

// ---- two lines ----

TEST(TwoLines, IntersectionsAndParallels) {
  auto P = [](double y, double x) {
    kv::TKoord p;
    p.Y = y;
    p.X = x;
    return p;
  };
  // In the second case the first line is Y = 3 and the other rises half a metre in X for each
  // metre of Y, so X is 2 + 3 * 0.5 = 3.5. In the last one the directions differ by a nanometre
  // over 141 m, which has to be treated as parallel and not as a crossing very far away.
  struct Case {
    kv::TKoord a, b, c, d;
    bool ok;
    double y, x;
  } cases[] = {
      {P(0, 0), P(10, 10), P(0, 10), P(10, 0), true, 5, 5},
      {P(3, 0), P(3, 10), P(0, 2), P(10, 7), true, 3, 3.5},
      {P(0, 0), P(10, 10), P(5, 0), P(15, 10), false, 0, 0},
      {P(0, 0), P(100, 100), P(0, 1), P(100, 101.000000001), false, 0, 0},  // nearly parallel
  };
  for (const Case& c : cases) {
    // The result starts at (-1, -1) so that a refusal can be seen to leave it untouched.
    kv::TKoord p = P(-1, -1);
    EXPECT_EQ(kv::IntersectLines(c.a, c.b, c.c, c.d, p), c.ok);
    EXPECT_NEAR(p.Y, c.ok ? c.y : -1, 1e-9);
    EXPECT_NEAR(p.X, c.ok ? c.x : -1, 1e-9);
  }
}

// Distance of (y, x) from the line through a and b.
double OffLine(const kv::TKoord& a, const kv::TKoord& b, double y, double x) {
  // The cross product of the line and the vector from a to the point, divided by the length of the
  // line. Differences are taken before multiplying, so that the size of the coordinates does not
  // eat up the digits, and long double keeps the check finer than the result where it is wider
  // than double. The points a and b must differ, or the division is by zero.
  const long double dy = (long double)b.Y - a.Y, dx = (long double)b.X - a.X;
  return double(std::fabs(dy * ((long double)x - a.X) - dx * ((long double)y - a.Y)) / std::hypot(dy, dx));
}

TEST(TwoLines, PointLiesOnBothLinesAtEveryBearing) {
  auto P = [](double y, double x) {
    kv::TKoord p;
    p.Y = y;
    p.X = x;
    return p;
  };
  // Line 1 a rounding residue off north, line 2 due east: the point is on the east line exactly.
  {
    kv::TKoord p;
    // Both ends of the second line have the same X, so the result must carry exactly that value.
    // Deriving X along the nearly north line could miss it by a rounding step, hence the exact
    // comparison below.
    ASSERT_TRUE(kv::IntersectLines(P(650123.456, 240000), P(650123.4560000001, 242000), P(650000, 241037.654),
                                   P(651000, 241037.654), p));
    EXPECT_EQ(p.X, 241037.654);
    EXPECT_NEAR(p.Y, 650123.456, 1e-9);
  }
  // Lines through (650123.456, 240654.321) at bearings on and within 1e-9 rad of the axes, and
  // between: the point is on both lines to rounding, and near the common point.
  const double y0 = 650123.456, x0 = 240654.321;
  std::vector<double> bearings;
  for (int q = 0; q < 4; ++q)
    for (double e : {0.0, 1e-12, -1e-12, 1e-9, -1e-9, 0.3, 0.71})
      bearings.push_back(q * std::numbers::pi / 2 + e);
  int checked = 0;
  for (double b1 : bearings)
    for (double b2 : bearings) {
      // Nearly parallel pairs are left out, since their crossing is badly fixed by ends rounded to
      // the millimetre. Of the 28 * 28 = 784 pairs 216 drop out here and 568 are computed.
      if (std::fabs(std::sin(b1 - b2)) < 0.05) continue;
      // Ends typed to the millimetre at 800 m and 1200 m from the common point, on both sides.
      auto end = [&](double b, double d) {
        return P(std::round((y0 + d * std::sin(b)) * 1000) / 1000, std::round((x0 + d * std::cos(b)) * 1000) / 1000);
      };
      const kv::TKoord a = end(b1, -800), b = end(b1, 1200), c = end(b2, 1200), d = end(b2, -800);
      kv::TKoord p;
      ASSERT_TRUE(kv::IntersectLines(a, b, c, d, p)) << b1 << " " << b2;
      // Neighbouring doubles at 650000 are about 1.2e-10 apart, so the tolerance is some four
      // steps. The distance from the common point is allowed 1 cm instead, because rounding the
      // ends moves the lines themselves.
      EXPECT_LT(OffLine(a, b, p.Y, p.X), 5e-10) << b1 << " " << b2;
      EXPECT_LT(OffLine(c, d, p.Y, p.X), 5e-10) << b1 << " " << b2;
      EXPECT_LT(std::hypot(p.Y - y0, p.X - x0), 0.01) << b1 << " " << b2;
      ++checked;
    }
  // This guards the skip above: if a change of the bearings or of the limit left out nearly all
  // the pairs, the loop would otherwise pass without having checked anything.
  EXPECT_GT(checked, 300);
}

// The chain of the program's own steps: an orthogonal point stored 0.01 mm off a north base line,
// then the line from the base line's start through it cut by an east line.
TEST(TwoLines, ChainThroughAnOrthogonalPoint) {
  Job j;
  j.Point("K", 680329.901, 154110.386);
  j.Point("V", 680329.901, 156035.237);
  j.Point("C", 680110.494, 154838.258);
  j.Point("D", 680589.333, 154838.258);
  kv::TOrthoLine o;
  ASSERT_TRUE(kv::MakeBaseLine(j.env, "K", "V", o.Line, true));
  // The measured length is given as the computed one written to three decimals, so the base line
  // fits its own measurement and hardly any scale enters the abscissa.
  ASSERT_TRUE(kv::ApplyOrthoLine(j.env, o, kv::RealToText(0, 3, o.Line.S)));
  std::string next;
  kv::TKoord n1;
  ASSERT_TRUE(kv::OrthoPoint(j.env, o, "N1", "", false, "1095.25", "0", next, &n1));
  kv::TKoord m;
  ASSERT_TRUE(kv::LinesIntersection(j.env, {"K", "N1", "C", "D", "M1", "", false}, &m));
  // The cutting line C to D has one X at both ends, so the point must take that value exactly. The
  // line K to N1 is a hair off north and decides only Y.
  EXPECT_EQ(m.X, 154838.258);
  kv::TKoord k;
  ASSERT_TRUE(j.koord.FindPointVet("K", 0, k));
  EXPECT_LT(OffLine(k, n1, m.Y, m.X), 5e-10);
  // 0.00001 * 727.872 / 1095.25 west of the base line.
  EXPECT_NEAR(m.Y, 680329.901 - 0.00001 * 727.872 / 1095.25, 1e-9);
  EXPECT_EQ(j.log.Lines(1).back(), "Metszéspont: M1         680329.901 154838.258");
}

TEST(TwoLines, StoredReportedAndRefused) {
  Job j;
  j.Point("1", 0, 0);
  j.Point("2", 10, 10);
  j.Point("3", 0, 10);
  j.Point("4", 10, 0);
  j.Point("5", 20, 20);
  j.Point("6", 10, 20);
  // The number proposed for the next point is expected to move from 700 to 701 when M1 is stored.
  // It is compared again at the end, where the refused cases must not have moved it any further.
  j.opt.StartPsz = "700";
  kv::TKoord p;
  ASSERT_TRUE(kv::LinesIntersection(j.env, {"1", "2", "3", "4", "M1", "kp", false}, &p));
  EXPECT_NEAR(p.Y, 5, 1e-12);
  EXPECT_EQ(p.Forras, 13);
  EXPECT_DOUBLE_EQ(p.Datum, 38426.5);  // with the time of day
  EXPECT_EQ(j.opt.StartPsz, "701");
  EXPECT_EQ(j.saves, 0);
  const auto& l = j.log.Lines(1);
  ASSERT_EQ(l.size(), 11u);
  EXPECT_EQ(l[6], "Egyenes  1 : 1               0.000      0.000  2              10.000     10.000");
  EXPECT_EQ(l[9], "Hajlásszög : 90-00-00");
  struct Case {
    kv::TLinesInput in;
    std::string message;
  } cases[] = {
      {{"1", "1", "3", "4", "M", "", false}, "Egyenes 1: A kezdőpont megegyezik a végponttal"},
      {{"1", "2", "4", "4", "M", "", false}, "Egyenes 2: A kezdőpont megegyezik a végponttal"},
      {{"1", "2", "2", "4", "M", "", false}, "A két egyenes kezdő vagy végpontja megegyezik"},
      {{"1", "2", "3", "4", "", "", false}, "A metszéspontnak nincs száma"},
      {{"1", "2", "3", "9", "M", "", false}, "A(z) 9 pont koordinátája nincs tárolva"},
      {{"1", "2", "3", "6", "M", "", false}, kv::kLinesParallel},  // 3 -> 6 runs beside 1 -> 2
  };
  for (const Case& c : cases) {
    // Each case gets a port of its own that takes the place of the job's while it is in scope, so
    // one case's message is not mixed with those before it. The job is shared on purpose: its log
    // and its next number must stay as the successful call left them.
    kv::ScriptedUiPort port;
    kv::UiPortScope scope(port);
    EXPECT_FALSE(kv::LinesIntersection(j.env, c.in));
    EXPECT_EQ(port.Texts(kv::MsgKind::Error), std::vector<std::string>{c.message});
  }
  EXPECT_FALSE(Stored(j, "M"));
  EXPECT_EQ(j.log.Count(1), 11);
  EXPECT_EQ(j.opt.StartPsz, "701");
}

// ---- lines without length ----

// Ends at one position, or a hair apart, give no line: the two-line intersection, the line cut
// and the base line say so rather than "parallel" or "outside", and nothing is stored or logged.
// Ends a millimetre apart still make a line.
TEST(SmallEdges, LinesWithoutLength) {
  // The smallest step a double can make at 3000, about 4.5e-13 m. Such ends differ when compared
  // for equality, so only a check of the length can catch them.
  const double ulp = std::nextafter(3000.0, 4000.0) - 3000.0;
  struct Case {
    const char* name;
    // The limit lies between 0.9 mm, which is refused, and 1 mm, which is accepted. In the
    // accepted two-line case the crossing is at X 3050, some 50 m past the end of the line, so the
    // two-line intersection is not confined to the stretch between the ends as the line cut is.
    double gap;  // how far north of KP the second end lies
    std::function<bool(Cut&)> run;
    std::string message;  // empty: computed
  } cases[] = {
      {"two lines, the first 1 ulp long", ulp,
       [](Cut& j) { return kv::LinesIntersection(j.env, {"KP", "E", "R1", "R2", "M", "", false}); },
       kv::kLine1NoLength},
      {"two lines, the second at one position", 0,
       [](Cut& j) { return kv::LinesIntersection(j.env, {"R1", "R2", "KP", "E", "M", "", false}); },
       kv::kLine2NoLength},
      {"two lines, the first 0.9 mm long", 0.0009,
       [](Cut& j) { return kv::LinesIntersection(j.env, {"KP", "E", "R1", "R2", "M", "", false}); },
       kv::kLine1NoLength},
      {"two lines, the first 1 mm long", 0.001,
       [](Cut& j) { return kv::LinesIntersection(j.env, {"KP", "E", "R1", "R2", "M", "", false}); }, ""},
      {"line cut on a line 1 ulp long", ulp, [](Cut& j) { return kv::LineCut(j.env, "KP", "E", j.st, {2}); },
       kv::kLineCutNoLength},
      {"line cut on a line at one position", 0, [](Cut& j) { return kv::LineCut(j.env, "KP", "E", j.st, {2}); },
       kv::kLineCutNoLength},
      {"base line 0.9 mm long", 0.0009,
       [](Cut& j) {
         kv::TBaseLine l;
         return kv::MakeBaseLine(j.env, "KP", "E", l, true);
       },
       "A kezdőpont és a végpont egy helyen van"},
      {"base line 1 mm long", 0.001,
       [](Cut& j) {
         kv::TBaseLine l;
         return kv::MakeBaseLine(j.env, "KP", "E", l, true);
       },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cut j(2050, 240);
    j.Point("E", 2000, 3000 + c.gap);
    j.Point("R1", 1990, 3050);
    j.Point("R2", 2010, 3050);
    EXPECT_EQ(c.run(j), c.message.empty());
    if (c.message.empty()) {
      EXPECT_TRUE(j.port.Texts(kv::MsgKind::Error).empty());
      continue;
    }
    EXPECT_EQ(j.port.Texts(kv::MsgKind::Error), std::vector<std::string>{c.message});
    EXPECT_FALSE(Stored(j, "M"));
    // R1 is stored beforehand as an end of the crossing line, so its mere presence proves nothing.
    // Forras 2 is what the line cut gives to the points it computes.
    EXPECT_FALSE(Stored(j, "R1") && Stored(j, "R1")->Forras == 2);
    EXPECT_EQ(j.log.Count(0) + j.log.Count(1) + j.log.Count(2), 0);
  }
}

// ---- numbers too large to compute with ----

// "1e308" reads as a number; what it gives is no position: each computation refuses it by name
// and nothing is stored, logged or saved.
TEST(NonFinite, ComputationsRefuseWhatNoNumberHolds) {
  const std::string tooLarge = " pont számított koordinátája nem véges szám (NaN vagy végtelen): a megadott adatokkal nem "
                               "számítható, nincs tárolva";
  // A double ends near 1.8e308, so the square of 1e308 is no longer finite. On the 14 m base line
  // measured as 7 m the scale is 2, and the abscissa 1e308 becomes 2e308, which overflows as well.
  // The other cases start from coordinates that are already infinite or not a number and must be
  // refused by the name of that point.
  struct Case {
    const char* name;
    std::function<bool(Job&)> run;
    std::string message;
  } cases[] = {
      {"arc with distances 1e308",
       [](Job& j) {
         kv::TArcInput in{"A", "B", "P1", false, 1e308, 1e308, "", true};
         return kv::ArcIntersection(j.env, in);
       },
       "A(z) P1" + tooLarge},
      {"orthogonal point at abscissa 1e308 on a line measured half its length",
       [](Job& j) {
         kv::TOrthoLine o;
         // If the base line cannot even be set up, true is returned so that the caller's
         // EXPECT_FALSE fails. Returning false would pass for the refusal the case is after.
         if (!kv::MakeBaseLine(j.env, "A", "B", o.Line, true) || !kv::ApplyOrthoLine(j.env, o, "7")) return true;
         // The page is emptied after the base line has been set up, because the check at the end
         // expects no log lines at all and is meant for the refused point only.
         j.log.ClearPage(1);
         std::string next;
         return kv::OrthoPoint(j.env, o, "P1", "", false, "1e308", "5", next);
       },
       "A(z) P1" + tooLarge},
      {"two lines through a point at infinity",
       [](Job& j) { return kv::LinesIntersection(j.env, {"A", "INF", "B", "C", "P1", "", false}); },
       "A(z) INF pont koordinátája nem véges szám (NaN vagy végtelen), nem számítható vele"},
      {"arc from a point that is not a number",
       [](Job& j) {
         kv::TArcInput in{"NAN", "B", "P1", false, 10, 10, "", true};
         return kv::ArcIntersection(j.env, in);
       },
       "A(z) NAN pont koordinátája nem véges szám (NaN vagy végtelen), nem számítható vele"},
      {"base line to a point at infinity",
       [](Job& j) {
         kv::TBaseLine l;
         return kv::MakeBaseLine(j.env, "A", "INF", l, true);
       },
       "A(z) INF pont koordinátája nem véges szám (NaN vagy végtelen), nem számítható vele"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job j;
    j.Point("A", 1000, 1000);
    j.Point("B", 1000, 1014);
    j.Point("C", 1010, 1000);
    j.Point("INF", HUGE_VAL, 2000);
    j.Point("NAN", std::nan(""), 2000);
    EXPECT_FALSE(c.run(j));
    EXPECT_EQ(j.port.Texts(kv::MsgKind::Error), std::vector<std::string>{c.message});
    EXPECT_FALSE(Stored(j, "P1"));
    EXPECT_EQ(j.log.Count(0) + j.log.Count(1), 0);
    EXPECT_EQ(j.saves, 0);
  }
}

// An orienting target that no number holds takes no part: the station is oriented on the others.
TEST(NonFinite, OrientationLeavesOutTargetsThatAreNoPosition) {
  Job j;
  j.Point("S", 1000, 1000);
  j.Point("N", 1000, 1100);
  j.Point("E", 1100, 1000);
  j.Point("INF", HUGE_VAL, 1000);
  j.Point("NAN", 1100, std::nan(""));
  const int st = j.Station("S");
  j.Obs(st, "N", 10);
  j.Obs(st, "E", 100);
  j.Obs(st, "INF", 50);
  j.Obs(st, "NAN", 60);
  const kv::TOrientation o = kv::ComputeOrientation(j.env, st);
  ASSERT_EQ(o.Rows.size(), 4u);
  // The bad targets stay in the list, marked as having no coordinates, but do not enter the mean.
  // N gives 0 - 10 and E gives 90 - 100, both 350 after adding a full circle; a single infinite or
  // undefined value in the mean would have spoilt it.
  EXPECT_EQ(o.Used, 2);
  EXPECT_EQ(o.Rows[2].State, kv::TOrientState::NoCoords);
  EXPECT_EQ(o.Rows[3].State, kv::TOrientState::NoCoords);
  EXPECT_NEAR(o.Zk, 350, 1e-9);
  EXPECT_TRUE(std::isfinite(j.jkv.Ap[st].Zk));
}

// ---- free station ----

TEST(FreeStation, HelmertCarriesTheLocalOrigin) {
  Job j;
  // The distances are stored 1.0002 times too long, so the transformation has to shrink them by 1
  // / 1.0002 = 0.99980004. The readings are turned by 123.4 degrees, which the fit has to find
  // together with the origin.
  const double sy = 5000, sx = 3000, orient = 123.4, scale = 1.0002;
  const double targets[4][2] = {{5300, 3400}, {4700, 3250}, {4850, 2600}, {5400, 2800}};
  int st = j.Station("FS", 0, "SZ");
  for (int i = 0; i < 4; ++i) {
    const std::string psz = "T" + std::to_string(i + 1);
    j.Point(psz, targets[i][0], targets[i][1]);
    const double d = std::hypot(targets[i][0] - sy, targets[i][1] - sx);
    double l = BearingDeg(sy, sx, targets[i][0], targets[i][1]) - orient;
    if (l < 0) l += 360;
    j.Obs(st, psz, l, 90, d * scale);
  }
  j.Obs(st, "T1", 10, 90, 0);  // no distance: not listed
  j.Obs(st, "NX", 10, 90, 50);  // no coordinates: not listed
  kv::TFreeStation fs = kv::LoadFreeStation(j.env, st);
  ASSERT_EQ(fs.Rows.size(), 4u);
  kv::ComputeFreeStation(j.env, fs);
  EXPECT_EQ(fs.Fit, 0);
  EXPECT_EQ(fs.Num, "4");
  EXPECT_EQ(fs.Y, "5000.000");
  EXPECT_EQ(fs.X, "3000.000");
  EXPECT_NEAR(std::hypot(fs.a, fs.b), 0.99980004, 1e-8);
  EXPECT_EQ(fs.Memo[5], "s=0.999800");
  for (const auto& r : fs.Rows) {
    EXPECT_EQ(r.DY, "0.000");
    EXPECT_EQ(r.DX, "0.000");
  }
  EXPECT_EQ(fs.Sy, "0.000");

  // Excluding a row keeps its residuals, from the others' fit; two rows still fit exactly.
  fs.Rows[0].Used = fs.Rows[1].Used = false;
  fs.Rows[0].Known.Y += 0.5;
  kv::ComputeFreeStation(j.env, fs);
  EXPECT_EQ(fs.UsedCount, 2);
  EXPECT_EQ(fs.Rows[0].DY, "0.500");
  EXPECT_EQ(fs.Y, "5000.000");
  kv::TKoord p;
  ASSERT_TRUE(kv::AcceptFreeStation(j.env, fs, &p));
  // The comparison is exact: the accepted coordinate is the one shown with three decimals, without
  // the rounding residue of the fit.
  EXPECT_EQ(p.Y, 5000);
  EXPECT_EQ(p.Forras, 8);
  EXPECT_EQ(p.Jel, "SZ");
  EXPECT_EQ(p.Z, 0);
  EXPECT_EQ(j.saves, 0);
  const auto& l = j.log.Lines(0);
  ASSERT_EQ(l.size(), 12u);
  // A row left out of the fit is still printed and ends with an asterisk.
  EXPECT_EQ(l[6].back(), '*');
  EXPECT_EQ(l[11], "FS         SZ                         0.000     0.000    5000.000    3000.000");

  // With a single row left there is no fit. The results go back to 0.000 instead of keeping those
  // of the last good fit, and accepting is refused.
  fs.Rows[2].Used = false;
  kv::ComputeFreeStation(j.env, fs);
  EXPECT_EQ(fs.Fit, 1);
  EXPECT_EQ(fs.Y, "0.000");
  EXPECT_FALSE(kv::AcceptFreeStation(j.env, fs));
  EXPECT_EQ(j.port.Texts(kv::MsgKind::Plain), std::vector<std::string>{kv::kFreeStationTooFew});
}

// The text of a log line from column `end` back, when it ends there with a blank before it.
std::string EndingAt(const std::string& line, size_t end, size_t len) {
  // Columns are counted in characters, not bytes, so the line is decoded first. For end 33 and
  // length 9 the characters 24 to 32 are returned and number 23 must be the blank. The tests for
  // range come before the index is formed, as end - len - 1 would wrap around for an unsigned
  // type. On failure a text naming the column is returned, which cannot equal the expected cell
  // and so appears in the failure message.
  std::u32string c;
  for (size_t i = 0; i < line.size();) c += kv::Utf8Next(line, i);
  if (end > c.size() || len >= end || c[end - len - 1] != U' ') return "(no column ending at " + std::to_string(end) + ")";
  std::string out;
  for (char32_t ch : c.substr(end - len, len)) kv::Utf8Append(out, ch);
  return out;
}

// A 20-character target number, a distance and a dY wider than their columns: the columns widen
// on every line, each keeps a blank before the next, the headers stand right-aligned over their
// numbers and the station's mean errors end where dY and dX end.
TEST(FreeStation, LogColumnsTakeTheirLongestTextUnderTheirHeaders) {
  Job j;
  kv::TFreeStation fs;
  // The rows and results are filled in by hand and no fit is run, so Fit and UsedCount have to be
  // set to what a successful computation leaves, or AcceptFreeStation would refuse the station.
  fs.Station = j.Station("FS", 0, "SZ");
  fs.UsedCount = 2;
  fs.Fit = 0;
  auto row = [](std::string psz, std::string ir, std::string tav, std::string dy, std::string dx, std::string y,
                std::string x) {
    kv::TFreeStationRow r;
    r.Psz = psz, r.Irany = ir, r.Tav = tav, r.DY = dy, r.DX = dx, r.Y = y, r.X = x;
    return r;
  };
  fs.Rows = {row("ÁRVÍZTŰRŐTÜKÖRFÚRÓGÉ", "123-45-12", "12345678.901", "-0.012", "0.003", "650000.123", "240000.456"),
             row("T2", "5-00-00", "45.123", "1234567.890", "-0.001", "651000.000", "241000.000")};
  fs.Y = "650500.000";
  fs.X = "240500.000";
  fs.Sy = "12.345";
  fs.Sx = "0.007";
  ASSERT_TRUE(kv::AcceptFreeStation(j.env, fs));
  const auto& l = j.log.Lines(0);
  ASSERT_EQ(l.size(), 10u);
  // By hand: the number 20 wide, then after a blank each: direction 12, distance 12, dY 11,
  // dX 9, Y 11, X 11 characters; the columns end at these places.
  const size_t ir = 33, tav = 46, dy = 58, dx = 68, y = 80, x = 92;
  const std::string header(l[4]), first(l[6]), second(l[7]), station(l[9]);
  EXPECT_TRUE(header.starts_with("Psz ")) << header;
  const std::pair<std::string, size_t> heads[] = {{"Irányérték", ir}, {"Táv", tav}, {"dY", dy},
                                                  {"dX", dx},         {"Y", y},     {"X", x}};
  // The header texts need their length in characters: "Irányérték" has 10 letters but 13 bytes.
  // The cells checked below hold plain digits and signs, where the byte count is the same.
  for (const auto& [text, end] : heads) EXPECT_EQ(EndingAt(header, end, kv::Utf8Length(text)), text) << header;
  EXPECT_TRUE(first.starts_with("ÁRVÍZTŰRŐTÜKÖRFÚRÓGÉ ")) << first;
  for (size_t i = 0; i < 2; ++i) {
    const kv::TFreeStationRow& r = fs.Rows[i];
    const std::pair<std::string, size_t> cells[] = {{r.Irany, ir}, {r.Tav, tav}, {r.DY, dy},
                                                    {r.DX, dx},    {r.Y, y},     {r.X, x}};
    for (const auto& [text, end] : cells) EXPECT_EQ(EndingAt(i == 0 ? first : second, end, text.size()), text);
  }
  EXPECT_TRUE(station.starts_with("FS         SZ ")) << station;
  const std::pair<std::string, size_t> means[] = {{fs.Sy, dy}, {fs.Sx, dx}, {fs.Y, y}, {fs.X, x}};
  for (const auto& [text, end] : means) EXPECT_EQ(EndingAt(station, end, text.size()), text) << station;
}

// A field book that gave horizontal distances without a zenith (GeoEasy code 11 alone): the
// distances place the station as measured, nothing is taken for a slope.
TEST(FreeStation, HorizontalDistancesWithoutZenithPlaceTheStation) {
  Job j;
  const double sy = 5000, sx = 3000, orient = 30;
  const double targets[3][2] = {{5300, 3400}, {4700, 3250}, {4850, 2600}};
  int st = j.Station("FS", 0, "SZ");
  for (int i = 0; i < 3; ++i) {
    const std::string psz = "T" + std::to_string(i + 1);
    j.Point(psz, targets[i][0], targets[i][1]);
    double l = BearingDeg(sy, sx, targets[i][0], targets[i][1]) - orient;
    if (l < 0) l += 360;
    // The missing zenith is passed as the "no value" mark and not as 90, and the distances are the
    // true horizontal ones. The scale of exactly 1 checked at the end shows that they were used
    // without a reduction.
    j.Obs(st, psz, l, kJkvNoValue, std::hypot(targets[i][0] - sy, targets[i][1] - sx));
  }
  kv::TFreeStation fs = kv::LoadFreeStation(j.env, st);
  ASSERT_EQ(fs.Rows.size(), 3u);
  kv::ComputeFreeStation(j.env, fs);
  EXPECT_EQ(fs.Fit, 0);
  EXPECT_EQ(fs.Y, "5000.000");
  EXPECT_EQ(fs.X, "3000.000");
  EXPECT_NEAR(std::hypot(fs.a, fs.b), 1.0, 1e-9);
}

TEST(FreeStation, CoincidingLocalPointsRefused) {
  kv::TKoords local(2), known(2);
  local[0].Y = local[1].Y = 5;
  known[1].Y = 10;
  // The value 9 stands in all four results beforehand, to show that a refused fit does not write
  // to them. Two local points at one place give neither a rotation nor a scale, and the second
  // call fails because only one point is switched on.
  double a = 9, b = 9, c = 9, d = 9;
  EXPECT_EQ(kv::HelmertFit(local, known, {1, 1}, a, b, c, d), 1);
  EXPECT_EQ(a, 9);
  EXPECT_EQ(kv::HelmertFit(local, known, {1, 0}, a, b, c, d), 1);
}

}  // namespace
