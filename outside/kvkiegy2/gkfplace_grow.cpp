// A part placed from its distances alone. The frame starts on a triangle and takes next the
// point with the most placed neighbours: from three or more, the linear trilateration fitted to
// all of them; from two, a crossing of their circles, each side fitted to the other placed
// neighbours. A point none of whose places agrees with all its distances shows that a crossing
// taken earlier is on the wrong side: the latest crossing its neighbours rest on is taken the
// other way, everything placed since undone (a search that jumps back to the crossing the
// misfit depends on, and steps back one crossing where both sides failed). What no crossing
// explains is a point that does not fit the frame: it is left out of it. So the frame is
// always consistent, and a crossing whose other side was never ruled out is reported as open.
#include "kvkiegy2/gkfplace_grow.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <queue>
#include <tuple>
#include <cstdint>

#include "kvkiegy2/gkfnet.h"
#include "kvkiegy2/gkfplace_internal.h"

namespace kv::gkf {

namespace {

double Tolerance(double r) { return DistanceTolerance(r); }

// A set of crossings (their places in the search), as bits.
struct Set {
  std::vector<uint64_t> w;
  void Add(int e) {
    const size_t k = static_cast<size_t>(e) / 64;
    if (w.size() <= k) w.resize(k + 1, 0);
    w[k] |= uint64_t{1} << (static_cast<size_t>(e) % 64);
  }
  void Join(const Set& o) {
    if (w.size() < o.w.size()) w.resize(o.w.size(), 0);
    for (size_t k = 0; k < o.w.size(); ++k) w[k] |= o.w[k];
  }
  void Drop(int from) {  // every crossing from `from` on
    const size_t k = static_cast<size_t>(from) / 64;
    if (k >= w.size()) return;
    w.resize(k + 1);
    w[k] &= (uint64_t{1} << (static_cast<size_t>(from) % 64)) - 1;
  }
  int Last() const {
    for (size_t k = w.size(); k-- > 0;)
      if (w[k]) return static_cast<int>(k * 64 + 63 - static_cast<size_t>(__builtin_clzll(w[k])));
    return -1;
  }
};

struct Grower {
  const DistGraph& g;
  const std::vector<char>& may;
  std::vector<char> flip;
  std::vector<char> placed, rejected;
  std::vector<double> x, y;
  std::vector<int> cnt;
  std::vector<Set> dep;  // the crossings a placed point's place rests on
  std::vector<int> order;
  struct Event {
    int p;
    double px[2], py[2];
    int side;
    bool both;
    size_t mark;
    Set src;   // the crossings its two places rest on
    Set conf;  // the crossings, before it, that the misfits undoing its sides rest on
  };
  std::vector<Event> events;
  using Item = std::tuple<double, long, int, int>;  // priority, -order, point, its count then
  std::priority_queue<Item> queue;
  long seq = 0;

  Grower(const DistGraph& graph, const std::vector<char>& m)
      : g(graph), may(m), flip(graph.size(), 0), placed(graph.size(), 0), rejected(graph.size(), 0),
        x(graph.size(), 0), y(graph.size(), 0), cnt(graph.size(), 0), dep(graph.size()) {}

  // The quality of the crossing of two circles: the sine of the angle they meet at.
  static double Meet(double r1, double r2, double D) {
    const double c = (r1 * r1 + r2 * r2 - D * D) / (2 * r1 * r2);
    return std::sqrt(std::max(0.0, 1 - std::min(1.0, c * c)));
  }

  void Push(int q) {
    if (placed[static_cast<size_t>(q)] || rejected[static_cast<size_t>(q)] || !may[static_cast<size_t>(q)]) return;
    const int c = cnt[static_cast<size_t>(q)];
    if (c < 2) return;
    double key = c;
    if (c == 2) {  // the better the two circles cut, the sooner
      const DistLink* l[2];
      int k = 0;
      for (const DistLink& e : g[static_cast<size_t>(q)])
        if (placed[static_cast<size_t>(e.to)] && k < 2) l[k++] = &e;
      const double D = std::hypot(x[static_cast<size_t>(l[0]->to)] - x[static_cast<size_t>(l[1]->to)],
                                  y[static_cast<size_t>(l[0]->to)] - y[static_cast<size_t>(l[1]->to)]);
      key += 0.9 * Meet(l[0]->d, l[1]->d, D);
    }
    queue.emplace(key, -(seq++), q, c);
  }

