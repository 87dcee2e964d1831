// The adjustment engine on synthetic networks: observations computed from known coordinates must
// give those coordinates back with every method; with seeded noise the result must equal a
// normal-equation solution written here; the gkf files must round-trip.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "kvkiegy2/kvkiegy2.h"
#include "kvmx/kvmx_main.h"

namespace kv {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRho = kPi / 180;

struct XYZ {
  double x, y, z;
};

// A network whose observations come from the true coordinates; noise optional.
struct Synth {
  std::map<std::string, XYZ> truth;
  TGkf net;
  std::mt19937 rng{12345};
  double noiseDist = 0, noiseDir = 0;  // m, degrees
  std::map<int32_t, double> ori;       // orientation of each set, degrees

  Synth() { clearnetwork(net); }
  double Noise(double s) {
    if (s == 0) return 0;
    std::normal_distribution<double> n(0, s);
    return n(rng);
  }
  void Point(const std::string& id, double x, double y, double z, const std::string& fix, const std::string& adj,
             bool known = true) {
    truth[id] = {x, y, z};
    TGkfPoint p;
    p.id = id;
    p.fix = fix;
    p.adj = adj;
    p.HasXY = p.HasZ = known;
    if (known) {
      p.x = x;
      p.y = y;
      p.z = z;
    } else {
      p.x = 12345;  // what the previous point left: must not matter
      p.y = -999;
    }
    addpoint(net, p);
  }
  int32_t Station(const std::string& id, double ih = 0) {
    const int32_t n = static_cast<int32_t>(net.stations.size()) + 1;
    addstation(net, {n, id, ih});
    ori[n] = 37.0 * n;  // an arbitrary zero of the circle
    return n;
  }
  const std::string& StId(int32_t st) { return net.stations[static_cast<size_t>(st - 1)].id; }
  void Dir(int32_t st, const std::string& to) {
    const XYZ a = truth[StId(st)], b = truth[to];
    double t = std::atan2(b.y - a.y, b.x - a.x) / kRho - ori[st] + Noise(noiseDir);
    t = std::fmod(t + 720, 360);
    adddirection(net, {to, t, st});
  }
  void Dist(int32_t st, const std::string& to) {
    const XYZ a = truth[StId(st)], b = truth[to];
    adddistance(net, {to, std::hypot(b.x - a.x, b.y - a.y) + Noise(noiseDist), st});
  }
  void Slope(int32_t st, const std::string& to, double th) {
    const XYZ a = truth[StId(st)], b = truth[to];
    const double ih = net.stations[static_cast<size_t>(st - 1)].ih;
    const double d = std::hypot(b.x - a.x, b.y - a.y), dz = b.z + th - a.z - ih;
    addsdistance(net, {to, std::hypot(d, dz), th, st});
    addzangle(net, {to, std::atan2(d, dz) / kRho, th, st});
  }
  void Hdiff(const std::string& f, const std::string& t, double km) {
    addhdiff(net, {f, t, truth[t].z - truth[f].z, km, 0});
  }
  void DirDist(int32_t st, const std::string& to) {
    Dir(st, to);
    Dist(st, to);
  }
};

struct Outcome {
  TGkfAdjustResult r;
  tcoordinates c;
  tobservations o;
  bool ok = false;
};

Outcome Adjust(const TGkf& net, int alg) {
  TGkfAdjustOptions opt;
  getdefaultadjustoptions(opt);
  opt.Algorithm = static_cast<uint8_t>(alg);
  Outcome run;
  run.ok = adjustlocalnetwork(net, opt, run.r, run.c, run.o);
  return run;
}

const tpoint* Find(const Outcome& run, const std::string& id) {
  for (const tpoint& p : run.c.points[2])
    if (p.id == id) return &p;
  return nullptr;
}

// --- networks ---------------------------------------------------------------------------------

Synth Levelling() {
  Synth s;
  s.Point("A", 0, 0, 100, "z", "");
  s.Point("B", 0, 0, 101.234, "", "z", false);
  s.Point("C", 0, 0, 99.876, "", "z", false);
  s.Point("D", 0, 0, 102.5, "", "z", false);
  s.Hdiff("A", "B", 0.4);
  s.Hdiff("B", "C", 0.7);
  s.Hdiff("C", "D", 0.3);
  s.Hdiff("D", "A", 0.5);
  s.Hdiff("A", "C", 0.9);
  return s;
}

Synth Intersection() {
  Synth s;
  s.Point("A", 1000, 1000, 0, "xy", "");
  s.Point("B", 1100, 1400, 0, "xy", "");
  s.Point("C", 700, 1350, 0, "xy", "");
  s.Point("P", 1300, 1250, 0, "", "xy", false);
  for (const char* st : {"A", "B", "C"}) {
    const int32_t n = s.Station(st);
    for (const char* t : {"A", "B", "C", "P"})
      if (std::string(t) != st) s.Dir(n, t);
  }
  return s;
}

Synth Resection() {
  Synth s;
  s.Point("A", 5000, 5000, 0, "xy", "");
  s.Point("B", 5400, 5900, 0, "xy", "");
  s.Point("C", 4600, 6100, 0, "xy", "");
  s.Point("D", 4300, 5200, 0, "xy", "");
  s.Point("P", 4950, 5600, 0, "", "xy", false);
  const int32_t n = s.Station("P");
  for (const char* t : {"A", "B", "C", "D"}) s.Dir(n, t);
  return s;
}

Synth Traverse() {
  Synth s;
  s.Point("K1", 2000, 2000, 0, "xy", "");
  s.Point("A", 2100, 2050, 0, "xy", "");
  s.Point("1", 2180, 2160, 0, "", "xy", false);
  s.Point("2", 2230, 2300, 0, "", "xy", false);
  s.Point("3", 2200, 2420, 0, "", "xy", false);
  s.Point("B", 2250, 2540, 0, "xy", "");
  s.Point("K2", 2400, 2600, 0, "xy", "");
  const std::vector<std::string> line = {"A", "1", "2", "3", "B"};
  for (size_t i = 0; i < line.size(); ++i) {
    const int32_t n = s.Station(line[i]);
    const std::string back = i == 0 ? "K1" : line[i - 1];
    const std::string fore = i + 1 == line.size() ? "K2" : line[i + 1];
    s.Dir(n, back);
    s.Dir(n, fore);
    if (i > 0) s.Dist(n, back);
    if (i + 1 < line.size()) s.Dist(n, fore);
  }
  return s;
}

Synth ThreeD() {
  Synth s;
  s.Point("A", 100, 100, 210.5, "xyz", "");
  s.Point("B", 400, 150, 205.2, "xyz", "");
  s.Point("C", 250, 420, 0, "xy", "");
  s.Point("P", 260, 250, 220.123, "", "xyz", false);
  s.Point("Q", 480, 380, 198.4, "", "xyz", false);
  const int32_t a = s.Station("A", 1.52);
  s.Dir(a, "B");
  s.Dir(a, "C");
  s.Dir(a, "P");
  s.Slope(a, "P", 1.8);
  const int32_t b = s.Station("B", 1.61);
  s.Dir(b, "A");
  s.Dir(b, "P");
  s.Dir(b, "Q");
  s.Slope(b, "P", 2.0);
  s.Slope(b, "Q", 1.5);
  const int32_t p = s.Station("P", 1.45);
  s.Dir(p, "A");
  s.Dir(p, "Q");
  s.Dir(p, "C");
  s.Slope(p, "Q", 1.3);
  s.Slope(p, "A", 1.7);
  return s;
}

// Five constrained points with their true coordinates and one new point: a free network.
Synth Free(bool noise) {
  Synth s;
  if (noise) {
    s.noiseDist = 0.004;
    s.noiseDir = 8.0 / 3600;
  }
  s.Point("F1", 0, 0, 0, "", "XY");
  s.Point("F2", 300, 40, 0, "", "XY");
  s.Point("F3", 320, 380, 0, "", "XY");
  s.Point("F4", -20, 350, 0, "", "XY");
  s.Point("F5", 150, 500, 0, "", "XY");
  s.Point("N", 160, 190, 0, "", "xy", false);
  const std::vector<std::string> all = {"F1", "F2", "F3", "F4", "F5", "N"};
  for (const std::string& st : {std::string("F1"), std::string("F3"), std::string("N"), std::string("F5")}) {
    const int32_t n = s.Station(st);
    for (const std::string& t : all)
      if (t != st) s.DirDist(n, t);
  }
  return s;
}

struct Case {
  const char* name;
  Synth (*make)();
  int dim;
};

class Exact : public ::testing::TestWithParam<std::tuple<int, int>> {};

const Case kCases[] = {
    {"levelling", Levelling, 1},      {"intersection", Intersection, 2}, {"resection", Resection, 2},
    {"traverse", Traverse, 2},        {"3D", ThreeD, 3},                 {"free", [] { return Free(false); }, 2},
};

TEST_P(Exact, GivesTheKnownCoordinates) {
  const Case& k = kCases[std::get<0>(GetParam())];
  const int alg = std::get<1>(GetParam());
  Synth s = k.make();
  const Outcome run = Adjust(s.net, alg);
  ASSERT_TRUE(run.ok) << k.name << ": " << run.r.Error;
  int checked = 0;
  for (const TGkfPoint& p : s.net.points) {
    if (p.adj.empty()) continue;
    const tpoint* q = Find(run, p.id);
    ASSERT_NE(q, nullptr) << p.id;
    const XYZ t = s.truth[p.id];
    if (k.dim != 1) {
      EXPECT_NEAR(q->x, t.x, 1e-6) << k.name << " " << p.id;
      EXPECT_NEAR(q->y, t.y, 1e-6) << k.name << " " << p.id;
    }
    if (k.dim != 2) {
      EXPECT_NEAR(q->z, t.z, 1e-6) << k.name << " " << p.id;
    }
    ++checked;
  }
  EXPECT_GT(checked, 0);
  if (run.r.dof > 0) {
    EXPECT_LT(run.r.m0, 1e-3) << k.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, Exact, ::testing::Combine(::testing::Range(0, 6), ::testing::Range(0, 4)));

TEST(Engine, PointWithoutObservationsIsLeftOutAndNamed) {
  Synth s = Intersection();
  s.Point("LONELY", 0, 0, 0, "", "xy", false);
  const Outcome run = Adjust(s.net, 3);
  ASSERT_TRUE(run.ok) << run.r.Error;
  EXPECT_EQ(Find(run, "LONELY"), nullptr);
  ASSERT_EQ(run.r.omitted.size(), 1u);
  std::vector<std::string> lines;
  getreport(run.r, run.c, run.o, {"T", 2, true, true, true, true, true}, s.net, lines);
  bool named = false;
  for (const std::string& l : lines) {
    named = named || l.find("LONELY") != std::string::npos;
    size_t chars = 0;
    for (unsigned char ch : l) chars += (ch & 0xC0) != 0x80;
    EXPECT_LE(chars, 80u) << l;
  }
  EXPECT_TRUE(named);
}

TEST(Engine, RepeatedPointIsOnePointWithTheLaterValues) {
  Synth s = Intersection();
  TGkfPoint p;
  p.id = "A";
  p.x = 1;  // first values, replaced below
  p.fix = "xy";
  s.net.points.insert(s.net.points.begin(), p);
  const Outcome run = Adjust(s.net, 0);
  ASSERT_TRUE(run.ok) << run.r.Error;
  EXPECT_NEAR(Find(run, "P")->x, 1300, 1e-6);
  EXPECT_EQ(run.r.fixedPoints, 3);
}

TEST(Engine, RefusalsNameTheCause) {
  {
    Synth s = Levelling();
    s.net.hdiffs[2].length = 0;
    const Outcome run = Adjust(s.net, 0);
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.r.Error.find("C - D"), std::string::npos) << run.r.Error;
    EXPECT_TRUE(run.c.points[2].empty());
  }
  {
    Synth s = Intersection();
    s.Point("Q", 900, 900, 0, "", "xy", false);
    s.Dir(1, "Q");  // one direction cannot place it
    const Outcome run = Adjust(s.net, 0);
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.r.Error.find("Q"), std::string::npos) << run.r.Error;
  }
  {
    Synth s = Intersection();
    s.net.conf_pr = 1.5;
    EXPECT_FALSE(Adjust(s.net, 0).ok);
  }
  {
    // A free network with nothing to hold it
    Synth s = Free(false);
    for (TGkfPoint& p : s.net.points)
      if (p.adj == "XY") p.adj = "xy";
    const Outcome run = Adjust(s.net, 3);
    EXPECT_FALSE(run.ok);
    EXPECT_FALSE(run.r.Error.empty());
  }
}

