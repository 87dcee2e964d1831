// A part placed in a frame of its own moved onto the placed points by the similarity that fits
// every observation between the two: distances, directions of oriented stations on either
// side, directions of a set whose orientation is not known (its orientation one more unknown),
// angles, and the points both frames hold. Not linear in the turn, so a small least squares
// (damped Gauss-Newton) is started from every twelfth of a full turn, and from the mirror image
// where the part's shape came from distances alone; the distinct answers that fit are kept.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "kvkiegy2/gkfnet.h"
#include "kvkiegy2/gkfplace_internal.h"

namespace kv::gkf {

namespace {

double WrapPi(double a) {  // to (-pi, pi]
  a = std::fmod(a, 2 * kPi);
  if (a <= -kPi) a += 2 * kPi;
  if (a > kPi) a -= 2 * kPi;
  return a;
}

struct Fitter {
  const JoinProblem& p;
  bool mirror = false;
  bool scaled = true;
  int nBase = 0;               // tx, ty, turn (and the log of the scale)
  std::vector<int> freeCol;    // column of each free orientation, -1: not used
  std::vector<char> condUsed;  // conditions taken
  int np = 0;
  double cax = 0, cay = 0, cbx = 0, cby = 0;
  mutable double turnAt = HUGE_VAL, logAt = HUGE_VAL, cosAt = 1, sinAt = 0;

  explicit Fitter(const JoinProblem& pr) : p(pr) {}

  // Position of end e under parameters x, and its derivative by the similarity's parameters.
  void End(const Eigen::VectorXd& x, int e, double& px, double& py, double d[2][4]) const {
    const JoinEnd& j = p.ends[static_cast<size_t>(e)];
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 4; ++c) d[r][c] = 0;
    if (!j.moves) {
      px = j.x, py = j.y;
      return;
    }
    const double u = j.x - cax, v = (mirror ? -j.y : j.y) - cay;
    if (x(2) != turnAt || x(3) != logAt) {  // the same parameters for every end of an evaluation
      turnAt = x(2), logAt = x(3);
      const double s = scaled ? 1.0 : std::exp(x(3));
      cosAt = std::cos(x(2)) * s, sinAt = std::sin(x(2)) * s;
    }
    const double c = cosAt, sn = sinAt;
    const double ru = c * u - sn * v, rv = sn * u + c * v;
    px = cbx + x(0) + ru, py = cby + x(1) + rv;
    d[0][0] = 1, d[1][1] = 1;
    d[0][2] = -rv, d[1][2] = ru;
    d[0][3] = ru, d[1][3] = rv;
  }

  double Ori(const Eigen::VectorXd& x, int k, double g[8], int idx[8], int& n) const {
    const JoinOri& o = p.oris[static_cast<size_t>(k)];
    if (o.how == JoinOri::Fixed) return o.value;
    if (o.how == JoinOri::Turns) {
      idx[n] = 2, g[n] = 1, ++n;
      return o.value + x(2);
    }
    const int c = freeCol[static_cast<size_t>(k)];
    idx[n] = c, g[n] = 1, ++n;
    return x(c);
  }