  void Place(int p, double px, double py, const Set& d) {
    const size_t i = static_cast<size_t>(p);
    placed[i] = 1;
    x[i] = px;
    y[i] = py;
    dep[i] = d;
    order.push_back(p);
    for (const DistLink& e : g[i]) ++cnt[static_cast<size_t>(e.to)];
    for (const DistLink& e : g[i]) Push(e.to);
  }

  void UndoTo(size_t mark) {
    while (order.size() > mark) {
      const int p = order.back();
      order.pop_back();
      const size_t i = static_cast<size_t>(p);
      placed[i] = 0;
      dep[i].w.clear();
      for (const DistLink& e : g[i]) --cnt[static_cast<size_t>(e.to)];
      for (const DistLink& e : g[i]) Push(e.to);
      Push(p);
    }
  }

  // p fitted to the circles by a few Gauss-Newton steps
  static void Fit(const std::vector<Circle>& cs, double& px, double& py) {
    for (int it = 0; it < 6; ++it) {
      double a = 0, b = 0, c = 0, u = 0, v = 0;
      for (const Circle& k : cs) {
        const double dx = px - k.x, dy = py - k.y, s = std::hypot(dx, dy);
        if (s < 1e-9) return;
        const double gx = dx / s, gy = dy / s, r = k.r - s;
        a += gx * gx, b += gx * gy, c += gy * gy, u += gx * r, v += gy * r;
      }
      const double det = a * c - b * b;
      if (!(det > 1e-12 * (a + c) * (a + c))) return;
      const double sx = (c * u - b * v) / det, sy = (a * v - b * u) / det;
      px += sx, py += sy;
      if (std::hypot(sx, sy) < 1e-6) return;
    }
  }

  static bool Agrees(const std::vector<Circle>& cs, double px, double py) {
    if (!std::isfinite(px) || !std::isfinite(py)) return false;
    for (const Circle& k : cs)
      if (std::fabs(std::hypot(px - k.x, py - k.y) - k.r) > Tolerance(k.r)) return false;
    return true;
  }

  // The places of p that agree with all its distances to placed points: none (a misfit), one,
  // or the two sides of a crossing; from: the crossings those points rest on.
  int Places(int p, double px[2], double py[2], Set& from, double& quality) const {
    quality = 1;
    std::vector<Circle> cs;
    from.w.clear();
    for (const DistLink& e : g[static_cast<size_t>(p)]) {
      const size_t q = static_cast<size_t>(e.to);
      if (!placed[q]) continue;
      cs.push_back({x[q], y[q], e.d});
      from.Join(dep[q]);
    }
    if (cs.size() >= 3) {
      double tx, ty;
      if (Trilaterate(cs, tx, ty)) {
        Fit(cs, tx, ty);
        if (Agrees(cs, tx, ty)) {
          px[0] = tx, py[0] = ty;
          return 1;
        }
      }
    }
    // the pair of circles that cut best
    size_t ba = 0, bb = 1;
    double best = -1;
    for (size_t a = 0; a < cs.size(); ++a)
      for (size_t b = a + 1; b < cs.size(); ++b) {
        const double D = std::hypot(cs[a].x - cs[b].x, cs[a].y - cs[b].y);
        if (D < 1e-6) continue;
        const double q = Meet(cs[a].r, cs[b].r, D);
        if (q > best) best = q, ba = a, bb = b;
      }
    if (best < 0) return 0;
    quality = best;
    const Circle &A = cs[ba], &B = cs[bb];
    const double dx = B.x - A.x, dy = B.y - A.y, D = std::hypot(dx, dy);
    if (D > (A.r + B.r) + Tolerance(A.r + B.r) || D < std::fabs(A.r - B.r) - Tolerance(A.r + B.r)) return 0;
    const double m = (A.r * A.r - B.r * B.r + D * D) / (2 * D);
    const double h = std::sqrt(std::max(0.0, A.r * A.r - m * m));
    const double mx = A.x + m * dx / D, my = A.y + m * dy / D;
    int n = 0;
    for (int s = 0; s < 2; ++s) {
      double cx = mx + (s ? h : -h) * dy / D, cy = my + (s ? -h : h) * dx / D;
      Fit(cs, cx, cy);
      if (!Agrees(cs, cx, cy)) continue;
      if (n == 1 && std::hypot(cx - px[0], cy - py[0]) < Tolerance(std::min(A.r, B.r))) continue;
      px[n] = cx, py[n] = cy;
      ++n;
    }
    return n;
  }

