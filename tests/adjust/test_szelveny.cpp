#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

#include "adjust/szelveny.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvdr.h"
#include "core/kvkj.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

fs::path TempDir(const std::string& tag) {
  fs::path d = fs::temp_directory_path() / ("kv_szelv_" + tag + "_" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

TEST(MapSheet, WorkedNumbersAndCorners) {
  struct Case {
    int digits;
    double y, x;
    const char* sheet;
  };
  const std::vector<Case> cases{
      {3, 650000, 250000, "65-213"}, {0, 650000, 250000, "65"},       {4, 650000, 250000, "65-213-1"},
      {1, 650000, 250000, "65-2"},   {6, 650000, 250000, "65-213-143"}, {0, 900000, 300000, "810"},
      {0, 400000, 40000, "00"},      {2, 959999, 351999, "911-22"},
  };
  for (const Case& c : cases) EXPECT_EQ(EovToEotr(c.digits, c.y, c.x), c.sheet) << c.y << " " << c.x;

  double llY, llX, urY, urX;
  int d;
  ASSERT_EQ(EotrToEov("65-213", llY, llX, urY, urX, d), 0);
  EXPECT_EQ(d, 3);
  EXPECT_DOUBLE_EQ(llY, 648000);
  EXPECT_DOUBLE_EQ(llX, 248000);
  EXPECT_DOUBLE_EQ(urY, 654000);
  EXPECT_DOUBLE_EQ(urX, 252000);
  ASSERT_EQ(EotrToEov("810", llY, llX, urY, urX, d), 0);  // row 8, column 10
  EXPECT_DOUBLE_EQ(llX, 8 * 32000.0 + 32000);
  EXPECT_DOUBLE_EQ(llY, 10 * 48000.0 + 384000);
  ASSERT_EQ(EotrToEov("5-1", llY, llX, urY, urX, d), 0);  // "05"
  EXPECT_DOUBLE_EQ(llY, 5 * 48000.0 + 384000);
  EXPECT_DOUBLE_EQ(llX, 32000 + 16000);
}

// Positions on the east and north edges of the system belong to the last sheets inside it, at
// every scale: the easternmost (2, 4) and northernmost (1, 2) quadrants.
TEST(MapSheet, EastAndNorthEdgesBelongToTheLastSheetInside) {
  struct Case {
    int digits;
    double y, x;
    const char* sheet;
  };
  const std::vector<Case> cases{
      {0, 960000, 200000, "511"},          {3, 960000, 200000, "511-424"},     {9, 960000, 200000, "511-424-444444"},
      {0, 648000, 384000, "105"},          {3, 648000, 384000, "105-211"},     {9, 648000, 384000, "105-211-111111"},
      {0, 959999.99, 200000, "511"},
      {0, 384000, 32000, "00"},            {1, 384000, 32000, "00-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.digits) + " " + std::to_string(c.y) + " " + std::to_string(c.x));
    const std::string s = EovToEotr(c.digits, c.y, c.x);
    EXPECT_EQ(s, c.sheet);
    double llY, llX, urY, urX;
    int d;
    ASSERT_EQ(EotrToEov(s, llY, llX, urY, urX, d), 0);
    EXPECT_LE(llY, c.y);
    EXPECT_LE(c.y, urY);
    EXPECT_LE(llX, c.x);
    EXPECT_LE(c.x, urX);
    EXPECT_LE(urY, 960000);
    EXPECT_LE(urX, 384000);
  }
  // The north-east corner lies in a refused cell, as every position east of Y 864 000 north of X 352 000.
  EXPECT_TRUE(InRefusedEotrCell(960000, 384000));
}

TEST(MapSheet, InvalidNumbers) {
  struct Case {
    const char* sheet;
    int code;
  };
  const std::vector<Case> cases{{"65-5", 2}, {"6A-1", 1}, {"", 1}, {"-12", 1}, {"1234", 1}, {"65-213-0", 2}};
  for (const Case& c : cases) {
    double llY = 1, llX = 1, urY = 1, urX = 1;
    int d = 9;
    EXPECT_EQ(EotrToEov(c.sheet, llY, llX, urY, urX, d), c.code) << c.sheet;
    EXPECT_EQ(llY + llX + urY + urX, 0) << c.sheet;
  }
  EXPECT_EQ(EotrErrorText(1), "Érvénytelen szelvényszám [1]");
  EXPECT_EQ(EotrNeighbours("65-5"), std::vector<std::string>(8));
}

TEST(MapSheet, RangeAndRefusedCells) {
  EXPECT_FALSE(InEovRange(383999, 200000));
  EXPECT_FALSE(InEovRange(650000, 384001));
  EXPECT_TRUE(InEovRange(384000, 384000));
  EXPECT_TRUE(InRefusedEotrCell(900000, 95999));
  EXPECT_TRUE(InRefusedEotrCell(864000, 352000));
  EXPECT_FALSE(InRefusedEotrCell(863999, 40000));
  EXPECT_FALSE(InRefusedEotrCell(900000, 96000));
}

// Every sheet centre over the whole range reads back to its own sheet, at every scale, except
// in the refused cells.
TEST(MapSheet, RoundTripOverTheWholeRange) {
  for (int digits = 0; digits <= 9; ++digits) {
    const double w = 48000 / std::pow(2.0, digits), h = 32000 / std::pow(2.0, digits);
    const int steps = 40;
    for (int i = 0; i <= steps; ++i)
      for (int j = 0; j <= steps; ++j) {
        const double y = 384000 + (960000 - 384000 - 1) * i / steps, x = 32000 + (384000 - 32000 - 1) * j / steps;
        if (InRefusedEotrCell(y, x)) continue;
        const std::string s = EovToEotr(digits, y, x);
        double llY, llX, urY, urX;
        int d;
        ASSERT_EQ(EotrToEov(s, llY, llX, urY, urX, d), 0) << s;
        EXPECT_EQ(d, digits);
        EXPECT_LE(llY, y) << s;
        EXPECT_LT(y, urY) << s;
        EXPECT_LE(llX, x) << s;
        EXPECT_LT(x, urX) << s;
        EXPECT_DOUBLE_EQ(urY - llY, w);
        EXPECT_DOUBLE_EQ(urX - llX, h);
      }
  }
}

TEST(MapSheet, StatusBarCodeIsTheSameComputation) {
  std::mt19937 rnd(7);
  std::uniform_real_distribution<double> ry(384000, 960000), rx(32000, 384000);
  for (int level = 1; level <= 9; ++level)
    for (int k = 0; k < 200; ++k) {
      const double y = ry(rnd), x = rx(rnd);
      EXPECT_EQ(EovToEotr(level, y, x), GetMapSheetCode(level, y, x)) << level << " " << y << " " << x;
    }
}

TEST(MapSheet, Neighbours) {
  EXPECT_EQ(EotrNeighbours("65-213"),
            (std::vector<std::string>{"65-211", "65-231", "65-214", "65-124", "65-212", "65-232", "65-142", "65-122"}));
  // At the edge of the system the same rule goes on without a range test (Int truncates towards
  // zero, so south and west of 00 read 00 again).
  const auto corner = EotrNeighbours("00");
  EXPECT_EQ(corner[1], "00");
  EXPECT_EQ(corner[3], "00");
  // 911 (row 9, column 11): north of it is a refused cell, east of it lies beyond the range.
  const auto ne = EotrNeighbours("911");
  EXPECT_EQ(ne[0], "");
  EXPECT_EQ(ne[3], "910");
  EXPECT_EQ(ne[2], "912");
}

TEST(Polygon, HelpersAsWritten) {
  const TPolygon sq{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  TPolyBox b;
  EXPECT_TRUE(PolygonBoxContains(sq, 3, {0, 0}, b));
  EXPECT_FALSE(PolygonBoxContains(sq, 3, {10, 5}, b));  // maximum excluded
  EXPECT_FALSE(PolygonBoxContains(sq, 3, {5, 10}, b));
  EXPECT_EQ(Orientation({0, 0}, {1, 1}, {2, 2}), -1);  // collinear
  EXPECT_EQ(Orientation({0, 0}, {1, 0}, {0, 1}), 1);
  EXPECT_TRUE(PointInPolygon(sq, 3, {5, 5}));
  EXPECT_FALSE(PointInPolygon(sq, 3, {10, 5}));
  const TPolygon tri{{0, 0}, {10, 0}, {0, 10}};
  EXPECT_TRUE(PointInPolygon(tri, 2, {2, 2}));
  EXPECT_FALSE(PointInPolygon(tri, 2, {8, 8}));
}

TEST(Polygon, DatFileAndAreaShape) {
  fs::path dir = TempDir("dat");
  {
    std::ofstream f(dir / "p.dat", std::ios::binary);
    f << "Psz Y X\r\n1  650000.00 250000.00\r\n2\t650100.5\t250000\r\n\r\n3 650100 \r\n4 650000 250100 12.3\r\n";
  }
  TPolygon poly;
  int skipped = 0;
  ASSERT_TRUE(LoadDatPolygon(dir / "p.dat", poly, skipped));
  ASSERT_EQ(poly.size(), 3u);
  EXPECT_EQ(skipped, 2);  // the header and the line without X
  EXPECT_DOUBLE_EQ(poly[1].Y, 650100.5);
  EXPECT_DOUBLE_EQ(poly[1].X, 250000);
  EXPECT_FALSE(LoadDatPolygon(dir / "nincs.dat", poly, skipped));

  TKoordList koord;
  auto pt = [&](const std::string& p, double y, double x) {
    TKoord k;
    k.Psz = p;
    k.Y = y;
    k.X = x;
    koord.Append(k);
  };
  pt("A", 650000, 250000), pt("B", 650100, 250000), pt("C", 650100, 250100);
  SaveAreaTo(dir / "m.kvdr", "T", {"A", "X", "B", "C"});
  SaveAreaTo(dir / "m.kvdr", "N", {"X", "Y", "Z"});
  TPolygon area{{1, 1}};
  EXPECT_FALSE(LoadAreaShape(dir / "m.kvdr", "N", koord, 0, area));
  EXPECT_EQ(area.size(), 1u);  // untouched
  ASSERT_TRUE(LoadAreaShape(dir / "m.kvdr", "T", koord, 0, area));
  ASSERT_EQ(area.size(), 3u);
  EXPECT_DOUBLE_EQ(area[1].Y, 650100);
  EXPECT_DOUBLE_EQ(area[1].X, 250000);

  EXPECT_EQ(OrkNameForShape("/ws/", "a/../b\\c\n"), fs::path("/ws/a____b_c_.ork"));
  fs::remove_all(dir);
}

// A square around one 1:10 000 sheet (65-213: Y 648 000-654 000, X 248 000-252 000).
TPolygon Around(double y0, double x0, double y1, double x1) { return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}; }

TEST(Grid, CrossesOnlyAndTheirLines) {
  TOrkParams p;
  p.ScaleIndex = 3;  // h = 1000
  p.Layer = 3;
  p.Type = 2;
  p.Code = 5;
  // A triangle is accepted; crosses strictly inside the box, the maximum excluded.
  const TPolygon tri{{248500, 648500}, {248500, 651000}, {251000, 648500}};
  TOrkResult r = GenerateOrk(tri, p);
  ASSERT_TRUE(r.Error.empty());
  // Inside: Y 649 000 with X 249 000 and 250 000, Y 650 000 with X 249 000 (X + Y below 899 500).
  EXPECT_EQ(r.OrkLines[0], "1 Kovandor [Őrkereszt/Szelvény]");
  EXPECT_EQ(r.OrkLines[1], "30  2   649000.00   249000.00  0.0000  3  3  5");
  EXPECT_EQ(r.Crosses, 3);
  EXPECT_EQ(r.OrkLines.size(), 4u);
  EXPECT_EQ(FormatKvscRecord(r.Records[0]), "B orker 649000.000 249000.000 0.000 7");
  for (const auto& rec : r.Records) EXPECT_EQ(rec.Layer, 7);

  EXPECT_EQ(GenerateOrk({{1, 1}, {2, 2}}, p).Error, "Legalább 3 pont kell!");
  p.Ork = false;
  EXPECT_EQ(GenerateOrk(tri, p).Error, "valamit be kell kapcsolni...");
}

TEST(Grid, SheetsWithCrossesShareTheirEdges) {
  TOrkParams p;
  p.ScaleIndex = 3;
  p.Szh = true;
  p.LabelType = 4;
  // Inside one sheet only: the sheet and its 7 x 5 crosses.
  TOrkResult one = GenerateOrk(Around(648100, 248100, 653900, 251900), p);
  ASSERT_TRUE(one.Error.empty()) << one.Error;
  EXPECT_EQ(one.Sheets, 1);
  EXPECT_EQ(one.Crosses, 35);
  // Label and the four edges as laid out.
  EXPECT_EQ(one.OrkLines[1], "40    4   653100.00   248060.00  0.0000   1   1 65-213");
  EXPECT_EQ(one.OrkLines[2],
            "20  1   648000.00   248000.00    1   654000.00   248000.00     1     1  0.00  0.00  0  0");
  EXPECT_EQ(FormatKvscRecord(one.Records[0]), "T 65-213 653100.000 248060.000 7.000 7");
  EXPECT_EQ(FormatKvscRecord(one.Records[1]), "L 648000.000 248000.000 654000.000 248000.000 7");
  // Two north-south neighbours: the shared edge's crosses once.
  TOrkResult two = GenerateOrk(Around(648100, 248100, 653900, 255900), p);
  EXPECT_EQ(two.Sheets, 2);
  EXPECT_EQ(two.Crosses, 63);
  std::set<std::string> lines(two.OrkLines.begin(), two.OrkLines.end());
  EXPECT_EQ(lines.size(), two.OrkLines.size());
}

TEST(Grid, RefusedCellsWriteNothing) {
  TOrkParams p;
  p.ScaleIndex = 2;  // h = 2500
  p.Szh = true;
  // Vertices in range, but an edge cuts the corner cell north of X 352 000 east of Y 864 000.
  const TPolygon cut{{345000, 860000}, {355000, 862000}, {350000, 870000}};
  TOrkResult r = GenerateOrk(cut, p);
  EXPECT_EQ(r.Error, kNotEov);
  EXPECT_TRUE(r.OrkLines.empty());
  EXPECT_TRUE(r.Records.empty());
  // A vertex outside the range.
  EXPECT_EQ(GenerateOrk({{250000, 650000}, {250000, 383000}, {251000, 650000}}, p).Error, kNotEov);
  // Crosses only: no sheet numbers, no refusal.
  p.Szh = false;
  EXPECT_TRUE(GenerateOrk(cut, p).Error.empty());
}

// A typo far outside the EOV range is refused before any walk, in both modes; a large area asks
// with its count first, and a No makes nothing.
TEST(Grid, OutOfRangeRefusedAndLargeAreasAsked) {
  const TPolygon typo{{248926.297, 644381.263}, {248926.297, 6500000}, {249926.297, 644381.263}};
  for (bool szh : {false, true}) {
    ScriptedUiPort port;
    UiPortScope scope(port);
    TOrkParams p;
    p.ScaleIndex = 9;
    p.Szh = szh;
    TOrkResult r = GenerateOrk(typo, p);
    EXPECT_EQ(r.Error, kNotEov) << szh;
    EXPECT_TRUE(r.OrkLines.empty());
    EXPECT_TRUE(port.shown.empty());
  }

  TOrkParams p;
  p.ScaleIndex = 3;
  EXPECT_EQ(EstimatedCrosses(Around(648100, 248100, 653900, 251900), p), 35);  // the walk's 7 x 5 points
  p.Szh = true;
  EXPECT_EQ(EstimatedCrosses(Around(648100, 248100, 653900, 251900), p), 48);  // the sheet 65-213 and a row each way
  EXPECT_EQ(OrkLimitQuestion(16816801),
            "A terület határoló téglalapja alapján akár 16 816 801 őrkereszt is keletkezhet. Biztosan elkészíti őket?");

  // A sliver across 12.6 km at 1:125: a box of about a million grid points, few crosses inside.
  const TPolygon sliver{{200000, 650000}, {212600, 662600}, {212590, 662600}};
  p = TOrkParams{};
  p.ScaleIndex = 9;
  const int64_t n = EstimatedCrosses(sliver, p);
  EXPECT_EQ(n, 1010 * 1010);
  for (bool yes : {false, true}) {
    ScriptedUiPort port;
    UiPortScope scope(port);
    port.answers = {yes};
    TOrkResult r = GenerateOrk(sliver, p);
    EXPECT_EQ(port.Texts(MsgKind::Question), std::vector<std::string>{OrkLimitQuestion(n)});
    EXPECT_EQ(r.Cancelled, !yes);
    EXPECT_TRUE(r.Error.empty());
    if (yes) {
      EXPECT_GT(r.Crosses, 0);
      EXPECT_LT(r.Crosses, 1000);
    } else {
      EXPECT_TRUE(r.OrkLines.empty());
      EXPECT_TRUE(r.Records.empty());
    }
  }
  // At or below the limit nothing is asked.
  ScriptedUiPort port;
  UiPortScope scope(port);
  EXPECT_TRUE(GenerateOrk(Around(650000, 250000, 650500, 250500), p).Error.empty());
  EXPECT_TRUE(port.shown.empty());
}

TEST(Grid, CancelledWalkGivesNothing) {
  TOrkParams p;
  p.ScaleIndex = 9;
  int calls = 0;
  TOrkResult r = GenerateOrk(Around(650000, 250000, 650500, 250500), p, [&](int64_t, int64_t) { return ++calls < 3; });
  EXPECT_TRUE(r.Cancelled);
  EXPECT_TRUE(r.OrkLines.empty());
}

TEST(Grid, OrkFileIsCp1250WithCrLf) {
  fs::path dir = TempDir("ork");
  WriteOrkFile(dir / "a.ork", {"1 Kovandor [Őrkereszt/Szelvény]", "30  1"});
  std::ifstream in(dir / "a.ork", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(bytes, "1 Kovandor [\xD5rkereszt/Szelv\xE9ny]\r\n30  1\r\n");
  fs::remove_all(dir);
}

}  // namespace