  // Residuals over their deviations and their rows (derivatives of the residual).
  double Eval(const Eigen::VectorXd& x, Eigen::VectorXd* r, Eigen::MatrixXd* J) const {
    int row = 0;
    double cost = 0;
    if (J) J->setZero();  // at once: a row of a column-major matrix is strided
    auto put = [&](double res, const int* idx, const double* g, int n) {
      if (r) (*r)(row) = res;
      if (J)
        for (int k = 0; k < n; ++k) (*J)(row, idx[k]) += g[k];
      cost += res * res;
      ++row;
    };
    for (size_t i = 0; i < p.conds.size(); ++i) {
      if (!condUsed[i]) continue;
      const JoinCond& c = p.conds[i];
      double ax, ay, bx, by, da[2][4], db[2][4];
      End(x, c.a, ax, ay, da);
      int idx[16];
      double g[16];
      int n = 0;
      auto addPos = [&](const double d[2][4], double gx, double gy) {
        for (int k = 0; k < nBase; ++k) {
          const double v = gx * d[0][k] + gy * d[1][k];
          if (v != 0) idx[n] = k, g[n] = v, ++n;
        }
      };
      if (c.type == JoinCond::Same) {
        End(x, c.b, bx, by, db);
        // b - a: the fixed end minus the moved one
        n = 0;
        addPos(da, -1 / c.sigma, 0);
        addPos(db, 1 / c.sigma, 0);
        put((bx - ax) / c.sigma, idx, g, n);
        n = 0;
        addPos(da, 0, -1 / c.sigma);
        addPos(db, 0, 1 / c.sigma);
        put((by - ay) / c.sigma, idx, g, n);
        continue;
      }
      End(x, c.b, bx, by, db);
      if (c.type == JoinCond::Dist) {
        // sqrt, not hypot: lengths in metres neither overflow nor underflow, and the fit asks this
        // of every condition at every step of every start
        const double dx = bx - ax, dy = by - ay, d = std::sqrt(dx * dx + dy * dy);
        if (d < 1e-12) {
          put(c.value / c.sigma, idx, g, 0);
          continue;
        }
        // residual value - d: derivative -(u . (db - da))
        const double ux = dx / d / c.sigma, uy = dy / d / c.sigma;
        addPos(db, -ux, -uy);
        addPos(da, ux, uy);
        put((c.value - d) / c.sigma, idx, g, n);
      } else if (c.type == JoinCond::Dir) {
        const double dx = bx - ax, dy = by - ay, d2 = dx * dx + dy * dy;
        if (d2 < 1e-24) {
          put(0, idx, g, 0);
          continue;
        }
        // residual value + ori - bearing
        double og[8];
        int oi[8], on = 0;
        const double ori = Ori(x, c.ori, og, oi, on);
        const double res = WrapPi(c.value + ori - std::atan2(dy, dx));
        const double kx = -dy / d2 / c.sigma, ky = dx / d2 / c.sigma;  // bearing by b
        addPos(db, -kx, -ky);
        addPos(da, kx, ky);
        for (int k = 0; k < on; ++k) idx[n] = oi[k], g[n] = og[k] / c.sigma, ++n;
        put(res / c.sigma, idx, g, n);
      } else {  // Angle at a from b to c: value - (bearing(a, c) - bearing(a, b))
        double cx, cy, dc[2][4];
        End(x, c.c, cx, cy, dc);
        const double ex = bx - ax, ey = by - ay, fx = cx - ax, fy = cy - ay;
        const double e2 = ex * ex + ey * ey, f2 = fx * fx + fy * fy;
        if (e2 < 1e-24 || f2 < 1e-24) {
          put(0, idx, g, 0);
          continue;
        }
        const double res = WrapPi(c.value - (std::atan2(fy, fx) - std::atan2(ey, ex)));
        const double kfx = -fy / f2 / c.sigma, kfy = fx / f2 / c.sigma, kex = -ey / e2 / c.sigma,
                     key = ex / e2 / c.sigma;
        addPos(dc, -kfx, -kfy);
        addPos(db, kex, key);
        addPos(da, kfx - kex, kfy - key);
        put(res / c.sigma, idx, g, n);
      }
    }
    return cost;
  }

  // The mean length of the sights at x (fallback where there is none).
  double MeanSight(const Eigen::VectorXd& x, double fallback) const {
    double sum = 0;
    int n = 0;
    for (size_t i = 0; i < p.conds.size(); ++i) {
      const JoinCond& c = p.conds[i];
      if (!condUsed[i] || c.type == JoinCond::Same) continue;
      double ax, ay, bx, by, d[2][4];
      End(x, c.a, ax, ay, d);
      End(x, c.b, bx, by, d);
      sum += std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
      ++n;
    }
    return n && sum > 0 ? sum / n : fallback;
  }

  // The largest misfit as a part of its sight: angles and directions in radians, distances
  // over their length, a shared point over the mean sight; r holds the residuals of Eval.
  double Misfit(const Eigen::VectorXd& r, double sight) const {
    double worst = 0;
    int row = 0;
    for (size_t i = 0; i < p.conds.size(); ++i) {
      if (!condUsed[i]) continue;
      const JoinCond& c = p.conds[i];
      if (c.type == JoinCond::Same) {
        worst = std::max(worst, std::hypot(r(row), r(row + 1)) * c.sigma / sight);
        row += 2;
        continue;
      }
      const double raw = std::fabs(r(row++)) * c.sigma;
      worst = std::max(worst, c.type == JoinCond::Dist ? raw / std::max(c.value, 1e-9) : raw);
    }
    return worst;
  }

  int Rows() const {
    int m = 0;
    for (size_t i = 0; i < p.conds.size(); ++i)
      if (condUsed[i]) m += p.conds[i].type == JoinCond::Same ? 2 : 1;
    return m;
  }

