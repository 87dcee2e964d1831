// The placer's indexes of the network's observations, and the frames it places in: the
// network's own and an empty one for a part out of reach.
#include <cmath>

#include "kvkiegy2/gkfplace_internal.h"

namespace kv::gkf::place {

// Indexes the observations once by point, station and point pair, so that placing can look up what
// touches a point instead of scanning the network. The indexes hold positions in net.obs and
// net.sts, so they hold only while those vectors keep their order. Global and Empty then build
// frames numbered like the network.
Placer::Placer(Net& n)
    : net(n), byPoint(n.pts.size()), stationsAt(n.pts.size()), dirsOf(n.sts.size()), wantXY(n.pts.size(), 0) {
  std::unordered_map<uint64_t, double> zenith;  // (station, target) -> zenith angle
  for (size_t i = 0; i < net.obs.size(); ++i) {
    const Ob& o = net.obs[i];
    byPoint[static_cast<size_t>(o.from)].push_back(static_cast<int>(i));
    byPoint[static_cast<size_t>(o.to)].push_back(static_cast<int>(i));
    if (o.to2 >= 0) byPoint[static_cast<size_t>(o.to2)].push_back(static_cast<int>(i));
    if (o.kind == kDir) dirsOf[static_cast<size_t>(o.st)].push_back(static_cast<int>(i));
    // emplace keeps the first distance of a pair; later repeats are ignored.
    if (o.kind == kDist && o.value > 0) hdist.emplace(PairKey(o.from, o.to), o.value);
    if (o.kind == kZAng) zenith.emplace(PairKey(o.st, o.to), o.value * kRho);
  }
  // A second pass, since a zenith angle may come after its slope distance; a horizontal distance
  // already entered wins. A slope of 100 at a zenith angle of 60 degrees gives 86.6.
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
  // Set after the assignment, which replaces the whole frame.
  scratch.journal = true;
}

Frame Placer::Global() const {
  Frame f;
  const size_t n = net.pts.size();
  f.x.resize(n);
  f.y.resize(n);
  f.known.resize(n);
  for (size_t p = 0; p < n; ++p) {
    const Pt& q = net.pts[p];
    f.x[p] = q.x;
    f.y[p] = q.y;
    // x and y are copied for every point but count only where this is set.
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

// Full network size, so point and station numbers index it unchanged.
Frame Placer::Empty() const {
  Frame f;
  const size_t n = net.pts.size();
  f.x.assign(n, 0);
  f.y.assign(n, 0);
  f.known.assign(n, 0);
  f.ori.assign(net.sts.size(), 0);
  f.oriented.assign(net.sts.size(), 0);
  return f;
}

}  // namespace kv::gkf::place
