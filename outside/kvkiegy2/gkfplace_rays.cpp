// The rays that reach a point from placed stations, and the point placed on them: polar from
// a ray with a measured distance, or forward intersection of two rays.
#include <cmath>

#include "kvkiegy2/gkfplace_internal.h"

namespace kv::gkf::place {

// The rays that reach p from known points: oriented directions, and angles whose other sight
// ends on a known point.
std::vector<Ray> Placer::Rays(const Frame& f, int p) const {
  std::vector<Ray> rays;
  for (int i : byPoint[static_cast<size_t>(p)]) {
    const Ob& o = net.obs[static_cast<size_t>(i)];
    const size_t s = static_cast<size_t>(o.from);
    if (o.from == p || !f.known[s]) continue;
    if (o.kind == kDir && o.to == p && f.oriented[static_cast<size_t>(o.st)]) {
      rays.push_back({f.x[s], f.y[s], o.value * kRho + f.ori[static_cast<size_t>(o.st)], o.from});
    } else if (o.kind == kAngle) {
      // the angle runs from the backsight (to) clockwise to the foresight (to2)
      const int other = o.to2 == p ? o.to : o.to2;
      if (other == p || !f.known[static_cast<size_t>(other)]) continue;
      const double dx = f.x[static_cast<size_t>(other)] - f.x[s], dy = f.y[static_cast<size_t>(other)] - f.y[s];
      if (std::hypot(dx, dy) < 1e-9) continue;
      const double b = Bearing(dx, dy);
      rays.push_back({f.x[s], f.y[s], o.to2 == p ? b + o.value * kRho : b - o.value * kRho, o.from});
    }
    if (rays.size() >= 24) break;
  }
  return rays;
}

bool Placer::Polar(Frame& f, int p, const std::vector<Ray>& rays) const {
  for (const Ray& r : rays) {
    double d = 0;
    if (!HDist(f, r.from, p, d)) continue;
    Set(f, p, r.x + d * std::cos(r.t), r.y + d * std::sin(r.t));
    return true;
  }
  return false;
}

// Forward intersection of the two rays from different points that cut best.
bool Placer::Intersection(Frame& f, int p, const std::vector<Ray>& rays) const {
  double best = 0.05, bx = 0, by = 0;
  bool found = false;
  for (size_t a = 0; a < rays.size(); ++a)
    for (size_t b = a + 1; b < rays.size(); ++b) {
      if (rays[a].from == rays[b].from) continue;
      const double s = std::sin(rays[b].t - rays[a].t);
      if (std::fabs(s) <= best) continue;
      const double ex = std::cos(rays[a].t), ey = std::sin(rays[a].t);
      const double fx = std::cos(rays[b].t), fy = std::sin(rays[b].t);
      const double rx = rays[b].x - rays[a].x, ry = rays[b].y - rays[a].y;
      const double det = -ex * fy + ey * fx;
      const double u = (-rx * fy + ry * fx) / det;
      const double v = (ex * ry - ey * rx) / det;
      if (u <= 0 || v <= 0) continue;
      best = std::fabs(s);
      bx = rays[a].x + u * ex;
      by = rays[a].y + u * ey;
      found = true;
    }
  if (found) Set(f, p, bx, by);
  return found;
}

}  // namespace kv::gkf::place
