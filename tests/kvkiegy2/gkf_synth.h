// Synthetic networks for the engine's tests: true coordinates, observations computed from them
// (exact, or with normal noise of the stated deviations), the new points handed over without a
// position, and a plain Gauss-Newton least squares of the same network started from the truth,
// written here on its own (Eigen sparse), to compare with.
#pragma once

#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "gkf_run.h"
#include "kvkiegy2/kvkiegy2.h"

namespace kv::synth {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRho = kPi / 180;
constexpr double kSec = kPi / (180 * 3600);

struct P3 {
  std::string id;
  double x = 0, y = 0, z = 0;
  bool fixed = false;
};

// One observation as the test's own least squares sees it.
struct Obs {
  enum Kind { Dir, Dist, SDist, Zen } kind;
  int st;     // station index
  int from, to;
  double value;  // degrees or m
  double sigma;  // rad or m
};

struct Net {
  std::vector<P3> pts;
  std::vector<int> stationPt;  // point of each station
  std::vector<Obs> obs;
  bool threeD = false;
  double dirSec = 10, distMm = 5;  // deviations of the network
  double noise = 0;                // 0 exact, else a fraction of the deviations (1 = their full size)
  std::mt19937 rng{11};

  int Add(const std::string& id, double x, double y, double z, bool fixed) {
    pts.push_back({id, x, y, z, fixed});
    return static_cast<int>(pts.size()) - 1;
  }
  int Station(int p) {
    stationPt.push_back(p);
    return static_cast<int>(stationPt.size()) - 1;
  }
  double Noise(double sigma) {
    if (noise <= 0) return 0;
    std::normal_distribution<double> n(0, sigma * noise);
    return n(rng);
  }
  double Zero(int st) const { return std::fmod(17.0 + 37.3 * st, 360.0); }
  double Brg(int a, int b) const {
    double t = std::atan2(pts[b].y - pts[a].y, pts[b].x - pts[a].x) / kRho;
    return t < 0 ? t + 360 : t;
  }
  double Hd(int a, int b) const { return std::hypot(pts[b].x - pts[a].x, pts[b].y - pts[a].y); }
  void Dir(int st, int to) {
    const int a = stationPt[st];
    const double v = std::fmod(Brg(a, to) - Zero(st) + 720 + Noise(dirSec) / 3600, 360.0);
    obs.push_back({Obs::Dir, st, a, to, v, dirSec * kSec});
  }
  void Dist(int st, int to) {
    const int a = stationPt[st];
    if (threeD) {
      const double dz = pts[to].z - pts[a].z;
      obs.push_back({Obs::SDist, st, a, to, std::hypot(Hd(a, to), dz) + Noise(distMm / 1000), distMm / 1000});
      const double z = std::atan2(Hd(a, to), dz) / kRho;
      obs.push_back({Obs::Zen, st, a, to, z + Noise(dirSec) / 3600, dirSec * kSec});
    } else {
      obs.push_back({Obs::Dist, st, a, to, Hd(a, to) + Noise(distMm / 1000), distMm / 1000});
    }
  }

  // The network for the engine; the new points have no position (heights as well in 3D).
  TGkf Gkf() const {
    TGkf g;
    clearnetwork(g);
    g.dir_stdev = g.zangle_stdev = dirSec;
    g.dist_stdev = distMm;
    g.sigma_act = "aposteriori";
    for (const P3& p : pts) {
      TGkfPoint q;
      q.id = p.id;
      if (p.fixed) {
        q.x = p.x, q.y = p.y, q.z = p.z;
        q.fix = threeD ? "xyz" : "xy";
      } else {
        q.adj = threeD ? "xyz" : "xy";
        q.HasXY = q.HasZ = false;
      }
      addpoint(g, q);
    }
    for (size_t s = 0; s < stationPt.size(); ++s) addstation(g, {static_cast<int32_t>(s + 1), pts[stationPt[s]].id, 0});
    for (const Obs& o : obs) {
      const std::string& to = pts[o.to].id;
      const int32_t st = o.st + 1;
      switch (o.kind) {
        case Obs::Dir: adddirection(g, {to, o.value, st}); break;
        case Obs::Dist: adddistance(g, {to, o.value, st}); break;
        case Obs::SDist: addsdistance(g, {to, o.value, 0, st}); break;
        case Obs::Zen: addzangle(g, {to, o.value, 0, st}); break;
      }
    }
    return g;
  }

