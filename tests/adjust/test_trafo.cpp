/*
 * Checks the plane transformation of points between two systems, the least-squares fit of its
 * parameters from common points, the text report, and the files that hold parameters and points.
 * Most tests run in one fixture that gives each test its own scratch directory, a scripted message
 * port and a connected J engine. Expected values are worked out apart from the code under test: by
 * hand on rounded inputs, by normal equations, by J sentences written out in full, or from bytes
 * placed at fixed offsets. In the fit tests the parameters come first, then the residuals, then
 * the mean errors built from them. Failure cases also check that the caller's record or list keeps
 * its former content.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "adjust/trafo.h"
#include "common/errors.h"
#include "common/uiport.h"
#include "common/zstream.h"
#include "jengine/jengine.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

// std::round takes halves away from zero, while the numbers written for the engine take them to
// even, so these helpers agree with the engine only off a tie. The inputs used with them avoid
// ties: -12345.67849 gives -12345.678 and 0.999912345678 gives 0.99991235.
double R3(double v) { return std::round(v * 1000) / 1000; }
double R8(double v) { return std::round(v * 1e8) / 1e8; }

struct Scratch : ::testing::Test {
  void SetUp() override {
    // The process id and the test name keep the directories of tests running side by side apart,
    // since TearDown removes the whole tree.
    dir = fs::path(testing::TempDir()) / ("trafo_" + std::to_string(::getpid()) + "_" +
                                          testing::UnitTest::GetInstance()->current_test_info()->name());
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
  // Must stay declared after port: members are built in order of declaration and destroyed in
  // reverse, so the port outlives the scope that refers to it.
  UiPortScope scope{port};
  jengine::TJDLLServer j;
};

// The digits run past the third decimal in the centroids and the eighth in the matrices, so
// rounding visibly changes them: S2[1] = 200000.9996 becomes 200001.000.
TTrafoPrm SomeSet() {
  TTrafoPrm p;
  p.Src = 1;  // HDR
  p.Dst = 0;
  p.S1[0] = -12345.67849;
  p.S1[1] = -5432.10051;
  p.S2[0] = 650000.00049;
  p.S2[1] = 200000.9996;
  p.R12[0][0] = 0.999912345678;
  p.R12[0][1] = 0.012345678949;
  p.R12[1][0] = -0.012345671234;
  p.R12[1][1] = 0.999987654321;
  p.R21[0][0] = 1.000087654321;
  p.R21[0][1] = -0.012345612345;
  p.R21[1][0] = 0.012345698765;
  p.R21[1][1] = 1.000012345678;
  return p;
}

using Transformations = Scratch;

TEST_F(Transformations, ForwardAndBackAgainstHandComputationOnRoundedInputs) {
  const TTrafoPrm p = SomeSet();
  const double y = -13001.23456, x = -6000.98765;  // HDR: negative both
  double y2 = 0, x2 = 0;
  TransformYX(j, p, y, x, y2, x2);
  // y rounds to -13001.235 and S1[0] to -12345.678, so dy is -655.557; in the same way dx is
  // -6000.988 + 5432.101 = -568.887.
  const double dy = R3(y) - R3(p.S1[0]), dx = R3(x) - R3(p.S1[1]);
  // The point is a row vector multiplied from the left, so column 0 of the matrix yields the new Y
  // and column 1 the new X. Swapping the indices would turn the rotation the other way.
  EXPECT_NEAR(y2, R3(p.S2[0]) + dy * R8(p.R12[0][0]) + dx * R8(p.R12[1][0]), 1e-8);
  EXPECT_NEAR(x2, R3(p.S2[1]) + dy * R8(p.R12[0][1]) + dx * R8(p.R12[1][1]), 1e-8);
  // The unrounded inputs would give another answer: the rounding is part of the result.
  EXPECT_GT(std::fabs(y2 - (p.S2[0] + (y - p.S1[0]) * p.R12[0][0] + (x - p.S1[1]) * p.R12[1][0])), 1e-5);

  double yb = 0, xb = 0;
  TransformYXBack(j, p, 650700.5, 199300.25, yb, xb);
  // Going back swaps the roles: the rounded S2 is subtracted, R21 applied and S1 added. Here by =
  // 700.5 and bx = 199300.25 - 200001.000 = -700.75.
  const double by = 650700.5 - R3(p.S2[0]), bx = 199300.25 - R3(p.S2[1]);
  EXPECT_NEAR(yb, R3(p.S1[0]) + by * R8(p.R21[0][0]) + bx * R8(p.R21[1][0]), 1e-8);
  EXPECT_NEAR(xb, R3(p.S1[1]) + by * R8(p.R21[0][1]) + bx * R8(p.R21[1][1]), 1e-8);
}

TEST(JNumValue, TheValueTheEngineReadsFromTheWrittenNumber) {
  auto read = [](double v, int d) {
    std::string s = JNum(v, d);
    // J writes a negative sign as an underscore, which strtod does not understand, so it is turned
    // into a minus before reading.
    for (char& c : s)
      if (c == '_') c = '-';
    return std::strtod(s.c_str(), nullptr);
  };
  // Besides ties, the list holds both zeros, small negatives that round to zero, and magnitudes
  // beyond 2^53, where a double has no fractional part left to round.
  std::vector<double> values = {0.0, -0.0, 0.0004, -0.0004, -0.0005, 0.0005, 0.0015, 0.0625, 0.1875, -0.1875,
                                2.5, -2.5, 3.5, 1.0625, 650000.0005, 4081936.5125, 1e17, -3.4e20, 0.125e-8,
                                5e-9, 1.5e-8, 2.5e-9, 4503599627370495.5, 0.99999999949999, 0.000000005};
  // Halves at the last written decimal, which the text rounds to even, and their neighbours.
  for (int k = -40; k <= 40; ++k) {
    // For k = 0 this is 0.0625, which goes to the even 0.062, while the next double above it must
    // go to 0.063. The neighbours catch an implementation that scales by 1000 first and so rounds
    // a near-tie as if it were a tie.
    const double t = std::ldexp(double(2 * k + 1), -4);  // k/8 + 1/16: a tie at 3 decimals
    values.insert(values.end(), {t, std::nextafter(t, 1e9), std::nextafter(t, -1e9)});
  }
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> mant(-1, 1);
  std::uniform_int_distribution<int> exp(-30, 25);
  for (int i = 0; i < 20000; ++i) values.push_back(std::ldexp(mant(rng), exp(rng)));
  for (double v : values)
    for (int d : {0, 3, 8, 9, 12}) {
      // The bits are compared because == would accept 0.0 for -0.0, and the sign of a value
      // rounded to zero must match as well.
      const double a = JNumValue(v, d), b = read(v, d);
      ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << v << " " << d << ": " << a << " " << b << " " << JNum(v, d);
    }
  // NaN gets its own check, as it compares unequal even to itself and its bit pattern is not
  // unique.
  EXPECT_TRUE(std::isnan(JNumValue(NAN, 3)));
}

TEST_F(Transformations, NumbersSentApartGiveTheResultsOfTheWrittenSentences) {
  const TTrafoPrm prm = SomeSet();
  // The second pair rounds to 0.000 and -0.001, and 31234.0625 is an exact tie at three decimals,
  // so the points also exercise the rounding on the way to the engine.
  for (const auto& [y, x] : {std::pair{-12000.1234, -5000.9876}, {0.0004, -0.0006}, {31234.0625, 1.0005}}) {
    double y2, x2, yb, xb;
    TransformYX(j, prm, y, x, y2, x2);
    TransformYXBack(j, prm, y2, x2, yb, xb);
    // Runs one transformation entirely as J text and returns p2. The caller picks the direction:
    // R12 with S1 and S2 forward, R21 with the two centroids exchanged for the way back.
    auto written = [&](const double r[2][2], const double s1[2], const double s2[2], double py, double px) {
      // The order matters, since later sentences use names set by earlier ones. J evaluates from
      // right to left, so in the last sentence the matrix product is formed before s2 is added to
      // each row.
      for (const std::string& s :
           {"r=. 2 2 $ " + JNum(r[0][0], 8) + " " + JNum(r[0][1], 8) + " " + JNum(r[1][0], 8) + " " + JNum(r[1][1], 8),
            "s1=. 2 $ " + JNum(s1[0], 3) + " " + JNum(s1[1], 3), "s2=. 2 $ " + JNum(s2[0], 3) + " " + JNum(s2[1], 3),
            "p1=. 1 2 $ " + JNum(py, 3) + " " + JNum(px, 3), std::string("sp1=. p1-\"1 s1"),
            std::string("p2=. s2+\"1 sp1 +/ .* r")})
        EXPECT_EQ(j.Do(s), 0) << s;
      jengine::JValue v;
      EXPECT_EQ(j.Get("p2", v), 0);
      return v.Data;
    };
    // Exact equality of doubles is intended: sending the numbers apart from the sentence may not
    // change even the last bit of a result.
    EXPECT_EQ(written(prm.R12, prm.S1, prm.S2, y, x), (std::vector<double>{y2, x2}));
    EXPECT_EQ(written(prm.R21, prm.S2, prm.S1, y2, x2), (std::vector<double>{yb, xb}));
  }
  // A number that is not finite reaches the engine in its sentence, which refuses it in its words.
  double y2, x2;
  try {
    TransformYX(j, prm, NAN, 1, y2, x2);
    // Reached only if no exception came; without it a silently accepted NaN would pass the test.
    ADD_FAILURE() << "transformed";
  } catch (const jengine::JError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("A J motor nem tudta végrehajtani: p1=. 1 2 $ nan 1.000 (kód ", 0), 0u)
        << e.what();
  }
  // This server was never connected, and the coordinates are finite, so the error comes from the
  // missing connection.
  jengine::TJDLLServer off;
  EXPECT_THROW(TransformYX(off, prm, 1, 1, y2, x2), jengine::JError);
}

TEST_F(Transformations, ProducedPointsAndTheItrSet) {
  TTrafoPrm p = SomeSet();
  TKoord a;
  // This number has 21 characters; the produced point keeps the first 20 and loses the final 0.
  a.Psz = "P12345678901234567890";
  a.Jel = "KÓD";
  a.Z = 123.4;
  a.Apt = 1;
  a.Vetulet = 1;
  a.Forras = 3;
  a.Mjk = "M1";
  a.Szjk = "S";
  a.ErPsz = "E";
  a.Y = -13000;
  a.X = -6000;
  TKoord q;
  TransformKoordForward(j, a, p, q, 40000);
  // The projection of the result is taken from the set's Dst, and on the way back from its Src,
  // which is why b ends with 1 again. The source code and the date are replaced, while the
  // description, height and Apt are carried over.
  EXPECT_EQ(q.Vetulet, 0);
  EXPECT_EQ(q.Forras, 10);
  EXPECT_EQ(q.Datum, 40000);
  EXPECT_EQ(q.Psz, a.Psz.substr(0, 20));
  EXPECT_EQ(q.Jel, "KÓD");
  EXPECT_EQ(q.Z, 123.4);
  EXPECT_EQ(q.Apt, 1);
  EXPECT_TRUE(q.Mjk.empty() && q.Szjk.empty() && q.ErPsz.empty());
  TKoord b;
  TransformKoordBack(j, q, p, b, 40000);
  EXPECT_EQ(b.Vetulet, 1);
  // r21 is its own fit, not the inverse of r12: the round trip does not come back exactly.
  EXPECT_GT(std::hypot(b.Y - a.Y, b.X - a.X), 1e-3);

  TItrPrm itr;
  const double v[6] = {100, 200, 2, 3, -1, 0.5};
  std::copy(v, v + 6, itr.P);
  ApplyItrPrm(a, itr, 4, q, 40000);
  // The six parameters are the two shifts followed by the matrix row by row: Y = P0 + P2*Y + P4*X
  // and X = P1 + P3*Y + P5*X. Here Y = 100 - 26000 + 6000 = -19900 and X = 200 - 39000 - 3000 =
  // -41800.
  EXPECT_DOUBLE_EQ(q.Y, 100 + 2 * -13000.0 + -1 * -6000.0);
  EXPECT_DOUBLE_EQ(q.X, 200 + 3 * -13000.0 + 0.5 * -6000.0);
  EXPECT_EQ(q.Vetulet, 4);
  EXPECT_EQ(q.Forras, 10);
  EXPECT_TRUE(q.Mjk.empty());
}

// Common points of an exact affine map [Y' X'] = t + [Y X] M, M exact in binary.
TKozosPontList ExactPoints() {
  const double m[2][2] = {{0.5, 0.25}, {-0.125, 0.75}};
  const double src[][2] = {{1000, 2000}, {3000, 2500}, {2000, 5000}, {-1000, 3000}, {4000, -1000}};
  TKozosPontList pts;
  int n = 1;
  for (auto& s : src) {
    TKozosPont p;
    p.Psz = std::to_string(n++);
    p.Y1 = s[0];
    p.X1 = s[1];
    // Point 1 (1000, 2000) gives Y2 = 650000 + 500 - 250 = 650250 and X2 = 200000 + 250 + 1500 =
    // 201750. These targets are unchanged when written with three decimals, so the fit can recover
    // the map almost exactly.
    p.Y2 = 650000 + s[0] * m[0][0] + s[1] * m[1][0];
    p.X2 = 200000 + s[0] * m[0][1] + s[1] * m[1][1];
    pts.push_back(p);
  }
  return pts;
}

using Fit = Scratch;

TEST_F(Fit, ExactAffineMapComesBack) {
  TKozosPontList pts = ExactPoints();
  TTrafoPrm prm;
  std::vector<std::string> sent;
  ASSERT_EQ(FitParams(j, pts, prm, &sent), TFitResult::Fitted);
  EXPECT_EQ(sent.size(), 9u);
  EXPECT_EQ(sent[0].rfind("k1=. 5 2 $   1000.000 2000.000  3000.000 2500.000", 0), 0u) << sent[0];
  EXPECT_NE(sent[0].find("  _1000.000 3000.000"), std::string::npos);
  // The dyadic %. of J is matrix division: it solves sk1 times r12 = sk2 in the least-squares
  // sense.
  EXPECT_EQ(sent[7], "r12=. sk2 %. sk1");
  EXPECT_NEAR(prm.R12[0][0], 0.5, 1e-9);
  EXPECT_NEAR(prm.R12[0][1], 0.25, 1e-9);
  EXPECT_NEAR(prm.R12[1][0], -0.125, 1e-9);
  EXPECT_NEAR(prm.R12[1][1], 0.75, 1e-9);
  // The centroid of the five source points: 9000 / 5 = 1800 and 11500 / 5 = 2300.
  EXPECT_NEAR(prm.S1[0], 1800, 1e-9);
  EXPECT_NEAR(prm.S1[1], 2300, 1e-9);
  // The residuals must be filled in first, because the mean errors are their spread.
  ComputeResiduals(j, pts, prm);
  ComputeDistAndMeanErrors(pts, prm);
  for (const TKozosPont& p : pts) EXPECT_LT(p.Et, 1e-6) << p.Psz;
  EXPECT_LT(prm.MeT, 1e-6);
  EXPECT_NEAR(pts[0].Dist, std::hypot(prm.S2[0] - pts[0].Y2, prm.S2[1] - pts[0].X2), 1e-9);
}

TEST_F(Fit, BackwardFitSwitchedOffPointAndMeanErrors) {
  TKozosPontList pts = ExactPoints();
  // Millimetre noise makes the two one-way fits differ from exact inverses of each other, so a
  // backward matrix obtained by inverting R12 could be told from a fitted one.
  const double noise[][2] = {{0.012, -0.007}, {-0.004, 0.011}, {0.006, 0.003}, {-0.009, -0.002}, {0, 0}};
  for (size_t i = 0; i < pts.size(); ++i) {
    pts[i].Y2 += noise[i][0];
    pts[i].X2 += noise[i][1];
  }
  TKozosPont out;  // far off: would spoil the fit if it took part
  out.Psz = "KI";
  out.Y1 = 500;
  out.X1 = 500;
  out.Y2 = 650300;
  out.X2 = 200300;
  out.In = false;
  pts.push_back(out);
  TTrafoPrm prm;
  ASSERT_EQ(FitParams(j, pts, prm), TFitResult::Fitted);

  // The separate backward fit by normal equations over the five included points.
  double s1[2] = {0, 0}, s2[2] = {0, 0};
  for (size_t i = 0; i < 5; ++i) {
    s1[0] += pts[i].Y1 / 5, s1[1] += pts[i].X1 / 5;
    s2[0] += pts[i].Y2 / 5, s2[1] += pts[i].X2 / 5;
  }
  EXPECT_NEAR(prm.S1[0], s1[0], 1e-9);
  EXPECT_NEAR(prm.S2[1], s2[1], 1e-9);
  // n collects the products of the centred target coordinates with themselves and b those with the
  // centred source coordinates; the expected R21 is the inverse of n times b.
  double n[2][2] = {{0, 0}, {0, 0}}, b[2][2] = {{0, 0}, {0, 0}};
  for (size_t i = 0; i < 5; ++i) {
    const double a2[2] = {pts[i].Y2 - s2[0], pts[i].X2 - s2[1]};
    const double a1[2] = {pts[i].Y1 - s1[0], pts[i].X1 - s1[1]};
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c) {
        n[r][c] += a2[r] * a2[c];
        b[r][c] += a2[r] * a1[c];
      }
  }
  const double det = n[0][0] * n[1][1] - n[0][1] * n[1][0];
  const double inv[2][2] = {{n[1][1] / det, -n[0][1] / det}, {-n[1][0] / det, n[0][0] / det}};
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c)
      EXPECT_NEAR(prm.R21[r][c], inv[r][0] * b[0][c] + inv[r][1] * b[1][c], 1e-9) << r << c;

  ComputeResiduals(j, pts, prm);
  ComputeDistAndMeanErrors(pts, prm);
  // The underlying map sends (500, 500) to (650187.5, 200500), while the point claims (650300,
  // 200300), so it misses by over a hundred in each coordinate.
  EXPECT_GT(pts[5].Et, 1);  // switched off, yet given its residuals
  double ey[5], mean = 0, ss = 0;
  // The mean error is the sample deviation of the five included residuals: their mean is removed
  // and the sum of squares divided by 5 - 1. The switched-off sixth point stays out.
  for (int i = 0; i < 5; ++i) mean += (ey[i] = pts[i].Ey) / 5;
  for (double e : ey) ss += (e - mean) * (e - mean);
  EXPECT_NEAR(prm.MeY, std::sqrt(ss / 4), 1e-12);
  EXPECT_GT(prm.MeY, 0.001);
}

TEST_F(Fit, TooFewOrCollinearPointsGiveNoParameters) {
  TTrafoPrm prm = SomeSet();
  const TTrafoPrm before = prm;
  TKozosPontList pts = ExactPoints();
  // Two points in the list are refused quietly even though both are switched on, and so is a
  // longer list with a single point on. NoFit shows no message, unlike Failed.
  pts.resize(2);
  EXPECT_EQ(FitParams(j, pts, prm), TFitResult::NoFit);
  pts = ExactPoints();
  pts[0].In = pts[1].In = pts[2].In = pts[3].In = false;
  EXPECT_EQ(FitParams(j, pts, prm), TFitResult::NoFit);
  EXPECT_TRUE(port.shown.empty());
  // Two switched on of three: the centred points are collinear; so are three on one line.
  pts = ExactPoints();
  pts.resize(3);
  // With two points on, the centred ones are (-1000, -250) and (1000, 250), opposite each other on
  // one line, which cannot determine a 2 by 2 matrix.
  pts[2].In = false;
  EXPECT_EQ(FitParams(j, pts, prm), TFitResult::Failed);
  for (TKozosPont& p : pts) p.In = true;
  // Only the source side is moved onto the line; the target coordinates still belong to the former
  // third point.
  pts[2].Y1 = 5000;  // (1000,2000), (3000,2500), (5000,3000): one line
  pts[2].X1 = 3000;
  EXPECT_EQ(FitParams(j, pts, prm), TFitResult::Failed);
  EXPECT_EQ(prm, before);
  ASSERT_EQ(port.Texts(MsgKind::Error).size(), 2u);
  EXPECT_EQ(port.Texts(MsgKind::Error)[0], kFitFailed);
}

// A common point that no number holds, marked in or out, is refused by its number before the
// engine hears of it (a point marked out would otherwise fail there, in the engine's words,
// when its residuals are computed).
TEST_F(Fit, NonFiniteCommonPointsAreRefusedBeforeAnySentence) {
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL})
    for (bool in : {true, false})
      for (int field = 0; field < 4; ++field) {
        SCOPED_TRACE(std::to_string(bad) + (in ? " in " : " out ") + std::to_string(field));
        // A port of its own for each combination keeps the message list empty at the start, so
        // exactly one message can be demanded below.
        ScriptedUiPort p;
        UiPortScope scope(p);
        TKozosPontList pts = ExactPoints();
        TKozosPont q = pts[1];
        q.Psz = "ROSSZ";
        q.In = in;
        // The pointers reach into q, so the bad value has to be written before q is copied into
        // the list.
        double* c[4] = {&q.Y1, &q.X1, &q.Y2, &q.X2};
        *c[field] = bad;
        pts.insert(pts.begin() + 2, q);
        TTrafoPrm prm = SomeSet();
        const TTrafoPrm before = prm;
        std::vector<std::string> sent;
        EXPECT_EQ(FitParams(j, pts, prm, &sent), TFitResult::Failed);
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(prm, before);
        EXPECT_EQ(p.Texts(MsgKind::Error), std::vector<std::string>{KozosPontNonFiniteText("ROSSZ")});
        EXPECT_NE(KozosPontNonFiniteText("ROSSZ").find("A(z) ROSSZ közös pont"), std::string::npos);
      }
}

TEST_F(Fit, ReportLines) {
  TKozosPontList pts = ExactPoints();
  pts.resize(3);
  pts[2].In = false;
  pts[0].Ey = 0.0123;
  pts[0].Ex = -0.004;
  pts[0].Et = 0.0129;
  TTrafoPrm prm = SomeSet();
  prm.MeY = 0.01;
  const std::vector<std::string> r = FitReportLines(pts, prm, 2, "2024.01.02. 3:04:05");
  ASSERT_EQ(r.size(), 22u);
  EXPECT_EQ(r[0], "");
  EXPECT_EQ(r[1], "2024.01.02. 3:04:05");
  EXPECT_EQ(r[2], "Transzformációs paraméterek számítása: HDR <-> EOV");
  auto sp = [](int n) { return std::string(n, ' '); };
  // Columns are right-aligned: 11 characters for each coordinate and 7 for each residual, after a
  // point number padded to 11.
  EXPECT_EQ(r[7], "1" + sp(10) + sp(4) + "1000.00" + sp(4) + "2000.00" + sp(2) + "650250.00" + sp(2) + "201750.00" +
                      sp(3) + "0.01" + sp(3) + "0.00" + sp(3) + "0.01" + sp(2) + "Be");  // -0.004: zero, no sign
  EXPECT_EQ(r[9].substr(r[9].size() - 4), "  Ki");
  // The label has nine characters but ten bytes in UTF-8; its padding counts characters, so the
  // coordinates stay under those of the points. The centroid 200000.9996 prints as 200001.00.
  EXPECT_EQ(r[11], "Súlypont:" + sp(2) + sp(2) + "-12345.68" + sp(3) + "-5432.10" + sp(2) + "650000.00" + sp(2) +
                       "200001.00" + sp(3) + "0.01" + sp(3) + "0.00" + sp(3) + "0.00");
  EXPECT_EQ(r[13], " Forgatómátrix: HDR -> EOV");
  // The matrix is printed transposed: the first line holds R12[0][0] and R12[1][0], the two
  // factors that make up the new Y.
  EXPECT_EQ(r[14], "  |    0.9999123457   -0.0123456712|");
  EXPECT_EQ(r[17], " Forgatómátrix: EOV -> HDR");
  EXPECT_EQ(r[21], std::string(80, '-'));
}

using Files = Scratch;

// Copies the value in the machine's own byte order; the buffer must already reach eight bytes past
// the offset, as nothing here extends it.
void PutD(std::string& b, size_t off, double v) { std::memcpy(&b[off], &v, 8); }
void PutI(std::string& b, size_t off, int32_t v) { std::memcpy(&b[off], &v, 4); }

TEST_F(Files, KvtrFixtureAtItsOffsets) {
  // The bytes not set below, such as 24 to 39 between the two centroids, stay zero, and the
  // written file must have zeros there too.
  std::string rec(176, '\0');
  PutI(rec, 0, 2);
  PutI(rec, 4, 5);
  PutD(rec, 8, -1.5);
  PutD(rec, 16, 2.5);
  PutD(rec, 40, 650000.25);
  PutD(rec, 48, 200000.75);
  // Both matrices are stored row by row, so the second number is [0][1] and the third [1][0].
  for (int i = 0; i < 4; ++i) PutD(rec, 72 + 8 * i, 0.1 * (i + 1));
  for (int i = 0; i < 4; ++i) PutD(rec, 104 + 8 * i, -0.2 * (i + 1));
  PutD(rec, 136, 0.011);
  PutD(rec, 144, 0.022);
  PutD(rec, 168, 0.033);
  const fs::path f = Write("a.kvtr", ZCompress("QTR1" + rec));
  TTrafoPrm p;
  ASSERT_TRUE(LoadKvtr(f, p));
  EXPECT_EQ(p.Src, 2);
  EXPECT_EQ(p.Dst, 5);
  EXPECT_EQ(p.S1[0], -1.5);
  EXPECT_EQ(p.S1[1], 2.5);
  EXPECT_EQ(p.S2[0], 650000.25);
  EXPECT_EQ(p.S2[1], 200000.75);
  EXPECT_EQ(p.R12[0][1], 0.2);
  // Written as a product because the comparison is exact: in doubles 0.1 * 3 is not the same
  // number as 0.3.
  EXPECT_EQ(p.R12[1][0], 0.1 * 3);
  EXPECT_EQ(p.R21[1][1], -0.2 * 4);
  EXPECT_EQ(p.MeY, 0.011);
  EXPECT_EQ(p.MeX, 0.022);
  EXPECT_EQ(p.MeT, 0.033);
  // Written back: the same 180 bytes, one zlib stream.
  SaveKvtr(dir / "b.kvtr", p);
  std::ifstream in(dir / "b.kvtr", std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(ZDecompress(raw), "QTR1" + rec);
  EXPECT_EQ(raw, ZCompress("QTR1" + rec));
}

TEST_F(Files, KvtrRefusalsLeaveTheRecord) {
  const TTrafoPrm keep = SomeSet();
  TTrafoPrm good = keep;
  // Src differs from the one in keep, so a loader that fills the record before refusing the file
  // would be noticed.
  good.Src = 0;
  std::string rec = EncodeTrafoPrm(good);
  std::string badIndex = rec;
  // The index range is tested just outside its ends: 6 and -1 are refused, while 5 loads in the
  // fixture test.
  PutI(badIndex, 4, 6);
  std::string negIndex = rec;
  PutI(negIndex, 0, -1);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"magic", ZCompress("QTR2" + rec)},
      {"index6", ZCompress("QTR1" + badIndex)},
      {"negative", ZCompress("QTR1" + negIndex)},
      {"short", ZCompress("QTR1" + rec.substr(0, 175))},
      {"plain", "QTR1" + rec},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    port.shown.clear();
    TTrafoPrm p = keep;
    EXPECT_FALSE(LoadKvtr(Write(std::string(c.name) + ".kvtr", c.bytes), p)) << c.name;
    EXPECT_EQ(p, keep) << c.name;
    ASSERT_EQ(port.shown.size(), 1u) << c.name;
    // These two are not zlib streams, so they fail at unpacking with another message than the
    // files that unpack but hold a wrong record.
    if (std::string(c.name) != "plain" && std::string(c.name) != "empty")
      EXPECT_EQ(port.shown[0].text, kBadFormat) << c.name;
    else
      EXPECT_NE(port.shown[0].text.find("nem Kovandor"), std::string::npos) << port.shown[0].text;
  }
  TTrafoPrm p = keep;
  EXPECT_FALSE(LoadKvtr(dir / "missing.kvtr", p));
  EXPECT_EQ(p, keep);
}

TEST_F(Files, KvtrWithANumberThatIsNotFiniteIsRefusedNamingTheField) {
  struct Case {
    size_t offset;  // of the Double in the record
    double value;
    const char* field;
  } cases[] = {{8, std::nan(""), "a kiinduló rendszer súlypontja"},
               {40, INFINITY, "a cél rendszer súlypontja"},
               {88, -INFINITY, "az oda irányú mátrix"},
               {104, std::nan(""), "a vissza irányú mátrix"},
               {168, std::nan(""), "a középhibák"}};
  // Each offset lands in a different group: 8 in S1, 40 in S2, 88 = 72 + 16 in R12 at [1][0], 104
  // in R21 and 168 in MeT.
  for (const Case& c : cases) {
    port.shown.clear();
    TTrafoPrm good = SomeSet();
    good.Src = 0;
    std::string rec = EncodeTrafoPrm(good);
    std::memcpy(&rec[c.offset], &c.value, 8);
    TTrafoPrm p = SomeSet();
    EXPECT_FALSE(LoadKvtr(Write("nan.kvtr", ZCompress("QTR1" + rec)), p)) << c.field;
    EXPECT_EQ(p, SomeSet());
    EXPECT_EQ(port.Texts(MsgKind::Error),
              std::vector<std::string>{"Hibás transzformációs paraméter fájl: nan.kvtr: " + std::string(c.field) +
                                       " értéke nem véges szám"});
  }
}

TEST_F(Files, ItrParameters) {
  // Each line gives the number at its start, after optional blanks, and the rest is ignored. The
  // last line has no line end and its number no leading zero.
  const fs::path f = Write("a.prm", "  650000.5 eltolás Y\r\n\t200000.25\r\n1.0001 a\r\n-0.0002\r\n0.0002\r\n.9999 vége");
  TItrPrm p;
  ASSERT_TRUE(LoadItrPrm(f, p));
  const double want[6] = {650000.5, 200000.25, 1.0001, -0.0002, 0.0002, 0.9999};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(p.P[i], want[i]) << i;
  const TItrPrm keep = p;
  EXPECT_THROW(LoadItrPrm(Write("b.prm", "1\n2\nhárom\n4\n5\n6\n"), p), FormatError);
  EXPECT_THROW(LoadItrPrm(Write("c.prm", "1\n2\n3\n4\n5\n"), p), FormatError);
  // strtod alone would take both 0x2710 (as 10000) and nan, so the reader has to refuse them
  // itself.
  EXPECT_THROW(LoadItrPrm(Write("d.prm", "1\n0x2710\n3\n4\n5\n6\n"), p), FormatError);
  EXPECT_THROW(LoadItrPrm(Write("e.prm", "1\n2\n3\nnan\n5\n6\n"), p), FormatError);
  // A missing file throws here, whereas LoadKvtr returns false for one.
  EXPECT_THROW(LoadItrPrm(dir / "nincs.prm", p), FileError);
  EXPECT_EQ(p, keep);
}

TEST_F(Files, PlaneKkj) {
  const fs::path f = Write("a.kkj",
                           "a 1 2 3 4\r\n"                         // 9 characters: skipped
                           "p1\t-100.5 200.25\t650000.125 200000.5  extra\r\n"
                           "hosszupontszam123 1 2 3 4\r\n"
                           "csak ket mezo\r\n"
                           "\r\n"
                           "x4   abc   2   3   4");
  // The list starts with three entries to show that reading replaces them: four lines are kept,
  // and four entries come out.
  TKozosPontList list(3);
  ReadKkjFile(f, list);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].Psz, "p1");
  EXPECT_EQ(list[0].Y1, -100.5);
  EXPECT_EQ(list[0].X1, 200.25);
  EXPECT_EQ(list[0].Y2, 650000.125);
  EXPECT_EQ(list[0].X2, 200000.5);
  // Point numbers are cut to 12 characters. A field that is missing or not a number reads as 0,
  // and the line is still kept.
  EXPECT_EQ(list[1].Psz, "hosszupontsz");
  EXPECT_EQ(list[2].Psz, "csak");
  EXPECT_EQ(list[2].X2, 0);
  EXPECT_EQ(list[3].Y1, 0);  // "abc"
  EXPECT_EQ(list[3].X2, 4);
  for (const TKozosPont& p : list) EXPECT_TRUE(p.In);

  std::string big;
  // The list holds at most 256 points: of 300 lines the first 256 stay and one message is shown,
  // not one for each surplus line.
  for (int i = 1; i <= 300; ++i) big += "pont" + std::to_string(i) + " 1 2 3 4\n";
  ReadKkjFile(Write("big.kkj", big), list);
  EXPECT_EQ(list.size(), 256u);
  EXPECT_EQ(list.back().Psz, "pont256");
  ASSERT_EQ(port.Texts(MsgKind::Error).size(), 1u);
  EXPECT_FALSE(AppendKozosPont(list, TKozosPont{}));
  EXPECT_EQ(list.size(), 256u);
  EXPECT_THROW(ReadKkjFile(dir / "nincs.kkj", list), FileError);
  EXPECT_EQ(list.size(), 256u);
}

}  // namespace
