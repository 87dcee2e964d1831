// The approximate positions: points without a position placed from the observations (polar,
// intersection, free station, arc section, heights) and the stations oriented, before the
// adjustment proper.
#include <algorithm>
#include <cmath>
#include <complex>

#include "kvkiegy2/gkfnet.h"

namespace kv::gkf {

namespace {

struct Placer {
  Net& net;
  // Observations by point (either end), so each step looks only at the point's own rows.
  std::vector<std::vector<int>> byPoint;

  explicit Placer(Net& n) : net(n), byPoint(n.pts.size()) {
    for (size_t i = 0; i < net.obs.size(); ++i) {
      byPoint[static_cast<size_t>(net.obs[i].from)].push_back(static_cast<int>(i));
      byPoint[static_cast<size_t>(net.obs[i].to)].push_back(static_cast<int>(i));
      if (net.obs[i].to2 >= 0) byPoint[static_cast<size_t>(net.obs[i].to2)].push_back(static_cast<int>(i));
    }
  }

  bool KnownXY(int p) const {
    const Pt& q = net.pts[static_cast<size_t>(p)];
    return q.fixXY ? true : q.hasXY;
  }

  // Orientation of a station from its directions to points of known position (circular mean).
  bool Orient(St& s) {
    if (!KnownXY(s.pt)) return false;
    double sx = 0, sy = 0;
    int n = 0;
    const Pt& P = net.pts[static_cast<size_t>(s.pt)];
    for (int i : byPoint[static_cast<size_t>(s.pt)]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      if (o.kind != kDir || &net.sts[static_cast<size_t>(o.st)] != &s || !KnownXY(o.to)) continue;
      const Pt& T = net.pts[static_cast<size_t>(o.to)];
      if (std::hypot(T.x - P.x, T.y - P.y) < 1e-9) continue;
      const double w = Bearing(T.x - P.x, T.y - P.y) - o.value * kRho;
      sx += std::cos(w);
      sy += std::sin(w);
      ++n;
    }
    if (n == 0) return false;
    s.ori = std::atan2(sy, sx);
    s.hasOri = true;
    return true;
  }

  // Horizontal distance between station point sp and point q from a distance, or a slope
  // distance with the zenith angle of the same station; false when none.
  bool HDistance(int st, int q, double& d) const {
    const St& s = net.sts[static_cast<size_t>(st)];
    double sdist = -1, zen = -1;
    for (int i : byPoint[static_cast<size_t>(q)]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      if (o.st != st || o.to != q) continue;
      if (o.kind == kDist) {
        d = o.value;
        return true;
      }
      if (o.kind == kSDist) sdist = o.value;
      if (o.kind == kZAng) zen = o.value * kRho;
    }
    (void)s;
    if (sdist > 0 && zen >= 0) {
      d = sdist * std::sin(zen);
      return true;
    }
    return false;
  }

  bool DirectionOf(int st, int q, double& l) const {
    for (int i : byPoint[static_cast<size_t>(q)]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      if (o.kind == kDir && o.st == st && o.to == q) {
        l = o.value * kRho;
        return true;
      }
    }
    return false;
  }

  void Set(int p, double x, double y) {
    Pt& q = net.pts[static_cast<size_t>(p)];
    q.x = x;
    q.y = y;
    q.hasXY = true;
  }

  // Polar point from an oriented station.
  bool Polar(int p) {
    for (int i : byPoint[static_cast<size_t>(p)]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      if (o.kind != kDir || o.to != p) continue;
      const St& s = net.sts[static_cast<size_t>(o.st)];
      double d = 0;
      if (!s.hasOri || !KnownXY(s.pt) || !HDistance(o.st, p, d) || !(d > 0)) continue;
      const Pt& S = net.pts[static_cast<size_t>(s.pt)];
      const double t = o.value * kRho + s.ori;
      Set(p, S.x + d * std::cos(t), S.y + d * std::sin(t));
      return true;
    }
    return false;
  }

  // Forward intersection from two oriented stations (the pair that cuts best).
  bool Intersection(int p) {
    struct Ray { double x, y, t; };
    std::vector<Ray> rays;
    for (int i : byPoint[static_cast<size_t>(p)]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      if (o.kind != kDir || o.to != p) continue;
      const St& s = net.sts[static_cast<size_t>(o.st)];
      if (!s.hasOri || !KnownXY(s.pt)) continue;
      const Pt& S = net.pts[static_cast<size_t>(s.pt)];
      rays.push_back({S.x, S.y, o.value * kRho + s.ori});
      if (rays.size() >= 12) break;
    }
    double best = 0.05;
    bool found = false;
    double bx = 0, by = 0;
    for (size_t a = 0; a < rays.size(); ++a)
      for (size_t b = a + 1; b < rays.size(); ++b) {
        const double s = std::sin(rays[b].t - rays[a].t);
        if (std::fabs(s) <= best) continue;
        // S_a + u·e_a = S_b + v·e_b
        const double ex = std::cos(rays[a].t), ey = std::sin(rays[a].t);
        const double fx = std::cos(rays[b].t), fy = std::sin(rays[b].t);
        const double rx = rays[b].x - rays[a].x, ry = rays[b].y - rays[a].y;
        const double det = ex * (-fy) - ey * (-fx);
        const double u = (rx * (-fy) - ry * (-fx)) / det;
        if (u <= 0) continue;
        best = std::fabs(s);
        bx = rays[a].x + u * ex;
        by = rays[a].y + u * ey;
        found = true;
      }
    if (found) Set(p, bx, by);
    return found;
  }

