// The adjustment: the network (gkfnet.h) as unknowns and observation rows, Gauss-Newton with one
// of four solvers (gkfsolve.h), the datum of a free network and the statistics.
#include <Eigen/Dense>
#include <Eigen/Sparse>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "kvkiegy2/gkfmodel.h"
#include "kvkiegy2/gkfnet.h"
#include "kvkiegy2/gkfsolve.h"

namespace kv::gkf {

namespace {

// Dense methods serve up to these sizes; a bigger network goes to the sparse Cholesky.
constexpr int kDenseMaxUnknowns = 1500;
constexpr double kDenseMaxDesign = 6e6;  // rows × columns for svd and QR
// An a-posteriori m0 this many times the a-priori one after placing points that came without
// a position: the placement, not the observations, is to blame.
constexpr double kDoubtfulM0 = 100;
// Where the placement took choices that nothing decided, a tenth of that: a wrong combination
// of them can settle on a misfit far below the hundredfold that no combination tried improves.
constexpr double kDoubtfulChosenM0 = 10;
// How far (m) the points of a network adjusted without its worst observations may stand from
// where the whole adjusts for the two to count as one placement, a blunder's pull.
constexpr double kSameShape = 10;
// How far (m) a point placed with a choice taken the other way may stand from where the best
// placement put it and still not follow from that choice (the order of the steps moves it a
// little).
constexpr double kOtherSide = 0.01;
// The iterations an alternative that did not settle is given to show where it goes.
constexpr int kCheckIterations = 30;
// The choices of the best placement whose other side is adjusted again, longer, only to be
// compared (a larger network makes more of them); the rest are named by what they move.
constexpr int kChecked = 24;

// The unknowns that carry the direction a singular normal matrix does not see, largest share
// first: a few steps of inverse iteration on the normal matrix shifted by a trace of its
// diagonal, which any method can afford and which finds the same unknowns whichever method
// failed (reduced indices; empty when even that fails).
std::vector<int> WeakUnknowns(const SpMat& A) {
  const SpMat N = A.transpose() * A;
  const Eigen::Index n = N.cols();
  if (n == 0) return {};
  const Vec d = N.diagonal();
  const double big = std::max(d.maxCoeff(), 1e-300);
  std::vector<Eigen::Triplet<double>> tr;
  tr.reserve(static_cast<size_t>(n));
  for (Eigen::Index k = 0; k < n; ++k) tr.emplace_back(k, k, 1e-10 * std::max(d(k), big * 1e-6));
  SpMat S(n, n);
  S.setFromTriplets(tr.begin(), tr.end());
  Eigen::SimplicialLDLT<SpMat, Eigen::Lower, Eigen::AMDOrdering<int>> ldlt(N + S);
  if (ldlt.info() != Eigen::Success) return {};
  // a start that no motion of the network is orthogonal to
  Vec v(n);
  uint32_t seed = 12345;
  for (Eigen::Index k = 0; k < n; ++k) {
    seed = seed * 1664525u + 1013904223u;
    v(k) = 0.5 + static_cast<double>(seed >> 8) / 16777216.0;
  }
  for (int it = 0; it < 3; ++it) {
    v = ldlt.solve(v);
    const double nv = v.norm();
    if (!(nv > 0) || !std::isfinite(nv)) return {};
    v /= nv;
  }
  const double top = v.cwiseAbs().maxCoeff();
  std::vector<int> out;
  for (Eigen::Index k = 0; k < n; ++k)
    if (std::fabs(v(k)) >= 0.2 * top) out.push_back(static_cast<int>(k));
  std::stable_sort(out.begin(), out.end(), [&](int a, int b) { return std::fabs(v(a)) > std::fabs(v(b)); });
  return out;
}

}  // namespace

const char* AlgorithmName(int a) {
  switch (a) {
    case 1: return "Gram-Schmidt ortogonalizáció (QR)";
    case 2: return "Cholesky dekompozíció";
    case 3: return "ritka Cholesky (burkológörbe)";
    default: return "szinguláris érték dekompozíció";
  }
}

namespace {

// The least squares of net from its approximations (placed). ranked: the observations (indices
// of net.obs) with the largest standardized residuals, largest first (at most kRanked). May
// throw; false with r.Error set.
constexpr size_t kRanked = 5;
bool Solve(const TGkf& g, const TGkfAdjustOptions& opt, Net& net, TGkfAdjustResult& r, tcoordinates& c,
           tobservations& obs, std::vector<std::pair<double, int>>& ranked) {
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
    std::unordered_set<long long> lines;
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
      n11 += ax * ax;
      n12 += ax * ay;
      n22 += ay * ay;
      // the cut is that of the distinct lines: a sight measured again and again is one line
      double th = std::atan2(ay, ax);
      if (th < 0) th += kPi;
      if (th >= kPi) th -= kPi;
      if (!lines.insert(std::llround(th * 1e9)).second) continue;
      ++count;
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
    const Mat M0 = AG.transpose() * AG + scale * (Gf.transpose() * Gf);
    // scaled to a unit diagonal where a motion's terms are large: the lever arms of a far point
    // make them differ by many orders, and the small eigenvalues must not drown in the rounding
    // of the large (a motion the observations do not see keeps the common scale)
    Vec dsc = M0.diagonal();
    for (Eigen::Index k = 0; k < dsc.size(); ++k) dsc(k) = 1 / std::sqrt(std::max(dsc(k), scale));
    const Mat M = dsc.asDiagonal() * M0 * dsc.asDiagonal();
    Eigen::SelfAdjointEigenSolver<Mat> es(M);
    std::vector<Eigen::Index> nulls;
    for (Eigen::Index k = 0; k < es.eigenvalues().size(); ++k)
      if (es.eigenvalues()(k) < 1e-9) nulls.push_back(k);
    Mat Gn(n, static_cast<Eigen::Index>(nulls.size()));
    for (size_t k = 0; k < nulls.size(); ++k) {
      Vec v = dsc.asDiagonal() * es.eigenvectors().col(nulls[k]);
      v /= v.norm();
      Gn.col(static_cast<Eigen::Index>(k)) = Gk * v;
    }
    return Gn;
  };
  std::vector<char> constrainedRow(static_cast<size_t>(n), 0);
  for (const Pt& p : net.pts) {
    if (p.conXY) constrainedRow[static_cast<size_t>(p.ix)] = constrainedRow[static_cast<size_t>(p.iy)] = 1;
    if (p.conZ) constrainedRow[static_cast<size_t>(p.iz)] = 1;
  }

