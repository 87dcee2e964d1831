// A point from its distances to three or more placed points: the differences of the circles'
// equations are linear in the point, so one answer comes without choosing a side.
#include <cmath>

#include "kvkiegy2/gkfnet.h"

namespace kv::gkf {

bool Trilaterate(const std::vector<Circle>& cs, double& x, double& y) {
  if (cs.size() < 3) return false;
  const double n = static_cast<double>(cs.size());
  double cx = 0, cy = 0, q = 0;
  for (const Circle& c : cs) cx += c.x / n, cy += c.y / n;
  for (const Circle& c : cs) q += ((c.x - cx) * (c.x - cx) + (c.y - cy) * (c.y - cy) - c.r * c.r) / n;
  // about the centres' mean: |p|^2 - 2 u·p + |u|^2 - r^2 = 0 for each circle, |p|^2 + q = 0 on
  // average, so u·p = (|u|^2 - r^2 - q) / 2: least squares over the circles
  double a = 0, b = 0, d = 0, e = 0, f = 0;
  for (const Circle& c : cs) {
    const double u = c.x - cx, v = c.y - cy;
    const double l = (u * u + v * v - c.r * c.r - q) / 2;
    a += u * u, b += u * v, d += v * v, e += u * l, f += v * l;
  }
  const double det = a * d - b * b, tr = a + d;
  // centres near one line leave the point mirrored across it
  if (!(tr > 0) || !(det > 1e-2 * tr * tr)) return false;
  const double px = (d * e - b * f) / det, py = (a * f - b * e) / det;
  x = cx + px, y = cy + py;
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  for (const Circle& c : cs)
    if (std::fabs(std::hypot(x - c.x, y - c.y) - c.r) > 1e-3 * c.r + 0.01) return false;
  return true;
}

}  // namespace kv::gkf
