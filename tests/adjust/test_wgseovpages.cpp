#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

#include "adjust/wgseovpages.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"
#include "core/pointstore.h"
#include "jengine/jengine.h"
#include "kvvetulet/kvvetulet.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

struct Pages : ::testing::Test {
  void SetUp() override {
    dir = fs::path(testing::TempDir()) /
          ("wgspages_" + std::to_string(::getpid()) + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    j.Connect();
    opt.PointStoreAsk = false;
    opt.PointStore = 1;
    opt.PointStoreZ = 1;
    opt.Maxtiz = 3;
    // WGS84 taken as GRS67 unchanged: the set's results are EovToGrs's own.
    double g[3];
    EovToGrs(650000, 200000, 100, &g[0], &g[1], &g[2]);
    for (int i = 0; i < 3; ++i) {
      prm.S1[i] = prm.S2[i] = g[i];
      prm.R12[i][i] = prm.R21[i][i] = 1;
    }
    use.Current = &prm;
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  }
  void Point(const std::string& psz, double a, double b, double c, int vet) {
    TKoord p;
    p.Psz = psz;
    p.Y = a;
    p.X = b;
    p.Z = c;
    p.Vetulet = vet;
    p.Datum = 40000.5;
    p.Jel = "K";
    koord.Append(p);
  }
  const kv::TNaploLines& Trf() const { return log.Lines(NaploPageIndex(npTrf)); }
  fs::path dir;
  ScriptedUiPort port;
  UiPortScope scope{port};
  jengine::TJDLLServer j;
  TKoordList koord;
  TOptions opt;
  TNaplo log;
  int saves = 0;
  TWgsListEnv env{koord, opt, log, [this] { ++saves; }, [] { return 45292.5; }};
  TWgsEovPrm prm;
  TWgsEovInUse use;
};

TEST_F(Pages, CommonPointFile) {
  double x, y, z;
  WgsToEur((47 + 30 / 60.0) * std::numbers::pi / 180, (19 + 5 / 60.0) * std::numbers::pi / 180, 150, &x, &y, &z);
  int asked = 0;
  const fs::path f = Write("a.kkj",
                           "1 650000 200000 100 4106960.1 1419251.6 4653575.2\r\n"
                           "\r\n"
                           "rövid 1 2 3 4 5\r\n"                       // six fields: no point
                           "2\t651000\t201000\t120\t47.3000\t19.0500\t150\r\n"
                           "3 652000 202000 130 47.3000 19.0500 150 megjegyzés\r\n");
  TWgsEovPoints pts = ReadWgsKkjFile(f, [&] {
    ++asked;
    return false;  // packed degrees
  });
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(pts[0].Xw, 4106960.1);
  EXPECT_NEAR(pts[1].Xw, x, 1e-6);
  EXPECT_NEAR(pts[2].Zw, z, 1e-6);
  EXPECT_NEAR(pts[1].Dist, 0, 1e-9);  // the middle one is the mean
  EXPECT_NEAR(pts[0].Dist, std::hypot(1000, 1000), 1e-9);
  const std::vector<std::string> lines = WgsKkjLines(pts);
  EXPECT_EQ(lines[1], "2     651000.000    201000.000       120.000" + std::string(" ") + RealToText(13, 3, x) +
                          RealToText(14, 3, y) + RealToText(14, 3, z));

  std::string many;
  for (int i = 1; i <= 21; ++i) many += std::to_string(i) + " 1 2 3 4000000 1400000 4600000\n";
  EXPECT_EQ(ReadWgsKkjFile(Write("b.kkj", many), {}).size(), 20u);
  ASSERT_EQ(port.shown.size(), 1u);
  EXPECT_EQ(port.shown[0].text, "Max 20 db közös pont tölthető be");
  EXPECT_EQ(port.shown[0].caption, "Figyelmeztetés");
}

TEST_F(Pages, ListConversionFromEovAndBack) {
  Point("E1", 650500.125, 200250.5, 110.25, 0);
  Point("E9", 1, 1, 1, 0);
  ConvertListPoints(env, j, use, true, {"E1", "NINCS"});
  TKoord w;
  ASSERT_TRUE(koord.FindPointVet("E1", kVetW84, w));
  double g[3];
  EovToGrs(650500.125, 200250.5, 110.25, &g[0], &g[1], &g[2]);
  EXPECT_NEAR(w.X, g[0], 1e-3);
  EXPECT_NEAR(w.Y, g[1], 1e-3);
  EXPECT_NEAR(w.Z, g[2], 1e-3);
  EXPECT_EQ(w.Datum, 40000.5);  // the source's date
  EXPECT_EQ(w.Forras, 10);
  EXPECT_EQ(w.Jel, "K");
  EXPECT_EQ(Trf()[2], "Transzformáció: EOV -> WGS84");
  EXPECT_EQ(Trf()[5], "Alkalmazott transzformációs paraméterek");
  const TNaploLines& t = Trf();
  const size_t row = t.size() - 3;
  EXPECT_EQ(t[row].substr(0, 11 + 12), "E1" + std::string(9, ' ') + "  650500.125");
  EXPECT_EQ(t[row + 1].size(), 80u);  // PadLeft 79 gives 80 characters
  EXPECT_NE(t[row + 1].find("-"), std::string::npos);
  EXPECT_EQ(t.back(), "");
  EXPECT_EQ(saves, 1);
  EXPECT_TRUE(port.shown.empty());

  // Back: the W84 point becomes an EOV point of the same number, merged into E1.
  log.ClearNaplo();
  ConvertListPoints(env, j, use, false, {"E1"});
  TKoord e;
  ASSERT_TRUE(koord.FindPointVet("E1", 0, e));
  EXPECT_NEAR(e.Y, 650500.125, 2e-3);
  EXPECT_NEAR(e.Z, 110.25, 2e-3);
  EXPECT_EQ(koord.Count(), 3);
  EXPECT_EQ(Trf()[2], "Transzformáció: WGS84 -> EOV");
}

TEST_F(Pages, WideNumbersDoNotRunTogether) {
  opt.Maxtiz = 4;
  Point("W", 1419251.6, 4106960.125, 4653575.1, kVetW84);  // geocentric Y in Y, X in X
  ConvertListPoints(env, j, use, false, {"W"});
  const std::string line(Trf().back());
  // Every value stands apart from the one before it.
  EXPECT_NE(line.find(" 4106960.1250 1419251.6000"), std::string::npos) << line;
  std::istringstream ss(line.substr(10));
  double v[6];
  for (double& x : v) ASSERT_TRUE(ss >> x) << line;
  EXPECT_EQ(v[0], 4106960.125);
}

TEST_F(Pages, EmptyTargetAndMissingAutomaticSets) {
  ConvertListPoints(env, j, use, true, {});
  EXPECT_TRUE(Trf().empty());
  EXPECT_EQ(saves, 1);
  TWgsEovTable few(3);
  TWgsEovInUse autoUse;
  autoUse.Auto = true;
  autoUse.Table = &few;
  Point("A", 650000, 200000, 100, 0);
  Point("B", 650100, 200000, 100, 0);
  ConvertListPoints(env, j, autoUse, true, {"A", "B"});
  ASSERT_EQ(port.Texts(MsgKind::Error).size(), 1u);
  EXPECT_NE(port.Texts(MsgKind::Error)[0].find("A, B"), std::string::npos);
  TKoord w;
  EXPECT_FALSE(koord.FindPointVet("A", kVetW84, w));
  EXPECT_EQ(Trf()[5], "Automatikus paraméterkészlet használata");
}

TEST_F(Pages, ListPointsWithoutFiniteCoordinatesAreSkippedAndNamed) {
  Point("N", std::nan(""), 200000, 100, 0);
  Point("I", 650000, 200000, INFINITY, 0);
  Point("E1", 650500.125, 200250.5, 110.25, 0);
  ConvertListPoints(env, j, use, true, {"N", "I", "E1"});
  EXPECT_EQ(port.Texts(MsgKind::Error),
            std::vector<std::string>{
                "Ezeknek a pontoknak a koordinátája nem véges szám (NaN vagy végtelen), kimaradtak: N, I"});
  TKoord w;
  EXPECT_FALSE(koord.FindPointVet("N", kVetW84, w));
  EXPECT_FALSE(koord.FindPointVet("I", kVetW84, w));
  ASSERT_TRUE(koord.FindPointVet("E1", kVetW84, w));
  EXPECT_TRUE(std::isfinite(w.X));
  EXPECT_EQ(saves, 1);
}

// A conversion of base's points run on a copy of it, with the point-store question on (answered
// with the same policies) or off.
struct ListRun {
  TKoords items;
  std::vector<std::string> log;
  std::vector<std::string> messages;
  int questions = 0;
};

ListRun RunListConversion(const TKoordList& base, const TWgsEovInUse& use, bool fromEov,
                          const std::vector<std::string>& names, bool ask) {
  ScriptedUiPort port;
  UiPortScope scope(port);
  jengine::TJDLLServer j;
  j.Connect();
  TKoordList koord(base);
  TNaplo log;
  TOptions opt;
  opt.Maxtiz = 3;
  opt.PointStore = 2;  // means, so that every merge shows in the coordinates
  opt.PointStoreZ = 2;
  opt.PointStoreAsk = ask;
  const kv::TNaploLines& trf = log.Lines(NaploPageIndex(npTrf));
  ListRun r;
  port.dialogHandlers[kPointStoreDialog] = [&](const std::any& a) {
    const auto& req = std::any_cast<const TPointStoreRequest&>(a);
    // The log already shows the line of the point asked about.
    const size_t row = trf.size() - (fromEov ? 3 : 1);
    EXPECT_EQ(UpperCaseKv(TrimSpaces(trf.at(row).substr(0, 10))), req.New.Psz.str());
    ++r.questions;
    TPointStoreAnswer ans;
    ans.Ok = true;
    ans.YXPolicy = 2;
    ans.ZPolicy = 2;
    return std::any(ans);
  };
  TWgsListEnv env{koord, opt, log, {}, [] { return 45292.5; }};
  ConvertListPoints(env, j, use, fromEov, names);
  r.items = koord.Items();
  r.log = trf.Strings();
  for (const auto& m : port.shown) r.messages.push_back(m.text);
  return r;
}

// Without the question the points are looked up and reported a part at a time; the list, its
// order, the merges and the log are those of asking point by point.
TEST_F(Pages, ListConversionWithoutTheQuestionMatchesAskingPointByPoint) {
  Point("E1", 650500.125, 200250.5, 110.25, 0);
  Point("e3", 651000, 201000, 120, 0);  // stored as typed: stored in W84 as E3, like the next one
  Point("E3", 651500, 201500, 0, 0);
  Point("N", -INFINITY, 200000, 100, 0);  // infinite rather than NaN, so records compare equal
  Point("E4", 652000, 202000, 130, 0);
  Point("E1", 650000, 200000, 90, 1);  // another projection, untouched
  double g[3];
  EovToGrs(651200, 201200, 125, &g[0], &g[1], &g[2]);
  Point("E3", g[1], g[0], g[2], kVetW84);
  Point("E2", g[1] + 10, g[0] + 10, g[2], kVetW84);
  Point("W1", g[1], g[0], INFINITY, kVetW84);
  TWgsEovTable few(3);
  TWgsEovInUse autoUse;
  autoUse.Auto = true;
  autoUse.Table = &few;
  const std::vector<std::string> fromEovNames = {"E1", "e3", "E3", "N", "NINCS", "E1", "E4"};
  const std::vector<std::string> fromW84Names = {"E2", "E3", "W1", "E2", "E1"};
  struct Case {
    const TWgsEovInUse* use;
    bool fromEov;
    const std::vector<std::string>* names;
    int32_t count;   // records afterwards
    int questions;   // numbers met again
    size_t pointRows;
  } cases[] = {
      {&use, true, &fromEovNames, 11, 3, 5 * 3},   // W84 E1 and E4 added; e3, E3 and E1 again merged
      {&use, false, &fromW84Names, 10, 2, 3},      // EOV E2 added; E3 and E2 again merged
      {&autoUse, true, &fromEovNames, 9, 0, 0},    // no automatic set: nothing stored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fromEov ? "EOV -> W84" : "W84 -> EOV");
    const ListRun asked = RunListConversion(koord, *c.use, c.fromEov, *c.names, true);
    const ListRun direct = RunListConversion(koord, *c.use, c.fromEov, *c.names, false);
    EXPECT_EQ(direct.items, asked.items);
    EXPECT_EQ(direct.log, asked.log);
    EXPECT_EQ(direct.messages, asked.messages);
    EXPECT_EQ(asked.questions, c.questions);
    EXPECT_EQ(direct.questions, 0);
    EXPECT_EQ(direct.items.size(), size_t(c.count));
    const size_t head = c.use->Auto ? 10 : 19;  // the report's head without the set or with it
    EXPECT_EQ(direct.log.size(), head + c.pointRows);
  }
  // The merged W84 E3: the stored point, then the mean with each of the two EOV points in turn.
  const ListRun r = RunListConversion(koord, use, true, fromEovNames, false);
  const TKoordList after(r.items);
  TKoord e3;
  ASSERT_TRUE(after.FindPointVet("E3", kVetW84, e3));
  double a[3], b[3];
  EovToGrs(651000, 201000, 120, &a[0], &a[1], &a[2]);
  EovToGrs(651500, 201500, 0, &b[0], &b[1], &b[2]);
  EXPECT_NEAR(e3.X, ((g[0] + a[0]) / 2 + b[0]) / 2, 1e-3);
  EXPECT_NEAR(e3.Y, ((g[1] + a[1]) / 2 + b[1]) / 2, 1e-3);
  EXPECT_EQ(e3.Forras, 10);
}

// A long job goes through in parts: a number met again in a later part merges into the point
// stored in an earlier one, and every point is reported.
TEST_F(Pages, LongListConversionAcrossParts) {
  std::vector<std::string> names;
  for (int i = 1; i <= 9000; ++i) {
    names.push_back("P" + std::to_string(i));
    Point(names.back(), 600000 + i, 200000 + i, 100, 0);
  }
  names.push_back("P7");
  names.push_back("P8999");
  const ListRun direct = RunListConversion(koord, use, true, names, false);
  EXPECT_EQ(direct.items.size(), 18000u);
  EXPECT_EQ(direct.log.size(), 19 + 9002u * 3);
  EXPECT_EQ(direct.log[19].substr(0, 10), "P1" + std::string(8, ' '));
  EXPECT_EQ(direct.log[19 + 9001 * 3].substr(0, 10), "P8999" + std::string(5, ' '));
  const ListRun stepwise = RunListConversion(koord, use, true, names, true);
  EXPECT_EQ(stepwise.questions, 2);
  EXPECT_EQ(direct.items, stepwise.items);
  EXPECT_EQ(direct.log, stepwise.log);
}

// Where a conversion is refused: outside the EOV range always, and with automatic sets also
// farther than 20 km from every table point. The table: a 5 x 5 grid, 10 km apart, from
// Y 600 000, X 200 000 to Y 640 000, X 240 000.
TEST_F(Pages, PositionsOutsideTheRangeOrTheTablesAreaAreRefused) {
  TWgsEovTable grid;
  for (int i = 0; i < 25; ++i) {
    TWgsEovBuiltinPoint b;
    b.Y = 600000 + 10000 * (i % 5);
    b.X = 200000 + 10000 * (i / 5);
    grid.push_back(b);
  }
  TWgsEovInUse autoUse;
  autoUse.Auto = true;
  autoUse.Table = &grid;
  const TWgsEovArea current(use), automatic(autoUse);
  const struct {
    double y, x;
    bool inRange, inTables;
  } cases[] = {
      {620000, 220000, true, true},    // among the table's points
      {660000, 220000, true, true},    // 20 km east of the last column: just within reach
      {660001, 220000, true, false},   // a metre farther
      {654143, 254143, true, false},   // 20.0012 km from the corner point (640 000, 240 000)
      {654142, 254142, true, true},    // 19.9998 km from it
      {384000, 32000, true, false},    // the corner of the EOV range
      {6500, 200000, false, false},    // a digit left out: 6500 for 650 000
      {650000, 20000, false, false},
      {960001, 200000, false, false},
      {650000, 384000.5, false, false},
      {std::nan(""), 200000, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.y) + ", " + std::to_string(c.x));
    const std::string a = current.Refusal(c.y, c.x), b = automatic.Refusal(c.y, c.x);
    EXPECT_EQ(a.empty(), c.inRange) << a;
    EXPECT_EQ(b.empty(), c.inTables) << b;
    if (!c.inRange) {
      EXPECT_NE(b.find("EOV tartományán"), std::string::npos) << b;
    } else if (!c.inTables) {
      EXPECT_NE(b.find("országos pontok területén"), std::string::npos) << b;
    }
  }
  EXPECT_EQ(WgsEovOutsideText(6500, 200000, current.Refusal(6500, 200000)),
            "A(z) Y=6500.000, X=200000.000 pont kívül esik az EOV tartományán (Y 384 000 - 960 000 m, "
            "X 32 000 - 384 000 m), nem számítható át.");

