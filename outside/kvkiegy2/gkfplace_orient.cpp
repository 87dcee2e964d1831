// The orientation of a station's set from its directions to the points placed.
#include <cmath>

#include "kvkiegy2/gkfplace_internal.h"

namespace kv::gkf::place {

// Orientation of station st from its directions to the points known in f: their circular
// mean, the long sights weighing most (a short sight turns the station most for an error of
// its target). Taken anew as more targets become known; true when the station was not
// oriented before.
bool Placer::Orient(Frame& f, int st) const {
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

}  // namespace kv::gkf::place