  // A misfit resting on the crossings of conflict: back to the latest of them, whose other
  // side is then taken; where both sides of it failed, the crossings both misfits and its own
  // places rest on are the misfit to go back on. False where no crossing is left.
  bool Back(Set conflict) {
    for (;;) {
      const int e = conflict.Last();
      if (e < 0) return false;
      events.resize(static_cast<size_t>(e) + 1);
      Event& v = events.back();
      UndoTo(v.mark);
      conflict.Drop(e);
      v.conf.Join(conflict);
      if (!v.both) {
        v.both = true;
        v.side = 1 - v.side;
        Set d = v.src;
        d.Add(e);
        Place(v.p, v.px[v.side], v.py[v.side], d);
        return true;
      }
      conflict = v.conf;
      conflict.Join(v.src);
      conflict.Drop(e);
      events.pop_back();
    }
  }

  bool Grow(const std::vector<int>& seeds, const std::vector<double>& sx, const std::vector<double>& sy, long budget) {
    for (size_t k = 0; k < seeds.size(); ++k) Place(seeds[k], sx[k], sy[k], Set{});
    long steps = 0;
    // circles that cut at a small angle place a point poorly, and the points placed from it
    // after it: such a point waits while others can be placed
    constexpr double kPoor = 0.25;
    std::vector<std::pair<double, int>> waiting;
    for (;;) {
      if (queue.empty()) {
        // the best of those that wait, where nothing else is left
        double q = -1;
        int w = -1;
        for (const auto& [qq, pp] : waiting)
          if (!placed[static_cast<size_t>(pp)] && !rejected[static_cast<size_t>(pp)] && qq > q) q = qq, w = pp;
        waiting.clear();
        if (w < 0) break;
        queue.emplace(-1.0, 0, w, -1);
      }
      // a search that keeps going back without growing is given up, keeping what fits
      if (steps >= budget || steps > 16 * static_cast<long>(order.size()) + 1000) break;
      const auto [key, s, p, c] = queue.top();
      queue.pop();
      (void)s;
      const size_t i = static_cast<size_t>(p);
      const bool last = key < 0;  // taken from those that wait
      if (placed[i] || rejected[i] || (!last && cnt[i] != c) || cnt[i] < 2) continue;
      ++steps;
      double px[2], py[2], quality;
      Set from;
      const int n = Places(p, px, py, from, quality);
      if (!last && n > 0 && cnt[i] == 2 && quality < kPoor) {
        waiting.emplace_back(quality, p);
        continue;
      }
      if (n == 1) {
        Place(p, px[0], py[0], from);
      } else if (n == 2) {
        const int side = flip[i] ? 1 : 0;
        events.push_back({p, {px[0], px[1]}, {py[0], py[1]}, side, false, order.size(), from, Set{}});
        Set d = from;
        d.Add(static_cast<int>(events.size()) - 1);
        Place(p, px[side], py[side], d);
      } else if (!Back(from)) {
        // no crossing taken explains the misfit: the point does not fit the frame
        rejected[i] = 1;
      }
    }
    return order.size() > seeds.size();
  }
};

}  // namespace

// the errors of the measurement and of the points it was placed from
double DistanceTolerance(double r) { return 0.1 + 2e-3 * r; }

bool FitFrame(const std::vector<Common>& common, FrameFit& out, int hand) {
  using C = std::complex<double>;
  if (common.size() < 2) return false;
  const double n = static_cast<double>(common.size());
  double worst[2] = {0, 0};
  FrameFit fit[2];
  for (int m = 0; m < 2; ++m) {
    C a0 = 0, b0 = 0;
    for (const Common& c : common) a0 += C(c.xa, m ? -c.ya : c.ya) / n, b0 += C(c.xb, c.yb) / n;
    C num = 0;
    double den = 0;
    for (const Common& c : common) {
      const C a = C(c.xa, m ? -c.ya : c.ya) - a0;
      num += (C(c.xb, c.yb) - b0) * std::conj(a);
      den += std::norm(a);
    }
    if (!(den > 0) || std::abs(num) == 0) return false;
    const C rot = num / den;
    // the wrong image of a frame fits only shrunk: no motion of it fits
    if (std::fabs(std::abs(rot) - 1) > 1e-2) {
      worst[m] = HUGE_VAL;
      continue;
    }
    const C unit = rot / std::abs(rot);  // distances fix the scale: a rigid motion
    fit[m].mirror = m == 1;
    fit[m].s.cax = a0.real(), fit[m].s.cay = a0.imag();
    fit[m].s.cbx = b0.real(), fit[m].s.cby = b0.imag();
    fit[m].s.a = unit.real(), fit[m].s.b = unit.imag();
    for (const Common& c : common) {
      double px, py;
      fit[m].Map(c.xa, c.ya, px, py);
      worst[m] = std::max(worst[m], std::hypot(px - c.xb, py - c.yb));
    }
  }
  const int m = hand >= 0 ? hand : worst[1] < worst[0] ? 1 : 0;
  if (!std::isfinite(worst[m])) return false;
  out = fit[m];
  out.worst = worst[m];
  out.other = worst[1 - m];
  return true;
}

namespace {

bool Grow(const DistGraph& g, const std::vector<char>& may, const std::vector<int>& seeds, const std::vector<double>& sx,
          const std::vector<double>& sy, const std::vector<int>& flip, long budget, DistFrame& f) {
  Grower w(g, may);
  for (int p : flip) w.flip[static_cast<size_t>(p)] ^= 1;
  const bool grew = w.Grow(seeds, sx, sy, budget);
  f.pts = w.order;
  f.x = std::move(w.x);
  f.y = std::move(w.y);
  f.open.clear();
  for (const Grower::Event& e : w.events)
    if (!e.both) f.open.push_back(e.p);
  return grew;
}

}  // namespace

bool GrowByDistances(const DistGraph& g, const std::vector<char>& may, const std::vector<int>& seeds,
                     const std::vector<double>& sx, const std::vector<double>& sy, const std::vector<int>& flip,
                     DistFrame& out) {
  return Grow(g, may, seeds, sx, sy, flip, 10 * static_cast<long>(g.size()) + 1000, out);
}

void SettleOpen(const DistGraph& g, const std::vector<char>& may, const std::vector<int>& seeds,
                const std::vector<double>& sx, const std::vector<double>& sy, const std::vector<int>& flip,
                DistFrame& out) {
  constexpr size_t kTried = 32;
  const long budget = 4 * static_cast<long>(out.pts.size()) + 400;
  std::vector<int> open;
  for (size_t k = 0; k < out.open.size(); ++k) {
    const int p = out.open[k];
    if (k >= kTried) {
      open.push_back(p);
      continue;
    }
    std::vector<int> flips = flip;
    flips.push_back(p);
    DistFrame other;
    Grow(g, may, seeds, sx, sy, flips, budget, other);
    const size_t i = static_cast<size_t>(p);
    bool held = false;
    for (int q : other.pts) held = held || q == p;
    // refuted: the search came back to the first side
    if (!held || std::hypot(other.x[i] - out.x[i], other.y[i] - out.y[i]) > DistanceTolerance(1)) open.push_back(p);
  }
  out.open = std::move(open);
}

bool TrianglePlaces(const DistGraph& g, int a, int b, int c, std::vector<double>& x, std::vector<double>& y) {
  const auto d = [&](int p, int q) {
    for (const DistLink& e : g[static_cast<size_t>(p)])
      if (e.to == q) return e.d;
    return -1.0;
  };
  const double ab = d(a, b), ac = d(a, c), bc = d(b, c);
  if (!(ab > 0 && ac > 0 && bc > 0)) return false;
  const double m = (ac * ac - bc * bc + ab * ab) / (2 * ab);
  const double h2 = ac * ac - m * m;
  if (!(h2 > 0)) return false;
  x = {0, ab, m};
  y = {0, 0, std::sqrt(h2)};
  return true;
}

bool DistanceTriangle(const DistGraph& g, const std::vector<char>& may, int p, int& b, int& c) {
  const std::vector<DistLink>& n = g[static_cast<size_t>(p)];
  double best = 0.26;  // sin 15°
  bool found = false;
  for (size_t i = 0; i < n.size(); ++i) {
    if (!may[static_cast<size_t>(n[i].to)]) continue;
    for (const DistLink& e : g[static_cast<size_t>(n[i].to)]) {
      if (e.to == p || !may[static_cast<size_t>(e.to)]) continue;
      double pc = -1;
      for (const DistLink& f : n)
        if (f.to == e.to) pc = f.d;
      if (!(pc > 0)) continue;
      // the smallest angle's sine from the sides: twice the area over the two longer sides
      const double s1 = n[i].d, s2 = pc, s3 = e.d, s = (s1 + s2 + s3) / 2;
      const double area2 = s * (s - s1) * (s - s2) * (s - s3);
      if (!(area2 > 0)) continue;
      const double A = std::sqrt(area2);
      const double lo = std::min({2 * A / (s1 * s2), 2 * A / (s1 * s3), 2 * A / (s2 * s3)});
      if (lo > best) best = lo, b = n[i].to, c = e.to, found = true;
    }
  }
  return found;
}

}  // namespace kv::gkf