  // Free orientations from the positions the parameters give: the mean of bearing - direction.
  void StartOris(Eigen::VectorXd& x) const {
    std::vector<double> sx(p.oris.size(), 0), sy(p.oris.size(), 0);
    for (size_t i = 0; i < p.conds.size(); ++i) {
      const JoinCond& c = p.conds[i];
      if (!condUsed[i] || c.type != JoinCond::Dir || freeCol[static_cast<size_t>(c.ori)] < 0) continue;
      double ax, ay, bx, by, d[2][4];
      End(x, c.a, ax, ay, d);
      End(x, c.b, bx, by, d);
      const double w = std::atan2(by - ay, bx - ax) - c.value;
      sx[static_cast<size_t>(c.ori)] += std::cos(w);
      sy[static_cast<size_t>(c.ori)] += std::sin(w);
    }
    for (size_t k = 0; k < p.oris.size(); ++k)
      if (freeCol[k] >= 0) x(freeCol[k]) = std::atan2(sy[k], sx[k]);
  }

  // Damped Gauss-Newton from x; the cost reached.
  double Solve(Eigen::VectorXd& x, bool& ok) const {
    const int m = Rows();
    Eigen::VectorXd r(m), r2(m);
    Eigen::MatrixXd J(m, np);
    double cost = Eval(x, &r, &J);
    double mu = 1e-3;
    ok = false;
    for (int it = 0; it < 60; ++it) {
      const Eigen::MatrixXd N = J.transpose() * J;
      const Eigen::VectorXd b = J.transpose() * r;
      bool stepped = false;
      for (int tries = 0; tries < 12; ++tries) {
        Eigen::MatrixXd Nd = N;
        for (int k = 0; k < np; ++k) Nd(k, k) += mu * std::max(N(k, k), 1e-12);
        const Eigen::VectorXd dx = Nd.ldlt().solve(b);
        if (!dx.allFinite()) return HUGE_VAL;
        // rows are residuals, so the step that lowers them is +dx of -J: J holds d(res)/dx
        const Eigen::VectorXd xn = x - dx;
        const double c2 = Eval(xn, nullptr, nullptr);
        if (c2 <= cost) {
          const double gain = cost - c2;
          x = xn;
          cost = Eval(x, &r, &J);
          mu = std::max(mu / 10, 1e-12);
          stepped = true;
          if (gain <= 1e-12 * (1 + cost)) {
            ok = true;
            return cost;
          }
          break;
        }
        mu *= 10;
      }
      if (!stepped) {
        ok = true;  // no step lowers the cost: at a minimum, within rounding
        return cost;
      }
    }
    ok = true;
    return cost;
  }
};

}  // namespace

