/*
 * Checks the traverse computation for its four kinds: given at both ends, at the start only,
 * fitted between two given points, and free. The fixture derives observations from a list of true
 * points, optionally with a planted error, so the results can be compared with the truth. A test
 * sets the truth and the given points, calls Measure, may then damage single records, and builds
 * the computation before Compute. Compute fills the points and misclosures and sets Szamitva;
 * Accept stores the new points, writes log page 0 and clears Szamitva again. A refusal shows one
 * message and leaves the points uncomputed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

#include "calc/sokszog.h"
#include "sokszog_fixture.h"
#include "common/datetime.h"
#include "common/uiport.h"
#include "core/hibahatar.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"

namespace {

using kv::kJkvNoValue;

using svtest::P;
using svtest::Trav;

TEST(Traverse, ExactObservationsGiveThePointsBackForEveryKind) {
  for (int32_t kind : {kv::kSvBothEnds, kv::kSvStartOnly, kv::kSvFitted, kv::kSvFree}) {
    SCOPED_TRACE(kind);
    Trav t;
    t.Measure();
    auto sv = t.Sv(kind);
    ASSERT_TRUE(sv.Compute());
    EXPECT_TRUE(sv.Szamitva);
    for (size_t i = 0; i < t.truth.size(); ++i) {
      EXPECT_NEAR(sv.Pontok[i].Koord.Y, t.truth[i].Y, 1e-6) << i;
      EXPECT_NEAR(sv.Pontok[i].Koord.X, t.truth[i].X, 1e-6) << i;
    }
    EXPECT_NEAR(sv.SzogZaro, 0, 1e-9);
    EXPECT_NEAR(sv.HosszZaro, 0, 1e-6);
    EXPECT_NEAR(sv.Meretarany, 1, 1e-9);
    EXPECT_EQ(sv.Pontok[1].Koord.Forras, 3);
    EXPECT_EQ(sv.Pontok[1].Koord.Apt, 1);
    // The point record carries the whole day, while the log heading written by Accept uses
    // 46000.5, with the time of day.
    EXPECT_DOUBLE_EQ(sv.Pontok[1].Koord.Datum, 46000.0);
    EXPECT_TRUE(t.port.shown.empty());
  }
}

// Legs of 1e308 m put the points at infinity: no kind computes, nothing can be accepted.
TEST(Traverse, LegsTooLargeToComputeWithAreRefused) {
  for (int32_t kind : {kv::kSvBothEnds, kv::kSvStartOnly, kv::kSvFitted, kv::kSvFree}) {
    SCOPED_TRACE(kind);
    Trav t;
    t.Measure();
    for (int32_t j = 1; j <= t.jkv.MpCount; ++j) {
      const std::string& to = t.jkv.Mp[j].Psz;
      const std::string& from = t.jkv.Ap[t.jkv.Mp[j].Ap].Psz;
      if ((from == "P1" && to == "P2") || (from == "P2" && to == "P1")) t.jkv.Mp[j].T = 1e308;
    }
    auto sv = t.Sv(kind);
    EXPECT_FALSE(sv.Compute());
    EXPECT_FALSE(sv.Szamitva);
    const auto errors = t.port.Texts(kv::MsgKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    // The leg is named, not a point after it.
    EXPECT_EQ(errors[0], "A(z) P1 - P2 oldal hossza nem véges szám (+végtelen), nem számítható vele");
    EXPECT_FALSE(sv.Accept("1", "", ""));
    EXPECT_EQ(t.koord.Count(), 2);
    EXPECT_EQ(t.log.Count(0), 0);
  }
}

TEST(Traverse, MisclosuresOfAllFourKinds) {
  Trav t;
  t.Measure(2, 20, 1, 0.05);
  auto k2 = t.Sv(kv::kSvBothEnds);
  ASSERT_TRUE(k2.Compute());
  // The misclosure has the opposite sign to the error: the 20 seconds passed to Measure come back
  // as -20.
  EXPECT_NEAR(k2.SzogZaro * 3600, -20.0, 1e-6);
  EXPECT_NEAR(k2.ZaroY, -0.05745, 5e-6);
  EXPECT_NEAR(k2.ZaroX, 0.00911, 5e-6);
  // The length of the vector made of the two components above: the root of 0.05745 squared plus
  // 0.00911 squared is about 0.0582.
  EXPECT_NEAR(k2.HosszZaro, 0.05816, 5e-6);
  EXPECT_NEAR(k2.Pontok[1].Koord.Y, 1249.98122, 5e-6);
  EXPECT_NEAR(k2.Pontok[1].Koord.X, 1180.00727, 5e-6);
  EXPECT_NEAR(k2.Pontok[2].Koord.Y, 1510.01903, 5e-6);
  EXPECT_NEAR(k2.Pontok[2].Koord.X, 1120.00821, 5e-6);
  EXPECT_NEAR(k2.Pontok[3].Koord.Y, 1700.01314, 5e-6);
  EXPECT_NEAR(k2.Pontok[3].Koord.X, 1350.00319, 5e-6);
  EXPECT_DOUBLE_EQ(k2.Pontok[4].Koord.Y, 1980);  // the given end keeps its record
  EXPECT_NEAR(k2.TotalLength(), 1157.6996, 5e-5);
  EXPECT_NEAR(k2.SzogHatar * 3600, 67.5, 1e-9);
  EXPECT_NEAR(k2.HosszHatar, 0.38942, 5e-6);
  auto box = k2.BoxTexts();
  // Angles are packed as degrees, a point, then two digits each for minutes and seconds: -20
  // seconds reads -0.0020, and the limit of 67.5 seconds, 1 minute 7.5, packs to 0.01075.
  EXPECT_EQ(box[0], "-0.0020");
  EXPECT_EQ(box[1], "0.0107");  // 0.01075 packed, below the half in binary
  EXPECT_EQ(box[2], "0.058");
  EXPECT_EQ(box[3], "0.389");

  auto k4 = t.Sv(kv::kSvStartOnly);
  ASSERT_TRUE(k4.Compute());
  // Without a closing direction no angle can be checked, but the given end still can. The value is
  // the distance by which the free traverse below misses P4: 0.07587 east and 0.05682 south give
  // about 0.0948.
  EXPECT_NEAR(k4.HosszZaro, 0.09478, 5e-6);
  box = k4.BoxTexts();
  EXPECT_EQ(box[0], "");
  EXPECT_EQ(box[1], "");
  EXPECT_NE(box[2], "");

  auto k8 = t.Sv(kv::kSvFitted);
  ASSERT_TRUE(k8.Compute());
  // For the fitted kind this misclosure is signed. The measured chord is longer than the given
  // one, so it is negative and the scale falls below 1: 1 - 46.0762 ppm = 0.9999539.
  EXPECT_NEAR(k8.HosszZaro, -0.04877, 5e-6);
  EXPECT_NEAR(k8.Meretarany, 0.99995392, 5e-9);
  EXPECT_NEAR((1 - k8.Meretarany) * 1e6, 46.0762, 5e-4);
  EXPECT_DOUBLE_EQ(k8.Pontok[4].Koord.Y, 1980);
  EXPECT_DOUBLE_EQ(k8.Pontok[4].Koord.X, 1400);

  auto k16 = t.Sv(kv::kSvFree);
  ASSERT_TRUE(k16.Compute());
  EXPECT_NEAR(k16.Pontok[4].Koord.Y, 1980.07587, 5e-6);
  EXPECT_NEAR(k16.Pontok[4].Koord.X, 1399.94318, 5e-6);
  EXPECT_EQ(k16.BoxTexts(), std::vector<std::string>(4));
  auto rows = k16.Rows();
  EXPECT_TRUE(rows[0].Given);
  EXPECT_FALSE(rows[4].Given);  // a free traverse's last point is new
  EXPECT_TRUE(k8.Rows()[4].Given);
}

TEST(Traverse, GatheringFailures) {
  struct Case {
    const char* name;
    int32_t kind;
    // May be null, as in the two-point case; calling an empty std::function throws, so the loop
    // tests it first.
    std::function<void(Trav&)> spoil;
    int points;  // listed points (0: all five)
    std::string text;
  };
  // Where a case removes a length it clears two neighbouring observations, because a leg is
  // measured from both of its ends. Mp starts at 1, so Mp[1] and Mp[2] belong to the first leg and
  // the last two to the closing one.
  const std::vector<Case> cases{
      {"two points", kv::kSvFree, nullptr, 2, "Túk kevés pont!"},
      {"no start", kv::kSvBothEnds, [](Trav& t) { t.koord.DeletePoint("P0", 0); }, 0,
       "Az kezdőpont koordinátája ismeretlen!"},
      {"no end", kv::kSvFitted, [](Trav& t) { t.koord.DeletePoint("P4", 0); }, 0, "A végpont koordinátája ismeretlen!"},
      {"no start orientation", kv::kSvStartOnly, [](Trav& t) { t.jkv.Mp[1].Tir = kJkvNoValue; }, 0,
       "A kezdő oldal tájékozott irányértéke ismeretlen!"},
      {"no end orientation", kv::kSvBothEnds, [](Trav& t) { t.jkv.Mp[t.jkv.MpCount].Tir = kJkvNoValue; }, 0,
       "A záró oldal tájékozott irányértéke ismeretlen!"},
      {"first leg kind 2", kv::kSvBothEnds, [](Trav& t) { t.jkv.Mp[1].T = 0, t.jkv.Mp[2].T = 0; }, 0,
       "A kezdő oldal hossza ismeretlen!"},
      {"first leg kind 8", kv::kSvFitted, [](Trav& t) { t.jkv.Mp[1].T = 0, t.jkv.Mp[2].T = 0; }, 0,
       "Nem mért távolság: P0 - P1"},
      {"last leg", kv::kSvBothEnds,
       [](Trav& t) { t.jkv.Mp[t.jkv.MpCount].T = 0, t.jkv.Mp[t.jkv.MpCount - 1].T = 0; }, 0,
       "A záró oldal hossza ismeretlen!"},
      {"angle", kv::kSvFree, [](Trav& t) { t.jkv.Mp[4].Psz = "X"; }, 0, "Nem mért törésszög: P2 < ( P1 ; P3 )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Trav t;
    t.Measure();
    if (c.spoil) c.spoil(t);
    kv::TSokszogSzamitas sv(t.env);
    sv.Tipus = c.kind;
    const int n = c.points ? c.points : 5;
    for (int i = 0; i < n; ++i) sv.AppendPoint(t.truth[static_cast<size_t>(i)].Psz);
    EXPECT_FALSE(sv.Compute());
    EXPECT_FALSE(sv.Szamitva);
    ASSERT_EQ(t.port.shown.size(), 1u);
    EXPECT_EQ(t.port.shown[0].text, c.text);
    // The caption depends on the kind of traverse, so it is checked against the kind of each case.
    EXPECT_EQ(t.port.shown[0].caption, kv::TraverseCaption(c.kind));
  }
}

TEST(Traverse, ThreePointsAreEnoughAndAnyLengthComputes) {
  Trav t;
  t.truth = {P("A", 0, 0), P("B", 100, 0), P("C", 100, 100)};
  t.koord.Clear();
  // The default points were cleared, so the new ends have to be entered as given before Compute
  // looks them up.
  t.koord.Append(t.truth[0]);
  t.koord.Append(t.truth[2]);
  t.Measure();
  EXPECT_TRUE(t.Sv(kv::kSvBothEnds).Compute());

  // 150 legs: no fixed leg table.
  Trav l;
  l.truth.clear();
  // A zigzag of 151 points: Y grows by 100 while X runs through 5000, 5030 and 5060. Both 0 and
  // 150 divide by 3, so the ends lie at the same X.
  for (int i = 0; i <= 150; ++i) l.truth.push_back(P("L" + std::to_string(i), 1000 + 100 * i, 5000 + 30 * (i % 3)));
  l.koord.Clear();
  l.koord.Append(l.truth.front());
  l.koord.Append(l.truth.back());
  l.Measure();
  auto sv = l.Sv(kv::kSvBothEnds);
  ASSERT_TRUE(sv.Compute());
  EXPECT_NEAR(sv.Pontok[75].Koord.Y, l.truth[75].Y, 1e-6);
}

TEST(Traverse, FittedWithCoincidentEndsOrZeroChordIsRefused) {
  Trav t;  // a loop back to its start
  t.truth = {P("A", 0, 0), P("B", 100, 0), P("C", 100, 100), P("A", 0, 0)};
  t.koord.Clear();
  t.koord.Append(t.truth[0]);
  t.Measure();
  // Fitting needs a chord between two different given points to take its direction and scale from.
  // Here both ends are the one record A.
  auto sv = t.Sv(kv::kSvFitted);
  EXPECT_FALSE(sv.Compute());
  EXPECT_FALSE(sv.Szamitva);
  ASSERT_EQ(t.port.shown.size(), 1u);
  EXPECT_NE(t.port.shown[0].text.find("egybeesik"), std::string::npos);

  Trav z;  // given ends apart, measured legs that come back to the start
  z.truth = {P("A", 0, 0), P("B", 100, 0), P("C", 100, 100), P("D", 0, 0)};
  z.koord.Clear();
  z.koord.Append(z.truth[0]);
  // D is given away from where the measurements put it. The given chord is 50 times the root of 2,
  // about 70.7 m, but the measured chord is 0, so no scale can be formed from the two.
  z.koord.Append(P("D", 50, 50));
  z.Measure();
  auto s2 = z.Sv(kv::kSvFitted);
  EXPECT_FALSE(s2.Compute());
  ASSERT_EQ(z.port.shown.size(), 1u);
  EXPECT_NE(z.port.shown[0].text.find("nulla"), std::string::npos);
}

TEST(Traverse, MisclosureWrapsAndBearingsReduceOnce) {
  // A start direction a full turn up makes the angles sum to 359-59-50 short: shown as -10".
  Trav t;
  t.Measure(2, 10, -1, 0);
  t.jkv.Mp[1].Tir += 360;
  auto sv = t.Sv(kv::kSvBothEnds);
  ASSERT_TRUE(sv.Compute());
  EXPECT_NEAR(sv.SzogZaro * 3600, -10, 1e-6);
  EXPECT_EQ(sv.BoxTexts()[0], "-0.0010");
  EXPECT_NEAR(sv.Pontok[1].Koord.Y, 1250, 0.01);  // the first bearing above 360 came back once
  Trav u;
  // The opposite error, without the extra full turn, must give the opposite sign.
  u.Measure(2, -10, -1, 0);
  auto s2 = u.Sv(kv::kSvBothEnds);
  ASSERT_TRUE(s2.Compute());
  EXPECT_NEAR(s2.SzogZaro * 3600, 10, 1e-6);

  // A first bearing of exactly 360 stays 360.
  Trav w;
  w.truth = {P("A", 0, 0), P("B", 0, 100), P("C", 100, 100)};
  w.koord.Clear();
  w.koord.Append(w.truth[0]);
  w.Measure();
  // Only observations that already hold an oriented direction are changed; the others keep
  // kJkvNoValue. The leg A to B runs north, so 360 is the same direction as its true bearing 0.
  for (int j = 1; j <= w.jkv.MpCount; ++j)
    if (w.jkv.Mp[j].Tir != kJkvNoValue) w.jkv.Mp[j].Tir = 360;
  auto s3 = w.Sv(kv::kSvFree);
  ASSERT_TRUE(s3.Compute());
  EXPECT_DOUBLE_EQ(s3.Pontok[0].Iranyszog, 360);
  EXPECT_NEAR(s3.Pontok[2].Koord.Y, 100, 1e-6);
}

TEST(Traverse, AcceptStoresNewPointsAndLogsTheBlock) {
  Trav t;
  t.Measure(2, 20, 1, 0.05);
  t.jkv.Ap[2].Jel = "FS";  // the record's code of P1
  auto sv = t.Sv(kv::kSvBothEnds);
  ASSERT_TRUE(sv.Compute());
  ASSERT_TRUE(sv.Accept("7", "Belterületi", "fősokszögvonal"));
  // A successful Accept uses up the result. A second call is refused, so neither the points nor
  // the log block can be written twice.
  EXPECT_FALSE(sv.Szamitva);
  EXPECT_FALSE(sv.Accept("7", "Belterületi", "fősokszögvonal"));  // the second press
  EXPECT_EQ(t.koord.Count(), 5);  // P1..P3 new, P4 never stored again
  EXPECT_EQ(t.saves, 1);
  kv::TKoord p1;
  ASSERT_TRUE(t.koord.FindPointVet("P1", 0, p1));
  EXPECT_EQ(p1.Jel, "FS");
  std::ifstream in(std::string(KV_TEST_DATA) + "/calc/sokszog_log.txt");
  ASSERT_TRUE(in);
  std::vector<std::string> want{"", kv::FormatDateTime(46000.5)};
  for (std::string line; std::getline(in, line);) want.push_back(line);
  const auto& got = t.log.Lines(0);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;

  // Free: four points stored of five; fitted: the scale row.
  Trav f;
  f.Measure(2, 20, 1, 0.05);
  auto s16 = f.Sv(kv::kSvFree);
  ASSERT_TRUE(s16.Compute());
  s16.Accept("8", "a", "b");
  EXPECT_EQ(f.koord.Count(), 5);  // P1..P3 added, P4 merged onto its given record
  Trav g;
  g.Measure(2, 20, 1, 0.05);
  auto s8 = g.Sv(kv::kSvFitted);
  ASSERT_TRUE(s8.Compute());
  s8.Accept("9", "a", "b");
  EXPECT_EQ(g.koord.Count(), 5);
  const auto& lines = g.log.Lines(0);
  // rfind with position 0 tests for a prefix. The row of misclosures is the third from the end,
  // with two lines after it.
  EXPECT_EQ(lines[lines.size() - 3].rfind("Záróhibák:", 0), 0u);
  const std::string_view close = lines[lines.size() - 3];
  EXPECT_NE(close.find("  méretrány:"), std::string::npos) << close;
  // The last 11 characters are the scale correction, the same 46.0762 ppm that the fitted kind
  // gives in the misclosure test for these observations.
  EXPECT_EQ(close.substr(close.size() - 11), "46.0762 ppm") << close;
}

// A leg that runs north, oriented in two sets on either side of 0: the traverse keeps its way.
TEST(Traverse, StartAndEndOrientedAcrossNorth) {
  struct Obs {
    int st;
    const char* psz;
    double l, t, tir;
  };
  // The two sets read 359.99998 and 0.00002 degrees. Their plain average is 180, which would send
  // the leg south; averaged across north they give 0, and the points come out where the truth has
  // them.
  struct Case {
    const char* what;
    std::vector<kv::TKoord> pts;  // the truth, start first
    // The station numbers in obs are positions in this list, counted from 1. A name that appears
    // twice is one point occupied in two sets.
    std::vector<const char*> stations;
    std::vector<Obs> obs;
    // Just the kinds that use the direction in question: a closing direction matters to
    // kSvBothEnds alone, a start direction to the three kinds that are not fitted.
    std::vector<int32_t> kinds;
  } cases[] = {
      // The start leg P0 -> P1 runs north (the example): P1 (1000, 1200), P2 (900, 1200).
      {"start leg north",
       {P("P0", 1000, 1000), P("P1", 1000, 1200), P("P2", 900, 1200)},
       {"P0", "P0", "P1", "P2"},
       {{1, "P1", 0, 200, 359.99998}, {2, "P1", 0, 200, 0.00002}, {3, "P0", 0, 200, kJkvNoValue},
        {3, "P2", 90, 100, kJkvNoValue}, {4, "P1", 0, 100, 90}},
       {kv::kSvBothEnds, kv::kSvStartOnly, kv::kSvFree}},
      // The closing leg P2 -> P1 runs north, oriented in two sets.
      {"closing leg north",
       {P("P0", 1000, 1000), P("P1", 1100, 1000), P("P2", 1100, 900)},
       {"P0", "P1", "P2", "P2"},
       {{1, "P1", 0, 100, 90}, {2, "P0", 0, 100, kJkvNoValue}, {2, "P2", 270, 100, kJkvNoValue},
        {3, "P1", 0, 100, 359.99998}, {4, "P1", 0, 100, 0.00002}},
       {kv::kSvBothEnds}},
  };
  for (const Case& c : cases) {
    for (int32_t kind : c.kinds) {
      SCOPED_TRACE(std::string(c.what) + " kind " + std::to_string(kind));
      Trav t;
      // Measure is not called here. The point list is emptied and the records are written by hand,
      // so the tests control each oriented direction.
      t.koord = kv::TKoordList();
      t.koord.Append(c.pts.front());
      t.koord.Append(c.pts.back());
      for (const char* st : c.stations) {
        // The count is raised before use because slot 0 of Ap is not a station.
        const int i = ++t.jkv.ApCount;
        t.jkv.Ap[i].Id = i;
        t.jkv.Ap[i].Psz = st;
      }
      for (const Obs& o : c.obs) t.Obs(o.st, o.psz, o.l, o.t, o.tir);
      kv::TSokszogSzamitas sv(t.env);
      sv.Tipus = kind;
      sv.Rend = 320;
      for (const auto& p : c.pts) sv.AppendPoint(p.Psz);
      ASSERT_TRUE(sv.Compute());
      for (size_t i = 1; i < c.pts.size(); ++i) {
        EXPECT_NEAR(sv.Pontok[i].Koord.Y, c.pts[i].Y, 1e-6) << i;
        EXPECT_NEAR(sv.Pontok[i].Koord.X, c.pts[i].X, 1e-6) << i;
      }
      EXPECT_NEAR(sv.SzogZaro, 0, 1e-9);
      EXPECT_NEAR(sv.HosszZaro, 0, 1e-6);
    }
  }
}

}  // namespace
