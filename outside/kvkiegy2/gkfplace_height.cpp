// A point's height from a height difference or a zenith angle to a point of known height.
#include <cmath>

#include "kvkiegy2/gkfplace_internal.h"

namespace kv::gkf::place {

bool Placer::Height(int p) {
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

}  // namespace kv::gkf::place