std::vector<JoinFit> FitJoin(const JoinProblem& prob) {
  std::vector<JoinFit> out;
  Fitter f(prob);
  f.scaled = prob.scaled;
  f.nBase = prob.scaled ? 3 : 4;
  // free orientations take part with two or more of their directions
  std::vector<int> count(prob.oris.size(), 0);
  for (const JoinCond& c : prob.conds)
    if (c.type == JoinCond::Dir && prob.oris[static_cast<size_t>(c.ori)].how == JoinOri::Free) ++count[static_cast<size_t>(c.ori)];
  f.freeCol.assign(prob.oris.size(), -1);
  f.np = 4;  // the scale's column stays (unused where the scale is fixed) so columns keep their place
  for (size_t k = 0; k < prob.oris.size(); ++k)
    if (prob.oris[k].how == JoinOri::Free && count[k] >= 2) f.freeCol[k] = f.np++;
  f.condUsed.assign(prob.conds.size(), 0);
  bool anyMoving = false, anyFixed = false, turns = false;
  for (size_t i = 0; i < prob.conds.size(); ++i) {
    const JoinCond& c = prob.conds[i];
    if (!(c.sigma > 0)) continue;
    if (c.type == JoinCond::Dir) {
      const JoinOri& o = prob.oris[static_cast<size_t>(c.ori)];
      if (o.how == JoinOri::Free && f.freeCol[static_cast<size_t>(c.ori)] < 0) continue;
      turns = turns || o.how == JoinOri::Turns;
    }
    f.condUsed[i] = 1;
    for (int e : {c.a, c.b, c.c}) {
      if (e < 0) continue;
      (prob.ends[static_cast<size_t>(e)].moves ? anyMoving : anyFixed) = true;
    }
  }
  if (!anyMoving || !anyFixed) return out;
  const int m = f.Rows();
  const int unknowns = f.nBase + (f.np - 4);
  // Without redundancy nothing checks the answer, which is then taken only where it is the one
  // answer there is: the conditions linear in the shift and in a = s cos r, b = s sin r (rays of
  // the base's oriented stations into the part, or of the part's out to the base, and shared
  // points), the scale free; or a part of known hand whose every start below ends on one
  // answer (a second that fits as well is a choice, as with redundancy)
  bool into = true, outOf = true;
  for (size_t i = 0; i < prob.conds.size(); ++i) {
    if (!f.condUsed[i]) continue;
    const JoinCond& c = prob.conds[i];
    if (c.type == JoinCond::Same) continue;
    const bool isDir = c.type == JoinCond::Dir;
    const JoinOri::How how = isDir ? prob.oris[static_cast<size_t>(c.ori)].how : JoinOri::Free;
    into = into && isDir && how == JoinOri::Fixed && !prob.ends[static_cast<size_t>(c.a)].moves;
    outOf = outOf && isDir && how == JoinOri::Turns && !prob.ends[static_cast<size_t>(c.b)].moves;
  }
  if (m < unknowns || (m == unknowns && !prob.handed && (prob.scaled || !(into || outOf)))) return out;
  // turns tried, more where little checks them; without redundancy scales further out too: a
  // second place that fits exactly may lie at a scale several times the first
  // (where every ray runs one way the conditions are linear and have one answer)
  const bool none = m == unknowns && !(into || outOf);
  const int starts = m - unknowns <= 2 ? 24 : 12;
  const bool tryMirror = !prob.handed && !turns;
  std::vector<JoinFit> fits, looseFits;
  for (int mi = 0; mi < (tryMirror ? 2 : 1); ++mi) {
    f.mirror = mi == 1;
    // centres: the moved ends' and the fixed ends' means
    double ax = 0, ay = 0, bx = 0, by = 0;
    int na = 0, nb = 0;
    for (const JoinEnd& e : prob.ends) {
      if (e.moves) {
        ax += e.x, ay += f.mirror ? -e.y : e.y, ++na;
      } else {
        bx += e.x, by += e.y, ++nb;
      }
    }
    f.cax = ax / na, f.cay = ay / na, f.cbx = bx / nb, f.cby = by / nb;
    double sa = 0, sb = 0;
    for (const JoinEnd& e : prob.ends) {
      if (e.moves)
        sa += std::hypot(e.x - f.cax, (f.mirror ? -e.y : e.y) - f.cay);
      else
        sb += std::hypot(e.x - f.cbx, e.y - f.cby);
    }
    sa /= na, sb /= nb;
    std::vector<double> scales = {0};
    if (!prob.scaled) {
      const double l0 = sa > 0 && sb > 0 ? std::log(sb / sa) : 0;
      scales = {l0, l0 - std::log(3.0), l0 + std::log(3.0)};
      if (none) scales.insert(scales.end(), {l0 - 2 * std::log(3.0), l0 + 2 * std::log(3.0)});
    }
    for (double l0 : scales)
      for (int k = 0; k < starts; ++k) {
        Eigen::VectorXd x = Eigen::VectorXd::Zero(f.np);
        x(2) = -kPi + (k + 0.5) * 2 * kPi / starts;
        x(3) = l0;
        f.StartOris(x);
        bool ok = false;
        // where the scale is fixed its column has no derivative and the damping keeps it put
        const double cost = f.Solve(x, ok);
        if (!ok || !std::isfinite(cost)) continue;
        JoinFit jf;
        const double s = prob.scaled ? 1.0 : std::exp(x(3));
        jf.s.cax = f.cax, jf.s.cay = f.cay, jf.s.cbx = f.cbx, jf.s.cby = f.cby;
        jf.s.tx = x(0), jf.s.ty = x(1);
        jf.s.a = s * std::cos(x(2)), jf.s.b = s * std::sin(x(2));
        jf.s.mirror = f.mirror;
        jf.cost = cost;
        jf.dof = m - unknowns;
        // conditioning: the normals of the used columns, scaled to a unit diagonal
        Eigen::MatrixXd J(m, f.np);
        Eigen::VectorXd r(m);
        f.Eval(x, &r, &J);
        std::vector<int> cols;
        for (int c = 0; c < f.np; ++c)
          if (c != 3 || !prob.scaled) cols.push_back(c);
        const int nc = static_cast<int>(cols.size());
        Eigen::MatrixXd N(nc, nc);
        for (int i = 0; i < nc; ++i)
          for (int j = 0; j < nc; ++j) N(i, j) = J.col(cols[static_cast<size_t>(i)]).dot(J.col(cols[static_cast<size_t>(j)]));
        // an answer that fits but is held too loosely to be taken is still another answer: where
        // it stands apart from the one taken, the observations do not choose between them
        const double sightHere = f.MeanSight(x, std::max(sa, sb));
        const bool fitsHere = f.Misfit(r, sightHere) < (prob.handed ? 0.05 : 0.01) &&
                              (prob.scaled || (s > 1e-6 && s < 1e6));
        auto loose = [&] {
          if (fitsHere) looseFits.push_back({jf.s, cost, m - unknowns, 0});
        };
        Eigen::VectorXd dsc = N.diagonal();
        if (!(dsc.minCoeff() > 0)) {
          loose();
          continue;
        }
        dsc = dsc.cwiseSqrt().cwiseInverse();
        const Eigen::MatrixXd Ns = dsc.asDiagonal() * N * dsc.asDiagonal();
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(Ns, Eigen::EigenvaluesOnly);
        if (!(es.eigenvalues()(0) > 1e-9 * es.eigenvalues()(nc - 1))) {
          loose();
          continue;
        }
        // the moved ends' places must be well determined: within a twentieth of a sight (one
        // sigma), a hundredth for a part of distances alone, whose mirror image is near
        const Eigen::MatrixXd Q = N.inverse();
        double worstPos = 0, worstRes = 0;
        for (int i = 0; i < m; ++i) worstRes = std::max(worstRes, std::fabs(r(i)));
        for (size_t e = 0; e < prob.ends.size(); ++e) {
          if (!prob.ends[e].moves) continue;
          double px, py, d[2][4];
          f.End(x, static_cast<int>(e), px, py, d);
          double var = 0;
          for (int rr = 0; rr < 2; ++rr)
            for (int i = 0; i < nc; ++i)
              for (int j = 0; j < nc; ++j) {
                const int ci = cols[static_cast<size_t>(i)], cj = cols[static_cast<size_t>(j)];
                if (ci < 4 && cj < 4) var += d[rr][ci] * Q(i, j) * d[rr][cj];
              }
          worstPos = std::max(worstPos, std::sqrt(std::max(var, 0.0)));
        }
        const double sight = sightHere;
        if (!(worstPos < (prob.handed ? 0.05 : 0.01) * sight + 1e-3)) {
          loose();
          continue;
        }
        // misfits that an approximate placement leaves: the parts' shapes come from unadjusted
        // chains of intersections, so their own errors count, up to a twentieth of each sight
        // (again a hundredth for a part of distances alone)
        if (!(f.Misfit(r, sight) < (prob.handed ? 0.05 : 0.01))) continue;
        if (!prob.scaled && !(s > 1e-6 && s < 1e6)) continue;
        jf.worst = worstRes;
        // one answer per place: the moved ends where another start has them already
        bool same = false;
        for (JoinFit& o : fits) {
          double far = 0;
          for (const JoinEnd& e : prob.ends) {
            if (!e.moves) continue;
            double p1x, p1y, p2x, p2y;
            o.s.Map(e.x, e.y, p1x, p1y);
            jf.s.Map(e.x, e.y, p2x, p2y);
            far = std::max(far, std::hypot(p1x - p2x, p1y - p2y));
          }
          if (far < 1e-3 * sight + 3 * worstPos + 1e-4) {
            same = true;
            if (jf.cost < o.cost) o = jf;
            break;
          }
        }
        if (!same) fits.push_back(jf);
      }
  }
  std::sort(fits.begin(), fits.end(), [](const JoinFit& a, const JoinFit& b) { return a.cost < b.cost; });
  if (fits.empty()) return out;
  out.push_back(fits[0]);
  // a second answer that fits nearly as well is a choice the observations do not make; a
  // third leaves it open which two
  const double limit = std::max({9.0 * fits[0].dof, 4 * fits[0].cost, 1e-6 * (fits[0].dof + 1)});
  int rivals = 0;
  for (size_t k = 1; k < fits.size(); ++k)
    if (fits[k].cost <= limit) {
      if (rivals == 0) out.push_back(fits[k]);
      ++rivals;
    }
  if (rivals > 1) out.clear();
  // a loose answer elsewhere that fits as well: the one taken is a choice too
  if (out.size() == 1) {
    // the part's own size: its moved ends about their middle
    double cx = 0, cy = 0, reach = 0;
    int nm = 0;
    for (const JoinEnd& e : prob.ends)
      if (e.moves) cx += e.x, cy += e.y, ++nm;
    cx /= std::max(nm, 1), cy /= std::max(nm, 1);
    for (const JoinEnd& e : prob.ends)
      if (e.moves) reach = std::max(reach, std::hypot(e.x - cx, e.y - cy));
    for (const JoinFit& o : looseFits) {
      if (!(o.cost <= limit)) continue;
      double far = 0;
      for (const JoinEnd& e : prob.ends) {
        if (!e.moves) continue;
        double p1x, p1y, p2x, p2y;
        o.s.Map(e.x, e.y, p1x, p1y);
        fits[0].s.Map(e.x, e.y, p2x, p2y);
        far = std::max(far, std::hypot(p1x - p2x, p1y - p2y));
      }
      const double scale = std::hypot(fits[0].s.a, fits[0].s.b);
      if (far > 1e-2 * scale * reach + 1e-3) {
        out.push_back(o);
        break;
      }
    }
  }
  return out;
}

}  // namespace kv::gkf