  // The list: a point outside is skipped and named, the others are converted.
  Point("JO", 650500, 200250, 110, 0);
  Point("ROSSZ", 6500, 200250, 110, 0);
  ConvertListPoints(env, j, use, true, {"JO", "ROSSZ"});
  TKoord w;
  EXPECT_TRUE(koord.FindPointVet("JO", kVetW84, w));
  EXPECT_FALSE(koord.FindPointVet("ROSSZ", kVetW84, w));
  ASSERT_EQ(port.Texts(MsgKind::Error).size(), 1u);
  EXPECT_NE(port.Texts(MsgKind::Error)[0].find("kimaradtak: ROSSZ"), std::string::npos);
  // Back from W84: a result outside the range (Y 1 200 000, 240 km east of it) is not stored either.
  double g[3];
  EovToGrs(1200000, 200000, 100, &g[0], &g[1], &g[2]);
  Point("MESSZE", g[1], g[0], g[2], kVetW84);
  ConvertListPoints(env, j, use, false, {"MESSZE"});
  EXPECT_FALSE(koord.FindPointVet("MESSZE", 0, w));
  ASSERT_EQ(port.Texts(MsgKind::Error).size(), 2u);
  EXPECT_NE(port.Texts(MsgKind::Error)[1].find("kimaradtak: MESSZE"), std::string::npos);
}

