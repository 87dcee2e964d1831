// A station's point from its own sightings to placed points: free station on two distances,
// or resection on three directions of one set (or angles joined into one).
#include <algorithm>
#include <cmath>
#include <complex>
#include <unordered_map>

#include "kvkiegy2/gkfplace_internal.h"

namespace kv::gkf::place {

// The sightings of the stations on p to known points, one group per common zero: the
// directions of a set, and the angles of a station joined through their shared sights.
std::vector<std::vector<Sight>> Placer::Groups(const Frame& f, int p) const {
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
bool Placer::Station(Frame& f, int p) const {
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

}  // namespace kv::gkf::place
