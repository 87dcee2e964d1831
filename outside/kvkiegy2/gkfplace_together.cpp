// Parts placed in frames of their own whose ties to the placed points, or to any one other
// part, are fewer than a part's unknowns, while all of them together are held: two parts each
// with one fixed point and a few sights between them. Their similarities (shift, turn, scale)
// are fitted together to every observation between two parts or a part and the placed points.
// Not linear in the turns: for turns taken on a grid (the scales such that the parts' sights
// are alike long), the shifts and one common scale are linear, and the best starts are carried
// to the least squares of everything (damped Gauss-Newton). Taken only where one answer fits
// and it determines every part firmly; two that fit alike leave the parts unplaced.
#include <algorithm>
#include <cmath>
#include <random>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "kvkiegy2/gkfplace_internal.h"

namespace kv::gkf::place {

namespace {

// A point's place: fixed in the network's frame (part -1), or in a part's frame.
struct Home {
  int part;
  double x, y;
};

// One condition: a direction from a to b (orientation of a part's set turning with it, fixed
// in the network's frame, or free), or a point two frames hold.
struct Tie {
  bool same;
  Home a, b;
  double value = 0;  // direction in the set (radians)
  int oriPart = -1;  // the part its set turns with; -1: fixed value ori
  double ori = 0;
  int freeOri = -1;  // the free orientation's number, -1: none
  double sigma = 1;
};

struct Together {
  int parts = 0, frees = 0;
  std::vector<Tie> ties;
  int Cols() const { return 4 * parts + frees; }  // tx, ty, turn, log scale of each; free orientations

  // place of a home at x (and its derivatives by the part's four columns)
  void At(const Eigen::VectorXd& x, const Home& h, double& px, double& py, double d[2][4]) const {
    if (h.part < 0) {
      px = h.x, py = h.y;
      return;
    }
    const int c = 4 * h.part;
    const double s = std::exp(x(c + 3)), cs = std::cos(x(c + 2)) * s, sn = std::sin(x(c + 2)) * s;
    const double u = cs * h.x - sn * h.y, v = sn * h.x + cs * h.y;
    px = x(c) + u, py = x(c + 1) + v;
    d[0][0] = 1, d[0][1] = 0, d[0][2] = -v, d[0][3] = u;
    d[1][0] = 0, d[1][1] = 1, d[1][2] = u, d[1][3] = v;
  }

  int Rows() const {
    int m = 0;
    for (const Tie& t : ties) m += t.same ? 2 : 1;
    return m;
  }

  // residuals over their deviations, and their derivatives
  double Eval(const Eigen::VectorXd& x, Eigen::VectorXd* r, Eigen::MatrixXd* J) const {
    if (J) J->setZero(Rows(), Cols());
    if (r) r->resize(Rows());
    double cost = 0;
    int row = 0;
    for (const Tie& t : ties) {
      double ax, ay, bx, by, da[2][4], db[2][4];
      At(x, t.a, ax, ay, da);
      At(x, t.b, bx, by, db);
      auto add = [&](const Home& h, const double d[2][4], double gx, double gy) {
        if (h.part < 0 || !J) return;
        for (int k = 0; k < 4; ++k) (*J)(row, 4 * h.part + k) += gx * d[0][k] + gy * d[1][k];
      };
      if (t.same) {
        for (int axis = 0; axis < 2; ++axis) {
          const double res = (axis ? by - ay : bx - ax) / t.sigma;
          add(t.a, da, axis ? 0 : -1 / t.sigma, axis ? -1 / t.sigma : 0);
          add(t.b, db, axis ? 0 : 1 / t.sigma, axis ? 1 / t.sigma : 0);
          if (r) (*r)(row) = res;
          cost += res * res;
          ++row;
        }
        continue;
      }
      const double dx = bx - ax, dy = by - ay, d2 = dx * dx + dy * dy;
      double ori = t.ori;
      if (t.oriPart >= 0) ori += x(4 * t.oriPart + 2);
      if (t.freeOri >= 0) ori = x(4 * parts + t.freeOri);
      const double res = d2 > 1e-24 ? Wrap(t.value + ori - std::atan2(dy, dx)) / t.sigma : 0;
      if (d2 > 1e-24) {
        const double kx = -dy / d2 / t.sigma, ky = dx / d2 / t.sigma;  // the bearing by b
        add(t.b, db, -kx, -ky);
        add(t.a, da, kx, ky);
        if (J && t.oriPart >= 0) (*J)(row, 4 * t.oriPart + 2) += 1 / t.sigma;
        if (J && t.freeOri >= 0) (*J)(row, 4 * parts + t.freeOri) += 1 / t.sigma;
      }
      if (r) (*r)(row) = res;
      cost += res * res;
      ++row;
    }
    return cost;
  }

