// A part placed in a frame of its own moved onto the placed points by the similarity fitted to
// the observations between them: exact synthetic geometry (the part's frame is the truth turned,
// shifted and, where its scale is not measured, scaled), then networks that stopped short of
// such joins, against a least squares written in the test and started from the truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "gkf_synth.h"
#include "kvkiegy2/gkfnet.h"

namespace kv {
namespace {

using synth::Adjust;
using synth::Outcome;

using gkf::JoinCond;
using gkf::JoinOri;

// True places in the base and the part's frame: q = R(-turn) (p - shift) / scale.
struct Scene {
  double turn = 0.8, scale = 1, sx = 5300, sy = 7200;
  gkf::JoinProblem prob;
  std::vector<double> tx, ty;  // true places of the ends
  int Fixed(double x, double y) {
    prob.ends.push_back({x, y, false});
    tx.push_back(x), ty.push_back(y);
    return static_cast<int>(prob.ends.size()) - 1;
  }
  int Moving(double x, double y) {
    const double u = (x - sx) / scale, v = (y - sy) / scale;
    prob.ends.push_back({std::cos(turn) * u + std::sin(turn) * v, -std::sin(turn) * u + std::cos(turn) * v, true});
    tx.push_back(x), ty.push_back(y);
    return static_cast<int>(prob.ends.size()) - 1;
  }
  double Brg(int a, int b) const { return std::atan2(ty[b] - ty[a], tx[b] - tx[a]); }
  void Dist(int a, int b) {
    prob.conds.push_back({JoinCond::Dist, a, b, -1, -1, std::hypot(tx[b] - tx[a], ty[b] - ty[a]), 0.005});
  }
  int Ori(JoinOri::How how, double v) {
    prob.oris.push_back({how, v});
    return static_cast<int>(prob.oris.size()) - 1;
  }
  // a direction of a set whose zero points to `zero` in the base; a part's orientation is in its
  // own frame
  void Dir(int a, int b, int ori, double zero) {
    prob.conds.push_back({JoinCond::Dir, a, b, -1, ori, Brg(a, b) - zero, 10 * synth::kSec});
  }
  void Angle(int at, int back, int fore) {
    prob.conds.push_back({JoinCond::Angle, at, back, fore, -1, Brg(at, fore) - Brg(at, back), 10 * synth::kSec});
  }
  void Same(int moving, int fixed) { prob.conds.push_back({JoinCond::Same, moving, fixed, -1, -1, 0, 0.01}); }
  // the farthest any moved end lands from its true place
  double Off(const gkf::JoinFit& f) const {
    double worst = 0;
    for (size_t e = 0; e < prob.ends.size(); ++e) {
      if (!prob.ends[e].moves) continue;
      double x, y;
      f.s.Map(prob.ends[e].x, prob.ends[e].y, x, y);
      worst = std::max(worst, std::hypot(x - tx[e], y - ty[e]));
    }
    return worst;
  }
};

// Joins by one kind of observation alone or by a mix: one answer, every moved end where it
// belongs.
TEST(GkfJoin, TheSimilarityFitsDistancesAnglesAndMixedRays) {
  struct Case {
    const char* name;
    void (*build)(Scene&);
  };
  const Case cases[] = {
      {"distances alone (a part of distances, either mirror image tried)",
       [](Scene& s) {
         s.prob.handed = false;
         const int a = s.Fixed(5000, 7000), b = s.Fixed(5400, 6900), c = s.Fixed(5800, 7150);
         const int p = s.Moving(5200, 7350), q = s.Moving(5600, 7400), r = s.Moving(5450, 7700);
         for (int m : {p, q}) s.Dist(m, a), s.Dist(m, b);
         s.Dist(q, c), s.Dist(r, c), s.Dist(r, b);
       }},
      {"angles alone (a part of unknown scale)",
       [](Scene& s) {
         s.prob.scaled = false;
         s.scale = 0.01;
         const int a = s.Fixed(5000, 7000), b = s.Fixed(5400, 6900), c = s.Fixed(5800, 7150);
         const int p = s.Moving(5200, 7350), q = s.Moving(5600, 7400), r = s.Moving(5450, 7700);
         s.Angle(a, b, p), s.Angle(a, b, q), s.Angle(b, c, q), s.Angle(b, c, r), s.Angle(c, a, r), s.Angle(c, a, p);
       }},
      {"rays both ways, a set of unknown orientation, a distance",
       [](Scene& s) {
         const int a = s.Fixed(5000, 7000), b = s.Fixed(5400, 6900), c = s.Fixed(5800, 7150);
         const int p = s.Moving(5200, 7350), q = s.Moving(5600, 7400), r = s.Moving(5450, 7700);
         const int oa = s.Ori(JoinOri::Fixed, 0.3), ob = s.Ori(JoinOri::Free, 0);
         // p's set, oriented in the part's frame: its zero there is 1.1, in the base 1.1 + turn
         const int op = s.Ori(JoinOri::Turns, 1.1);
         s.Dir(a, p, oa, 0.3);
         s.Dir(b, q, ob, 2.0), s.Dir(b, r, ob, 2.0);
         s.Dir(p, c, op, 1.1 + s.turn);
         s.Dist(r, c);
       }},
      {"a shared point and a ray of the part out to a placed point",
       [](Scene& s) {
         s.prob.scaled = false;
         s.scale = 3;
         const int a = s.Fixed(5000, 7000), c = s.Fixed(5800, 7150);
         const int p = s.Moving(5200, 7350), q = s.Moving(5600, 7400), q2 = s.Moving(5000, 7000);
         const int op = s.Ori(JoinOri::Turns, -0.4), oq = s.Ori(JoinOri::Turns, 0.9);
         s.Same(q2, a);
         s.Dir(p, c, op, -0.4 + s.turn);
         s.Dir(q, c, oq, 0.9 + s.turn);
         s.Dir(q, a, oq, 0.9 + s.turn);
       }},
  };
  for (const Case& c : cases) {
    Scene s;
    c.build(s);
    const std::vector<gkf::JoinFit> fits = gkf::FitJoin(s.prob);
    ASSERT_EQ(fits.size(), 1u) << c.name;
    EXPECT_LT(s.Off(fits[0]), 1e-6) << c.name;
    EXPECT_GT(fits[0].dof, 0) << c.name;
  }
}

// What the fit refuses: too few conditions, a blunder that no similarity absorbs, and two
// places that fit alike, which come back as two answers (a choice the observations leave).
TEST(GkfJoin, ItRefusesTooLittleAndABlunderAndOffersBothOfTwoEqualAnswers) {
  {
    Scene s;  // one distance and one ray for three unknowns
    const int a = s.Fixed(5000, 7000), b = s.Fixed(5400, 6900);
    const int p = s.Moving(5200, 7350);
    s.Moving(5600, 7400);
    s.Dist(p, a);
    s.Dir(b, p, s.Ori(JoinOri::Fixed, 0), 0);
    EXPECT_TRUE(gkf::FitJoin(s.prob).empty());
  }
  {
    Scene s;  // the mixed rays, one of them 0.2 rad off
    const int a = s.Fixed(5000, 7000), b = s.Fixed(5400, 6900), c = s.Fixed(5800, 7150);
    const int p = s.Moving(5200, 7350), q = s.Moving(5600, 7400), r = s.Moving(5450, 7700);
    const int oa = s.Ori(JoinOri::Fixed, 0.3), ob = s.Ori(JoinOri::Fixed, 2.0);
    s.Dir(a, p, oa, 0.3), s.Dir(a, q, oa, 0.3), s.Dir(b, q, ob, 2.0), s.Dir(b, r, ob, 2.0), s.Dist(r, c);
    ASSERT_EQ(gkf::FitJoin(s.prob).size(), 1u);
    s.prob.conds[2].value += 0.2;
    EXPECT_TRUE(gkf::FitJoin(s.prob).empty());
  }
  {
    // hinged on a shared point, distances to two placed points on one line with it: the part
    // swings to either side of that line
    Scene s;
    const int a = s.Fixed(5000, 7000), c = s.Fixed(5800, 7150), d = s.Fixed(5400, 7075);
    const int a2 = s.Moving(5000, 7000), p = s.Moving(5200, 7350);
    s.Moving(5600, 7400);
    s.Same(a2, a);
    s.Dist(p, c), s.Dist(p, d);
    const std::vector<gkf::JoinFit> fits = gkf::FitJoin(s.prob);
    ASSERT_EQ(fits.size(), 2u);
    EXPECT_TRUE(std::min(s.Off(fits[0]), s.Off(fits[1])) < 1e-6);
    EXPECT_GT(std::max(s.Off(fits[0]), s.Off(fits[1])), 100);
  }
}

// A part of unknown scale hinged on a shared point and held by two rays, one of an oriented
// station into it, one of its own set out to a placed point: exactly as many conditions as
// unknowns. The first ray keeps the part's turn-and-scale on a line; along it the second ray's
// misfit crosses zero once or twice, and where twice, both places fit exactly. Counted here
// along that line; the fit must offer both, never one as if it were the only one, also where
// the other is held too loosely to be taken.
TEST(GkfJoin, AJoinWithoutRedundancyOffersEveryPlaceThatFits) {
  struct Case {
    const char* name;
    double turn, scale, bx, by, ax, ay, dx, dy, cx, cy;
    int places;
  };
  const Case cases[] = {
      {"one place", -1.6359655502117589, 1.1612250150893306, 5235.4977686092352, 6869.3947481924897,
       5322.2118330187877, 6812.7282873296062, 5264.4679262719055, 7582.5783169713632, 5111.0966726277948,
       7046.4102137792834, 1},
      {"two places, both held firmly", -1.4706356260917861, 2.5984953801998287, 5185.9801925253887,
       7107.7196485406557, 4980.3791792071897, 6954.6844962367813, 5532.6108050622961, 6939.2422097232757,
       5259.0606374914141, 7550.1034704799076, 2},
      // the other place at half as large again and turned by a fifth of a radian, held loosely
      {"two places, one held loosely", -0.28604685062979351, 1.0334148518361801, 5421.2945307972714,
       7030.5032379015356, 4989.2939195281579, 7070.8050067462509, 5646.886614895956, 7066.076139193061,
       5271.4721733822662, 7207.1555561114756, 2},
  };
  for (const Case& k : cases) {
    Scene s;
    s.prob.scaled = false;
    s.turn = k.turn, s.scale = k.scale;
    const double hx = 5300, hy = 7200;
    const int h = s.Fixed(hx, hy), d = s.Fixed(k.dx, k.dy), c = s.Fixed(k.cx, k.cy);
    const int h2 = s.Moving(hx, hy), b = s.Moving(k.bx, k.by), a = s.Moving(k.ax, k.ay);
    s.Same(h2, h);
    const int od = s.Ori(JoinOri::Fixed, 0.4), oa = s.Ori(JoinOri::Turns, -0.7);
    s.Dir(d, b, od, 0.4);
    s.Dir(a, c, oa, -0.7 + s.turn);
    // the part's ends about the hinge in its own frame, and the two rays' values
    using C = std::complex<double>;
    const auto& E = s.prob.ends;
    const C H(hx, hy), D(s.tx[d], s.ty[d]), P(s.tx[c], s.ty[c]);
    const C dB = C(E[b].x, E[b].y) - C(E[h2].x, E[h2].y), dA = C(E[a].x, E[a].y) - C(E[h2].x, E[h2].y);
    const double beta = s.prob.conds[1].value + 0.4, gamma = s.prob.conds[2].value - 0.7;
    // the first ray: Im[(H + m dB - D) e^-i beta] = 0, linear in m = scale e^(i turn)
    const C w = dB * std::polar(1.0, -beta);
    const double kk = -((H - D) * std::polar(1.0, -beta)).imag();
    const C m0 = kk * C(w.imag(), w.real()) / std::norm(w), dir(w.real(), -w.imag());
    auto misfit = [&](double t, bool& front) {
      const C m = m0 + t * dir;
      front = ((H + m * dB - D) * std::polar(1.0, -beta)).real() > 0 && std::abs(m) > 1e-9;
      const C at = H + m * dA;
      return std::remainder(gamma + std::arg(m) - std::arg(P - at), 2 * synth::kPi);
    };
    int roots = 0;
    const int steps = 6000;
    const double span = 50 / std::abs(dir);
    bool f0;
    double t0 = -span, r0 = misfit(t0, f0);
    for (int i = 1; i <= steps; ++i) {
      bool f1;
      const double t1 = -span + 2 * span * i / steps, r1 = misfit(t1, f1);
      if (f0 && f1 && (r0 < 0) != (r1 < 0) && std::fabs(r0 - r1) < 1) ++roots;
      t0 = t1, r0 = r1, f0 = f1;
    }
    ASSERT_EQ(roots, k.places) << k.name;
    const std::vector<gkf::JoinFit> fits = gkf::FitJoin(s.prob);
    if (roots == 1) {
      ASSERT_EQ(fits.size(), 1u) << k.name;
    } else {
      ASSERT_EQ(fits.size(), 2u) << k.name;
    }
    double best = HUGE_VAL;
    for (const gkf::JoinFit& f : fits) best = std::min(best, s.Off(f));
    EXPECT_LT(best, 1e-6) << k.name;
  }
}

// Sighted networks, each station with its 4-6 nearest points, 2-3 fixed points, noise of their
// deviations (10", 5 mm): parts in frames of their own that share a point or less with the
// placed points, joined to them or to each other. Each was refused before; now each is placed,
// and adjusts as the least squares from the truth, or as its twin that fits exactly as well,
// said so with every point that stands elsewhere named.
TEST(GkfJoin, NetworksOfPartsJoinedByTheirObservationsEqualTheLeastSquares) {
  struct Case {
    const char* name;
    bool dists;
    int n, fixed, k;
    unsigned seed;
  };
  const Case cases[] = {{"directions", false, 30, 2, 5, 107},  {"directions", false, 30, 3, 4, 151},
                        {"directions", false, 100, 2, 6, 102}, {"directions", false, 100, 3, 5, 110},
                        {"directions", false, 300, 2, 6, 108}, {"mixed", true, 100, 2, 4, 106},
                        // this one ended "ok" 537 m off the least squares before
                        {"mixed", true, 100, 2, 5, 161}};
  for (const Case& c : cases) {
    const synth::Net net = synth::Sighted(c.n, c.fixed, c.k, true, c.dists, false, c.seed, 1000, 1.0);
    const synth::Net::Solution ls = net.LeastSquares();
    ASSERT_TRUE(ls.determined) << c.name << " " << c.seed;
    const Outcome run = Adjust(net.Gkf());
    ASSERT_TRUE(run.ok) << c.name << " " << c.seed << ": " << run.r.Error;
    EXPECT_NEAR(run.r.m0, ls.m0, 1e-5 * ls.m0) << c.name << " " << c.seed;
    double worst = 0;
    synth::Net there = net;  // the network started from where the engine put its points
    std::vector<std::string> moved;
    for (size_t i = 0; i < net.pts.size(); ++i) {
      if (net.pts[i].fixed) continue;
      const tpoint* p = run.Find(net.pts[i].id);
      ASSERT_NE(p, nullptr) << c.name << " " << c.seed << " " << net.pts[i].id;
      const double off = std::hypot(p->x - ls.pts[i].x, p->y - ls.pts[i].y);
      worst = std::max(worst, off);
      if (off >= 1e-4) moved.push_back(p->id);
      there.pts[i].x = p->x, there.pts[i].y = p->y;
    }
    if (worst < 1e-4) continue;
    // elsewhere only as the twin of the least squares: a least squares of its own started there
    // stays there with the same fit, the engine says both fit alike and names every point moved
    const synth::Net::Solution twin = there.LeastSquares();
    ASSERT_TRUE(twin.determined) << c.name << " " << c.seed;
    EXPECT_NEAR(twin.m0, ls.m0, 1e-5 * ls.m0) << c.name << " " << c.seed;
    double drift = 0;
    for (size_t i = 0; i < net.pts.size(); ++i)
      drift = std::max(drift, std::hypot(twin.pts[i].x - there.pts[i].x, twin.pts[i].y - there.pts[i].y));
    EXPECT_LT(drift, 1e-4) << c.name << " " << c.seed;
    EXPECT_TRUE(run.r.equallyGood) << c.name << " " << c.seed;
    for (const std::string& id : moved)
      EXPECT_NE(std::find(run.r.undecided.begin(), run.r.undecided.end(), id), run.r.undecided.end())
          << c.name << " " << c.seed << " " << id;
  }
}

// A part of three stations with directions and distances among them and to the fixed point A,
// tied to the rest only by distances from C and D, which lie on one line with A: the part turns
// about A to either side of that line and fits both ways alike. The join is a choice: both
// placements are adjusted, every point of the part is named, and both are said to fit equally.
TEST(GkfJoin, AJoinThatFitsTwoWaysIsNamedAsAChoice) {
  synth::Net n;
  const int a = n.Add("A", 5000, 7000, 0, true), d = n.Add("D", 5400, 7075, 0, true),
            c = n.Add("C", 5800, 7150, 0, true);
  const int p = n.Add("P", 5200, 7350, 0, false), q = n.Add("Q", 5550, 7420, 0, false),
            r = n.Add("R", 5380, 7690, 0, false);
  for (int from : {p, q, r}) {
    const int st = n.Station(from);
    for (int to : {a, p, q, r}) {
      if (to == from) continue;
      n.Dir(st, to);
      n.Dist(st, to);
    }
  }
  n.Dist(n.Station(c), p);
  n.Dist(n.Station(d), p);
  const Outcome run = Adjust(n.Gkf());
  ASSERT_TRUE(run.ok) << run.r.Error;
  std::vector<std::string> named = run.r.undecided;
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, (std::vector<std::string>{"P", "Q", "R"}));
  EXPECT_TRUE(run.r.equallyGood);
  // the result is one of the two: the truth, or the part turned about A onto P's mirror image
  // across the line A-C
  const double ux = 800 / std::hypot(800.0, 150.0), uy = 150 / std::hypot(800.0, 150.0);
  const double px = 200, py = 350, along = px * ux + py * uy;
  const double mx = 5000 + 2 * along * ux - px, my = 7000 + 2 * along * uy - py;
  for (const tpoint& t : run.c.points[2])
    if (t.id == "P") {
      const double truth = std::hypot(t.x - 5200, t.y - 7350), mirror = std::hypot(t.x - mx, t.y - my);
      EXPECT_LT(std::min(truth, mirror), 1e-4) << t.x << " " << t.y;
    }
}

}  // namespace
}  // namespace kv
