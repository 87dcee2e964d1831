#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>

#include "adjust/trafo.h"
#include "adjust/wgseov.h"
#include "adjust/wgseovpages.h"
#include "common/angutils.h"
#include "common/atomicfile.h"
#include "common/errors.h"
#include "common/uiport.h"
#include "common/zstream.h"
#include "jengine/jengine.h"
#include "kvvetulet/kvvetulet.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

double R3(double v) { return std::round(v * 1000) / 1000; }

struct Wgs : ::testing::Test {
  void SetUp() override {
    dir = fs::path(testing::TempDir()) /
          ("wgseov_" + std::to_string(::getpid()) + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
    j.Connect();
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  }
  fs::path dir;
  ScriptedUiPort port;
  UiPortScope scope{port};
  jengine::TJDLLServer j;
};

void PutD(std::string& b, size_t off, double v) { std::memcpy(&b[off], &v, 8); }

TEST_F(Wgs, WepFixtureAtItsOffsets) {
  std::string b(513, '\0');
  std::memcpy(&b[0], "WGSEOV Parameter File", 21);
  b[22] = 5;
  std::memcpy(&b[23], "a.wep", 5);
  PutD(b, 47, 4100000.5);
  PutD(b, 55, 1400000.25);
  PutD(b, 63, 4650000.125);
  b[71] = 'x';  // the unused rest of the slot travels as it is
  PutD(b, 119, 4100100.5);
  PutD(b, 135, 4650100.5);
  for (int i = 0; i < 9; ++i) PutD(b, 191 + 8 * i, 0.1 * (i + 1));
  for (int i = 0; i < 9; ++i) PutD(b, 263 + 8 * i, -0.1 * (i + 1));
  for (int i = 0; i < 5; ++i) PutD(b, 335 + 8 * i, 0.01 * (i + 1));
  b[375] = 1;
  b[376] = 'Q';
  PutD(b, 505, 45000.75);
  TWgsEovPrm p;
  ASSERT_TRUE(LoadWep(p, Write("a.wep", b)));
  EXPECT_EQ(p.Name, "a.wep");
  EXPECT_EQ(p.S1[1], 1400000.25);
  EXPECT_EQ(p.S2[2], 4650100.5);
  EXPECT_EQ(p.R12[1][2], 0.1 * 6);
  EXPECT_EQ(p.R21[2][0], -0.1 * 7);
  EXPECT_EQ(p.MeanErrors[4], 0.05);
  EXPECT_EQ(p.Kind, 1);
  EXPECT_EQ(p.Date, 45000.75);
  EXPECT_EQ(EncodeWgsEovPrm(p), b);
  SaveWep(p, dir / "b.wep");
  std::ifstream in(dir / "b.wep", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), b);

  // 600 bytes with the right header: the first 513 count.
  TWgsEovPrm q;
  ASSERT_TRUE(LoadWep(q, Write("long.wep", b + std::string(87, '\x7f'))));
  EXPECT_EQ(q.Date, 45000.75);
  // No zero after "File", or too short: refused, the record kept.
  std::string noZero = b;
  noZero[21] = ' ';
  const TWgsEovPrm keep = q;
  EXPECT_FALSE(LoadWep(q, Write("nz.wep", noZero)));
  EXPECT_FALSE(LoadWep(q, Write("short.wep", b.substr(0, 512))));
  EXPECT_EQ(port.Texts(MsgKind::Error), (std::vector<std::string>{kWepInvalid, kWepInvalid}));
  EXPECT_FALSE(LoadWep(q, dir / "missing.wep"));
  EXPECT_EQ(port.shown.size(), 2u);  // a missing file says nothing
  EXPECT_EQ(q.Date, keep.Date);
}

TEST_F(Wgs, SignatureIsReversibleAndPositionDependent) {
  const std::string s = ScrambleSignature("Kovandor");
  ASSERT_EQ(s.size(), 129u);
  EXPECT_NE(s.substr(0, 8), "Kovandor");
  EXPECT_NE(s[1], s[5]);  // the two "o"s
  for (int i = 0; i < 8; ++i) EXPECT_NE(s[size_t(i)], '\0');
  EXPECT_EQ(UnscrambleSignature(s), "Kovandor");
  EXPECT_EQ(UnscrambleSignature(std::string(129, '\0')), "");
  std::string all;
  for (int c = 1; c < 256; ++c) all += char(c);
  EXPECT_EQ(UnscrambleSignature(ScrambleSignature(all.substr(0, 128))), all.substr(0, 128));
}

TEST_F(Wgs, SevenParameterFiles) {
  TSevenPrm p;
  Load7Prm(p, Write("a.par", "52.684\n-71.194 dy\n-13.975\n0.312\n0.1063\n0.3729\n1.0000010191\n"));
  EXPECT_EQ(p.dy, -71.194);
  EXPECT_EQ(p.m, 1.0000010191);
  for (const std::string& t : p.Texts) EXPECT_TRUE(t.empty());
  Load7Prm(p, Write("b.ppr", "1\n2\n3\n4\n5\n6\n1\nY\nX\n\xE1tlag\nx\ny\nmore\n"));
  const auto rows = SevenPrmGridRows(p);
  EXPECT_EQ(rows[6][1], "1");
  EXPECT_EQ(rows[9][1], "átlag");
  EXPECT_EQ(rows[10], (std::array<std::string, 2>{"várható legnagyobb hiba", "y"}));
  EXPECT_EQ(rows[11], (std::array<std::string, 2>{"alkalmazhatóság", "x"}));
  EXPECT_THROW(Load7Prm(p, Write("c.par", "9\n9\n9\nnine\n9\n9\n9\n")), FormatError);
  EXPECT_EQ(p.dx, 1);  // the failed read left the set in use alone
}

