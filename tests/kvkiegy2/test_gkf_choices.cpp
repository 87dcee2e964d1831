// Networks without coordinates whose placement must choose: sighted networks of directions,
// distances or both, chains of crossings of two distances that nothing decides, a blunder among
// the observations, a height that nothing measures. The truth is the geometry they were made
// from, or a least squares written in the test and started from it (gkf_synth.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gkf_synth.h"

namespace kv {
namespace {

using synth::Adjust;
using synth::Outcome;

bool Named(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Sighted networks with noise of their deviations: the engine equals the least squares from the
// true coordinates in coordinates, m0 and standard deviations.
TEST(GkfChoices, SightedNetworksWithoutCoordinatesEqualTheLeastSquares) {
  struct Case {
    const char* name;
    bool dirs, dists, threeD;
    int n, fixed, k;
    unsigned seed;
  };
  const Case cases[] = {{"directions", true, false, false, 30, 2, 5, 1},
                        {"directions", true, false, false, 30, 3, 6, 2},
                        {"mixed", true, true, false, 30, 2, 4, 3},
                        {"distances", false, true, false, 30, 3, 6, 4},
                        {"3D without directions", false, true, true, 30, 3, 6, 5}};
  for (const Case& c : cases) {
    const synth::Net net = synth::Sighted(c.n, c.fixed, c.k, c.dirs, c.dists, c.threeD, c.seed, 1000, 1.0);
    const synth::Net::Solution ls = net.LeastSquares();
    ASSERT_TRUE(ls.determined) << c.name << " " << c.seed;
    const Outcome run = Adjust(net.Gkf());
    ASSERT_TRUE(run.ok) << c.name << " " << c.seed << ": " << run.r.Error;
    EXPECT_NEAR(run.r.m0, ls.m0, 1e-5 * ls.m0) << c.name;
    for (size_t i = 0; i < net.pts.size(); ++i) {
      if (net.pts[i].fixed) continue;
      const tpoint* p = run.Find(net.pts[i].id);
      ASSERT_NE(p, nullptr) << c.name << " " << net.pts[i].id;
      EXPECT_LT(std::hypot(p->x - ls.pts[i].x, p->y - ls.pts[i].y), 1e-4) << c.name << " " << p->id;
      if (!c.threeD && !ls.sx.empty()) {
        EXPECT_NEAR(p->sx, ls.sx[i], 1e-3 * ls.sx[i] + 1e-6) << c.name << " " << p->id;
        EXPECT_NEAR(p->sy, ls.sy[i], 1e-3 * ls.sy[i] + 1e-6) << c.name << " " << p->id;
      }
    }
    EXPECT_TRUE(run.r.undecided.empty()) << c.name;
  }
}

// A part placed in a frame of its own (P, Q, R, on the distances of Q's station and P's) that
// shares only Q with the points placed from A and B, and is tied to them otherwise by single
// directions from A to P and from B to R: joined by those rays and the shared point, the network
// adjusts as the least squares from the truth.
TEST(GkfChoices, APartTiedByRaysAndOneSharedPointIsPlaced) {
  synth::Net net;
  net.noise = 1.0;
  net.rng.seed(3);
  const int a = net.Add("A", 5000, 7000, 0, true), b = net.Add("B", 6000, 7000, 0, true);
  const int q = net.Add("Q", 5500, 7600, 0, false), p = net.Add("P", 5300, 7900, 0, false),
            r = net.Add("R", 5750, 7950, 0, false);
  const int sa = net.Station(a), sb = net.Station(b), sq = net.Station(q), sp = net.Station(p);
  for (int to : {b, q, p}) net.Dir(sa, to);
  for (int to : {a, q, r}) net.Dir(sb, to);
  for (int to : {p, r}) {
    net.Dir(sq, to);
    net.Dist(sq, to);
  }
  net.Dir(sp, r);
  net.Dist(sp, r);
  const synth::Net::Solution ls = net.LeastSquares();
  ASSERT_TRUE(ls.determined);
  const Outcome run = Adjust(net.Gkf());
  ASSERT_TRUE(run.ok) << run.r.Error;
  EXPECT_NEAR(run.r.m0, ls.m0, 1e-5 * ls.m0);
  for (int i : {q, p, r}) {
    const tpoint* pt = run.Find(net.pts[static_cast<size_t>(i)].id);
    ASSERT_NE(pt, nullptr);
    EXPECT_LT(std::hypot(pt->x - ls.pts[static_cast<size_t>(i)].x, pt->y - ls.pts[static_cast<size_t>(i)].y), 1e-4)
        << pt->id;
  }
  EXPECT_TRUE(run.r.undecided.empty());
}

// A chain of three points, each placed by two distances only, the later ones from the earlier:
// every combination of sides fits exactly. All three are named and the placements said to fit
// equally, in the report.
TEST(GkfChoices, AChainOfUndecidedCrossingsNamesEveryPoint) {
  synth::Net n;
  const int a = n.Add("A", 0, 0, 0, true), b = n.Add("B", 0, 800, 0, true);
  const int p1 = n.Add("P1", -500, 300, 0, false), p2 = n.Add("P2", -900, 700, 0, false),
            p3 = n.Add("P3", -1200, 200, 0, false);
  const int sa = n.Station(a), sb = n.Station(b), s1 = n.Station(p1), s2 = n.Station(p2);
  n.Dist(sa, p1), n.Dist(sb, p1);
  n.Dist(s1, p2), n.Dist(sb, p2);
  n.Dist(s1, p3), n.Dist(s2, p3);
  const Outcome run = Adjust(n.Gkf());
  ASSERT_TRUE(run.ok) << run.r.Error;
  std::vector<std::string> named = run.r.undecided;
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, (std::vector<std::string>{"P1", "P2", "P3"}));
  EXPECT_TRUE(run.r.equallyGood);
  std::vector<std::string> lines;
  getreport(run.r, run.c, run.o, TGkfReportOptions{}, n.Gkf(), lines);
  int inReport = 0;
  for (const std::string& l : lines) inReport += l.find("Eldöntetlen ívmetszés:") != std::string::npos;
  EXPECT_EQ(inReport, 3);
}

// Distance-only networks with noise of 3 to 10 mm, some with crossings nothing decides: a run
// never ends on a placement that fits worse than the least squares from the truth, and every
// point that stands elsewhere than there is named.
TEST(GkfChoices, NoResultRestsOnTheWorsePlacementOrMovesAPointUnnamed) {
  int checked = 0;
  for (unsigned seed = 1; seed <= 16; ++seed) {
    synth::Net net = synth::Sighted(14 + static_cast<int>(seed % 5), 3, 3 + static_cast<int>(seed % 2), false, true,
                                    false, seed + 200, 1000, 0.6 + 0.1 * (seed % 5));
    const synth::Net::Solution ls = net.LeastSquares();
    if (!ls.determined) continue;
    const Outcome run = Adjust(net.Gkf());
    if (!run.ok) continue;
    ++checked;
    bool off = false;
    for (size_t i = 0; i < net.pts.size(); ++i) {
      const tpoint* p = run.Find(net.pts[i].id);
      if (!p || std::hypot(p->x - ls.pts[i].x, p->y - ls.pts[i].y) < 1e-4) continue;
      off = true;
      EXPECT_TRUE(Named(run.r.undecided, p->id)) << "seed " << seed << ": " << p->id << " unnamed";
    }
    if (off) {
      EXPECT_GE(run.r.m0, ls.m0 * (1 - 1e-6)) << seed;
    } else {
      EXPECT_NEAR(run.r.m0, ls.m0, 1e-5 * ls.m0 + 1e-9) << seed;
    }
    if (!run.r.undecided.empty() && !run.r.equallyGood && run.r.alternativeM0 >= 0) {
      EXPECT_GE(run.r.alternativeM0, run.r.m0) << seed;
    }
  }
  EXPECT_GT(checked, 5);
}

// A network of distances whose first placement does not settle, and only one choice taken the
// other way does: that placement made choices of its own (a fold of a frame hinged on two
// points among them) that the first never offered, and one of them leads to a twin of it that
// fits exactly as well. It ended "ok" on one of the two with nothing named before. The result
// is a least-squares optimum (a least squares of its own started where the engine put the
// points stays there with the m0 of the least squares from the truth), the two are said to fit
// alike, and every point that stands elsewhere than the least squares from the truth is named.
TEST(GkfChoices, ATwinBehindAChoiceOfAFlippedPlacementIsFound) {
  const synth::Net net = synth::Sighted(30, 3, 5, false, true, false, 128, 1000, 1.0);
  const synth::Net::Solution ls = net.LeastSquares();
  ASSERT_TRUE(ls.determined);
  const Outcome run = Adjust(net.Gkf());
  ASSERT_TRUE(run.ok) << run.r.Error;
  EXPECT_NEAR(run.r.m0, ls.m0, 1e-5 * ls.m0);
  synth::Net there = net;
  std::vector<std::string> moved;
  for (size_t i = 0; i < net.pts.size(); ++i) {
    if (net.pts[i].fixed) continue;
    const tpoint* p = run.Find(net.pts[i].id);
    ASSERT_NE(p, nullptr) << net.pts[i].id;
    if (std::hypot(p->x - ls.pts[i].x, p->y - ls.pts[i].y) >= 1e-4) moved.push_back(p->id);
    there.pts[i].x = p->x, there.pts[i].y = p->y;
  }
  const synth::Net::Solution twin = there.LeastSquares();
  ASSERT_TRUE(twin.determined);
  EXPECT_NEAR(twin.m0, ls.m0, 1e-5 * ls.m0);
  double drift = 0;
  for (size_t i = 0; i < net.pts.size(); ++i)
    drift = std::max(drift, std::hypot(twin.pts[i].x - there.pts[i].x, twin.pts[i].y - there.pts[i].y));
  EXPECT_LT(drift, 1e-4);
  for (const std::string& id : moved) EXPECT_TRUE(Named(run.r.undecided, id)) << id;
  // the twin is reached: both fit alike, its points named as such in the report
  EXPECT_TRUE(run.r.equallyGood);
  EXPECT_FALSE(run.r.undecided.empty());
  std::vector<std::string> lines;
  getreport(run.r, run.c, run.o, TGkfReportOptions{}, net.Gkf(), lines);
  int alike = 0;
  for (const std::string& l : lines)
    alike += l.find("Eldöntetlen ívmetszés:") != std::string::npos && l.find("ugyanúgy megfelel") != std::string::npos;
  EXPECT_EQ(alike, static_cast<int>(run.r.undecided.size()));
}

// A mixed network whose result equals the least squares from the truth, with one choice whose
// other side does not settle even in a longer adjustment: nothing shows that that placement
// fits worse, so what it moves stays named, and the report says the other did not converge.
TEST(GkfChoices, AChoiceWhoseOtherSideDoesNotSettleLeavesItsPointsNamed) {
  const synth::Net net = synth::Sighted(30, 3, 4, true, true, false, 313, 1000, 1.0);
  const synth::Net::Solution ls = net.LeastSquares();
  ASSERT_TRUE(ls.determined);
  const Outcome run = Adjust(net.Gkf());
  ASSERT_TRUE(run.ok) << run.r.Error;
  EXPECT_NEAR(run.r.m0, ls.m0, 1e-5 * ls.m0);
  for (size_t i = 0; i < net.pts.size(); ++i) {
    if (net.pts[i].fixed) continue;
    const tpoint* p = run.Find(net.pts[i].id);
    ASSERT_NE(p, nullptr) << net.pts[i].id;
    EXPECT_LT(std::hypot(p->x - ls.pts[i].x, p->y - ls.pts[i].y), 1e-4) << p->id;
  }
  EXPECT_FALSE(run.r.equallyGood);
  ASSERT_FALSE(run.r.unadjusted.empty());
  for (const std::string& id : run.r.unadjusted) EXPECT_TRUE(Named(run.r.undecided, id)) << id;
  std::vector<std::string> lines;
  getreport(run.r, run.c, run.o, TGkfReportOptions{}, net.Gkf(), lines);
  int unsettled = 0;
  for (const std::string& l : lines)
    unsettled += l.find("Eldöntetlen ívmetszés:") != std::string::npos && l.find("nem konvergált") != std::string::npos;
  EXPECT_EQ(unsettled, static_cast<int>(run.r.unadjusted.size()));
}

// One direction 13° off (a wrong target number): the placement fits once it is left out, so
// the network adjusts as it does with the coordinates typed in, and the blunder is named first.
TEST(GkfChoices, ABlunderIsNamedAndNotBlamedOnThePlacement) {
  synth::Net net = synth::Sighted(30, 3, 5, true, true, false, 7, 1000, 1.0);
  size_t bad = 0;
  for (size_t i = 0; i < net.obs.size(); ++i)
    if (net.obs[i].kind == synth::Obs::Dir && net.obs[i].from == 10) {
      bad = i;
      break;
    }
  net.obs[bad].value = std::fmod(net.obs[bad].value + 13, 360.0);
  const Outcome run = Adjust(net.Gkf());
  ASSERT_TRUE(run.ok) << run.r.Error;
  EXPECT_FALSE(run.r.doubtful);
  EXPECT_FALSE(run.r.testPassed);
  ASSERT_FALSE(run.r.suspects.empty());
  const std::string expect = net.pts[10].id + " - " + net.pts[static_cast<size_t>(net.obs[bad].to)].id + " irány";
  EXPECT_EQ(run.r.suspects.front().rfind(expect, 0), 0u) << run.r.suspects.front();
  TGkf given = net.Gkf();
  for (TGkfPoint& p : given.points) {
    for (const synth::P3& q : net.pts)
      if (q.id == p.id && !q.fixed) p.x = q.x, p.y = q.y, p.HasXY = true;
  }
  const Outcome typed = Adjust(given);
  ASSERT_TRUE(typed.ok) << typed.r.Error;
  EXPECT_NEAR(run.r.m0, typed.r.m0, 1e-6 * typed.r.m0);
  EXPECT_GT(run.r.m0, 100 * 10);
}

// Where every observation of the placed points disagrees, no observation left out makes the
// rest fit: the placement stays doubtful and nothing is a result.
TEST(GkfChoices, APlacementThatDoesNotFitStaysDoubtful) {
  synth::Net net = synth::Sighted(12, 3, 4, true, true, false, 9);
  for (synth::Obs& o : net.obs)
    if (o.kind == synth::Obs::Dist && !net.pts[static_cast<size_t>(o.to)].fixed) o.value *= 1.0 + 0.02 * (o.to % 3);
  const Outcome run = Adjust(net.Gkf());
  EXPECT_FALSE(run.ok);
  EXPECT_TRUE(run.r.doubtful) << run.ok << " " << run.r.m0 << " " << run.r.Error << " " << run.r.suspects.size();
  EXPECT_NE(run.r.Error.find("elhelyezése kétséges"), std::string::npos) << run.r.Error;
}

// A fixed point whose height is adjusted but seen by directions only: its height is left out,
// the rest adjusts, and the point and the unknown are named.
TEST(GkfChoices, AHeightNothingMeasuresIsLeftOutAndNamed) {
  synth::Net n;
  n.threeD = true;
  const int a = n.Add("A", 0, 0, 100, true), b = n.Add("B", 0, 800, 110, true), c = n.Add("C", 700, 400, 105, true);
  const int q = n.Add("Q", 300, 300, 120, false);
  const int v = n.Add("504", 500, 700, 0, true);
  const int sa = n.Station(a), sb = n.Station(b), sc = n.Station(c);
  for (int s : {sa, sb, sc}) n.Dist(s, q), n.Dir(s, q), n.Dir(s, v);
  n.Dir(sa, b), n.Dir(sb, c), n.Dir(sc, a);
  TGkf g = n.Gkf();
  for (TGkfPoint& p : g.points)
    if (p.id == "504") {
      p.fix = "xy";
      p.adj = "z";
      p.HasZ = false;
    }
  const Outcome run = Adjust(g);
  ASSERT_TRUE(run.ok) << run.r.Error;
  EXPECT_EQ(run.r.heightsLeftOut, std::vector<std::string>{"504"});
  const tpoint* pq = run.Find("Q");
  ASSERT_NE(pq, nullptr);
  EXPECT_NEAR(pq->x, 300, 1e-6);
  EXPECT_NEAR(pq->z, 120, 1e-6);
  EXPECT_EQ(run.Find("504"), nullptr);
  std::vector<std::string> lines;
  TGkfReportOptions ro;
  ro.dimension = 3;
  getreport(run.r, run.c, run.o, ro, g, lines);
  bool inReport = false;
  for (const std::string& l : lines) inReport = inReport || l.find("Kimaradt ismeretlen:        504 magassága (z)") != std::string::npos;
  EXPECT_TRUE(inReport);
}

}  // namespace
}  // namespace kv
