#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <fstream>

#include <unistd.h>

#include "calc/terulet.h"
#include "common/datetime.h"
#include "common/errors.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/hibahatar.h"
#include "core/kvdr.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"

namespace fs = std::filesystem;

namespace {

struct AreaJob {
  kv::TJkv jkv;
  kv::TKoordList koord;
  kv::TOptions opt;
  kv::THibahatar limits;
  kv::TNaplo log;
  kv::TTajPolEnv env{jkv, koord, opt, limits, log, 0, {}, [] { return 46000.5; }, [] { return 46000.0; }};
  kv::ScriptedUiPort port;
  kv::UiPortScope scope{port};
  fs::path dir = fs::temp_directory_path() / ("kv_ter_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::path kvdr = dir / "munka.kvdr";

  AreaJob() {
    fs::create_directories(dir);
    opt.Maxtiz = 2;
  }
  ~AreaJob() { fs::remove_all(dir); }
  void Point(const std::string& psz, double y, double x, const std::string& jel = "") {
    kv::TKoord p;
    p.Psz = psz;
    p.Y = y;
    p.X = x;
    p.Jel = jel;
    koord.Append(p);
  }
  void Shape(const std::string& name, std::vector<std::pair<double, double>> corners) {
    std::vector<std::string> names;
    for (size_t i = 0; i < corners.size(); ++i) {
      const std::string psz = name + "_" + std::to_string(i + 1);
      Point(psz, corners[i].first, corners[i].second);
      names.push_back(psz);
    }
    kv::SaveAreaTo(kvdr, name, names);
  }
};

TEST(Area, WorkedShapes) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> corners;
    double area;
  };
  const std::vector<Case> cases{
      {"square", {{0, 0}, {0, 10}, {10, 10}, {10, 0}}, 100},
      {"square reversed", {{10, 0}, {10, 10}, {0, 10}, {0, 0}}, 100},
      {"house", {{100, 100}, {140, 100}, {140, 130}, {120, 150}, {100, 130}}, 1600},
      {"triangle", {{0, 0}, {5, 0}, {0, 5}}, 12.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AreaJob j;
    j.Shape("A", c.corners);
    kv::TAreaShapes shapes(j.kvdr);
    shapes.Refresh();
    kv::TAreaResult r = kv::ComputeArea(j.env, "A", *shapes.Find("A"), false);
    EXPECT_TRUE(r.Ok);
    EXPECT_DOUBLE_EQ(r.Area, c.area);
    EXPECT_EQ(j.log.Count(4), 0);
  }
}

TEST(Area, RoundingIsHalfToEven) {
  for (auto [v, want] : std::vector<std::pair<double, double>>{{12.5, 12}, {13.5, 14}, {0.5, 0}, {2.4999, 2}, {-2.5, -2}})
    EXPECT_EQ(kv::RoundHalfEven(v), want) << v;
}

// Millimetre corners at national-grid size: the area is exact to well below a square millimetre and
// the whole number is the exact area rounded (3.5 is a half and goes to the even 4).
TEST(Area, NationalGridSizeShapesRoundAsTheLogShows) {
  AreaJob j;
  j.opt.Maxtiz = 3;
  j.Shape("T35", {{644381.263, 248926.297}, {644386.263, 248926.297}, {644381.263, 248927.697}});
  j.Shape("T45", {{649892.280, 234737.966}, {649907.280, 234737.966}, {649892.280, 234738.566}});
  kv::TAreaShapes shapes(j.kvdr);
  shapes.Refresh();
  EXPECT_NEAR(kv::ComputeArea(j.env, "T35", *shapes.Find("T35"), false).Area, 3.5, 1e-8);
  EXPECT_NEAR(kv::ComputeArea(j.env, "T45", *shapes.Find("T45"), false).Area, 4.5, 1e-8);
  kv::ComputeAndLogAreas(j.env, shapes, {"T35", "T45"});
  const auto& l = j.log.Lines(4);
  auto areaLine = [](const char* label, const char* area, const char* rounded) {
    return kv::PadRight(label, 10) + std::string(20 - std::strlen(area), ' ') + area +
           std::string(20 - std::strlen(rounded), ' ') + rounded;
  };
  EXPECT_EQ(l[10], areaLine(" Terület:", "3.5000000", "4"));
  EXPECT_EQ(l[21], areaLine(" Terület:", "4.5000000", "4"));
  EXPECT_EQ(l[l.size() - 4], areaLine("T35", "3.5000000", "4"));
  EXPECT_EQ(l[l.size() - 3], areaLine("T45", "4.5000000", "4"));
  EXPECT_EQ(l.back(), areaLine(" Összesen:", "8.0000000", "8"));

  // One shape turned through every quadrant and moved to national-grid size keeps its area.
  const std::vector<std::pair<double, double>> house{{0, 0}, {40, 0}, {40, 30}, {20, 50}, {0, 30}};
  for (int q = 0; q < 8; ++q) {
    const double a = q * 0.25 * std::numbers::pi + 0.1, c = std::cos(a), sn = std::sin(a);
    std::vector<std::pair<double, double>> moved;
    for (auto [y, x] : house) moved.emplace_back(650123.456 + c * y - sn * x, 240654.321 + sn * y + c * x);
    AreaJob k;
    k.Shape("H", moved);
    kv::TAreaShapes hs(k.kvdr);
    hs.Refresh();
    EXPECT_NEAR(kv::ComputeArea(k.env, "H", *hs.Find("H"), false).Area, 1600, 1e-6) << q;
  }
}

std::string W20(const std::string& t) { return std::string(20 - t.size(), ' ') + t; }

// Exact halves of large areas, typed in millimetres at national-grid size: the whole number goes
// to the even neighbour and the shown value is the exact half. The areas are worked out by hand
// from the typed decimals (twice the area in square millimetres, halved).
TEST(Area, ExactHalvesOfLargeAreasGoToTheEvenNeighbour) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> corners;
    const char* shown;
    double whole;
  };
  const std::vector<Case> cases{
      // 12 m x 1180 m strip: 2A = 14155 m^2 exactly.
      {"strip", {{565503.403, 267036.077}, {565515.384, 267037.994}, {565500.772, 268217.110}}, "7077.5000000", 7078},
      // 1001 m x 250 m - 0.5 m^2: rectangles of 250 250.5 and 250 249.5 by 0.001 m steps.
      {"rect odd", {{650000.000, 240000.000}, {650250.000, 240000.000}, {650250.000, 241002.002}, {650000.000, 241002.002}},
       "250500.5000000", 250500},
      {"rect even", {{650000.000, 240000.000}, {650250.000, 240000.000}, {650250.000, 241002.006}, {650000.000, 241002.006}},
       "250501.5000000", 250502},
      // A right triangle of legs 1000.001 and 999.999 (2A = 999999.999999 m^2), reversed order.
      {"triangle", {{700000.000, 200000.000}, {700000.000, 200999.999}, {701000.001, 200000.000}},
       "499999.9999995", 500000},
      // 10^6 m^2 and a half: 2000 x 500.00025 is off the millimetre grid, so 2000.001 x 500.
      {"half square km", {{600000.000, 100000.000}, {602000.001, 100000.000}, {602000.001, 100500.000}, {600000.000, 100500.000}},
       "1000000.5000000", 1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AreaJob j;
    j.opt.Maxtiz = 3;
    j.Shape("A", c.corners);
    kv::TAreaShapes shapes(j.kvdr);
    shapes.Refresh();
    kv::TAreaResult r = kv::ComputeArea(j.env, "A", *shapes.Find("A"), true);
    ASSERT_TRUE(r.Ok);
    EXPECT_TRUE(r.Exact);
    EXPECT_EQ(kv::AreaValueText(r, 0, 7), c.shown);
    EXPECT_EQ(kv::WholeArea(r), c.whole);
    const std::string rounded = kv::RealToText(20, 0, c.whole);
    EXPECT_EQ(j.log.Lines(4).back(), kv::PadRight(" Terület:", 10) + W20(c.shown) + rounded);
  }
  // Typed to the tenth of a millimetre and a half of 10^5 m^2: 2A = 200001 m^2.
  AreaJob j;
  j.Shape("B", {{650000.0000, 240000.0000}, {650200.0002, 240000.0000}, {650200.0002, 240500.0000},
                {650000.0000, 240500.0000}});
  j.Shape("C", {{650000.0000, 250000.0000}, {650001.0000, 250000.0000}, {650001.0000, 250001.0000}});
  kv::TAreaShapes shapes(j.kvdr);
  shapes.Refresh();
  kv::TAreaResult b = kv::ComputeArea(j.env, "B", *shapes.Find("B"), false);
  kv::TAreaResult c = kv::ComputeArea(j.env, "C", *shapes.Find("C"), false);
  EXPECT_EQ(kv::AreaValueText(b, 0, 5), "100000.10000");
  EXPECT_EQ(kv::WholeArea(b), 100000);
  EXPECT_EQ(kv::AreaValueText(c, 0, 5), "0.50000");
  EXPECT_EQ(kv::WholeArea(c), 0);
  // The totals' value is the exact sum; the rounded total the sum of the whole numbers.
  kv::ComputeAndLogAreas(j.env, shapes, {"B", "C"});
  EXPECT_EQ(j.log.Lines(4).back(), kv::PadRight(" Összesen:", 10) + W20("100000.60000") +
                                        kv::RealToText(20, 0, 100000));
}