// The scale is a factor near 1 (a line saying "ppm" gives the deviation); a decimal comma, a
// number that is not finite or an impossible scale refuses the set, naming the line.
TEST_F(Wgs, ImpossibleSevenParameterSetsRefused) {
  const std::string six = "52.684\n-71.194\n-13.975\n0.312\n0.1063\n0.3729\n";
  struct Case {
    std::string text;
    double m;          // the factor taken; 0 = refused
    std::string why;   // the refusal's end
  } cases[] = {
      {six + "1.0000010191\n", 1.0000010191, ""},
      {six + "0.9996\n", 0.9996, ""},
      {six + "1.0191 ppm\n", 1 + 1.0191e-6, ""},
      {six + "-3.5\tPPM m\n", 1 - 3.5e-6, ""},
      {six + "0\n", 0, "7. sor: a méretarány (0) nem 1 körüli szorzó (legfeljebb 500 ppm eltéréssel); ppm-ben megadva "
                        "a szám után álljon \"ppm\""},
      {six + "1.0191\n", 0, "7. sor: a méretarány (1.0191) nem 1 körüli szorzó"},
      {six + "0.9994\n", 0, "7. sor: a méretarány (0.9994) nem"},
      {six + "600 ppm\n", 0, "7. sor: a méretarány (600) nem"},
      {"52,684\n" + six.substr(7) + "1\n", 0, "1. sor: tizedesvessző a számban (a tizedesjel pont)"},
      {six + "1,5\n", 0, "7. sor: tizedesvessző a számban (a tizedesjel pont)"},
      {"52.684\n-71.194\n-13.975\nnan\n0.1063\n0.3729\n1\n", 0, "4. sor: nem számmal kezdődik"},
      {"52.684\n-71.194\n1e999\n0.312\n0.1063\n0.3729\n1\n", 0, "3. sor: nem számmal kezdődik"},
      // Hexadecimal forms are no decimal numbers: "0x2710" is not 10000 and "0x1p0" is not 1.
      {"0x2710\n-71.194\n-13.975\n0.312\n0.1063\n0.3729\n1\n", 0, "1. sor: nem számmal kezdődik"},
      {"52.684\n-71.194\n-13.975\n0.312\n0.1063\n0.3729\n0x1p0\n", 0, "7. sor: nem számmal kezdődik"},
      {"52.684\n-71.194\n-13.975\n0.312\n0.1063\n0.3729\n\tinf\n", 0, "7. sor: nem számmal kezdődik"},
      {"52.684\n-71.194\n-13.975\n+.312\n0.1063\n0.3729\n1.000001E+00 szorzó\n", 1.000001, ""},
      // Rotations and shifts beyond any datum of the region: a degree typed as seconds, an earth radius.
      {"52.684\n-71.194\n-13.975\n0.312\n3600\n0.3729\n1\n", 0,
       "5. sor: az elforgatás (3600\") nagyobb, mint amit a térség bármely dátuma kíván (legfeljebb 60\"; az "
       "elforgatás ívmásodpercben értendő)"},
      {"52.684\n-71.194\n-13.975\n0.312\n0.1063\n-60.5\n1\n", 0, "6. sor: az elforgatás (-60.5\") nagyobb"},
      {"52.684\n6378137\n-13.975\n0.312\n0.1063\n0.3729\n1\n", 0,
       "2. sor: az eltolás (6378137 m) nagyobb, mint amit a térség bármely dátuma kíván (legfeljebb 10000 m)"},
      {"-10000.01\n-71.194\n-13.975\n0.312\n0.1063\n0.3729\n1\n", 0, "1. sor: az eltolás (-10000.01 m)"},
      {"-10000\n-71.194\n-13.975\n0.312\n0.1063\n-60\n1\n", 1, ""},  // the limits themselves pass
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TSevenPrm p;
    p.dx = 7;
    if (c.m != 0) {
      Load7Prm(p, Write("s.par", c.text));
      EXPECT_DOUBLE_EQ(p.m, c.m);
      EXPECT_EQ(p.dx, c.text[0] == '-' ? -10000 : 52.684);
      continue;
    }
    try {
      Load7Prm(p, Write("s.par", c.text));
      ADD_FAILURE() << "accepted";
    } catch (const FormatError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Hibás 7 paraméteres fájl: s.par, " + c.why, 0), 0u) << e.what();
    }
    EXPECT_EQ(p.dx, 7);  // the set in use stays
  }
}

// A 7-parameter set of the size of the national one.
TSevenPrm Helmert() {
  TSevenPrm s;
  s.dx = 52.684;
  s.dy = -71.194;
  s.dz = -13.975;
  s.rx = 0.312;
  s.ry = 0.1063;
  s.rz = 0.3729;
  s.m = 1 + 1.0191e-6;
  return s;
}