  SpMat A;
  Vec l;
  Mat Gn, B, K;
  std::vector<int> reducedOf(static_cast<size_t>(n));
  std::vector<int> fullOf;
  // What a singular normal matrix (reduced design Ar) leaves undetermined, named: the points (or
  // orientations) of its weak direction, the same for every method; the index the method
  // reported where that finds nothing.
  std::vector<int> ownerOf(static_cast<size_t>(n), -1);  // point of an unknown, or -2 - station
  for (size_t i = 0; i < net.pts.size(); ++i)
    for (int k : {net.pts[i].ix, net.pts[i].iy, net.pts[i].iz})
      if (k >= 0) ownerOf[static_cast<size_t>(k)] = static_cast<int>(i);
  for (size_t i = 0; i < net.sts.size(); ++i)
    if (net.sts[i].io >= 0) ownerOf[static_cast<size_t>(net.sts[i].io)] = -2 - static_cast<int>(i);
  auto singular = [&](const SpMat& Ar, int bad) {
    std::vector<int> weak = WeakUnknowns(Ar);
    if (weak.empty() && bad >= 0) weak.push_back(bad);
    std::vector<int> points, stations;
    bool onlyZ = true;
    for (int rk : weak) {
      const int k = fullOf[static_cast<size_t>(rk)];
      const int o = ownerOf[static_cast<size_t>(k)];
      if (o >= 0) {
        if (std::find(points.begin(), points.end(), o) == points.end()) points.push_back(o);
        onlyZ = onlyZ && net.pts[static_cast<size_t>(o)].iz == k;
      } else if (o <= -2 && std::find(stations.begin(), stations.end(), -2 - o) == stations.end()) {
        stations.push_back(-2 - o);
      }
    }
    std::string why;
    if (!points.empty()) {
      constexpr size_t kNamed = 8;
      std::string names;
      for (size_t i = 0; i < points.size() && i < kNamed; ++i)
        names += (i ? ", " : "") + net.pts[static_cast<size_t>(points[i])].id;
      if (points.size() > kNamed) names += " és további " + std::to_string(points.size() - kNamed);
      const Pt& first = net.pts[static_cast<size_t>(points[0])];
      std::string reason;
      if (onlyZ)
        reason = "a magasságmérései nem kötik adott magasságú ponthoz";
      else
        reason = pointReason(first, false);
      why = "A(z) " + names + " pont" + (onlyZ ? " magassága" : "") + " nem határozható meg" +
            (reason.empty() ? std::string() : ": " + reason);
    } else if (!stations.empty()) {
      why = "A(z) " + net.pts[static_cast<size_t>(net.sts[static_cast<size_t>(stations[0])].pt)].id +
            " álláspont tájékozása nem határozható meg";
    } else {
      why = "A normálegyenlet szinguláris";
    }
    return why + " (a hálózat nem egyenlíthető ki)";
  };
  std::unique_ptr<Solver> solver;
  const int maxIt = opt.MaxIterations ? opt.MaxIterations : 6;
  std::vector<double> shift(static_cast<size_t>(n), 0);
  double lastMax = 0;
  // converged: no correction above 0.1 µm, or above what the rounding of the largest
  // coordinate and of the longest sight leaves (a sight of thousands of kilometres)
  double biggest = 0, longest = 0;
  for (const Pt& p : net.pts) biggest = std::max({biggest, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
  for (const Ob& o : net.obs)
    if (o.kind != kHDiff) longest = std::max(longest, HorizDist(net, o));
  const double tolerance = 1e-7 + 4 * std::numeric_limits<double>::epsilon() * biggest + 2e-14 * longest;
  for (int it = 0; it < maxIt; ++it) {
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
    solver = MakeSolver(alg);
    if (m < nr) {
      r.Error = "Kevesebb a mérés (" + std::to_string(m) + "), mint az ismeretlen (" + std::to_string(nr) + ")";
      return false;
    }
    int bad = -1;
    if (!solver->Factor(Ar, bad)) {
      r.Error = singular(Ar, bad);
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
    // large residuals (a blunder, a sight of thousands of kilometres) make the corrections
    // shrink by a steady ratio only: converged too when what that ratio leaves is below 1 µm
    const double ratio = it > 0 && lastMax > 0 ? mx / lastMax : 1.0;
    lastMax = mx;
    r.iterations = it + 1;
    if (mx < tolerance || (ratio < 0.9 && mx * ratio / (1 - ratio) < 1e-6)) {
      r.converged = true;
      break;
    }
  }
  // the iterations asked for are all there is: a run that has not settled is no result
  if (!r.converged) {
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
      r.Error = singular(Ar, bad);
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
    // a face II zenith angle is shown as it was read: 360 - the face I value, residual turned
    const double fs = o.face2 ? -1.0 : 1.0;
    t.observed = o.face2 ? 360 - o.value : sn * o.value;
    if (sn < 0) {
      t.observed = std::fmod(t.observed, 360.0);
      if (t.observed < 0) t.observed += 360;
    }
    const bool ang = horiz || o.kind == kZAng;
    const double v = -sn * fs * l(i) * o.sigma;  // adjusted minus observed, m or rad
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
    const double ft = sn * fs * firstTerm[static_cast<size_t>(i)];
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
  // the observations that disagree most, for a misfit that is to be explained
  for (int i = 0; i < m; ++i) {
    const double qvv = 1 - qform[static_cast<size_t>(i)];
    const double w = opt.Covariances && qvv > 1e-8 ? std::fabs(l(i)) / std::sqrt(qvv) : std::fabs(l(i));
    ranked.emplace_back(w, i);
  }
  const size_t keep = std::min(kRanked, ranked.size());
  std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(keep), ranked.end(),
                    [](const auto& x, const auto& y) { return x.first > y.first; });
  ranked.resize(keep);
  r.ok = true;
  return true;
}


// One adjustment from one placement.
struct Try {
  Net net;
  TGkfAdjustResult r;
  tcoordinates c;
  tobservations o;
  std::vector<std::pair<double, int>> ranked;
  bool ok = false;
};

// quiet: a run that throws (two points placed on one spot) is a failed try, not a failed run.
// The choices flips with choice k taken the other way round as well (or no longer).
std::vector<int> Toggled(std::vector<int> flips, int k) {
  const auto at = std::find(flips.begin(), flips.end(), k);
  if (at != flips.end())
    flips.erase(at);
  else
    flips.push_back(k);
  return flips;
}

Try SolveFrom(const TGkf& g, const TGkfAdjustOptions& opt, Net net, const TGkfAdjustResult& r, bool quiet = false) {
  Try t;
  t.net = std::move(net);
  t.r = r;
  try {
    t.ok = Solve(g, opt, t.net, t.r, t.c, t.o, t.ranked);
  } catch (const std::runtime_error&) {
    if (!quiet) throw;
    t.ok = false;
  }
  return t;
}

// net without the observations drop (indices); a cov-mat block that loses one keeps its
// other observations uncorrelated.
Net Without(const Net& net, const std::vector<int>& drop) {
  Net out = net;
  std::vector<int> to(net.obs.size(), -1);
  std::vector<char> gone(net.obs.size(), 0);
  for (int i : drop) gone[static_cast<size_t>(i)] = 1;
  out.obs.clear();
  for (size_t i = 0; i < net.obs.size(); ++i)
    if (!gone[i]) {
      to[i] = static_cast<int>(out.obs.size());
      out.obs.push_back(net.obs[i]);
    }
  out.blocks.clear();
  for (const Block& b : net.blocks) {
    Block nb = b;
    bool whole = true;
    for (int& row : nb.rows) {
      row = to[static_cast<size_t>(row)];
      whole = whole && row >= 0;
    }
    if (whole) out.blocks.push_back(std::move(nb));
  }
  return out;
}

// The largest distance between the adjusted points of two runs, and the points that differ.
std::vector<int> Differ(const Net& a, const Net& b) {
  std::vector<int> out;
  for (size_t i = 0; i < a.pts.size(); ++i) {
    const Pt &p = a.pts[i], &q = b.pts[i];
    if (!(p.adjXY || p.adjZ)) continue;
    const double d = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
    if (!(d < 1e-3)) out.push_back(static_cast<int>(i));
  }
  return out;
}

// Where nothing but lengths, heights and zeniths holds the plan (no direction or angle tells
// left from right) and the fixed points lie on one line, the network mirrored about that line
// fits exactly as well as it stands. out: bare with the adjusted points of adjusted so
// mirrored, to be adjusted from there; false where the observations or the fixed points tell
// the sides apart, or where given approximate coordinates chose the side.
bool MirrorImage(const Net& bare, const Net& adjusted, Net& out) {
  if (bare.dim == 1) return false;
  for (const Ob& o : bare.obs)
    if (o.kind == kDir || o.kind == kAngle) return false;
  std::vector<int> fixed;
  bool any = false;
  for (size_t i = 0; i < bare.pts.size(); ++i) {
    const Pt& p = bare.pts[i];
    if (p.conXY) return false;  // a free datum: its own rules, not a line of fixed points
    if (p.fixXY && p.hasXY) fixed.push_back(static_cast<int>(i));
    if (p.adjXY && p.observed) {
      if (p.hasXY) return false;
      any = true;
    }
  }
  if (!any || fixed.size() < 2) return false;
  const Pt& a = bare.pts[static_cast<size_t>(fixed[0])];
  double ux = 0, uy = 0, len = 0;
  for (int i : fixed) {
    const Pt& b = bare.pts[static_cast<size_t>(i)];
    const double d = std::hypot(b.x - a.x, b.y - a.y);
    if (d > len) len = d, ux = (b.x - a.x) / d, uy = (b.y - a.y) / d;
  }
  if (!(len > 1e-3)) return false;
  for (int i : fixed) {
    const Pt& b = bare.pts[static_cast<size_t>(i)];
    if (std::fabs(-(b.x - a.x) * uy + (b.y - a.y) * ux) > 1e-3) return false;
  }
  out = bare;
  for (size_t i = 0; i < out.pts.size(); ++i) {
    Pt& q = out.pts[i];
    const Pt& p = adjusted.pts[i];
    q.z = p.z, q.hasZ = p.hasZ, q.adjZ = p.adjZ;
    if (!(q.adjXY && q.observed)) continue;
    const double dx = p.x - a.x, dy = p.y - a.y, along = dx * ux + dy * uy;
    q.x = a.x + 2 * along * ux - dx;
    q.y = a.y + 2 * along * uy - dy;
    q.hasXY = true;
  }
  return true;
}

// Two m0 that the observations cannot tell apart.
bool Equal(double a, double b, double sigma) {
  return std::fabs(a - b) <= 1e-6 * std::max(a, b) + 1e-9 * sigma;
}

}  // namespace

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
  // the points the placement gives a position (or a height) they did not come with
  std::vector<char> placed(net.pts.size(), 0);
  for (size_t i = 0; i < net.pts.size(); ++i) {
    const Pt& p = net.pts[i];
    placed[i] = p.observed && ((p.adjXY && !p.hasXY) || (p.adjZ && !p.hasZ));
  }
  // the caller's say whether to go on, kept once it said no (every later step then stops short)
  bool stopped = false;
  const std::function<bool()> proceed = [&] {
    if (!stopped && opt.Proceed && !opt.Proceed()) stopped = true;
    return !stopped;
  };
  net.proceed = &proceed;
  auto halt = [&] {
    r.Error = kStoppedText;
    r.ok = false;
    return false;
  };
  const Net bare = net;
  Choices choices;
  // the choices the first placement is made with: none, unless that leaves points without a place
  std::vector<int> baseFlips;
  {
    const TGkfAdjustResult before = r;
    if (!PlaceApproximate(net, r, &choices)) {
      if (stopped) return halt();
      // a choice taken the wrong way can leave what follows it without a place (a frame that
      // then fits nowhere): the other side of each, and of all together, until one places;
      // only with few enough choices that each is then tried alone about it as well
      constexpr size_t kFirst = 12;
      if (choices.made.empty() || choices.made.size() > kFirst) return false;
      std::vector<std::vector<int>> sets;
      for (size_t k = 0; k < choices.made.size() && k < kFirst; ++k) sets.push_back({static_cast<int>(k)});
      if (choices.made.size() > 1) {
        sets.emplace_back();
        for (size_t k = 0; k < choices.made.size(); ++k) sets.back().push_back(static_cast<int>(k));
      }
      bool found = false;
      for (const std::vector<int>& flips : sets) {
        Net other = bare;
        TGkfAdjustResult ro = before;
        Choices ch;
        ch.flips = flips;
        if (!PlaceApproximate(other, ro, &ch)) {
          if (stopped) return halt();
          continue;
        }
        net = std::move(other);
        r = std::move(ro);
        choices = std::move(ch);
        baseFlips = flips;
        found = true;
        break;
      }
      if (!found) return false;
    }
  }
  const TGkfAdjustResult placedR = r;
  Try best = SolveFrom(g, opt, net, placedR);
  double betterM0 = -1;  // an alternative adjusted only to be compared that fits better
  // a choice nothing decided: the other side of each alone and of all together, the best fit kept
  if (!choices.made.empty()) {
    constexpr size_t kAlone = 12;
    std::vector<std::vector<int>> sets;
    // each set the other way from the first placement's choices
    auto from = [&](const std::vector<int>& ks) {
      std::vector<int> flips = baseFlips;
      for (int k : ks) flips = Toggled(flips, k);
      return flips;
    };
    for (size_t k = 0; k < choices.made.size() && k < kAlone; ++k) sets.push_back(from({static_cast<int>(k)}));
    if (choices.made.size() > 1) {
      std::vector<int> all;
      for (size_t k = 0; k < choices.made.size(); ++k) all.push_back(static_cast<int>(k));
      sets.push_back(from(all));
    }
    // a few choices in a small network: every pair too (a part may follow from two of them)
    if (choices.made.size() > 2 && choices.made.size() <= 6 && net.pts.size() <= 500)
      for (size_t a = 0; a < choices.made.size(); ++a)
        for (size_t b = a + 1; b < choices.made.size(); ++b)
          sets.push_back(from({static_cast<int>(a), static_cast<int>(b)}));
    std::vector<Try> tries;
    std::vector<std::vector<int>> triedFlips;  // of each try; bestFlips: of best
    std::vector<int> bestFlips = baseFlips;
    std::vector<int> bestMade = choices.made;  // the choices the best's placement made
    std::set<std::vector<int>> seen;           // every set of flips placed, sorted
    // the placements whose adjustment failed, by their flips: where they placed each point
    std::map<std::vector<int>, std::vector<std::array<double, 3>>> unadjusted;
    const int maxIt = opt.MaxIterations ? opt.MaxIterations : 6;
    std::vector<int> firstKey = baseFlips;
    std::sort(firstKey.begin(), firstKey.end());
    seen.insert(firstKey);  // the first placement
    if (!best.ok && !best.r.converged && best.r.iterations >= maxIt) {
      std::vector<std::array<double, 3>> at;
      for (const Pt& q : net.pts) at.push_back({q.x, q.y, q.z});
      unadjusted.emplace(firstKey, std::move(at));
    }
    auto attempt = [&](const std::vector<int>& flips) {
      if (!proceed()) return;
      std::vector<int> key = flips;
      std::sort(key.begin(), key.end());
      seen.insert(key);
      Net other = bare;
      TGkfAdjustResult ro = placedR;
      ro.undecided.clear();
      Choices ch;
      ch.flips = flips;
      if (!PlaceApproximate(other, ro, &ch)) return;  // the other side leads to no placement
      std::vector<std::array<double, 3>> at;
      for (const Pt& q : other.pts) at.push_back({q.x, q.y, q.z});
      Try t = SolveFrom(g, opt, std::move(other), ro, true);
      if (!t.ok && !t.r.converged && t.r.iterations >= maxIt) unadjusted.emplace(std::move(key), std::move(at));
      // a placement that left the network another shape of unknowns (a datum it does not
      // have) is no alternative
      if (t.ok && (!best.ok || (t.r.dof == best.r.dof && t.r.unknowns == best.r.unknowns))) {
        tries.push_back(std::move(t));
        triedFlips.push_back(flips);
        if (!best.ok || tries.back().r.m0 < best.r.m0 * (1 - 1e-9) - 1e-12) {
          std::swap(best, tries.back());
          std::swap(bestFlips, triedFlips.back());
          bestMade = ch.made;
        }
      }
    };
    for (const std::vector<int>& flips : sets) attempt(flips);
    // a best that took some choice the other way placed what follows it anew, and made choices
    // of its own there that the first placement never offered (a side that leads elsewhere, a
    // fold of a frame that now hinges otherwise): each of those the other way too, around the
    // best, for as long as the best moves (a twin that fits as well is found so, and named)
    const int budget = std::min(48, static_cast<int>(60000 / std::max<size_t>(net.pts.size(), 1)));
    int spentAround = 0;
    for (int round = 0; round < 3 && best.ok && !bestFlips.empty(); ++round) {
      const std::vector<int> around = bestFlips;
      const size_t made = bestMade.size();
      for (size_t k = 0; k < made && k < kAlone && spentAround < budget; ++k) {
        const std::vector<int> flips = Toggled(around, static_cast<int>(k));
        std::vector<int> key = flips;
        std::sort(key.begin(), key.end());
        if (seen.count(key)) continue;
        ++spentAround;
        attempt(flips);
      }
      if (bestFlips == around) break;
    }
    // a fit the m0 test refuses may rest on several choices taken wrongly together: the other
    // side of each added to the best in turn, kept where it fits better, for a few rounds
    // (fewer tries, the larger the network)
    int spent = 0;
    for (int round = 0; round < 3 && best.ok && best.r.dof > 0 && best.r.testValue > best.r.testHigh; ++round) {
      bool better = false;
      for (size_t k = 0; k < choices.made.size() && k < 24 && spent < budget; ++k) {
        const std::vector<int> flips = Toggled(bestFlips, static_cast<int>(k));
        std::vector<int> key = flips;
        std::sort(key.begin(), key.end());
        if (seen.count(key)) continue;  // tried above
        const double before = best.r.m0;
        ++spent;
        attempt(flips);
        better = better || best.r.m0 < before;
      }
      if (!better) break;
    }
    if (best.ok) {
      std::vector<char> named(net.pts.size(), 0);
      bool compared = false, checked = false;
      auto compare = [&](const Try& t) {
        checked = true;
        if (t.r.m0 < best.r.m0 && !Equal(best.r.m0, t.r.m0, g.sigma_apr))
          betterM0 = betterM0 < 0 ? t.r.m0 : std::min(betterM0, t.r.m0);
        const std::vector<int> moved = Differ(best.net, t.net);
        if (moved.empty()) return;
        compared = true;
        for (int p : moved) named[static_cast<size_t>(p)] = 1;
        if (best.r.alternativeM0 < 0 || t.r.m0 < best.r.alternativeM0) best.r.alternativeM0 = t.r.m0;
        best.r.equallyGood = best.r.equallyGood || Equal(best.r.m0, t.r.m0, g.sigma_apr);
      };
      for (const Try& t : tries)
        if (t.ok) compare(t);  // not the first placement, where it failed
      // a choice of the best whose other side placed the network but did not settle in the
      // iterations asked for: adjusted again with more of them, only to see where it goes (never
      // the result: a long run may end on a worse fit). Where it settles, it is compared as
      // the others; where it does not, the other placement stays open and what that side moves
      // stays named (a choice never tried, its own point).
      std::vector<char> open(net.pts.size(), 0);
      int checks = 0;
      for (size_t k = 0; k < bestMade.size() && proceed(); ++k) {
        std::vector<int> flips = bestFlips;
        const auto at = std::find(flips.begin(), flips.end(), static_cast<int>(k));
        if (at != flips.end())
          flips.erase(at);
        else
          flips.push_back(static_cast<int>(k));
        std::sort(flips.begin(), flips.end());
        if (!seen.count(flips)) {
          open[static_cast<size_t>(bestMade[k])] = 1;
          continue;
        }
        const auto it = unadjusted.find(flips);
        if (it == unadjusted.end()) continue;
        auto moves = [&] {  // what the other side moved in its placement
          for (size_t p = 0; p < net.pts.size(); ++p) {
            const Pt& q = best.net.pts[p];
            if (!placed[p] || !(q.adjXY || q.adjZ)) continue;
            const std::array<double, 3>& o = it->second[p];
            const double d = std::sqrt((q.x0 - o[0]) * (q.x0 - o[0]) + (q.y0 - o[1]) * (q.y0 - o[1]) + (q.z0 - o[2]) * (q.z0 - o[2]));
            if (!(d < kOtherSide)) open[p] = 1;
          }
        };
        Net other = bare;
        TGkfAdjustResult ro = placedR;
        ro.undecided.clear();
        Choices ch;
        ch.flips = flips;
        if (++checks > kChecked) {
          moves();
        } else if (PlaceApproximate(other, ro, &ch)) {
          TGkfAdjustOptions longer = opt;
          const int check = std::max(kCheckIterations, maxIt);
          longer.MaxIterations = static_cast<uint8_t>(check);
          const Try t = SolveFrom(g, longer, std::move(other), ro, true);
          if (t.ok) {
            if (t.r.dof == best.r.dof && t.r.unknowns == best.r.unknowns) compare(t);
            continue;
          }
          if (!t.r.converged && t.r.iterations >= check) moves();  // else no placement to adjust
        }
      }
      // the whole network mirrored about its line of fixed points is a twin no choice need
      // reach (each crossing's other side may lead elsewhere first)
      Net image;
      if (MirrorImage(bare, best.net, image)) {
        const Try t = SolveFrom(g, opt, std::move(image), placedR, true);
        if (t.ok && t.r.dof == best.r.dof && t.r.unknowns == best.r.unknowns) compare(t);
      }
      if (compared || checked || !tries.empty()) {
        best.r.undecided.clear();
        for (size_t p = 0; p < named.size(); ++p)
          if (named[p]) best.r.undecided.push_back(best.net.pts[p].id);
      }
      for (size_t p = 0; p < open.size(); ++p) {
        if (!open[p] || named[p]) continue;
        const std::string& id = best.net.pts[p].id;
        if (std::find(best.r.undecided.begin(), best.r.undecided.end(), id) == best.r.undecided.end())
          best.r.undecided.push_back(id);
        best.r.unadjusted.push_back(id);
      }
    }
  }
  if (stopped) return halt();
  // A misfit a hundred times the expected one after placing points: the placement, or a
  // blunder among the observations? The worst observation left out (up to three in turn), the
  // points placed anew: where the rest then fits, the placement is sound and the misfit is the
  // observations' (the better of the two placements is the result, the worst observations
  // named); where it does not, the placement is doubtful.
  bool anyPlaced = false;
  for (char p : placed) anyPlaced = anyPlaced || p;
  const double doubtful = choices.made.empty() ? kDoubtfulM0 : kDoubtfulChosenM0;
  auto gross = [&](const Try& t) { return t.ok && t.r.dof > 0 && t.r.m0 > doubtful * g.sigma_apr; };
  if (anyPlaced && gross(best)) {
    std::vector<int> dropped;
    bool sound = false;
    for (int round = 0; round < 3 && !sound && proceed(); ++round) {
      int worst = -1;
      for (const auto& [w, i] : best.ranked)
        if (std::find(dropped.begin(), dropped.end(), i) == dropped.end()) {
          worst = i;
          break;
        }
      if (worst < 0) break;
      dropped.push_back(worst);
      Net reduced = Without(bare, dropped);
      TGkfAdjustResult rr = placedR;
      Choices none;
      if (!PlaceApproximate(reduced, rr, &none)) break;
      Net full = bare;
      for (size_t p = 0; p < full.pts.size(); ++p) {
        Pt &q = full.pts[p], &s = reduced.pts[p];
        q.x = s.x, q.y = s.y, q.z = s.z;
        q.hasXY = s.hasXY, q.hasZ = s.hasZ, q.adjZ = s.adjZ;
      }
      for (size_t k = 0; k < full.sts.size(); ++k) {
        full.sts[k].ori = reduced.sts[k].ori;
        full.sts[k].hasOri = reduced.sts[k].hasOri;
      }
      const Try rest = SolveFrom(g, opt, std::move(reduced), rr, true);
      Try again = SolveFrom(g, opt, std::move(full), placedR, true);
      if (again.ok && again.r.m0 < best.r.m0 * (1 - 1e-6)) {
        again.r.undecided = best.r.undecided;
        again.r.alternativeM0 = best.r.alternativeM0;
        again.r.equallyGood = best.r.equallyGood;
        again.r.unadjusted = best.r.unadjusted;
        std::swap(best, again);
      }
      // where choices were taken, a rest that takes choices again may fit only by bending where
      // the full network cannot (its points far from where the whole adjusts): no proof of a
      // blunder
      bool same = true;
      if (rest.ok && !choices.made.empty() && !none.made.empty())
        for (size_t p = 0; p < best.net.pts.size() && same; ++p) {
          const Pt &a = best.net.pts[p], &b = rest.net.pts[p];
          if (a.adjXY || a.adjZ) same = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z)) < kSameShape;
        }
      sound = rest.ok && !gross(rest) && same;
    }
    if (sound) {
      for (const auto& [w, i] : best.ranked) {
        const Ob& o = best.net.obs[static_cast<size_t>(i)];
        char buf[64];
        std::snprintf(buf, sizeof buf, " (%.1f)", w);
        std::string ends = best.net.pts[static_cast<size_t>(o.from)].id + " - " + best.net.pts[static_cast<size_t>(o.to)].id;
        if (o.to2 >= 0) ends += " - " + best.net.pts[static_cast<size_t>(o.to2)].id;
        best.r.suspects.push_back(ends + " " + KindName(o.kind) + buf);
        if (best.r.suspects.size() >= 3) break;
      }
    } else {
      // nothing of this is a result: named by their corrections from where they were placed
      std::vector<std::pair<double, int>> moved;
      for (size_t i = 0; i < best.net.pts.size(); ++i) {
        if (!placed[i]) continue;
        const Pt& p = best.net.pts[i];
        moved.emplace_back(std::sqrt((p.x - p.x0) * (p.x - p.x0) + (p.y - p.y0) * (p.y - p.y0) + (p.z - p.z0) * (p.z - p.z0)),
                           static_cast<int>(i));
      }
      std::stable_sort(moved.begin(), moved.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      constexpr size_t kNamed = 5;
      std::string names;
      for (size_t k = 0; k < moved.size() && k < kNamed; ++k) {
        char buf[64];
        std::snprintf(buf, sizeof buf, " (%.3f m)", moved[k].first);
        names += (k ? ", " : "") + best.net.pts[static_cast<size_t>(moved[k].second)].id + buf;
        best.r.doubtfulPoints.push_back(best.net.pts[static_cast<size_t>(moved[k].second)].id);
      }
      char buf[200];
      std::snprintf(buf, sizeof buf,
                    "A koordináták nélküli pontok elhelyezése kétséges: az utólagos középhiba (%.3f) több mint "
                    "%.0f-szorosa az előzetesnek (%.3f). A legnagyobb javítást kapott pontok: ",
                    best.r.m0, doubtful, g.sigma_apr);
      best.r.Error = buf + names;
      best.r.doubtful = true;
      best.r.ok = false;
    }
  }
  // a geometry that fails where the placement put the points (rays that cut at nothing, a
  // part that turns freely) says as much of the placement as of the network: said so
  if (!best.ok && anyPlaced) {
    std::string& e = best.r.Error;
    bool atPlaced = e.find("szinguláris") != std::string::npos;
    // a point the geometry leaves open where the placement put it (rays that cut at nothing, a
    // direction nothing fixes), not where the surveyor did, and not for want of observations
    if (e.rfind("A(z) ", 0) == 0 && e.find("nem határozható meg") != std::string::npos &&
        e.find("túl kevés mérés") == std::string::npos) {
      const size_t end = std::min(e.find(", "), e.find(" pont"));
      const auto it = end == std::string::npos ? best.net.byId.end() : best.net.byId.find(e.substr(5, end - 5));
      atPlaced = it != best.net.byId.end() && placed[static_cast<size_t>(it->second)];
    }
    bool anyFixed = false;
    for (const Pt& p : best.net.pts) anyFixed = anyFixed || p.fixXY || p.fixZ;
    if (anyFixed && e.find("nem meghatározott") != std::string::npos)
      e = "A koordináták nélküli pontok elhelyezése kétséges: a kiszámított helyükön a hálózat egy része szabadon "
          "elmozdulhat";
    else if (atPlaced)
      e = "A koordináták nélküli pontok elhelyezése kétséges (a kiszámított helyükön: " + e + ")";
    // a run that did not settle from where the points were placed: the points that moved the
    // most are where approximate coordinates of the surveyor's would help most
    if (!best.r.converged && e.rfind("A kiegyenlítés ", 0) == 0) {
      std::vector<std::pair<double, int>> moved;
      for (size_t i = 0; i < best.net.pts.size(); ++i) {
        if (!placed[i]) continue;
        const Pt& p = best.net.pts[i];
        const double d = std::sqrt((p.x - p.x0) * (p.x - p.x0) + (p.y - p.y0) * (p.y - p.y0) + (p.z - p.z0) * (p.z - p.z0));
        if (d > 0) moved.emplace_back(d, static_cast<int>(i));
      }
      std::stable_sort(moved.begin(), moved.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
      std::string names;
      for (size_t k = 0; k < moved.size() && k < 5; ++k) {
        char buf[64];
        std::snprintf(buf, sizeof buf, " (%.3f m)", moved[k].first);
        names += (k ? ", " : "") + best.net.pts[static_cast<size_t>(moved[k].second)].id + buf;
      }
      if (!names.empty()) e += ". A koordináták nélküli pontok közül a kiszámított helyükről legtöbbet mozdultak: " + names;
    }
  }
  // the best of the placements adjusted as asked is no best fit where one adjusted longer fits
  // better: neither is a result
  if (best.ok && best.r.ok && betterM0 >= 0 && betterM0 < best.r.m0 && !Equal(best.r.m0, betterM0, g.sigma_apr)) {
    char buf[240];
    std::snprintf(buf, sizeof buf,
                  "A koordináták nélküli pontok elhelyezése kétséges: egy másik elhelyezés csak több iterációval "
                  "konvergál, de jobban illeszkedik (m0 %.3f), mint a kiegyenlítésé (%.3f)",
                  betterM0, best.r.m0);
    best.r.Error = buf;
    best.r.doubtful = true;
    best.r.ok = false;
  }
  // a placement reached only by taking some choice the other way from the first one, which left
  // points without a place: a fit the test refuses is then as likely a choice that no
  // observation showed as a blunder, and is no result
  if (best.ok && best.r.ok && !baseFlips.empty() && best.r.dof > 0 && best.r.testValue > best.r.testHigh) {
    char buf[320];
    std::snprintf(buf, sizeof buf,
                  "A koordináták nélküli pontok elhelyezése kétséges: az első elhelyezés nem minden pontot helyezett "
                  "el, a választás másik oldaláról számított elhelyezés kiegyenlítése pedig nem felel meg a "
                  "próbának (m0 %.3f, az előzetes %.3f)",
                  best.r.m0, g.sigma_apr);
    best.r.Error = buf;
    best.r.doubtful = true;
    best.r.ok = false;
  }
  if (stopped) return halt();
  r = std::move(best.r);
  c = std::move(best.c);
  obs = std::move(best.o);
  return r.ok;
}

}  // namespace kv::gkf
