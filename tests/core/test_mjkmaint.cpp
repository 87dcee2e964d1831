/*
 * Runs the checks and maintenance operations on measuring records and compares the record, the
 * outputs and the message boxes with expected values. A test builds a small record through Rec,
 * feeds the returned indices into later calls, then calls one or more kv functions on it.
 * Questions are answered from the fixture's scripted port: answers must be filled before the call,
 * and shown collects the boxes until it is cleared. Most operations receive their record as an
 * argument, but the menu commands work on the global kv::Jkv, so that test clears it before and
 * after.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "common/angutils.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/mjk.h"
#include "core/mjkmaint.h"
#include "core/options.h"

namespace {

using kv::kJkvNoValue;

double Dms(double d, double m, double s) { return d + m / 60 + s / 3600; }

// Builds a record by appending. Indices are 1-based because the counter is incremented before use,
// and a station's Id equals its index, so the value Station returns is what Obs needs as st.
struct Rec {
  kv::TJkv jkv;
  int Station(const std::string& psz, const std::string& jel = "", const std::string& mjk = "") {
    int i = ++jkv.ApCount;
    jkv.Ap[i].Id = i;
    jkv.Ap[i].Psz = psz;
    jkv.Ap[i].Jel = jel;
    jkv.Ap[i].Mjk = mjk;
    return i;
  }
  // The defaults describe a base-point sighting (apt 1; 0 is a detail point) with a level sight
  // and no distance. At zenith 90 the slope distance equals the horizontal one, so tests can pass
  // horizontal distances directly as t. Tir and Suly start at the no-value marker, and a test that
  // needs them sets them afterwards.
  int Obs(int st, const std::string& psz, double l, double z = 90, double t = 0, uint8_t apt = 1,
          const std::string& jel = "") {
    int j = ++jkv.MpCount;
    kv::TJkvMp& m = jkv.Mp[j];
    m.Ap = st;
    m.Psz = psz;
    m.Jel = jel;
    m.Apt = apt;
    m.L = l;
    m.Z = z;
    m.T = t;
    m.Tir = kJkvNoValue;
    m.Suly = kJkvNoValue;
    return j;
  }
};

// scope installs port as the receiver of message boxes for the lifetime of the fixture. It must
// stay declared after port, so that it is built later and destroyed earlier than the object it
// refers to.
struct Checks : ::testing::Test {
  Rec r;
  kv::TKoordList koord;
  kv::TOptions opt;
  kv::ScriptedUiPort port;
  kv::UiPortScope scope{port};
  void SetUp() override {
    opt.DoTszVet = false;  // horizontal distance = slope distance × sin(zenith)
    opt.Maxtiz = 3;
  }
};

TEST_F(Checks, BackForthDistanceMeanSpreadAndTolerance) {
  struct Case {
    const char* name;
    std::vector<double> ab, ba;  // horizontal distances A->B and B->A (zenith 90)
    bool asked, answer, want;
    double mean, stdDev;
  } cases[] = {
      {"both ways within 6 cm at 100 m", {100.00}, {100.02}, false, false, true, 100.01, 0},
      {"one way only", {100.00, 100.04}, {}, false, false, true, 100.02, 0},
      {"three values give a sample deviation", {100.00, 100.02}, {100.04}, false, false, true, 100.02, 0.02},
      {"spread 7 cm asks, Yes accepts", {100.00}, {100.07}, true, true, true, 100.035, 0},
      {"spread 7 cm asks, No refuses", {100.00}, {100.07}, true, false, false, 100.035, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rec rec;
    const int a = rec.Station("A"), b = rec.Station("B");
    // These three readings must stay out of the pool. The one from C has a distance of 1, which
    // would pull the mean far off if stations were not filtered.
    rec.Obs(a, "B", 0, 90, 0);                 // no distance
    rec.Obs(a, "B", 0, kJkvNoValue, 500.0);    // no zenith: no horizontal distance
    rec.Obs(rec.Station("C"), "B", 0, 90, 1);  // another station
    for (double d : c.ab) rec.Obs(a, "B", 0, 90, d);
    for (double d : c.ba) rec.Obs(b, "A", 0, 90, d);
    port.shown.clear();
    port.answers = {c.answer};
    double mean = -1, sd = -1;
    EXPECT_EQ(kv::CheckBackForthDistance("A", "B", mean, sd, rec.jkv, koord, opt, 0), c.want);
    EXPECT_NEAR(mean, c.mean, 1e-9);
    EXPECT_NEAR(sd, c.stdDev, 1e-9);
    EXPECT_EQ(port.shown.size(), c.asked ? 1u : 0u);
  }
  // shown is cleared at the start of each pass, so this reads the box of the last case, which has
  // to remain one that asks. The reported error is the spread, 100.07 - 100.00.
  EXPECT_EQ(port.shown[0].text,
            "Hibás oda vissza távmérés: A <-> B távolság= 100.035 hiba = 0.070\n\r\n\r"
            "Elfogadja a számított távolságot?");
  EXPECT_EQ(port.shown[0].kind, kv::MsgKind::Question);
}

TEST_F(Checks, BackForthDistanceReducesSlopeAndLeavesOutputsWithoutDistances) {
  const int a = r.Station("A");
  r.Station("B");
  r.Obs(a, "B", 0, 60, 200.0);  // horizontal 200 × sin 60°
  double mean = 0, sd = 0;
  EXPECT_TRUE(kv::CheckBackForthDistance("A", "B", mean, sd, r.jkv, koord, opt, 0));
  EXPECT_NEAR(mean, 100 * std::sqrt(3.0), 1e-9);

  // Without any distance between the two points the call fails silently and leaves both outputs as
  // they were; 7 and 8 are marks that would reveal a write.
  mean = 7, sd = 8;
  EXPECT_FALSE(kv::CheckBackForthDistance("A", "X", mean, sd, r.jkv, koord, opt, 0));
  EXPECT_EQ(mean, 7);
  EXPECT_EQ(sd, 8);
  EXPECT_TRUE(port.shown.empty());
}

// P is occupied twice, at indices 1 and 3. The first set gives 120 - 20 = 100 degrees; the second
// gives 90-00-ss - 350 = -260 degrees and so many seconds, which becomes 100-00-ss after adding
// 360. The angle is the mean of the sets, hence half the extra seconds, while the returned indices
// belong to the last set. Using the later sighting at 300 would turn the first set into 280
// degrees.
TEST_F(Checks, TraverseAngleOverTheSetsOfAStation) {
  struct Case {
    const char* name;
    double second;  // angle of the second set, arc seconds above 100-00-00
    bool asked;
  } cases[] = {{"29 seconds pass", 29, false}, {"31 seconds fail", 31, true}, {"32 seconds fail", 32, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rec rec;
    const int s1 = rec.Station("P");
    rec.Obs(s1, "H", 20);
    rec.Obs(s1, "E", 120);
    rec.Obs(s1, "E", 300);  // a later sighting of the same target is not the set's
    rec.Station("Q");
    const int s3 = rec.Station("P");
    const int back = rec.Obs(s3, "H", 350);
    const int fwd = rec.Obs(s3, "E", Dms(90, 0, c.second));  // across 0: 100-00-xx
    port.shown.clear();
    port.answers = {false};
    int32_t ap = 0, b = 0, f = 0;
    double angle = 0, sd = -1;
    EXPECT_EQ(kv::CheckTraverseAngle("P", "H", "E", ap, b, f, angle, sd, rec.jkv), !c.asked);
    EXPECT_EQ(ap, s3);
    EXPECT_EQ(b, back);
    EXPECT_EQ(f, fwd);
    EXPECT_NEAR(angle, Dms(100, 0, c.second / 2), 1e-9);
    EXPECT_EQ(sd, 0);
    EXPECT_EQ(port.shown.size(), c.asked ? 1u : 0u);
  }
  // Angles are written as degrees.minutes-seconds, not decimal degrees: the last case has a mean
  // of 100-00-16, shown as 100.0016, and a difference of 32 seconds, shown as 0.0032.
  EXPECT_EQ(port.shown[0].text,
            "Hibás törésszög: P < H ; E törésszög= 100.0016 hiba = 0.0032\n\r\n\rElfogadja a számított törésszöget?");

  // Sets on both sides of 0 are one angle, not a spread of nearly 360 degrees.
  Rec rec;
  // The two sets give 359-59-50 and 0-00-10. A plain average would be near 180 and the spread near
  // 360 degrees, so they must be compared across 0, where they differ by only 20 seconds.
  const int s = rec.Station("P");
  rec.Obs(s, "H", 10);
  rec.Obs(s, "E", Dms(9, 59, 50));
  const int t = rec.Station("P");
  rec.Obs(t, "H", 10);
  rec.Obs(t, "E", Dms(10, 0, 10));
  int32_t ap = 0, b = 0, f = 0;
  double angle = -1, sd = 0;
  port.shown.clear();
  EXPECT_TRUE(kv::CheckTraverseAngle("P", "H", "E", ap, b, f, angle, sd, rec.jkv));
  EXPECT_GE(angle, 0);
  EXPECT_LT(angle, 360);
  // Rounding may put the mean just below 360 instead of at 0; the remainder accepts both.
  EXPECT_NEAR(std::remainder(angle, 360.0), 0, 1e-9);
  EXPECT_FALSE(kv::CheckTraverseAngle("P", "H", "X", ap, b, f, angle, sd, rec.jkv));
  EXPECT_TRUE(port.shown.empty());
}

TEST_F(Checks, RenameIgnoresCaseAndStoresUpperCase) {
  const int s = r.Station("A1");
  r.Obs(s, "a1", 0);
  r.Obs(s, "A11", 0);
  r.Obs(r.Station("kő1"), "A1", 0);
  // The count covers station names and sighted points together: station A1 and the sightings a1
  // and A1. A11 shows that the whole number must match, not its beginning.
  EXPECT_EQ(kv::RenamePoint("a1", "b2", r.jkv), 3);
  EXPECT_EQ(r.jkv.Ap[1].Psz, "B2");
  EXPECT_EQ(r.jkv.Mp[1].Psz, "B2");
  EXPECT_EQ(r.jkv.Mp[2].Psz, "A11");
  EXPECT_EQ(r.jkv.Mp[3].Psz, "B2");
  // Case folding has to cover accented letters as well, since KŐ1 must find kő1.
  EXPECT_EQ(kv::RenamePoint("KŐ1", "új-pont-nagyon-hosszú-névvel", r.jkv), 1);
  EXPECT_EQ(r.jkv.Ap[2].Psz, "ÚJ-PONT-NAGYON-HOSSZ");  // 20 characters
  EXPECT_EQ(kv::RenamePoint("B2", "", r.jkv), 0);    // no point loses its number
  EXPECT_EQ(r.jkv.Ap[1].Psz, "B2");
}

// A station's block gathers its observations even when another station's lie between them. Base
// points come first, one per line, with the number padded to 21 characters. Consecutive detail
// points shrink to first -> last plus a count, each field padded to 13 characters. Padding counts
// characters rather than bytes: KERÍTÉS takes 7, so 6 blanks follow. Station X has no detail
// points and therefore no detail heading.
TEST_F(Checks, InformationListStationByStation) {
  const int s = r.Station("KŐ1", "VAS", "elso.gsi");
  r.Obs(s, "1", 10, 90, 0, 0, "FA");
  r.Obs(s, "ŐR2", 20, 90, 0, 1, "KŐ");
  r.Obs(r.Station("X"), "Y", 0, 90, 0, 1);  // another station's between
  r.Obs(s, "2", 30, 90, 0, 0);
  r.Obs(s, "3", 40, 90, 0, 0, "KERÍTÉS");
  const std::vector<std::string> want = {
      "Álláspont: KŐ1 VAS  Mjk: elso.gsi",
      std::string(80, '='),
      "Mért alappontok:",
      "ŐR2" + std::string(18, ' ') + "KŐ",
      "Mért részletpontok:",
      "1" + std::string(12, ' ') + "FA" + std::string(11, ' ') + "-> 3" + std::string(12, ' ') + "KERÍTÉS" +
          std::string(6, ' ') + "Összesen: 3 db",
      "",
      "Álláspont: X   Mjk: ",
      std::string(80, '='),
      "Mért alappontok:",
      "Y" + std::string(20, ' '),
      "",
  };
  EXPECT_EQ(kv::JkvInfoLines(r.jkv), want);
}

TEST_F(Checks, ExcludedAndOrientedDirectionsClearOnlyAfterYes) {
  const int s = r.Station("A");
  const int j = r.Obs(s, "B", 0);
  r.jkv.Mp[j].Suly = kv::kJkvExcluded;
  r.jkv.Mp[j].Tir = 12.5;
  port.answers = {false, false};
  EXPECT_FALSE(kv::ResetExcludedDirections(r.jkv));
  EXPECT_FALSE(kv::ClearOrientedDirections(r.jkv));
  EXPECT_EQ(r.jkv.Mp[j].Suly, kv::kJkvExcluded);
  EXPECT_EQ(r.jkv.Mp[j].Tir, 12.5);
  // Drops the two refused questions, so the four boxes counted below are a question and a closing
  // notice for each command.
  port.shown.clear();
  port.answers = {true, true};
  EXPECT_TRUE(kv::ResetExcludedDirections(r.jkv));
  EXPECT_TRUE(kv::ClearOrientedDirections(r.jkv));
  EXPECT_EQ(r.jkv.Mp[j].Suly, kJkvNoValue);
  EXPECT_EQ(r.jkv.Mp[j].Tir, kJkvNoValue);
  ASSERT_EQ(port.shown.size(), 4u);
  EXPECT_EQ(port.shown[0].text, "Valóban meg akarja szüntetni a mérési jegyzőkönyvekben a kizárt irányokat?");
  EXPECT_EQ(port.shown[1].text, "Kizárt irányok jelölése megszüntetve");
  EXPECT_EQ(port.shown[2].text, "Valóban törölni akarja a számított tájékozott irányértékeket?");
  EXPECT_EQ(port.shown[3].text, "Tájékozott irányértékek törölve");
  for (const auto& b : port.shown) EXPECT_EQ(b.caption, "Mérési jegyzőkönyvek");
}

TEST_F(Checks, RepairBringsOldMarkersAndNumbersToDate) {
  for (int i = 0; i < 4; ++i) r.Station(i == 3 ? "" : "S" + std::to_string(i));
  // Gives all stations the same wrong Id, so the repair has to renumber them by position.
  for (int i = 1; i <= 4; ++i) r.jkv.Ap[i].RpCalc = 1, r.jkv.Ap[i].Id = 9;
  const int j = r.Obs(4, "", 0);
  kv::TJkvMp& m = r.jkv.Mp[j];
  m.L1 = 10.0, m.L2 = 999.0, m.L = 10.0;
  // The second face reads 360 - 280 = 80, so both faces agree on 80, replacing the 90 that Obs
  // stored. For the distance, -999 is an old no-value marker, which leaves T2 alone to supply 50.
  m.Z1 = 80.0, m.Z2 = 280.0;
  m.T1 = -999.0, m.T2 = 50.0;
  kv::RepairJkv(r.jkv);
  EXPECT_EQ(r.jkv.Ap[4].Psz, "JAVAP4");
  EXPECT_EQ(r.jkv.Ap[1].Psz, "S0");
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(r.jkv.Ap[i].Id, i);
    EXPECT_EQ(r.jkv.Ap[i].RpCalc, 0);
  }
  EXPECT_EQ(m.Psz, "JAVMP1");
  EXPECT_EQ(m.L2, kJkvNoValue);
  EXPECT_EQ(m.T1, kJkvNoValue);
  EXPECT_EQ(m.L, 10.0);  // one face left: the mean stays
  EXPECT_EQ(m.Z, 80.0);  // recomputed from both faces
  EXPECT_EQ(m.T, 50.0);
}

// The fixed seed makes the run repeatable. With the arguments 0 and 7 the shifts are whole
// centimetres of at most 6 either way. Base points, zero distances and no-value distances must
// keep their exact value, because a shifted zero would look like a measurement.
TEST_F(Checks, RandomErrorsMoveMeasuredDetailDistancesOnly) {
  const int s = r.Station("A");
  for (int i = 0; i < 500; ++i) r.Obs(s, std::to_string(i), 0, 90, 100.0, 0);
  const int base = r.Obs(s, "B", 0, 90, 100.0, 1);
  const int none = r.Obs(s, "N", 0, 90, 0.0, 0);
  const int noValue = r.Obs(s, "V", 0, 90, kJkvNoValue, 0);
  std::mt19937 random(42);
  kv::AddRandomDistanceErrors(r.jkv, 0, 7, random);
  int up = 0, down = 0;
  for (int j = 1; j <= 500; ++j) {
    const double cm = (r.jkv.Mp[j].T - 100.0) * 100;
    EXPECT_NEAR(cm, std::round(cm), 1e-6);
    EXPECT_LE(std::fabs(cm), 6 + 1e-6);
    // Half a centimetre separates a real shift from rounding noise, so unshifted distances count
    // in neither direction.
    up += cm > 0.5;
    down += cm < -0.5;
  }
  EXPECT_GT(up, 100);
  EXPECT_GT(down, 100);
  EXPECT_EQ(r.jkv.Mp[base].T, 100.0);
  EXPECT_EQ(r.jkv.Mp[none].T, 0.0);  // never measured stays never measured
  EXPECT_EQ(r.jkv.Mp[noValue].T, kJkvNoValue);
}

// Answering No must leave the global record untouched after a single question; answering Yes ends
// with a notice. The unnamed station then gets its number from the RepairJkv overload without
// arguments.
TEST_F(Checks, MenuCommandsOnTheRecord) {
  kv::Jkv.Clear();
  Rec rec;
  const int s = rec.Station("");
  rec.Obs(s, "1", 0, 90, 100.0, 0);
  kv::Jkv = rec.jkv;
  port.answers = {false};
  kv::RandomDistanceErrorsCommand();
  EXPECT_EQ(kv::Jkv.Mp[1].T, 100.0);
  ASSERT_EQ(port.shown.size(), 1u);
  EXPECT_EQ(port.shown[0].text,
            "A betöltött mérési jegyzőkönyvek véletlen hibával lesznek terhelve.\n\r\n\rBiztos, hogy folytatni kívánja?");
  port.answers = {true};
  kv::RandomDistanceErrorsCommand();
  EXPECT_EQ(port.shown.back().text, "Kész");

  kv::RepairJkv();  // no workspace open: nothing to save into
  EXPECT_EQ(kv::Jkv.Ap[1].Psz, "JAVAP1");
  EXPECT_EQ(port.shown.back().text, "Mérési jegyzőkönyvek javítva");
  kv::Jkv.Clear();
}

}  // namespace