// The rotation of a 7-parameter set, R1(rx) R2(ry) R3(rz).
void SevenRotation(const TSevenPrm& s, double r[3][3]) {
  const double k = std::numbers::pi / 180 / 3600;
  const double a = s.rx * k, b = s.ry * k, c = s.rz * k;
  const double m[3][3] = {
      {std::cos(b) * std::cos(c), std::cos(b) * std::sin(c), -std::sin(b)},
      {std::sin(a) * std::sin(b) * std::cos(c) - std::cos(a) * std::sin(c),
       std::sin(a) * std::sin(b) * std::sin(c) + std::cos(a) * std::cos(c), std::sin(a) * std::cos(b)},
      {std::cos(a) * std::sin(b) * std::cos(c) + std::sin(a) * std::sin(c),
       std::cos(a) * std::sin(b) * std::sin(c) - std::sin(a) * std::cos(c), std::cos(a) * std::cos(b)}};
  std::memcpy(r, m, sizeof m);
}

// WGS84 of an EOV position by the exact inverse of the 7-parameter set (no rounding).
void SevenInverse(const TSevenPrm& s, double y, double x, double h, double w[3]) {
  double r[3][3];
  SevenRotation(s, r);
  double v[3];
  EovToGrs(y, x, h, &v[0], &v[1], &v[2]);
  const double dv[3] = {v[0] - s.dx, v[1] - s.dy, v[2] - s.dz};
  for (int q = 0; q < 3; ++q) w[q] = (r[0][q] * dv[0] + r[1][q] * dv[1] + r[2][q] * dv[2]) / s.m;
}

// Common points made exactly by the 7-parameter set.
TWgsEovPoints FromSeven(const TSevenPrm& s, double y0, double x0, int n) {
  TWgsEovPoints pts;
  for (int i = 0; i < n; ++i) {
    TWgsEovPoint p;
    p.Psz = std::to_string(i + 1);
    p.Y = y0 + 4000 * std::cos(i * 2.1);
    p.X = x0 + 3000 * std::sin(i * 1.3);
    p.H = 100 + 97 * ((i * 37) % 7);
    double w[3];
    SevenInverse(s, p.Y, p.X, p.H, w);
    p.Xw = w[0];
    p.Yw = w[1];
    p.Zw = w[2];
    pts.push_back(p);
  }
  return pts;
}

// Solves the 3x3 system n r = b column by column (Cramer).
void Solve3(const double n[3][3], const double b[3][3], double r[3][3]) {
  auto det = [](const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  const double d = det(n);
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) {
      double m[3][3];
      std::memcpy(m, n, sizeof m);
      for (int i = 0; i < 3; ++i) m[i][row] = b[i][col];
      r[row][col] = det(m) / d;
    }
}

TEST_F(Wgs, FitReproducesASevenParameterSet) {
  const TSevenPrm s = Helmert();
  TWgsEovPoints pts = FromSeven(s, 650000, 200000, 13);
  pts[12].In = 0;
  pts[12].Xw += 0.5;  // a spoiled point, switched off
  TWgsEovPrm prm;
  ASSERT_TRUE(FitParams(j, pts, prm));
  // Inside the area the set gives what the 7 parameters give, within 1 mm, both ways.
  for (const auto& [y, x, h] : {std::tuple{650500.0, 200300.0, 300.0}, {649200.0, 199400.0, 500.0}}) {
    double v[3], w[3];
    SevenInverse(s, y, x, h, w);
    double ey, ex, eh;
    WgsXyzToEov(j, prm, w[0], w[1], w[2], ey, ex, eh);
    EXPECT_NEAR(ey, y, 1e-3);
    EXPECT_NEAR(ex, x, 1e-3);
    EXPECT_NEAR(eh, h, 1e-3);
    EovToWgsXyz(j, prm, y, x, h, v[0], v[1], v[2]);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], w[i], 1e-3);
  }
  // R12 is the least-squares solution on the inputs rounded to millimetres.
  double s1[3] = {0, 0, 0}, s2[3] = {0, 0, 0};
  std::vector<std::array<double, 3>> k1, k2;
  const int in = 12;
  for (int i = 0; i < in; ++i) {
    double v[3];
    EovToGrs(pts[size_t(i)].Y, pts[size_t(i)].X, pts[size_t(i)].H, &v[0], &v[1], &v[2]);
    k1.push_back({R3(pts[size_t(i)].Xw), R3(pts[size_t(i)].Yw), R3(pts[size_t(i)].Zw)});
    k2.push_back({R3(v[0]), R3(v[1]), R3(v[2])});
    for (int q = 0; q < 3; ++q) s1[q] += k1.back()[size_t(q)] / in, s2[q] += k2.back()[size_t(q)] / in;
  }
  double n[3][3] = {}, b[3][3] = {}, r[3][3];
  for (int i = 0; i < in; ++i)
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) {
        n[p][q] += (k1[size_t(i)][size_t(p)] - s1[p]) * (k1[size_t(i)][size_t(q)] - s1[q]);
        b[p][q] += (k1[size_t(i)][size_t(p)] - s1[p]) * (k2[size_t(i)][size_t(q)] - s2[q]);
      }
  Solve3(n, b, r);
  for (int p = 0; p < 3; ++p) {
    EXPECT_NEAR(prm.S1[p], s1[p], 1e-6);
    for (int q = 0; q < 3; ++q) EXPECT_NEAR(prm.R12[p][q], r[p][q], 1e-9) << p << q;
  }
  // The switched-off point has its residuals, the others none to speak of; Dist from the centroid.
  EXPECT_GT(pts[12].Et, 0.1);
  for (int i = 0; i < in; ++i) EXPECT_LT(pts[size_t(i)].Et, 2e-3);
  double yc, xc, hc;
  CentroidEov(prm, yc, xc, hc);
  EXPECT_NEAR(pts[3].Dist, std::hypot(pts[3].Y - yc, pts[3].X - xc), 1e-9);
}

