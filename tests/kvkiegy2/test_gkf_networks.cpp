// Sound networks of the gkf format that must be taken: height differences weighed by their
// block's covariance matrix alone, attributes that steer only the output, points without
// approximate coordinates placed by every path the observations give, singular networks named
// in every method, and values out of reach refused with their line.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gkf_run.h"
#include "kvkiegy2/kvkiegy2.h"

namespace kv {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRho = kPi / 180;

std::string Temp(const std::string& name) {
  const char* root = std::getenv("KV_TEST_ROOT");
  return (std::filesystem::path(root ? root : "/tmp") / ("i_" + name)).string();
}

std::string Write(const std::string& name, const std::string& text) {
  const std::string file = Temp(name);
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

using synth::Outcome;

Outcome AdjustFile(const std::string& file, int alg = 3) {
  TGkfAdjustOptions opt;
  opt.Algorithm = static_cast<uint8_t>(alg);
  Outcome run;
  run.ok = adjustnetwork(file, opt, run.r, run.c, run.o);
  return run;
}

Outcome AdjustNet(const TGkf& net, int alg = 3) { return synth::Adjust(net, alg); }

std::string F(double v, int dec = 6) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", dec, v);
  return buf;
}

const char* kHead =
    "<?xml version=\"1.0\"?>\n<gama-local xmlns=\"http://www.gnu.org/software/gama/gama-local\">\n";

// --- height differences weighed by their block alone -----------------------------------------

// Five height differences of a levelling loop between two benchmarks, none with a stdev or a
// length, weighed by a band covariance matrix (mm²). The generalised least squares solution of
// the three heights is worked out here.
TEST(GkfNetworks, HeightDifferencesTakeTheirWeightsFromTheBlockCovarianceMatrix) {
  // benchmarks A = 100.000, B = 101.500; new 17, 34, 51; observed with a few mm of misclosure
  struct Dh { const char* from; const char* to; double val; };
  const Dh dh[5] = {{"A", "17", 0.8012}, {"17", "34", 1.0985}, {"34", "51", -0.6990},
                    {"51", "B", 0.3003}, {"A", "34", 1.9005}};
  Eigen::MatrixXd C = Eigen::MatrixXd::Zero(5, 5);  // mm²
  const double diag[5] = {4.0, 6.25, 9.0, 2.25, 16.0};
  for (int i = 0; i < 5; ++i) C(i, i) = diag[i];
  for (int i = 0; i + 1 < 5; ++i) C(i, i + 1) = C(i + 1, i) = 1.2;
  std::ostringstream f;
  f << kHead << "<network>\n<parameters sigma-apr=\"1\" sigma-act=\"aposteriori\"/>\n<points-observations>\n"
    << "<point id=\"A\" z=\"100.000\" fix=\"z\"/>\n<point id=\"B\" z=\"101.500\" fix=\"z\"/>\n"
    << "<point id=\"17\" adj=\"z\"/>\n<point id=\"34\" adj=\"z\"/>\n<point id=\"51\" adj=\"z\"/>\n"
    << "<height-differences>\n";
  for (const Dh& d : dh) f << "<dh from=\"" << d.from << "\" to=\"" << d.to << "\" val=\"" << F(d.val, 4) << "\"/>\n";
  f << "<cov-mat dim=\"5\" band=\"1\">\n";
  for (int i = 0; i < 5; ++i) {
    for (int j = i; j <= std::min(i + 1, 4); ++j) f << " " << F(C(i, j), 4);
    f << "\n";
  }
  f << "</cov-mat>\n</height-differences>\n</points-observations>\n</network>\n</gama-local>\n";
  const Outcome run = AdjustFile(Write("dhcov.gkf", f.str()));
  ASSERT_TRUE(run.ok) << run.r.Error;
  EXPECT_EQ(run.r.dof, 2);

  // l = A z + c, unknowns z17, z34, z51 (m)
  Eigen::MatrixXd A = Eigen::MatrixXd::Zero(5, 3);
  Eigen::VectorXd l(5);
  A(0, 0) = 1, l(0) = dh[0].val + 100.0;
  A(1, 1) = 1, A(1, 0) = -1, l(1) = dh[1].val;
  A(2, 2) = 1, A(2, 1) = -1, l(2) = dh[2].val;
  A(3, 2) = -1, l(3) = dh[3].val - 101.5;
  A(4, 1) = 1, l(4) = dh[4].val + 100.0;
  const Eigen::MatrixXd Cm = C * 1e-6;  // m²
  const Eigen::MatrixXd P = Cm.inverse();
  const Eigen::MatrixXd Q = (A.transpose() * P * A).inverse();
  const Eigen::VectorXd z = Q * A.transpose() * P * l;
  const Eigen::VectorXd v = l - A * z;
  const double omega = v.dot(P * v);
  const double m0 = std::sqrt(omega / 2);
  EXPECT_NEAR(run.r.m0, m0, 1e-6 * m0);
  const char* ids[3] = {"17", "34", "51"};
  for (int k = 0; k < 3; ++k) {
    const tpoint* p = run.Find(ids[k]);
    ASSERT_NE(p, nullptr) << ids[k];
    EXPECT_NEAR(p->z, z(k), 1e-7) << ids[k];
    EXPECT_NEAR(p->sz, 1000 * m0 * std::sqrt(Q(k, k)), 1e-5) << ids[k];
  }
  // the same block with the diagonal alone gives another result: the band is used
  const Eigen::MatrixXd Pd = Eigen::MatrixXd(Cm.diagonal().asDiagonal()).inverse();
  const Eigen::VectorXd zd = (A.transpose() * Pd * A).inverse() * A.transpose() * Pd * l;
  EXPECT_GT((zd - z).cwiseAbs().maxCoeff(), 1e-5);

  // written and read back, the block still weighs them
  TGkf net;
  std::string err;
  ASSERT_TRUE(loadfromfile(Temp("dhcov.gkf"), net, err)) << err;
  ASSERT_TRUE(savetofile(net, Temp("dhcov2.gkf"), &err)) << err;
  const Outcome again = AdjustFile(Temp("dhcov2.gkf"));
  ASSERT_TRUE(again.ok) << again.r.Error;
  EXPECT_NEAR(again.Find("34")->z, z(1), 1e-6);

  // one height difference outside any block, with neither stdev nor dist: refused, named
  std::string lone = f.str();
  lone.replace(lone.find("</height-differences>\n"), 22,
               "</height-differences>\n<height-differences>\n<dh from=\"51\" to=\"A\" val=\"-1.2\"/>\n"
               "</height-differences>\n");
  const Outcome bad = AdjustFile(Write("dhlone.gkf", lone));
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(bad.r.Error.find("26. sor"), std::string::npos) << bad.r.Error;
  EXPECT_NE(bad.r.Error.find("51 - A magasságkülönbségnek nincs középhibája"), std::string::npos) << bad.r.Error;

  // through the engine's entry points: a block member needs no length, a lone one does
  TGkf api;
  clearnetwork(api);
  addpoint(api, {"A", 0, 0, 100, "z", "", true, true});
  addpoint(api, {"P", 0, 0, 0, "", "z", false, false});
  addhdiff(api, {"A", "P", 1.0, 0, 0, 0});
  addhdiff(api, {"A", "P", 1.004, 0, 0, 0});
  api.covmats.push_back({{{TGkfObsKind::HDiff, 0}, {TGkfObsKind::HDiff, 1}}, 0, {1.0, 4.0}});
  const Outcome both = AdjustNet(api);
  ASSERT_TRUE(both.ok) << both.r.Error;
  EXPECT_NEAR(both.Find("P")->z, 101.0 + 0.004 * 1 / 5, 1e-9);  // weights 1 and 1/4
  api.covmats.clear();
  const Outcome none = AdjustNet(api);
  EXPECT_FALSE(none.ok);
  EXPECT_NE(none.r.Error.find("A - P magasságkülönbségnek nincs középhibája"), std::string::npos) << none.r.Error;
}

// --- attributes that change nothing ------------------------------------------------------------

// The format's attributes that steer only gama-local's own work and output (the epoch, the
// algorithm, language, encoding and angular unit of the output, latitude, ellipsoid, cov-band,
// an approximate orientation) are read and change nothing; a value that is no number, or an
// attribute the format does not have, is still refused by line.
TEST(GkfNetworks, AttributesOfTheOutputChangeNothing) {
  auto text = [](const std::string& network, const std::string& params, const std::string& obs) {
    return std::string(kHead) + "<network axes-xy=\"ne\"" + network + ">\n<parameters sigma-apr=\"10\"" + params +
           "/>\n<points-observations direction-stdev=\"10\" distance-stdev=\"5\">\n"
           "<point id=\"A\" x=\"1000\" y=\"1000\" fix=\"xy\"/>\n<point id=\"B\" x=\"1000\" y=\"1400\" fix=\"xy\"/>\n"
           "<point id=\"P\" adj=\"xy\"/>\n<obs from=\"A\"" + obs + ">\n<direction to=\"B\" val=\"0\"/>\n"
           "<direction to=\"P\" val=\"50.0013\"/>\n<distance to=\"P\" val=\"282.845\"/>\n</obs>\n"
           "<obs from=\"B\">\n<direction to=\"A\" val=\"0\"/>\n<direction to=\"P\" val=\"349.9990\"/>\n"
           "<distance to=\"P\" val=\"282.8399\"/>\n</obs>\n</points-observations>\n</network>\n</gama-local>\n";
  };
  const Outcome plain = AdjustFile(Write("attr0.gkf", text("", "", "")));
  ASSERT_TRUE(plain.ok) << plain.r.Error;
  const Outcome rich = AdjustFile(Write(
      "attr1.gkf", text(" epoch=\"2023.5\"",
                        " algorithm=\"svd\" language=\"hu\" encoding=\"utf-8\" angles=\"360\" latitude=\"47.5\""
                        " ellipsoid=\"grs80\" cov-band=\"0\"",
                        " orientation=\"12.3\"")));
  ASSERT_TRUE(rich.ok) << rich.r.Error;
  EXPECT_DOUBLE_EQ(rich.Find("P")->x, plain.Find("P")->x);
  EXPECT_DOUBLE_EQ(rich.Find("P")->y, plain.Find("P")->y);
  EXPECT_DOUBLE_EQ(rich.r.m0, plain.r.m0);
  EXPECT_NEAR(plain.Find("P")->x, 800, 0.01);
  EXPECT_NEAR(plain.Find("P")->y, 1200, 0.01);

  auto swap = [&](const std::string& from, const std::string& to) {
    std::string t = text("", "", "");
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  struct Bad {
    std::string text, needle;
  };
  const Bad bad[] = {
      {text(" epoch=\"tegnap\"", "", ""), "3. sor: hibás szám a(z) network elem epoch jellemzőjében"},
      {text(" era=\"2023\"", "", ""), "3. sor: a(z) <network> elem ismeretlen jellemzője: era"},
      {text("", " weights=\"none\"", ""), "4. sor: a(z) <parameters> elem ismeretlen jellemzője: weights"},
      // hexadecimal, infinity and nan are no numbers of the file, in coordinates, lengths and deviations
      {swap("y=\"1400\"", "y=\"0x10\""), "7. sor: hibás szám a(z) point elem y jellemzőjében: 0x10"},
      {swap("val=\"282.845\"", "val=\"0x11a\""), "12. sor: hibás szám a(z) distance elem val jellemzőjében"},
      {swap("direction-stdev=\"10\"", "direction-stdev=\"inf\""), "5. sor: hibás szám a(z) points-observations"},
      {swap("sigma-apr=\"10\"", "sigma-apr=\"nan\""), "4. sor: hibás szám a(z) parameters elem sigma-apr"},
  };
  for (const Bad& b : bad) {
    const Outcome run = AdjustFile(Write("attr_bad.gkf", b.text));
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.r.Error.find(b.needle), std::string::npos) << run.r.Error;
  }
}

// --- placing points without coordinates -----------------------------------------------------

struct XY {
  double x, y;
};

// A network whose observations come exactly from known coordinates; the new points carry none.
struct Exact {
  std::map<std::string, XY> truth;
  TGkf net;
  std::map<int32_t, double> zero;  // circle zero of each set, degrees
  Exact() { clearnetwork(net); }
  void Fixed(const std::string& id, double x, double y) {
    truth[id] = {x, y};
    addpoint(net, {id, x, y, 0, "xy", "", true, false});
  }
  void New(const std::string& id, double x, double y) {
    truth[id] = {x, y};
    addpoint(net, {id, 0, 0, 0, "", "xy", false, false});
  }
  double Brg(const std::string& a, const std::string& b) {
    const XY p = truth.at(a), q = truth.at(b);
    double t = std::atan2(q.y - p.y, q.x - p.x) / kRho;
    return t < 0 ? t + 360 : t;
  }
  int32_t Station(const std::string& id) {
    const int32_t n = static_cast<int32_t>(net.stations.size()) + 1;
    addstation(net, {n, id, 0});
    zero[n] = 23.0 + 41.0 * n;
    return n;
  }
  const std::string& At(int32_t st) { return net.stations[static_cast<size_t>(st - 1)].id; }
  void Dir(int32_t st, const std::string& to) {
    adddirection(net, {to, std::fmod(Brg(At(st), to) - zero[st] + 720, 360), st});
  }
  void Dist(int32_t st, const std::string& to) {
    const XY p = truth.at(At(st)), q = truth.at(to);
    adddistance(net, {to, std::hypot(q.x - p.x, q.y - p.y), st});
  }
  void Angle(int32_t st, const std::string& bs, const std::string& fs) {
    addangle(net, {bs, fs, std::fmod(Brg(At(st), fs) - Brg(At(st), bs) + 720, 360), st});
  }
};

// A traverse of four new points between fixed points: the distances measured from one end or
// the other, the points listed backwards.
Exact Traverse() {
  Exact e;
  e.Fixed("K1", 5000, 5000);
  e.Fixed("A", 5120, 5060);
  e.New("4", 5190, 5610);
  e.New("3", 5350, 5420);
  e.New("2", 5180, 5300);
  e.New("1", 5290, 5170);
  e.Fixed("B", 5030, 5760);
  e.Fixed("K2", 5100, 5990);
  const std::vector<std::string> line = {"K1", "A", "1", "2", "3", "4", "B", "K2"};
  for (size_t i = 1; i + 1 < line.size(); ++i) {
    const int32_t st = e.Station(line[i]);
    e.Dir(st, line[i - 1]);
    e.Dir(st, line[i + 1]);
    // the leg to the next point measured here on odd stations, from the next one on even ones
    if (i + 2 < line.size() && i % 2 == 1) e.Dist(st, line[i + 1]);
    if (i >= 2 && i % 2 == 1) e.Dist(st, line[i - 1]);
  }
  return e;
}

// A chain of eleven triangles between two fixed points at its far ends, each triangle with its
// three angles, and one distance in the middle: no triangle holds both fixed points.
Exact AngleChain() {
  Exact e;
  for (int i = 0; i <= 12; ++i) {
    const std::string id = "P" + std::to_string(i);
    const double x = 2000 + (i % 2 ? 180.0 : 0.0) + 7.0 * i, y = 3000 + 110.0 * i + (i % 3) * 9.0;
    if (i == 0 || i == 12)
      e.Fixed(id, x, y);
    else
      e.New(id, x, y);
  }
  for (int i = 0; i <= 12; ++i) e.Station("P" + std::to_string(i));
  auto id = [](int i) { return "P" + std::to_string(i); };
  for (int i = 0; i + 2 <= 12; ++i) {
    const int a = i, b = i + 1, c = i + 2;
    e.Angle(a + 1, id(b), id(c));
    e.Angle(b + 1, id(c), id(a));
    e.Angle(c + 1, id(a), id(b));
  }
  e.Dist(6, id(6));  // station 6 is P5
  return e;
}

// A new point by resection from angles at it, then a second one by the intersection of two
// angles on known backsights.
Exact AnglesAtTheNewPoint() {
  Exact e;
  e.Fixed("A", 1000, 1000);
  e.Fixed("B", 1400, 1100);
  e.Fixed("C", 1250, 1600);
  e.New("P", 1200, 1250);
  e.New("Q", 1500, 1450);
  const int32_t p = e.Station("P");
  e.Angle(p, "A", "B");
  e.Angle(p, "B", "C");
  const int32_t b = e.Station("B");
  e.Angle(b, "A", "Q");
  const int32_t c = e.Station("C");
  e.Angle(c, "Q", "P");
  e.Angle(c, "A", "Q");
  return e;
}

// Distance-distance decided by a third distance; a polar point from an angle and a distance;
// a station on a new point oriented from the points placed before it.
Exact DistancesAndPolar() {
  Exact e;
  e.Fixed("A", 0, 0);
  e.Fixed("B", 300, 0);
  e.Fixed("C", 150, 260);
  e.New("T", 180, 120);
  e.New("U", -90, 170);
  e.New("W", -60, 420);
  for (const char* f : {"A", "B", "C"}) {
    const int32_t st = e.Station(f);
    e.Dist(st, "T");
  }
  const int32_t a = e.Station("A");
  e.Angle(a, "B", "U");
  e.Dist(a, "U");
  const int32_t u = e.Station("U");
  e.Dir(u, "A");
  e.Dir(u, "T");
  e.Dir(u, "W");
  e.Dist(u, "W");
  const int32_t c = e.Station("C");
  e.Dir(c, "W");
  e.Dir(c, "B");
  return e;
}

TEST(GkfNetworks, PointsWithoutCoordinatesArePlacedByEveryPath) {
  struct Case {
    const char* name;
    Exact (*make)();
  };
  const Case cases[] = {{"traverse", Traverse},
                        {"chain of angles", AngleChain},
                        {"angles at the new point", AnglesAtTheNewPoint},
                        {"distances and polar", DistancesAndPolar}};
  for (const Case& c : cases) {
    Exact e = c.make();
    for (int alg = 0; alg < 4; ++alg) {
      const Outcome run = AdjustNet(e.net, alg);
      ASSERT_TRUE(run.ok) << c.name << " alg " << alg << ": " << run.r.Error;
      int checked = 0;
      for (const TGkfPoint& p : e.net.points) {
        if (p.adj.empty()) continue;
        const tpoint* q = run.Find(p.id);
        ASSERT_NE(q, nullptr) << c.name << " " << p.id;
        EXPECT_NEAR(q->x, e.truth[p.id].x, 1e-6) << c.name << " " << p.id;
        EXPECT_NEAR(q->y, e.truth[p.id].y, 1e-6) << c.name << " " << p.id;
        ++checked;
      }
      EXPECT_GT(checked, 0);
      EXPECT_LT(run.r.m0, 1e-3) << c.name;
    }
    // through its file as well, with no coordinates written for the new points
    const std::string file = Temp("placed.gkf");
    std::string err;
    ASSERT_TRUE(savetofile(e.net, file, &err)) << err;
    const Outcome viaFile = AdjustFile(file);
    ASSERT_TRUE(viaFile.ok) << c.name << ": " << viaFile.r.Error;
    for (const auto& [id, t] : e.truth) {
      const tpoint* q = viaFile.Find(id);
      if (!q) continue;
      EXPECT_NEAR(q->x, t.x, 1e-5) << c.name << " " << id;
      EXPECT_NEAR(q->y, t.y, 1e-5) << c.name << " " << id;
    }
  }
}

// Points no path reaches are all named; a part the fixed points do not tie down is refused.
TEST(GkfNetworks, PointsThatStayUnplacedAreNamed) {
  Exact e = Traverse();
  e.New("X1", 6000, 6000);
  e.New("X2", 6100, 6000);
  const int32_t x = e.Station("X1");
  e.Dir(x, "X2");
  e.Dist(x, "X2");  // a pair of its own, tied to nothing
  const Outcome run = AdjustNet(e.net);
  EXPECT_FALSE(run.ok);
  EXPECT_NE(run.r.Error.find("A(z) X1, X2 pont előzetes koordinátái nem számíthatók"), std::string::npos)
      << run.r.Error;
}

// A start far from the solution takes more iterations than a few: with too few asked for the
// run is a failure that says so (never a result that has not settled); with enough it ends at
// the exact point.
TEST(GkfNetworks, ARunThatHasNotConvergedWithinTheIterationsAskedIsAFailure) {
  Exact e;
  e.Fixed("A", 0, 0);
  e.Fixed("B", 1000, 0);
  e.Fixed("C", 500, 900);
  e.truth["P"] = {430, 380};
  // a start 10 km away from the point the distances give
  addpoint(e.net, {"P", -10000, 1900, 0, "", "xy", true, false});
  for (const char* f : {"A", "B", "C"}) e.Dist(e.Station(f), "P");
  TGkfAdjustOptions opt;
  getdefaultadjustoptions(opt);
  opt.Algorithm = 3;
  opt.MaxIterations = 2;
  Outcome few;
  few.ok = adjustlocalnetwork(e.net, opt, few.r, few.c, few.o);
  EXPECT_FALSE(few.ok);
  EXPECT_FALSE(few.r.converged);
  EXPECT_NE(few.r.Error.find("A kiegyenlítés 2 iteráció után sem konvergált"), std::string::npos) << few.r.Error;
  EXPECT_TRUE(few.c.points[2].empty());
  opt.MaxIterations = 40;
  Outcome run;
  run.ok = adjustlocalnetwork(e.net, opt, run.r, run.c, run.o);
  ASSERT_TRUE(run.ok) << run.r.Error;
  EXPECT_TRUE(run.r.converged);
  EXPECT_GT(run.r.iterations, 2);
  EXPECT_NEAR(run.Find("P")->x, 430, 1e-6);
  EXPECT_NEAR(run.Find("P")->y, 380, 1e-6);
  // one iteration from that start settles nothing either
  opt.MaxIterations = 1;
  Outcome one;
  one.ok = adjustlocalnetwork(e.net, opt, one.r, one.c, one.o);
  EXPECT_FALSE(one.ok);
  EXPECT_NE(one.r.Error.find("1 iteráció után sem konvergált"), std::string::npos) << one.r.Error;
}

// --- singular networks ------------------------------------------------------------------------

// Two points levelled only to each other, tied to no benchmark: every method names both.
TEST(GkfNetworks, SingularLevellingNetworkNamesThePointsInEveryMethod) {
  TGkf net;
  clearnetwork(net);
  addpoint(net, {"A", 0, 0, 100, "z", "", true, true});
  addpoint(net, {"H0101", 0, 0, 101, "", "z", true, true});
  addpoint(net, {"H0195", 0, 0, 120, "", "z", true, true});
  addpoint(net, {"H0196", 0, 0, 121, "", "z", true, true});
  addhdiff(net, {"A", "H0101", 1.002, 0.5, 0, 0});
  addhdiff(net, {"H0101", "A", -1.001, 0.5, 0, 0});
  addhdiff(net, {"H0195", "H0196", 0.998, 0.3, 0, 0});
  for (int alg = 0; alg < 4; ++alg) {
    const Outcome run = AdjustNet(net, alg);
    EXPECT_FALSE(run.ok) << alg;
    EXPECT_NE(run.r.Error.find("H0195"), std::string::npos) << alg << ": " << run.r.Error;
    EXPECT_NE(run.r.Error.find("H0196"), std::string::npos) << alg << ": " << run.r.Error;
    EXPECT_EQ(run.r.Error.find("H0101"), std::string::npos) << alg << ": " << run.r.Error;
    EXPECT_NE(run.r.Error.find("magassága nem határozható meg"), std::string::npos) << alg << ": " << run.r.Error;
  }
}

// --- values out of reach ------------------------------------------------------------------------

TEST(GkfNetworks, ValuesOutOfReachAreRefusedWithTheirLineAndElement) {
  auto text = [](const std::string& p, const std::string& obs) {
    return std::string(kHead) + "<network>\n<points-observations direction-stdev=\"10\" distance-stdev=\"5\">\n" +
           "<point id=\"A\" x=\"0\" y=\"0\" fix=\"xyz\" z=\"100\"/>\n<point id=\"B\" x=\"100\" y=\"0\" fix=\"xy\"/>\n" + p +
           "<obs from=\"A\">\n<direction to=\"B\" val=\"0\"/>\n" + obs +
           "</obs>\n</points-observations>\n</network>\n</gama-local>\n";
  };
  struct Bad {
    std::string text, needles[2];
  };
  const std::string P = "<point id=\"P\" adj=\"xy\"/>\n";  // line 7; the set's second child is line 10
  const Bad bad[] = {
      {text(P, "<direction to=\"P\" val=\"50\"/>\n<distance to=\"P\" val=\"1e300\"/>\n"),
       {"11. sor: a(z) <distance> mérés értéke (1e+300) túl nagy", ""}},
      {text(P, "<direction to=\"P\" val=\"50\"/>\n<distance to=\"P\" val=\"-5\"/>\n"),
       {"11. sor: a(z) <distance> mérés értéke (-5) nem pozitív", ""}},
      {text(P, "<s-distance to=\"P\" val=\"0\"/>\n"), {"10. sor: a(z) <s-distance> mérés értéke (0) nem pozitív", ""}},
      {text("<point id=\"P\" x=\"1e15\" y=\"20\" adj=\"xy\"/>\n", "<direction to=\"P\" val=\"50\"/>\n"),
       {"7. sor: a(z) P pont koordinátája (x=1e+15) túl nagy", "legfeljebb"}},
      {text("<point id=\"P\" x=\"10\" y=\"-1e15\" adj=\"xy\"/>\n", "<direction to=\"P\" val=\"50\"/>\n"),
       {"7. sor: a(z) P pont koordinátája (y=-1e+15) túl nagy", ""}},
      {text("<point id=\"P\" x=\"10\" y=\"20\" z=\"1e15\" adj=\"xyz\"/>\n", "<direction to=\"P\" val=\"50\"/>\n"),
       {"7. sor: a(z) P pont magassága (z=1e+15) túl nagy", ""}},
  };
  for (const Bad& b : bad) {
    const Outcome run = AdjustFile(Write("outofreach.gkf", b.text));
    EXPECT_FALSE(run.ok) << b.text;
    for (const std::string& n : b.needles)
      if (!n.empty()) {
        EXPECT_NE(run.r.Error.find(n), std::string::npos) << run.r.Error;
      }
  }
  {
    std::string dh = std::string(kHead) +
                     "<network>\n<points-observations>\n<point id=\"A\" z=\"1\" fix=\"z\"/>\n"
                     "<point id=\"P\" adj=\"z\"/>\n<height-differences>\n"
                     "<dh from=\"A\" to=\"P\" val=\"1\" dist=\"-2\"/>\n</height-differences>\n"
                     "</points-observations>\n</network>\n</gama-local>\n";
    const Outcome run = AdjustFile(Write("dhbad.gkf", dh));
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.r.Error.find("8. sor: a <dh> magasságkülönbség hossza (dist=-2) hibás"), std::string::npos)
        << run.r.Error;
  }
  // the engine's entry points name the observation and the point
  TGkf net;
  clearnetwork(net);
  addpoint(net, {"A", 0, 0, 0, "xy", "", true, false});
  addpoint(net, {"B", 100, 0, 0, "xy", "", true, false});
  addpoint(net, {"P", 0, 0, 0, "", "xy", false, false});
  addstation(net, {1, "A", 0});
  adddirection(net, {"B", 0, 1});
  adddirection(net, {"P", 45, 1});
  adddistance(net, {"P", -5, 1});
  const Outcome neg = AdjustNet(net);
  EXPECT_FALSE(neg.ok);
  EXPECT_NE(neg.r.Error.find("A(z) A - P távolság (-5 m) hibás"), std::string::npos) << neg.r.Error;
  net.distances[0].value = 70;
  net.points[1].x = 1e15;
  const Outcome far = AdjustNet(net);
  EXPECT_FALSE(far.ok);
  EXPECT_NE(far.r.Error.find("A(z) B pont koordinátái (1e+15, 0, 0) hibásak"), std::string::npos) << far.r.Error;
}

}  // namespace
}  // namespace kv
