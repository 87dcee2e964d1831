// Directions alone, each station sighting only its few nearest points, can tie a network so
// loosely that no point has two oriented rays and no set three placed targets: the steps stop
// in small frames that share too little to be joined, although the observations together
// determine every point. Two sets that sight each other know their orientations relative to
// each other (the two directions of one line differ by half a turn), as do two sets on one
// point that see one target. Where those relations orient a whole group of sets in one frame,
// every direction is a bearing, and the positions follow from the bearings in one linear least
// squares (each point on the line its bearing draws from the station), up to a shift and a
// scale: a frame of its own, moved onto the placed points like any other.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Eigen/Sparse>
#include <Eigen/SparseCholesky>

#include "kvkiegy2/gkfplace_internal.h"

namespace kv::gkf::place {

namespace {

struct Rel {
  int a, b;  // stations
  double d;  // ori(a) - ori(b)
};

using SpMat = Eigen::SparseMatrix<double>;

// Least squares for the changes of the orientations of one group against its relations, the
// first station held; false where the relations contradict each other beyond noise.
bool SettleOrientations(const std::vector<int>& group, const std::vector<int>& loc, const std::vector<Rel>& rels,
                        std::vector<double>& ori) {
  const int n = static_cast<int>(group.size());
  if (n < 2) return true;
  std::vector<Eigen::Triplet<double>> trip;
  Eigen::VectorXd rhs = Eigen::VectorXd::Zero(n);
  trip.emplace_back(0, 0, 1.0);  // holds the first station
  std::vector<const Rel*> mine;
  for (const Rel& r : rels) {
    const int a = loc[static_cast<size_t>(r.a)], b = loc[static_cast<size_t>(r.b)];
    if (a < 0 || b < 0) continue;
    mine.push_back(&r);
    const double res = Wrap(r.d - (ori[static_cast<size_t>(r.a)] - ori[static_cast<size_t>(r.b)]));
    trip.emplace_back(a, a, 1.0);
    trip.emplace_back(b, b, 1.0);
    trip.emplace_back(a, b, -1.0);
    trip.emplace_back(b, a, -1.0);
    rhs(a) += res;
    rhs(b) -= res;
  }
  SpMat N(n, n);
  N.setFromTriplets(trip.begin(), trip.end());
  Eigen::SimplicialLDLT<SpMat> ldlt(N);
  if (ldlt.info() != Eigen::Success) return false;
  const Eigen::VectorXd x = ldlt.solve(rhs);
  if (!x.allFinite()) return false;
  for (int k = 0; k < n; ++k) ori[static_cast<size_t>(group[static_cast<size_t>(k)])] += x(k);
  // a blunder or a wrong target number shows as a relation that does not close
  for (const Rel* r : mine)
    if (std::fabs(Wrap(r->d - (ori[static_cast<size_t>(r->a)] - ori[static_cast<size_t>(r->b)]))) > 1e-2)
      return false;
  return true;
}

// The smallest eigenvalue of a symmetric matrix with a unit diagonal (inverse iteration on
// it shifted a little); zero where it cannot be factored.
double SmallestEigen(const SpMat& M) {
  SpMat shifted = M;
  for (Eigen::Index i = 0; i < M.rows(); ++i) shifted.coeffRef(i, i) += 1e-13;
  Eigen::SimplicialLDLT<SpMat> ldlt(shifted);
  if (ldlt.info() != Eigen::Success) return 0;
  Eigen::VectorXd v(M.rows());
  for (Eigen::Index i = 0; i < v.size(); ++i) v(i) = std::sin(1.0 + 7.0 * static_cast<double>(i));  // no eigenvector's
  v.normalize();
  for (int k = 0; k < 40; ++k) {
    v = ldlt.solve(v);
    const double norm = v.norm();
    if (!std::isfinite(norm) || norm == 0) return 0;
    v /= norm;
  }
  return v.dot(M * v);
}

// Positions of the points of lines from the bearings: point anchor at the origin, the first
// of its lines of length one. x, y by point; false where the bearings leave some point free.
bool SolvePositions(const std::vector<int>& pts, const std::vector<int>& loc, const std::vector<Line>& lines,
                    int anchor, const Line& scale, std::vector<double>& x, std::vector<double>& y) {
  // unknowns: x, y of every point but the anchor
  const int n = static_cast<int>(pts.size());
  auto col = [&](int p) {
    const int k = loc[static_cast<size_t>(p)];
    const int a = loc[static_cast<size_t>(anchor)];
    return k == a ? -1 : 2 * (k > a ? k - 1 : k);
  };
  const int cols = 2 * (n - 1);
  std::vector<double> w(lines.size(), 1.0);
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<Eigen::Triplet<double>> trip;
    Eigen::VectorXd rhs = Eigen::VectorXd::Zero(cols);
    auto row = [&](const int* c, const double* v, int m, double l, double wt) {
      for (int i = 0; i < m; ++i) {
        if (c[i] < 0) continue;
        rhs(c[i]) += wt * v[i] * l;
        for (int j = 0; j < m; ++j)
          if (c[j] >= 0) trip.emplace_back(c[i], c[j], wt * v[i] * v[j]);
      }
    };
    for (size_t k = 0; k < lines.size(); ++k) {
      const Line& L = lines[k];
      const int cf = col(L.from), ct = col(L.to);
      const double s = std::sin(L.t), c = std::cos(L.t);
      // across the line: (to - from) x (cos t, sin t) = 0
      const int cc[4] = {ct, ct < 0 ? -1 : ct + 1, cf, cf < 0 ? -1 : cf + 1};
      const double vv[4] = {s, -c, -s, c};
      row(cc, vv, 4, 0, w[k]);
    }
    {  // the scale: along the anchor's line, one
      const int ct = col(scale.to);
      const int cc[2] = {ct, ct + 1};
      const double vv[2] = {std::cos(scale.t), std::sin(scale.t)};
      row(cc, vv, 2, 1, 1.0);
    }
    SpMat N(cols, cols);
    N.setFromTriplets(trip.begin(), trip.end());
    // scaled to a unit diagonal, so lines of any length weigh alike
    Eigen::VectorXd sc(cols);
    for (int c = 0; c < cols; ++c) sc(c) = N.coeff(c, c) > 0 ? 1 / std::sqrt(N.coeff(c, c)) : 1;
    const SpMat M = sc.asDiagonal() * N * sc.asDiagonal();
    Eigen::SimplicialLDLT<SpMat> ldlt(M);
    if (ldlt.info() != Eigen::Success) return false;
    // a point the bearings leave free, or hold so weakly that the noise of the directions
    // moves it far, shows as an eigenvalue near zero (the pivots need not show it): such a
    // part is left to the other steps. The mode of the smallest one spreads over the points,
    // so each moves by about the noise over the root of it times their number: a few
    // hundredths of a sight for directions of a few milligons
    const double lmin = SmallestEigen(M);
    if (!(lmin * cols > 1e-7)) return false;
    const Eigen::VectorXd sol = sc.asDiagonal() * ldlt.solve(sc.asDiagonal() * rhs);
    if (!sol.allFinite()) return false;
    for (int p : pts) {
      const int c = col(p);
      x[static_cast<size_t>(p)] = c < 0 ? 0 : sol(c);
      y[static_cast<size_t>(p)] = c < 0 ? 0 : sol(c + 1);
    }
    // the second pass weighs each line as a direction: by the inverse square of its length
    double mean = 0;
    for (size_t k = 0; k < lines.size(); ++k) {
      const Line& L = lines[k];
      const double d2 = std::pow(x[static_cast<size_t>(L.to)] - x[static_cast<size_t>(L.from)], 2) +
                        std::pow(y[static_cast<size_t>(L.to)] - y[static_cast<size_t>(L.from)], 2);
      w[k] = d2;
      mean += d2;
    }
    mean /= static_cast<double>(lines.size());
    for (double& v : w) v = v > 1e-6 * mean ? mean / v : 1.0;
  }
  return true;
}

// The rigid pieces of a set of lines of known bearing: each grown from one line by the points
// with two crossing lines into it (each such point is cut from them), of three points or more.
// A piece may share a point or two with another.
std::vector<std::vector<Line>> RigidPieces(const std::vector<Line>& lines, size_t np) {
  std::vector<std::vector<std::pair<int, double>>> adj(np);
  for (const Line& L : lines) {
    adj[static_cast<size_t>(L.from)].push_back({L.to, L.t});
    adj[static_cast<size_t>(L.to)].push_back({L.from, L.t});
  }
  std::vector<char> inSome(np, 0);
  std::vector<int> mark(np, -1), seen(np, -1);
  std::vector<double> first(np, 0);
  std::vector<std::vector<Line>> pieces;
  int id = 0;
  for (const Line& seed : lines) {
    if (inSome[static_cast<size_t>(seed.from)] && inSome[static_cast<size_t>(seed.to)]) continue;
    ++id;
    std::vector<int> members, queue;
    auto join = [&](int p) {
      mark[static_cast<size_t>(p)] = id;
      members.push_back(p);
      for (const auto& [q, t] : adj[static_cast<size_t>(p)]) {
        const size_t k = static_cast<size_t>(q);
        if (mark[k] == id) continue;
        if (seen[k] != id) {
          seen[k] = id;
          first[k] = t;
        } else if (std::fabs(std::sin(t - first[k])) > std::sin(5 * kPi / 180)) {
          queue.push_back(q);
        }
      }
    };
    join(seed.from);
    join(seed.to);
    while (!queue.empty()) {
      const int q = queue.back();
      queue.pop_back();
      if (mark[static_cast<size_t>(q)] != id) join(q);
    }
    if (members.size() < 3) continue;
    for (int p : members) inSome[static_cast<size_t>(p)] = 1;
    pieces.emplace_back();
    for (const Line& L : lines)
      if (mark[static_cast<size_t>(L.from)] == id && mark[static_cast<size_t>(L.to)] == id) pieces.back().push_back(L);
  }
  return pieces;
}

}  // namespace