namespace kv::gkf {

namespace {

struct DistPlacer {
  DistParts& cache;
  const DistGraph& g;
  DistNet& net;
  const std::function<bool(int)>& choose;
  std::vector<int>& undecided;
  int placed = 0;

  // The network's frame grown from all its known points; the crossings nothing decided are
  // offered to choose and taken again where one is to go the other way.
  bool GrowNetwork() {
    std::vector<int> seeds;
    std::vector<double> sx, sy;
    std::vector<char> may(g.size(), 0);
    for (size_t p = 0; p < g.size(); ++p) {
      may[p] = net.may[p] || net.known[p];
      if (net.known[p] && !g[p].empty()) {
        seeds.push_back(static_cast<int>(p));
        sx.push_back(net.x[p]);
        sy.push_back(net.y[p]);
      }
    }
    if (seeds.size() < 2) return false;
    DistFrame f;
    if (!GrowByDistances(g, may, seeds, sx, sy, {}, f)) return false;
    SettleOpen(g, may, seeds, sx, sy, {}, f);
    std::vector<int> flips;
    const std::vector<int> open = f.open;
    for (int p : open)
      if (choose(p)) flips.push_back(p);
    if (!flips.empty()) GrowByDistances(g, may, seeds, sx, sy, flips, f);
    undecided.insert(undecided.end(), open.begin(), open.end());
    return Take(f, nullptr);
  }