  // free orientations from the places at x: the circular mean of bearing - direction
  void FreeOris(Eigen::VectorXd& x) const {
    std::vector<double> sx(static_cast<size_t>(frees), 0), sy(static_cast<size_t>(frees), 0);
    for (const Tie& t : ties) {
      if (t.same || t.freeOri < 0) continue;
      double ax, ay, bx, by, d[2][4];
      At(x, t.a, ax, ay, d);
      At(x, t.b, bx, by, d);
      const double w = std::atan2(by - ay, bx - ax) - t.value;
      sx[static_cast<size_t>(t.freeOri)] += std::cos(w);
      sy[static_cast<size_t>(t.freeOri)] += std::sin(w);
    }
    for (int k = 0; k < frees; ++k) x(4 * parts + k) = std::atan2(sy[static_cast<size_t>(k)], sx[static_cast<size_t>(k)]);
  }

  // For the turns and scales in x, the shifts and one factor of every scale that fit the
  // directions of known orientation and the shared points best (linear in them).
  bool Shifts(Eigen::VectorXd& x) const {
    // unknowns: tx, ty of each part, and the common factor c of the scales
    const int n = 2 * parts + 1;
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(Rows(), n);
    Eigen::VectorXd l = Eigen::VectorXd::Zero(Rows());
    int row = 0;
    auto rot = [&](const Home& h, double& u, double& v) {  // the part's turned and scaled place
      const int c = 4 * h.part;
      const double s = std::exp(x(c + 3)), cs = std::cos(x(c + 2)) * s, sn = std::sin(x(c + 2)) * s;
      u = cs * h.x - sn * h.y, v = sn * h.x + cs * h.y;
    };
    // place of h = (tx, ty) + c (u, v), or fixed: a row's coefficients for x and y of it
    auto put = [&](const Home& h, double gx, double gy, double sign) {
      if (h.part < 0) {
        l(row) -= sign * (gx * h.x + gy * h.y);
        return;
      }
      double u, v;
      rot(h, u, v);
      A(row, 2 * h.part) += sign * gx;
      A(row, 2 * h.part + 1) += sign * gy;
      A(row, n - 1) += sign * (gx * u + gy * v);
    };
    for (const Tie& t : ties) {
      if (t.same) {
        for (int axis = 0; axis < 2; ++axis) {
          put(t.b, axis ? 0 : 1, axis ? 1 : 0, 1);
          put(t.a, axis ? 0 : 1, axis ? 1 : 0, -1);
          ++row;
        }
        continue;
      }
      if (t.freeOri >= 0) {
        ++row;
        continue;
      }
      const double brg = t.value + t.ori + (t.oriPart >= 0 ? x(4 * t.oriPart + 2) : 0);
      // (b - a) x (cos, sin) = 0
      put(t.b, std::sin(brg), -std::cos(brg), 1);
      put(t.a, std::sin(brg), -std::cos(brg), -1);
      ++row;
    }
    // the normals are small (a few parts): their eigenvalues say whether the shifts are held
    const Eigen::MatrixXd N = A.transpose() * A;
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(N);
    const Eigen::VectorXd ev = es.eigenvalues();
    if (!(ev(0) > 1e-18 * ev(n - 1))) return false;
    const Eigen::VectorXd s = es.eigenvectors() * ((es.eigenvectors().transpose() * (A.transpose() * l)).cwiseQuotient(ev));
    if (!s.allFinite() || !(s(n - 1) > 0)) return false;
    for (int k = 0; k < parts; ++k) {
      x(4 * k) = s(2 * k) , x(4 * k + 1) = s(2 * k + 1);
      x(4 * k + 3) += std::log(s(n - 1));
    }
    return true;
  }

