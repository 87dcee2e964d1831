// The approximate positions: points without a position placed from the observations and the
// stations oriented, before the adjustment proper. Every path the observations give is taken:
// polar points from oriented directions or angles with a distance, forward intersection of two
// rays (oriented directions or angles on a known backsight), free station and resection on the
// point's own sightings (directions of one set, or angles joined into one), distance-distance
// decided by a further observation. The point that the most observations to placed points
// reach is placed first, and each placed point is then fitted to all of them (a small least
// squares of its own), so errors do not grow along long chains; each placed point orients the
// stations that see it and opens the paths through it. What cannot be reached from the known
// points is placed in a frame of its own, started on one measured distance (or, with none, one
// sight), and moved onto the known points by a similarity transformation. Only where nothing
// else places a point is a crossing of two distances taken that nothing decides: the side
// whose consequences fit the further observations, and where none tells them apart, the point
// is named as placed on an undecided crossing. Heights follow from height differences and
// zenith angles.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <deque>
#include <queue>
#include <tuple>
#include <unordered_map>

#include <Eigen/Dense>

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
// frame of a part of it started on one sight. With the journal on, every change is kept so it
// can be undone (a tentative placement, a frame that is cleared for the next part).
struct Frame {
  std::vector<double> x, y;
  std::vector<char> known;
  std::vector<double> ori;
  std::vector<char> oriented;
  bool distances = true;  // false: a frame of unknown scale, its shape from angles alone
  std::vector<int> placed;  // points as they became known
  bool journal = false;
  struct JP { int p; double x, y; char known; };
  struct JS { int st; double ori; char oriented; };
  std::vector<JP> jp;
  std::vector<JS> js;
  struct Mark { size_t jp, js, placed; };
  Mark Here() const { return {jp.size(), js.size(), placed.size()}; }
  void Undo(const Mark& m) {
    while (jp.size() > m.jp) {
      const JP& e = jp.back();
      x[static_cast<size_t>(e.p)] = e.x;
      y[static_cast<size_t>(e.p)] = e.y;
      known[static_cast<size_t>(e.p)] = e.known;
      jp.pop_back();
    }
    while (js.size() > m.js) {
      const JS& e = js.back();
      ori[static_cast<size_t>(e.st)] = e.ori;
      oriented[static_cast<size_t>(e.st)] = e.oriented;
      js.pop_back();
    }
    placed.resize(m.placed);
  }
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
  std::vector<int> undecided;                  // points placed on a crossing nothing decided
  std::vector<int> pendingG;                   // points of the network's frame on such crossings
  Frame scratch;                               // the frame of a part out of reach, reused
  Choices* choices = nullptr;                  // the choices nothing decided, and those to flip
  int choiceCount = 0;

  // A choice no observation decides, made for p: true where it is to be taken the other way.
  bool Choose(int p) {
    const int k = choiceCount++;
    if (!choices) return false;
    choices->made.push_back(p);
    return std::find(choices->flips.begin(), choices->flips.end(), k) != choices->flips.end();
  }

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
    scratch = Empty();
    scratch.journal = true;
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

  void Set(Frame& f, int p, double x, double y) const {
    const size_t i = static_cast<size_t>(p);
    if (f.journal) f.jp.push_back({p, f.x[i], f.y[i], f.known[i]});
    if (!f.known[i]) f.placed.push_back(p);
    f.x[i] = x;
    f.y[i] = y;
    f.known[i] = 1;
  }

  void SetOri(Frame& f, int st, double v) const {
    const size_t i = static_cast<size_t>(st);
    if (f.journal) f.js.push_back({st, f.ori[i], f.oriented[i]});
    f.ori[i] = v;
    f.oriented[i] = 1;
  }

