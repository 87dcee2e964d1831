// The network of the adjustment: built from the file's model, and each observation kind's
// linearised row.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "kvkiegy2/gkfnet.h"

namespace kv::gkf {

namespace {

// Folds ASCII letters only. Build applies it to a point's fix, where case carries no meaning, but
// not to adj, where a capital marks a constrained component.
std::string Upper(std::string s) {
  for (char& ch : s)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  return s;
}

bool Has(const std::string& s, char c) { return s.find(c) != std::string::npos; }

// fmod keeps the sign of its input and leaves a value strictly between -2 pi and 2 pi, so one
// correction is enough. For example -350 degrees becomes 10, and exactly -pi becomes +pi.
double NormAngle(double a) {  // to (-pi, pi]
  a = std::fmod(a, 2 * kPi);
  if (a <= -kPi) a += 2 * kPi;
  if (a > kPi) a -= 2 * kPi;
  return a;
}

// Ten significant digits without trailing zeros, for the numbers quoted in error texts.
std::string Short(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// The bounds of a local network (as the file reader keeps them).
constexpr double kMaxCoordinate = 1e9;
// Upper bound for every distance that reaches push, slope distances reduced to horizontal
// included.
constexpr double kMaxLength = 1e7;

}  // namespace

// Angle from the x axis towards the y axis in [0, 2 pi): dx = 0, dy = 1 gives pi/2, and dx = 0, dy
// = -1 gives 3 pi/2 instead of the -pi/2 of atan2.
double Bearing(double dx, double dy) {
  double t = std::atan2(dy, dx);
  if (t < 0) t += 2 * kPi;
  return t;
}

// Fills r with the value computed from the current coordinates and the partial derivatives by each
// unknown, every one added under that unknown's index. The divisors are the plan distance or the
// slope distance, so the two ends must not coincide; for directions, horizontal distances, zenith
// angles and angles they must differ in plan.
void Linearise(const Net& net, const Ob& o, Row& r) {
  r.n = 0;
  const Pt& P = net.pts[static_cast<size_t>(o.from)];
  const Pt& T = net.pts[static_cast<size_t>(o.to)];
  const double dx = T.x - P.x, dy = T.y - P.y;
  const double d2 = dx * dx + dy * dy, d = std::sqrt(d2);
  switch (o.kind) {
    case kDir: {
      const St& s = net.sts[static_cast<size_t>(o.st)];
      // May come out negative or beyond a full turn after the orientation is subtracted; AbsTerm
      // wraps the difference, so nothing is normalised here.
      r.computed = Bearing(dx, dy) - s.ori;
      // Derivatives of atan2(dy, dx). With dx = 0 and dy = 100 m, moving the target 1 m along x
      // turns the bearing by -0.01 rad. The station's coefficients are the same with opposite
      // signs.
      r.Add(T.ix, -dy / d2);
      r.Add(T.iy, dx / d2);
      r.Add(P.ix, dy / d2);
      r.Add(P.iy, -dx / d2);
      // The orientation is subtracted from the bearing above, hence the constant -1.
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
      // Height difference between the sighted mark and the instrument axis: the target height is
      // added to the target point, the instrument height to the station.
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
      // atan2(d, dz) is 0 straight up, pi/2 on the horizontal and approaches pi straight down.
      // That is the range of the stored readings once push has folded face II.
      r.computed = std::atan2(d, dz);
      // The zenith angle changes with the plan distance by dz / s2, and the plan distance with x
      // by dx / d; k holds the common factor of both plan coordinates.
      const double k = dz / (s2 * d);
      r.Add(T.ix, k * dx);
      r.Add(T.iy, k * dy);
      // Negative, because raising the target makes the zenith angle smaller.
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
      // In an angle, o.to is the backsight (dx, dy, d2 above) and o.to2 the foresight (fx, fy,
      // f2).
      const double fx = F.x - P.x, fy = F.y - P.y, f2 = fx * fx + fy * fy;
      r.computed = Bearing(fx, fy) - Bearing(dx, dy);
      r.Add(F.ix, -fy / f2);
      r.Add(F.iy, fx / f2);
      r.Add(T.ix, dy / d2);
      r.Add(T.iy, -dx / d2);
      // The station moves both bearings, so its coefficients are minus the sum of those of the two
      // targets.
      r.Add(P.ix, fy / f2 - dy / d2);
      r.Add(P.iy, -fx / f2 + dx / d2);
      break;
    }
  }
}

// Observed minus computed, in radians for angular kinds and metres for the rest. Directions and
// angles are wrapped: 0.01 degrees observed against 359.99 computed must give 0.02, not -359.98.
// Zenith angles need no wrap, as both values lie between 0 and 180 degrees.
double AbsTerm(const Ob& o, const Row& r) {
  if (o.kind == kDir || o.kind == kAngle) return NormAngle(o.value * kRho - r.computed);
  if (o.kind == kZAng) return o.value * kRho - r.computed;
  return o.value - r.computed;
}

// For an angle this is the shorter of its two legs: a backsight at 50 m and a foresight at 200 m
// give 50.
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
    // Sign applied to directions and angles so that they turn the same way as Bearing, from x to
    // y. Axes "ne" with right_handed unset give +1; "ne" with right_handed set, or "en" with it
    // unset, give -1.
    net.sense = leftAxes == !g.right_handed ? 1.0 : -1.0;
  }
  for (const TGkfPoint& p : g.points) {
    if (p.id.empty()) continue;
    // A repeated id keeps its first index, and the later element replaces all of the earlier one's
    // data through the reset below.
    auto [it, added] = net.byId.emplace(p.id, static_cast<int>(net.pts.size()));
    if (added) net.pts.emplace_back();
    Pt& q = net.pts[static_cast<size_t>(it->second)];
    q = Pt{};
    q.id = p.id;
    const std::string fix = Upper(p.fix);
    // One letter is enough for the pair: x and y are fixed or adjusted together. Fixing wins over
    // adj, so a fixed component is never also adjusted. For example adj "XYz" without fix gives
    // adjXY, conXY and adjZ, but not conZ.
    q.fixXY = Has(fix, 'X') || Has(fix, 'Y');
    q.fixZ = Has(fix, 'Z');
    q.adjXY = !q.fixXY && (Has(p.adj, 'x') || Has(p.adj, 'y') || Has(p.adj, 'X') || Has(p.adj, 'Y'));
    q.conXY = q.adjXY && (Has(p.adj, 'X') || Has(p.adj, 'Y'));
    q.adjZ = !q.fixZ && (Has(p.adj, 'z') || Has(p.adj, 'Z'));
    q.conZ = q.adjZ && Has(p.adj, 'Z');
    q.hasXY = p.HasXY;
    q.hasZ = p.HasZ;
    // Written as a negated <= so that NaN is refused along with values out of range.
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
  // Stations by number; -1 for a station whose point has no <point> element (its observations
  // are left out, as are those of a target without one).
  std::unordered_map<int32_t, int> stByNumber;
  // Keeps the point id of such a station, which has no entry in net.sts, so that the left-out
  // messages can name it.
  std::unordered_map<int32_t, std::string> undeclaredStation;
  for (const TGkfStation& s : g.stations) {
    const auto it = net.byId.find(s.id);
    if (it == net.byId.end()) {
      stByNumber[s.number] = -1;
      undeclaredStation[s.number] = s.id;
      continue;
    }
    St st;
    st.number = s.number;
    // Several sets may stand on the same point; each gets its own St, with its own instrument
    // height and orientation.
    st.pt = it->second;
    st.ih = s.ih;
    stByNumber[s.number] = static_cast<int>(net.sts.size());
    net.sts.push_back(st);
  }
  auto leaveOut = [&](const std::string& from, const std::string& to, Kind k, const std::string& why) {
    r.leftOut.push_back(from + " - " + to + " " + KindName(k) + ": " + why);
  };
  auto notDeclared = [](const std::string& id, const char* what) {
    return std::string("a(z) ") + id + " " + what + " nem szerepel a hálózat pontjai között";
  };
  // The station of an observation: false with r.Error when no set has that number; st -1 (and
  // the observation left out, named) when the station is no point of the network.
  auto station = [&](int32_t number, int& st, const std::string& target, Kind k) {
    // Returning true does not mean the station is usable: callers must test st < 0 before they
    // index net.sts or call stationId.
    const auto it = stByNumber.find(number);
    if (it == stByNumber.end()) {
      r.Error = "Mérés nem létező álláspontról (" + std::to_string(number) + ")";
      return false;
    }
    st = it->second;
    if (st < 0) {
      const std::string& id = undeclaredStation[number];
      leaveOut(id, target, k, notDeclared(id, "álláspont"));
    }
    return true;
  };
  auto find = [&](const std::string& id) {
    const auto it = net.byId.find(id);
    return it == net.byId.end() ? -1 : it->second;
  };
  auto stationId = [&](int st) -> const std::string& {
    return net.pts[static_cast<size_t>(net.sts[static_cast<size_t>(st)].pt)].id;
  };
  // A target without a <point> element: the observation is left out, named.
  auto target = [&](int st, const std::string& id, Kind k, int& p) {
    p = find(id);
    if (p < 0) leaveOut(stationId(st), id, k, notDeclared(id, "pont"));
    return p >= 0;
  };
  // Default deviations of the set, turned from millimetres to metres and from arc seconds to
  // radians.
  const double sd = g.dist_stdev / 1000.0, sdir = g.dir_stdev * kSec, sz = g.zangle_stdev * kSec,
               sang = g.angle_stdev * kSec;
  // All of them must be positive, even for kinds the network does not contain. The negated
  // comparisons also catch NaN.
  if (!(g.sigma_apr > 0) || !(sd > 0) || !(sdir > 0) || !(sz > 0) || !(sang > 0)) {
    r.Error = "Hibás középhiba a hálózat paraméterei között";
    return false;
  }
  // an observation's own deviation (mm or arc seconds) where it has one
  auto own = [&](double stdev, double set, double unit) {
    // A deviation of zero means none was given and selects the default of the set.
    if (stdev < 0 || !std::isfinite(stdev)) throw std::runtime_error("hibás középhiba egy mérésnél");
    return stdev > 0 ? stdev * unit : set;
  };
  // The row of each observation of the network's lists (-1: left out), so a cov-mat block finds
  // its observations.
  std::array<std::vector<int>, 6> rowOf;
  // Each list is sized like its source list, so a reference's index can be checked against it and
  // used directly.
  rowOf[kDir].assign(g.directions.size(), -1);
  rowOf[kDist].assign(g.distances.size(), -1);
  rowOf[kSDist].assign(g.sdistances.size(), -1);
  rowOf[kZAng].assign(g.zangles.size(), -1);
  rowOf[kHDiff].assign(g.hdiffs.size(), -1);
  rowOf[kAngle].assign(g.angles.size(), -1);
  // Checks one observation and appends it to net.obs. Nothing is appended when it returns false.
  auto push = [&](Kind k, int st, int to, double value, double th, double sigma, size_t src) {
    Ob o{k, st, net.sts[static_cast<size_t>(st)].pt, to, value, th, sigma, src};
    const std::string& from = net.pts[static_cast<size_t>(o.from)].id;
    const std::string& tid = net.pts[static_cast<size_t>(to)].id;
    if ((k == kDist || k == kSDist) && !(value > 0 && value <= kMaxLength)) {
      r.Error = "A(z) " + from + " - " + tid + " távolság (" + Short(value) +
                " m) hibás: 0-nál nagyobb és legfeljebb " + Short(kMaxLength) + " m lehet";
      return false;
    }
    if (!std::isfinite(value)) {
      r.Error = "A(z) " + from + " - " + tid + " mérés értéke hibás";
      return false;
    }
    if (k == kZAng) {
      if (!(value >= 0 && value <= 360)) {
        r.Error = "A(z) " + from + " - " + tid + " zenitszög (" + Short(value) + " fok) hibás: 0 és 360 fok között lehet";
        return false;
      }
      // above 180 the instrument was read in face II: the zenith angle is 360 - the reading
      if (value > 180) {
        // A reading of 270 becomes 90 and 360 becomes 0, while exactly 180 stays. face2 is kept
        // because the reflection reverses the sign of the covariances, which the block code needs
        // to know.
        o.value = 360 - value;
        o.face2 = true;
      }
    }
    // Identical ends would make the plan distance zero, and Linearise divides by it.
    if (o.to == o.from) {
      r.Error = "Az álláspont és az irányzott pont azonos: " + tid;
      return false;
    }
    net.obs.push_back(o);
    return true;
  };
  // Takes the last row of net.obs, so it must directly follow the push of that same observation.
  auto mark = [&](Kind k, size_t i) { rowOf[k][i] = static_cast<int>(net.obs.size()) - 1; };
  // Sets that had directions, and those that kept one: a set all of whose directions are left
  // out has no orientation.
  std::vector<char> hadDirections(net.sts.size(), 0);
  for (size_t i = 0; i < g.directions.size(); ++i) {
    const TGkfDirection& d = g.directions[i];
    int st = 0, to = -1;
    if (!station(d.station, st, d.target, kDir)) return false;
    if (st < 0) continue;
    // Set before the target is checked, so a set whose targets are all undeclared still shows up
    // in the loop after this one.
    hadDirections[static_cast<size_t>(st)] = 1;
    if (!target(st, d.target, kDir, to)) continue;
    if (!push(kDir, st, to, net.sense * d.value, 0, own(d.stdev, sdir, kSec), i)) return false;
    mark(kDir, i);
    // Set only once a direction is kept; an orientation unknown without any direction would have
    // nothing to determine it.
    net.sts[static_cast<size_t>(st)].needsOri = true;
  }
  for (size_t k = 0; k < net.sts.size(); ++k)
    if (hadDirections[k] && !net.sts[k].needsOri)
      r.leftOut.push_back(stationId(static_cast<int>(k)) +
                          " álláspont tájékozása: minden iránya kimaradt, ezért nincs tájékozási ismeretlene");
  for (size_t i = 0; i < g.distances.size(); ++i) {
    const TGkfDistance& d = g.distances[i];
    int st = 0, to = -1;
    if (!station(d.station, st, d.target, kDist)) return false;
    if (st < 0 || !target(st, d.target, kDist, to)) continue;
    if (!push(kDist, st, to, d.value, 0, own(d.stdev, sd, 1e-3), i)) return false;
    mark(kDist, i);
  }
  // Slope distances and zenith angles need the heights of both ends. Between points without
  // one (a plane network of sets measured in 3D) the slope distance is taken as the horizontal
  // distance s·sin z with a zenith angle of the same set and target, its deviation propagated
  // from both; a zenith angle left alone is left out, named.
  auto hasHeight = [&](int p) {
    // A height in the file is not enough: it has to be fixed or adjusted to count.
    const Pt& q = net.pts[static_cast<size_t>(p)];
    return q.fixZ || q.adjZ;
  };
  auto noHeight = [&](int a, int b) {
    std::string who;
    for (int p : {a, b})
      if (!hasHeight(p)) who += (who.empty() ? "" : " és ") + net.pts[static_cast<size_t>(p)].id;
    return "a(z) " + who + " pontnak nincs magassága (sem adott, sem kiegyenlítendő)";
  };
  struct Zen {
    int st = -1, to = -1;
    // True once the reading must not become an observation of its own, either because it was left
    // out or because it reduced a slope distance.
    bool used = false;
  };
  std::vector<Zen> zen(g.zangles.size());
  std::unordered_map<int64_t, std::vector<size_t>> zenOf;  // by set and target
  // Set in the upper 32 bits, target in the lower. The unsigned cast keeps sign extension from
  // reaching the upper half.
  auto key = [](int st, int to) { return (static_cast<int64_t>(st) << 32) | static_cast<uint32_t>(to); };
  // All zenith angles are indexed before any slope distance is handled, so a pair is found
  // whatever their order in the file. They become rows only after the slope distances have taken
  // what they need.
  for (size_t i = 0; i < g.zangles.size(); ++i) {
    const TGkfZAngle& za = g.zangles[i];
    if (!station(za.station, zen[i].st, za.target, kZAng)) return false;
    if (zen[i].st < 0 || !target(zen[i].st, za.target, kZAng, zen[i].to)) {
      zen[i].used = true;  // left out
      continue;
    }
    zenOf[key(zen[i].st, zen[i].to)].push_back(i);
  }
  std::vector<char> reduced(g.sdistances.size(), 0);
  for (size_t i = 0; i < g.sdistances.size(); ++i) {
    const TGkfSDistance& s = g.sdistances[i];
    int st = 0, to = -1;
    if (!station(s.station, st, s.target, kSDist)) return false;
    if (st < 0 || !target(st, s.target, kSDist, to)) continue;
    const double sigma = own(s.stdev, sd, 1e-3);
    const int from = net.sts[static_cast<size_t>(st)].pt;
    // With heights at both ends the slope distance stays a spatial observation; otherwise the code
    // below reduces it.
    if (hasHeight(from) && hasHeight(to)) {
      if (!push(kSDist, st, to, s.value, s.th, sigma, i)) return false;
      mark(kSDist, i);
      continue;
    }
    // the zenith angle to the same target height first, else any of the same target
    size_t pick = g.zangles.size();
    const auto it = zenOf.find(key(st, to));
    if (it != zenOf.end()) {
      // Each zenith angle serves one slope distance at most. With s.th = 1.5 and free readings at
      // 1.3 and 1.5 the second is taken; without an exact match, the first free one in file order.
      for (size_t j : it->second)
        if (!zen[j].used && g.zangles[j].th == s.th) {
          pick = j;
          break;
        }
      if (pick == g.zangles.size())
        for (size_t j : it->second)
          if (!zen[j].used) {
            pick = j;
            break;
          }
    }
    if (pick == g.zangles.size()) {
      r.Error = "A(z) " + stationId(st) + " - " + s.target + " ferde távolság nem használható: " + noHeight(from, to) +
                ", és a mérési csoportjában nincs hozzá zenitszög, amellyel vízszintesre redukálható";
      return false;
    }
    zen[pick].used = true;
    double z = g.zangles[pick].value;
    if (!(std::isfinite(z) && z >= 0 && z <= 360)) {
      r.Error = "A(z) " + stationId(st) + " - " + s.target + " zenitszög (" + Short(z) +
                " fok) hibás: 0 és 360 fok között lehet";
      return false;
    }
    // Without folding, a face II reading such as 270 would give a negative sine and thus a
    // negative distance.
    if (z > 180) z = 360 - z;
    const double sz1 = own(g.zangles[pick].stdev, sz, kSec), zr = z * kRho;
    const double h = s.value * std::sin(zr);
    // Propagation through h = s sin z. For s = 100 m, z = 60 degrees and deviations of 5 mm and 10
    // arc seconds, the parts are 4.33 mm and 2.42 mm, together 4.96 mm.
    const double sh = std::hypot(std::sin(zr) * sigma, s.value * std::cos(zr) * sz1);
    // A zenith angle of 0 leaves no horizontal length to use.
    if (!(h > 0)) {
      r.Error = "A(z) " + stationId(st) + " - " + s.target + " ferde távolság a(z) " + Short(g.zangles[pick].value) +
                " fokos zenitszöggel nem redukálható vízszintesre";
      return false;
    }
    // No mark follows: the row is a horizontal distance, so the slope distance keeps -1 in rowOf,
    // and reduced tells it from one that was left out.
    if (!push(kDist, st, to, h, 0, sh, i)) return false;
    reduced[i] = 1;
    ++r.reducedSDistances;
  }
  std::vector<char> zenReduced(g.zangles.size(), 0);
  for (size_t i = 0; i < g.zangles.size(); ++i) {
    if (zen[i].used) {
      // A left-out reading is also used but has a negative station or target, so this is true just
      // for those consumed by a reduction.
      zenReduced[i] = zen[i].st >= 0 && zen[i].to >= 0;
      continue;
    }
    const int from = net.sts[static_cast<size_t>(zen[i].st)].pt;
    if (!hasHeight(from) || !hasHeight(zen[i].to)) {
      leaveOut(stationId(zen[i].st), g.zangles[i].target, kZAng, noHeight(from, zen[i].to));
      continue;
    }
    const TGkfZAngle& za = g.zangles[i];
    if (!push(kZAng, zen[i].st, zen[i].to, za.value, za.th, own(za.stdev, sz, kSec), i)) return false;
    mark(kZAng, i);
  }
  // height differences whose variance a cov-mat block gives need neither a deviation nor a length
  std::vector<char> hdiffInBlock(g.hdiffs.size(), 0);
  for (const TGkfCovMat& cm : g.covmats)
    for (const TGkfObsRef& ref : cm.obs)
      if (ref.kind == TGkfObsKind::HDiff && ref.index < g.hdiffs.size()) hdiffInBlock[ref.index] = 1;
  for (size_t i = 0; i < g.hdiffs.size(); ++i) {
    const TGkfHDiff& h = g.hdiffs[i];
    // Height differences belong to no station set, hence st = -1 and no call to push or station.
    Ob o{kHDiff, -1, find(h.from), find(h.to), h.dh, 0, 0, i};
    if (o.from < 0 || o.to < 0) {
      leaveOut(h.from, h.to, kHDiff, notDeclared(o.from < 0 ? h.from : h.to, "pont"));
      continue;
    }
    // Order of preference: own deviation, covariance block, length of the line.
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
      // Grows with the square root of the length: sigma_apr = 10 and length = 4 give 20 mm.
      o.sigma = g.sigma_apr / 1000.0 * std::sqrt(h.length);
    }
    rowOf[kHDiff][i] = static_cast<int>(net.obs.size());
    net.obs.push_back(o);
  }
  for (size_t i = 0; i < g.angles.size(); ++i) {
    const TGkfAngle& a = g.angles[i];
    int st = 0;
    const std::string targets = a.bs + "-" + a.fs;
    if (!station(a.station, st, targets, kAngle)) return false;
    if (st < 0) continue;
    const int bs = find(a.bs), fs = find(a.fs);
    if (bs < 0 || fs < 0) {
      leaveOut(stationId(st), targets, kAngle, notDeclared(bs < 0 ? a.bs : a.fs, "pont"));
      continue;
    }
    // push knows only the backsight, so the foresight is set on the stored row afterwards and
    // checked here against the station and the backsight.
    if (!push(kAngle, st, bs, net.sense * a.value, 0, own(a.stdev, sang, kSec), i)) return false;
    mark(kAngle, i);
    Ob& o = net.obs.back();
    o.to2 = fs;
    if (o.to2 == o.from || o.to2 == o.to) {
      r.Error = "A(z) " + net.pts[static_cast<size_t>(o.from)].id + " álláspont szögének irányzott pontjai (" + a.bs +
                ", " + a.fs + ") hibásak";
      return false;
    }
  }
  // Correlated observations: their deviations from the diagonal, the whitening from the rest.
  // The observations left out leave the block with their rows and columns.
  std::vector<char> inBlock(net.obs.size(), 0);
  // Runs after the last observation is appended, since inBlock is sized by net.obs and the blocks
  // store row numbers.
  for (const TGkfCovMat& cm : g.covmats) {
    const size_t k = cm.obs.size();
    if (k == 0) continue;
    std::vector<Kind> kinds(k);
    std::vector<int> rows(k, -1);
    std::vector<size_t> kept;
    for (size_t i = 0; i < k; ++i) {
      const TGkfObsRef& ref = cm.obs[i];
      Kind kind = kDir;
      switch (ref.kind) {
        case TGkfObsKind::Direction: kind = kDir; break;
        case TGkfObsKind::Distance: kind = kDist; break;
        case TGkfObsKind::SDistance: kind = kSDist; break;
        case TGkfObsKind::ZAngle: kind = kZAng; break;
        case TGkfObsKind::HDiff: kind = kHDiff; break;
        case TGkfObsKind::Angle: kind = kAngle; break;
      }
      kinds[i] = kind;
      if (ref.index >= rowOf[kind].size()) {
        r.Error = "Hibás kovariancia mátrix: nem létező vagy kétszer felsorolt mérés";
        return false;
      }
      // These no longer have a row of their own, so a covariance given for the raw reading cannot
      // be attached to anything.
      if ((kind == kSDist && reduced[ref.index]) || (kind == kZAng && zenReduced[ref.index])) {
        const auto& so = kind == kSDist ? g.sdistances[ref.index] : g.zangles[ref.index];
        const int st = stByNumber[so.station];
        r.Error = "A(z) " + stationId(st) + " - " + so.target + " " + KindName(kind) +
                  " a vízszintes távolsághoz kell (a pontoknak nincs magassága), így nem tartozhat kovariancia " +
                  "mátrixhoz";
        return false;
      }
      const int row = rowOf[kind][ref.index];
      if (row < 0) continue;  // left out
      // inBlock spans all matrices: an observation may belong to one block only, and only once.
      if (inBlock[static_cast<size_t>(row)]) {
        r.Error = "Hibás kovariancia mátrix: nem létező vagy kétszer felsorolt mérés";
        return false;
      }
      inBlock[static_cast<size_t>(row)] = 1;
      rows[i] = row;
      kept.push_back(i);
    }
    const size_t bw = static_cast<size_t>(std::max(0, cm.band));
    auto length = [](Kind x) { return x == kDist || x == kSDist || x == kHDiff; };
    Eigen::MatrixXd C = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(k));
    size_t v = 0;
    // Values come row by row from the diagonal to the band edge: k = 3 with band 1 reads (0,0),
    // (0,1), (1,1), (1,2), (2,2). Entries of left-out observations are read too; skipping them
    // would shift all that follow.
    for (size_t i = 0; i < k; ++i)
      for (size_t j = i; j <= std::min(i + bw, k - 1); ++j) {
        if (v >= cm.values.size()) {
          r.Error = "Hibás kovariancia mátrix: kevés elem";
          return false;
        }
        // to metres and radians
        const double ui = length(kinds[i]) ? 1e-3 : kSec, uj = length(kinds[j]) ? 1e-3 : kSec;
        // Each index brings its own unit, so a variance of 4 square millimetres becomes 4e-6 and a
        // mixed term gets one factor of each kind.
        double c = cm.values[v++] * ui * uj;
        // the sense of the angles turns the sign of a covariance between an angle and a length
        const bool ai = !length(kinds[i]) && kinds[i] != kZAng;
        const bool aj = !length(kinds[j]) && kinds[j] != kZAng;
        // Between two directions or angles the sign would apply twice and cancel. Zenith angles
        // are not multiplied by net.sense, so they count with the lengths here.
        if (ai != aj) c *= net.sense;
        // and a zenith angle read in face II that of its covariances with the others
        const bool fi = rows[i] >= 0 && net.obs[static_cast<size_t>(rows[i])].face2;
        const bool fj = rows[j] >= 0 && net.obs[static_cast<size_t>(rows[j])].face2;
        // The stored angle is 360 minus the reading, which negates its covariances; with two such
        // readings the signs cancel, and a variance is unaffected.
        if (i != j && fi != fj) c = -c;
        C(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = c;
        C(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(i)) = c;
      }
    const size_t kk = kept.size();
    if (kk == 0) continue;
    Block b;
    Eigen::MatrixXd Ck(static_cast<Eigen::Index>(kk), static_cast<Eigen::Index>(kk));
    for (size_t i = 0; i < kk; ++i) {
      b.rows.push_back(rows[kept[i]]);
      for (size_t j = 0; j < kk; ++j)
        Ck(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) =
            C(static_cast<Eigen::Index>(kept[i]), static_cast<Eigen::Index>(kept[j]));
    }
    Eigen::VectorXd sg = Ck.diagonal().cwiseSqrt();
    for (size_t i = 0; i < kk; ++i) {
      // The root of a negative variance is NaN, which this test refuses as well.
      if (!(sg(static_cast<Eigen::Index>(i)) > 0)) {
        r.Error = "Hibás kovariancia mátrix: nem pozitív szórásnégyzet";
        return false;
      }
      // Overrides the deviation set earlier, including the placeholder of height differences.
      net.obs[static_cast<size_t>(b.rows[i])].sigma = sg(static_cast<Eigen::Index>(i));
    }
    // Scales the covariances to correlations, with ones on the diagonal: variances 4 and 9 with
    // covariance 3 give 3 / (2 * 3) = 0.5. This makes the pivot limit below independent of units.
    const Eigen::MatrixXd R = sg.cwiseInverse().asDiagonal() * Ck * sg.cwiseInverse().asDiagonal();
    Eigen::LLT<Eigen::MatrixXd> llt(R);
    // A full correlation of 1 between two observations leaves a second pivot of 0; the limit also
    // refuses matrices that are only just factorable.
    if (llt.info() != Eigen::Success || llt.matrixL().toDenseMatrix().diagonal().minCoeff() < 1e-7) {
      r.Error = "A kovariancia mátrix nem pozitív definit (" + net.pts[static_cast<size_t>(net.obs[static_cast<size_t>(b.rows[0])].from)].id + " csoportja)";
      return false;
    }
    // The inverse of the Cholesky factor of R. It decorrelates rows already divided by their
    // sigma; applied to unscaled rows it would not give unit weights.
    b.whiten = llt.matrixL().solve(Eigen::MatrixXd::Identity(static_cast<Eigen::Index>(kk), static_cast<Eigen::Index>(kk)));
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
  // Taken from the rows actually kept: height differences alone give 1, directions with height
  // differences give 3, and no observations at all give 2.
  net.dim = xy && z ? 3 : (z ? 1 : 2);
  // A component the observations do not reach is no unknown.
  for (Pt& p : net.pts) {
    if (!xy) p.adjXY = p.conXY = false;
    // Has to come after the reduction of slope distances, where hasHeight still reads adjZ. If
    // every slope distance was reduced and no other height observation exists, the heights stop
    // being unknowns here.
    if (!z) p.adjZ = p.conZ = false;
  }
  return true;
}

// The Hungarian names used in the error and left-out texts. The empty string after the switch
// covers values outside the enumeration.
const char* KindName(Kind k) {
  switch (k) {
    case kDir: return "irány";
    case kDist: return "távolság";
    case kSDist: return "ferde távolság";
    case kZAng: return "zenitszög";
    case kHDiff: return "magasságkülönbség";
    case kAngle: return "szög";
  }
  return "";
}

}  // namespace kv::gkf
