// A frame of angles alone grown point by point carries the errors of every step into the
// next: a point cut from two rays of stations oriented on points that are a little off is
// further off, and over hundreds of points the shape bends until the adjustment no longer
// settles from it.
// Now and then the frame is therefore fitted as a whole to the observations among its points
// (damped Gauss-Newton steps over the positions and the stations' orientations), the
// points it started from, or the ones it was given, held.
#include <algorithm>
#include <cmath>
#include <vector>

#include <Eigen/Sparse>

#include "kvkiegy2/gkfplace_internal.h"

namespace kv::gkf::place {

namespace {

struct Term {
  int col;
  double d;
};

// An observation among the frame's points in the frame's own numbering.
struct LOb {
  Kind kind;
  int a, b, c;  // from, to, an angle's foresight (-1: none)
  int s;        // a direction's station, -1: none
  double value, sigma;
};

}  // namespace

void Placer::Smooth(Frame& f, bool whole, bool lengths) const {
  f.smoothedAt = f.placed.size();
  // a frame whose scale the distances keep holds its shape well enough: only one of angles
  // alone bends
  if (f.distances && !hdist.empty() && !lengths) return;
  // the points and stations taking part, numbered in a buffer of the placer's that is left as
  // found: the work follows the size of the frame, not of the network
  if (smoothLoc.size() != net.pts.size()) smoothLoc.assign(net.pts.size(), -1);
  if (smoothStLoc.size() != net.sts.size()) smoothStLoc.assign(net.sts.size(), -1);
  std::vector<int>& loc = smoothLoc;
  std::vector<int>& sloc = smoothStLoc;
  std::vector<int> pts, sts;
  std::vector<char> moves;
  for (int p : f.placed)
    if (loc[static_cast<size_t>(p)] < 0) {
      loc[static_cast<size_t>(p)] = static_cast<int>(pts.size());
      pts.push_back(p);
      moves.push_back(1);
    }
  const size_t placedCount = pts.size();
  std::vector<int> cand;
  for (int p : f.placed)
    for (int i : byPoint[static_cast<size_t>(p)]) cand.push_back(i);
  std::sort(cand.begin(), cand.end());
  cand.erase(std::unique(cand.begin(), cand.end()), cand.end());
  auto local = [&](int p) {  // a point the frame holds but did not place: held where it is
    if (loc[static_cast<size_t>(p)] < 0) {
      loc[static_cast<size_t>(p)] = static_cast<int>(pts.size());
      pts.push_back(p);
      moves.push_back(0);
    }
    return loc[static_cast<size_t>(p)];
  };
  std::vector<LOb> obs;
  for (int i : cand) {
    const Ob& o = net.obs[static_cast<size_t>(i)];
    if (o.from < 0 || o.to < 0 || o.from == o.to || !f.known[static_cast<size_t>(o.from)] ||
        !f.known[static_cast<size_t>(o.to)])
      continue;
    LOb l{o.kind, -1, -1, -1, -1, o.value, o.sigma};
    if (o.kind == kDir) {
      if (!f.oriented[static_cast<size_t>(o.st)]) continue;
      l.value = o.value * kRho;
    } else if (o.kind == kDist || o.kind == kSDist) {
      double d = 0;
      if (!HDist(f, o.from, o.to, d)) continue;
      l.value = d;
    } else if (o.kind == kAngle) {
      if (o.to2 < 0 || o.to2 == o.from || !f.known[static_cast<size_t>(o.to2)]) continue;
      l.value = o.value * kRho;
      l.c = local(o.to2);
    } else {
      continue;
    }
    l.a = local(o.from);
    l.b = local(o.to);
    if (o.kind == kDir) {
      if (sloc[static_cast<size_t>(o.st)] < 0) {
        sloc[static_cast<size_t>(o.st)] = static_cast<int>(sts.size());
        sts.push_back(o.st);
      }
      l.s = sloc[static_cast<size_t>(o.st)];
    }
    obs.push_back(l);
  }
  auto reset = [&] {
    for (int p : pts) loc[static_cast<size_t>(p)] = -1;
    for (int st : sts) sloc[static_cast<size_t>(st)] = -1;
  };
  // the datum: the points the frame was given, else its first two
  size_t held = pts.size() - placedCount;
  for (size_t k = 0; k < placedCount && held < 2; ++k, ++held) moves[k] = 0;
  std::vector<int> colOf(pts.size(), -1);
  int cols = 0;
  for (size_t k = 0; k < pts.size(); ++k)
    if (moves[k]) {
      colOf[k] = cols;
      cols += 2;
    }
  const int oriBase = cols;
  cols += static_cast<int>(sts.size());
  if (cols == 0 || obs.size() < static_cast<size_t>(cols)) {
    reset();
    return;
  }
  std::vector<double> x(pts.size()), y(pts.size()), ori(sts.size());
  for (size_t k = 0; k < pts.size(); ++k) {
    x[k] = f.x[static_cast<size_t>(pts[k])];
    y[k] = f.y[static_cast<size_t>(pts[k])];
  }
  for (size_t k = 0; k < sts.size(); ++k) ori[k] = f.ori[static_cast<size_t>(sts[k])];
  // the residuals over their deviations, with their derivatives by the columns
  auto rows = [&](const std::vector<double>& X, const std::vector<double>& Y, const std::vector<double>& W,
                  std::vector<double>& res, std::vector<std::vector<Term>>* jac) {
    res.clear();
    if (jac) jac->clear();
    for (const LOb& o : obs) {
      const size_t a = static_cast<size_t>(o.a), b = static_cast<size_t>(o.b);
      std::vector<Term> t;
      auto pos = [&](size_t p, double gx, double gy) {
        if (colOf[p] < 0) return;
        t.push_back({colOf[p], gx});
        t.push_back({colOf[p] + 1, gy});
      };
      const double dx = X[b] - X[a], dy = Y[b] - Y[a], d2 = dx * dx + dy * dy;
      if (d2 < 1e-18) {
        res.push_back(0);
        if (jac) jac->push_back({});
        continue;
      }
      double r = 0;
      if (o.kind == kDir) {
        r = Wrap(o.value + W[static_cast<size_t>(o.s)] - std::atan2(dy, dx)) / o.sigma;
        t.push_back({oriBase + o.s, 1 / o.sigma});
        pos(b, dy / d2 / o.sigma, -dx / d2 / o.sigma);
        pos(a, -dy / d2 / o.sigma, dx / d2 / o.sigma);
      } else if (o.kind == kAngle) {
        const size_t c = static_cast<size_t>(o.c);
        const double ex = X[c] - X[a], ey = Y[c] - Y[a], e2 = ex * ex + ey * ey;
        if (e2 < 1e-18) {
          res.push_back(0);
          if (jac) jac->push_back({});
          continue;
        }
        r = Wrap(o.value - (std::atan2(ey, ex) - std::atan2(dy, dx))) / o.sigma;
        pos(c, ey / e2 / o.sigma, -ex / e2 / o.sigma);
        pos(b, -dy / d2 / o.sigma, dx / d2 / o.sigma);
        pos(a, (-ey / e2 + dy / d2) / o.sigma, (ex / e2 - dx / d2) / o.sigma);
      } else {
        const double c = std::sqrt(d2);
        r = (o.value - c) / o.sigma;
        pos(b, -dx / c / o.sigma, -dy / c / o.sigma);
        pos(a, dx / c / o.sigma, dy / c / o.sigma);
      }
      res.push_back(r);
      if (jac) jac->push_back(std::move(t));
    }
  };
  auto cost = [](const std::vector<double>& res) {
    double c = 0;
    for (double r : res) c += r * r;
    return c;
  };
  std::vector<double> res;
  std::vector<std::vector<Term>> jac;
  rows(x, y, ori, res, &jac);
  double now = cost(res);
  double mu = 1e-4;
  using SpMat = Eigen::SparseMatrix<double>;
  // the pattern of the normals stays from step to step: ordered once
  Eigen::SimplicialLDLT<SpMat> ldlt;
  bool analysed = false;
  std::vector<Eigen::Triplet<double>> trip;
  // on the way a few steps do; the last fit, that the adjustment starts from, is carried
  // until it settles, damped where the adjustment's own steps would overshoot
  const int steps = whole ? 30 : 4;
  bool settled = false;
  for (int it = 0; it < steps && !settled; ++it) {
    trip.clear();
    Eigen::VectorXd g = Eigen::VectorXd::Zero(cols), diag = Eigen::VectorXd::Zero(cols);
    for (int c = 0; c < cols; ++c) trip.emplace_back(c, c, 0.0);
    for (size_t k = 0; k < jac.size(); ++k)
      for (const Term& u : jac[k]) {
        g(u.col) += u.d * res[k];
        for (const Term& v : jac[k]) trip.emplace_back(u.col, v.col, u.d * v.d);
        diag(u.col) += u.d * u.d;
      }
    SpMat N(cols, cols);
    N.setFromTriplets(trip.begin(), trip.end());
    bool stepped = false;
    for (int tries = 0; tries < 6 && !stepped; ++tries) {
      SpMat D = N;
      for (int c = 0; c < cols; ++c) D.coeffRef(c, c) += mu * std::max(diag(c), 1e-12) + 1e-12;
      if (!analysed) {
        ldlt.analyzePattern(D);
        analysed = true;
      }
      ldlt.factorize(D);
      if (ldlt.info() != Eigen::Success) {
        mu *= 10;
        continue;
      }
      // residual r = value - model, J = d r / d unknown: the step that lowers |r| is -J^-1 r
      const Eigen::VectorXd step = ldlt.solve(g);
      if (!step.allFinite()) {
        reset();
        return;
      }
      std::vector<double> x2(x), y2(y), o2(ori);
      for (size_t k = 0; k < pts.size(); ++k) {
        const int c = colOf[k];
        if (c < 0) continue;
        x2[k] -= step(c);
        y2[k] -= step(c + 1);
      }
      for (size_t k = 0; k < sts.size(); ++k) o2[k] -= step(oriBase + static_cast<int>(k));
      std::vector<double> r2;
      rows(x2, y2, o2, r2, nullptr);
      const double c2 = cost(r2);
      if (c2 < now) {
        settled = now - c2 < (whole ? 1e-9 : 1e-3) * now;
        x.swap(x2), y.swap(y2), ori.swap(o2);
        now = c2;
        mu = std::max(mu / 10, 1e-9);
        stepped = true;
        rows(x, y, ori, res, &jac);
      } else {
        mu *= 10;
      }
    }
    if (!stepped) break;
  }
  for (size_t k = 0; k < pts.size(); ++k)
    if (colOf[k] >= 0) Set(f, pts[k], x[k], y[k]);
  for (size_t k = 0; k < sts.size(); ++k)
    if (ori[k] != f.ori[static_cast<size_t>(sts[k])]) SetOri(f, sts[k], Wrap(ori[k]));
  reset();
}

}  // namespace kv::gkf::place