  // Gauss-Newton from the true coordinates: the adjusted coordinates of every point (fixed
  // ones unchanged) and m0 (the deviations of the network as sigma-apr 1 scaled to 10).
  struct Solution {
    std::vector<P3> pts;
    double m0 = 0;
    int iterations = 0;
    // false where the normal matrix is singular: the observations do not determine the points
    bool determined = true;
    // standard deviations of x and y of each point (mm, with m0), for networks of up to 600
    // unknowns; empty else
    std::vector<double> sx, sy;
  };
  // The smallest eigenvalue of the normals scaled to a unit diagonal, by inverse iteration:
  // the pivots of a factorisation do not show a rank defect reliably (a network of two parts
  // that turn against each other can leave every pivot far from zero).
  static double SmallestEigen(const Eigen::SparseMatrix<double>& N) {
    const Eigen::Index n = N.rows();
    Eigen::VectorXd sc(n);
    for (Eigen::Index i = 0; i < n; ++i) sc(i) = N.coeff(i, i) > 0 ? 1 / std::sqrt(N.coeff(i, i)) : 1;
    Eigen::SparseMatrix<double> M = sc.asDiagonal() * N * sc.asDiagonal();
    Eigen::SparseMatrix<double> shifted = M;
    for (Eigen::Index i = 0; i < n; ++i) shifted.coeffRef(i, i) += 1e-13;
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> ldlt(shifted);
    if (ldlt.info() != Eigen::Success) return 0;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    Eigen::VectorXd v(n);
    for (Eigen::Index i = 0; i < n; ++i) v(i) = u(rng);
    v.normalize();
    for (int k = 0; k < 40; ++k) {
      v = ldlt.solve(v);
      if (!v.allFinite() || v.norm() == 0) return 0;
      v.normalize();
    }
    return v.dot(M * v);
  }

