// The network of the adjustment: built from the file's model, and each observation kind's
// linearised row.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kvkiegy2/gkfnet.h"

namespace kv::gkf {

namespace {

std::string Upper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

bool Has(const std::string& s, char c) { return s.find(c) != std::string::npos; }

double NormAngle(double a) {  // to (-pi, pi]
  a = std::fmod(a, 2 * kPi);
  if (a <= -kPi) a += 2 * kPi;
  if (a > kPi) a -= 2 * kPi;
  return a;
}

std::string Short(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// The bounds of a local network (as the file reader keeps them).
constexpr double kMaxCoordinate = 1e9;
constexpr double kMaxLength = 1e7;

}  // namespace

double Bearing(double dx, double dy) {
  double t = std::atan2(dy, dx);
  if (t < 0) t += 2 * kPi;
  return t;
}

void Linearise(const Net& net, const Ob& o, Row& r) {
  r.n = 0;
  const Pt& P = net.pts[static_cast<size_t>(o.from)];
  const Pt& T = net.pts[static_cast<size_t>(o.to)];
  const double dx = T.x - P.x, dy = T.y - P.y;
  const double d2 = dx * dx + dy * dy, d = std::sqrt(d2);
  switch (o.kind) {
    case kDir: {
      const St& s = net.sts[static_cast<size_t>(o.st)];
      r.computed = Bearing(dx, dy) - s.ori;
      r.Add(T.ix, -dy / d2);
      r.Add(T.iy, dx / d2);
      r.Add(P.ix, dy / d2);
      r.Add(P.iy, -dx / d2);
      r.Add(s.io, -1);
      break;
    }
    case kDist:
      r.computed = d;
      r.Add(T.ix, dx / d);
      r.Add(T.iy, dy / d);
      r.Add(P.ix, -dx / d);
      r.Add(P.iy, -dy / d);
      break;
    case kSDist: {
      const St& s = net.sts[static_cast<size_t>(o.st)];
      const double dz = T.z + o.th - P.z - s.ih;
      const double sd = std::sqrt(d2 + dz * dz);
      r.computed = sd;
      r.Add(T.ix, dx / sd);
      r.Add(T.iy, dy / sd);
      r.Add(T.iz, dz / sd);
      r.Add(P.ix, -dx / sd);
      r.Add(P.iy, -dy / sd);
      r.Add(P.iz, -dz / sd);
      break;
    }
    case kZAng: {
      const St& s = net.sts[static_cast<size_t>(o.st)];
      const double dz = T.z + o.th - P.z - s.ih;
      const double s2 = d2 + dz * dz;
      r.computed = std::atan2(d, dz);
      const double k = dz / (s2 * d);
      r.Add(T.ix, k * dx);
      r.Add(T.iy, k * dy);
      r.Add(T.iz, -d / s2);
      r.Add(P.ix, -k * dx);
      r.Add(P.iy, -k * dy);
      r.Add(P.iz, d / s2);
      break;
    }
    case kHDiff:
      r.computed = T.z - P.z;
      r.Add(T.iz, 1);
      r.Add(P.iz, -1);
      break;
    case kAngle: {
      // foresight bearing minus backsight bearing
      const Pt& F = net.pts[static_cast<size_t>(o.to2)];
      const double fx = F.x - P.x, fy = F.y - P.y, f2 = fx * fx + fy * fy;
      r.computed = Bearing(fx, fy) - Bearing(dx, dy);
      r.Add(F.ix, -fy / f2);
      r.Add(F.iy, fx / f2);
      r.Add(T.ix, dy / d2);
      r.Add(T.iy, -dx / d2);
      r.Add(P.ix, fy / f2 - dy / d2);
      r.Add(P.iy, -fx / f2 + dx / d2);
      break;
    }
  }
}

double AbsTerm(const Ob& o, const Row& r) {
  if (o.kind == kDir || o.kind == kAngle) return NormAngle(o.value * kRho - r.computed);
  if (o.kind == kZAng) return o.value * kRho - r.computed;
  return o.value - r.computed;
}

double HorizDist(const Net& net, const Ob& o) {
  const Pt& P = net.pts[static_cast<size_t>(o.from)];
  const Pt& T = net.pts[static_cast<size_t>(o.kind == kAngle ? o.to2 : o.to)];
  double d = std::hypot(T.x - P.x, T.y - P.y);
  if (o.kind == kAngle) {
    const Pt& B = net.pts[static_cast<size_t>(o.to)];
    d = std::min(d, std::hypot(B.x - P.x, B.y - P.y));
  }
  return d;
}

bool Build(const TGkf& g, Net& net, TGkfAdjustResult& r) {
  net.update = g.update_constrained != 0;
  {
    const std::string& a = g.axes_xy;
    const bool leftAxes = a.empty() || a == "ne" || a == "sw" || a == "es" || a == "wn";
    net.sense = leftAxes == !g.right_handed ? 1.0 : -1.0;
  }
  for (const TGkfPoint& p : g.points) {
    if (p.id.empty()) continue;
    auto [it, added] = net.byId.emplace(p.id, static_cast<int>(net.pts.size()));
    if (added) net.pts.emplace_back();
    Pt& q = net.pts[static_cast<size_t>(it->second)];
    q = Pt{};
    q.id = p.id;
    const std::string fix = Upper(p.fix);
    q.fixXY = Has(fix, 'X') || Has(fix, 'Y');
    q.fixZ = Has(fix, 'Z');
    q.adjXY = !q.fixXY && (Has(p.adj, 'x') || Has(p.adj, 'y') || Has(p.adj, 'X') || Has(p.adj, 'Y'));
    q.conXY = q.adjXY && (Has(p.adj, 'X') || Has(p.adj, 'Y'));
    q.adjZ = !q.fixZ && (Has(p.adj, 'z') || Has(p.adj, 'Z'));
    q.conZ = q.adjZ && Has(p.adj, 'Z');
    q.hasXY = p.HasXY;
    q.hasZ = p.HasZ;
    if ((p.HasXY && !(std::fabs(p.x) <= kMaxCoordinate && std::fabs(p.y) <= kMaxCoordinate)) ||
        (p.HasZ && !(std::fabs(p.z) <= kMaxCoordinate))) {
      r.Error = "A(z) " + p.id + " pont koordinátái (" + Short(p.x) + ", " + Short(p.y) + ", " + Short(p.z) +
                ") hibásak: legfeljebb " + Short(kMaxCoordinate) + " m lehetnek";
      return false;
    }
    // what a point without a position carries means nothing
    q.x = q.x0 = p.HasXY ? p.x : 0;
    q.y = q.y0 = p.HasXY ? p.y : 0;
    q.z = q.z0 = p.HasZ ? p.z : 0;
  }
  std::unordered_map<int32_t, int> stByNumber;
  for (const TGkfStation& s : g.stations) {
    const auto it = net.byId.find(s.id);
    if (it == net.byId.end()) {
      r.Error = "Az álláspont (" + s.id + ") nem szerepel a hálózat pontjai között";
      return false;
    }
    St st;
    st.number = s.number;
    st.pt = it->second;
    st.ih = s.ih;
    stByNumber[s.number] = static_cast<int>(net.sts.size());
    net.sts.push_back(st);
  }
  auto station = [&](int32_t number, int& st) {
    const auto it = stByNumber.find(number);
    if (it == stByNumber.end()) {
      r.Error = "Mérés nem létező álláspontról (" + std::to_string(number) + ")";
      return false;
    }
    st = it->second;
    return true;
  };
  auto point = [&](const std::string& id, int& p) {
    const auto it = net.byId.find(id);
    if (it == net.byId.end()) {
      r.Error = "Az irányzott pont (" + id + ") nem szerepel a hálózat pontjai között";
      return false;
    }
    p = it->second;
    return true;
  };
  const double sd = g.dist_stdev / 1000.0, sdir = g.dir_stdev * kSec, sz = g.zangle_stdev * kSec,
               sang = g.angle_stdev * kSec;
  if (!(g.sigma_apr > 0) || !(sd > 0) || !(sdir > 0) || !(sz > 0) || !(sang > 0)) {
    r.Error = "Hibás középhiba a hálózat paraméterei között";
    return false;
  }
  // an observation's own deviation (mm or arc seconds) where it has one
  auto own = [&](double stdev, double set, double unit) {
    if (stdev < 0 || !std::isfinite(stdev)) throw std::runtime_error("hibás középhiba egy mérésnél");
    return stdev > 0 ? stdev * unit : set;
  };
  auto add = [&](Kind k, int st, const std::string& target, double value, double th, double sigma, size_t src) {
    Ob o{k, st, net.sts[static_cast<size_t>(st)].pt, -1, value, th, sigma, src};
    if (!point(target, o.to)) return false;
    if ((k == kDist || k == kSDist) && !(value > 0 && value <= kMaxLength)) {
      r.Error = "A(z) " + net.pts[static_cast<size_t>(o.from)].id + " - " + target + " távolság (" + Short(value) +
                " m) hibás: 0-nál nagyobb és legfeljebb " + Short(kMaxLength) + " m lehet";
      return false;
    }
    if (!std::isfinite(value)) {
      r.Error = "A(z) " + net.pts[static_cast<size_t>(o.from)].id + " - " + target + " mérés értéke hibás";
      return false;
    }
    if (o.to == o.from) {
      r.Error = "Az álláspont és az irányzott pont azonos: " + target;
      return false;
    }
    net.obs.push_back(o);
    return true;
  };
  // rows of each kind start here, so a cov-mat block finds its observations
  std::array<size_t, 6> firstRow{};
  firstRow[kDir] = net.obs.size();
  for (size_t i = 0; i < g.directions.size(); ++i) {
    int st = 0;
    if (!station(g.directions[i].station, st) ||
        !add(kDir, st, g.directions[i].target, net.sense * g.directions[i].value, 0,
             own(g.directions[i].stdev, sdir, kSec), i))
      return false;
    net.sts[static_cast<size_t>(st)].needsOri = true;
  }
  firstRow[kDist] = net.obs.size();
  for (size_t i = 0; i < g.distances.size(); ++i) {
    int st = 0;
    if (!station(g.distances[i].station, st) ||
        !add(kDist, st, g.distances[i].target, g.distances[i].value, 0, own(g.distances[i].stdev, sd, 1e-3), i))
      return false;
  }
  firstRow[kSDist] = net.obs.size();
  for (size_t i = 0; i < g.sdistances.size(); ++i) {
    int st = 0;
    if (!station(g.sdistances[i].station, st) ||
        !add(kSDist, st, g.sdistances[i].target, g.sdistances[i].value, g.sdistances[i].th,
             own(g.sdistances[i].stdev, sd, 1e-3), i))
      return false;
  }
  firstRow[kZAng] = net.obs.size();
  for (size_t i = 0; i < g.zangles.size(); ++i) {
    int st = 0;
    if (!station(g.zangles[i].station, st) ||
        !add(kZAng, st, g.zangles[i].target, g.zangles[i].value, g.zangles[i].th, own(g.zangles[i].stdev, sz, kSec),
             i))
      return false;
  }
  // height differences whose variance a cov-mat block gives need neither a deviation nor a length
  std::vector<char> hdiffInBlock(g.hdiffs.size(), 0);
  for (const TGkfCovMat& cm : g.covmats)
    for (const TGkfObsRef& ref : cm.obs)
      if (ref.kind == TGkfObsKind::HDiff && ref.index < g.hdiffs.size()) hdiffInBlock[ref.index] = 1;
  firstRow[kHDiff] = net.obs.size();
  for (size_t i = 0; i < g.hdiffs.size(); ++i) {
    const TGkfHDiff& h = g.hdiffs[i];
    Ob o{kHDiff, -1, -1, -1, h.dh, 0, 0, i};
    if (!point(h.from, o.from) || !point(h.to, o.to)) return false;
    if (h.stdev > 0) {
      o.sigma = h.stdev / 1000.0;
    } else if (hdiffInBlock[i]) {
      o.sigma = 1e-3;  // the block's diagonal replaces it below
    } else if (!(h.length > 0)) {
      r.Error = "A(z) " + h.from + " - " + h.to +
                " magasságkülönbségnek nincs középhibája: sem saját középhibája, sem hossza (hossza 0), sem " +
                "kovariancia mátrixa nincs";
      return false;
    } else {
      o.sigma = g.sigma_apr / 1000.0 * std::sqrt(h.length);
    }
    net.obs.push_back(o);
  }
  firstRow[kAngle] = net.obs.size();
  for (size_t i = 0; i < g.angles.size(); ++i) {
    const TGkfAngle& a = g.angles[i];
    int st = 0;
    if (!station(a.station, st) || !add(kAngle, st, a.bs, net.sense * a.value, 0, own(a.stdev, sang, kSec), i))
      return false;
    Ob& o = net.obs.back();
    if (!point(a.fs, o.to2)) return false;
    if (o.to2 == o.from || o.to2 == o.to) {
      r.Error = "A(z) " + net.pts[static_cast<size_t>(o.from)].id + " álláspont szögének irányzott pontjai (" + a.bs +
                ", " + a.fs + ") hibásak";
      return false;
    }
  }
  // Correlated observations: their deviations from the diagonal, the whitening from the rest.
  std::vector<char> inBlock(net.obs.size(), 0);
  for (const TGkfCovMat& cm : g.covmats) {
    const size_t k = cm.obs.size();
    if (k == 0) continue;
    Block b;
    for (const TGkfObsRef& ref : cm.obs) {
      Kind kind = kDir;
      size_t count = 0;
      switch (ref.kind) {
        case TGkfObsKind::Direction: kind = kDir, count = g.directions.size(); break;
        case TGkfObsKind::Distance: kind = kDist, count = g.distances.size(); break;
        case TGkfObsKind::SDistance: kind = kSDist, count = g.sdistances.size(); break;
        case TGkfObsKind::ZAngle: kind = kZAng, count = g.zangles.size(); break;
        case TGkfObsKind::HDiff: kind = kHDiff, count = g.hdiffs.size(); break;
        case TGkfObsKind::Angle: kind = kAngle, count = g.angles.size(); break;
      }
      const size_t row = firstRow[kind] + ref.index;
      if (ref.index >= count || inBlock[row]) {
        r.Error = "Hibás kovariancia mátrix: nem létező vagy kétszer felsorolt mérés";
        return false;
      }
      inBlock[row] = 1;
      b.rows.push_back(static_cast<int>(row));
    }
    const size_t bw = static_cast<size_t>(std::max(0, cm.band));
    Eigen::MatrixXd C = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(k));
    size_t v = 0;
    for (size_t i = 0; i < k; ++i)
      for (size_t j = i; j <= std::min(i + bw, k - 1); ++j) {
        if (v >= cm.values.size()) {
          r.Error = "Hibás kovariancia mátrix: kevés elem";
          return false;
        }
        // to metres and radians
        const double ui = net.obs[static_cast<size_t>(b.rows[i])].kind == kDist ||
                                  net.obs[static_cast<size_t>(b.rows[i])].kind == kSDist ||
                                  net.obs[static_cast<size_t>(b.rows[i])].kind == kHDiff
                              ? 1e-3
                              : kSec;
        const double uj = net.obs[static_cast<size_t>(b.rows[j])].kind == kDist ||
                                  net.obs[static_cast<size_t>(b.rows[j])].kind == kSDist ||
                                  net.obs[static_cast<size_t>(b.rows[j])].kind == kHDiff
                              ? 1e-3
                              : kSec;
        double c = cm.values[v++] * ui * uj;
        // the sense of the angles turns the sign of a covariance between an angle and a length
        const bool ai = ui == kSec && net.obs[static_cast<size_t>(b.rows[i])].kind != kZAng;
        const bool aj = uj == kSec && net.obs[static_cast<size_t>(b.rows[j])].kind != kZAng;
        if (ai != aj) c *= net.sense;
        C(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = c;
        C(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(i)) = c;
      }
    Eigen::VectorXd sg = C.diagonal().cwiseSqrt();
    for (size_t i = 0; i < k; ++i) {
      if (!(sg(static_cast<Eigen::Index>(i)) > 0)) {
        r.Error = "Hibás kovariancia mátrix: nem pozitív szórásnégyzet";
        return false;
      }
      net.obs[static_cast<size_t>(b.rows[i])].sigma = sg(static_cast<Eigen::Index>(i));
    }
    const Eigen::MatrixXd R = sg.cwiseInverse().asDiagonal() * C * sg.cwiseInverse().asDiagonal();
    Eigen::LLT<Eigen::MatrixXd> llt(R);
    if (llt.info() != Eigen::Success || llt.matrixL().toDenseMatrix().diagonal().minCoeff() < 1e-7) {
      r.Error = "A kovariancia mátrix nem pozitív definit (" + net.pts[static_cast<size_t>(net.obs[static_cast<size_t>(b.rows[0])].from)].id + " csoportja)";
      return false;
    }
    b.whiten = llt.matrixL().solve(Eigen::MatrixXd::Identity(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(k)));
    net.blocks.push_back(std::move(b));
  }
  bool xy = false, z = false;
  for (const Ob& o : net.obs) {
    net.pts[static_cast<size_t>(o.from)].observed = true;
    net.pts[static_cast<size_t>(o.to)].observed = true;
    if (o.to2 >= 0) net.pts[static_cast<size_t>(o.to2)].observed = true;
    if (o.kind == kDir || o.kind == kDist || o.kind == kAngle) xy = true;
    if (o.kind == kSDist || o.kind == kZAng) xy = z = true;
    if (o.kind == kHDiff) z = true;
  }
  net.dim = xy && z ? 3 : (z ? 1 : 2);
  // A component the observations do not reach is no unknown.
  for (Pt& p : net.pts) {
    if (!xy) p.adjXY = p.conXY = false;
    if (!z) p.adjZ = p.conZ = false;
  }
  return true;
}

}  // namespace kv::gkf
