// The adjustment: the network as unknowns and observation rows, the placement of points without
// a position, Gauss-Newton with one of four solvers, the datum of a free network and the
// statistics. Each observation kind gives its own linearised row (Row below).
#include <Eigen/Dense>
#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <unordered_map>

#include "kvkiegy2/gkfmodel.h"

namespace kv::gkf {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRho = kPi / 180.0;           // degrees to radians
constexpr double kSec = kPi / (180.0 * 3600);  // arc seconds to radians

// Dense methods serve up to these sizes; a bigger network goes to the sparse Cholesky.
constexpr int kDenseMaxUnknowns = 1500;
constexpr double kDenseMaxDesign = 6e6;  // rows × columns for svd and QR

enum Kind { kDir, kDist, kSDist, kZAng, kHDiff, kAngle };

struct Pt {
  std::string id;
  double x = 0, y = 0, z = 0;     // current estimate
  double x0 = 0, y0 = 0, z0 = 0;  // given values
  bool fixXY = false, fixZ = false, adjXY = false, adjZ = false, conXY = false, conZ = false;
  bool hasXY = false, hasZ = false;  // a position (height) is known or placed
  bool observed = false;
  int ix = -1, iy = -1, iz = -1;
};

struct St {
  int32_t number = 0;
  int pt = -1;
  double ih = 0;
  double ori = 0;
  double ori0 = 0;
  bool hasOri = false;
  bool needsOri = false;
  int io = -1;
};

struct Ob {
  Kind kind;
  int st = -1;           // station (not for height differences)
  int from = -1, to = -1;
  double value = 0;      // degrees or m
  double th = 0;         // target height
  double sigma = 1;      // metres or radians
  size_t source = 0;     // index in its list of the network
  int to2 = -1;          // an angle's foresight (to is its backsight)
};

// Correlated observations: the rows of a cov-mat block and the inverse of the Cholesky factor
// of their correlation matrix, which whitens them.
struct Block {
  std::vector<int> rows;
  Eigen::MatrixXd whiten;
};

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
double Bearing(double dx, double dy) {
  double t = std::atan2(dy, dx);
  if (t < 0) t += 2 * kPi;
  return t;
}

struct Net {
  std::vector<Pt> pts;
  std::vector<St> sts;
  std::vector<Ob> obs;
  std::unordered_map<std::string, int> byId;
  std::vector<Block> blocks;
  bool update = true;
  int dim = 2;  // 1, 2 or 3
  // -1 where the angle sense of the file is opposite to the handedness of its axes: the engine
  // turns its directions and angles around and turns the results back
  double sense = 1;
};

// Linearised row of observation o at the current estimate: coefficients (unknown, value) in
// metres or radians per metre/radian, and the computed value (m or rad).
struct Row {
  int idx[7];
  double a[7];
  int n = 0;
  double computed = 0;
  void Add(int i, double v) {
    if (i < 0) return;
    idx[n] = i;
    a[n] = v;
    ++n;
  }
};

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

// Observed minus computed, in metres or radians.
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

// --- building --------------------------------------------------------------------------------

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
  firstRow[kHDiff] = net.obs.size();
  for (size_t i = 0; i < g.hdiffs.size(); ++i) {
    const TGkfHDiff& h = g.hdiffs[i];
    Ob o{kHDiff, -1, -1, -1, h.dh, 0, 0, i};
    if (!point(h.from, o.from) || !point(h.to, o.to)) return false;
    if (h.stdev > 0) {
      o.sigma = h.stdev / 1000.0;
    } else if (!(h.length > 0)) {
      r.Error = "A(z) " + h.from + " - " + h.to + " magasságkülönbség hossza 0";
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

// --- approximate positions -------------------------------------------------------------------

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

// --- solvers ---------------------------------------------------------------------------------

using SpMat = Eigen::SparseMatrix<double>;
using Mat = Eigen::MatrixXd;
using Vec = Eigen::VectorXd;

struct Solver {
  virtual ~Solver() = default;
  // Factorises for design matrix A (normalised rows); false when the normal matrix is singular,
  // with the unknown (reduced index) that showed it when known.
  virtual bool Factor(const SpMat& A, int& badIndex) = 0;
  // Least-squares correction for absolute terms l.
  virtual Vec Solve(const SpMat& A, const Vec& l) = 0;
  // N⁻¹ · rhs.
  virtual Mat InverseTimes(const Mat& rhs) = 0;
  // Makes elements of N⁻¹ available to Inverse (after Factor).
  virtual void PrepareInverse() = 0;
  // (N⁻¹)(i, j), reduced indices; i and j appear together in an observation row or are equal.
  virtual double Inverse(int i, int j) = 0;
};

// The dense methods serve small networks: their whole inverse is cheap.
struct DenseInverse : Solver {
  Mat Qd;
  void PrepareInverse() override {
    const Eigen::Index n = Size();
    Qd = InverseTimes(Mat::Identity(n, n));
  }
  double Inverse(int i, int j) override { return Qd(i, j); }
  virtual Eigen::Index Size() const = 0;
};

struct SvdSolver : DenseInverse {
  Eigen::Index Size() const override { return svd->matrixV().rows(); }
  std::unique_ptr<Eigen::BDCSVD<Mat>> svd;
  bool Factor(const SpMat& A, int& bad) override {
    svd = std::make_unique<Eigen::BDCSVD<Mat>>(Mat(A), Eigen::ComputeThinU | Eigen::ComputeThinV);
    const Vec& s = svd->singularValues();
    if (s.size() == 0) return true;
    if (s(s.size() - 1) <= s(0) * 1e-10) {
      // the unknown with the largest share in the weakest direction
      Eigen::Index i = 0;
      svd->matrixV().col(s.size() - 1).cwiseAbs().maxCoeff(&i);
      bad = static_cast<int>(i);
      return false;
    }
    return true;
  }
  Vec Solve(const SpMat&, const Vec& l) override { return svd->solve(l); }
  Mat InverseTimes(const Mat& rhs) override {
    const Mat& V = svd->matrixV();
    const Vec inv2 = svd->singularValues().cwiseAbs2().cwiseInverse();
    return V * (inv2.asDiagonal() * (V.transpose() * rhs));
  }
};

struct QrSolver : DenseInverse {
  Eigen::Index Size() const override { return R.cols(); }
  std::unique_ptr<Eigen::HouseholderQR<Mat>> qr;
  Mat R;
  bool Factor(const SpMat& A, int& bad) override {
    qr = std::make_unique<Eigen::HouseholderQR<Mat>>(Mat(A));
    const Eigen::Index n = A.cols();
    R = qr->matrixQR().topRows(n).triangularView<Eigen::Upper>();
    const double big = R.diagonal().cwiseAbs().maxCoeff();
    for (Eigen::Index i = 0; i < n; ++i)
      if (std::fabs(R(i, i)) <= big * 1e-10) {
        bad = static_cast<int>(i);
        return false;
      }
    return true;
  }
  Vec Solve(const SpMat&, const Vec& l) override {
    const Eigen::Index n = R.cols();
    const Vec qtl = (qr->householderQ().transpose() * l).head(n);
    return R.triangularView<Eigen::Upper>().solve(qtl);
  }
  Mat InverseTimes(const Mat& rhs) override {
    const Mat y = R.transpose().triangularView<Eigen::Lower>().solve(rhs);
    return R.triangularView<Eigen::Upper>().solve(y);
  }
};

struct CholSolver : DenseInverse {
  Eigen::LLT<Mat> llt;
  Eigen::Index Size() const override { return llt.matrixLLT().rows(); }
  bool Factor(const SpMat& A, int& bad) override {
    const Mat N = Mat(A.transpose() * A);
    llt.compute(N);
    if (llt.info() != Eigen::Success) return false;
    const Mat& L = llt.matrixLLT();
    for (Eigen::Index i = 0; i < N.rows(); ++i)
      if (L(i, i) * L(i, i) <= N(i, i) * 1e-12) {
        bad = static_cast<int>(i);
        return false;
      }
    return true;
  }
  Vec Solve(const SpMat& A, const Vec& l) override { return llt.solve(A.transpose() * l); }
  Mat InverseTimes(const Mat& rhs) override { return llt.solve(rhs); }
};

struct SparseSolver : Solver {
  Eigen::SimplicialLDLT<SpMat, Eigen::Lower, Eigen::AMDOrdering<int>> ldlt;
  bool Factor(const SpMat& A, int& bad) override {
    const SpMat N = A.transpose() * A;
    ldlt.compute(N);
    if (ldlt.info() != Eigen::Success) return false;
    // D is in the permuted order: row k of the factor is unknown i with P(i) = k
    const Vec D = ldlt.vectorD();
    const auto& P = ldlt.permutationP();
    const Vec diag = N.diagonal();
    Eigen::VectorXi inv(P.size());
    for (Eigen::Index i = 0; i < P.size(); ++i) inv(P.indices()(i)) = static_cast<int>(i);
    for (Eigen::Index k = 0; k < D.size(); ++k) {
      const int i = inv(k);
      if (!(D(k) > diag(i) * 1e-12)) {
        bad = i;
        return false;
      }
    }
    return true;
  }
  Vec Solve(const SpMat& A, const Vec& l) override { return ldlt.solve(A.transpose() * l); }
  Mat InverseTimes(const Mat& rhs) override { return ldlt.solve(rhs); }

  // The elements of Z = (L D Lᵀ)⁻¹ on the pattern of L (Takahashi's recurrence), from the last
  // column back: Z(i, j) = -Σ_k L(k, j) Z(i, k) over the pattern of column j, and
  // Z(j, j) = 1 / D(j) - Σ_k L(k, j) Z(k, j). The pattern of a column is a clique of the filled
  // graph, so every Z(i, k) it asks for is already on the pattern; the work is that of the
  // factorisation.
  std::vector<Eigen::Index> colStart;
  std::vector<int> rowIdx;
  std::vector<double> lval, zval, zdiag;
  std::vector<int> perm;
  std::unordered_map<int, Vec> extra;  // columns solved for a pair off the pattern (not expected)
  void PrepareInverse() override {
    const SpMat& L = ldlt.matrixL().nestedExpression();
    const Eigen::Index n = L.cols();
    colStart.assign(static_cast<size_t>(n) + 1, 0);
    rowIdx.clear();
    lval.clear();
    for (Eigen::Index j = 0; j < n; ++j) {
      for (SpMat::InnerIterator it(L, j); it; ++it)
        if (it.row() > j) {
          rowIdx.push_back(static_cast<int>(it.row()));
          lval.push_back(it.value());
        }
      colStart[static_cast<size_t>(j) + 1] = static_cast<Eigen::Index>(rowIdx.size());
    }
    const Vec D = ldlt.vectorD();
    zval.assign(lval.size(), 0);
    zdiag.assign(static_cast<size_t>(n), 0);
    std::vector<Eigen::Index> mark(static_cast<size_t>(n), -1), where(static_cast<size_t>(n), 0);
    std::vector<double> acc;
    for (Eigen::Index j = n - 1; j >= 0; --j) {
      const Eigen::Index s = colStart[static_cast<size_t>(j)], e = colStart[static_cast<size_t>(j) + 1];
      acc.assign(static_cast<size_t>(e - s), 0);
      for (Eigen::Index p = s; p < e; ++p) {
        mark[static_cast<size_t>(rowIdx[static_cast<size_t>(p)])] = j;
        where[static_cast<size_t>(rowIdx[static_cast<size_t>(p)])] = p - s;
      }
      for (Eigen::Index p = s; p < e; ++p) {
        const int k = rowIdx[static_cast<size_t>(p)];
        const double lkj = lval[static_cast<size_t>(p)];
        acc[static_cast<size_t>(p - s)] -= lkj * zdiag[static_cast<size_t>(k)];
        for (Eigen::Index q = colStart[static_cast<size_t>(k)]; q < colStart[static_cast<size_t>(k) + 1]; ++q) {
          const int rr = rowIdx[static_cast<size_t>(q)];
          if (mark[static_cast<size_t>(rr)] != j) continue;
          const double z = zval[static_cast<size_t>(q)];
          const Eigen::Index w = where[static_cast<size_t>(rr)];
          acc[static_cast<size_t>(w)] -= lkj * z;                                  // Z(r, j) by L(k, j) Z(r, k)
          acc[static_cast<size_t>(p - s)] -= lval[static_cast<size_t>(s + w)] * z;  // Z(k, j) by L(r, j) Z(k, r)
        }
      }
      double dj = 1.0 / D(j);
      for (Eigen::Index p = s; p < e; ++p) {
        zval[static_cast<size_t>(p)] = acc[static_cast<size_t>(p - s)];
        dj -= lval[static_cast<size_t>(p)] * acc[static_cast<size_t>(p - s)];
      }
      zdiag[static_cast<size_t>(j)] = dj;
    }
    const auto& P = ldlt.permutationP();
    perm.assign(static_cast<size_t>(P.size()), 0);
    for (Eigen::Index i = 0; i < P.size(); ++i) perm[static_cast<size_t>(i)] = P.indices()(i);
    extra.clear();
  }
  double Inverse(int i, int j) override {
    const int a = perm[static_cast<size_t>(i)], b = perm[static_cast<size_t>(j)];
    if (a == b) return zdiag[static_cast<size_t>(a)];
    const int lo = std::min(a, b), hi = std::max(a, b);
    const auto first = rowIdx.begin() + colStart[static_cast<size_t>(lo)],
               last = rowIdx.begin() + colStart[static_cast<size_t>(lo) + 1];
    const auto it = std::lower_bound(first, last, hi);
    if (it != last && *it == hi) return zval[static_cast<size_t>(it - rowIdx.begin())];
    auto col = extra.find(j);
    if (col == extra.end()) {
      Vec e = Vec::Zero(static_cast<Eigen::Index>(perm.size()));
      e(j) = 1;
      col = extra.emplace(j, ldlt.solve(e)).first;
    }
    return col->second(i);
  }
};

}  // namespace

const char* AlgorithmName(int a) {
  switch (a) {
    case 1: return "Gram-Schmidt ortogonalizáció (QR)";
    case 2: return "Cholesky dekompozíció";
    case 3: return "ritka Cholesky (burkológörbe)";
    default: return "szinguláris érték dekompozíció";
  }
}

bool Adjust(const TGkf& g, const TGkfAdjustOptions& opt, TGkfAdjustResult& r, tcoordinates& c,
            tobservations& obs) {
  Net net;
  r.sigmaApr = g.sigma_apr;
  r.confPr = g.conf_pr;
  if (!(g.conf_pr > 0 && g.conf_pr < 1)) {
    r.Error = "Hibás konfidencia szint";
    return false;
  }
  if (!Build(g, net, r)) return false;
  r.dimension = net.dim;
  if (net.obs.empty()) {
    r.Error = "A hálózatnak nincs mérése";
    return false;
  }
  // Adjusted points without observations are left out.
  for (Pt& p : net.pts)
    if (!p.observed && (p.adjXY || p.adjZ)) {
      r.omitted.push_back(p.id);
      p.adjXY = p.adjZ = p.conXY = p.conZ = false;
    }
  // Points of an observation must have what it needs: a fixed or adjusted position.
  for (const Ob& o : net.obs)
    for (int e : {o.from, o.to, o.to2}) {
      if (e < 0) continue;
      const Pt& p = net.pts[static_cast<size_t>(e)];
      const bool needXY = o.kind != kHDiff, needZ = o.kind == kSDist || o.kind == kZAng || o.kind == kHDiff;
      if ((needXY && !p.fixXY && !p.adjXY) || (needZ && !p.fixZ && !p.adjZ)) {
        r.Error = "A(z) " + p.id + " pont sem nem adott, sem nem kiegyenlítendő a méréseihez";
        return false;
      }
    }
  {
    Placer pl(net);
    if (!pl.Run(r)) return false;
  }
  // Unknowns.
  int n = 0;
  for (Pt& p : net.pts) {
    if (p.adjXY) {
      p.ix = n++;
      p.iy = n++;
    }
    if (p.adjZ) p.iz = n++;
    // the reference of the datum and the approximations of the report (placement never moves a
    // point that came with a position)
    p.x0 = p.x;
    p.y0 = p.y;
    p.z0 = p.z;
  }
  for (St& s : net.sts)
    if (s.needsOri) {
      s.io = n++;
      s.ori0 = s.ori;
    }
  const int m = static_cast<int>(net.obs.size());
  for (const Pt& p : net.pts) {
    if (p.fixXY || p.fixZ) ++r.fixedPoints;
    if (p.conXY || p.conZ)
      ++r.constrainedPoints;
    else if (p.adjXY || p.adjZ)
      ++r.adjustedPoints;
  }
  r.observations = m;
  r.unknowns = n;
  if (n == 0) {
    r.Error = "Nincs kiegyenlítendő ismeretlen a hálózatban";
    return false;
  }
  int alg = opt.Algorithm <= 3 ? opt.Algorithm : 0;
  std::vector<Row> rows(static_cast<size_t>(m));
  std::vector<double> firstTerm(static_cast<size_t>(m), 0);
  auto linearise = [&](SpMat& A, Vec& l) {
    std::vector<Eigen::Triplet<double>> tr;
    tr.reserve(static_cast<size_t>(m) * 6);
    l.resize(m);
    for (int i = 0; i < m; ++i) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      Row& row = rows[static_cast<size_t>(i)];
      Linearise(net, o, row);
      if ((o.kind == kDir || o.kind == kDist || o.kind == kZAng || o.kind == kAngle) && HorizDist(net, o) < 1e-9) {
        const Pt& P = net.pts[static_cast<size_t>(o.from)];
        const Pt& T = net.pts[static_cast<size_t>(o.to)];
        const int other = o.kind == kAngle && std::hypot(T.x - P.x, T.y - P.y) >= 1e-9 ? o.to2 : o.to;
        throw std::runtime_error("két pont azonos helyen: " + P.id + ", " + net.pts[static_cast<size_t>(other)].id);
      }
      for (int k = 0; k < row.n; ++k) tr.emplace_back(i, row.idx[k], row.a[k] / o.sigma);
      l(i) = AbsTerm(o, row) / o.sigma;
    }
    A.resize(m, n);
    A.setFromTriplets(tr.begin(), tr.end());
  };
  // Correlated observations are whitened: W = L⁻¹ blockwise, identity elsewhere. The solution
  // works on W·A and W·l; the cofactors of single observations on A itself.
  SpMat W;
  if (!net.blocks.empty()) {
    std::vector<Eigen::Triplet<double>> tr;
    std::vector<char> blocked(static_cast<size_t>(m), 0);
    for (const Block& b : net.blocks) {
      const size_t k = b.rows.size();
      for (size_t i = 0; i < k; ++i) {
        blocked[static_cast<size_t>(b.rows[i])] = 1;
        for (size_t j = 0; j <= i; ++j) {
          const double v = b.whiten(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
          if (v != 0) tr.emplace_back(b.rows[i], b.rows[j], v);
        }
      }
    }
    for (int i = 0; i < m; ++i)
      if (!blocked[static_cast<size_t>(i)]) tr.emplace_back(i, i, 1.0);
    W.resize(m, m);
    W.setFromTriplets(tr.begin(), tr.end());
  }
  SpMat Aw;
  Vec lw;
  auto whiten = [&](const SpMat& A, const Vec& l) -> std::pair<const SpMat*, const Vec*> {
    if (net.blocks.empty()) return {&A, &l};
    Aw = W * A;
    lw = W * l;
    return {&Aw, &lw};
  };
  // Observations by point (any end), for the checks of single points.
  std::vector<std::vector<int>> rowsOf(net.pts.size());
  for (int i = 0; i < m; ++i) {
    const Ob& o = net.obs[static_cast<size_t>(i)];
    for (int e : {o.from, o.to, o.to2})
      if (e >= 0) rowsOf[static_cast<size_t>(e)].push_back(i);
  }
  // Why a point's position is not determined: its observations alone (the other unknowns
  // held, the orientations of its own stations eliminated) must fix it in both directions,
  // and the lines they fix it on must cut at more than about one degree.
  constexpr double kParallel = 1e-4;  // tan²(γ/2) of the narrowest cut taken, γ = 0.02 rad
  auto pointReason = [&](const Pt& p, bool strict) -> std::string {
    if (p.ix < 0) return std::string();
    double n11 = 0, n12 = 0, n22 = 0, u11 = 0, u12 = 0, u22 = 0;
    struct OwnOri { int io; double oo, ox, oy; };
    std::vector<OwnOri> own;
    int count = 0;
    for (int i : rowsOf[static_cast<size_t>(&p - net.pts.data())]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      const Row& rw = rows[static_cast<size_t>(i)];
      double ax = 0, ay = 0, ao = 0;
      const int io = o.st >= 0 && net.pts[static_cast<size_t>(net.sts[static_cast<size_t>(o.st)].pt)].ix == p.ix
                         ? net.sts[static_cast<size_t>(o.st)].io
                         : -1;
      for (int k = 0; k < rw.n; ++k) {
        if (rw.idx[k] == p.ix) ax += rw.a[k] / o.sigma;
        if (rw.idx[k] == p.iy) ay += rw.a[k] / o.sigma;
        if (io >= 0 && rw.idx[k] == io) ao += rw.a[k] / o.sigma;
      }
      const double nn = std::hypot(ax, ay);
      if (!(nn > 0)) continue;
      ++count;
      n11 += ax * ax;
      n12 += ax * ay;
      n22 += ay * ay;
      u11 += ax * ax / (nn * nn);
      u12 += ax * ay / (nn * nn);
      u22 += ay * ay / (nn * nn);
      if (io >= 0 && ao != 0) {
        auto it = std::find_if(own.begin(), own.end(), [&](const OwnOri& x) { return x.io == io; });
        if (it == own.end()) it = own.insert(own.end(), OwnOri{io, 0, 0, 0});
        it->oo += ao * ao;
        it->ox += ao * ax;
        it->oy += ao * ay;
      }
    }
    for (const OwnOri& x : own) {
      n11 -= x.ox * x.ox / x.oo;
      n12 -= x.ox * x.oy / x.oo;
      n22 -= x.oy * x.oy / x.oo;
    }
    auto eig = [](double a, double b, double c, double& lo, double& hi) {
      const double t = (a + c) / 2, q = std::sqrt(std::max(0.0, (a - c) * (a - c) / 4 + b * b));
      hi = t + q;
      lo = t - q;
    };
    double lo = 0, hi = 0, ulo = 0, uhi = 0;
    eig(n11, n12, n22, lo, hi);
    eig(u11, u12, u22, ulo, uhi);
    const bool singular = !(hi > 0) || lo <= hi * 1e-10;
    const bool parallel = count >= 2 && ulo <= uhi * kParallel;
    if (!singular && !(strict && parallel) && strict) return std::string();
    if (count < 2) return "túl kevés mérés irányul rá (" + std::to_string(count) + ")";
    if (parallel) {
      char buf[160];
      std::snprintf(buf, sizeof buf, "a meghatározó irányok közel párhuzamosak (metszési szög %.2f fok)",
                    2 * std::atan(std::sqrt(std::max(0.0, ulo / uhi))) / kRho);
      return buf;
    }
    if (singular) return "a mérései nem határozzák meg mindkét irányban";
    return std::string();
  };
  // The datum defect: combinations of shifts, rotation and scale the normal matrix does not see.
  auto nullSpace = [&](const SpMat& A) {
    double xc = 0, yc = 0, zc = 0;
    int cnt = 0;
    for (const Pt& p : net.pts)
      if (p.adjXY || p.adjZ) {
        xc += p.x;
        yc += p.y;
        zc += p.z;
        ++cnt;
      }
    if (cnt) {
      xc /= cnt;
      yc /= cnt;
      zc /= cnt;
    }
    Mat G = Mat::Zero(n, 5);
    for (const Pt& p : net.pts) {
      if (p.ix >= 0) {
        G(p.ix, 0) = 1;
        G(p.iy, 1) = 1;
        G(p.ix, 3) = -(p.y - yc);
        G(p.iy, 3) = p.x - xc;
        G(p.ix, 4) = p.x - xc;
        G(p.iy, 4) = p.y - yc;
      }
      if (p.iz >= 0) {
        G(p.iz, 2) = 1;
        G(p.iz, 4) = p.z - zc;
      }
    }
    for (const St& s : net.sts)
      if (s.io >= 0) G(s.io, 3) = 1;
    std::vector<int> keep;
    std::array<double, 5> norms{};
    for (int k = 0; k < 5; ++k) {
      const double nn = G.col(k).norm();
      norms[static_cast<size_t>(k)] = nn;
      if (nn > 0) {
        G.col(k) /= nn;
        keep.push_back(k);
      }
    }
    Mat Gk(n, static_cast<Eigen::Index>(keep.size()));
    for (size_t k = 0; k < keep.size(); ++k) Gk.col(static_cast<Eigen::Index>(k)) = G.col(keep[k]);
    // The same motions at the fixed points: a motion that moves them is no datum defect (it is
    // a point the observations do not determine, which the checks of single points name).
    std::vector<std::array<double, 5>> fixedRows;
    for (const Pt& p : net.pts) {
      if (!p.observed) continue;
      if (p.fixXY && net.dim != 1) {
        fixedRows.push_back({1, 0, 0, -(p.y - yc), p.x - xc});
        fixedRows.push_back({0, 1, 0, p.x - xc, p.y - yc});
      }
      if (p.fixZ && net.dim != 2) fixedRows.push_back({0, 0, 1, 0, p.z - zc});
    }
    Mat Gf(static_cast<Eigen::Index>(fixedRows.size()), static_cast<Eigen::Index>(keep.size()));
    for (size_t i = 0; i < fixedRows.size(); ++i)
      for (size_t k = 0; k < keep.size(); ++k)
        Gf(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(k)) = fixedRows[i][static_cast<size_t>(keep[k])] / norms[static_cast<size_t>(keep[k])];
    const Mat AG = A * Gk;
    double scale = 0;
    for (Eigen::Index j = 0; j < A.outerSize(); ++j)
      for (SpMat::InnerIterator it(A, j); it; ++it) scale += it.value() * it.value();
    scale /= n;
    const Mat M = AG.transpose() * AG + scale * (Gf.transpose() * Gf);
    Eigen::SelfAdjointEigenSolver<Mat> es(M);
    std::vector<Eigen::Index> nulls;
    for (Eigen::Index k = 0; k < es.eigenvalues().size(); ++k)
      if (es.eigenvalues()(k) < scale * 1e-9) nulls.push_back(k);
    Mat Gn(n, static_cast<Eigen::Index>(nulls.size()));
    for (size_t k = 0; k < nulls.size(); ++k)
      Gn.col(static_cast<Eigen::Index>(k)) = Gk * es.eigenvectors().col(nulls[k]);
    return Gn;
  };
  std::vector<char> constrainedRow(static_cast<size_t>(n), 0);
  for (const Pt& p : net.pts) {
    if (p.conXY) constrainedRow[static_cast<size_t>(p.ix)] = constrainedRow[static_cast<size_t>(p.iy)] = 1;
    if (p.conZ) constrainedRow[static_cast<size_t>(p.iz)] = 1;
  }
  auto unknownName = [&](int k) {
    for (const Pt& p : net.pts)
      if (p.ix == k || p.iy == k || p.iz == k) return "A(z) " + p.id + " pont";
    for (const St& s : net.sts)
      if (s.io == k) return "A(z) " + net.pts[static_cast<size_t>(s.pt)].id + " álláspont tájékozása";
    return std::string("Egy ismeretlen");
  };

  SpMat A;
  Vec l;
  Mat Gn, B, K;
  std::vector<int> reducedOf(static_cast<size_t>(n));
  std::vector<int> fullOf;
  std::unique_ptr<Solver> solver;
  const int maxIt = opt.MaxIterations ? opt.MaxIterations : 6;
  std::vector<double> shift(static_cast<size_t>(n), 0);
  double lastMax = 0;
  for (int it = 0;; ++it) {
    linearise(A, l);
    if (it == 0) {
      for (int i = 0; i < m; ++i) firstTerm[static_cast<size_t>(i)] = l(i) * net.obs[static_cast<size_t>(i)].sigma;
      for (const Pt& p : net.pts) {
        const std::string why = pointReason(p, true);
        if (!why.empty()) {
          r.Error = "A(z) " + p.id + " pont nem határozható meg: " + why;
          return false;
        }
      }
    }
    const auto [Au, lu0] = whiten(A, l);
    const SpMat& Asolve = *Au;
    const Vec& lsolve = *lu0;
    Gn = nullSpace(Asolve);
    const Eigen::Index d = Gn.cols();
    std::vector<int> pinned;
    if (d > 0) {
      B = Mat::Zero(n, d);
      for (int k = 0; k < n; ++k)
        if (constrainedRow[static_cast<size_t>(k)]) B.row(k) = Gn.row(k);
      const Mat BtG = B.transpose() * Gn;
      Eigen::FullPivLU<Mat> lu(BtG);
      if (lu.rank() < d) {
        r.Error = r.constrainedPoints ? "Az előzetes pontok nem határozzák meg a hálózat elhelyezését"
                                      : "A hálózat elhelyezése nem meghatározott: adott vagy előzetes pontok kellenek";
        return false;
      }
      K = lu.inverse();
      // pin d constrained unknowns that carry the defect best
      const Mat Bt = B.transpose();
      Eigen::ColPivHouseholderQR<Mat> qr(Bt);
      for (Eigen::Index k = 0; k < d; ++k) pinned.push_back(qr.colsPermutation().indices()(k));
    }
    r.defect = static_cast<int>(d);
    fullOf.clear();
    std::fill(reducedOf.begin(), reducedOf.end(), -1);
    for (int k = 0; k < n; ++k)
      if (std::find(pinned.begin(), pinned.end(), k) == pinned.end()) {
        reducedOf[static_cast<size_t>(k)] = static_cast<int>(fullOf.size());
        fullOf.push_back(k);
      }
    const int nr = static_cast<int>(fullOf.size());
    r.dof = m - nr;
    SpMat Ar(m, nr);
    {
      std::vector<Eigen::Triplet<double>> tr;
      tr.reserve(static_cast<size_t>(Asolve.nonZeros()));
      for (int j = 0; j < n; ++j) {
        const int rj = reducedOf[static_cast<size_t>(j)];
        if (rj < 0) continue;
        for (SpMat::InnerIterator e(Asolve, j); e; ++e) tr.emplace_back(static_cast<int>(e.row()), rj, e.value());
      }
      Ar.setFromTriplets(tr.begin(), tr.end());
    }
    if (it == 0) {
      const bool denseOk = nr <= kDenseMaxUnknowns &&
                           (alg == 2 || static_cast<double>(m) * nr <= kDenseMaxDesign);
      if (alg != 3 && !denseOk) {
        r.sparseFallback = true;
        alg = 3;
      }
      r.algorithm = AlgorithmName(alg);
    }
    switch (alg) {
      case 1: solver = std::make_unique<QrSolver>(); break;
      case 2: solver = std::make_unique<CholSolver>(); break;
      case 3: solver = std::make_unique<SparseSolver>(); break;
      default: solver = std::make_unique<SvdSolver>(); break;
    }
    if (m < nr) {
      r.Error = "Kevesebb a mérés (" + std::to_string(m) + "), mint az ismeretlen (" + std::to_string(nr) + ")";
      return false;
    }
    int bad = -1;
    if (!solver->Factor(Ar, bad)) {
      std::string why;
      if (bad >= 0) {
        const int k = fullOf[static_cast<size_t>(bad)];
        for (const Pt& p : net.pts)
          if (p.ix == k || p.iy == k) why = pointReason(p, false);
        why = unknownName(k) + " nem határozható meg" + (why.empty() ? std::string() : ": " + why);
      } else {
        why = "A normálegyenlet szinguláris";
      }
      r.Error = why + " (a hálózat nem egyenlíthető ki)";
      return false;
    }
    const Vec dxr = solver->Solve(Ar, lsolve);
    Vec dx = Vec::Zero(n);
    for (int k = 0; k < nr; ++k) dx(fullOf[static_cast<size_t>(k)]) = dxr(k);
    if (d > 0) {
      // minimum norm over the constrained unknowns of the whole shift from their given values
      Vec s = Vec::Zero(n);
      if (net.update)
        for (const Pt& p : net.pts) {
          if (p.conXY) {
            s(p.ix) = p.x - p.x0;
            s(p.iy) = p.y - p.y0;
          }
          if (p.conZ) s(p.iz) = p.z - p.z0;
        }
      dx -= Gn * (K * (B.transpose() * (s + dx)));
    }
    double mx = 0;
    for (Pt& p : net.pts) {
      auto step = [&](double& v, double, int k, bool con) {
        if (k < 0) return;
        if (con && !net.update) {
          // linearised at the given value: dx is the whole correction
          double& sh = shift[static_cast<size_t>(k)];
          mx = std::max(mx, std::fabs(dx(k) - sh));
          sh = dx(k);
          return;
        }
        v += dx(k);
        mx = std::max(mx, std::fabs(dx(k)));
      };
      step(p.x, p.x0, p.ix, p.conXY);
      step(p.y, p.y0, p.iy, p.conXY);
      step(p.z, p.z0, p.iz, p.conZ);
    }
    for (St& s : net.sts)
      if (s.io >= 0) s.ori += dx(s.io);
    lastMax = mx;
    r.iterations = it + 1;
    if (mx < 1e-7) {
      r.converged = true;
      break;
    }
    if (it + 1 >= maxIt) break;
  }
  if (!r.converged && lastMax > 1e-4) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "A kiegyenlítés %d iteráció után sem konvergált (utolsó javítás %.4f m)",
                  r.iterations, lastMax);
    r.Error = buf;
    return false;
  }
  if (!net.update)
    for (Pt& p : net.pts) {
      if (p.conXY) {
        p.x = p.x0 + shift[static_cast<size_t>(p.ix)];
        p.y = p.y0 + shift[static_cast<size_t>(p.iy)];
      }
      if (p.conZ) p.z = p.z0 + shift[static_cast<size_t>(p.iz)];
    }
  // Final residuals at the adjusted values.
  linearise(A, l);
  const auto [Afin, lfin] = whiten(A, l);
  double omega = 0;
  for (int i = 0; i < m; ++i) omega += (*lfin)(i) * (*lfin)(i);
  r.m0 = r.dof > 0 ? g.sigma_apr * std::sqrt(omega / r.dof) : 0;
  r.aposteriori = g.sigma_act == "aposteriori" && r.dof > 0;
  const double rel = r.aposteriori ? std::sqrt(omega / r.dof) : 1.0;
  r.m0Used = r.aposteriori ? r.m0 : g.sigma_apr;
  if (r.dof > 0) {
    r.testValue = omega / r.dof;
    r.testLow = ChiSquareQuantile((1 - g.conf_pr) / 2, r.dof) / r.dof;
    r.testHigh = ChiSquareQuantile((1 + g.conf_pr) / 2, r.dof) / r.dof;
    r.testPassed = r.testValue >= r.testLow && r.testValue <= r.testHigh;
  }
  // Cofactors: qform[i] = a_i Q a_iᵀ, and the blocks of the points. Only the elements of Q
  // on the pattern of the normal matrix are needed, never the whole inverse: the solver gives
  // them from its factor, and a datum defect adds its low-rank terms
  // Q = S Q_f Sᵀ, S = I - Gn K Bᵀ:  Q = Q_f - X Gnᵀ - Gn Xᵀ + Gn M Gnᵀ, X = Q_f B Kᵀ, M = K Bᵀ X.
  std::vector<double> qform(static_cast<size_t>(m), 0);
  std::vector<double> qdiag(static_cast<size_t>(n), 0);
  std::vector<double> qxy(static_cast<size_t>(n), 0);  // at ix: Q(ix, iy)
  if (opt.Covariances) {
    SpMat Ar(m, static_cast<Eigen::Index>(fullOf.size()));
    {
      std::vector<Eigen::Triplet<double>> tr;
      tr.reserve(static_cast<size_t>(Afin->nonZeros()));
      for (int j = 0; j < n; ++j) {
        const int rj = reducedOf[static_cast<size_t>(j)];
        if (rj < 0) continue;
        for (SpMat::InnerIterator e(*Afin, j); e; ++e) tr.emplace_back(static_cast<int>(e.row()), rj, e.value());
      }
      Ar.setFromTriplets(tr.begin(), tr.end());
    }
    int bad = -1;
    if (!solver->Factor(Ar, bad)) {
      r.Error = "A normálegyenlet szinguláris (a hálózat nem egyenlíthető ki)";
      return false;
    }
    solver->PrepareInverse();
    const Eigen::Index d = Gn.cols();
    const int nr = static_cast<int>(fullOf.size());
    Mat X, M;
    if (d > 0) {
      Mat Br(nr, d);
      for (int k = 0; k < nr; ++k) Br.row(k) = B.row(fullOf[static_cast<size_t>(k)]);
      const Mat x = solver->InverseTimes(Br);
      Mat QfB = Mat::Zero(n, d);
      for (int k = 0; k < nr; ++k) QfB.row(fullOf[static_cast<size_t>(k)]) = x.row(k);
      X = QfB * K.transpose();
      M = K * (B.transpose() * X);
    }
    auto Q = [&](int i, int j) {
      const int ri = reducedOf[static_cast<size_t>(i)], rj = reducedOf[static_cast<size_t>(j)];
      double q = ri >= 0 && rj >= 0 ? solver->Inverse(ri, rj) : 0.0;
      if (d > 0)
        q += -X.row(i).dot(Gn.row(j)) - Gn.row(i).dot(X.row(j)) + (Gn.row(i) * M).dot(Gn.row(j));
      return q;
    };
    for (int k = 0; k < n; ++k) qdiag[static_cast<size_t>(k)] = Q(k, k);
    for (const Pt& p : net.pts)
      if (p.ix >= 0) qxy[static_cast<size_t>(p.ix)] = Q(p.ix, p.iy);
    const Eigen::SparseMatrix<double, Eigen::RowMajor> Arow = A;
    for (int i = 0; i < m; ++i) {
      double sum = 0;
      for (Eigen::SparseMatrix<double, Eigen::RowMajor>::InnerIterator e(Arow, i); e; ++e) {
        const int a1 = static_cast<int>(e.col());
        sum += e.value() * e.value() * qdiag[static_cast<size_t>(a1)];
        Eigen::SparseMatrix<double, Eigen::RowMajor>::InnerIterator f = e;
        for (++f; f; ++f) sum += 2 * e.value() * f.value() * Q(a1, static_cast<int>(f.col()));
      }
      qform[static_cast<size_t>(i)] = sum;
    }
  }
  // Results.
  auto mm = [&](int k) { return k >= 0 ? 1000.0 * rel * std::sqrt(std::max(0.0, qdiag[static_cast<size_t>(k)])) : 0.0; };
  for (const Pt& p : net.pts) {
    tpoint t;
    t.id = p.id;
    t.x = p.x;
    t.y = p.y;
    t.z = p.z;
    if (p.fixXY || p.fixZ) c.points[0].push_back(t);
    if (!(p.adjXY || p.adjZ)) continue;
    tpoint a = t;
    a.x = p.x0;
    a.y = p.y0;
    a.z = p.z0;
    t.adjXY = a.adjXY = p.adjXY;
    t.adjZ = a.adjZ = p.adjZ;
    t.constrained = a.constrained = p.conXY || p.conZ;
    t.sx = mm(p.ix);
    t.sy = mm(p.iy);
    t.sz = mm(p.iz);
    if (p.ix >= 0 && opt.Covariances) {
      const double qx = qdiag[static_cast<size_t>(p.ix)], qy = qdiag[static_cast<size_t>(p.iy)],
                   qc = qxy[static_cast<size_t>(p.ix)];
      const double hs = (qx + qy) / 2, df = std::sqrt((qx - qy) * (qx - qy) / 4 + qc * qc);
      t.ea = 1000.0 * rel * std::sqrt(std::max(0.0, hs + df));
      t.eb = 1000.0 * rel * std::sqrt(std::max(0.0, hs - df));
      double al = net.sense * 0.5 * std::atan2(2 * qc, qx - qy) / kRho;  // in the angle sense of the file
      if (al < 0) al += 180;
      if (al >= 180) al -= 180;
      t.ealpha = al;
    }
    c.points[1].push_back(a);
    c.points[2].push_back(t);
  }
  for (const St& s : net.sts) {
    if (s.io < 0) continue;
    torientation o;
    o.station = s.number;
    o.id = net.pts[static_cast<size_t>(s.pt)].id;
    auto deg = [](double a) {
      a = std::fmod(a / kRho, 360.0);
      return a < 0 ? a + 360 : a;
    };
    o.approx = deg(net.sense * s.ori0);
    o.adjusted = deg(net.sense * s.ori);
    o.stdev = rel * std::sqrt(std::max(0.0, qdiag[static_cast<size_t>(s.io)])) / kSec;
    c.orientations.push_back(o);
  }
  for (int i = 0; i < m; ++i) {
    const Ob& o = net.obs[static_cast<size_t>(i)];
    const Row& row = rows[static_cast<size_t>(i)];
    tobservation t;
    t.from = net.pts[static_cast<size_t>(o.from)].id;
    t.to = net.pts[static_cast<size_t>(o.to)].id;
    if (o.to2 >= 0) t.to2 = net.pts[static_cast<size_t>(o.to2)].id;
    // horizontal angles back in the sense of the file
    const bool horiz = o.kind == kDir || o.kind == kAngle;
    const double sn = horiz ? net.sense : 1.0;
    t.observed = sn * o.value;
    if (sn < 0) {
      t.observed = std::fmod(t.observed, 360.0);
      if (t.observed < 0) t.observed += 360;
    }
    const bool ang = horiz || o.kind == kZAng;
    const double v = -sn * l(i) * o.sigma;  // adjusted minus observed, m or rad
    t.adjusted = ang ? t.observed + v / kRho : o.value + v;
    if (horiz) {
      t.adjusted = std::fmod(t.adjusted, 360.0);
      if (t.adjusted < 0) t.adjusted += 360;
    }
    t.residual = ang ? v / kSec : v * 1000;
    t.stdev = ang ? o.sigma / kSec : o.sigma * 1000;
    const double qvv = 1 - qform[static_cast<size_t>(i)];
    t.controlled = opt.Covariances && qvv > 1e-8;
    t.stdres = t.controlled ? std::fabs(l(i)) / (rel * std::sqrt(qvv)) : 0;
    (void)row;
    const double ft = sn * firstTerm[static_cast<size_t>(i)];
    t.absterm = ang ? ft * HorizDist(net, o) * 1000 : ft * 1000;
    switch (o.kind) {
      case kDir: obs.directions.push_back(t); break;
      case kDist: obs.distances.push_back(t); break;
      case kSDist: obs.sdistances.push_back(t); break;
      case kZAng: obs.zangles.push_back(t); break;
      case kHDiff: obs.hdiffs.push_back(t); break;
      case kAngle: obs.angles.push_back(t); break;
    }
    if (std::fabs(t.absterm) > g.tol_abs) obs.large.push_back(t);
  }
  r.ok = true;
  return true;
}

}  // namespace kv::gkf