// A coordinate no number can hold leaves the shape without an area, named in the message.
TEST(Area, NonFiniteOrHugeCoordinatesHaveNoArea) {
  AreaJob j;
  j.Shape("OK", {{0, 0}, {0, 10}, {10, 10}});
  j.Shape("NAN", {{0, 0}, {std::nan(""), 10}, {10, 10}});
  j.Shape("INF", {{0, 0}, {0, HUGE_VAL}, {10, 10}});
  j.Shape("BIG", {{0, 0}, {1e308, 1}, {10, 1e308}});
  kv::TAreaShapes shapes(j.kvdr);
  shapes.Refresh();
  for (const char* bad : {"NAN", "INF", "BIG"}) {
    kv::TAreaResult r = kv::ComputeArea(j.env, bad, *shapes.Find(bad), true);
    EXPECT_FALSE(r.Ok) << bad;
    EXPECT_EQ(r.Unusable, std::string(bad) + "_2");
  }
  EXPECT_EQ(j.log.Count(4), 0);
  EXPECT_EQ(kv::SumAreas(j.env, shapes, {"OK", "NAN", "INF", "BIG"}), 50);
  kv::ComputeAndLogAreas(j.env, shapes, {"OK", "NAN"});
  ASSERT_EQ(j.port.Texts(kv::MsgKind::Error).size(), 1u);
  EXPECT_NE(j.port.Texts(kv::MsgKind::Error)[0].find("NAN: a(z) NAN_2 pont koordinátája nem véges vagy túl nagy szám"),
            std::string::npos);
  for (std::string_view line : j.log.Lines(4)) {
    EXPECT_EQ(line.find("nan"), std::string::npos) << line;
    EXPECT_EQ(line.find("inf"), std::string::npos) << line;
  }
}