TEST(Engine, ChiSquareQuantilesMatchTheTables) {
  EXPECT_NEAR(ChiSquareQuantile(0.025, 10), 3.247, 1e-3);
  EXPECT_NEAR(ChiSquareQuantile(0.975, 10), 20.483, 1e-3);
  EXPECT_NEAR(ChiSquareQuantile(0.95, 1), 3.841, 1e-3);
  EXPECT_NEAR(ChiSquareQuantile(0.05, 1), 0.00393, 1e-5);
  EXPECT_NEAR(ChiSquareQuantile(0.99, 30), 50.892, 1e-3);
}

// --- against the normal equations written here --------------------------------------------------

// The 2D Gauss-Newton of directions and distances, with one orientation per set, in dense form.
// constrainedMinNorm: the datum is the minimum norm over the constrained points (pseudo-inverse).
struct Reference {
  std::map<std::string, int> ux;  // unknown index of x (y follows)
  std::map<std::string, XYZ> pos;
  Eigen::MatrixXd Q;
  double m0 = 0;
  int dof = 0;
};

Reference Solve(Synth& s, bool minNorm) {
  Reference ref;
  int n = 0;
  for (const TGkfPoint& p : s.net.points) {
    ref.pos[p.id] = s.truth[p.id];
    if (!p.adj.empty()) {
      ref.ux[p.id] = n;
      n += 2;
    }
  }
  const int nOri = static_cast<int>(s.net.stations.size());
  const int N = n + nOri;
  std::vector<double> ori(static_cast<size_t>(nOri));
  for (int k = 0; k < nOri; ++k) ori[static_cast<size_t>(k)] = s.ori[k + 1] * kRho;
  const double sdir = s.net.dir_stdev / 3600 * kRho, sd = s.net.dist_stdev / 1000;
  const int m = static_cast<int>(s.net.directions.size() + s.net.distances.size());
  Eigen::MatrixXd A(m, N);
  Eigen::VectorXd l(m);
  for (int it = 0; it < 8; ++it) {
    A.setZero();
    int i = 0;
    auto put = [&](const std::string& id, double ax, double ay) {
      const auto u = ref.ux.find(id);
      if (u == ref.ux.end()) return;
      A(i, u->second) += ax;
      A(i, u->second + 1) += ay;
    };
    for (const TGkfDirection& d : s.net.directions) {
      const XYZ a = ref.pos[s.StId(d.station)], b = ref.pos[d.target];
      const double dx = b.x - a.x, dy = b.y - a.y, d2 = dx * dx + dy * dy;
      double v = d.value * kRho - (std::atan2(dy, dx) - ori[static_cast<size_t>(d.station - 1)]);
      v = std::remainder(v, 2 * kPi);
      put(d.target, -dy / d2 / sdir, dx / d2 / sdir);
      put(s.StId(d.station), dy / d2 / sdir, -dx / d2 / sdir);
      A(i, n + d.station - 1) = -1 / sdir;
      l(i++) = v / sdir;
    }
    for (const TGkfDistance& d : s.net.distances) {
      const XYZ a = ref.pos[s.StId(d.station)], b = ref.pos[d.target];
      const double dx = b.x - a.x, dy = b.y - a.y, dd = std::hypot(dx, dy);
      put(d.target, dx / dd / sd, dy / dd / sd);
      put(s.StId(d.station), -dx / dd / sd, -dy / dd / sd);
      l(i++) = (d.value - dd) / sd;
    }
    const Eigen::MatrixXd Nm = A.transpose() * A;
    Eigen::VectorXd dx;
    if (!minNorm) {
      ref.Q = Nm.inverse();
      dx = ref.Q * (A.transpose() * l);
    } else {
      // general solution by the pseudo-inverse, then the null-space part that makes the
      // coordinate correction of minimum norm (all points here are constrained or new; the
      // new point N takes no part)
      Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(Nm);
      const double tol = es.eigenvalues().maxCoeff() * 1e-12;
      Eigen::MatrixXd P = Eigen::MatrixXd::Zero(N, N), G(N, 0);
      for (int k = 0; k < N; ++k) {
        const double ev = es.eigenvalues()(k);
        if (ev > tol) {
          P += es.eigenvectors().col(k) * es.eigenvectors().col(k).transpose() / ev;
        } else {
          G.conservativeResize(N, G.cols() + 1);
          G.col(G.cols() - 1) = es.eigenvectors().col(k);
        }
      }
      Eigen::MatrixXd E = Eigen::MatrixXd::Zero(N, N);
      for (const TGkfPoint& p : s.net.points)
        if (p.adj == "XY") {
          E(ref.ux[p.id], ref.ux[p.id]) = 1;
          E(ref.ux[p.id] + 1, ref.ux[p.id] + 1) = 1;
        }
      const Eigen::MatrixXd S =
          Eigen::MatrixXd::Identity(N, N) - G * (G.transpose() * E * G).inverse() * G.transpose() * E;
      ref.Q = S * P * S.transpose();
      // the whole shift from the given values is the one of minimum norm
      Eigen::VectorXd shift = Eigen::VectorXd::Zero(N);
      for (const TGkfPoint& p : s.net.points)
        if (p.adj == "XY") {
          shift(ref.ux[p.id]) = ref.pos[p.id].x - p.x;
          shift(ref.ux[p.id] + 1) = ref.pos[p.id].y - p.y;
        }
      dx = S * (shift + P * (A.transpose() * l)) - shift;
    }
    for (auto& [id, k] : ref.ux) {
      ref.pos[id].x += dx(k);
      ref.pos[id].y += dx(k + 1);
    }
    for (int k = 0; k < nOri; ++k) ori[static_cast<size_t>(k)] += dx(n + k);
  }
  // residuals at the solution
  double omega = 0;
  {
    int i = 0;
    for (const TGkfDirection& d : s.net.directions) {
      const XYZ a = ref.pos[s.StId(d.station)], b = ref.pos[d.target];
      const double v = std::remainder(
          d.value * kRho - (std::atan2(b.y - a.y, b.x - a.x) - ori[static_cast<size_t>(d.station - 1)]), 2 * kPi);
      omega += (v / sdir) * (v / sdir);
      ++i;
    }
    for (const TGkfDistance& d : s.net.distances) {
      const XYZ a = ref.pos[s.StId(d.station)], b = ref.pos[d.target];
      const double v = d.value - std::hypot(b.x - a.x, b.y - a.y);
      omega += (v / sd) * (v / sd);
    }
  }
  Eigen::FullPivLU<Eigen::MatrixXd> lu(A.transpose() * A);
  ref.dof = m - static_cast<int>(lu.rank());
  ref.m0 = s.net.sigma_apr * std::sqrt(omega / ref.dof);
  return ref;
}