// The national tables cover Hungary: a table laid out as a full rectangle over the EOV range
// still gives no automatic set far outside the country. Positions of towns (EOV to the
// kilometre): inside, on the border, and just beyond it are kept; a position in Lower Austria,
// Vienna, Nitra and Timisoara are refused as far from the tables.
TEST_F(Pages, AutomaticSetsOnlyWithinReachOfHungary) {
  TWgsEovTable rect;
  for (double y = 384000; y <= 960000; y += 12000)
    for (double x = 32000; x <= 384000; x += 12000) {
      TWgsEovBuiltinPoint b;
      b.Y = y, b.X = x, b.H = 100 + 70 * (rect.size() % 5);
      EovToGrs(b.Y, b.X, b.H, &b.Xw, &b.Yw, &b.Zw);
      rect.push_back(b);
    }
  TWgsEovInUse autoUse;
  autoUse.Auto = true;
  autoUse.Table = &rect;
  const TWgsEovArea area(autoUse);
  const struct {
    const char* where;
    double y, x;
    bool kept;
  } cases[] = {
      {"Budapest", 649000, 239000, true},       {"Sopron", 465000, 263000, true},
      {"Felsőszölnök", 430000, 174000, true},   {"Hegyeshalom", 509000, 287000, true},
      {"Hollóháza", 825000, 358000, true},      {"Záhony", 882000, 345000, true},
      {"Garbolc", 935000, 296000, true},        {"Röszke", 727000, 94000, true},
      {"Beremend", 602000, 50000, true},        {"Letenye", 471000, 124000, true},
      {"Subotica, 6 km out", 698000, 84000, true}, {"Oradea, 7 km out", 868000, 196000, true},
      {"Satu Mare, 13 km out", 938000, 279000, true},
      {"Lower Austria", 420000, 350000, false}, {"Vienna", 451000, 322000, false},
      {"Nitra", 579000, 330000, false},         {"Timisoara", 820000, 48000, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    const std::string why = area.Refusal(c.y, c.x);
    EXPECT_EQ(why.empty(), c.kept) << why;
    if (!c.kept) EXPECT_NE(why.find("országos pontok területén"), std::string::npos) << why;
    // A table point lies within reach of every one of them: the outline alone decides.
    EXPECT_EQ(OutsideHungary(c.y, c.x) <= kWgsEovTableReach, c.kept) << OutsideHungary(c.y, c.x);
  }
  EXPECT_EQ(OutsideHungary(649000, 239000), 0);
  // The list page: the Austrian position is named and not converted; Sopron is.
  Point("AUSZTRIA", 420000, 350000, 300, 0);
  Point("SOPRON", 465000, 263000, 220, 0);
  ConvertListPoints(env, j, autoUse, true, {"AUSZTRIA", "SOPRON"});
  TKoord w;
  EXPECT_FALSE(koord.FindPointVet("AUSZTRIA", kVetW84, w));
  EXPECT_TRUE(koord.FindPointVet("SOPRON", kVetW84, w));
  ASSERT_EQ(port.Texts(MsgKind::Error).size(), 1u);
  EXPECT_NE(port.Texts(MsgKind::Error)[0].find("kimaradtak: AUSZTRIA"), std::string::npos);
}

namespace {

std::vector<std::array<double, 2>> CommittedOutline() {
  std::ifstream in(std::string(KV_TEST_DATA) + "/../../scripts/hungary_outline_eov.txt");
  std::vector<std::array<double, 2>> v;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream l(line);
    std::array<double, 2> p{};
    l >> p[0] >> p[1];
    v.push_back(p);
  }
  return v;
}

double SegmentDistance(const std::array<double, 2>& a, const std::array<double, 2>& b, double y, double x) {
  const double dy = b[0] - a[0], dx = b[1] - a[1];
  const double t = std::clamp(((y - a[0]) * dy + (x - a[1]) * dx) / (dy * dy + dx * dx), 0.0, 1.0);
  return std::hypot(y - a[0] - t * dy, x - a[1] - t * dx);
}

}  // namespace