// Every direction among the points placed in f since start in front of its station and on
// its line, as the directions of a first placement may be.
bool Placer::Straight(const Frame& f, const Frame::Mark& start) const {
  for (size_t k = start.placed; k < f.placed.size(); ++k) {
    const int p = f.placed[k];
    for (int s : stationsAt[static_cast<size_t>(p)]) {
      if (!f.oriented[static_cast<size_t>(s)]) continue;
      for (int i : dirsOf[static_cast<size_t>(s)]) {
        const Ob& o = net.obs[static_cast<size_t>(i)];
        if (o.to == p || !f.known[static_cast<size_t>(o.to)]) continue;
        const double t = o.value * kRho + f.ori[static_cast<size_t>(s)];
        const double dx = f.x[static_cast<size_t>(o.to)] - f.x[static_cast<size_t>(p)];
        const double dy = f.y[static_cast<size_t>(o.to)] - f.y[static_cast<size_t>(p)];
        const double along = dx * std::cos(t) + dy * std::sin(t);
        if (!(along > 0) || std::fabs(dx * std::sin(t) - dy * std::cos(t)) > 2e-2 * along) return false;
      }
    }
  }
  return true;
}

// The points of lines (of a group of sets oriented together, or a rigid piece of them) placed
// from their bearings in a frame of their own and kept as a stranded part (its number to
// built). ploc: a buffer of -1 by point, left so.
Placer::PieceResult Placer::Piece(Frame& g, const std::vector<int>& grp, const std::vector<double>& ori,
                                  const std::vector<Line>& lines, bool piece, std::vector<int>& ploc,
                                  std::vector<size_t>& built) {
  std::vector<int> pts;
  for (const Line& L : lines)
    for (int p : {L.from, L.to})
      if (ploc[static_cast<size_t>(p)] < 0) {
        ploc[static_cast<size_t>(p)] = static_cast<int>(pts.size());
        pts.push_back(p);
      }
  size_t gains = 0;
  for (int p : pts) gains += wantXY[static_cast<size_t>(p)] && !g.known[static_cast<size_t>(p)];
  auto clear = [&] {
    for (int p : pts) ploc[static_cast<size_t>(p)] = -1;
  };
  if (pts.size() < 3 || gains == 0) {
    clear();
    return PieceNothing;
  }
  // the anchor: the point of the most lines
  std::vector<int> count(pts.size(), 0);
  for (const Line& L : lines) ++count[static_cast<size_t>(ploc[static_cast<size_t>(L.from)])],
                              ++count[static_cast<size_t>(ploc[static_cast<size_t>(L.to)])];
  const int anchor = pts[static_cast<size_t>(std::max_element(count.begin(), count.end()) - count.begin())];
  const Line* scale = nullptr;
  for (const Line& L : lines)
    if (L.from == anchor || L.to == anchor) {
      scale = &L;
      break;
    }
  std::vector<double> x(net.pts.size(), 0), y(net.pts.size(), 0);
  bool solved = false;
  if (scale) {
    // the scale's line as seen from the anchor
    Line s = *scale;
    if (s.from != anchor) s = {anchor, scale->from, Wrap(scale->t + kPi)};
    solved = SolvePositions(pts, ploc, lines, anchor, s, x, y);
  }
  clear();
  if (!solved) return PieceFailed;
  // the frame: positions, and the orientations of the sets whose points it holds
  Frame& f = scratch;
  const Frame::Mark start = f.Here();
  f.distances = false;
  for (int p : pts) Set(f, p, x[static_cast<size_t>(p)], y[static_cast<size_t>(p)]);
  for (int s : grp)
    if (f.known[static_cast<size_t>(net.sts[static_cast<size_t>(s)].pt)]) SetOri(f, s, ori[static_cast<size_t>(s)]);
  // the sets of the frame's points outside the group, oriented on it, and the frame fitted
  // whole to every observation among its points
  for (int p : pts)
    for (int s : stationsAt[static_cast<size_t>(p)])
      if (!f.oriented[static_cast<size_t>(s)]) Orient(f, s);
  Smooth(f, true);
  if (!Straight(f, start)) {
    f.Undo(start);
    return PieceFailed;
  }
  // grown by the usual steps (a piece, whose group may bend, stays as its lines hold it), and
  // kept as a part of its own
  if (!piece) {
    std::vector<int> pending;
    const std::vector<char> all(net.pts.size(), 1);
    Spread(f, all, pts, false, -1, &pending);
  }
  const size_t before = stranded.size();
  Strand(f, start, true);
  if (stranded.size() > before) {
    stranded.back().piece = piece;
    built.push_back(before);
  }
  f.Undo(start);
  return PieceBuilt;
}