void CompareWithReference(Synth& s, bool minNorm) {
  // start the engine away from the truth: the new points are placed, the others carry their
  // given (true) values
  const Reference ref = Solve(s, minNorm);
  for (int alg = 0; alg < 4; ++alg) {
    const Outcome run = Adjust(s.net, alg);
    ASSERT_TRUE(run.ok) << run.r.Error;
    EXPECT_EQ(run.r.dof, ref.dof);
    EXPECT_NEAR(run.r.m0, ref.m0, 1e-6 * ref.m0) << alg;
    const double rel = ref.m0 / s.net.sigma_apr;  // sigma-act aposteriori
    for (const auto& [id, k] : ref.ux) {
      const tpoint* p = Find(run, id);
      ASSERT_NE(p, nullptr);
      EXPECT_NEAR(p->x, ref.pos.at(id).x, 1e-6) << id << " alg " << alg;
      EXPECT_NEAR(p->y, ref.pos.at(id).y, 1e-6) << id << " alg " << alg;
      const double qx = ref.Q(k, k), qy = ref.Q(k + 1, k + 1), qc = ref.Q(k, k + 1);
      EXPECT_NEAR(p->sx, 1000 * rel * std::sqrt(qx), 1e-4) << id;
      EXPECT_NEAR(p->sy, 1000 * rel * std::sqrt(qy), 1e-4) << id;
      const double hs = (qx + qy) / 2, df = std::sqrt((qx - qy) * (qx - qy) / 4 + qc * qc);
      EXPECT_NEAR(p->ea, 1000 * rel * std::sqrt(hs + df), 1e-4) << id;
      EXPECT_NEAR(p->eb, 1000 * rel * std::sqrt(hs - df), 1e-4) << id;
    }
  }
}