  // The points of f not yet known, moved by fit (none: f is in the network's frame).
  bool Take(const DistFrame& f, const FrameFit* fit) {
    bool any = false;
    for (int p : f.pts) {
      const size_t i = static_cast<size_t>(p);
      if (net.known[i]) continue;
      double px = f.x[i], py = f.y[i];
      if (fit) fit->Map(f.x[i], f.y[i], px, py);
      net.x[i] = px, net.y[i] = py;
      net.known[i] = 1;
      ++placed;
      any = true;
    }
    return any;
  }

  using Part = DistPart;

  // Whether the points f would add, moved by fit, miss a distance to a known point outside f.
  bool Misses(const DistFrame& f, const std::vector<char>& in, const FrameFit& fit) const {
    for (int p : f.pts) {
      const size_t i = static_cast<size_t>(p);
      if (net.known[i]) continue;
      double px, py;
      fit.Map(f.x[i], f.y[i], px, py);
      for (const DistLink& l : g[i]) {
        const size_t q = static_cast<size_t>(l.to);
        if (!net.known[q] || in[q]) continue;
        if (std::fabs(std::hypot(px - net.x[q], py - net.y[q]) - l.d) > DistanceTolerance(l.d)) return true;
      }
    }
    return false;
  }

  // The motion of f onto the known points it shares that agrees with every distance between
  // them: false where none does. fold: both images do (two common points, or all near one
  // line), and mirrored is the other one.
  bool Motion(const DistFrame& f, FrameFit& fit, bool& fold, FrameFit& mirrored) const {
    std::vector<Common> common;
    std::vector<char> in(g.size(), 0);
    double span = 0;
    for (int p : f.pts) {
      const size_t i = static_cast<size_t>(p);
      in[i] = 1;
      if (!net.known[i]) continue;
      common.push_back({f.x[i], f.y[i], net.x[i], net.y[i]});
      if (common.size() > 1) span = std::max(span, std::hypot(net.x[i] - common[0].xb, net.y[i] - common[0].yb));
    }
    fold = false;
    if (common.size() < 2 || common.size() == f.pts.size()) return false;
    const double tol = DistanceTolerance(span);
    if (!FitFrame(common, fit) || fit.worst > tol) return false;
    bool good[2] = {!Misses(f, in, fit), false};
    if (fit.other <= tol && FitFrame(common, mirrored, fit.mirror ? 0 : 1)) good[1] = !Misses(f, in, mirrored);
    if (good[0] && good[1]) {
      fold = true;
      return true;
    }
    if (good[1]) fit = mirrored;
    return good[0] || good[1];
  }