  // The known targets of station st: (target, direction) and whether a distance exists.
  struct Sight { int to; double l; double d; };
  std::vector<Sight> Sights(int st) {
    std::vector<Sight> out;
    const St& s = net.sts[static_cast<size_t>(st)];
    for (int i : byPoint[static_cast<size_t>(s.pt)]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      if (o.kind != kDir || o.st != st || !KnownXY(o.to)) continue;
      bool dup = false;
      for (const Sight& x : out) dup = dup || x.to == o.to;
      if (dup) continue;
      double d = -1;
      if (!HDistance(st, o.to, d)) d = -1;
      out.push_back({o.to, o.value * kRho, d});
    }
    return out;
  }

  // A station of unknown position from its own sightings: two known targets with direction
  // and distance (free station), or three directions (resection).
  bool FreeStation(int p) {
    for (size_t k = 0; k < net.sts.size(); ++k) {
      St& s = net.sts[k];
      if (s.pt != p) continue;
      const std::vector<Sight> sg = Sights(static_cast<int>(k));
      // free station from the first two with distances
      std::vector<const Sight*> wd;
      for (const Sight& x : sg)
        if (x.d > 0) wd.push_back(&x);
      if (wd.size() >= 2) {
        const Pt& A = net.pts[static_cast<size_t>(wd[0]->to)];
        const Pt& B = net.pts[static_cast<size_t>(wd[1]->to)];
        const std::complex<double> ua = std::polar(wd[0]->d, wd[0]->l), ub = std::polar(wd[1]->d, wd[1]->l);
        const std::complex<double> A0(A.x, A.y), B0(B.x, B.y);
        if (std::abs(ub - ua) > 1e-6) {
          const std::complex<double> rot = (B0 - A0) / (ub - ua);
          const std::complex<double> P = A0 - rot * ua;
          Set(p, P.real(), P.imag());
          return true;
        }
      }
      // resection on three directions: P is the second crossing of two circles through B
      for (size_t a = 0; a + 2 < sg.size() && a < 6; ++a)
        for (size_t b = a + 1; b + 1 < sg.size() && b < 7; ++b)
          for (size_t c = b + 1; c < sg.size() && c < 8; ++c) {
            const Pt& A = net.pts[static_cast<size_t>(sg[a].to)];
            const Pt& B = net.pts[static_cast<size_t>(sg[b].to)];
            const Pt& C = net.pts[static_cast<size_t>(sg[c].to)];
            const double al = sg[b].l - sg[a].l, be = sg[c].l - sg[b].l;
            if (std::fabs(std::sin(al)) < 1e-6 || std::fabs(std::sin(be)) < 1e-6) continue;
            const std::complex<double> a0(A.x, A.y), b0(B.x, B.y), c0(C.x, C.y), I(0, 1);
            const std::complex<double> o1 = (a0 + b0) / 2.0 + I * (b0 - a0) / 2.0 / std::tan(al);
            const std::complex<double> o2 = (b0 + c0) / 2.0 + I * (c0 - b0) / 2.0 / std::tan(be);
            const std::complex<double> e = o2 - o1;
            if (std::abs(e) < 1e-6 * (std::abs(b0 - a0) + std::abs(c0 - b0))) continue;
            const std::complex<double> u = e / std::abs(e);
            const std::complex<double> rel = b0 - o1;
            const std::complex<double> foot = o1 + u * (rel.real() * u.real() + rel.imag() * u.imag());
            const std::complex<double> P = 2.0 * foot - b0;
            if (std::abs(P - b0) < 1e-6) continue;
            Set(p, P.real(), P.imag());
            return true;
          }
    }
    return false;
  }