TEST(Engine, NoisyNetworkEqualsTheNormalEquations) {
  Synth s;
  s.noiseDist = 0.003;
  s.noiseDir = 6.0 / 3600;
  s.Point("A", 0, 0, 0, "xy", "");
  s.Point("B", 500, 60, 0, "xy", "");
  s.Point("C", 420, 610, 0, "xy", "");
  s.Point("P", 200, 250, 0, "", "xy", false);
  s.Point("R", 300, 420, 0, "", "xy", false);
  const std::vector<std::string> all = {"A", "B", "C", "P", "R"};
  for (const std::string& st : {std::string("A"), std::string("B"), std::string("P"), std::string("R")}) {
    const int32_t n = s.Station(st);
    for (const std::string& t : all)
      if (t != st) s.DirDist(n, t);
  }
  CompareWithReference(s, false);
}

TEST(Engine, NoisyFreeNetworkIsTheMinimumNormSolution) {
  Synth s = Free(true);
  CompareWithReference(s, true);
}

TEST(Engine, NoisyFreeNetworkStandardizedResidualsAndLargeTerms) {
  Synth s = Free(true);
  s.net.tol_abs = 5;  // mm
  s.net.distances[0].value += 0.02;  // a blunder of 20 mm
  const Outcome run = Adjust(s.net, 3);
  ASSERT_TRUE(run.ok) << run.r.Error;
  ASSERT_FALSE(run.o.large.empty());
  double worst = 0;
  std::string to;
  for (const tobservation& o : run.o.distances)
    if (o.stdres > worst) {
      worst = o.stdres;
      to = o.from + "-" + o.to;
    }
  EXPECT_EQ(to, s.net.stations[0].id + "-" + s.net.distances[0].target);
}

