// Setting-out measures, bearing and distance and orthogonal points on the base line
// K (1000, 1000) -> V (1060, 1080): length 100, bearing 36-52-12.
#include <gtest/gtest.h>

#include "calc/kitmer.h"
#include "calc_job.h"

namespace {

using namespace calctest;

// Each test builds its own Line, so points, log pages and save counts start afresh. Y runs east
// and X north: K to V is 60 east and 80 north, giving unit steps of 0.6 and 0.8 along a length of
// 100.
struct Line : Job {
  Line() {
    Point("K", 1000, 1000, 0, "KK");
    Point("V", 1060, 1080);
    Point("P1", 1022, 1046, 0, "CÖV");
    Point("P2", 1038, 1034);
    Point("P3", 1090, 1120);
    // The entry is copied, changed and written back through Set. Its Apt of 0 matters to the log
    // page checks in DirectionsAndTheLogPage.
    koord.Set(2, [&] { auto p = koord[2]; p.Apt = 0; return p; }());
  }
};

TEST(SettingOut, MeasuresAcrossTheBaseLine) {
  Line j;
  kv::TBaseLine line;
  ASSERT_TRUE(kv::MakeBaseLine(j.env, "K", "V", line, true));
  EXPECT_NEAR(line.S, 100, 1e-12);
  struct Case {
    const char* psz;
    // a runs along the line from K and b is positive to the left of it. P1 lies 22 east and 46
    // north of K: a = 22*0.6 + 46*0.8 = 50, b = 46*0.6 - 22*0.8 = 10. P3 shows that a may exceed
    // the line's length.
    double a, b;
  } cases[] = {{"P1", 50, 10}, {"P2", 50, -10}, {"P3", 150, 0}, {"K", 0, 0}};
  for (const Case& c : cases) {
    double a, b;
    kv::TKoord p;
    ASSERT_TRUE(j.koord.FindPointVet(c.psz, 0, p));
    kv::BaseLineMeasures(line, p, a, b);
    EXPECT_NEAR(a, c.a, 1e-9) << c.psz;
    EXPECT_NEAR(b, c.b, 1e-9) << c.psz;
  }
  // The unknown GONE neither fails the call nor leaves a row: P1 and P2 are on adjacent lines, 11
  // and 12.
  ASSERT_TRUE(kv::SettingOutMeasures(j.env, line, {"P1", "GONE", "P2"}));
  const auto& l = j.log.Lines(2);  // the setting-out page
  ASSERT_EQ(l.size(), 14u);
  EXPECT_EQ(l[2], "Kitűzési méretek számítása");
  EXPECT_EQ(l[9], "V                      1060.000   1080.000                      36.5212  100.000");
  // The last two columns are polar values from K: bearing 25-33-36, printed as 25.3336, and
  // distance sqrt(22² + 46²) = 50.990.
  EXPECT_EQ(l[11], "P1         CÖV         1022.000   1046.000    50.000    10.000  25.3336   50.990");
  // Offsets count bytes. Column 42 fits this all-ASCII row, but the two-byte Ö in P1's row would
  // shift it by one.
  EXPECT_EQ(l[12].substr(42, 20), "    50.000   -10.000");
  // Computing the measures is read-only: nothing is saved and no point is added.
  EXPECT_EQ(j.saves, 0);
  EXPECT_EQ(j.koord.Count(), 5);
}

TEST(SettingOut, NeedsABaseLineInForce) {
  Line j;
  j.Point("K2", 1000, 1000);  // on K's position
  kv::TBaseLine line;
  EXPECT_FALSE(kv::SettingOutMeasures(j.env, line, {"P1"}));
  EXPECT_FALSE(kv::MakeBaseLine(j.env, "K", "K", line, true));
  EXPECT_FALSE(kv::MakeBaseLine(j.env, "K", "K2", line, true));
  EXPECT_FALSE(kv::MakeBaseLine(j.env, "K", "X", line, true));  // silently
  EXPECT_FALSE(line.Valid);
  ASSERT_TRUE(kv::MakeBaseLine(j.env, "K", "V", line, true));
  EXPECT_FALSE(kv::SettingOutMeasures(j.env, line, {}));
  // Five refusals give four messages, in call order, because the unknown end point X adds none.
  EXPECT_EQ(j.port.Texts(kv::MsgKind::Error),
            (std::vector<std::string>{kv::kNoBaseLine, "A kezdőpont megegyezik a végponttal",
                                      "A kezdőpont és a végpont egy helyen van",
                                      "A kitűzendő pontok listája nem tartalmaz pontot"}));
  EXPECT_EQ(j.log.Count(2), 0);
}

TEST(BearingDistance, DirectionsAndTheLogPage) {
  Line j;
  j.Point("N", 1000, 1100);
  j.Point("E", 1100, 1000);
  std::string ir, tav;
  ASSERT_TRUE(kv::BearingAndDistance(j.env, "K", "N", false, ir, tav));
  EXPECT_EQ(ir, "0-00-00");
  EXPECT_EQ(tav, "100.000");
  ASSERT_TRUE(kv::BearingAndDistance(j.env, "K", "E", false, ir, tav));
  EXPECT_EQ(ir, "90-00-00");
  EXPECT_EQ(j.log.Count(0) + j.log.Count(1), 0);
  ASSERT_TRUE(kv::BearingAndDistance(j.env, "P2", "P1", true, ir, tav));  // a detail point and a base point
  EXPECT_EQ(j.log.Count(0), 8);
  // Once this entry also has Apt 0, the same pair is logged on page 1 instead of page 0.
  j.koord.Set(3, [&] { auto p = j.koord[3]; p.Apt = 0; return p; }());
  ASSERT_TRUE(kv::BearingAndDistance(j.env, "P2", "P1", true, ir, tav));  // two detail points
  ASSERT_EQ(j.log.Count(1), 8);
  EXPECT_EQ(j.log.Lines(1)[4], "Kezdőpont: P2  Y= 1038.000  X= 1034.000");
  // From P2 to P1 is 16 west and 12 north, so the distance is 20 and the bearing falls in the
  // fourth quadrant, 360 - 53-07-48.
  EXPECT_EQ(j.log.Lines(1)[7], "Irányszög: 306-52-12  Távolság: 20.000");
  EXPECT_FALSE(kv::BearingAndDistance(j.env, "K", "K", true, ir, tav));
}

TEST(OrthoPoints, ScaledByTheMeasuredLength) {
  struct Case {
    const char* measured;
    double y, x;
  } cases[] = {{"100", 1021.999992, 1046.000006}, {"99.9", 1022.022014, 1046.046052}};
  for (const Case& c : cases) {
    Line j;
    j.opt.PszInc = 1;
    kv::TOrthoLine o;
    ASSERT_TRUE(kv::MakeBaseLine(j.env, "K", "V", o.Line, true));
    ASSERT_TRUE(kv::ApplyOrthoLine(j.env, o, c.measured));
    std::string next;
    kv::TKoord p;
    ASSERT_TRUE(kv::OrthoPoint(j.env, o, "2001", "KŐ", false, "50", "10", next, &p));
    EXPECT_NEAR(p.Y, c.y, 1e-6) << c.measured;
    EXPECT_NEAR(p.X, c.x, 1e-6) << c.measured;
    EXPECT_EQ(p.Forras, 12);
    EXPECT_DOUBLE_EQ(p.Datum, 38426.0);
    EXPECT_EQ(next, "2002");
    EXPECT_EQ(j.opt.StartPsz, "2002");
    EXPECT_EQ(j.saves, 1);
    const auto& l = j.log.Lines(1);
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(l[10].substr(0, 35), "       2001      50.000      10.000");
    // Six bytes are three spaces, K and the two-byte Ő.
    EXPECT_EQ(l[10].substr(l[10].size() - 6), "   KŐ");
  }
}

TEST(OrthoPoints, Refusals) {
  Line j;
  kv::TOrthoLine o;
  std::string next;
  EXPECT_FALSE(kv::OrthoPoint(j.env, o, "1", "", false, "1", "1", next));  // no base line applied
  ASSERT_TRUE(kv::MakeBaseLine(j.env, "K", "V", o.Line, true));
  EXPECT_FALSE(kv::ApplyOrthoLine(j.env, o, "abc"));
  // A valid base line is not enough: after the failed ApplyOrthoLine the line still counts as not
  // applied.
  EXPECT_FALSE(kv::OrthoPoint(j.env, o, "1", "", false, "1", "1", next));
  ASSERT_TRUE(kv::ApplyOrthoLine(j.env, o, "100"));
  EXPECT_FALSE(kv::OrthoPoint(j.env, o, "V", "", false, "1", "1", next));
  EXPECT_FALSE(kv::OrthoPoint(j.env, o, "", "", false, "1", "1", next));  // silently
  kv::TKoord p;
  ASSERT_TRUE(kv::OrthoPoint(j.env, o, "K5", "", false, "", "", next, &p));  // a = b = 0 still counts
  EXPECT_NEAR(p.Y, 999.999992, 1e-9);  // 0.00001 to the left of the line
  EXPECT_NEAR(p.X, 1000.000006, 1e-9);
  EXPECT_EQ(next, "K5");
  EXPECT_EQ(j.port.Texts(kv::MsgKind::Error),
            (std::vector<std::string>{kv::kOrthoNotApplied, "Hibás mért távolság", kv::kOrthoNotApplied,
                                      "Hibás pontszám"}));
}

}  // namespace
