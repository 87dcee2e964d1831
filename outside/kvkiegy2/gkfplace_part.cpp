// Parts out of reach of the placed points: placed in a frame of their own and moved onto the
// network's frame, through common points or the rays between the two.
#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>

#include "kvkiegy2/gkfplace_internal.h"

namespace kv::gkf::place {

// A part in frame f that shares fewer than two points with g, joined to it by the rays
// between the two and the point they share: oriented directions of g's stations to the
// part, or of the part's own stations to g's points. The distances between the two and a frame's measured scale must
// agree. A frame of distances alone is tried both ways round and taken only where one fits.
// The positions in g of the points gained go to at.
bool Placer::JoinByRays(const Frame& f, const Frame& g, const Frame::Mark& start, bool hand,
                        const std::vector<int>& gained, std::vector<std::pair<double, double>>& at) const {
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
      // the part's own shape comes from unadjusted intersections: its rays may miss by a few
      // thousandths of their length and still be the one answer
      if (!(along > 0) || std::fabs(dx * std::sin(t) - dy * std::cos(t)) > 5e-3 * along + 1e-6) return false;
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
bool Placer::LocalFrame(Frame& g, int a, int b, double d, bool scaled, bool force, std::vector<int>& reached) {
  int size = 0;
  if (LocalFrameUpTo(g, a, b, d, scaled, force, reached, -1, size)) return true;
  // a frame that grew past what ties it to the placed points, across a band of points that
  // only both sides together place, may still join near its start: it is grown again in steps
  // and joined as soon as it can be
  std::vector<int> more;
  for (int budget = 1; budget + 2 < size; budget = budget < 4 ? budget + 1 : budget * 3 / 2) {
    more.clear();
    int grown = 0;
    if (LocalFrameUpTo(g, a, b, d, scaled, force, more, budget, grown)) {
      reached.insert(reached.end(), more.begin(), more.end());
      return true;
    }
    if (grown < budget + 2) break;  // it stopped short of the budget: no larger step is new
  }
  return false;
}

bool Placer::LocalFrameUpTo(Frame& g, int a, int b, double d, bool scaled, bool force, std::vector<int>& reached,
                            int budget, int& size) {
  Frame& f = scratch;
  const Frame::Mark start = f.Here();
  f.distances = scaled;
  Set(f, a, 0, 0);
  Set(f, b, d, 0);
  const std::vector<char> all(net.pts.size(), 1);
  std::vector<int> pending;
  Spread(f, all, {a, b}, false, budget, &pending);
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
  // parts kept in frames of their own that this one reaches join it first (a frame grown again
  // in steps was offered them when it was grown whole)
  if (!enough() && budget < 0) JoinStranded(f, start, handed());
  size = static_cast<int>(f.placed.size() - start.placed);
  return JoinFrame(g, f, start, handed(), named, true, reached);
}

bool Placer::JoinFrame(Frame& g, Frame& f, const Frame::Mark& start, bool hand, const std::vector<int>& named,
                       bool strand, std::vector<int>& reached) {
  if (f.placed.size() >= start.placed + 8 && f.placed.size() > f.smoothedAt) Smooth(f);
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
    if (!r && strand) Strand(f, start, hand);
    f.Undo(start);
    return r;
  };
  if (gained.empty()) return done(false);
  if (common.size() < 2) {
    std::vector<std::pair<double, double>> at;
    bool either = false;
    if (!JoinByRays(f, g, start, hand, gained, at) && !JoinByFit(f, g, start, hand, gained, at, either))
      return done(false);
    done(true);
    for (size_t k = 0; k < gained.size(); ++k) Set(g, gained[k], at[k].first, at[k].second);
    if (either) undecided.insert(undecided.end(), gained.begin(), gained.end());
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

}  // namespace kv::gkf::place