// --- files ---------------------------------------------------------------------------------------

std::string TempPath(const std::string& name) {
  const char* root = std::getenv("KV_TEST_ROOT");
  return (std::filesystem::path(root ? root : "/tmp") / name).string();
}

TEST(GkfFile, WrittenNetworkReadsBackThroughTheRecordReader) {
  Synth s;
  s.Point("A&<\"1", 1000, 1000, 0, "xy", "");
  s.Point("B", 1100, 1000, 0, "xy", "");
  s.Point("P", 1050, 1080, 0, "", "xy", false);
  const int32_t a = s.Station("A&<\"1");
  adddirection(s.net, {"B", 0.0, a});
  adddistance(s.net, {"B", 100.0, a});
  adddirection(s.net, {"P", 359.9999999999, a});  // just below 400 gon: written as 0
  adddirection(s.net, {"P", 359.99999, a});
  const int32_t b = s.Station("B", 1.5);
  adddirection(s.net, {"P", 123.4567891234, b});
  adddistance(s.net, {"A&<\"1", 100.00001, b});  // no direction to A from B: the reader skips it
  const std::string file = TempPath("net.gkf");
  ASSERT_TRUE(savetofile(s.net, file));
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string x = text.str();
  EXPECT_NE(x.find("\n<!DOCTYPE gama-xml SYSTEM \"gama-local.dtd\">\n"), std::string::npos);
  EXPECT_NE(x.find("\n<gama-local version=\"2.0\">\n"), std::string::npos);
  EXPECT_NE(x.find("<network axes-xy=\"ne\" angles=\"left-handed\">"), std::string::npos);
  EXPECT_FALSE(std::regex_search(x, std::regex("[0-9][eE][-+]?[0-9]")));
  EXPECT_EQ(x.find("\"400."), std::string::npos);

  std::string type;
  GetMjkType(type, file);
  EXPECT_EQ(type, "GaMa GKF");
  TJkv rec;
  ASSERT_TRUE(import_mjk_auto(file, rec, false));
  ASSERT_EQ(rec.ApCount, 2);
  EXPECT_EQ(rec.Ap[1].Psz, "A&<\"1");
  ASSERT_EQ(rec.MpCount, 4);
  EXPECT_EQ(rec.Mp[1].Psz, "B");
  EXPECT_NEAR(rec.Mp[1].L, 0.0, 1e-9);
  EXPECT_NEAR(rec.Mp[1].T, 100.0, 1e-6);
  EXPECT_DOUBLE_EQ(rec.Mp[1].Z, 90.0);
  EXPECT_NEAR(rec.Mp[2].L, 0.0, 1e-9);
  EXPECT_NEAR(rec.Mp[3].L, 359.99999, 1e-8);
  EXPECT_NEAR(rec.Mp[4].L, 123.4567891234, 1e-8);
  EXPECT_EQ(rec.Mp[4].T, -99999.0);
}