  // Orientation of station st from its directions to the points known in f: their circular
  // mean, the long sights weighing most (a short sight turns the station most for an error of
  // its target). Taken anew as more targets become known; true when the station was not
  // oriented before.
  bool Orient(Frame& f, int st) const {
    const St& s = net.sts[static_cast<size_t>(st)];
    if (!f.known[static_cast<size_t>(s.pt)]) return false;
    const double px = f.x[static_cast<size_t>(s.pt)], py = f.y[static_cast<size_t>(s.pt)];
    double sx = 0, sy = 0;
    int n = 0;
    for (int i : dirsOf[static_cast<size_t>(st)]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      if (!f.known[static_cast<size_t>(o.to)]) continue;
      const double dx = f.x[static_cast<size_t>(o.to)] - px, dy = f.y[static_cast<size_t>(o.to)] - py;
      const double d2 = dx * dx + dy * dy;
      if (d2 < 1e-18) continue;
      const double w = Bearing(dx, dy) - o.value * kRho;
      sx += d2 * std::cos(w);
      sy += d2 * std::sin(w);
      ++n;
    }
    if (n == 0 || (sx == 0 && sy == 0)) return false;
    const bool was = f.oriented[static_cast<size_t>(st)] != 0;
    const double v = std::atan2(sy, sx);
    if (!was || v != f.ori[static_cast<size_t>(st)]) SetOri(f, st, v);
    return !was;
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

  // The circles of p's distances to known points (at most a dozen distinct ones).
  struct Circ { double x, y, r; int pt; };
  std::vector<Circ> Circles(const Frame& f, int p) const {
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

  bool Trilateration(Frame& f, int p) const {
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
  static bool Cross(const Circ& a, const Circ& b, double& p1x, double& p1y, double& p2x, double& p2y, double& h) {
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
  bool ArcSection(Frame& f, int p, const std::vector<Ray>& rays, bool& undecided) const {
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
        const bool decided = h < 1e-6 * std::max(1.0, D) || (votes > 0 && std::fabs(e1 - e2) > 1e-3 * h + 1e-6);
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

  // p fitted to every observation that ties it to known points: oriented rays, distances,
  // angles, and the sets of its own stations (each with an orientation of its own), by a few
  // steps of least squares on the misfits in metres. Kept where it stays close to where the
  // placement put it.
  void Refine(Frame& f, int p) const {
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

  // The number of observations of p whose other ends are all known: the points that the most
  // observations tie down are placed first.
  int Ties(const Frame& f, int p) const {
    int n = 0;
    for (int i : byPoint[static_cast<size_t>(p)]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      if (o.kind == kHDiff) continue;
      bool all = true;
      for (int e : {o.from, o.to, o.to2})
        if (e >= 0 && e != p && !f.known[static_cast<size_t>(e)]) all = false;
      n += all;
    }
    return n;
  }

  // Places in f what its known points reach, starting from the points in seeds (all of f where
  // full); may is the set of points f may place. At most budget placements (negative: no
  // bound); the points whose crossings nothing decided go to pending.
  int Spread(Frame& f, const std::vector<char>& may, const std::vector<int>& seeds, bool full, int budget,
             std::vector<int>* pending) const {
    using Item = std::tuple<int, int64_t, int>;  // ties, -order, point
    std::priority_queue<Item> queue;
    int64_t order = 0;
    auto push = [&](int q) {
      if (!may[static_cast<size_t>(q)] || f.known[static_cast<size_t>(q)]) return;
      const int t = Ties(f, q);
      if (t > 0) queue.emplace(t, -(order++), q);
    };
    auto orient = [&](int st) {
      if (Orient(f, st))
        for (int i : dirsOf[static_cast<size_t>(st)]) push(net.obs[static_cast<size_t>(i)].to);
    };
    auto touch = [&](int p) {
      for (int st : stationsAt[static_cast<size_t>(p)]) orient(st);
      for (int i : byPoint[static_cast<size_t>(p)]) {
        const Ob& o = net.obs[static_cast<size_t>(i)];
        if (o.st >= 0 && o.kind == kDir && o.to == p) orient(o.st);
        push(o.from);
        push(o.to);
        if (o.to2 >= 0) push(o.to2);
      }
    };
    if (full) {
      for (size_t k = 0; k < net.sts.size(); ++k) Orient(f, static_cast<int>(k));
      for (size_t p = 0; p < net.pts.size(); ++p) push(static_cast<int>(p));
    }
    for (int p : seeds) touch(p);
    int placed = 0;
    while (!queue.empty() && (budget < 0 || placed < budget)) {
      const auto [ties, ord, p] = queue.top();
      queue.pop();
      (void)ord;
      if (f.known[static_cast<size_t>(p)] || Ties(f, p) != ties) continue;
      const std::vector<Ray> rays = Rays(f, p);
      bool undecided = false;
      if (Polar(f, p, rays) || Intersection(f, p, rays) || Station(f, p) ||
          ArcSection(f, p, rays, undecided) || (!undecided && Trilateration(f, p))) {
        Refine(f, p);
        ++placed;
        touch(p);
      } else if (undecided && pending) {
        pending->push_back(p);
      }
    }
    return placed;
  }

  // How badly the points placed since mark fit their observations to known points (metres).
  double Misfit(const Frame& f, const Frame::Mark& mark) const {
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
  bool Crossings(const Frame& f, int p, double c[2][2], double& h) const {
    const std::vector<Circ> cs = Circles(f, p);
    for (size_t a = 0; a < cs.size(); ++a)
      for (size_t b = a + 1; b < cs.size(); ++b)
        if (Cross(cs[a], cs[b], c[0][0], c[0][1], c[1][0], c[1][1], h)) return true;
    return false;
  }

  // How badly p placed at (x, y) and what that placement reaches fit the observations; where
  // the placement stops at a further crossing that nothing decides, the better of its two
  // sides counts, a few crossings deep. Everything is undone (the journal of f must be on).
  double Consequence(Frame& f, const std::vector<char>& may, int p, double x, double y, int depth) const {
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

  bool Force(Frame& g, const std::vector<char>& may, std::vector<int>& pending, std::vector<int>& named) {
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

  // A part in frame f that shares fewer than two points with g, joined to it by the rays
  // between the two and the point they share: oriented directions of g's stations to the
  // part, or of the part's own stations to g's points. The distances between the two and a frame's measured scale must
  // agree. A frame of distances alone is tried both ways round and taken only where one fits.
  // The positions in g of the points gained go to at.
  bool JoinByRays(const Frame& f, const Frame& g, const Frame::Mark& start, bool hand, const std::vector<int>& gained,
                  std::vector<std::pair<double, double>>& at) const {
    auto fit = [&](bool mirror, Similarity& s) {
      auto F = [&](int p, double& x, double& y) {
        x = f.x[static_cast<size_t>(p)];
        y = mirror ? -f.y[static_cast<size_t>(p)] : f.y[static_cast<size_t>(p)];
      };
      std::vector<JoinRay> in, out;  // rays of g into the part; of the part out to g
      for (size_t k = start.placed; k < f.placed.size(); ++k) {
        const int p = f.placed[k];
        double x, y;
        F(p, x, y);
        for (int i : byPoint[static_cast<size_t>(p)]) {
          const Ob& o = net.obs[static_cast<size_t>(i)];
          const size_t from = static_cast<size_t>(o.from);
          if (o.kind != kDir || o.to != p || o.from == p || !g.known[from] || !g.oriented[static_cast<size_t>(o.st)])
            continue;
          in.push_back({g.x[from], g.y[from], o.value * kRho + g.ori[static_cast<size_t>(o.st)], x, y});
        }
        for (int st : stationsAt[static_cast<size_t>(p)]) {
          if (!f.oriented[static_cast<size_t>(st)]) continue;
          for (int i : dirsOf[static_cast<size_t>(st)]) {
            const Ob& o = net.obs[static_cast<size_t>(i)];
            const size_t to = static_cast<size_t>(o.to);
            if (o.to == p || !g.known[to]) continue;
            out.push_back({x, y, o.value * kRho + f.ori[static_cast<size_t>(st)], g.x[to], g.y[to]});
          }
        }
      }
      std::vector<JoinRay> sameIn, sameOut;  // a point both frames hold
      for (size_t k = start.placed; k < f.placed.size(); ++k) {
        const int p = f.placed[k];
        if (!g.known[static_cast<size_t>(p)]) continue;
        double x, y;
        F(p, x, y);
        sameIn.push_back({g.x[static_cast<size_t>(p)], g.y[static_cast<size_t>(p)], 0, x, y});
        sameOut.push_back({x, y, 0, g.x[static_cast<size_t>(p)], g.y[static_cast<size_t>(p)]});
      }
      bool ok = SimilarityFromRays(in, sameIn, s);
      if (!ok && SimilarityFromRays(out, sameOut, s)) {
        s = s.Inverse();
        ok = true;
      }
      if (!ok) return false;
      const double scale = std::hypot(s.a, s.b), turn = std::atan2(s.b, s.a);
      if (f.distances && std::fabs(scale - 1) > 1e-2) return false;
      for (const JoinRay& r : out) {  // the part's rays out, moved into g
        double ox, oy;
        s.Map(r.ox, r.oy, ox, oy);
        const double dx = r.qx - ox, dy = r.qy - oy, t = r.t + turn;
        const double along = dx * std::cos(t) + dy * std::sin(t);
        if (!(along > 0) || std::fabs(dx * std::sin(t) - dy * std::cos(t)) > 1e-3 * along + 1e-6) return false;
      }
      for (size_t k = start.placed; k < f.placed.size(); ++k) {  // distances between the two
        const int p = f.placed[k];
        double x, y, px, py;
        F(p, x, y);
        s.Map(x, y, px, py);
        for (int i : byPoint[static_cast<size_t>(p)]) {
          const Ob& o = net.obs[static_cast<size_t>(i)];
          if (o.kind != kDist && o.kind != kSDist) continue;
          const int q = o.from == p ? o.to : o.from;
          double d = 0;
          if (f.known[static_cast<size_t>(q)] || !g.known[static_cast<size_t>(q)] || !HDist(g, p, q, d)) continue;
          const double c = std::hypot(px - g.x[static_cast<size_t>(q)], py - g.y[static_cast<size_t>(q)]);
          if (std::fabs(c - d) > 1e-3 * d + 1e-3) return false;
        }
      }
      at.clear();
      for (int p : gained) {
        double x, y, px, py;
        F(p, x, y);
        s.Map(x, y, px, py);
        at.emplace_back(px, py);
      }
      return true;
    };
    Similarity s;
    if (hand) return fit(false, s);
    std::vector<std::pair<double, double>> plain;
    const bool one = fit(false, s);
    if (one) plain = at;
    const bool other = fit(true, s);
    if (one == other) return false;  // neither fits, or both do: nothing tells the mirror image apart
    if (one) at = plain;
    return true;
  }

  // A part the known points do not reach, placed in a frame of its own started on the sight
  // a - b, and moved onto the network's frame g through the points known in both. The points
  // the frame reached go to reached; true when it placed some point of g.
  bool LocalFrame(Frame& g, int a, int b, double d, bool scaled, bool force, std::vector<int>& reached) {
    Frame& f = scratch;
    const Frame::Mark start = f.Here();
    f.distances = scaled;
    Set(f, a, 0, 0);
    Set(f, b, d, 0);
    const std::vector<char> all(net.pts.size(), 1);
    std::vector<int> pending;
    Spread(f, all, {a, b}, false, -1, &pending);
    // a frame of distances alone is free to take either side once: its mirror image is as good
    auto handed = [&] {
      for (size_t k = start.js; k < f.js.size(); ++k)
        if (f.oriented[static_cast<size_t>(f.js[k].st)]) return true;
      for (size_t k = start.placed; k < f.placed.size(); ++k)
        for (int i : byPoint[static_cast<size_t>(f.placed[k])])
          if (net.obs[static_cast<size_t>(i)].kind == kAngle) return true;
      return false;
    };
    if (!handed())
      for (int p : pending) {
        if (f.known[static_cast<size_t>(p)]) continue;
        const std::vector<Circ> cs = Circles(f, p);
        double x1, y1, x2, y2, h;
        if (cs.size() < 2 || !Cross(cs[0], cs[1], x1, y1, x2, y2, h)) continue;
        Set(f, p, x1, y1);
        Spread(f, all, {p}, false, -1, &pending);
        break;
      }
    // a frame that may take undecided crossings takes them only until it can be moved onto the
    // known points: the rest is decided there, where more is known
    std::vector<int> named;
    auto enough = [&] {
      size_t n = 0;
      for (size_t k = start.placed; k < f.placed.size(); ++k) n += g.known[static_cast<size_t>(f.placed[k])] != 0;
      return n >= (handed() ? 2u : 3u);
    };
    while (force && !enough() && Force(f, all, pending, named)) {
    }
    const bool hand = handed();
    // common points, and a similarity transformation from f to g over them (either sense of
    // the angles where more than two are common, for a frame of distances alone)
    std::vector<int> common, gained;
    for (size_t k = start.placed; k < f.placed.size(); ++k) {
      const int p = f.placed[k];
      reached.push_back(p);
      if (g.known[static_cast<size_t>(p)])
        common.push_back(p);
      else if (wantXY[static_cast<size_t>(p)])
        gained.push_back(p);
    }
    auto done = [&](bool r) {
      f.Undo(start);
      return r;
    };
    if (gained.empty()) return done(false);
    if (common.size() < 2) {
      std::vector<std::pair<double, double>> at;
      if (!JoinByRays(f, g, start, hand, gained, at)) return done(false);
      done(true);
      for (size_t k = 0; k < gained.size(); ++k) Set(g, gained[k], at[k].first, at[k].second);
      for (int p : named)
        if (wantXY[static_cast<size_t>(p)] && std::find(gained.begin(), gained.end(), p) != gained.end()) undecided.push_back(p);
      Spread(g, wantXY, gained, false, -1, &pendingG);
      return true;
    }
    using C = std::complex<double>;
    auto L = [&](int p, bool mirror) {
      return C(f.x[static_cast<size_t>(p)], mirror ? -f.y[static_cast<size_t>(p)] : f.y[static_cast<size_t>(p)]);
    };
    auto G = [&](int p) { return C(g.x[static_cast<size_t>(p)], g.y[static_cast<size_t>(p)]); };
    auto fit = [&](bool mirror, C& rot, C& lc, C& gc) {
      lc = gc = 0;
      for (int p : common) {
        lc += L(p, mirror);
        gc += G(p);
      }
      lc /= static_cast<double>(common.size());
      gc /= static_cast<double>(common.size());
      C num = 0;
      double den = 0;
      for (int p : common) {
        const C l = L(p, mirror) - lc;
        num += (G(p) - gc) * std::conj(l);
        den += std::norm(l);
      }
      if (!(den > 0)) return -1.0;
      rot = num / den;
      double e = 0;
      for (int p : common) e += std::norm(gc + rot * (L(p, mirror) - lc) - G(p));
      return e;
    };
    C rot, lc, gc, rotM, lcM, gcM;
    double e = fit(false, rot, lc, gc);
    if (e < 0) return done(false);
    bool mirror = false;
    if (!hand && common.size() > 2) {
      const double eM = fit(true, rotM, lcM, gcM);
      if (eM >= 0 && eM < 0.25 * e) {
        mirror = true;
        rot = rotM, lc = lcM, gc = gcM;
        e = eM;
      }
    }
    // a part whose shape does not fit the known points (a crossing taken on the wrong side)
    // is not taken
    double spread2 = 0;
    for (int p : common) spread2 += std::norm(G(p) - gc);
    if (common.size() > 2 && e > 1e-4 * spread2) return done(false);
    auto place = [&](bool m, const C& rt, const C& l0, const C& g0) {
      std::vector<std::pair<double, double>> at;
      for (int p : gained) {
        const C q = g0 + rt * (L(p, m) - l0);
        at.emplace_back(q.real(), q.imag());
      }
      return at;
    };
    std::vector<std::pair<double, double>> at = place(mirror, rot, lc, gc);
    bool folded = false;
    if (!hand && common.size() == 2) {
      // hinged on two points: the fold that fits the observations between the part and the
      // rest of the network; where there are none, either is as good
      const double eM = fit(true, rotM, lcM, gcM);
      const std::vector<std::pair<double, double>> atM = place(true, rotM, lcM, gcM);
      double e2[2] = {0, 0};
      if (eM >= 0) {
        g.journal = true;
        for (int side = 0; side < 2; ++side) {
          const Frame::Mark mark = g.Here();
          const auto& pos = side ? atM : at;
          for (size_t k = 0; k < gained.size(); ++k) Set(g, gained[k], pos[k].first, pos[k].second);
          e2[side] = Misfit(g, mark);
          g.Undo(mark);
        }
        g.journal = false;
        g.jp.clear();
        g.js.clear();
        folded = !(std::fabs(e2[0] - e2[1]) > 1e-6 + std::min(e2[0], e2[1]));
        bool useM = e2[1] < e2[0];
        if (folded && Choose(gained.front())) useM = !useM;
        if (useM) at = atM;
      } else {
        folded = true;
      }
    }
    done(true);
    for (size_t k = 0; k < gained.size(); ++k) Set(g, gained[k], at[k].first, at[k].second);
    if (folded) undecided.insert(undecided.end(), gained.begin(), gained.end());
    for (int p : named)
      if (wantXY[static_cast<size_t>(p)] && std::find(gained.begin(), gained.end(), p) != gained.end()) undecided.push_back(p);
    Spread(g, wantXY, gained, false, -1, &pendingG);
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
    r.undecided.clear();
    r.heightsLeftOut.clear();
    if (net.dim != 1) {
      Frame g = Global();
      std::vector<int>& pending = pendingG;
      Spread(g, wantXY, {}, true, -1, &pending);
      // parts out of reach: frames of their own, started on a measured distance, else a sight;
      // a part tried once is tried again only after something new was placed
      std::vector<char> tried(net.pts.size(), 0);
      for (;;) {
        bool progress = false;
        bool force = false;
        auto frames = [&] {
        for (bool scaled : {true, false}) {
          for (size_t p = 0; p < net.pts.size(); ++p) {
            if (!wantXY[p] || g.known[p] || tried[p]) continue;
            for (int i : byPoint[p]) {
              const Ob& o = net.obs[static_cast<size_t>(i)];
              if (o.kind == kHDiff) continue;
              const int other = o.from == static_cast<int>(p) ? o.to : o.from;
              double d = 1;
              if (scaled && (o.kind != kDist && o.kind != kSDist)) continue;
              if (scaled && !HDist(g, static_cast<int>(p), other, d)) continue;
              // a sight that leads nowhere (its frame keeps to the two points) gives way to the
              // next sight of the point; a frame that grew is not started again from its points
              std::vector<int> reached;
              const bool gained = LocalFrame(g, static_cast<int>(p), other, d, scaled, force, reached);
              if (gained) progress = true;
              if (reached.size() >= 3)
                for (int q : reached) tried[static_cast<size_t>(q)] = 1;
              if (gained || reached.size() >= 3) break;
            }
            tried[p] = 1;
          }
          if (progress) break;
          std::fill(tried.begin(), tried.end(), 0);
        }
        };
        frames();
        // then a crossing of the network's frame, and only then one in a frame of its own
        if (!progress) progress = Force(g, wantXY, pending, undecided);
        if (!progress) {
          force = true;
          std::fill(tried.begin(), tried.end(), 0);
          frames();
        }
        if (!progress) break;
        std::fill(tried.begin(), tried.end(), 0);
      }
      for (size_t p = 0; p < net.pts.size(); ++p) {
        Pt& q = net.pts[p];
        if (!wantXY[p] || !g.known[p]) continue;
        q.x = g.x[p];
        q.y = g.y[p];
        q.hasXY = true;
      }
      std::sort(undecided.begin(), undecided.end());
      undecided.erase(std::unique(undecided.begin(), undecided.end()), undecided.end());
      for (int p : undecided) r.undecided.push_back(net.pts[static_cast<size_t>(p)].id);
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
    // a height that nothing measures (directions and horizontal distances only) is left out
    if (net.dim == 3)
      for (size_t p = 0; p < net.pts.size(); ++p) {
        Pt& q = net.pts[p];
        if (!q.observed || !q.adjZ || q.hasZ || q.fixZ) continue;
        bool measured = false;
        for (int i : byPoint[p]) {
          const Kind k = net.obs[static_cast<size_t>(i)].kind;
          measured = measured || k == kZAng || k == kSDist || k == kHDiff;
        }
        if (measured) continue;
        q.adjZ = q.conZ = false;
        r.heightsLeftOut.push_back(q.id);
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

bool PlaceApproximate(Net& net, TGkfAdjustResult& r, Choices* choices) {
  Placer pl(net);
  pl.choices = choices;
  return pl.Run(r);
}

}  // namespace kv::gkf