  Solution LeastSquares(double sigmaApr = 10) const {
    Solution s;
    s.pts = pts;
    std::vector<int> ix(pts.size(), -1);
    int n = 0;
    const int per = threeD ? 3 : 2;
    for (size_t i = 0; i < pts.size(); ++i)
      if (!pts[i].fixed) {
        ix[i] = n;
        n += per;
      }
    std::vector<int> io(stationPt.size(), -1);
    std::vector<double> ori(stationPt.size(), 0);
    for (const Obs& o : obs)
      if (o.kind == Obs::Dir && io[o.st] < 0) io[o.st] = n++;
    for (size_t st = 0; st < stationPt.size(); ++st) {
      // orientation from the truth: the mean of (bearing - direction)
      double cx = 0, cy = 0;
      for (const Obs& o : obs)
        if (o.kind == Obs::Dir && o.st == static_cast<int>(st)) {
          const double w = (Brg(o.from, o.to) - o.value) * kRho;
          cx += std::cos(w), cy += std::sin(w);
        }
      ori[st] = std::atan2(cy, cx);
    }
    const int m = static_cast<int>(obs.size());
    double omega = 0;
    for (int it = 0; it < 20; ++it) {
      std::vector<Eigen::Triplet<double>> tr;
      Eigen::VectorXd l(m);
      for (int i = 0; i < m; ++i) {
        const Obs& o = obs[i];
        const P3 &A = s.pts[o.from], &B = s.pts[o.to];
        const double dx = B.x - A.x, dy = B.y - A.y, dz = B.z - A.z, d2 = dx * dx + dy * dy, d = std::sqrt(d2);
        const int a = ix[o.from], b = ix[o.to];
        auto add = [&](int base, int off, double v) {
          if (base >= 0) tr.emplace_back(i, base + off, v / o.sigma);
        };
        double comp = 0, obsv = o.value;
        if (o.kind == Obs::Dir) {
          comp = std::atan2(dy, dx) - ori[o.st];
          obsv = o.value * kRho;
          add(b, 0, -dy / d2), add(b, 1, dx / d2);
          add(a, 0, dy / d2), add(a, 1, -dx / d2);
          add(io[o.st], 0, -1);
          l(i) = std::remainder(obsv - comp, 2 * kPi) / o.sigma;
          continue;
        }
        if (o.kind == Obs::Dist) {
          comp = d;
          add(b, 0, dx / d), add(b, 1, dy / d);
          add(a, 0, -dx / d), add(a, 1, -dy / d);
        } else if (o.kind == Obs::SDist) {
          const double sd = std::sqrt(d2 + dz * dz);
          comp = sd;
          add(b, 0, dx / sd), add(b, 1, dy / sd), add(b, 2, dz / sd);
          add(a, 0, -dx / sd), add(a, 1, -dy / sd), add(a, 2, -dz / sd);
        } else {
          const double s2 = d2 + dz * dz, k = dz / (s2 * d);
          comp = std::atan2(d, dz);
          obsv = o.value * kRho;
          add(b, 0, k * dx), add(b, 1, k * dy), add(b, 2, -d / s2);
          add(a, 0, -k * dx), add(a, 1, -k * dy), add(a, 2, d / s2);
        }
        l(i) = (obsv - comp) / o.sigma;
      }
      Eigen::SparseMatrix<double> A(m, n);
      A.setFromTriplets(tr.begin(), tr.end());
      const Eigen::SparseMatrix<double> N = A.transpose() * A;
      Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> ldlt(N);
      if (it == 0) s.determined = ldlt.info() == Eigen::Success && n > 0 && SmallestEigen(N) > 1e-11;
      const Eigen::VectorXd dx = ldlt.solve(A.transpose() * l);
      if (n <= 600 && (it == 19 || dx.cwiseAbs().maxCoeff() < 1e-9)) {
        const Eigen::MatrixXd Q = Eigen::MatrixXd(N).inverse();
        const double dofv = m - n;
        const double mu = dofv > 0 ? std::sqrt((l - A * dx).squaredNorm() / dofv) : 0;
        s.sx.assign(pts.size(), 0);
        s.sy.assign(pts.size(), 0);
        for (size_t i = 0; i < pts.size(); ++i)
          if (ix[i] >= 0) {
            s.sx[i] = 1000 * mu * std::sqrt(Q(ix[i], ix[i]));
            s.sy[i] = 1000 * mu * std::sqrt(Q(ix[i] + 1, ix[i] + 1));
          }
      }
      double mx = 0;
      for (size_t i = 0; i < pts.size(); ++i)
        if (ix[i] >= 0) {
          s.pts[i].x += dx(ix[i]);
          s.pts[i].y += dx(ix[i] + 1);
          if (threeD) s.pts[i].z += dx(ix[i] + 2);
          mx = std::max({mx, std::fabs(dx(ix[i])), std::fabs(dx(ix[i] + 1))});
        }
      for (size_t st = 0; st < io.size(); ++st)
        if (io[st] >= 0) ori[st] += dx(io[st]);
      s.iterations = it + 1;
      omega = (l - A * dx).squaredNorm();
      if (mx < 1e-9) break;
    }
    const int dof = m - n;
    s.m0 = dof > 0 ? sigmaApr * std::sqrt(omega / dof) : 0;
    return s;
  }
};

// Random points in a square of side `side` (ids prefix + 1..n), the first `fixed` of them fixed,
// each a station sighting its k nearest points with the kinds asked: directions, distances
// (slope distances with zenith angles in 3D), or both.
inline Net Scatter(const std::string& prefix, int n, int fixed, int k, bool dirs, bool dists, bool threeD,
                   unsigned seed, double side, double noise) {
  Net net;
  net.threeD = threeD;
  net.noise = noise;
  net.rng.seed(seed + 1);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, side), h(100, 180);
  for (int i = 0; i < n; ++i)
    net.Add(prefix + std::to_string(i + 1), 5000 + u(rng), 7000 + u(rng), threeD ? h(rng) : 0, i < fixed);
  for (int i = 0; i < n; ++i) {
    std::vector<std::pair<double, int>> near;
    for (int j = 0; j < n; ++j)
      if (j != i) near.push_back({net.Hd(i, j), j});
    const size_t kk = std::min(near.size(), static_cast<size_t>(std::max(k, 0)));
    std::partial_sort(near.begin(), near.begin() + static_cast<std::ptrdiff_t>(kk), near.end());
    const int st = net.Station(i);
    for (size_t q = 0; q < kk; ++q) {
      if (dirs) net.Dir(st, near[q].second);
      if (dists) net.Dist(st, near[q].second);
    }
  }
  return net;
}