TEST(GkfFile, AdjustNetworkOfTheSavedFileGivesTheSameResult) {
  for (Synth (*make)() : {ThreeD, Levelling, Traverse}) {
    Synth s = make();
    for (TGkfPoint& p : s.net.points)
      if (p.id == "A") p.id = "A&<\"";
    for (TGkfStation& st : s.net.stations)
      if (st.id == "A") st.id = "A&<\"";
    for (TGkfHDiff& h : s.net.hdiffs) {
      if (h.from == "A") h.from = "A&<\"";
      if (h.to == "A") h.to = "A&<\"";
    }
    for (auto* list : {&s.net.directions, &s.net.distances})
      for (TGkfDirection& d : *list)
        if (d.target == "A") d.target = "A&<\"";
    for (auto* list : {&s.net.sdistances, &s.net.zangles})
      for (TGkfSDistance& d : *list)
        if (d.target == "A") d.target = "A&<\"";
    const std::string file = TempPath("round.gkf");
    ASSERT_TRUE(savetofile(s.net, file));
    const Outcome direct = Adjust(s.net, 3);
    ASSERT_TRUE(direct.ok) << direct.r.Error;
    TGkfAdjustOptions opt;
    opt.Algorithm = 3;
    Outcome viaFile;
    ASSERT_TRUE(adjustnetwork(file, opt, viaFile.r, viaFile.c, viaFile.o)) << viaFile.r.Error;
    ASSERT_EQ(viaFile.c.points[2].size(), direct.c.points[2].size());
    for (size_t i = 0; i < direct.c.points[2].size(); ++i) {
      EXPECT_EQ(viaFile.c.points[2][i].id, direct.c.points[2][i].id);
      EXPECT_NEAR(viaFile.c.points[2][i].x, direct.c.points[2][i].x, 1e-5);
      EXPECT_NEAR(viaFile.c.points[2][i].y, direct.c.points[2][i].y, 1e-5);
      EXPECT_NEAR(viaFile.c.points[2][i].z, direct.c.points[2][i].z, 1e-5);
    }
  }
}