  // The points not known that two frames, each moved by its fit, put apart (or only one holds).
  std::vector<int> Apart(const DistFrame& a, const FrameFit& fa, const DistFrame& b, const FrameFit& fb) const {
    std::vector<char> inA(g.size(), 0), inB(g.size(), 0);
    for (int q : a.pts) inA[static_cast<size_t>(q)] = 1;
    for (int q : b.pts) inB[static_cast<size_t>(q)] = 1;
    std::vector<int> apart;
    for (int q : a.pts) {
      const size_t i = static_cast<size_t>(q);
      if (net.known[i]) continue;
      double ax, ay, bx, by;
      fa.Map(a.x[i], a.y[i], ax, ay);
      if (inB[i]) fb.Map(b.x[i], b.y[i], bx, by);
      if (!inB[i] || std::hypot(ax - bx, ay - by) > DistanceTolerance(1000)) apart.push_back(q);
    }
    for (int q : b.pts) {
      const size_t i = static_cast<size_t>(q);
      if (!net.known[i] && !inA[i]) apart.push_back(q);
    }
    return apart;
  }

  // A frame moved onto the known points it shares; a frame that misfits is grown again with
  // each of its open crossings the other way (a few), and the first that fits is taken. The open
  // crossings of the frame taken and a fold nothing decides are choices.
  bool Try(Part& part, const std::vector<char>& may) {
    size_t common = 0;
    for (int q : part.f.pts) common += net.known[static_cast<size_t>(q)] != 0;
    if (common < 2 || common == part.f.pts.size() || common == part.tried) return false;
    part.tried = common;
    if (!part.settled) SettleOpen(g, may, part.seeds, part.sx, part.sy, {}, part.f);
    part.settled = true;
    FrameFit fit, mirrored;
    bool fold = false;
    const DistFrame* f = &part.f;
    DistFrame other;
    // the open crossings of the frame taken, where the network does not know their points, are
    // choices: each taken the other way where the choice says so, kept where the frame then fits
    auto openChoices = [&](const std::vector<int>& base) {
      std::vector<int> flips = base;
      for (int p : f->open) {
        if (net.known[static_cast<size_t>(p)] || std::count(base.begin(), base.end(), p)) continue;
        if (choose(p)) flips.push_back(p);
        undecided.push_back(p);
      }
      if (flips.size() == base.size()) return;
      FrameFit fit2, mirrored2;
      bool fold2 = false;
      DistFrame again;
      GrowByDistances(g, may, part.seeds, part.sx, part.sy, flips, again);
      if (!Motion(again, fit2, fold2, mirrored2)) return;
      other = std::move(again);
      f = &other;
      fit = fit2, mirrored = mirrored2, fold = fold2;
    };
    if (!Motion(part.f, fit, fold, mirrored)) {
      // one or two open crossings the other way (a few): where more than one way makes the frame
      // fit, the known points do not tell which: the first two that put its new points apart
      // are a choice, and what any further one puts elsewhere is named too
      struct Way {
        std::vector<int> flips;
        DistFrame f;
        FrameFit fit, mirrored;
        bool fold = false;
      };
      std::vector<Way> ways;
      auto tryFlips = [&](const std::vector<int>& flips) {
        Way w;
        w.flips = flips;
        GrowByDistances(g, may, part.seeds, part.sx, part.sy, flips, w.f);
        if (!Motion(w.f, w.fit, w.fold, w.mirrored)) return;
        bool same = false;
        for (const Way& o : ways) same = same || Apart(o.f, o.fit, w.f, w.fit).empty();
        if (!same) ways.push_back(std::move(w));
      };
      constexpr size_t kOpen = 8;
      const size_t n = std::min(part.f.open.size(), kOpen);
      for (size_t i = 0; i < n; ++i) tryFlips({part.f.open[i]});
      for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) tryFlips({part.f.open[i], part.f.open[j]});
      if (ways.empty()) return false;
      size_t pick = 0;
      if (ways.size() > 1) {
        // the first two are the choice; what any other puts elsewhere is named as well
        for (size_t k = 2; k < ways.size(); ++k) {
          const std::vector<int> apart = Apart(ways[0].f, ways[0].fit, ways[k].f, ways[k].fit);
          undecided.insert(undecided.end(), apart.begin(), apart.end());
        }
        const std::vector<int> apart = Apart(ways[0].f, ways[0].fit, ways[1].f, ways[1].fit);
        undecided.insert(undecided.end(), apart.begin(), apart.end());
        if (choose(apart.front())) pick = 1;
      }
      Way& w = ways[pick];
      // of its own crossings, only those whose other side is not ruled out stay choices
      SettleOpen(g, may, part.seeds, part.sx, part.sy, w.flips, w.f);
      other = std::move(w.f);
      fit = w.fit, mirrored = w.mirrored, fold = w.fold;
      f = &other;
      openChoices(w.flips);
    } else {
      openChoices({});
    }
    if (fold) {
      int first = -1;
      for (int p : f->pts)
        if (!net.known[static_cast<size_t>(p)]) {
          if (first < 0) first = p;
          undecided.push_back(p);
        }
      if (choose(first)) fit = mirrored;
    }
    return Take(*f, &fit);
  }