TEST(Area, BlocksAndTotalsAgainstFixture) {
  AreaJob j;
  j.koord.Clear();
  j.Point("1", 0, 0, "K");
  j.Point("2", 5, 0);
  j.Point("3", 0, 5);
  j.Point("4", 9, 0);
  j.Point("5", 0, 3);
  kv::SaveAreaTo(j.kvdr, "T1", {"1", "2", "3"});
  kv::SaveAreaTo(j.kvdr, "T2", {"1", "4", "5"});
  kv::TAreaShapes shapes(j.kvdr);
  shapes.Refresh();
  kv::ComputeAndLogAreas(j.env, shapes, {"T1", "T2"});
  std::ifstream in(std::string(KV_TEST_DATA) + "/calc/terulet_log.txt");
  ASSERT_TRUE(in);
  std::vector<std::string> want;
  for (std::string line; std::getline(in, line);)
    want.push_back(line == "<now>" ? kv::FormatDateTime(46000.5) : line);
  const auto& got = j.log.Lines(4);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
  EXPECT_TRUE(j.port.shown.empty());

  // One shape: its block and no totals.
  j.log.ClearPage(4);
  kv::ComputeAndLogAreas(j.env, shapes, {"T1"});
  EXPECT_EQ(j.log.Count(4), 11);
  EXPECT_EQ(j.log.Lines(4).back().rfind(" Terület:", 0), 0u);
}

