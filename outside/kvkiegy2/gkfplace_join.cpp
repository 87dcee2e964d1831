// A part placed in a frame of its own joined to the placed points by the rays between them:
// the sightings from oriented stations of one frame to points of the other, and a point the
// two frames share. Each ray says that
// its point, moved by the similarity, lies on the ray: one row linear in the shift and in
// a = s cos r, b = s sin r.
#include <algorithm>
#include <cmath>

#include <Eigen/Dense>

#include "kvkiegy2/gkfnet.h"

namespace kv::gkf {

double Similarity::Turn() const { return std::atan2(b, a); }

Similarity Similarity::Inverse() const {
  // q_A = c_A + M^-1 (p_B - c_B - T)
  const double n = a * a + b * b;
  Similarity r;
  r.a = a / n;
  r.b = -b / n;
  r.cax = cbx + tx;
  r.cay = cby + ty;
  r.cbx = cax;
  r.cby = cay;
  return r;
}

bool SimilarityFromRays(const std::vector<JoinRay>& rays, const std::vector<JoinRay>& same, Similarity& s) {
  const size_t m = rays.size() + 2 * same.size();
  if (m < 4 || rays.empty()) return false;
  s = Similarity();
  for (const JoinRay& r : rays) {
    s.cax += r.qx, s.cay += r.qy, s.cbx += r.ox, s.cby += r.oy;
  }
  for (const JoinRay& r : same) {
    s.cax += r.qx, s.cay += r.qy, s.cbx += r.ox, s.cby += r.oy;
  }
  const double n = static_cast<double>(rays.size() + same.size());
  s.cax /= n, s.cay /= n, s.cbx /= n, s.cby /= n;
  // (p - O) x (cos t, sin t) = 0 with p = c_B + T + M (q - c_A)
  Eigen::MatrixXd A(static_cast<Eigen::Index>(m), 4);
  Eigen::VectorXd l(static_cast<Eigen::Index>(m));
  double reach = 0;
  for (size_t i = 0; i < rays.size(); ++i) {
    const JoinRay& r = rays[i];
    const double sn = std::sin(r.t), cs = std::cos(r.t);
    const double u = r.qx - s.cax, v = r.qy - s.cay;
    const auto k = static_cast<Eigen::Index>(i);
    A(k, 0) = sn;
    A(k, 1) = -cs;
    A(k, 2) = u * sn - v * cs;
    A(k, 3) = -v * sn - u * cs;
    l(k) = (r.ox - s.cbx) * sn - (r.oy - s.cby) * cs;
    reach = std::max(reach, std::hypot(u, v));
  }
  // a point both frames hold: p = c_B + T + M (q - c_A), two rows
  for (size_t i = 0; i < same.size(); ++i) {
    const JoinRay& r = same[i];
    const double u = r.qx - s.cax, v = r.qy - s.cay;
    const auto k = static_cast<Eigen::Index>(rays.size() + 2 * i);
    A.row(k) << 1, 0, u, -v;
    A.row(k + 1) << 0, 1, v, u;
    l(k) = r.ox - s.cbx;
    l(k + 1) = r.oy - s.cby;
    reach = std::max(reach, std::hypot(u, v));
  }
  if (!(reach > 0)) return false;
  // columns to a common measure, so the condition speaks of the geometry, not of the units
  Eigen::Vector4d w(1, 1, reach, reach);
  const Eigen::MatrixXd As = A * w.cwiseInverse().asDiagonal();
  const Eigen::JacobiSVD<Eigen::MatrixXd> svd(As, Eigen::ComputeThinU | Eigen::ComputeThinV);
  const Eigen::VectorXd sv = svd.singularValues();
  if (!(sv(3) > 1e-6 * sv(0))) return false;
  const Eigen::VectorXd x = svd.solve(l).cwiseQuotient(w);
  if (!x.allFinite()) return false;
  s.tx = x(0), s.ty = x(1), s.a = x(2), s.b = x(3);
  if (!(std::hypot(s.a, s.b) > 1e-9)) return false;
  // every point in front of its station and on its ray
  for (const JoinRay& r : rays) {
    double px, py;
    s.Map(r.qx, r.qy, px, py);
    const double dx = px - r.ox, dy = py - r.oy, along = dx * std::cos(r.t) + dy * std::sin(r.t);
    const double across = std::fabs(dx * std::sin(r.t) - dy * std::cos(r.t));
    if (!(along > 0) || across > 1e-3 * along + 1e-6) return false;
  }
  for (const JoinRay& r : same) {
    double px, py;
    s.Map(r.qx, r.qy, px, py);
    if (std::hypot(px - r.ox, py - r.oy) > 1e-3 * std::hypot(s.a, s.b) * reach + 1e-6) return false;
  }
  return true;
}

}  // namespace kv::gkf