// Points 1 km inside and 1 km outside the border at 40 places along it, offset from the middle of
// a segment of the committed outline along its normal (places whose offsets stay 1 km clear of
// every other segment): the inner one is inside, the outer one 1 km out. Then real places.
TEST(HungaryOutline, BorderPointsAndRealPlaces) {
  const auto v = CommittedOutline();
  ASSERT_GT(v.size(), 300u);
  ASSERT_EQ(v.size(), HungaryOutline().size());
  double area2 = 0;
  for (size_t i = 0, k = v.size() - 1; i < v.size(); k = i++) area2 += v[k][0] * v[i][1] - v[i][0] * v[k][1];
  EXPECT_NEAR(std::fabs(area2) / 2e6, 93030, 500);  // km², the country's area
  const double side = area2 > 0 ? 1 : -1;  // the inside lies to the left of a counter-clockwise ring
  size_t places = 0;
  for (size_t step = 0; step < v.size() && places < 40; ++step) {
    const size_t i = (step * 37) % v.size(), k = (i + 1) % v.size();
    const double dy = v[k][0] - v[i][0], dx = v[k][1] - v[i][1], len = std::hypot(dy, dx);
    if (len < 2500) continue;
    const double my = (v[i][0] + v[k][0]) / 2, mx = (v[i][1] + v[k][1]) / 2;
    const double ny = -dx / len * side * 1000, nx = dy / len * side * 1000;  // 1 km inwards
    bool clear = true;
    for (size_t a = 0, b = v.size() - 1; a < v.size() && clear; b = a++)
      if (a != k || b != i)
        clear = SegmentDistance(v[b], v[a], my + ny, mx + nx) > 1000.5 &&
                SegmentDistance(v[b], v[a], my - ny, mx - nx) > 1000.5;
    if (!clear) continue;
    ++places;
    SCOPED_TRACE(std::to_string(my) + " " + std::to_string(mx));
    EXPECT_EQ(OutsideHungary(my + ny, mx + nx), 0);
    EXPECT_NEAR(OutsideHungary(my - ny, mx - nx), 1000, 1e-6);
  }
  EXPECT_EQ(places, 40u);

  const struct {
    const char* where;
    double y, x, km;  // km < 0: only kept (true) or refused (false) is known
    bool kept;
  } real[] = {
      {"3 km into Slovakia", 686909, 322075, 3.0, true},
      {"300 m inside", 685906, 318335, 0, true},
      {"Romania, 29.7 km out", 911967, 243059, 29.7, false},
      {"Pohronsky Ruskov", 621577, 293368, -1, true},
      {"Zeliezovce", 621614, 300785, -1, true},
      {"Lucenec", 695924, 332101, -1, true},
      {"Marghita", 898185, 228100, -1, false},
  };
  for (const auto& c : real) {
    SCOPED_TRACE(c.where);
    const double out = OutsideHungary(c.y, c.x);
    if (c.km >= 0) EXPECT_NEAR(out / 1000, c.km, 0.3);
    EXPECT_EQ(out <= kWgsEovTableReach, c.kept) << out;
  }
}

