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
#include <cstdint>
#include <deque>
#include <queue>
#include <string>
#include <tuple>
#include <vector>

#include "kvkiegy2/gkfplace_internal.h"

namespace kv::gkf::place {

// The number of observations of p whose other ends are all known: the points that the most
// observations tie down are placed first.
int Placer::Ties(const Frame& f, int p) const {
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
int Placer::Spread(Frame& f, const std::vector<char>& may, const std::vector<int>& seeds, bool full, int budget,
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
    if (Polar(f, p, rays) || Intersection(f, p, rays) || Station(f, p) || RayAndAngle(f, p, rays) ||
        ArcSection(f, p, rays, undecided) || (!undecided && Trilateration(f, p))) {
      Refine(f, p);
      ++placed;
      SmoothGrown(f);
      touch(p);
    } else if (undecided && pending) {
      pending->push_back(p);
    }
  }
  return placed;
}

std::string Placer::Names(const std::vector<int>& pts, const Net& net) {
  constexpr size_t kNamed = 8;
  std::string s;
  for (size_t i = 0; i < pts.size() && i < kNamed; ++i) s += (i ? ", " : "") + net.pts[static_cast<size_t>(pts[i])].id;
  if (pts.size() > kNamed) s += " és további " + std::to_string(pts.size() - kNamed);
  return s;
}

// Places what lacks a position; the points that stay without one are named.
bool Placer::Run(TGkfAdjustResult& r) {
  r.undecided.clear();
  r.heightsLeftOut.clear();
  if (net.dim != 1) {
    Frame g = Global();
    std::vector<int>& pending = pendingG;
    // directions alone: what their mutual sights orient together is placed in one piece
    // first, before chains of intersections can bend it; distances hold a stepwise placement
    // straight, and there it is only a last resort
    if (hdist.empty())
      while (BearingFrame(g) || JoinKept(g)) {
      }
    Spread(g, wantXY, {}, true, -1, &pending);
    // parts out of reach: frames of their own, started on a measured distance, else a sight;
    // a part tried once is tried again only after something new was placed
    std::vector<char> tried(net.pts.size(), 0);
    bool stop = false;
    for (;;) {
      if ((stop = net.Stopped())) break;
      if (ByDistances(g)) continue;
      bool progress = false;
      bool force = false;
      auto frames = [&] {
      for (bool scaled : {true, false}) {
        for (size_t p = 0; p < net.pts.size() && !stop; ++p) {
          if (!wantXY[p] || g.known[p] || tried[p]) continue;
          if ((stop = net.Stopped())) break;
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
      if (stop) break;
      // then a crossing of the network's frame, and only then one in a frame of its own
      if (!progress) progress = Force(g, wantXY, pending, undecided);
      // directions alone whose sets orient each other by their mutual sights, in one piece
      if (!progress) progress = BearingFrame(g);
      // parts that no step joins alone, fitted together
      if (!progress) progress = JoinKept(g);
      if (!progress) {
        force = true;
        std::fill(tried.begin(), tried.end(), 0);
        frames();
      }
      if (!progress) break;
      std::fill(tried.begin(), tried.end(), 0);
    }
    if (stop) {
      r.Error = kStoppedText;
      return false;
    }
    if (!g.placed.empty()) Smooth(g, true);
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

}  // namespace kv::gkf::place

namespace kv::gkf {

bool PlaceApproximate(Net& net, TGkfAdjustResult& r, Choices* choices) {
  place::Placer pl(net);
  pl.choices = choices;
  return pl.Run(r);
}

}  // namespace kv::gkf