namespace kv::gkf::place {

void Placer::JoinConditions(const Frame& f, const std::vector<int>& part, const Frame& base, bool hand,
                            JoinProblem& prob) const {
  prob = JoinProblem();
  // a part of measured scale keeps it only in a base of measured scale
  prob.scaled = f.distances && base.distances;
  prob.handed = hand;
  std::unordered_map<int, int> endOf, oriOf;
  auto end = [&](int p) {
    if (p < 0) return -1;
    const size_t i = static_cast<size_t>(p);
    const bool inBase = base.known[i] != 0;
    if (!inBase && !f.known[i]) return -2;
    const auto it = endOf.find(p);
    if (it != endOf.end()) return it->second;
    const int k = static_cast<int>(prob.ends.size());
    prob.ends.push_back(inBase ? JoinEnd{base.x[i], base.y[i], false} : JoinEnd{f.x[i], f.y[i], true});
    endOf.emplace(p, k);
    return k;
  };
  auto ori = [&](int st) {
    const auto it = oriOf.find(st);
    if (it != oriOf.end()) return it->second;
    const size_t s = static_cast<size_t>(st);
    const size_t sp = static_cast<size_t>(net.sts[s].pt);
    JoinOri o;
    if (base.known[sp] && base.oriented[s])
      o = {JoinOri::Fixed, base.ori[s]};
    else if (hand && f.known[sp] && f.oriented[s])
      o = {JoinOri::Turns, f.ori[s]};
    const int k = static_cast<int>(prob.oris.size());
    prob.oris.push_back(o);
    oriOf.emplace(st, k);
    return k;
  };
  std::vector<int> obs;
  for (int p : part)
    for (int i : byPoint[static_cast<size_t>(p)]) obs.push_back(i);
  std::sort(obs.begin(), obs.end());
  obs.erase(std::unique(obs.begin(), obs.end()), obs.end());
  for (int i : obs) {
    const Ob& o = net.obs[static_cast<size_t>(i)];
    if (o.kind == kHDiff || o.kind == kZAng) continue;
    int moving = 0, fixed = 0, shared = 0;
    bool out = false;
    for (int e : {o.from, o.to, o.to2}) {
      if (e < 0) continue;
      const size_t q = static_cast<size_t>(e);
      if (base.known[q]) {
        ++fixed;
        shared += f.known[q] != 0;
      } else if (f.known[q]) {
        ++moving;
      } else {
        out = true;
      }
    }
    if (out || moving == 0) continue;
    const bool distance = o.kind == kDist || o.kind == kSDist;
    // what ties the part only to points it shares with the base holds with its shape already,
    // but a direction of a station the base has oriented still turns the part, and a distance
    // still scales a part of unknown scale
    if (fixed > 0 && shared == fixed) {
      const bool turns = o.kind == kDir && base.known[static_cast<size_t>(o.from)] && base.oriented[static_cast<size_t>(o.st)];
      const bool scales = distance && !f.distances && base.distances;
      if (!turns && !scales) continue;
    }
    // within the part only a distance says something, and only of a part of unknown scale
    if (fixed == 0 && !(distance && !f.distances)) continue;
    JoinCond c;
    c.sigma = o.sigma;
    if (distance) {
      if (fixed > 0 && !base.distances) continue;  // the base's unit is not the metre
      const auto it = hdist.find(PairKey(o.from, o.to));
      if (it == hdist.end() || !(it->second > 0)) continue;
      c.type = JoinCond::Dist;
      c.value = it->second;
    } else if (o.kind == kDir) {
      c.type = JoinCond::Dir;
      c.value = o.value * kRho;
      c.ori = ori(o.st);
    } else if (o.kind == kAngle) {
      c.type = JoinCond::Angle;
      c.value = o.value * kRho;
      c.c = end(o.to2);
    } else {
      continue;
    }
    c.a = end(o.from);
    c.b = end(o.to);
    prob.conds.push_back(c);
  }
  // the points both frames hold: the part's place of each is the base's
  for (int p : part) {
    const size_t i = static_cast<size_t>(p);
    if (!base.known[i] || !f.known[i]) continue;
    JoinCond c;
    c.type = JoinCond::Same;
    c.a = static_cast<int>(prob.ends.size());
    prob.ends.push_back({f.x[i], f.y[i], true});
    c.b = end(p);
    c.sigma = 0.01;
    prob.conds.push_back(c);
  }
}

bool Placer::JoinByFit(const Frame& f, const Frame& g, const Frame::Mark& start, bool hand, const std::vector<int>& gained,
                       std::vector<std::pair<double, double>>& at, bool& undecidedJoin) {
  undecidedJoin = false;
  const std::vector<int> part(f.placed.begin() + static_cast<std::ptrdiff_t>(start.placed), f.placed.end());
  if (part.size() < 2) return false;
  const std::array<size_t, 4> key = {static_cast<size_t>(part[0]), static_cast<size_t>(part[1]), part.size(),
                                     g.placed.size() + (size_t{1} << 40)};
  if (failedJoins.count(key)) return false;
  JoinProblem prob;
  JoinConditions(f, part, g, hand, prob);
  const std::vector<JoinFit> fits = FitJoin(prob);
  if (fits.empty()) {
    failedJoins.insert(key);
    return false;
  }
  size_t k = 0;
  if (fits.size() > 1) {
    undecidedJoin = true;
    if (Choose(gained.front())) k = 1;
  }
  at.clear();
  for (int p : gained) {
    double px, py;
    fits[k].s.Map(f.x[static_cast<size_t>(p)], f.y[static_cast<size_t>(p)], px, py);
    at.emplace_back(px, py);
  }
  return true;
}

void Placer::Strand(const Frame& f, const Frame::Mark& start, bool hand) {
  if (f.placed.size() < start.placed + 3) return;
  if (strandedAt.empty()) strandedAt.resize(net.pts.size());
  const int id = static_cast<int>(stranded.size());
  // a part held whole by one kept already is not kept again; one it holds whole is dropped
  std::vector<int> near;
  for (size_t k = start.placed; k < f.placed.size(); ++k)
    for (int s : strandedAt[static_cast<size_t>(f.placed[k])]) near.push_back(s);
  std::sort(near.begin(), near.end());
  near.erase(std::unique(near.begin(), near.end()), near.end());
  const size_t size = f.placed.size() - start.placed;
  for (int s : near) {
    Stranded& o = stranded[static_cast<size_t>(s)];
    if (o.dead) continue;
    size_t shared = 0;
    for (int p : o.pts) shared += f.known[static_cast<size_t>(p)] != 0;
    if (shared == size && o.pts.size() >= size) return;
    if (shared == o.pts.size()) o.dead = true;
  }
  Stranded sp;
  sp.distances = f.distances;
  sp.hand = hand;
  for (size_t k = start.placed; k < f.placed.size(); ++k) {
    const int p = f.placed[k];
    sp.pts.push_back(p);
    sp.x.push_back(f.x[static_cast<size_t>(p)]);
    sp.y.push_back(f.y[static_cast<size_t>(p)]);
    strandedAt[static_cast<size_t>(p)].push_back(id);
    for (int st : stationsAt[static_cast<size_t>(p)])
      if (f.oriented[static_cast<size_t>(st)]) {
        sp.sts.push_back(st);
        sp.ori.push_back(f.ori[static_cast<size_t>(st)]);
      }
  }
  stranded.push_back(std::move(sp));
}

bool Placer::JoinStranded(Frame& f, const Frame::Mark& start, bool hand) {
  if (stranded.empty() || f.placed.size() < start.placed + 2) return false;
  if (scratch2.x.empty()) {
    scratch2 = Empty();
    scratch2.journal = true;
  }
  const std::vector<char> all(net.pts.size(), 1);
  bool any = false;
  std::vector<char> tried(stranded.size(), 0);
  for (int pass = 0; pass < 8; ++pass) {
    std::vector<int> cand;
    for (size_t k = start.placed; k < f.placed.size(); ++k)
      for (int i : byPoint[static_cast<size_t>(f.placed[k])]) {
        const Ob& o = net.obs[static_cast<size_t>(i)];
        for (int e : {o.from, o.to, o.to2})
          if (e >= 0)
            for (int s : strandedAt[static_cast<size_t>(e)])
              if (!tried[static_cast<size_t>(s)] && !stranded[static_cast<size_t>(s)].dead) cand.push_back(s);
      }
    std::sort(cand.begin(), cand.end());
    cand.erase(std::unique(cand.begin(), cand.end()), cand.end());
    bool grew = false;
    for (int s : cand) {
      tried[static_cast<size_t>(s)] = 1;
      const std::array<size_t, 4> key = {static_cast<size_t>(f.placed[start.placed]),
                                         static_cast<size_t>(f.placed[start.placed + 1]), f.placed.size() - start.placed,
                                         static_cast<size_t>(s)};
      if (failedJoins.count(key)) continue;
      const Stranded& sp = stranded[static_cast<size_t>(s)];
      // what the join rests on: the points of f the part shares or observes. Frames started
      // elsewhere that hold the same of them ask the same question (a network of distances
      // starts a frame from nearly every point): asked once
      std::vector<int> ties;
      for (int p : sp.pts) {
        if (f.known[static_cast<size_t>(p)]) ties.push_back(p);
        for (int i : byPoint[static_cast<size_t>(p)]) {
          const Ob& o = net.obs[static_cast<size_t>(i)];
          for (int e : {o.from, o.to, o.to2})
            if (e >= 0 && e != p && f.known[static_cast<size_t>(e)]) ties.push_back(e);
        }
      }
      std::sort(ties.begin(), ties.end());
      ties.erase(std::unique(ties.begin(), ties.end()), ties.end());
      uint64_t tieHash = 1469598103934665603ull;  // FNV-1a over the tied points
      for (int p : ties) tieHash = (tieHash ^ static_cast<uint64_t>(p)) * 1099511628211ull;
      const std::array<size_t, 4> tiedKey = {static_cast<size_t>(tieHash), ties.size(), size_t{1} << 41,
                                             static_cast<size_t>(s)};
      if (failedJoins.count(tiedKey)) continue;
      bool fresh = false;
      for (int p : sp.pts) fresh = fresh || !f.known[static_cast<size_t>(p)];
      // a part of distances alone is moved in either sense, so only onto a part that is one too
      // or that is handed itself
      if (!fresh || (!hand && sp.hand)) continue;
      Frame& h = scratch2;
      const Frame::Mark m = h.Here();
      h.distances = sp.distances;
      for (size_t k = 0; k < sp.pts.size(); ++k) Set(h, sp.pts[k], sp.x[k], sp.y[k]);
      for (size_t k = 0; k < sp.sts.size(); ++k) SetOri(h, sp.sts[k], sp.ori[k]);
      JoinProblem prob;
      JoinConditions(h, sp.pts, f, sp.hand, prob);
      const std::vector<JoinFit> fits = FitJoin(prob);
      if (fits.size() == 1) {
        const Similarity& sm = fits[0].s;
        std::vector<int> added;
        for (size_t k = 0; k < sp.pts.size(); ++k) {
          const int p = sp.pts[k];
          if (f.known[static_cast<size_t>(p)]) continue;
          double px, py;
          sm.Map(sp.x[k], sp.y[k], px, py);
          Set(f, p, px, py);
          added.push_back(p);
        }
        if (!sm.mirror)
          for (size_t k = 0; k < sp.sts.size(); ++k)
            if (!f.oriented[static_cast<size_t>(sp.sts[k])]) SetOri(f, sp.sts[k], Wrap(sp.ori[k] + sm.Turn()));
        Spread(f, all, added, false, -1, nullptr);
        any = grew = true;
      } else {
        failedJoins.insert(key);
        failedJoins.insert(tiedKey);
      }
      h.Undo(m);
    }
    if (!grew) break;
  }
  return any;
}

}  // namespace kv::gkf::place