// The scatter with ids R1..Rn, every sight with its distance (and with `dirs` a direction).
inline Net Random(int n, int fixed, int k, bool threeD, bool dirs, unsigned seed, double side = 1000,
                  double noise = 0) {
  return Scatter("R", n, fixed, k, dirs, true, threeD, seed, side, noise);
}

// The scatter with ids P1..Pn and the kinds asked.
inline Net Sighted(int n, int fixed, int k, bool dirs, bool dists, bool threeD, unsigned seed, double side = 1000,
                   double noise = 0) {
  return Scatter("P", n, fixed, k, dirs, dists, threeD, seed, side, noise);
}

// A jittered grid of nx × ny points 100 m apart; every point a station with a direction and a
// distance to six of its nearest neighbours; `fixed` of them fixed, spread over the grid.
inline Net Grid(int nx, int ny, int fixed, unsigned seed, double noise = 0) {
  Net net;
  net.noise = noise;
  net.rng.seed(seed + 1);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> j(-30, 30);
  std::vector<int> fixedAt;
  const int n = nx * ny;
  // fixed points: the corners, then the centre
  const int spots[5] = {0, ny - 1, (nx - 1) * ny, n - 1, (nx / 2) * ny + ny / 2};
  for (int f = 0; f < fixed && f < 5; ++f) fixedAt.push_back(spots[f]);
  if (fixed == 2) fixedAt = {(nx / 3) * ny + ny / 3, (2 * nx / 3) * ny + 2 * ny / 3};
  for (int a = 0; a < nx; ++a)
    for (int b = 0; b < ny; ++b) {
      const int i = a * ny + b;
      const bool fx = std::find(fixedAt.begin(), fixedAt.end(), i) != fixedAt.end();
      net.Add("G" + std::to_string(i + 1), 10000 + 100.0 * a + j(rng), 20000 + 100.0 * b + j(rng), 0, fx);
    }
  for (int a = 0; a < nx; ++a)
    for (int b = 0; b < ny; ++b) {
      const int i = a * ny + b;
      std::vector<std::pair<double, int>> near;
      for (int da = -2; da <= 2; ++da)
        for (int db = -2; db <= 2; ++db) {
          const int p = a + da, q = b + db;
          if ((da == 0 && db == 0) || p < 0 || q < 0 || p >= nx || q >= ny) continue;
          near.push_back({net.Hd(i, p * ny + q), p * ny + q});
        }
      std::sort(near.begin(), near.end());
      const int st = net.Station(i);
      for (int q = 0; q < 6 && q < static_cast<int>(near.size()); ++q) {
        net.Dir(st, near[q].second);
        net.Dist(st, near[q].second);
      }
    }
  return net;
}

}  // namespace kv::synth