bool Placer::BearingFrame(Frame& g) {
  if (bearingsTriedAt == g.placed.size()) return false;
  bearingsTriedAt = g.placed.size();
  const size_t ns = net.sts.size(), np = net.pts.size();
  // the direction of each set to each of its targets, and the relations between sets
  std::unordered_map<uint64_t, double> dirTo;  // (station, point) -> direction, radians
  auto key = [](int st, int p) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(st)) << 32) | static_cast<uint32_t>(p);
  };
  for (size_t st = 0; st < ns; ++st)
    for (int i : dirsOf[st]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      dirTo.emplace(key(static_cast<int>(st), o.to), o.value * kRho);
    }
  std::vector<Rel> rels;
  std::vector<std::vector<int>> adj(ns);
  auto relate = [&](int a, int b, double d) {
    adj[static_cast<size_t>(a)].push_back(b);
    adj[static_cast<size_t>(b)].push_back(a);
    rels.push_back({a, b, d});
  };
  for (size_t st = 0; st < ns; ++st) {
    const int a = net.sts[st].pt;
    for (int i : dirsOf[st]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      if (o.to == a) continue;
      // a mutual sight: bearing(a, b) = ori(st) + l(st, b) = ori(s2) + l(s2, a) - pi
      for (int s2 : stationsAt[static_cast<size_t>(o.to)]) {
        if (s2 <= static_cast<int>(st)) continue;
        const auto back = dirTo.find(key(s2, a));
        if (back != dirTo.end()) relate(static_cast<int>(st), s2, Wrap(back->second - o.value * kRho + kPi));
      }
      // two sets on one point that see one target
      for (int s2 : stationsAt[static_cast<size_t>(a)]) {
        if (s2 <= static_cast<int>(st)) continue;
        const auto same = dirTo.find(key(s2, o.to));
        if (same != dirTo.end()) relate(static_cast<int>(st), s2, Wrap(same->second - o.value * kRho));
      }
    }
  }
  if (rels.empty()) return false;
  // groups of sets the relations orient together, largest first
  std::vector<int> groupOf(ns, -1);
  std::vector<std::vector<int>> groups;
  std::vector<double> ori(ns, 0);
  for (size_t s0 = 0; s0 < ns; ++s0) {
    if (groupOf[s0] >= 0 || adj[s0].empty()) continue;
    const int gi = static_cast<int>(groups.size());
    groups.emplace_back();
    std::vector<int>& grp = groups.back();
    grp.push_back(static_cast<int>(s0));
    groupOf[s0] = gi;
    for (size_t k = 0; k < grp.size(); ++k) {
      const int s = grp[k];
      for (int t : adj[static_cast<size_t>(s)]) {
        if (groupOf[static_cast<size_t>(t)] >= 0) continue;
        groupOf[static_cast<size_t>(t)] = gi;
        grp.push_back(t);
      }
    }
  }
  // the spanning tree's orientations first, so the least squares only mends small misfits
  {
    std::vector<std::vector<std::pair<int, double>>> to(ns);  // neighbour, ori(neighbour) - ori(this)
    for (const Rel& r : rels) {
      to[static_cast<size_t>(r.a)].push_back({r.b, -r.d});
      to[static_cast<size_t>(r.b)].push_back({r.a, r.d});
    }
    std::vector<char> seen(ns, 0);
    for (const std::vector<int>& grp : groups) {
      std::vector<int> queue{grp.front()};
      seen[static_cast<size_t>(grp.front())] = 1;
      for (size_t k = 0; k < queue.size(); ++k) {
        const int s = queue[k];
        for (const auto& [t, d] : to[static_cast<size_t>(s)]) {
          if (seen[static_cast<size_t>(t)]) continue;
          seen[static_cast<size_t>(t)] = 1;
          ori[static_cast<size_t>(t)] = Wrap(ori[static_cast<size_t>(s)] + d);
          queue.push_back(t);
        }
      }
    }
  }
  std::vector<size_t> order(groups.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return groups[a].size() > groups[b].size(); });
  std::vector<int> loc(ns, -1), ploc(np, -1);
  const std::vector<char> all(np, 1);
  std::vector<size_t> built;  // the groups' frames among the stranded parts
  std::vector<std::pair<size_t, std::vector<Line>>> broken;  // groups not held whole, their lines
  for (size_t gi : order) {
    const std::vector<int>& grp = groups[gi];
    if (grp.size() < 3) break;
    for (size_t k = 0; k < grp.size(); ++k) loc[static_cast<size_t>(grp[k])] = static_cast<int>(k);
    const bool settled = SettleOrientations(grp, loc, rels, ori);
    for (int s : grp) loc[static_cast<size_t>(s)] = -1;
    if (!settled) continue;
    // the lines of the group's sets; a point needs two that cross, and points are dropped
    // until each one left has them
    std::vector<Line> lines;
    for (int s : grp)
      for (int i : dirsOf[static_cast<size_t>(s)]) {
        const Ob& o = net.obs[static_cast<size_t>(i)];
        const int a = net.sts[static_cast<size_t>(s)].pt;
        if (o.to != a) lines.push_back({a, o.to, Wrap(o.value * kRho + ori[static_cast<size_t>(s)])});
      }
    std::vector<char> out(np, 0);
    for (bool dropped = true; dropped;) {
      dropped = false;
      std::vector<double> first(np, HUGE_VAL);
      std::vector<char> crossed(np, 0);
      auto note = [&](int p, double t) {
        const size_t q = static_cast<size_t>(p);
        if (first[q] == HUGE_VAL) {
          first[q] = t;
          return;
        }
        const double c = std::fabs(std::sin(t - first[q]));
        if (c > std::sin(5 * kPi / 180)) crossed[q] = 1;
      };
      for (const Line& L : lines) {
        if (out[static_cast<size_t>(L.from)] || out[static_cast<size_t>(L.to)]) continue;
        note(L.from, L.t);
        note(L.to, L.t);
      }
      for (size_t p = 0; p < np; ++p)
        if (first[p] != HUGE_VAL && !crossed[p] && !out[p]) out[p] = 1, dropped = true;
    }
    std::vector<Line> kept;
    for (const Line& L : lines)
      if (!out[static_cast<size_t>(L.from)] && !out[static_cast<size_t>(L.to)]) kept.push_back(L);
    if (Piece(g, grp, ori, kept, false, ploc, built) == PieceFailed) broken.emplace_back(gi, std::move(kept));
  }
  // a group whose bearings do not hold it as a whole: its rigid pieces, each a part of its own
  // (after the whole groups, which are kept first)
  for (const auto& [gi, kept] : broken)
    for (const std::vector<Line>& piece : RigidPieces(kept, np)) Piece(g, groups[gi], ori, piece, true, ploc, built);
  // each joined with the parts it reaches, and moved onto g
  for (size_t b : built) {
    if (stranded[b].dead) continue;
    const Stranded sp = stranded[b];
    Frame& f = scratch;
    const Frame::Mark start = f.Here();
    f.distances = false;
    for (size_t k = 0; k < sp.pts.size(); ++k) Set(f, sp.pts[k], sp.x[k], sp.y[k]);
    for (size_t k = 0; k < sp.sts.size(); ++k) SetOri(f, sp.sts[k], sp.ori[k]);
    JoinStranded(f, start, true);
    std::vector<int> reached;
    const bool j = JoinFrame(g, f, start, true, {}, false, reached);
    if (j) return true;
  }
  return false;
}

}  // namespace kv::gkf::place