TEST(GkfFile, DamagedFileFailsWithAnEmptyResult) {
  const std::string file = TempPath("bad.gkf");
  {
    std::ofstream out(file);
    out << "<?xml version=\"1.0\"?>\n<gama-local version=\"2.0\"><network><points-observations>"
           "<point id=\"A\" x=\"abc\" fix=\"xy\"/></points-observations></network></gama-local>\n";
  }
  TGkfAdjustOptions opt;
  Outcome run;
  EXPECT_FALSE(adjustnetwork(file, opt, run.r, run.c, run.o));
  EXPECT_TRUE(run.c.points[2].empty());
  EXPECT_NE(run.r.Error.find("abc"), std::string::npos) << run.r.Error;
  EXPECT_FALSE(adjustnetwork(TempPath("missing.gkf"), opt, run.r, run.c, run.o));
}

TEST(Engine, WorkFileIsRemovedAfterTheRun) {
  Synth s = Levelling();
  TGkfAdjustOptions opt;
  opt.WorkFile = TempPath("work.gkf");
  Outcome run;
  ASSERT_TRUE(adjustlocalnetwork(s.net, opt, run.r, run.c, run.o));
  EXPECT_FALSE(std::filesystem::exists(opt.WorkFile));
}

}  // namespace
}  // namespace kv