TEST_F(Wgs, FitEdgeCases) {
  TWgsEovPoints pts = FromSeven(Helmert(), 650000, 200000, 5);
  TWgsEovPrm prm;
  prm.Name = "kept";
  // Four marked in: the mean errors are standard deviations with divisor 3.
  pts[4].In = 0;
  ASSERT_TRUE(FitParams(j, pts, prm));
  EXPECT_EQ(prm.Name, "kept");
  double mean = 0, ss = 0;
  for (int i = 0; i < 4; ++i) mean += pts[size_t(i)].Eh / 4;
  for (int i = 0; i < 4; ++i) ss += (pts[size_t(i)].Eh - mean) * (pts[size_t(i)].Eh - mean);
  EXPECT_NEAR(prm.MeanErrors[3], std::sqrt(ss / 3), 1e-12);
  // Three in: nothing changes.
  const TWgsEovPrm before = prm;
  pts[3].In = 0;
  const TWgsEovPoints ptsBefore = pts;
  EXPECT_FALSE(FitParams(j, pts, prm));
  EXPECT_EQ(prm.R12[0][0], before.R12[0][0]);
  EXPECT_EQ(pts[0].Ey, ptsBefore[0].Ey);
  // Points on one line give no set.
  TWgsEovPoints line;
  for (int i = 0; i < 6; ++i) {
    TWgsEovPoint p;
    p.Y = 650000 + 100 * i;
    p.X = 200000 + 50 * i;
    p.H = 100 + 10 * i;
    p.Xw = 4100000 + 10 * i;
    p.Yw = 1400000 + 20 * i;
    p.Zw = 4650000 + 30 * i;
    line.push_back(p);
  }
  EXPECT_FALSE(FitParams(j, line, prm));
  EXPECT_EQ(prm.R12[0][0], before.R12[0][0]);
}

// A common point that no number holds, in or out, is refused by its number before any sentence.
TEST_F(Wgs, FitRefusesANonFiniteCommonPointInOrOut) {
  for (int in : {1, 0})
    for (int field = 0; field < 6; ++field) {
      SCOPED_TRACE(std::to_string(in) + " " + std::to_string(field));
      TWgsEovPoints pts = FromSeven(Helmert(), 650000, 200000, 6);
      pts[5].Psz = "ROSSZ";
      pts[5].In = in;
      double* c[6] = {&pts[5].Y, &pts[5].X, &pts[5].H, &pts[5].Xw, &pts[5].Yw, &pts[5].Zw};
      *c[field] = field % 2 ? INFINITY : std::nan("");
      TWgsEovPrm prm;
      prm.Name = "kept";
      const TWgsEovPoints before = pts;
      try {
        FitParams(j, pts, prm);
        ADD_FAILURE() << "fitted";
      } catch (const FormatError& e) {
        EXPECT_EQ(std::string(e.what()), KozosPontNonFiniteText("ROSSZ"));
      }
      EXPECT_EQ(prm.Name, "kept");
      EXPECT_EQ(pts[0].Ey, before[0].Ey);
    }
}

// A coordinate that is not finite never reaches the engine and never comes back as a result.
TEST_F(Wgs, NonFiniteCoordinatesAndSetsAreRefused) {
  const double nan = std::nan(""), inf = INFINITY;
  const TSevenPrm s = Helmert();
  TWgsEovPrm affine;
  TWgsEovPoints pts = FromSeven(s, 600000, 200000, 6);
  ASSERT_TRUE(FitParams(j, pts, affine));
  auto refuses = [](const std::function<void()>& f, const char* text) {
    try {
      f();
      return false;
    } catch (const FormatError& e) {
      return std::string(e.what()) == text;
    }
  };
  double a = 1, b = 2, c = 3;
  EXPECT_TRUE(refuses([&] { Wgs7ToEov(s, nan, 1419251.6, 4653575.1, a, b, c); }, kWgsEovNonFiniteInput));
  EXPECT_TRUE(refuses([&] { EovToWgs7(j, s, 651234.5, inf, 150, a, b, c); }, kWgsEovNonFiniteInput));
  EXPECT_TRUE(refuses([&] { WgsXyzToEov(j, affine, 4106960.0, nan, 4653575.1, a, b, c); }, kWgsEovNonFiniteInput));
  EXPECT_TRUE(refuses([&] { EovToWgsXyz(j, affine, 651234.5, 201111.1, -inf, a, b, c); }, kWgsEovNonFiniteInput));
  TWgsEovPrm broken = affine;
  broken.R21[1][1] = nan;
  EXPECT_TRUE(refuses([&] { EovToWgsXyz(j, broken, 651234.5, 201111.1, 150, a, b, c); }, kWgsEovNonFiniteResult));
  EXPECT_EQ(a, 1);  // nothing written
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);

  // A wep file holding NaN is refused naming the field.
  TWgsEovPrm saved = affine;
  saved.R12[2][0] = nan;
  const fs::path f = dir / "nan.wep";
  SaveWep(saved, f);
  TWgsEovPrm q;
  q.S1[0] = 5;
  EXPECT_FALSE(LoadWep(q, f));
  EXPECT_EQ(q.S1[0], 5);
  EXPECT_EQ(port.Texts(MsgKind::Error),
            std::vector<std::string>{"Hibás paraméterfájl: nan.wep: a WGS -> EOV forgatómátrix értéke nem véges szám"});
}