TEST(Area, MissingPointOrEmptyShapeHasNoArea) {
  AreaJob j;
  j.Shape("SQ", {{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  j.Shape("TR", {{0, 0}, {5, 0}, {0, 5}});
  kv::SaveAreaTo(j.kvdr, "GAP", {"SQ_1", "NINCS", "SQ_3", "MEG"});
  kv::SaveAreaTo(j.kvdr, "URES", {});
  kv::TAreaShapes shapes(j.kvdr);
  shapes.Refresh();
  EXPECT_DOUBLE_EQ(kv::SumAreas(j.env, shapes, {"SQ", "GAP", "URES", "TR", "unknown"}), 112.5);
  kv::TAreaResult r = kv::ComputeArea(j.env, "GAP", *shapes.Find("GAP"), true);
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Missing, "NINCS");
  EXPECT_EQ(j.log.Count(4), 0);

  kv::ComputeAndLogAreas(j.env, shapes, {"GAP", "SQ", "URES", "TR"});
  const auto& lines = j.log.Lines(4);
  EXPECT_EQ(lines.back(), kv::PadRight(" Összesen:", 10) + "           112.50000                 112");  // SQ, TR
  ASSERT_EQ(j.port.Texts(kv::MsgKind::Error).size(), 1u);
  const std::string msg = j.port.Texts(kv::MsgKind::Error)[0];
  EXPECT_NE(msg.find("GAP: a(z) NINCS pont"), std::string::npos) << msg;
  EXPECT_NE(msg.find("URES:"), std::string::npos) << msg;
  EXPECT_EQ(msg.find("SQ:"), std::string::npos) << msg;

  double y, x;
  EXPECT_TRUE(kv::GetShapeCentre(j.env, *shapes.Find("GAP"), y, x));  // the found points only
  EXPECT_DOUBLE_EQ(y, 5);
  EXPECT_DOUBLE_EQ(x, 5);
  EXPECT_FALSE(kv::GetShapeCentre(j.env, {"X", "Y"}, y, x));
}

TEST(Area, ShapesAreParsedAgainOnlyWhenTheFileChanged) {
  AreaJob j;
  j.Shape("A", {{0, 0}, {0, 10}, {10, 10}});
  kv::TAreaShapes shapes(j.kvdr);
  EXPECT_TRUE(shapes.Refresh());
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(shapes.Refresh());
  EXPECT_EQ(shapes.Parses(), 1);
  kv::SaveAreaTo(j.kvdr, "B", {"A_1", "A_2", "A_3"});
  shapes.Invalidate();  // our own write
  EXPECT_TRUE(shapes.Refresh());
  ASSERT_NE(shapes.Find("B"), nullptr);
  // Another program's write shows in the file's time.
  fs::last_write_time(j.kvdr, fs::last_write_time(j.kvdr) + std::chrono::seconds(2));
  EXPECT_TRUE(shapes.Refresh());
  EXPECT_EQ(shapes.Parses(), 3);
}

TEST(Area, KeysThatWouldBreakTheDrawingFileAreRefused) {
  AreaJob j;
  for (const std::string bad : {"a=b", "two\nlines", "tab\there", "[sec", ";note", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(kv::KvdrKeyRefusal(bad).empty());
    EXPECT_THROW(kv::SaveAreaTo(j.kvdr, bad, {"1", "2", "3"}), kv::FormatError);
    EXPECT_THROW(kv::SaveTraverseTo(j.kvdr, bad, 0, 0, 0, {"1", "2"}), kv::FormatError);
  }
  EXPECT_FALSE(fs::exists(j.kvdr));
  for (const std::string good : {"Kert 1", "ház[2]", "12;3", "Árok"}) {
    EXPECT_TRUE(kv::KvdrKeyRefusal(good).empty()) << good;
    kv::SaveAreaTo(j.kvdr, good, {"1", "2", "3"});
  }
  EXPECT_EQ(kv::ReadKvdr(j.kvdr).Areas.size(), 4u);
}

}  // namespace

namespace {

// The exact area of the stored doubles, shown with the given decimals (the last one half to
// even), worked out apart from the code: every Y is a whole number of 2^-ky metres and every X of
// 2^-kx metres (checked), so twice the fan sum is a whole number of 2^-(ky+kx) square metres,
// taken in 128-bit integers, and its digits come by long division.
std::string ExactAreaText(const std::vector<std::pair<double, double>>& c, int ky, int kx, int decimals) {
  using i128 = __int128;
  using u128 = unsigned __int128;
  std::vector<i128> y, x;
  for (auto [a, b] : c) {
    const double sy = std::ldexp(a, ky), sx = std::ldexp(b, kx);
    EXPECT_EQ(sy, std::trunc(sy)) << a;
    EXPECT_EQ(sx, std::trunc(sx)) << b;
    EXPECT_LT(std::fabs(sy), 0x1p100);
    EXPECT_LT(std::fabs(sx), 0x1p100);
    y.push_back(static_cast<i128>(sy));
    x.push_back(static_cast<i128>(sx));
  }
  i128 s = 0;
  for (size_t i = 1; i < c.size(); ++i) {
    i128 a, b;
    EXPECT_FALSE(__builtin_mul_overflow(y[i] - y[0], x[i - 1] - x[0], &a));
    EXPECT_FALSE(__builtin_mul_overflow(y[i - 1] - y[0], x[i] - x[0], &b));
    s += a - b;
  }
  const u128 twice = s < 0 ? u128(-s) : u128(s);
  const int f = ky + kx + 1;  // the area is twice / 2^f
  EXPECT_LE(f, 120);
  const u128 mask = (u128(1) << f) - 1;
  u128 n = twice >> f, rest = twice & mask;
  for (int k = 0; k < decimals; ++k) {
    rest *= 10;
    n = n * 10 + (rest >> f);
    rest &= mask;
  }
  const u128 half = u128(1) << (f - 1);
  if (rest > half || (rest == half && (n & 1))) ++n;
  std::string t;
  do {
    t.insert(t.begin(), char('0' + int(n % 10)));
    n /= 10;
  } while (n != 0);
  if (decimals > 0) {
    if (t.size() <= size_t(decimals)) t.insert(0, size_t(decimals) + 1 - t.size(), '0');
    t.insert(t.size() - size_t(decimals), 1, '.');
  }
  return t;
}

// The crossing of lines a-b and c-d, as a computation of the program finds a corner.
std::pair<double, double> Cross(std::pair<double, double> a, std::pair<double, double> b, std::pair<double, double> c,
                                std::pair<double, double> d) {
  const double ry = b.first - a.first, rx = b.second - a.second;
  const double sy = d.first - c.first, sx = d.second - c.second;
  const double t = ((c.first - a.first) * sx - (c.second - a.second) * sy) / (ry * sx - rx * sy);
  return {a.first + t * ry, a.second + t * rx};
}

}  // namespace

// Corners that the program itself intersected carry every bit of their doubles: the area shown is
// that of the stored corners in its last decimal, whatever their decimals.
TEST(Area, IntersectedCornersShowTheExactAreaOfTheStoredCorners) {
  uint64_t seed = 12345;
  auto next = [&seed](double span) {  // millimetres in [0, span)
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>((seed >> 20) % static_cast<uint64_t>(span * 1000)) / 1000;
  };
  int checked = 0;
  for (int k = 0; k < 40; ++k) {
    SCOPED_TRACE(k);
    AreaJob j;
    j.opt.Maxtiz = 3;
    const double y0 = 650000 + 37 * k, x0 = 240000 + 23 * k;
    // Four boundary lines, each through two typed millimetre points, crossed in turn.
    std::vector<std::pair<std::pair<double, double>, std::pair<double, double>>> lines{
        {{y0 - 50 + next(3), x0}, {y0 - 50 + next(3), x0 + 300}},
        {{y0, x0 + 250 + next(3)}, {y0 + 300, x0 + 250 + next(3)}},
        {{y0 + 280 + next(3), x0 + 300}, {y0 + 280 + next(3), x0}},
        {{y0 + 300, x0 - 40 + next(3)}, {y0, x0 - 40 + next(3)}}};
    std::vector<std::pair<double, double>> corners;
    for (size_t i = 0; i < 4; ++i) {
      const auto& a = lines[i];
      const auto& b = lines[(i + 1) % 4];
      corners.push_back(Cross(a.first, a.second, b.first, b.second));
    }
    // One corner typed with twelve decimals, as a copied computed value would be.
    corners[2].first = std::strtod(kv::RealToText(0, 12, corners[2].first).c_str(), nullptr);
    for (auto [y, x] : corners) {
      ASSERT_GE(y, 524288.0);  // Y in [2^19, 2^20): whole numbers of 2^-33 m
      ASSERT_LT(y, 1048576.0);
      ASSERT_GE(x, 131072.0);  // X in [2^17, 2^18): whole numbers of 2^-35 m
      ASSERT_LT(x, 262144.0);
    }
    j.Shape("P", corners);
    kv::TAreaShapes shapes(j.kvdr);
    shapes.Refresh();
    const kv::TAreaResult r = kv::ComputeArea(j.env, "P", *shapes.Find("P"), true);
    ASSERT_TRUE(r.Ok);
    const std::string want = ExactAreaText(corners, 33, 35, 7);
    EXPECT_EQ(kv::AreaValueText(r, 0, 7), want);
    EXPECT_EQ(kv::AreaValueText(r, 0, 15), ExactAreaText(corners, 33, 35, 15));
    const std::string head = kv::PadRight(" Terület:", 10) + W20(want);
    EXPECT_EQ(j.log.Lines(4).back().substr(0, head.size()), head);
    EXPECT_NEAR(r.Area, std::strtod(want.c_str(), nullptr), 1e-6);
    ++checked;
  }
  EXPECT_EQ(checked, 40);
}

// Decimals past the ninth make no typed decimal: the area is that of the stored doubles, and the
// whole number is that exact area rounded.
TEST(Area, CoordinatesWithMoreThanNineDecimalsAreTakenAsStored) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> corners;
    int ky, kx;
  };
  const std::vector<Case> cases{
      // Twice the area is 1.0000000015 - 5 * 0.0000000003 = 1 in decimals; the doubles fall beside it.
      {"ten decimals", {{0, 0}, {0.0000000003, 1}, {1.0000000015, 5}}, 84, 0},
      // 12.5 m^2 from corners with eleven and twelve decimals.
      {"twelve decimals", {{0, 0}, {5.00000000001, 0}, {0.000000000002, 5}}, 91, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AreaJob j;
    j.opt.Maxtiz = 3;
    j.Shape("A", c.corners);
    kv::TAreaShapes shapes(j.kvdr);
    shapes.Refresh();
    const kv::TAreaResult r = kv::ComputeArea(j.env, "A", *shapes.Find("A"), true);
    ASSERT_TRUE(r.Ok);
    EXPECT_FALSE(r.Exact);
    const std::string shown = ExactAreaText(c.corners, c.ky, c.kx, 7);
    EXPECT_EQ(kv::AreaValueText(r, 0, 7), shown);
    EXPECT_EQ(kv::AreaValueText(r, 0, 30), ExactAreaText(c.corners, c.ky, c.kx, 30));
    const double whole = std::strtod(ExactAreaText(c.corners, c.ky, c.kx, 0).c_str(), nullptr);
    EXPECT_EQ(kv::WholeArea(r), whole);
    EXPECT_EQ(j.log.Lines(4).back(), kv::PadRight(" Terület:", 10) + W20(shown) + kv::RealToText(20, 0, whole));
  }
  // The first shape's value, exactly: (1.0000000015 - 5 * 0.0000000003) / 2 of the doubles.
  AreaJob j;
  j.Shape("A", cases[0].corners);
  kv::TAreaShapes shapes(j.kvdr);
  shapes.Refresh();
  EXPECT_EQ(kv::AreaValueText(kv::ComputeArea(j.env, "A", *shapes.Find("A"), false), 0, 7), "0.5000000");
}

// Totals of a typed shape and a computed one: the exact sum of both.
TEST(Area, TotalsOfTypedAndComputedShapesAreExact) {
  AreaJob j;
  j.opt.Maxtiz = 3;
  j.Shape("T", {{0, 0}, {5, 0}, {0, 5}});                                   // 12.5 typed
  j.Shape("C", {{0, 0}, {0.0000000003, 1}, {1.0000000015, 5}});             // about 0.5, stored doubles
  kv::TAreaShapes shapes(j.kvdr);
  shapes.Refresh();
  const kv::TAreaResult t = kv::ComputeArea(j.env, "T", *shapes.Find("T"), false);
  const kv::TAreaResult c = kv::ComputeArea(j.env, "C", *shapes.Find("C"), false);
  const kv::TAreaResult sum = kv::SumAreaResults({t, c});
  // 12.5 + the exact fraction: the digits past 12 are those of the second area.
  const std::string second = ExactAreaText({{0, 0}, {0.0000000003, 1}, {1.0000000015, 5}}, 84, 0, 25);
  ASSERT_EQ(second.substr(0, 2), "0.");
  const std::string total = kv::AreaValueText(sum, 0, 25);
  EXPECT_EQ(total.substr(0, 3), second[2] == '5' ? "13." : "12.");
  EXPECT_EQ(total.substr(3), second[2] == '5' ? "0" + second.substr(3) : "9" + second.substr(3));
}

namespace {

// The fewest binary places k that make every value a whole number of 2^-k.
int BinaryPlaces(std::initializer_list<double> values) {
  for (int k = 0; k < 200; ++k) {
    bool whole = true;
    for (double v : values) whole = whole && std::ldexp(v, k) == std::trunc(std::ldexp(v, k));
    if (whole) return k;
  }
  return -1;
}

}  // namespace

// Every printed figure is the exact area rounded: right triangles (0, 0), (a, 0), (0, b) whose
// area a·b/2 lies within 1e-9 of a boundary of the whole number or of the seventh decimal, in
// typed decimals and in doubles of more places. The truth is the exact product of the doubles.
TEST(Area, FiguresNearARoundingBoundaryAreTheExactAreaRounded) {
  struct Case {
    const char* name;
    double a, b;
    int maxtiz;
  };
  const std::vector<Case> cases{
      {"3.49999996 shown as 3.5000000", 7, 0.999999988571429, 3},
      {"0.54 shown as 0.5", 1.0800000000001, 1, 0},
      {"typed 3.5000000005", 7.000000001, 1, 3},
      {"typed 3.4999999995", 6.999999999, 1, 3},
      {"typed 12.499999999", 24.999999998, 1, 3},
      {"12.5000000000001", 25.0000000000002, 1, 3},
      {"a hair above a half", 1, std::nextafter(1.0, 2.0), 3},
      {"a hair below a half", 1, std::nextafter(1.0, 0.0), 3},
      {"1234.5 and one unit more", std::nextafter(2469.0, 3000.0), 1, 3},
      {"1234.5 and one unit less", std::nextafter(2469.0, 0.0), 1, 3},
      {"1234.5 exactly", 2469, 1, 3},
      {"seventh decimal, above", 2.0000001000000002, 1, 3},
      {"seventh decimal, below", 2.0000000999999998, 1, 3},
      {"third decimal at Maxtiz 1, above", 2.0010000000000003, 3.0000000000000004, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AreaJob j;
    j.opt.Maxtiz = c.maxtiz;
    const std::vector<std::pair<double, double>> corners{{0, 0}, {c.a, 0}, {0, c.b}};
    j.Shape("A", corners);
    kv::TAreaShapes shapes(j.kvdr);
    shapes.Refresh();
    const kv::TAreaResult r = kv::ComputeArea(j.env, "A", *shapes.Find("A"), true);
    ASSERT_TRUE(r.Ok);
    const int ky = BinaryPlaces({c.a}), kx = BinaryPlaces({c.b});
    const int dec = 2 * c.maxtiz + 1;
    const std::string shown = ExactAreaText(corners, ky, kx, dec);
    const double whole = std::strtod(ExactAreaText(corners, ky, kx, 0).c_str(), nullptr);
    EXPECT_EQ(kv::WholeArea(r), whole);
    EXPECT_EQ(j.log.Lines(4).back(), kv::PadRight(" Terület:", 10) + W20(shown) + kv::RealToText(20, 0, whole));
  }
  // The two reported: 3.49999996 is 3, 0.54 is 1.
  AreaJob j;
  j.opt.Maxtiz = 3;
  j.Shape("T", {{0, 0}, {7, 0}, {0, 0.999999988571429}});
  j.Shape("K", {{0, 0}, {1.0800000000001, 0}, {0, 1}});
  kv::TAreaShapes shapes(j.kvdr);
  shapes.Refresh();
  kv::ComputeAndLogAreas(j.env, shapes, {"T"});
  EXPECT_EQ(j.log.Lines(4).back(), kv::PadRight(" Terület:", 10) + W20("3.5000000") + W20("3"));
  j.opt.Maxtiz = 0;
  kv::ComputeAndLogAreas(j.env, shapes, {"T", "K"});
  const auto& l = j.log.Lines(4);
  EXPECT_EQ(l[l.size() - 4], kv::PadRight("T", 10) + W20("3.5") + W20("3"));
  EXPECT_EQ(l[l.size() - 3], kv::PadRight("K", 10) + W20("0.5") + W20("1"));
  EXPECT_EQ(l.back(), kv::PadRight(" Összesen:", 10) + W20("4.0") + W20("4"));
  // The running sums, from the exact sum too: 3.49999996 + 0.54000000000005.
  EXPECT_EQ(kv::AreaValueText(kv::SumAreaResult(j.env, shapes, {"T", "K"}), 0, 7), "4.0400000");
}
