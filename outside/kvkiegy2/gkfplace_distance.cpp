// A point from its distances to placed points: trilateration on three or more, or the
// crossing of two circles that a further observation decides.
#include <algorithm>
#include <cmath>

#include "kvkiegy2/gkfplace_internal.h"

namespace kv::gkf::place {

std::vector<Placer::Circ> Placer::Circles(const Frame& f, int p) const {
  std::vector<Circ> cs;
  if (!f.distances) return cs;
  for (int i : byPoint[static_cast<size_t>(p)]) {
    const Ob& o = net.obs[static_cast<size_t>(i)];
    if (o.kind != kDist && o.kind != kSDist) continue;
    const int other = o.from == p ? o.to : o.from;
    if (!f.known[static_cast<size_t>(other)]) continue;
    double d = 0;
    if (!HDist(f, p, other, d)) continue;
    bool dup = false;
    for (const Circ& c : cs) dup = dup || c.pt == other;
    if (dup) continue;
    cs.push_back({f.x[static_cast<size_t>(other)], f.y[static_cast<size_t>(other)], d, other});
    if (cs.size() >= 12) break;
  }
  return cs;
}

bool Placer::Trilateration(Frame& f, int p) const {
  const std::vector<Circ> cs = Circles(f, p);
  if (cs.size() < 3) return false;
  std::vector<Circle> c;
  for (const Circ& k : cs) c.push_back({k.x, k.y, k.r});
  double x, y;
  if (!Trilaterate(c, x, y)) return false;
  Set(f, p, x, y);
  return true;
}

// The two crossings of circles a and b; false where they do not meet. Circles that just miss
// each other (an inconsistent or near-tangent pair) meet on the line of their centres.
bool Placer::Cross(const Circ& a, const Circ& b, double& p1x, double& p1y, double& p2x, double& p2y, double& h) {
  const double dx = b.x - a.x, dy = b.y - a.y, D = std::hypot(dx, dy);
  if (D < 1e-6) return false;
  if (D > (a.r + b.r) * 1.05 || D < std::fabs(a.r - b.r) * 0.95) return false;
  const double m = (a.r * a.r - b.r * b.r + D * D) / (2 * D);
  h = std::sqrt(std::max(0.0, a.r * a.r - m * m));
  const double mx = a.x + m * dx / D, my = a.y + m * dy / D;
  p1x = mx - h * dy / D, p1y = my + h * dx / D;
  p2x = mx + h * dy / D, p2y = my - h * dx / D;
  return true;
}

// Distance-distance from two known points: the crossing a third observation (a distance or a
// ray) decides. undecided: two circles meet, but nothing tells their crossings apart.
bool Placer::ArcSection(Frame& f, int p, const std::vector<Ray>& rays, bool& undecided) const {
  const std::vector<Circ> cs = Circles(f, p);
  for (size_t a = 0; a < cs.size(); ++a)
    for (size_t b = a + 1; b < cs.size(); ++b) {
      double p1x, p1y, p2x, p2y, h;
      if (!Cross(cs[a], cs[b], p1x, p1y, p2x, p2y, h)) continue;
      const double D = std::hypot(cs[b].x - cs[a].x, cs[b].y - cs[a].y);
      // misfit of each crossing against the other circles and the rays (as metres at the point)
      double e1 = 0, e2 = 0;
      int votes = 0;
      for (size_t c = 0; c < cs.size(); ++c) {
        if (c == a || c == b) continue;
        e1 += std::fabs(std::hypot(p1x - cs[c].x, p1y - cs[c].y) - cs[c].r);
        e2 += std::fabs(std::hypot(p2x - cs[c].x, p2y - cs[c].y) - cs[c].r);
        ++votes;
      }
      for (const Ray& r : rays) {
        const double d1 = std::hypot(p1x - r.x, p1y - r.y), d2 = std::hypot(p2x - r.x, p2y - r.y);
        if (d1 < 1e-9 || d2 < 1e-9) continue;
        e1 += d1 * std::fabs(Wrap(Bearing(p1x - r.x, p1y - r.y) - r.t));
        e2 += d2 * std::fabs(Wrap(Bearing(p2x - r.x, p2y - r.y) - r.t));
        ++votes;
      }
      // a further observation decides only by more than its errors and those of the points it
      // runs to could make up (a centre near the line of the other two barely tells the sides apart)
      const bool decided = h < 1e-6 * std::max(1.0, D) ||
                           (votes > 0 && std::fabs(e1 - e2) > std::max(1e-3 * h + 1e-6, 0.1 + 2 * std::min(e1, e2)));
      if (!decided) {
        undecided = true;
        continue;
      }
      if (e2 < e1) {
        std::swap(p1x, p2x);
        std::swap(p1y, p2y);
      }
      Set(f, p, p1x, p1y);
      return true;
    }
  return false;
}

}  // namespace kv::gkf::place