TEST_F(Wgs, SevenParameters) {
  TSevenPrm id;  // m = 1, nothing else: WGS84 geocentric taken as GRS67 geocentric
  double y, x, h, gy, gx, gh;
  Wgs7ToEov(id, 4106960.0, 1419251.6, 4653575.1, y, x, h);
  GrsToEov(4106960.0, 1419251.6, 4653575.1, &gy, &gx, &gh);
  EXPECT_EQ(y, gy);
  EXPECT_EQ(x, gx);
  EXPECT_EQ(h, gh);
  const TSevenPrm s = Helmert();
  double w[3];
  EovToWgs7(j, s, 651234.5, 201111.1, 150, w[0], w[1], w[2]);
  Wgs7ToEov(s, w[0], w[1], w[2], y, x, h);
  EXPECT_NEAR(y, 651234.5, 0.01);
  EXPECT_NEAR(x, 201111.1, 0.01);
  EXPECT_NEAR(h, 150, 0.01);
}

// The sentences with their numbers written in, as the engine has always been sent them.
std::string Nums(const double* v, size_t n, int decimals, const char* sep = " ") {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += (i ? sep : "") + JNum(v[i], decimals);
  return s;
}

std::vector<double> Read(jengine::TJDLLServer& j, const char* name) {
  jengine::JValue v;
  EXPECT_EQ(j.Get(name, v), 0) << name;
  return v.Data;
}

TEST_F(Wgs, NumbersSentApartGiveTheResultsOfTheWrittenSentences) {
  const TSevenPrm seven = Helmert();
  TWgsEovPoints pts = FromSeven(seven, 640000, 210000, 9);
  pts[4].In = 0;
  TWgsEovPrm prm;
  ASSERT_TRUE(FitParams(j, pts, prm));
  // The fit: its sentences with the point lists written in give the same set to the last bit.
  std::string k1 = "k1=. 8 3 $ ", k2 = "k2=. 8 3 $ ";
  for (const TWgsEovPoint& p : pts) {
    if (!p.In) continue;
    double w[3] = {p.Xw, p.Yw, p.Zw}, v[3];
    EovToGrs(p.Y, p.X, p.H, &v[0], &v[1], &v[2]);
    k1 += "  " + Nums(w, 3, 3);
    k2 += "  " + Nums(v, 3, 3);
  }
  for (const std::string& sentence : {k1, k2, std::string("sp=. +/ %#"), std::string("s1=. sp k1"),
                                      std::string("s2=. sp k2"), std::string("sk1=. k1-\"1 s1"),
                                      std::string("sk2=. k2-\"1 s2"), std::string("r12=. sk2 %. sk1"),
                                      std::string("r21=. sk1 %. sk2")})
    ASSERT_EQ(j.Do(sentence), 0) << sentence;
  EXPECT_EQ(Read(j, "s1"), std::vector<double>(prm.S1, prm.S1 + 3));
  EXPECT_EQ(Read(j, "s2"), std::vector<double>(prm.S2, prm.S2 + 3));
  EXPECT_EQ(Read(j, "r12"), std::vector<double>(&prm.R12[0][0], &prm.R12[0][0] + 9));
  EXPECT_EQ(Read(j, "r21"), std::vector<double>(&prm.R21[0][0], &prm.R21[0][0] + 9));
  // The set applied both ways and the 7-parameter inverse, over points of every kind of number.
  auto affine = [&](const double r[3][3], const double s1[3], const double s2[3], const double p[3]) {
    for (const std::string& sentence :
         {"r=. 3 3 $ " + Nums(&r[0][0], 9, 8), "s1=. 3 $ " + Nums(s1, 3, 3), "s2=. 3 $ " + Nums(s2, 3, 3),
          "p1=. 1 3 $  " + Nums(p, 3, 3), std::string("sp1=. p1-\"1 s1"), std::string("p2=. s2+\"1 sp1 +/ .* r")})
      EXPECT_EQ(j.Do(sentence), 0) << sentence;
    return Read(j, "p2");
  };
  for (const TWgsEovPoint& p : pts) {
    for (const double dh : {0.0, 0.0005, -1234.5678901}) {
      const double w[3] = {p.Xw + dh, p.Yw - dh, p.Zw + 2 * dh};
      double q[3];
      WgsXyzToEov(j, prm, w[0], w[1], w[2], q[0], q[1], q[2]);
      const std::vector<double> g = affine(prm.R12, prm.S1, prm.S2, w);
      double e[3];
      GrsToEov(g[0], g[1], g[2], &e[0], &e[1], &e[2]);
      EXPECT_EQ(std::vector<double>(q, q + 3), std::vector<double>(e, e + 3));
      double v[3];
      EovToGrs(p.Y + dh, p.X - dh, p.H + dh, &v[0], &v[1], &v[2]);
      EovToWgsXyz(j, prm, p.Y + dh, p.X - dh, p.H + dh, q[0], q[1], q[2]);
      EXPECT_EQ(std::vector<double>(q, q + 3), affine(prm.R21, prm.S2, prm.S1, v));
      // The 7-parameter inverse.
      EovToWgs7(j, seven, p.Y + dh, p.X - dh, p.H + dh, q[0], q[1], q[2]);
      double rm[3][3];
      SevenRotation(seven, rm);
      const double* r = &rm[0][0];
      const double d[3] = {seven.dx, seven.dy, seven.dz};
      for (const std::string& sentence :
           {"r=. 3 3 $  " + Nums(r, 9, 9), "g=. 1 3 $ " + Nums(v, 3, 3), "d=. 1 3 $ " + Nums(d, 3, 3),
            "m=. " + JNum(seven.m, 9), std::string("h=. ((g-d) +/ .* r) % m")})
        EXPECT_EQ(j.Do(sentence), 0) << sentence;
      EXPECT_EQ(std::vector<double>(q, q + 3), Read(j, "h"));
    }
  }
}