  // Frames of their own from triangles through points not yet known, each joined where it can
  // be; frames are kept for the next round, when more is known.
  bool Frames() {
    std::vector<char> may(g.size(), 0);
    for (size_t p = 0; p < g.size(); ++p) may[p] = net.may[p] || net.known[p];
    std::vector<Part>& parts = cache.parts;
    std::vector<char>& covered = cache.covered;
    covered.resize(g.size(), 0);
    for (size_t k = 0; k < parts.size(); ++k)
      if (Try(parts[k], may)) {
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(k));
        return true;
      }
    for (size_t p = 0; p < g.size(); ++p) {
      if (!net.may[p] || net.known[p] || covered[p]) continue;
      Part part;
      int b, c;
      if (!DistanceTriangle(g, may, static_cast<int>(p), b, c)) continue;
      part.seeds = {static_cast<int>(p), b, c};
      if (!TrianglePlaces(g, static_cast<int>(p), b, c, part.sx, part.sy)) continue;
      GrowByDistances(g, may, part.seeds, part.sx, part.sy, {}, part.f);
      for (int q : part.f.pts) covered[static_cast<size_t>(q)] = 1;
      if (Try(part, may)) return true;
      parts.push_back(std::move(part));
    }
    return false;
  }
};

}  // namespace