  // Arc section from two known points with distances to p (either way).
  bool ArcSection(int p) {
    struct Circ { double x, y, r; int pt; };
    std::vector<Circ> cs;
    for (int i : byPoint[static_cast<size_t>(p)]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      double d = 0;
      int other = o.from == p ? o.to : o.from;
      if (!KnownXY(other)) continue;
      if (o.kind == kAngle) continue;
      if (o.kind == kDist) {
        d = o.value;
      } else if (o.kind == kSDist) {
        if (!HDistance(o.st, o.to, d)) continue;
      } else {
        continue;
      }
      bool dup = false;
      for (const Circ& c : cs) dup = dup || c.pt == other;
      if (dup || !(d > 0)) continue;
      const Pt& Q = net.pts[static_cast<size_t>(other)];
      cs.push_back({Q.x, Q.y, d, other});
    }
    for (size_t a = 0; a < cs.size(); ++a)
      for (size_t b = a + 1; b < cs.size(); ++b) {
        const double dx = cs[b].x - cs[a].x, dy = cs[b].y - cs[a].y, D = std::hypot(dx, dy);
        if (D < 1e-6 || D > cs[a].r + cs[b].r + 1e-6 || D < std::fabs(cs[a].r - cs[b].r) - 1e-6) continue;
        const double m = (cs[a].r * cs[a].r - cs[b].r * cs[b].r + D * D) / (2 * D);
        const double h = std::sqrt(std::max(0.0, cs[a].r * cs[a].r - m * m));
        const double mx = cs[a].x + m * dx / D, my = cs[a].y + m * dy / D;
        double p1x = mx - h * dy / D, p1y = my + h * dx / D;
        double p2x = mx + h * dy / D, p2y = my - h * dx / D;
        // a third circle decides between the two crossings
        double e1 = 0, e2 = 0;
        for (size_t c = 0; c < cs.size(); ++c) {
          if (c == a || c == b) continue;
          e1 += std::fabs(std::hypot(p1x - cs[c].x, p1y - cs[c].y) - cs[c].r);
          e2 += std::fabs(std::hypot(p2x - cs[c].x, p2y - cs[c].y) - cs[c].r);
        }
        if (e2 < e1) {
          p1x = p2x;
          p1y = p2y;
        }
        Set(p, p1x, p1y);
        return true;
      }
    return false;
  }

  bool KnownZ(int p) const {
    const Pt& q = net.pts[static_cast<size_t>(p)];
    return q.fixZ || q.hasZ;
  }

  bool Height(int p) {
    Pt& q = net.pts[static_cast<size_t>(p)];
    for (int i : byPoint[static_cast<size_t>(p)]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      const int other = o.from == p ? o.to : o.from;
      if (!KnownZ(other)) continue;
      const Pt& Q = net.pts[static_cast<size_t>(other)];
      if (o.kind == kHDiff) {
        q.z = o.from == p ? Q.z - o.value : Q.z + o.value;
        q.hasZ = true;
        return true;
      }
      if (o.kind != kZAng || !KnownXY(o.from) || !KnownXY(o.to)) continue;
      double dz = 0;
      const double d = HorizDist(net, o);
      const double t = std::tan(o.value * kRho);
      if (std::fabs(t) < 1e-12) continue;
      dz = d / t;  // T.z + th - S.z - ih
      const St& s = net.sts[static_cast<size_t>(o.st)];
      q.z = o.to == p ? Q.z + s.ih + dz - o.th : Q.z + o.th - s.ih - dz;
      q.hasZ = true;
      return true;
    }
    return false;
  }

  // Places what lacks a position; the first point that stays without one is named.
  bool Run(TGkfAdjustResult& r) {
    bool progress = true;
    while (progress) {
      progress = false;
      for (St& s : net.sts)
        if (s.needsOri && !s.hasOri && Orient(s)) progress = true;
      for (size_t p = 0; p < net.pts.size(); ++p) {
        const Pt& q = net.pts[p];
        if (!q.observed || !q.adjXY || q.hasXY) continue;
        const int ip = static_cast<int>(p);
        if (Polar(ip) || Intersection(ip) || FreeStation(ip) || ArcSection(ip)) progress = true;
      }
      if (net.dim != 2)
        for (size_t p = 0; p < net.pts.size(); ++p) {
          const Pt& q = net.pts[p];
          if (!q.observed || !q.adjZ || q.hasZ || (net.dim == 3 && !KnownXY(static_cast<int>(p)))) continue;
          if (Height(static_cast<int>(p))) progress = true;
        }
    }
    for (const Pt& q : net.pts) {
      if (!q.observed) continue;
      const bool noXY = net.dim != 1 && !q.fixXY && !q.hasXY;
      const bool noZ = net.dim != 2 && !q.fixZ && !q.hasZ && (q.adjZ || net.dim == 1);
      if ((noXY && (q.adjXY || q.fixXY || net.dim == 2)) || noZ) {
        r.Error = "A(z) " + q.id + " pont előzetes " + (noXY ? "koordinátái" : "magassága") +
                  " nem számíthatók a mérésekből";
        const size_t count = byPoint[static_cast<size_t>(&q - net.pts.data())].size();
        if (noXY && count < 2) r.Error += ": túl kevés mérés irányul rá (" + std::to_string(count) + ")";
        return false;
      }
    }
    for (St& s : net.sts)
      if (s.needsOri && !s.hasOri && !Orient(s)) {
        r.Error = "A(z) " + net.pts[static_cast<size_t>(s.pt)].id + " álláspont nem tájékozható";
        return false;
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