// Every number of a set, to the last bit.
std::vector<double> SetNumbers(const TWgsEovPrm& p) {
  std::vector<double> v(p.S1, p.S1 + 3);
  v.insert(v.end(), p.S2, p.S2 + 3);
  v.insert(v.end(), &p.R12[0][0], &p.R12[0][0] + 9);
  v.insert(v.end(), &p.R21[0][0], &p.R21[0][0] + 9);
  return v;
}

TEST_F(Wgs, AutomaticSetsKeptAndIndexedAreThoseOfTheWholeTableRanked) {
  // A regular grid, where many table points lie at the same distance from a position, and a few
  // points off the grid.
  TWgsEovTable table;
  const TSevenPrm seven = Helmert();
  for (int i = 0; i < 150; ++i) {
    TWgsEovBuiltinPoint b;
    b.Psz = "T" + std::to_string(i);
    b.Y = i < 140 ? 600000 + 10000 * (i % 14) : 612345.6 + 7000 * (i - 140);
    b.X = i < 140 ? 150000 + 10000 * (i / 14) : 163456.7 + 3000 * (i - 140);
    b.H = 100 + 37 * ((i * 7) % 11);
    double w[3];
    SevenInverse(seven, b.Y, b.X, b.H, w);
    b.Xw = w[0] + 0.01 * (i % 3);  // not quite one set, so that every fit differs
    b.Yw = w[1];
    b.Zw = w[2] - 0.02 * (i % 5);
    table.push_back(b);
  }
  TWgsEovAutoSets kept(table), each(table, false);
  size_t positions = 0;
  for (double y = 590000; y <= 740000; y += 5000)
    for (double x = 140000; x <= 250000; x += 5000) {
      // On the grid's points, between them (ties of four and of eight) and beyond it.
      ++positions;
      TWgsEovPrm a, b, c;
      const bool ok = FitLocalParams(j, table, c, y, x);
      ASSERT_TRUE(ok);
      ASSERT_EQ(kept.ForEov(j, a, y, x), ok);
      ASSERT_EQ(each.ForEov(j, b, y, x), ok);
      ASSERT_EQ(SetNumbers(a), SetNumbers(c)) << y << " " << x;
      ASSERT_EQ(SetNumbers(b), SetNumbers(c)) << y << " " << x;
      // WGS84 positions: the table's own and between them.
      double w[3];
      SevenInverse(seven, y, x, 150, w);
      ASSERT_TRUE(FitLocalParamsWgs(j, table, c, w[0], w[1], w[2]));
      ASSERT_TRUE(kept.ForWgs(j, a, w[0], w[1], w[2]));
      ASSERT_TRUE(each.ForWgs(j, b, w[0], w[1], w[2]));
      ASSERT_EQ(SetNumbers(a), SetNumbers(c)) << y << " " << x;
      ASSERT_EQ(SetNumbers(b), SetNumbers(c)) << y << " " << x;
    }
  for (const TWgsEovBuiltinPoint& t : table) {
    TWgsEovPrm a, c;
    ASSERT_TRUE(FitLocalParamsWgs(j, table, c, t.Xw, t.Yw, t.Zw));
    ASSERT_TRUE(kept.ForWgs(j, a, t.Xw, t.Yw, t.Zw));
    ASSERT_EQ(SetNumbers(a), SetNumbers(c)) << t.Psz;
  }
  // Neighbouring positions shared their sets; switched off, every position was fitted.
  EXPECT_LT(kept.Fits(), positions);
  EXPECT_EQ(each.Fits(), 2 * positions);
  // The conversions with the sets of a run give what the single conversions give.
  TWgsEovInUse use;
  use.Auto = true;
  use.Table = &table;
  const auto sets = AutoSetsFor(use);
  for (const auto& [y, x] : {std::pair{605000.0, 155000.0}, {655000.0, 175000.0}, {700000.5, 200000.25}}) {
    double a[3], b[3];
    ASSERT_TRUE(EovToWgsInUse(j, use, y, x, 200, a[0], a[1], a[2], sets.get()));
    ASSERT_TRUE(EovToWgsInUse(j, use, y, x, 200, b[0], b[1], b[2]));
    EXPECT_EQ(std::vector<double>(a, a + 3), std::vector<double>(b, b + 3));
    ASSERT_TRUE(WgsToEovInUse(j, use, b[0], b[1], b[2], a[0], a[1], a[2], sets.get()));
    double e[3];
    ASSERT_TRUE(WgsToEovInUse(j, use, b[0], b[1], b[2], e[0], e[1], e[2]));
    EXPECT_EQ(std::vector<double>(a, a + 3), std::vector<double>(e, e + 3));
  }
  // Points on one line give no set, kept or not; too small a table none at all.
  TWgsEovTable line;
  for (int i = 0; i < 10; ++i)
    line.push_back({650000.0 + 100 * i, 200000.0 + 50 * i, 100.0 + 10 * i, 4100000.0 + 10 * i,
                    1400000.0 + 20 * i, 4650000.0 + 30 * i, "L"});
  TWgsEovAutoSets onLine(line);
  TWgsEovPrm prm;
  EXPECT_FALSE(FitLocalParams(j, line, prm, 650000, 150000));
  EXPECT_FALSE(onLine.ForEov(j, prm, 650000, 150000));
  EXPECT_FALSE(onLine.ForEov(j, prm, 650000, 150000));
  TWgsEovTable few(table.begin(), table.begin() + 7);
  TWgsEovAutoSets none(few);
  EXPECT_FALSE(none.ForEov(j, prm, 650000, 150000));
  EXPECT_FALSE(none.ForWgs(j, prm, 4e6, 1e6, 4e6));
  EXPECT_EQ(SetNumbers(prm), SetNumbers(TWgsEovPrm{}));
}