// A point without height (Z = 0) goes to WGS84 at height 0 and comes back without height, also
// where the way back disagrees with the way there by a fifth of a metre; a point with a height
// keeps what the conversion gives.
TEST_F(Pages, NoHeightThroughWgs84AndBack) {
  Point("E0", 650500.125, 200250.5, 0, 0);
  Point("E1", 650600.125, 200350.5, 110.25, 0);
  ConvertListPoints(env, j, use, true, {"E0", "E1"});
  TKoord w0;
  ASSERT_TRUE(koord.FindPointVet("E0", kVetW84, w0));
  // The way back through a set whose GRS67 centroid lies 0.2 m higher.
  double up[3];
  EovToGrs(650000, 200000, 100.2, &up[0], &up[1], &up[2]);
  for (int i = 0; i < 3; ++i) prm.S2[i] = up[i];
  for (const char* n : {"E0", "E1"}) koord.DeletePoint(n, 0);
  ConvertListPoints(env, j, use, false, {"E0", "E1"});
  TKoord e0, e1;
  ASSERT_TRUE(koord.FindPointVet("E0", 0, e0));
  ASSERT_TRUE(koord.FindPointVet("E1", 0, e1));
  EXPECT_EQ(e0.Z, 0);
  EXPECT_NEAR(e1.Z, 110.45, 0.01);
  EXPECT_NEAR(e0.Y, 650500.125, 0.01);
  // Straight through the set, either way round: a height under the band is none, one above stays.
  double xw, yw, zw, y, x, h;
  for (double z : {0.0, 0.99, -0.99, 1.5, -1.5}) {
    prm.S2[0] = prm.S1[0], prm.S2[1] = prm.S1[1], prm.S2[2] = prm.S1[2];
    ASSERT_TRUE(EovToWgsInUse(j, use, 650500, 200250, z, xw, yw, zw));
    ASSERT_TRUE(WgsToEovInUse(j, use, xw, yw, zw, y, x, h));
    EXPECT_EQ(h == 0, std::fabs(z) < kWgsEovNoHeightBand) << z;
    if (h != 0) EXPECT_NEAR(h, z, 1e-3) << z;
  }
}

