// A placed point fitted to every observation that ties it to placed points.
#include <algorithm>
#include <cmath>

#include <Eigen/Dense>

#include "kvkiegy2/gkfplace_internal.h"

namespace kv::gkf::place {

// p fitted to every observation that ties it to known points: oriented rays, distances,
// angles, and the sets of its own stations (each with an orientation of its own), by a few
// steps of least squares on the misfits in metres. Kept where it stays close to where the
// placement put it.
void Placer::Refine(Frame& f, int p) const {
  const size_t ip = static_cast<size_t>(p);
  double px = f.x[ip], py = f.y[ip];
  std::vector<int> own;  // own stations with directions to known points
  std::vector<double> w;  // their orientations
  for (int st : stationsAt[ip]) {
    double sx = 0, sy = 0;
    int n = 0;
    for (int i : dirsOf[static_cast<size_t>(st)]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      if (!f.known[static_cast<size_t>(o.to)]) continue;
      const double dx = f.x[static_cast<size_t>(o.to)] - px, dy = f.y[static_cast<size_t>(o.to)] - py;
      if (dx * dx + dy * dy < 1e-18) continue;
      const double a = Bearing(dx, dy) - o.value * kRho;
      sx += std::cos(a), sy += std::sin(a), ++n;
    }
    if (n >= 2) {
      own.push_back(st);
      w.push_back(std::atan2(sy, sx));
    }
  }
  const int k = 2 + static_cast<int>(own.size());
  double shortest = HUGE_VAL;
  for (int it = 0; it < 8; ++it) {
    Eigen::MatrixXd N = Eigen::MatrixXd::Zero(k, k);
    Eigen::VectorXd b = Eigen::VectorXd::Zero(k);
    int rows = 0;
    auto row = [&](double gx, double gy, int ko, double go, double r) {
      Eigen::VectorXd g = Eigen::VectorXd::Zero(k);
      g(0) = gx, g(1) = gy;
      if (ko >= 0) g(2 + ko) = go;
      N += g * g.transpose();
      b += g * r;
      ++rows;
    };
    auto at = [&](int q, double& qx, double& qy) {
      qx = f.x[static_cast<size_t>(q)], qy = f.y[static_cast<size_t>(q)];
      return q != p && f.known[static_cast<size_t>(q)] != 0;
    };
    for (int i : byPoint[ip]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      double sx, sy, tx, ty;
      if (o.kind == kDist || o.kind == kSDist) {
        const int q = o.from == p ? o.to : o.from;
        double d = 0;
        if (!at(q, tx, ty) || !HDist(f, p, q, d)) continue;
        const double dx = px - tx, dy = py - ty, c = std::hypot(dx, dy);
        if (c < 1e-9) continue;
        shortest = std::min(shortest, c);
        row(dx / c, dy / c, -1, 0, d - c);
      } else if (o.kind == kDir && o.to == p) {
        if (!at(o.from, sx, sy) || !f.oriented[static_cast<size_t>(o.st)]) continue;
        const double dx = px - sx, dy = py - sy, d = std::hypot(dx, dy);
        if (d < 1e-9) continue;
        shortest = std::min(shortest, d);
        row(-dy / d, dx / d, -1, 0, d * Wrap(o.value * kRho + f.ori[static_cast<size_t>(o.st)] - Bearing(dx, dy)));
      } else if (o.kind == kDir) {
        const auto ko = std::find(own.begin(), own.end(), o.st);
        if (ko == own.end() || !at(o.to, tx, ty)) continue;
        const int j = static_cast<int>(ko - own.begin());
        const double dx = tx - px, dy = ty - py, d = std::hypot(dx, dy);
        if (d < 1e-9) continue;
        shortest = std::min(shortest, d);
        row(dy / d, -dx / d, j, -d, d * Wrap(o.value * kRho + w[static_cast<size_t>(j)] - Bearing(dx, dy)));
      } else if (o.kind == kAngle && o.from != p) {
        const int other = o.to2 == p ? o.to : o.to2;
        if (!at(o.from, sx, sy) || !at(other, tx, ty)) continue;
        const double dx = px - sx, dy = py - sy, d = std::hypot(dx, dy);
        if (d < 1e-9 || std::hypot(tx - sx, ty - sy) < 1e-9) continue;
        const double t = o.to2 == p ? Bearing(tx - sx, ty - sy) + o.value * kRho : Bearing(tx - sx, ty - sy) - o.value * kRho;
        shortest = std::min(shortest, d);
        row(-dy / d, dx / d, -1, 0, d * Wrap(t - Bearing(dx, dy)));
      } else if (o.kind == kAngle) {
        double bx, by, fx, fy;
        if (!at(o.to, bx, by) || !at(o.to2, fx, fy)) continue;
        const double ex = bx - px, ey = by - py, gx = fx - px, gy = fy - py;
        const double e2 = ex * ex + ey * ey, g2 = gx * gx + gy * gy;
        if (e2 < 1e-18 || g2 < 1e-18) continue;
        const double d = std::sqrt(std::min(e2, g2));
        shortest = std::min(shortest, d);
        // foresight bearing minus backsight bearing, and its gradient in P
        row(d * (gy / g2 - ey / e2), d * (-gx / g2 + ex / e2), -1, 0,
            d * Wrap(o.value * kRho - (Bearing(gx, gy) - Bearing(ex, ey))));
      }
    }
    if (rows < 2) return;
    // the position part must be well determined once the orientations are taken out
    Eigen::LDLT<Eigen::MatrixXd> ldlt(N);
    if (ldlt.info() != Eigen::Success) return;
    const Eigen::VectorXd dx = ldlt.solve(b);
    if (!dx.allFinite()) return;
    const Eigen::MatrixXd Q = ldlt.solve(Eigen::MatrixXd::Identity(k, k));
    if (!Q.allFinite() || !(Q(0, 0) > 0) || !(Q(1, 1) > 0)) return;
    const double tr = N(0, 0) + N(1, 1);
    if (!(Q(0, 0) + Q(1, 1) < 1e8 / std::max(tr, 1e-300))) return;
    px += dx(0), py += dx(1);
    for (size_t j = 0; j < own.size(); ++j) w[j] += dx(static_cast<Eigen::Index>(2 + j));
    if (std::hypot(dx(0), dx(1)) < 1e-9 * std::max(1.0, shortest)) break;
  }
  if (!std::isfinite(px) || !std::isfinite(py)) return;
  if (std::hypot(px - f.x[ip], py - f.y[ip]) > 0.25 * shortest) return;
  Set(f, p, px, py);
}

}  // namespace kv::gkf::place