TEST_F(Wgs, GeographicOrGeocentricTriples) {
  double x, y, z, ex, ey, ez;
  WgsTripleToXyz(47.3000, 19.0500, 150, true, x, y, z);
  WgsToEur((47 + 30 / 60.0) * std::numbers::pi / 180, (19 + 5 / 60.0) * std::numbers::pi / 180, 150, &ex, &ey, &ez);
  EXPECT_NEAR(x, ex, 1e-6);
  EXPECT_NEAR(y, ey, 1e-6);
  EXPECT_NEAR(z, ez, 1e-6);
  WgsTripleToXyz(47.5, 19.0833333333, 150, false, x, y, z);
  EXPECT_NEAR(x, ex, 1e-3);
  WgsTripleToXyz(700, 20, 5, true, x, y, z);  // a sum of 720: geocentric as given
  EXPECT_EQ(x, 700);
  EXPECT_EQ(z, 5);
  EXPECT_FALSE(IsGeographic(700, 20));
  EXPECT_TRUE(IsGeographic(700, 19.99));
}

TWgsEovTable Table(int n, double y0 = 600000, double x0 = 150000) {
  TWgsEovTable t;
  for (int i = 0; i < n; ++i) {
    TWgsEovBuiltinPoint b;
    b.Psz = "T" + std::to_string(i);
    b.Y = y0 + 1000 * (i % 40);
    b.X = x0 + 1000 * (i / 40);
    b.H = 100 + 37 * (i % 11);
    EovToGrs(b.Y, b.X, b.H, &b.Xw, &b.Yw, &b.Zw);
    t.push_back(b);
  }
  return t;
}

TEST_F(Wgs, BuiltinTables) {
  TWgsEovTable t = Table(1500);
  t[1450].Y = 700000;  // the nearest point stands past the 1300th
  t[1450].X = 250000;
  t[1450].Psz = "TÁVOLI123456789";
  const fs::path f = Write("d.zlb", ZCompress(EncodeBuiltinPoints(t)));
  const TWgsEovTable back = LoadBuiltinPoints(f);
  ASSERT_EQ(back.size(), 1500u);
  EXPECT_EQ(back[1450].Psz, "TÁVOLI123456");
  TWgsEovPoints near;
  ASSERT_TRUE(FindNearestEov(back, 8, near, 700010, 250010));
  EXPECT_EQ(near[0].Psz, "TÁVOLI123456");
  EXPECT_EQ(near.size(), 8u);
  ASSERT_TRUE(FindNearestWgs(back, 8, near, back[1450].Xw, back[1450].Yw, back[1450].Zw));
  EXPECT_EQ(near[0].Psz, "TÁVOLI123456");
  TWgsEovPrm prm;
  EXPECT_TRUE(FitLocalParams(j, back, prm, 610000, 160000));

  // Fewer than 8 points: no automatic set.
  const TWgsEovTable seven = Table(7);
  EXPECT_FALSE(FindNearestEov(seven, 8, near, 600000, 150000));
  EXPECT_FALSE(FitLocalParams(j, seven, prm, 600000, 150000));
  EXPECT_FALSE(FitLocalParamsWgs(j, seven, prm, 4e6, 1.4e6, 4.6e6));

  // A count larger than the content, a negative one, damaged data; a missing file is empty.
  std::string c = EncodeBuiltinPoints(Table(3));
  int32_t n = 4;
  std::memcpy(&c[0], &n, 4);
  EXPECT_THROW(LoadBuiltinPoints(Write("e.zlb", ZCompress(c))), FormatError);
  n = -1;
  std::memcpy(&c[0], &n, 4);
  EXPECT_THROW(LoadBuiltinPoints(Write("f.zlb", ZCompress(c))), FormatError);
  EXPECT_THROW(LoadBuiltinPoints(Write("g.zlb", "no zlib here")), FormatError);
  EXPECT_TRUE(LoadBuiltinPoints(dir / "none.zlb").empty());
  EXPECT_EQ(BuiltinFileName(1991), "data1.zlb");
  EXPECT_EQ(BuiltinFileName(2007), "data2.zlb");
  EXPECT_EQ(BuiltinFileName(2000), "data2.zlb");
}