TEST_F(Pages, DegreesMinutesSeconds) {
  EXPECT_EQ(DegMinSecText(47 + 5 / 60.0 + 3.25 / 3600), "47-05-03.250000");
  EXPECT_EQ(DegMinSecText(19 + 59 / 60.0 + 59.9999999 / 3600), "20-00-00.000000");
  EXPECT_EQ(DegMinSecText(18 + 10 / 60.0 + 12.5 / 3600), "18-10-12.500000");
}

TEST_F(Pages, ParameterReport) {
  TWgsEovPoints pts(2);
  pts[0].Psz = "1";
  pts[0].Y = 650000;
  pts[1].Psz = "2";
  pts[1].In = 0;
  prm.Name = "nagyon_hosszu_parameterkeszlet_neve.wep";
  const std::vector<std::string> r = WgsEovParamReport(prm, pts, "2024.01.01. 12:00:00");
  EXPECT_EQ(r[2], "Transzformációs paraméterek számítása: WGS84 <-> EOV");
  EXPECT_EQ(r[3], "Számítási jegyzőkönyv: nagyon_hosszu_parameterk");
  EXPECT_EQ(r[9].substr(0, 22), "1" + std::string(10, ' ') + " 650000.000");
  EXPECT_EQ(r[9].size(), 11u + 11 + 12 + 9 + 13 * 3);
  EXPECT_EQ(r[13], "Kizárt pontok");
  EXPECT_EQ(r[14].substr(0, 2), "2 ");
  EXPECT_EQ(r[17], "|  1.000000  0.000000  0.000000|          |  1.000000  0.000000  0.000000|");
}

}  // namespace
