// The approximate positions: points without a position placed from the observations and the
// stations oriented, before the adjustment proper. Every path the observations give is taken:
// polar points from oriented directions or angles with a distance, forward intersection of two
// rays (oriented directions or angles on a known backsight), free station and resection on the
// point's own sightings (directions of one set, or angles joined into one), distance-distance
// decided by a further observation; each placed point orients the stations that see it and
// opens the paths through it. What cannot be reached from the known points is placed in a frame
// of its own, started on one measured distance (or, with none, one sight), and moved onto the
// known points by a similarity transformation. Heights follow from height differences and
// zenith angles.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <deque>
#include <unordered_map>

#include "kvkiegy2/gkfnet.h"

namespace kv::gkf {

namespace {

uint64_t PairKey(int a, int b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

double Wrap(double a) {  // to (-pi, pi]
  a = std::fmod(a, 2 * kPi);
  if (a <= -kPi) a += 2 * kPi;
  if (a > kPi) a -= 2 * kPi;
  return a;
}

// Positions and orientations as far as they are known in one frame: the network's own, or a
// frame of a part of it started on one sight.
struct Frame {
  std::vector<double> x, y;
  std::vector<char> known;
  std::vector<double> ori;
  std::vector<char> oriented;
  bool distances = true;  // false: a frame of unknown scale, its shape from angles alone
  std::vector<int> ambiguous;  // points placed on one of two crossings that nothing decided
  std::vector<std::pair<double, double>> other;  // the other crossing of each
};

struct Ray {
  double x, y, t;
  int from;
};

struct Sight {
  int to;
  double l;  // direction in the set (radians)
  double d;  // horizontal distance, -1: none
};

struct Placer {
  Net& net;
  std::vector<std::vector<int>> byPoint;    // observations touching a point
  std::vector<std::vector<int>> stationsAt; // stations set up on a point
  std::vector<std::vector<int>> dirsOf;     // directions of a station
  std::unordered_map<uint64_t, double> hdist;  // horizontal distance measured between two points
  std::vector<char> wantXY;                    // points the network must place

  explicit Placer(Net& n)
      : net(n), byPoint(n.pts.size()), stationsAt(n.pts.size()), dirsOf(n.sts.size()), wantXY(n.pts.size(), 0) {
    std::unordered_map<uint64_t, double> zenith;  // (station, target) -> zenith angle
    for (size_t i = 0; i < net.obs.size(); ++i) {
      const Ob& o = net.obs[i];
      byPoint[static_cast<size_t>(o.from)].push_back(static_cast<int>(i));
      byPoint[static_cast<size_t>(o.to)].push_back(static_cast<int>(i));
      if (o.to2 >= 0) byPoint[static_cast<size_t>(o.to2)].push_back(static_cast<int>(i));
      if (o.kind == kDir) dirsOf[static_cast<size_t>(o.st)].push_back(static_cast<int>(i));
      if (o.kind == kDist && o.value > 0) hdist.emplace(PairKey(o.from, o.to), o.value);
      if (o.kind == kZAng) zenith.emplace(PairKey(o.st, o.to), o.value * kRho);
    }
    for (const Ob& o : net.obs)
      if (o.kind == kSDist && o.value > 0) {
        const auto z = zenith.find(PairKey(o.st, o.to));
        if (z != zenith.end()) hdist.emplace(PairKey(o.from, o.to), o.value * std::fabs(std::sin(z->second)));
      }
    for (size_t k = 0; k < net.sts.size(); ++k) stationsAt[static_cast<size_t>(net.sts[k].pt)].push_back(static_cast<int>(k));
    for (size_t p = 0; p < net.pts.size(); ++p) {
      const Pt& q = net.pts[p];
      wantXY[p] = q.observed && q.adjXY && !q.hasXY && !q.fixXY;
    }
  }

  bool HDist(const Frame& f, int a, int b, double& d) const {
    if (!f.distances) return false;
    const auto it = hdist.find(PairKey(a, b));
    if (it == hdist.end()) return false;
    d = it->second;
    return d > 0;
  }

  // --- one frame -----------------------------------------------------------------------------

  Frame Global() const {
    Frame f;
    const size_t n = net.pts.size();
    f.x.resize(n);
    f.y.resize(n);
    f.known.resize(n);
    for (size_t p = 0; p < n; ++p) {
      const Pt& q = net.pts[p];
      f.x[p] = q.x;
      f.y[p] = q.y;
      f.known[p] = q.fixXY || q.hasXY;
    }
    f.ori.assign(net.sts.size(), 0);
    f.oriented.assign(net.sts.size(), 0);
    for (size_t k = 0; k < net.sts.size(); ++k) {
      f.ori[k] = net.sts[k].ori;
      f.oriented[k] = net.sts[k].hasOri;
    }
    return f;
  }

  Frame Empty() const {
    Frame f;
    const size_t n = net.pts.size();
    f.x.assign(n, 0);
    f.y.assign(n, 0);
    f.known.assign(n, 0);
    f.ori.assign(net.sts.size(), 0);
    f.oriented.assign(net.sts.size(), 0);
    return f;
  }

  // Orientation of station st from its directions to points known in f (circular mean).
  bool Orient(Frame& f, int st) const {
    const St& s = net.sts[static_cast<size_t>(st)];
    if (f.oriented[static_cast<size_t>(st)] || !f.known[static_cast<size_t>(s.pt)]) return false;
    const double px = f.x[static_cast<size_t>(s.pt)], py = f.y[static_cast<size_t>(s.pt)];
    double sx = 0, sy = 0;
    int n = 0;
    for (int i : dirsOf[static_cast<size_t>(st)]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      if (!f.known[static_cast<size_t>(o.to)]) continue;
      const double dx = f.x[static_cast<size_t>(o.to)] - px, dy = f.y[static_cast<size_t>(o.to)] - py;
      if (std::hypot(dx, dy) < 1e-9) continue;
      const double w = Bearing(dx, dy) - o.value * kRho;
      sx += std::cos(w);
      sy += std::sin(w);
      ++n;
    }
    if (n == 0) return false;
    f.ori[static_cast<size_t>(st)] = std::atan2(sy, sx);
    f.oriented[static_cast<size_t>(st)] = 1;
    return true;
  }

  // The rays that reach p from known points: oriented directions, and angles whose other sight
  // ends on a known point.
  std::vector<Ray> Rays(const Frame& f, int p) const {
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

  void Set(Frame& f, int p, double x, double y) const {
    f.x[static_cast<size_t>(p)] = x;
    f.y[static_cast<size_t>(p)] = y;
    f.known[static_cast<size_t>(p)] = 1;
  }

  bool Polar(Frame& f, int p, const std::vector<Ray>& rays) const {
    for (const Ray& r : rays) {
      double d = 0;
      if (!HDist(f, r.from, p, d)) continue;
      Set(f, p, r.x + d * std::cos(r.t), r.y + d * std::sin(r.t));
      return true;
    }
    return false;
  }

  // Forward intersection of the two rays from different points that cut best.
  bool Intersection(Frame& f, int p, const std::vector<Ray>& rays) const {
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

  // The sightings of the stations on p to known points, one group per common zero: the
  // directions of a set, and the angles of a station joined through their shared sights.
  std::vector<std::vector<Sight>> Groups(const Frame& f, int p) const {
    std::vector<std::vector<Sight>> groups;
    for (int st : stationsAt[static_cast<size_t>(p)]) {
      std::vector<Sight> g;
      for (int i : dirsOf[static_cast<size_t>(st)]) {
        const Ob& o = net.obs[static_cast<size_t>(i)];
        if (!f.known[static_cast<size_t>(o.to)]) continue;
        bool dup = false;
        for (const Sight& x : g) dup = dup || x.to == o.to;
        if (dup) continue;
        double d = -1;
        if (!HDist(f, p, o.to, d)) d = -1;
        g.push_back({o.to, o.value * kRho, d});
      }
      if (!g.empty()) groups.push_back(std::move(g));
      // angles of this station: relative directions by a walk over their sights
      std::vector<int> angles;
      for (int i : byPoint[static_cast<size_t>(p)]) {
        const Ob& o = net.obs[static_cast<size_t>(i)];
        if (o.kind == kAngle && o.st == st) angles.push_back(i);
      }
      if (angles.empty()) continue;
      std::unordered_map<int, double> rel;
      std::vector<char> used(angles.size(), 0);
      for (size_t seed = 0; seed < angles.size(); ++seed) {
        if (used[seed]) continue;
        rel.clear();
        rel[net.obs[static_cast<size_t>(angles[seed])].to] = 0;
        bool grew = true;
        while (grew) {
          grew = false;
          for (size_t k = 0; k < angles.size(); ++k) {
            if (used[k]) continue;
            const Ob& o = net.obs[static_cast<size_t>(angles[k])];
            const auto b = rel.find(o.to), fo = rel.find(o.to2);
            if (b != rel.end() && fo == rel.end()) {
              rel[o.to2] = b->second + o.value * kRho;
            } else if (fo != rel.end() && b == rel.end()) {
              rel[o.to] = fo->second - o.value * kRho;
            } else if (b == rel.end()) {
              continue;
            }
            used[k] = 1;
            grew = true;
          }
        }
        std::vector<Sight> g2;
        for (const auto& [to, l] : rel) {
          if (!f.known[static_cast<size_t>(to)]) continue;
          double d = -1;
          if (!HDist(f, p, to, d)) d = -1;
          g2.push_back({to, l, d});
        }
        std::sort(g2.begin(), g2.end(), [](const Sight& a, const Sight& b) { return a.to < b.to; });
        if (!g2.empty()) groups.push_back(std::move(g2));
      }
    }
    return groups;
  }

  // A station on p from a group of sightings: two known targets with distances (free station),
  // or three directions (resection).
  bool Station(Frame& f, int p) const {
    for (const std::vector<Sight>& sg : Groups(f, p)) {
      std::vector<const Sight*> wd;
      for (const Sight& x : sg)
        if (x.d > 0) wd.push_back(&x);
      for (size_t a = 0; a < wd.size() && a < 4; ++a)
        for (size_t b = a + 1; b < wd.size() && b < 5; ++b) {
          const size_t A = static_cast<size_t>(wd[a]->to), B = static_cast<size_t>(wd[b]->to);
          const std::complex<double> ua = std::polar(wd[a]->d, wd[a]->l), ub = std::polar(wd[b]->d, wd[b]->l);
          const std::complex<double> A0(f.x[A], f.y[A]), B0(f.x[B], f.y[B]);
          if (std::abs(ub - ua) < 1e-6 || std::abs(B0 - A0) < 1e-6) continue;
          const std::complex<double> rot = (B0 - A0) / (ub - ua);
          const std::complex<double> P = A0 - rot * ua;
          Set(f, p, P.real(), P.imag());
          return true;
        }
      // resection on three directions: P is the second crossing of two circles through B
      for (size_t a = 0; a + 2 < sg.size() && a < 6; ++a)
        for (size_t b = a + 1; b + 1 < sg.size() && b < 7; ++b)
          for (size_t c = b + 1; c < sg.size() && c < 8; ++c) {
            const size_t ia = static_cast<size_t>(sg[a].to), ib = static_cast<size_t>(sg[b].to),
                         ic = static_cast<size_t>(sg[c].to);
            const double al = sg[b].l - sg[a].l, be = sg[c].l - sg[b].l;
            if (std::fabs(std::sin(al)) < 1e-6 || std::fabs(std::sin(be)) < 1e-6) continue;
            const std::complex<double> a0(f.x[ia], f.y[ia]), b0(f.x[ib], f.y[ib]), c0(f.x[ic], f.y[ic]), I(0, 1);
            const std::complex<double> o1 = (a0 + b0) / 2.0 + I * (b0 - a0) / 2.0 / std::tan(al);
            const std::complex<double> o2 = (b0 + c0) / 2.0 + I * (c0 - b0) / 2.0 / std::tan(be);
            const std::complex<double> e = o2 - o1;
            if (std::abs(e) < 1e-6 * (std::abs(b0 - a0) + std::abs(c0 - b0))) continue;
            const std::complex<double> u = e / std::abs(e);
            const std::complex<double> rel = b0 - o1;
            const std::complex<double> foot = o1 + u * (rel.real() * u.real() + rel.imag() * u.imag());
            const std::complex<double> P = 2.0 * foot - b0;
            if (std::abs(P - b0) < 1e-6) continue;
            Set(f, p, P.real(), P.imag());
            return true;
          }
    }
    return false;
  }

  // Distance-distance from two known points: the crossing a third observation (a distance or a
  // ray) decides; with force, the first crossing where nothing decides, remembered.
  bool ArcSection(Frame& f, int p, const std::vector<Ray>& rays, bool force) const {
    if (!f.distances) return false;
    struct Circ { double x, y, r; int pt; };
    std::vector<Circ> cs;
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
    for (size_t a = 0; a < cs.size(); ++a)
      for (size_t b = a + 1; b < cs.size(); ++b) {
        const double dx = cs[b].x - cs[a].x, dy = cs[b].y - cs[a].y, D = std::hypot(dx, dy);
        if (D < 1e-6) continue;
        const double ra = cs[a].r, rb = cs[b].r;
        // circles that just miss each other (an inconsistent or near-tangent pair) meet on the
        // line of their centres
        const double m = (ra * ra - rb * rb + D * D) / (2 * D);
        const double h = std::sqrt(std::max(0.0, ra * ra - m * m));
        if (D > (ra + rb) * 1.05 || D < std::fabs(ra - rb) * 0.95) continue;
        const double mx = cs[a].x + m * dx / D, my = cs[a].y + m * dy / D;
        double p1x = mx - h * dy / D, p1y = my + h * dx / D;
        double p2x = mx + h * dy / D, p2y = my - h * dx / D;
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
        const bool decided = h < 1e-6 * std::max(1.0, D) || (votes > 0 && std::fabs(e1 - e2) > 1e-3 * h + 1e-6);
        if (!decided && !force) continue;
        if (e2 < e1) {
          std::swap(p1x, p2x);
          std::swap(p1y, p2y);
        }
        Set(f, p, p1x, p1y);
        if (!decided) {
          f.ambiguous.push_back(p);
          f.other.emplace_back(p2x, p2y);
        }
        return true;
      }
    return false;
  }

  // What a newly known point opens: the stations it orients, the points it may place.
  void Touch(Frame& f, int p, std::deque<int>& queue, std::vector<char>& queued) const {
    auto push = [&](int q) {
      if (!f.known[static_cast<size_t>(q)] && !queued[static_cast<size_t>(q)]) {
        queued[static_cast<size_t>(q)] = 1;
        queue.push_back(q);
      }
    };
    auto orient = [&](int st) {
      if (Orient(f, st))
        for (int i : dirsOf[static_cast<size_t>(st)]) push(net.obs[static_cast<size_t>(i)].to);
    };
    for (int st : stationsAt[static_cast<size_t>(p)]) orient(st);
    for (int i : byPoint[static_cast<size_t>(p)]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      if (o.st >= 0 && o.kind == kDir) orient(o.st);
      push(o.from);
      push(o.to);
      if (o.to2 >= 0) push(o.to2);
    }
  }

  // Places in f what the known points of f reach; may is the set of points f may place.
  void Spread(Frame& f, const std::vector<char>& may) const {
    std::deque<int> queue;
    std::vector<char> queued(net.pts.size(), 0);
    for (size_t k = 0; k < net.sts.size(); ++k) Orient(f, static_cast<int>(k));
    for (size_t p = 0; p < net.pts.size(); ++p)
      if (may[p] && !f.known[p]) {
        queued[p] = 1;
        queue.push_back(static_cast<int>(p));
      }
    for (;;) {
      while (!queue.empty()) {
        const int p = queue.front();
        queue.pop_front();
        queued[static_cast<size_t>(p)] = 0;
        if (f.known[static_cast<size_t>(p)] || !may[static_cast<size_t>(p)]) continue;
        const std::vector<Ray> rays = Rays(f, p);
        if (Polar(f, p, rays) || Intersection(f, p, rays) || Station(f, p) || ArcSection(f, p, rays, false))
          Touch(f, p, queue, queued);
      }
      // nothing decides any more: one crossing of two circles, then on
      bool placed = false;
      for (size_t p = 0; p < net.pts.size() && !placed; ++p)
        if (may[p] && !f.known[p] && ArcSection(f, static_cast<int>(p), Rays(f, static_cast<int>(p)), true)) {
          Touch(f, static_cast<int>(p), queue, queued);
          placed = true;
        }
      if (!placed) return;
    }
  }

  // A crossing taken where nothing decided is turned to the other one when that fits the
  // observations of the point better, now that its neighbours are placed.
  void Decide(Frame& f) const {
    for (size_t k = 0; k < f.ambiguous.size(); ++k) {
      const int p = f.ambiguous[k];
      auto misfit = [&](double x, double y) {
        double e = 0;
        for (int i : byPoint[static_cast<size_t>(p)]) {
          const Ob& o = net.obs[static_cast<size_t>(i)];
          if (o.kind != kDist && o.kind != kSDist && o.kind != kAngle) continue;
          auto at = [&](int q, double& qx, double& qy) {
            if (q == p) {
              qx = x, qy = y;
              return true;
            }
            qx = f.x[static_cast<size_t>(q)], qy = f.y[static_cast<size_t>(q)];
            return f.known[static_cast<size_t>(q)] != 0;
          };
          double sx, sy, tx, ty;
          if (!at(o.from, sx, sy) || !at(o.to, tx, ty)) continue;
          if (o.kind == kAngle) {
            double fx, fy;
            if (!at(o.to2, fx, fy)) continue;
            const double d = std::min(std::hypot(tx - sx, ty - sy), std::hypot(fx - sx, fy - sy));
            e += d * std::fabs(Wrap(Bearing(fx - sx, fy - sy) - Bearing(tx - sx, ty - sy) - o.value * kRho));
          } else {
            double d = 0;
            if (HDist(f, o.from, o.to, d)) e += std::fabs(std::hypot(tx - sx, ty - sy) - d);
          }
        }
        return e;
      };
      const auto [ox, oy] = f.other[k];
      if (misfit(ox, oy) < 0.5 * misfit(f.x[static_cast<size_t>(p)], f.y[static_cast<size_t>(p)])) {
        f.x[static_cast<size_t>(p)] = ox;
        f.y[static_cast<size_t>(p)] = oy;
      }
    }
    f.ambiguous.clear();
    f.other.clear();
  }

  // A part the known points do not reach, placed in a frame of its own started on the sight
  // a - b, and moved onto the network's frame g through the points known in both; true when
  // it placed some point of g.
  bool LocalFrame(Frame& g, int a, int b, double d, bool scaled) const {
    Frame f = Empty();
    f.distances = scaled;
    Set(f, a, 0, 0);
    Set(f, b, d, 0);
    const std::vector<char> all(net.pts.size(), 1);
    Spread(f, all);
    Decide(f);
    // common points, and a similarity transformation from f to g over them (either sense of
    // the angles where more than two are common, for a frame of distances alone)
    std::vector<int> common;
    bool gain = false;
    for (size_t p = 0; p < net.pts.size(); ++p) {
      if (!f.known[p]) continue;
      if (g.known[p])
        common.push_back(static_cast<int>(p));
      else if (wantXY[p])
        gain = true;
    }
    if (!gain || common.size() < 2) return false;
    using C = std::complex<double>;
    auto fit = [&](bool mirror, C& rot, C& lc, C& gc) {
      lc = gc = 0;
      for (int p : common) {
        const C l(f.x[static_cast<size_t>(p)], mirror ? -f.y[static_cast<size_t>(p)] : f.y[static_cast<size_t>(p)]);
        lc += l;
        gc += C(g.x[static_cast<size_t>(p)], g.y[static_cast<size_t>(p)]);
      }
      lc /= static_cast<double>(common.size());
      gc /= static_cast<double>(common.size());
      C num = 0;
      double den = 0;
      for (int p : common) {
        const C l = C(f.x[static_cast<size_t>(p)], mirror ? -f.y[static_cast<size_t>(p)] : f.y[static_cast<size_t>(p)]) - lc;
        const C q = C(g.x[static_cast<size_t>(p)], g.y[static_cast<size_t>(p)]) - gc;
        num += q * std::conj(l);
        den += std::norm(l);
      }
      if (!(den > 0)) return -1.0;
      rot = num / den;
      double e = 0;
      for (int p : common) {
        const C l = C(f.x[static_cast<size_t>(p)], mirror ? -f.y[static_cast<size_t>(p)] : f.y[static_cast<size_t>(p)]) - lc;
        e += std::norm(gc + rot * l - C(g.x[static_cast<size_t>(p)], g.y[static_cast<size_t>(p)]));
      }
      return e;
    };
    C rot, lc, gc, rotM, lcM, gcM;
    const double e = fit(false, rot, lc, gc);
    if (e < 0) return false;
    bool mirror = false;
    if (common.size() > 2) {
      const double eM = fit(true, rotM, lcM, gcM);
      if (eM >= 0 && eM < 0.25 * e) {
        mirror = true;
        rot = rotM, lc = lcM, gc = gcM;
      }
    }
    for (size_t p = 0; p < net.pts.size(); ++p) {
      if (!f.known[p] || g.known[p] || !wantXY[p]) continue;
      const C l = C(f.x[p], mirror ? -f.y[p] : f.y[p]) - lc;
      const C q = gc + rot * l;
      Set(g, static_cast<int>(p), q.real(), q.imag());
    }
    return true;
  }

  bool KnownZ(int p) const {
    const Pt& q = net.pts[static_cast<size_t>(p)];
    return q.fixZ || q.hasZ;
  }

  bool Height(int p) {
    Pt& q = net.pts[static_cast<size_t>(p)];
    for (int i : byPoint[static_cast<size_t>(p)]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      if (o.to2 >= 0) continue;
      const int other = o.from == p ? o.to : o.from;
      if (!KnownZ(other)) continue;
      const Pt& Q = net.pts[static_cast<size_t>(other)];
      if (o.kind == kHDiff) {
        q.z = o.from == p ? Q.z - o.value : Q.z + o.value;
        q.hasZ = true;
        return true;
      }
      if (o.kind != kZAng || !KnownXY(o.from) || !KnownXY(o.to)) continue;
      const double d = HorizDist(net, o);
      const double t = std::tan(o.value * kRho);
      if (std::fabs(t) < 1e-12) continue;
      const double dz = d / t;  // T.z + th - S.z - ih
      const St& s = net.sts[static_cast<size_t>(o.st)];
      q.z = o.to == p ? Q.z + s.ih + dz - o.th : Q.z + o.th - s.ih - dz;
      q.hasZ = true;
      return true;
    }
    return false;
  }

  bool KnownXY(int p) const {
    const Pt& q = net.pts[static_cast<size_t>(p)];
    return q.fixXY || q.hasXY;
  }

  static std::string Names(const std::vector<int>& pts, const Net& net) {
    constexpr size_t kNamed = 8;
    std::string s;
    for (size_t i = 0; i < pts.size() && i < kNamed; ++i) s += (i ? ", " : "") + net.pts[static_cast<size_t>(pts[i])].id;
    if (pts.size() > kNamed) s += " és további " + std::to_string(pts.size() - kNamed);
    return s;
  }

  // Places what lacks a position; the points that stay without one are named.
  bool Run(TGkfAdjustResult& r) {
    if (net.dim != 1) {
      Frame g = Global();
      Spread(g, wantXY);
      // parts out of reach: frames of their own, started on a measured distance, else a sight
      constexpr int kFrames = 64;
      int frames = 0;
      std::vector<char> seeded(net.pts.size(), 0);
      for (bool scaled : {true, false}) {
        bool again = true;
        while (again && frames < kFrames) {
          again = false;
          for (size_t p = 0; p < net.pts.size() && frames < kFrames && !again; ++p) {
            if (!wantXY[p] || g.known[p] || seeded[p]) continue;
            seeded[p] = 1;
            for (int i : byPoint[p]) {
              const Ob& o = net.obs[static_cast<size_t>(i)];
              if (o.kind == kHDiff) continue;
              const int other = o.from == static_cast<int>(p) ? o.to : o.from;
              double d = 1;
              if (scaled && (o.kind != kDist && o.kind != kSDist)) continue;
              if (scaled && !HDist(g, static_cast<int>(p), other, d)) continue;
              ++frames;
              if (LocalFrame(g, static_cast<int>(p), other, d, scaled)) {
                Spread(g, wantXY);
                again = true;
                std::fill(seeded.begin(), seeded.end(), 0);
              }
              break;
            }
          }
        }
        std::fill(seeded.begin(), seeded.end(), 0);
      }
      Decide(g);
      for (size_t p = 0; p < net.pts.size(); ++p) {
        Pt& q = net.pts[p];
        if (!wantXY[p] || !g.known[p]) continue;
        q.x = g.x[p];
        q.y = g.y[p];
        q.hasXY = true;
      }
    }
    if (net.dim != 2) {
      std::deque<int> queue;
      std::vector<char> queued(net.pts.size(), 0);
      auto wantZ = [&](size_t p) {
        const Pt& q = net.pts[p];
        return q.observed && q.adjZ && !q.hasZ && !q.fixZ && (net.dim != 3 || KnownXY(static_cast<int>(p)));
      };
      for (size_t p = 0; p < net.pts.size(); ++p)
        if (wantZ(p)) {
          queued[p] = 1;
          queue.push_back(static_cast<int>(p));
        }
      while (!queue.empty()) {
        const int p = queue.front();
        queue.pop_front();
        queued[static_cast<size_t>(p)] = 0;
        if (!wantZ(static_cast<size_t>(p)) || !Height(p)) continue;
        for (int i : byPoint[static_cast<size_t>(p)]) {
          const Ob& o = net.obs[static_cast<size_t>(i)];
          for (int e : {o.from, o.to})
            if (!queued[static_cast<size_t>(e)] && wantZ(static_cast<size_t>(e))) {
              queued[static_cast<size_t>(e)] = 1;
              queue.push_back(e);
            }
        }
      }
    }
    std::vector<int> noXY, noZ;
    for (size_t p = 0; p < net.pts.size(); ++p) {
      const Pt& q = net.pts[p];
      if (!q.observed) continue;
      const bool missXY = net.dim != 1 && !q.fixXY && !q.hasXY;
      const bool missZ = net.dim != 2 && !q.fixZ && !q.hasZ && (q.adjZ || net.dim == 1);
      if (missXY && (q.adjXY || net.dim == 2))
        noXY.push_back(static_cast<int>(p));
      else if (missZ)
        noZ.push_back(static_cast<int>(p));
    }
    if (!noXY.empty() || !noZ.empty()) {
      const bool xy = !noXY.empty();
      const std::vector<int>& miss = xy ? noXY : noZ;
      r.Error = "A(z) " + Names(miss, net) + " pont előzetes " + (xy ? "koordinátái" : "magassága") +
                " nem számíthatók a mérésekből";
      const size_t count = byPoint[static_cast<size_t>(miss[0])].size();
      if (xy && miss.size() == 1 && count < 2) r.Error += ": túl kevés mérés irányul rá (" + std::to_string(count) + ")";
      return false;
    }
    // every station oriented on the placed points
    Frame g = Global();
    for (size_t k = 0; k < net.sts.size(); ++k) {
      St& s = net.sts[k];
      if (!s.needsOri || s.hasOri) continue;
      if (!Orient(g, static_cast<int>(k))) {
        r.Error = "A(z) " + net.pts[static_cast<size_t>(s.pt)].id + " álláspont nem tájékozható";
        return false;
      }
      s.ori = g.ori[k];
      s.hasOri = true;
    }
    return true;
  }
};

}  // namespace

bool PlaceApproximate(Net& net, TGkfAdjustResult& r) {
  Placer pl(net);
  return pl.Run(r);
}

}  // namespace kv::gkf