// A table with a damaged record is refused whole, naming the file and the record; the other
// frame's table still serves.
TEST_F(Wgs, DamagedBuiltinTablesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(TWgsEovBuiltinPoint&)> damage;
  } cases[] = {
      {"NaN height", [](TWgsEovBuiltinPoint& b) { b.H = std::nan(""); }},
      {"infinite Xw", [](TWgsEovBuiltinPoint& b) { b.Xw = INFINITY; }},
      {"Y with a digit too many", [](TWgsEovBuiltinPoint& b) { b.Y = 6000000; }},
      {"X outside", [](TWgsEovBuiltinPoint& b) { b.X = 20000; }},
      {"geocentric at the centre", [](TWgsEovBuiltinPoint& b) { b.Xw = b.Yw = b.Zw = 0; }},
      {"height of a satellite", [](TWgsEovBuiltinPoint& b) { b.H = 119654; }},
  };
  const TWgsEovTable good = Table(20);
  for (const TWgsEovBuiltinPoint& b : good) EXPECT_TRUE(BuiltinPointSound(b)) << b.Psz;
  const fs::path other = Write("data1.zlb", ZCompress(EncodeBuiltinPoints(good)));
  for (const Case& c : cases) {
    TWgsEovTable t = good;
    c.damage(t[16]);
    try {
      LoadBuiltinPoints(Write("data2.zlb", ZCompress(EncodeBuiltinPoints(t))));
      ADD_FAILURE() << c.what;
    } catch (const FormatError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Hibás beépített ponttábla: data2.zlb, 17. pont (T16): ", 0), 0u)
          << c.what << ": " << e.what();
    }
  }
  EXPECT_EQ(LoadBuiltinPoints(other).size(), 20u);
}

TEST_F(Wgs, ShippedTablesAgreeWithProj) {
  for (const char* name : {"data1.zlb", "data2.zlb"}) {
    const TWgsEovTable t = LoadBuiltinPoints(fs::path(KV_TEST_DATA) / ".." / ".." / "Res" / "wgseov" / name);
    ASSERT_GT(t.size(), 1000u) << name;
  }
  const TWgsEovTable t = LoadBuiltinPoints(fs::path(KV_TEST_DATA) / ".." / ".." / "Res" / "wgseov" / "data2.zlb");
  std::ifstream in(fs::path(KV_TEST_DATA) / "wgseov" / "proj_check.txt");
  std::string line;
  int checked = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ss(line);
    double y, x, h, px, py, pz;
    ss >> y >> x >> h >> px >> py >> pz;
    TWgsEovPrm prm;
    ASSERT_TRUE(FitLocalParams(j, t, prm, y, x));
    double w[3];
    EovToWgsXyz(j, prm, y, x, h, w[0], w[1], w[2]);
    EXPECT_LT(std::sqrt((w[0] - px) * (w[0] - px) + (w[1] - py) * (w[1] - py) + (w[2] - pz) * (w[2] - pz)), 0.1)
        << line;
    ASSERT_TRUE(FitLocalParamsWgs(j, t, prm, px, py, pz));
    double e[3];
    WgsXyzToEov(j, prm, px, py, pz, e[0], e[1], e[2]);
    EXPECT_LT(std::hypot(e[0] - y, e[1] - x), 0.1) << line;
    EXPECT_LT(std::fabs(e[2] - h), 0.1) << line;
    ++checked;
  }
  EXPECT_EQ(checked, 5);
}

}  // namespace

// The shipped tables load; one record moved by a kilometre in either system (and packed again, so
// the stream's own check value holds) is refused by name, and so is a stream damaged on the way.
TEST_F(Wgs, BuiltinTableRecordsAreCheckedAgainstTheirNeighbours) {
  const fs::path shipped = fs::path(KV_TEST_DATA) / ".." / ".." / "Res" / "wgseov" / "data1.zlb";
  const TWgsEovTable good = LoadBuiltinPoints(shipped);
  ASSERT_GT(good.size(), 1000u);
  EXPECT_EQ(BuiltinNeighbourMismatch(good), "");
  const size_t k = 700;
  struct Case {
    const char* what;
    std::function<void(TWgsEovBuiltinPoint&)> move;
  } cases[] = {
      {"EOV Y", [](TWgsEovBuiltinPoint& b) { b.Y += 1000; }},
      {"EOV X", [](TWgsEovBuiltinPoint& b) { b.X -= 1000; }},
      {"EOV height", [](TWgsEovBuiltinPoint& b) { b.H += 1000; }},
      {"WGS84 X", [](TWgsEovBuiltinPoint& b) { b.Xw += 1000; }},
      {"WGS84 Z", [](TWgsEovBuiltinPoint& b) { b.Zw -= 1000; }},
      {"WGS84 Y by 200 m", [](TWgsEovBuiltinPoint& b) { b.Yw += 200; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TWgsEovTable t = good;
    c.move(t[k]);
    try {
      LoadBuiltinPoints(Write("data2.zlb", ZCompress(EncodeBuiltinPoints(t))));
      ADD_FAILURE() << "loaded";
    } catch (const FormatError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Hibás beépített ponttábla: data2.zlb, " + std::to_string(k + 1) +
                                                ". pont (" + good[k].Psz + "): a két rendszerbeli koordinátái nem illenek",
                                            0),
                0u)
          << e.what();
    }
  }
  // A byte of the stream changed: the inflater's check value (or the stream itself) refuses it.
  std::string packed = ReadFileBytes(shipped);
  packed[packed.size() / 2] = char(packed[packed.size() / 2] ^ 0x10);
  EXPECT_THROW(LoadBuiltinPoints(Write("data2.zlb", packed)), FormatError);
  std::string tail = ReadFileBytes(shipped);
  tail[tail.size() - 1] = char(tail[tail.size() - 1] ^ 0x01);  // the Adler-32 itself
  EXPECT_THROW(LoadBuiltinPoints(Write("data2.zlb", tail)), FormatError);
}
