// Crossings of two distances that no observation decides: the side whose consequences fit
// the further observations, tried and undone on the frame's journal.
#include <algorithm>
#include <cmath>

#include "kvkiegy2/gkfplace_internal.h"

namespace kv::gkf::place {

// How badly the points placed since mark fit their observations to known points (metres).
double Placer::Misfit(const Frame& f, const Frame::Mark& mark) const {
  double e = 0;
  for (size_t k = mark.placed; k < f.placed.size(); ++k) {
    const int p = f.placed[k];
    for (int i : byPoint[static_cast<size_t>(p)]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      bool all = true;
      for (int q : {o.from, o.to, o.to2})
        if (q >= 0 && !f.known[static_cast<size_t>(q)]) all = false;
      if (!all) continue;
      const double sx = f.x[static_cast<size_t>(o.from)], sy = f.y[static_cast<size_t>(o.from)];
      const double tx = f.x[static_cast<size_t>(o.to)], ty = f.y[static_cast<size_t>(o.to)];
      const double d = std::hypot(tx - sx, ty - sy);
      if (o.kind == kDist || o.kind == kSDist) {
        double m = 0;
        if (HDist(f, o.from, o.to, m)) e += std::fabs(d - m);
      } else if (o.kind == kDir && f.oriented[static_cast<size_t>(o.st)] && d > 1e-9) {
        e += d * std::fabs(Wrap(Bearing(tx - sx, ty - sy) - o.value * kRho - f.ori[static_cast<size_t>(o.st)]));
      } else if (o.kind == kAngle && d > 1e-9) {
        const double fx = f.x[static_cast<size_t>(o.to2)], fy = f.y[static_cast<size_t>(o.to2)];
        const double g = std::min(d, std::hypot(fx - sx, fy - sy));
        if (g > 1e-9)
          e += g * std::fabs(Wrap(Bearing(fx - sx, fy - sy) - Bearing(tx - sx, ty - sy) - o.value * kRho));
      }
    }
  }
  return e;
}

// Where nothing else places a point: the first point of pending with a crossing of two
// circles, on the side whose consequences fit the further observations better (a placement
// of a few dozen points tried on each side and undone); named when neither fits better.
// The two crossings of p's first pair of circles that meet; false where none do.
bool Placer::Crossings(const Frame& f, int p, double c[2][2], double& h) const {
  const std::vector<Circ> cs = Circles(f, p);
  for (size_t a = 0; a < cs.size(); ++a)
    for (size_t b = a + 1; b < cs.size(); ++b)
      if (Cross(cs[a], cs[b], c[0][0], c[0][1], c[1][0], c[1][1], h)) return true;
  return false;
}

// How badly p placed at (x, y) and what that placement reaches fit the observations; where
// the placement stops at a further crossing that nothing decides, the better of its two
// sides counts, a few crossings deep. Everything is undone (the journal of f must be on).
double Placer::Consequence(Frame& f, const std::vector<char>& may, int p, double x, double y, int depth) const {
  constexpr int kLook = 64;
  const Frame::Mark mark = f.Here();
  Set(f, p, x, y);
  std::vector<int> pending;
  Spread(f, may, {p}, false, kLook, &pending);
  double e = Misfit(f, mark);
  if (depth > 0 && e < 1e-6 * std::max(1.0, std::fabs(x) + std::fabs(y)) * 1e-3 + 1e-6) {
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
      if (f.known[static_cast<size_t>(*it)]) continue;
      double c[2][2], h;
      if (!Crossings(f, *it, c, h)) continue;
      e += std::min(Consequence(f, may, *it, c[0][0], c[0][1], depth - 1),
                    Consequence(f, may, *it, c[1][0], c[1][1], depth - 1));
      break;
    }
  }
  f.Undo(mark);
  return e;
}

bool Placer::Force(Frame& g, const std::vector<char>& may, std::vector<int>& pending, std::vector<int>& named) {
  constexpr int kDepth = 3;
  while (!pending.empty()) {
    const int p = pending.back();
    pending.pop_back();
    if (g.known[static_cast<size_t>(p)]) continue;
    double c[2][2] = {}, h = 0;
    if (!Crossings(g, p, c, h)) continue;
    double e[2];
    const bool kept = g.journal;
    g.journal = true;
    for (int side = 0; side < 2; ++side) e[side] = Consequence(g, may, p, c[side][0], c[side][1], kDepth);
    if (!kept) {
      g.journal = false;
      g.jp.clear();
      g.js.clear();
    }
    int side = e[1] < e[0] ? 1 : 0;
    const bool decided = std::fabs(e[0] - e[1]) > 1e-3 * h + 1e-6 + std::min(e[0], e[1]);
    if (!decided) {
      named.push_back(p);
      if (Choose(p)) side = 1 - side;
    }
    Set(g, p, c[side][0], c[side][1]);
    Spread(g, may, {p}, false, -1, &pending);
    return true;
  }
  return false;
}

}  // namespace kv::gkf::place