int PlaceByDistances(DistParts& parts, DistNet& net, const std::function<bool(int)>& choose,
                     std::vector<int>& undecided) {
  DistPlacer d{parts, parts.graph, net, choose, undecided};
  for (;;) {
    const bool grew = d.GrowNetwork();
    if (!d.Frames() && !grew) break;
  }
  return d.placed;
}

}  // namespace kv::gkf

namespace kv::gkf::place {

// The parts that distances alone reach (points with no direction or angle of their own): placed
// by the search above in the network's frame g and in frames of their own; what they gain is
// spread further by the other steps.
bool Placer::ByDistances(Frame& g) {
  const size_t n = net.pts.size();
  DistNet dn;
  dn.may.assign(n, 0);
  bool any = false;
  for (size_t p = 0; p < n; ++p) {
    if (!wantXY[p] || g.known[p]) continue;
    bool sighted = false, measured = false;
    for (int i : byPoint[p]) {
      const Kind k = net.obs[static_cast<size_t>(i)].kind;
      sighted = sighted || k == kDir || k == kAngle;
      measured = measured || k == kDist || k == kSDist;
    }
    dn.may[p] = !sighted && measured;
    any = any || dn.may[p];
  }
  if (!any || !g.distances) return false;
  DistGraph& graph = distParts.graph;
  if (graph.empty()) {
    graph.resize(n);
    for (const auto& [key, d] : hdist) {
      const int a = static_cast<int>(key >> 32), b = static_cast<int>(key & 0xffffffffu);
      if (!(d > 0) || a == b) continue;
      graph[static_cast<size_t>(a)].push_back({b, d});
      graph[static_cast<size_t>(b)].push_back({a, d});
    }
    for (std::vector<DistLink>& l : graph)
      std::sort(l.begin(), l.end(), [](const DistLink& u, const DistLink& v) { return u.to < v.to; });
  }
  // points placed step by step from crossings that cut at a small angle can be metres off, more
  // than the search below allows a distance to miss: the wrong side of a crossing then fits where
  // the right one does not. The frame is fitted whole to its distances first, and again once it
  // has grown by a quarter.
  if (g.placed.size() > g.lengthsAt && 4 * g.placed.size() >= 5 * g.lengthsAt) {
    Smooth(g, true, true);
    g.lengthsAt = g.placed.size();
  }
  dn.known = g.known;
  dn.x = g.x;
  dn.y = g.y;
  std::vector<int> open;
  if (PlaceByDistances(distParts, dn, [this](int p) { return Choose(p); }, open) == 0) return false;
  std::vector<int> gained;
  for (size_t p = 0; p < n; ++p)
    if (dn.known[p] && !g.known[p]) {
      Set(g, static_cast<int>(p), dn.x[p], dn.y[p]);
      gained.push_back(static_cast<int>(p));
    }
  undecided.insert(undecided.end(), open.begin(), open.end());
  Spread(g, wantXY, gained, false, -1, &pendingG);
  return !gained.empty();
}

}  // namespace kv::gkf::place