  // damped Gauss-Newton from x; the cost it ends at
  double Solve(Eigen::VectorXd& x) const {
    Eigen::VectorXd r;
    Eigen::MatrixXd J;
    double cost = Eval(x, &r, &J);
    double mu = 1e-3;
    for (int it = 0; it < 100; ++it) {
      const Eigen::MatrixXd N = J.transpose() * J;
      const Eigen::VectorXd b = J.transpose() * r;
      bool stepped = false;
      for (int tries = 0; tries < 12 && !stepped; ++tries) {
        Eigen::MatrixXd D = N;
        for (int k = 0; k < N.rows(); ++k) D(k, k) += mu * std::max(N(k, k), 1e-12);
        const Eigen::VectorXd step = D.ldlt().solve(b);
        if (!step.allFinite()) return HUGE_VAL;
        const Eigen::VectorXd xn = x - step;
        const double c2 = Eval(xn, nullptr, nullptr);
        if (c2 <= cost) {
          const double gain = cost - c2;
          x = xn;
          cost = Eval(x, &r, &J);
          mu = std::max(mu / 10, 1e-12);
          stepped = true;
          if (gain <= 1e-12 * (1 + cost)) return cost;
        } else {
          mu *= 10;
        }
      }
      if (!stepped) return cost;
    }
    return cost;
  }
};

}  // namespace

bool Placer::JoinTogether(Frame& g, const std::vector<size_t>& which) {
  const int K = static_cast<int>(which.size());
  if (K < 2 || K > 4) return false;
  Together tg;
  tg.parts = K;
  // where each point stands: the network's frame first, else the first part that holds it
  std::unordered_map<int, std::vector<Home>> homes;
  std::unordered_map<int, std::pair<int, double>> oriOf;  // station -> (part, orientation in it)
  std::vector<double> sight(static_cast<size_t>(K), 0);
  for (int k = 0; k < K; ++k) {
    const Stranded& sp = stranded[which[static_cast<size_t>(k)]];
    for (size_t i = 0; i < sp.pts.size(); ++i) homes[sp.pts[i]].push_back({k, sp.x[i], sp.y[i]});
    for (size_t i = 0; i < sp.sts.size(); ++i) oriOf.emplace(sp.sts[i], std::make_pair(k, sp.ori[i]));
  }
  auto home = [&](int p, Home& h) {
    const size_t q = static_cast<size_t>(p);
    if (g.known[q]) {
      h = {-1, g.x[q], g.y[q]};
      return true;
    }
    const auto it = homes.find(p);
    if (it == homes.end()) return false;
    h = it->second.front();
    return true;
  };
  // the points two frames hold
  for (const auto& [p, hs] : homes) {
    Home h0;
    home(p, h0);
    for (const Home& h : hs)
      if (h.part != h0.part || h.x != h0.x || h.y != h0.y) {
        Tie t{true, h, h0};
        t.sigma = 0.01;
        tg.ties.push_back(t);
      }
  }
  // the directions that do not stay within one frame
  std::unordered_map<int, int> freeOf;
  std::vector<int> freeCount;
  std::vector<Tie> dirs;
  for (size_t st = 0; st < net.sts.size(); ++st) {
    const int a = net.sts[st].pt;
    Home ha;
    if (!home(a, ha)) continue;
    const auto oi = oriOf.find(static_cast<int>(st));
    const bool fixedOri = g.known[static_cast<size_t>(a)] && g.oriented[st];
    for (int i : dirsOf[st]) {
      const Ob& o = net.obs[static_cast<size_t>(i)];
      Home hb;
      if (o.to == a || !home(o.to, hb)) continue;
      Tie t{false, ha, hb};
      t.value = o.value * kRho;
      t.sigma = o.sigma;
      int oriPart = -2;  // -2: fixed in the network's frame, -1: free
      if (fixedOri) {
        t.ori = g.ori[st];
      } else if (oi != oriOf.end()) {
        t.oriPart = oi->second.first;
        t.ori = oi->second.second;
        oriPart = t.oriPart;
      } else {
        oriPart = -1;
      }
      // within one frame, with its own orientation: already in the frame's shape
      if (oriPart >= 0 && ha.part == oriPart && hb.part == oriPart) continue;
      if (oriPart == -2 && ha.part < 0 && hb.part < 0) continue;
      if (oriPart == -1) {
        const auto f = freeOf.emplace(static_cast<int>(st), static_cast<int>(freeCount.size()));
        if (f.second) freeCount.push_back(0);
        t.freeOri = f.first->second;
        ++freeCount[static_cast<size_t>(t.freeOri)];
      }
      dirs.push_back(t);
    }
  }
  // a free orientation takes part with two or more directions, numbered anew
  std::vector<int> freeNo(freeCount.size(), -1);
  for (Tie& t : dirs) {
    if (t.freeOri >= 0) {
      if (freeCount[static_cast<size_t>(t.freeOri)] < 2) continue;
      int& n = freeNo[static_cast<size_t>(t.freeOri)];
      if (n < 0) n = tg.frees++;
      t.freeOri = n;
    }
    tg.ties.push_back(t);
  }
  const int m = tg.Rows(), cols = tg.Cols();
  if (m < cols) return false;
  // some tie must reach the network's frame (a part tied to nothing shows in the conditioning)
  bool anyFixed = false;
  for (const Tie& t : tg.ties) anyFixed = anyFixed || t.a.part < 0 || t.b.part < 0 || (!t.same && t.oriPart < 0 && t.freeOri < 0);
  if (!anyFixed) return false;
  // each part's mean sight in its own frame: the scales start where the parts' sights are alike
  for (int k = 0; k < K; ++k) {
    const Stranded& sp = stranded[which[static_cast<size_t>(k)]];
    std::unordered_map<int, size_t> at;
    for (size_t i = 0; i < sp.pts.size(); ++i) at.emplace(sp.pts[i], i);
    double sum = 0;
    int n = 0;
    for (int st : sp.sts)
      for (int i : dirsOf[static_cast<size_t>(st)]) {
        const Ob& o = net.obs[static_cast<size_t>(i)];
        const auto fa = at.find(o.from), fb = at.find(o.to);
        if (fa == at.end() || fb == at.end() || o.from == o.to) continue;
        sum += std::hypot(sp.x[fb->second] - sp.x[fa->second], sp.y[fb->second] - sp.y[fa->second]);
        ++n;
      }
    sight[static_cast<size_t>(k)] = n && sum > 0 ? sum / n : 1;
  }
  // starts: the turns on a grid (finer the fewer the parts), the best of them carried on
  const int steps = K == 2 ? 24 : K == 3 ? 12 : 8;
  long total = 1;
  for (int k = 0; k < K; ++k) total *= steps;
  struct Start {
    double cost;
    Eigen::VectorXd x;
  };
  std::vector<Start> starts;
  Eigen::VectorXd x = Eigen::VectorXd::Zero(cols);
  for (long code = 0; code < total; ++code) {
    long c = code;
    for (int k = 0; k < K; ++k) {
      x(4 * k + 2) = -kPi + (static_cast<double>(c % steps) + 0.5) * 2 * kPi / steps;
      x(4 * k + 3) = -std::log(sight[static_cast<size_t>(k)]);
      c /= steps;
    }
    if (!tg.Shifts(x)) continue;
    if (tg.frees) tg.FreeOris(x);
    const double cost = tg.Eval(x, nullptr, nullptr);
    if (!std::isfinite(cost)) continue;
    starts.push_back({cost, x});
  }
  if (starts.empty()) return false;
  constexpr size_t kCarried = 24;
  if (starts.size() > kCarried) {
    std::nth_element(starts.begin(), starts.begin() + kCarried, starts.end(),
                     [](const Start& a, const Start& b) { return a.cost < b.cost; });
    starts.resize(kCarried);
  }
  struct Fit {
    double cost;
    Eigen::VectorXd x;
    double worstPos;
  };
  std::vector<Fit> fits, loose;
  for (const Start& s0 : starts) {
    Eigen::VectorXd xs = s0.x;
    const double cost = tg.Solve(xs);
    if (!std::isfinite(cost)) continue;
    Eigen::VectorXd r;
    Eigen::MatrixXd J;
    tg.Eval(xs, &r, &J);
    // the sights at this answer, and each misfit as a part of its sight
    double sum = 0, worst = 0;
    int n = 0;
    int row = 0;
    for (const Tie& t : tg.ties) {
      double ax, ay, bx, by, d[2][4];
      tg.At(xs, t.a, ax, ay, d);
      tg.At(xs, t.b, bx, by, d);
      if (!t.same) sum += std::hypot(bx - ax, by - ay), ++n;
      row += t.same ? 2 : 1;
    }
    const double sightNow = n ? sum / n : 1;
    row = 0;
    for (const Tie& t : tg.ties) {
      if (t.same) {
        worst = std::max(worst, std::hypot(r(row), r(row + 1)) * t.sigma / sightNow);
        row += 2;
      } else {
        worst = std::max(worst, std::fabs(r(row)) * t.sigma);
        ++row;
      }
    }
    // parts of directions alone come from unadjusted lines: a twentieth of a sight
    if (!(worst < 0.05)) continue;
    // every part firmly held: the normals well conditioned, each part's points within a
    // twentieth of a sight (one sigma)
    // (one that fits but is held too loosely to be taken is still another answer)
    const Eigen::MatrixXd N = J.transpose() * J;
    Eigen::VectorXd dg = N.diagonal();
    if (!(dg.minCoeff() > 0)) {
      loose.push_back({cost, xs, 0});
      continue;
    }
    dg = dg.cwiseSqrt().cwiseInverse();
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(dg.asDiagonal() * N * dg.asDiagonal(), Eigen::EigenvaluesOnly);
    if (!(es.eigenvalues()(0) > 1e-9 * es.eigenvalues()(cols - 1))) {
      loose.push_back({cost, xs, 0});
      continue;
    }
    const Eigen::MatrixXd Q = N.inverse();
    double worstPos = 0;
    for (const auto& [p, hs] : homes) {
      for (const Home& h : hs) {
        double px, py, d[2][4];
        tg.At(xs, h, px, py, d);
        double var = 0;
        for (int rr = 0; rr < 2; ++rr)
          for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) var += d[rr][i] * Q(4 * h.part + i, 4 * h.part + j) * d[rr][j];
        worstPos = std::max(worstPos, std::sqrt(std::max(var, 0.0)));
      }
    }
    if (!(worstPos < 0.05 * sightNow + 1e-3)) {
      loose.push_back({cost, xs, 0});
      continue;
    }
    // one answer per place
    bool same = false;
    for (Fit& o : fits) {
      double far = 0;
      for (const auto& [p, hs] : homes) {
        double p1x, p1y, p2x, p2y, d[2][4];
        tg.At(o.x, hs.front(), p1x, p1y, d);
        tg.At(xs, hs.front(), p2x, p2y, d);
        far = std::max(far, std::hypot(p1x - p2x, p1y - p2y));
      }
      if (far < 1e-3 * sightNow + 3 * std::max(worstPos, o.worstPos) + 1e-4) {
        same = true;
        if (cost < o.cost) o = {cost, xs, worstPos};
        break;
      }
    }
    if (!same) fits.push_back({cost, xs, worstPos});
  }
  if (fits.empty()) return false;
  std::sort(fits.begin(), fits.end(), [](const Fit& a, const Fit& b) { return a.cost < b.cost; });
  // a second answer that fits nearly as well is a choice the observations do not make (taken
  // as the choices say, its points named); a third leaves it open which two
  const int dof = m - cols;
  const double limit = std::max({9.0 * dof, 4 * fits[0].cost, 1e-6 * (dof + 1)});
  bool either = fits.size() > 1 && fits[1].cost <= limit;
  if (either && fits.size() > 2 && fits[2].cost <= limit) return false;
  // a loose answer elsewhere that fits as well: the one taken is a choice too (a sight's hundredth apart)
  if (!either) {
    double sum = 0;
    int n = 0;
    for (const Tie& t : tg.ties) {
      if (t.same) continue;
      double ax, ay, bx, by, d[2][4];
      tg.At(fits[0].x, t.a, ax, ay, d);
      tg.At(fits[0].x, t.b, bx, by, d);
      sum += std::hypot(bx - ax, by - ay), ++n;
    }
    const double sightThere = n ? sum / n : 1;
    for (const Fit& o : loose) {
      if (!(o.cost <= limit)) continue;
      double far = 0;
      for (const auto& [p, hs] : homes) {
        double p1x, p1y, p2x, p2y, d[2][4];
        tg.At(o.x, hs.front(), p1x, p1y, d);
        tg.At(fits[0].x, hs.front(), p2x, p2y, d);
        far = std::max(far, std::hypot(p1x - p2x, p1y - p2y));
      }
      if (far > 1e-2 * sightThere) {
        fits.insert(fits.begin() + 1, o);
        either = true;
        break;
      }
    }
  }
  std::vector<int> gained;
  for (const auto& [p, hs] : homes)
    if (!g.known[static_cast<size_t>(p)] && wantXY[static_cast<size_t>(p)]) gained.push_back(p);
  if (gained.empty()) return false;
  std::sort(gained.begin(), gained.end());
  const Eigen::VectorXd& best = fits[either && Choose(gained.front()) ? 1 : 0].x;
  for (int p : gained) {
    double px, py, d[2][4];
    tg.At(best, homes[p].front(), px, py, d);
    Set(g, p, px, py);
  }
  if (either) undecided.insert(undecided.end(), gained.begin(), gained.end());
  for (const auto& [st, po] : oriOf)
    if (!g.oriented[static_cast<size_t>(st)] && g.known[static_cast<size_t>(net.sts[static_cast<size_t>(st)].pt)])
      SetOri(g, st, Wrap(po.second + best(4 * po.first + 2)));
  Spread(g, wantXY, gained, false, -1, &pendingG);
  return true;
}

bool Placer::JoinKept(Frame& g) {
  const std::pair<size_t, size_t> now{g.placed.size(), stranded.size()};
  if (keptTriedAt == now) return false;
  keptTriedAt = now;
  // the whole parts first; then with the rigid pieces of groups not held whole
  for (bool pieces : {false, true}) {
    std::vector<std::pair<size_t, size_t>> bySize;
    bool anyPiece = false;
    for (size_t b = 0; b < stranded.size(); ++b) {
      const Stranded& sp = stranded[b];
      bool gains = false;
      for (int p : sp.pts) gains = gains || (wantXY[static_cast<size_t>(p)] && !g.known[static_cast<size_t>(p)]);
      if (sp.dead || !sp.hand || !gains || (sp.piece && !pieces)) continue;
      bySize.emplace_back(sp.pts.size(), b);
      anyPiece = anyPiece || sp.piece;
    }
    if (pieces && !anyPiece) break;
    std::sort(bySize.begin(), bySize.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<size_t> parts;
    for (size_t k = 0; k < bySize.size() && k < 4; ++k) parts.push_back(bySize[k].second);
    if (JoinTogether(g, parts)) return true;
  }
  return false;
}

}  // namespace kv::gkf::place
