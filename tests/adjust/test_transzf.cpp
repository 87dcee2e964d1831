/*
 * Runs TransformPoints end to end on a small in-memory job and checks its three outputs: message
 * boxes caught by a scripted port, lines on the log page, and points added to the coordinate list.
 * Each test stores points, fills one parameter set (plane, rotation-matrix or polynomial kind) and
 * names the points to carry from one system index to another. Point lookup goes by number and
 * system together, so results are read back with the target index. Missing or non-finite points
 * cost one message each and the run goes on, whereas a wrong set, direction or empty selection
 * refuses the whole run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "adjust/transzf.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"
#include "jengine/jengine.h"

using namespace kv;

namespace {

struct Job : ::testing::Test {
  TKoordList koord;
  TOptions opt;
  TNaplo log;
  int saves = 0;
  // Holds references to the members above, so it must stay declared after them. The fixed clocks
  // make the output repeatable: the fraction .12922453704 of a day is 11165 s, logged as 3:06:05,
  // while the whole-day value ends up as the stored point's Datum.
  TTranszfEnv env{koord, opt, log, [this] { ++saves; }, [] { return 45292.12922453704; }, [] { return 45292.0; }};
  ScriptedUiPort port;
  UiPortScope scope{port};
  jengine::TJDLLServer j;

  Job() {
    opt.PointStoreAsk = false;
    opt.PointStore = 1;
    opt.PointStoreZ = 1;
    opt.Maxtiz = 2;
    j.Connect();
  }
  void Point(const std::string& psz, double y, double x, int vet) {
    TKoord p;
    p.Psz = psz;
    p.Y = y;
    p.X = x;
    p.Vetulet = vet;
    koord.Append(p);
  }
  const kv::TNaploLines& Trf() const { return log.Lines(NaploPageIndex(npTrf)); }
};

TEST_F(Job, RefusalsInTheirOrder) {
  // The coordinate list stays empty here, yet each case shows its refusal alone and no "not found"
  // message for "1", so refusal comes before any point is looked up.
  TTranszfSet set;
  set.Kind = pkKvtr;
  set.Kvtr.Src = 1;
  set.Kvtr.Dst = 0;
  const struct {
    int kind, src, dst;
    size_t n;
    const char* text;
  } cases[] = {
      {pkNone, 0, 1, 1, "Nincs betöltött paraméterfájl"},
      {pkItr, 2, 2, 1, "A forrás vetületi rendszer megegyezik a cél vetületi rendszerrel"},
      {pkKvtr, 2, 0, 1, "A forrás vetületi rendszer csak HDR vagy EOV lehet"},
      {pkKvtr, 0, 3, 1, "A cél vetületi rendszer csak EOV vagy HDR lehet"},
      {pkKvtr, 0, 1, 0, "Nincs átszámítandó pont"},
      {pkAll, 0, 1, 0, "Nincs átszámítandó pont"},
  };
  for (const auto& c : cases) {
    // The port accumulates messages; without clearing, the count of exactly one would fail from
    // the second case on.
    port.shown.clear();
    set.Kind = c.kind;
    std::vector<std::string> names(c.n, "1");
    EXPECT_FALSE(TransformPoints(env, &j, set, c.src, c.dst, names));
    ASSERT_EQ(port.shown.size(), 1u);
    EXPECT_EQ(port.shown[0].text, c.text);
  }
  EXPECT_TRUE(Trf().empty());
  EXPECT_EQ(saves, 0);
}

TEST_F(Job, ItrSetReportAndStoredPoints) {
  Point("1", 1000, 2000, 1);
  Point("2", -500.5, 250.25, 1);
  Point("1", 9, 9, 0);  // the same number in another system is not taken
  TTranszfSet set;
  set.Kind = pkItr;
  set.Name = "hdr_eov.prm";
  // Order is Y shift, X shift, then the Y1 factors for Y2 and X2, then the X1 factors. Point 1
  // gives Y2 = 650000 + 1000 - 0.001 * 2000 = 650998 and X2 = 200000 + 0.001 * 1000 + 2000 =
  // 202001.
  const double p[6] = {650000, 200000, 1, 0.001, -0.001, 1};
  std::copy(p, p + 6, set.Itr.P);
  ASSERT_TRUE(TransformPoints(env, &j, set, 1, 0, {"1", "2", "3"}));
  ASSERT_EQ(port.Texts(MsgKind::Error), std::vector<std::string>{"Nem találom a pontot: 3  HDR"});
  const std::vector<std::string> want = {
      "",
      "2024.01.01. 3:06:05",
      "Transzformáció: HDR -> EOV",
      std::string(80, '='),
      "Alkalmazott transzformációs paraméterek: hdr_eov.prm",
      "",
      " Y2=      650000.00 +     1.00000000 * Y1 +    -0.00100000 * X1",
      " X2=      200000.00 +     0.00100000 * Y1 +     1.00000000 * X1",
      "",
      std::string(80, '-'),
      "Psz            Y1         X1         Y2         X2",
      std::string(80, '='),
      "1" + std::string(14, ' ') + "1000.00    2000.00  650998.00  202001.00",
      "2" + std::string(14, ' ') + "-500.50     250.25  649499.25  200249.75",
      std::string(80, '-'),
  };
  EXPECT_EQ(Trf(), want);
  TKoord q;
  ASSERT_TRUE(koord.FindPointVet("2", 0, q));
  // The stored value keeps full precision, 649499.24975, although the log prints it with two
  // decimals as 649499.25.
  EXPECT_DOUBLE_EQ(q.Y, 650000 - 500.5 - 0.25025);
  EXPECT_EQ(q.Forras, 10);
  EXPECT_EQ(q.Datum, 45292.0);
  // One save covers the whole run, not one per point.
  EXPECT_EQ(saves, 1);
}

TEST_F(Job, PointWithoutFiniteCoordinatesIsSkippedWithAMessage) {
  Point("N", std::nan(""), 200500, 0);
  Point("E1", 650500, 200500, 0);
  TTranszfSet set;
  set.Kind = pkKvtr;
  set.Name = "a.kvtr";
  set.Kvtr.Src = 0;
  set.Kvtr.Dst = 1;
  // Identity matrices with no shifts set: E1 must arrive with its coordinates unchanged.
  set.Kvtr.R12[0][0] = set.Kvtr.R12[1][1] = 1;
  set.Kvtr.R21[0][0] = set.Kvtr.R21[1][1] = 1;
  ASSERT_TRUE(TransformPoints(env, &j, set, 0, 1, {"N", "E1"}));
  EXPECT_EQ(port.Texts(MsgKind::Error),
            std::vector<std::string>{"A(z) N pont koordinátája nem véges szám (NaN vagy végtelen), nem transzformálható"});
  TKoord q;
  EXPECT_FALSE(koord.FindPointVet("N", 1, q));
  ASSERT_TRUE(koord.FindPointVet("E1", 1, q));
  EXPECT_NEAR(q.Y, 650500, 1e-9);
}

// A finite point that the set carries beyond any number is not stored nor logged.
TEST_F(Job, ResultThatIsNoFiniteNumberIsNotStored) {
  Point("BIG", 1e308, 2000, 1);
  Point("1", 1000, 2000, 1);
  TTranszfSet set;
  set.Kind = pkItr;
  set.Name = "x.prm";
  // The Y1 factor of 10 takes 1e308 past the largest double, so a finite input becomes infinite
  // and only a check on the result can catch it. Point 1 gives 650000 + 10 * 1000 = 660000.
  const double p[6] = {650000, 200000, 10, 0, 0, 1};
  std::copy(p, p + 6, set.Itr.P);
  ASSERT_TRUE(TransformPoints(env, &j, set, 1, 0, {"BIG", "1"}));
  EXPECT_EQ(port.Texts(MsgKind::Error),
            std::vector<std::string>{
                "A(z) BIG pont transzformált koordinátája nem véges szám (NaN vagy végtelen), nincs tárolva"});
  TKoord q;
  EXPECT_FALSE(koord.FindPointVet("BIG", 0, q));
  ASSERT_TRUE(koord.FindPointVet("1", 0, q));
  EXPECT_DOUBLE_EQ(q.Y, 660000);
  for (std::string_view line : Trf()) EXPECT_EQ(line.find("inf"), std::string::npos) << line;
}

TEST_F(Job, KvtrSetRunsBackwardsFromItsTarget) {
  Point("E1", 650500, 200500, 0);
  TTranszfSet set;
  set.Kind = pkKvtr;
  set.Name = "a.kvtr";
  set.Kvtr.Src = 1;
  set.Kvtr.Dst = 0;
  set.Kvtr.S1[0] = -100;
  set.Kvtr.S1[1] = -200;
  set.Kvtr.S2[0] = 650000;
  set.Kvtr.S2[1] = 200000;
  set.Kvtr.R12[0][0] = set.Kvtr.R12[1][1] = 1;
  // The set leads from 1 to 0 but the run asks for 0 to 1, so R21 applies: S1 + R21 * (point -
  // S2). Y is -100 + 2 * (650500 - 650000) = 900; using R12 by mistake would give 400.
  set.Kvtr.R21[0][0] = set.Kvtr.R21[1][1] = 2;  // a back set of its own
  ASSERT_TRUE(TransformPoints(env, &j, set, 0, 1, {"E1"}));
  TKoord q;
  ASSERT_TRUE(koord.FindPointVet("E1", 1, q));
  EXPECT_NEAR(q.Y, -100 + 2 * 500, 1e-9);
  EXPECT_NEAR(q.X, -200 + 2 * 500, 1e-9);
  EXPECT_EQ(Trf()[6], " Forgatómátrix: HDR -> EOV");
  EXPECT_EQ(Trf()[14], "HDR rendszer súlypontja: " + std::string(7, ' ') + "-100.00" + std::string(7, ' ') + "-200.00");
}

TEST_F(Job, PolynomialWithAZeroCoefficientInTheMiddle) {
  Point("1", 10, 20, 0);
  TTranszfSet set;
  set.Kind = pkAll;
  set.Name = "p.all";
  set.All.Title = "Próba";
  set.All.Degree = 1;
  set.All.A0 = 1;
  set.All.B0 = 2;
  set.All.A[0] = 5;
  set.All.B[0] = 6;
  set.All.A[1] = 0;  // a2 = 0: the information stops here, the report skips this line only
  set.All.B[1] = 1;
  set.All.A[2] = 1.25;
  set.All.B[2] = 0.5;
  EXPECT_EQ(AllInfoLines(set.All),
            (std::vector<std::string>{"Próba", "Transzformáció fokszáma: 1", "0. 1   2", "1. 5   6"}));
  ASSERT_TRUE(TransformPoints(env, &j, set, 0, 2, {"1"}));
  const TNaploLines& t = Trf();
  EXPECT_EQ(t[4], "Alkalmazott 1. fokú transzformációs paraméterek: p.all");
  EXPECT_EQ(t[6], "Próba");
  EXPECT_EQ(t[8], "   0. " + std::string(24, ' ') + "1" + std::string(24, ' ') + "2");
  EXPECT_EQ(t[9], "   1. " + std::string(24, ' ') + "5" + std::string(24, ' ') + "6");
  // Row 3 directly follows row 1, because the row with a2 = 0 is left out even though b2 is 1.
  EXPECT_EQ(t[10].substr(0, 6), "   3. ");
  EXPECT_EQ(t[12], "  y = Y1 - a0");
  EXPECT_EQ(t[14], "  Y2 = a1");
  EXPECT_EQ(t[15], "     + y*a2 + x*a3");
  EXPECT_EQ(t[16], "  X2 = b1");
  TKoord q;
  ASSERT_TRUE(koord.FindPointVet("1", 2, q));
  // Coefficients act on the reduced coordinates, y = 10 - 1 = 9 and x = 20 - 2 = 18, giving Y =
  // 27.5 and X = 24. The X value needs b2, so the row dropped from the report still takes part in
  // the calculation.
  EXPECT_DOUBLE_EQ(q.Y, 5 + 0 * 9 + 1.25 * 18);
  EXPECT_DOUBLE_EQ(q.X, 6 + 1 * 9 + 0.5 * 18);
}

}  // namespace
