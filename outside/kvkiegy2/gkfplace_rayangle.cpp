// A point on one ray from a placed station that itself sights two or more placed points: the
// angle its set measures between two of them puts it on a circle through them, and the ray
// cuts that circle. Directions alone reach many points only this way, long before a second
// ray or a third sight of its own does.
#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "kvkiegy2/gkfplace_internal.h"

namespace kv::gkf::place {

namespace {

using C = std::complex<double>;

// The misfit in radians of P to the rays and to the sets of p's stations (each oriented on
// its own by the circular mean of its sights).
double AngleMisfit(const C& P, const std::vector<Ray>& rays, const std::vector<std::vector<Sight>>& groups,
                   const Frame& f) {
  double e = 0;
  for (const Ray& r : rays) {
    const C d = P - C(r.x, r.y);
    if (std::abs(d) < 1e-12) return HUGE_VAL;
    const double a = Wrap(Bearing(d.real(), d.imag()) - r.t);
    e += a * a;
  }
  for (const std::vector<Sight>& g : groups) {
    if (g.size() < 2) continue;
    std::vector<double> w;
    double sx = 0, sy = 0;
    for (const Sight& s : g) {
      const C d = C(f.x[static_cast<size_t>(s.to)], f.y[static_cast<size_t>(s.to)]) - P;
      if (std::abs(d) < 1e-12) return HUGE_VAL;
      w.push_back(Bearing(d.real(), d.imag()) - s.l);
      sx += std::cos(w.back()), sy += std::sin(w.back());
    }
    const double m = std::atan2(sy, sx);
    for (double v : w) {
      const double a = Wrap(v - m);
      e += a * a;
    }
  }
  return e;
}

}  // namespace

bool Placer::RayAndAngle(Frame& f, int p, const std::vector<Ray>& rays) const {
  if (rays.empty()) return false;
  const std::vector<std::vector<Sight>> groups = Groups(f, p);
  struct Cand {
    C at;
    double cut;  // the sine of the angle the ray cuts the circle at
  };
  std::vector<Cand> cands;
  double scale = 0;
  for (size_t ir = 0; ir < rays.size() && ir < 6; ++ir) {
    const Ray& r = rays[ir];
    const C R(r.x, r.y), e = std::polar(1.0, r.t);
    for (const std::vector<Sight>& g : groups)
      for (size_t a = 0; a < g.size() && a < 5; ++a)
        for (size_t b = a + 1; b < g.size() && b < 6; ++b) {
          const C A(f.x[static_cast<size_t>(g[a].to)], f.y[static_cast<size_t>(g[a].to)]);
          const C B(f.x[static_cast<size_t>(g[b].to)], f.y[static_cast<size_t>(g[b].to)]);
          const double chord = std::abs(B - A), al = Wrap(g[b].l - g[a].l);
          if (chord < 1e-9 || std::fabs(std::sin(al)) < 1e-3) continue;
          scale = std::max(scale, chord);
          // the points that see A and B under al lie on a circle through both; which of the
          // two mirror circles holds the right sense is left to the check below
          for (double side : {1.0, -1.0}) {
            const C o = (A + B) / 2.0 + side * C(0, 1) * (B - A) / 2.0 / std::tan(al);
            const double rad = std::abs(A - o);
            const C w = R - o;
            const double bq = w.real() * e.real() + w.imag() * e.imag();
            const double disc = bq * bq - (std::norm(w) - rad * rad);
            if (!(disc > 0)) continue;
            for (double sg : {1.0, -1.0}) {
              const double u = -bq + sg * std::sqrt(disc);
              if (!(u > 1e-9 * (chord + std::abs(w)))) continue;
              const C P = R + u * e;
              if (std::abs(P - A) < 1e-9 * chord || std::abs(P - B) < 1e-9 * chord) continue;
              const C da = A - P, db = B - P;
              const double seen = Bearing(db.real(), db.imag()) - Bearing(da.real(), da.imag());
              if (std::fabs(Wrap(seen - al)) > 1e-6) continue;
              const double cut = std::fabs((P - o).real() * e.real() + (P - o).imag() * e.imag()) / rad;
              if (cut < 0.05) continue;  // a glancing cut moves far for a small error
              cands.push_back({P, cut});
            }
          }
        }
  }
  if (cands.empty()) return false;
  // every candidate judged on all the point's sightings; two that fit alike but lie apart
  // leave the point to another step
  std::vector<double> misfit;
  size_t best = 0;
  for (size_t k = 0; k < cands.size(); ++k) {
    misfit.push_back(AngleMisfit(cands[k].at, rays, groups, f));
    if (misfit[k] < misfit[best]) best = k;
  }
  if (!std::isfinite(misfit[best])) return false;
  const double apart = 1e-3 * std::max(scale, std::abs(cands[best].at - C(rays[0].x, rays[0].y)));
  for (size_t k = 0; k < cands.size(); ++k)
    if (std::abs(cands[k].at - cands[best].at) > apart && misfit[k] < 4 * misfit[best] + 1e-10) return false;
  Set(f, p, cands[best].at.real(), cands[best].at.imag());
  return true;
}

}  // namespace kv::gkf::place
