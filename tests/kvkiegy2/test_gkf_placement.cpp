// Networks whose new points come without any coordinates: distances alone in 2D and slope
// distances with zenith angles in 3D, large networks with two or five fixed points, a point
// thousands of kilometres away, one distance measured twenty thousand times. Their truth is
// the geometry they were made from, or, with noise, a least squares written here and started
// from that geometry; a run that cannot be a result (not converged, a doubtful placement) is a
// failure, and a point that two distances place on either of two crossings is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gkf_synth.h"
#include "kvkiegy2/gkfnet.h"

namespace kv {
namespace {

using synth::Outcome;

Outcome Adjust(const TGkf& g, int alg = 3, int maxIt = 6) { return synth::Adjust(g, alg, maxIt); }

// The largest distance of an adjusted point from its position in pts (in 3D with the height).
double Worst(const Outcome& run, const std::vector<synth::P3>& pts, bool z, std::string* which = nullptr) {
  double worst = 0;
  for (const tpoint& p : run.c.points[2])
    for (const synth::P3& q : pts)
      if (q.id == p.id) {
        double e = std::hypot(p.x - q.x, p.y - q.y);
        if (z) e = std::max(e, std::fabs(p.z - q.z));
        if (e > worst && which) *which = p.id;
        worst = std::max(worst, e);
      }
  return worst;
}

size_t NewPoints(const synth::Net& n) {
  size_t k = 0;
  for (const synth::P3& p : n.pts) k += !p.fixed;
  return k;
}

// A zigzag of points, each with distances to the two before it and a third one to the point
// three back, which chooses the side of the crossing; the first three are fixed.
synth::Net BracedChain() {
  synth::Net n;
  for (int i = 0; i < 14; ++i)
    n.Add("L" + std::to_string(i + 1), 3000 + 140.0 * i + (i % 3) * 11.0, 4000 + (i % 2 ? 120.0 : 0.0) + 7.0 * i, 0,
          i < 3);
  for (int i = 3; i < 14; ++i) {
    const int st = n.Station(i);
    n.Dist(st, i - 1);
    n.Dist(st, i - 2);
    n.Dist(st, i - 3);
  }
  return n;
}

TEST(GkfPlacement, DistanceOnlyNetworksArePlacedAndAdjustedExactly) {
  struct Case {
    std::string name;
    synth::Net net;
  };
  std::vector<Case> cases;
  cases.push_back({"braced chain", BracedChain()});
  for (unsigned seed : {2u, 5u, 11u, 20u})
    cases.push_back({"2D random " + std::to_string(seed), synth::Random(10 + static_cast<int>(seed) * 2, 3, 6, false, false, seed)});
  for (unsigned seed : {3u, 6u, 9u})
    cases.push_back({"3D random " + std::to_string(seed), synth::Random(12 + static_cast<int>(seed), 3, 6, true, false, seed)});
  for (const Case& c : cases) {
    for (int alg : {0, 3}) {
      const Outcome run = Adjust(c.net.Gkf(), alg);
      ASSERT_TRUE(run.ok) << c.name << " alg " << alg << ": " << run.r.Error;
      EXPECT_TRUE(run.r.converged) << c.name;
      EXPECT_EQ(run.c.points[2].size(), NewPoints(c.net)) << c.name;
      std::string which;
      EXPECT_LT(Worst(run, c.net.pts, c.net.threeD, &which), 1e-4) << c.name << " " << which;
      EXPECT_TRUE(run.r.undecided.empty()) << c.name << " " << run.r.undecided.front();
      EXPECT_LT(run.r.m0, 1e-3) << c.name;
    }
  }
}

// Random distance-only networks that the observations do not always pin down (some parts
// hinge on two points, some points have two distances only): every run either fails with a
// reason, or gives the true coordinates, or names the points that could stand elsewhere.
TEST(GkfPlacement, NoDistanceOnlyNetworkIsAdjustedWithPointsOffUnnamed) {
  int exact = 0;
  for (unsigned seed = 1; seed <= 40; ++seed) {
    const bool threeD = seed % 4 == 0;
    const synth::Net net = synth::Random(10 + static_cast<int>(seed % 21), 3, 4 + static_cast<int>(seed % 3), threeD,
                                         false, seed);
    const Outcome run = Adjust(net.Gkf());
    if (!run.ok) {
      EXPECT_FALSE(run.r.Error.empty()) << seed;
      continue;
    }
    EXPECT_TRUE(run.r.converged) << seed;
    std::string which;
    const double worst = Worst(run, net.pts, threeD, &which);
    if (worst < 1e-4) {
      ++exact;
      continue;
    }
    EXPECT_FALSE(run.r.undecided.empty()) << "seed " << seed << ": " << which << " " << worst << " m off, unnamed";
  }
  EXPECT_GT(exact, 20);
}

// A thousand points on a jittered grid, each a station with six directions and six distances
// to its neighbours, two or five of them fixed and the rest without coordinates.
TEST(GkfPlacement, LargeNetworksWithoutCoordinatesAreAllPlaced) {
  for (int fixed : {2, 5}) {
    const synth::Net net = synth::Grid(25, 40, fixed, 17);
    const Outcome run = Adjust(net.Gkf());
    ASSERT_TRUE(run.ok) << fixed << ": " << run.r.Error;
    EXPECT_TRUE(run.r.converged);
    EXPECT_EQ(run.c.points[2].size(), 1000u - static_cast<size_t>(fixed));
    EXPECT_LT(Worst(run, net.pts, false), 1e-4) << fixed;
    EXPECT_LT(run.r.m0, 1e-3);
  }
  // random points with noise of the stated deviations: equal to the least squares from the
  // true coordinates, m0 as well
  const synth::Net noisy = synth::Random(1000, 2, 6, false, true, 23, 100.0 * std::sqrt(1000.0), 1.0);
  const Outcome run = Adjust(noisy.Gkf());
  ASSERT_TRUE(run.ok) << run.r.Error;
  const synth::Net::Solution ls = noisy.LeastSquares();
  EXPECT_LT(Worst(run, ls.pts, false), 1e-4);
  EXPECT_NEAR(run.r.m0, ls.m0, 1e-6 * ls.m0);
  EXPECT_GT(run.r.m0, 5);  // the noise is there
}

// A point 700 km and 9000 km from three fixed points that see it with a direction and a
// distance each (and orient on one another).
TEST(GkfPlacement, APointThousandsOfKilometresAwayAdjusts) {
  for (double far : {7e5, 9e6}) {
    // noise of 10" is 400 m across at 9000 km: there the exact network only
    for (double noise : {0.0, far < 1e6 ? 1.0 : 0.0}) {
      synth::Net n;
      n.noise = noise;
      const int a = n.Add("A", 1000, 2000, 0, true), b = n.Add("B", 1600, 2300, 0, true),
                c = n.Add("C", 1200, 2900, 0, true);
      const int p = n.Add("P", 1000 + far * 0.6, 2000 + far * 0.8, 0, false);
      const int sa = n.Station(a), sb = n.Station(b), sc = n.Station(c);
      n.Dir(sa, b), n.Dir(sa, p), n.Dist(sa, p);
      n.Dir(sb, c), n.Dir(sb, p), n.Dist(sb, p);
      n.Dir(sc, a), n.Dir(sc, p), n.Dist(sc, p);
      const std::vector<synth::P3> truth = noise > 0 ? n.LeastSquares().pts : n.pts;
      for (int alg = 0; alg < 4; ++alg) {
        const Outcome run = Adjust(n.Gkf(), alg);
        ASSERT_TRUE(run.ok) << far << " noise " << noise << " alg " << alg << ": " << run.r.Error;
        EXPECT_LT(Worst(run, truth, false), 1e-4) << far << " noise " << noise << " alg " << alg;
      }
      // from an approximate position a few metres off as well (700 km)
      if (far < 1e6) {
        TGkf g = n.Gkf();
        g.points[3].HasXY = true;
        g.points[3].x = n.pts[3].x + 3;
        g.points[3].y = n.pts[3].y - 2;
        const Outcome run = Adjust(g);
        ASSERT_TRUE(run.ok) << run.r.Error;
        EXPECT_LT(Worst(run, truth, false), 1e-4);
      }
    }
  }
}

// A and B fixed, P by a direction from each (the rays meet at about 96°) and twenty thousand
// distances A - P: the cut of the rays, not the count of the distances, decides.
TEST(GkfPlacement, TwentyThousandRepeatedDistancesAdjust) {
  synth::Net m;
  m.noise = 1;
  const int a = m.Add("A", 0, 0, 0, true), b = m.Add("B", 0, 1000, 0, true), p = m.Add("P", 450, 470, 0, false);
  const int s1 = m.Station(a), s2 = m.Station(b);
  m.Dir(s1, b), m.Dir(s1, p), m.Dir(s2, a), m.Dir(s2, p);
  for (int k = 0; k < 20000; ++k) m.Dist(s1, p);
  const double cut = std::fabs(std::remainder(m.Brg(p, a) - m.Brg(p, b), 360.0));
  EXPECT_NEAR(cut, 96, 1);
  const synth::Net::Solution ls = m.LeastSquares();
  for (int alg = 0; alg < 4; ++alg) {
    const Outcome run = Adjust(m.Gkf(), alg);
    ASSERT_TRUE(run.ok) << alg << ": " << run.r.Error;
    EXPECT_LT(Worst(run, ls.pts, false), 1e-4) << alg;
    EXPECT_NEAR(run.r.m0, ls.m0, 1e-6 * ls.m0) << alg;
  }
}

// P with two distances from fixed points and nothing else: it adjusts (exactly, with no
// redundancy) on one of the two crossings, and the results name it.
TEST(GkfPlacement, APointOnAnUndecidedCrossingIsNamed) {
  synth::Net n;
  const int a = n.Add("A", 500, 500, 0, true), b = n.Add("B", 500, 900, 0, true), c = n.Add("C", 820, 700, 0, true);
  const int p = n.Add("P", 700, 640, 0, false), q = n.Add("Q", 620, 820, 0, false);
  const int sa = n.Station(a), sb = n.Station(b), sc = n.Station(c);
  n.Dist(sa, p), n.Dist(sb, p);                 // P: two distances, nothing more
  n.Dist(sa, q), n.Dist(sb, q), n.Dist(sc, q);  // Q: decided by the third
  const Outcome run = Adjust(n.Gkf());
  ASSERT_TRUE(run.ok) << run.r.Error;
  ASSERT_EQ(run.r.undecided, std::vector<std::string>{"P"});
  // on the true place or on its mirror image in the line A - B (x = 500)
  const tpoint* at = nullptr;
  for (const tpoint& t : run.c.points[2])
    if (t.id == "P") at = &t;
  ASSERT_NE(at, nullptr);
  const double off = std::min(std::hypot(at->x - 700, at->y - 640), std::hypot(at->x - 300, at->y - 640));
  EXPECT_LT(off, 1e-6);
  EXPECT_LT(Worst(run, {n.pts[static_cast<size_t>(q)]}, false), 1e-6);
  std::vector<std::string> lines;
  TGkfReportOptions ro;
  getreport(run.r, run.c, run.o, ro, n.Gkf(), lines);
  bool named = false;
  for (const std::string& l : lines) named = named || l.find("Eldöntetlen ívmetszés:      P") != std::string::npos;
  EXPECT_TRUE(named);
}

// P placed by polar from A, one distance to it 5 m wrong: the placement fits once that distance
// is left out, so the huge m0 is the observations' (the test fails), not the placement's; the
// distance is named first, and the m0 is the one the network gives with P and Q typed in.
TEST(GkfPlacement, AHugeM0AfterASoundPlacementNamesTheBlunder) {
  synth::Net n;
  const int a = n.Add("A", 0, 0, 0, true), b = n.Add("B", 0, 800, 0, true), c = n.Add("C", 700, 400, 0, true);
  const int p = n.Add("P", 300, 300, 0, false), q = n.Add("Q", 420, 650, 0, false);
  const int sa = n.Station(a), sb = n.Station(b), sc = n.Station(c);
  n.Dir(sa, b), n.Dir(sa, p), n.Dist(sa, p), n.Dir(sa, q), n.Dist(sa, q);
  n.Dir(sb, a), n.Dir(sb, p), n.Dist(sb, p), n.Dir(sb, q), n.Dist(sb, q);
  n.Dir(sc, a), n.Dir(sc, p), n.Dist(sc, p), n.Dir(sc, q), n.Dist(sc, q);
  for (synth::Obs& o : n.obs)
    if (o.kind == synth::Obs::Dist && o.from == b && o.to == p) o.value += 5;
  const Outcome run = Adjust(n.Gkf());
  ASSERT_TRUE(run.ok) << run.r.Error;
  EXPECT_FALSE(run.r.doubtful);
  EXPECT_FALSE(run.r.testPassed);
  EXPECT_GT(run.r.m0, 100 * 10);
  ASSERT_FALSE(run.r.suspects.empty());
  EXPECT_EQ(run.r.suspects.front().rfind("B - P távolság (", 0), 0u) << run.r.suspects.front();
  std::vector<std::string> lines;
  getreport(run.r, run.c, run.o, TGkfReportOptions{}, n.Gkf(), lines);
  bool named = false;
  for (const std::string& l : lines) named = named || l.find("Valószínű durva hiba:       B - P távolság") != std::string::npos;
  EXPECT_TRUE(named);
  TGkf given = n.Gkf();
  for (TGkfPoint& pt : given.points)
    if (pt.id == "P" || pt.id == "Q") {
      pt.HasXY = true;
      pt.x = pt.id == "P" ? 300.2 : 420.1;
      pt.y = pt.id == "P" ? 299.9 : 650.2;
    }
  const Outcome plain = Adjust(given);
  ASSERT_TRUE(plain.ok) << plain.r.Error;
  EXPECT_NEAR(run.r.m0, plain.r.m0, 1e-6 * plain.r.m0);
  (void)p;
  (void)q;
}

// A part in a frame of its own moved onto the placed points by the rays between them: a known
// similarity (shift, turn of 0.7 rad, scale 1.3) is recovered from four or more rays of
// stations on their points, or two rays and a shared point; rays or a point that miss, too few
// rows, or rays through points on one line from one station are refused.
TEST(GkfPlacement, APartIsMovedOntoThePlacedPointsByTheRaysBetweenThem) {
  const double s = 1.3, r = 0.7, tx = 2000, ty = -500;
  auto map = [&](double u, double v, double& x, double& y) {
    x = tx + s * (std::cos(r) * u - std::sin(r) * v);
    y = ty + s * (std::sin(r) * u + std::cos(r) * v);
  };
  const double part[][2] = {{0, 0}, {100, 20}, {40, 130}, {-60, 80}};
  const double stations[][2] = {{1500, -900}, {2600, -300}, {1800, 200}};
  std::vector<gkf::JoinRay> rays;
  for (int k = 0; k < 4; ++k) {
    double x, y;
    map(part[k][0], part[k][1], x, y);
    const double* st = stations[k % 3];
    rays.push_back({st[0], st[1], std::atan2(y - st[1], x - st[0]), part[k][0], part[k][1]});
  }
  gkf::Similarity sim;
  ASSERT_TRUE(gkf::SimilarityFromRays(rays, {}, sim));
  EXPECT_NEAR(std::hypot(sim.a, sim.b), s, 1e-9);
  EXPECT_NEAR(std::atan2(sim.b, sim.a), r, 1e-9);
  double x, y, ex, ey;
  sim.Map(200, -50, x, y);
  map(200, -50, ex, ey);
  EXPECT_NEAR(x, ex, 1e-6);
  EXPECT_NEAR(y, ey, 1e-6);
  // the inverse takes the placed frame back to the part's
  double u, v;
  sim.Inverse().Map(x, y, u, v);
  EXPECT_NEAR(u, 200, 1e-6);
  EXPECT_NEAR(v, -50, 1e-6);

  std::vector<gkf::JoinRay> three(rays.begin(), rays.begin() + 3);
  EXPECT_FALSE(gkf::SimilarityFromRays(three, {}, sim));
  // two rays and a point both frames hold are four rows too; a shared point 5 m off is refused
  double cx, cy;
  map(-30, -40, cx, cy);
  std::vector<gkf::JoinRay> same = {{cx, cy, 0, -30, -40}};
  ASSERT_TRUE(gkf::SimilarityFromRays({rays.begin(), rays.begin() + 2}, same, sim));
  sim.Map(200, -50, x, y);
  EXPECT_NEAR(x, ex, 1e-6);
  EXPECT_NEAR(y, ey, 1e-6);
  same[0].ox += 5;
  EXPECT_FALSE(gkf::SimilarityFromRays(rays, same, sim));
  std::vector<gkf::JoinRay> off = rays;
  off.push_back(rays[1]);
  off.back().t += 0.01;  // a fifth ray 0.01 rad off its point
  EXPECT_FALSE(gkf::SimilarityFromRays(off, {}, sim));
  std::vector<gkf::JoinRay> behind = rays;
  for (gkf::JoinRay& ray : behind) ray.t += gkf::kPi;  // every point behind its station
  EXPECT_FALSE(gkf::SimilarityFromRays(behind, {}, sim));
  // four points on one line seen from one station on that line: scale and shift along it
  // are not told apart
  std::vector<gkf::JoinRay> line;
  for (int k = 0; k < 4; ++k) line.push_back({0, 0, 0.0, 100.0 + 50 * k, 0});
  EXPECT_FALSE(gkf::SimilarityFromRays(line, {}, sim));
}

// A sighted network of directions alone (each station its k nearest points, noise of the
// deviations): the run adjusts every new point as the least squares from the truth.
struct Sighting {
  int n, fixed, k;
  unsigned seed;
};
void ExpectTheLeastSquares(const Sighting& c) {
  const synth::Net net = synth::Sighted(c.n, c.fixed, c.k, true, false, false, c.seed, 1000, 1.0);
  const synth::Net::Solution ls = net.LeastSquares();
  ASSERT_TRUE(ls.determined) << c.seed;
  const Outcome run = Adjust(net.Gkf());
  ASSERT_TRUE(run.ok) << c.seed << ": " << run.r.Error;
  EXPECT_NEAR(run.r.m0, ls.m0, 1e-5 * ls.m0) << c.seed;
  EXPECT_EQ(run.c.points[2].size(), NewPoints(net)) << c.seed;
  double worst = 0;
  for (size_t i = 0; i < net.pts.size(); ++i)
    if (const tpoint* p = run.Find(net.pts[i].id)) worst = std::max(worst, std::hypot(p->x - ls.pts[i].x, p->y - ls.pts[i].y));
  EXPECT_LT(worst, 1e-4) << c.seed;
}

// Sighted networks of directions alone, each station with its 4-6 nearest points, 2-3 fixed,
// noise of the deviations (10"): many points are reached by one ray from a placed station
// while their own set sees two placed points, and the ray's cut with the circle on which that
// angle sees them is the one step that carries the placement on; elsewhere a pair of points
// in a frame of its own is tied to the placed points by exactly as many sights as it has
// unknowns, and the one answer every start of the fit ends on is taken; a part that shares one
// point with the placed points is turned by the directions that point's oriented station sends
// into it; and a frame of hundreds of points is fitted whole now and then, so its shape does
// not bend from step to step, and fitted whole once more, until it settles, before the
// adjustment starts from it. Each was refused before ("... előzetes koordinátái nem
// számíthatók a mérésekből", once for all 298 new points; "A kiegyenlítés 6 iteráció után sem
// konvergált" from a bent frame; "A hálózat elhelyezése nem meghatározott" for 1000 points and
// two fixed ones); now each adjusts as the least squares from the truth.
TEST(GkfPlacement, DirectionNetworksArePlacedWhereverTheirObservationsReach) {
  const Sighting cases[] = {{30, 3, 6, 177}, {30, 2, 4, 184}, {30, 2, 5, 227}, {300, 3, 6, 111}, {30, 2, 5, 137},
                            {300, 2, 5, 113}, {30, 2, 5, 131}, {300, 3, 6, 129}, {100, 3, 5, 158}, {1000, 2, 6, 102}};
  for (const Sighting& c : cases) ExpectTheLeastSquares(c);
}

// Directions alone, each station sighting its nearest few: the sets that sight each other
// orient each other, so a whole group of them is placed in one piece (its points' positions
// linear in the bearings) before chains of intersections can bend it. Each was refused before:
// 35 or 42 points "... nem számíthatók a mérésekből" (the stepwise frame had joined a part 650
// m off, caught only because six points were then left over), "A hálózat elhelyezése kétséges"
// or "6 iteráció után sem konvergált"; now each adjusts as the least squares from the truth.
TEST(GkfPlacement, DirectionSetsThatSightEachOtherArePlacedInOnePiece) {
  const Sighting cases[] = {{100, 2, 5, 125}, {300, 3, 6, 105}, {1000, 2, 6, 107}};
  for (const Sighting& c : cases) ExpectTheLeastSquares(c);
}

// The same with each station's sightings read in two sets that share one target, as a
// station is often observed: the sets on one point orient each other through it, and the
// network adjusts as the least squares from the truth.
TEST(GkfPlacement, TwoSetsOnOnePointOrientEachOtherThroughTheirCommonTarget) {
  synth::Net net;
  net.noise = 1.0;
  net.rng.seed(126);
  std::mt19937 rng(125);
  std::uniform_real_distribution<double> u(0, 1000);
  const int n = 100;
  for (int i = 0; i < n; ++i) net.Add("P" + std::to_string(i + 1), 5000 + u(rng), 7000 + u(rng), 0, i < 2);
  for (int i = 0; i < n; ++i) {
    std::vector<std::pair<double, int>> near;
    for (int j = 0; j < n; ++j)
      if (j != i) near.push_back({net.Hd(i, j), j});
    std::partial_sort(near.begin(), near.begin() + 5, near.end());
    const int first = net.Station(i), second = net.Station(i);
    for (int q = 0; q < 3; ++q) net.Dir(first, near[static_cast<size_t>(q)].second);
    for (int q = 2; q < 5; ++q) net.Dir(second, near[static_cast<size_t>(q)].second);
  }
  const synth::Net::Solution ls = net.LeastSquares();
  ASSERT_TRUE(ls.determined);
  const Outcome run = Adjust(net.Gkf());
  ASSERT_TRUE(run.ok) << run.r.Error;
  EXPECT_NEAR(run.r.m0, ls.m0, 1e-5 * ls.m0);
  double worst = 0;
  for (size_t i = 0; i < net.pts.size(); ++i)
    if (const tpoint* p = run.Find(net.pts[i].id)) worst = std::max(worst, std::hypot(p->x - ls.pts[i].x, p->y - ls.pts[i].y));
  EXPECT_LT(worst, 1e-4);
  EXPECT_EQ(run.c.points[2].size(), NewPoints(net));
}

// Parts of directions alone of which none is held by its sights to the fixed points or to any
// one other part (two to four sights each, each part with one fixed point or none), but all
// of them together are: their similarities are fitted at once. Each was refused before, most
// with every new point named ("... és további 20 pont ... nem számíthatók a mérésekből").
TEST(GkfPlacement, PartsHeldOnlyAllTogetherAreFittedTogether) {
  const Sighting cases[] = {{30, 2, 4, 214}, {30, 2, 4, 286}, {30, 2, 4, 298}, {100, 2, 4, 118}, {100, 3, 5, 212}};
  for (const Sighting& c : cases) ExpectTheLeastSquares(c);
}

// A group of sets oriented together whose own bearings do not hold it whole (it flexes
// unless the sets outside it are counted): its rigid pieces, each grown from one line by the
// points that two crossing lines cut from it, are parts of their own and fitted together with
// the rest. Each was refused before (five to a dozen points "... nem számíthatók").
TEST(GkfPlacement, AGroupItsBearingsDoNotHoldWholeIsPlacedInItsRigidPieces) {
  const Sighting cases[] = {{100, 2, 5, 143}, {300, 3, 5, 122}, {1000, 2, 6, 104}};
  for (const Sighting& c : cases) ExpectTheLeastSquares(c);
}

// Two parts of directions alone, each holding one of the two fixed points, tied by three
// sights: together they can still turn and scale against each other (the normals of the least
// squares are singular, although a factorisation's pivots stay far from zero). The points
// are named as not computable; no placement is made up for them.
TEST(GkfPlacement, PartsThatTurnAgainstEachOtherAreNotPlaced) {
  const synth::Net net = synth::Sighted(30, 2, 4, true, false, false, 148, 1000, 1.0);
  EXPECT_FALSE(net.LeastSquares().determined);
  const Outcome run = Adjust(net.Gkf());
  ASSERT_FALSE(run.ok);
  EXPECT_NE(run.r.Error.find("nem számíthatók a mérésekből"), std::string::npos) << run.r.Error;
}

// Direction networks whose placement the adjustment cannot start from (a part turned freely,
// rays that cut at nothing where the placement put a point): the run either adjusts as the
// least squares from the truth, or says that the placement is doubtful; it never asks for the
// fixed points the network has ("adott vagy előzetes pontok kellenek").
TEST(GkfPlacement, AGeometryThatFailsWherePointsWerePlacedBlamesThePlacement) {
  for (unsigned seed : {105u, 120u}) {
    const synth::Net net = synth::Sighted(300, seed == 105 ? 3 : 2, 6, true, false, false, seed, 1000, 1.0);
    const synth::Net::Solution ls = net.LeastSquares();
    ASSERT_TRUE(ls.determined) << seed;
    const Outcome run = Adjust(net.Gkf());
    if (run.ok) {
      double worst = 0;
      for (size_t i = 0; i < net.pts.size(); ++i)
        if (const tpoint* p = run.Find(net.pts[i].id))
          worst = std::max(worst, std::hypot(p->x - ls.pts[i].x, p->y - ls.pts[i].y));
      EXPECT_LT(worst, 1e-4) << seed;
      continue;
    }
    EXPECT_EQ(run.r.Error.rfind("A koordináták nélküli pontok elhelyezése kétséges", 0), 0u) << seed << ": " << run.r.Error;
    EXPECT_EQ(run.r.Error.find("pontok kellenek"), std::string::npos) << seed << ": " << run.r.Error;
  }
}

// Linear trilateration: the point from three or four exact circles about centres off one line;
// centres on one line (the point's mirror image fits as well) and circles that do not meet near
// one point are refused.
TEST(GkfPlacement, APointFromThreeOrMoreDistancesHasOneAnswer) {
  const double px = 5321.5, py = 7120.25;
  const double centres[][2] = {{5000, 7000}, {5600, 6900}, {5400, 7600}, {5100, 7450}};
  std::vector<gkf::Circle> cs;
  for (const auto& c : centres) cs.push_back({c[0], c[1], std::hypot(px - c[0], py - c[1])});
  for (size_t n : {3u, 4u}) {
    double x = 0, y = 0;
    ASSERT_TRUE(gkf::Trilaterate({cs.begin(), cs.begin() + static_cast<std::ptrdiff_t>(n)}, x, y)) << n;
    EXPECT_NEAR(x, px, 1e-6) << n;
    EXPECT_NEAR(y, py, 1e-6) << n;
  }
  double x, y;
  std::vector<gkf::Circle> onLine;
  for (double cx : {5000.0, 5300.0, 5700.0}) onLine.push_back({cx, 7000, std::hypot(px - cx, py - 7000)});
  EXPECT_FALSE(gkf::Trilaterate(onLine, x, y));
  std::vector<gkf::Circle> bad(cs.begin(), cs.begin() + 3);
  bad[2].r += 5;  // 5 m off
  EXPECT_FALSE(gkf::Trilaterate(bad, x, y));
  EXPECT_FALSE(gkf::Trilaterate({cs.begin(), cs.begin() + 2}, x, y));
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// A network of distances alone placed far from its least squares (each station measures its
// four nearest points): the six iterations asked for do not settle it, and the failure names
// the placed points that moved the most, where approximate coordinates would help.
TEST(GkfPlacement, ARunThatDoesNotSettleFromThePlacementNamesThePointsThatMovedMost) {
  const synth::Net net = synth::Sighted(30, 3, 4, false, true, false, 313, 1000, 1.0);
  ASSERT_TRUE(net.LeastSquares().determined);
  const Outcome few = Adjust(net.Gkf());
  ASSERT_FALSE(few.ok);
  const std::string& e = few.r.Error;
  EXPECT_EQ(e.rfind("A kiegyenlítés 6 iteráció után sem konvergált", 0), 0u) << e;
  const std::string lead = "a kiszámított helyükről legtöbbet mozdultak: ";
  const size_t at = e.find(lead);
  ASSERT_NE(at, std::string::npos) << e;
  // five placed points, each with how far it moved, the farthest first
  std::vector<std::pair<std::string, double>> named;
  std::istringstream in(e.substr(at + lead.size()));
  std::string id, dist;
  while (in >> id >> dist) {
    if (!id.empty() && id.back() == ',') id.pop_back();
    named.emplace_back(id, std::stod(dist.substr(1)));
    in >> dist;  // "m),"
  }
  ASSERT_EQ(named.size(), 5u) << e;
  for (size_t k = 0; k < named.size(); ++k) {
    bool isNew = false;
    for (const auto& p : net.pts) isNew = isNew || (p.id == named[k].first && !p.fixed);
    EXPECT_TRUE(isNew) << named[k].first;
    if (k) {
      EXPECT_LE(named[k].second, named[k - 1].second);
    }
  }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// A caller that stops the run (the window's "Mégsem"), wherever it does: the run fails as
// stopped, never with a placement's refusal or a result of the part done; one that never stops
// it gets the result of a run it is not asked of. A network of distances with choices, so that
// the placement, its retries and the alternatives all ask.
TEST(GkfPlacement, ARunStoppedByTheCallerFailsAsStopped) {
  const TGkf g = synth::Sighted(30, 3, 4, false, true, false, 103, 1000, 1.0).Gkf();
  TGkfAdjustOptions opt;
  getdefaultadjustoptions(opt);
  opt.Algorithm = 3;
  synth::Outcome plain;
  plain.ok = adjustlocalnetwork(g, opt, plain.r, plain.c, plain.o);
  ASSERT_TRUE(plain.ok) << plain.r.Error;
  int asked = 0;
  opt.Proceed = [&] { return ++asked > 0; };
  synth::Outcome all;
  all.ok = adjustlocalnetwork(g, opt, all.r, all.c, all.o);
  ASSERT_TRUE(all.ok) << all.r.Error;
  EXPECT_EQ(all.r.m0, plain.r.m0);
  const int total = asked;
  ASSERT_GT(total, 3);
  for (int after : {0, 1, total / 2, total - 1}) {
    int n = 0;
    opt.Proceed = [&] { return ++n <= after; };
    synth::Outcome run;
    run.ok = adjustlocalnetwork(g, opt, run.r, run.c, run.o);
    EXPECT_FALSE(run.ok) << after;
    EXPECT_EQ(run.r.Error, "A kiegyenlítést a felhasználó megszakította") << after;
  }
}

}  // namespace
}  // namespace kv
