// Networks without coordinates that distances alone place: plane networks of distances and 3D
// networks of slope distances with zenith angles (no directions). The frame grown by distances
// (gkfplace_grow) on exact small figures, and whole networks of the kinds that were refused or
// did not converge, against the least squares from the true coordinates (gkf_synth.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "gkf_synth.h"
#include "kvkiegy2/gkfplace_grow.h"

namespace kv {
namespace {

using synth::Adjust;
using synth::Outcome;

using C = std::complex<double>;

// The graph of the distances between points given in the plane: pairs (a, b), each d = |a - b|
// plus an error in metres where one is given.
gkf::DistGraph Graph(const std::vector<C>& at, const std::vector<std::pair<int, int>>& pairs,
                     const std::vector<double>& err = {}) {
  gkf::DistGraph g(at.size());
  for (size_t k = 0; k < pairs.size(); ++k) {
    const auto [a, b] = pairs[k];
    const double d = std::abs(at[static_cast<size_t>(a)] - at[static_cast<size_t>(b)]) + (k < err.size() ? err[k] : 0);
    g[static_cast<size_t>(a)].push_back({b, d});
    g[static_cast<size_t>(b)].push_back({a, d});
  }
  return g;
}

// The largest distance of the frame's points from the truth after the rigid motion (or its
// mirror image) that puts the frame's first two points on theirs.
double Off(const gkf::DistFrame& f, const std::vector<C>& at) {
  double best = HUGE_VAL;
  const int a = f.pts[0], b = f.pts[1];
  for (int m = 0; m < 2; ++m) {
    auto F = [&](int p) { return C(f.x[static_cast<size_t>(p)], m ? -f.y[static_cast<size_t>(p)] : f.y[static_cast<size_t>(p)]); };
    const C rot = (at[static_cast<size_t>(b)] - at[static_cast<size_t>(a)]) / (F(b) - F(a));
    double worst = 0;
    for (int p : f.pts)
      worst = std::max(worst, std::abs(at[static_cast<size_t>(a)] + rot / std::abs(rot) * (F(p) - F(a)) - at[static_cast<size_t>(p)]));
    best = std::min(best, worst);
  }
  return best;
}

gkf::DistFrame GrowFrom(const gkf::DistGraph& g, int a, int b, int c) {
  std::vector<double> x, y;
  EXPECT_TRUE(gkf::TrianglePlaces(g, a, b, c, x, y));
  gkf::DistFrame f;
  gkf::GrowByDistances(g, std::vector<char>(g.size(), 1), {a, b, c}, x, y, {}, f);
  return f;
}

// A chain of points each with two distances to the frame when its turn comes, whose side only
// a later point's third distance decides: the first side taken is the wrong one for every
// point (the flip list turns them), so the search has to go back over several crossings, and
// ends on the true shape with no crossing left open. A point whose distances fit nowhere (a
// blunder of 40 m) is left out, and a point on two distances only stays an open crossing.
TEST(GkfDistanceFrame, TheSearchGoesBackToTheCrossingAMisfitRestsOn) {
  const std::vector<C> at = {{0, 0},    {100, 0},  {40, 80},   {140, 90},  {90, 170},
                             {190, 160}, {150, 250}, {230, 240}, {300, 60}, {-60, 120}};
  // a strip of triangles, each point also tied to the one four back: the first of 3 and 4 to
  // be placed stands on two distances, decided only when 5 comes
  const std::vector<std::pair<int, int>> strip = {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}, {3, 5}, {4, 5},
                                                  {4, 6}, {5, 6}, {5, 7}, {6, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  {
    const gkf::DistGraph g = Graph(at, strip);
    for (const std::vector<int>& flip : {std::vector<int>{}, std::vector<int>{3, 4, 5, 6, 7}}) {
      std::vector<double> x, y;
      ASSERT_TRUE(gkf::TrianglePlaces(g, 0, 1, 2, x, y));
      gkf::DistFrame f;
      ASSERT_TRUE(gkf::GrowByDistances(g, std::vector<char>(g.size(), 1), {0, 1, 2}, x, y, flip, f));
      EXPECT_EQ(f.pts.size(), 8u);
      EXPECT_LT(Off(f, at), 1e-6) << flip.size();
      gkf::SettleOpen(g, std::vector<char>(g.size(), 1), {0, 1, 2}, x, y, flip, f);
      EXPECT_TRUE(f.open.empty()) << flip.size();
    }
  }
  {
    // point 8 with three distances, one of them 40 m off; point 9 on two distances only
    std::vector<std::pair<int, int>> pairs = strip;
    for (auto e : {std::pair{1, 8}, {3, 8}, {5, 8}, {0, 9}, {2, 9}}) pairs.push_back(e);
    std::vector<double> err(pairs.size(), 0);
    err[pairs.size() - 3] = 40;  // 5 - 8
    const gkf::DistGraph g = Graph(at, pairs, err);
    const gkf::DistFrame f = GrowFrom(g, 0, 1, 2);
    EXPECT_EQ(std::count(f.pts.begin(), f.pts.end(), 8), 0);
    EXPECT_EQ(f.pts.size(), 9u);
    EXPECT_LT(Off(f, at), 1e-6);
    gkf::DistFrame settled = f;
    gkf::SettleOpen(g, std::vector<char>(g.size(), 1), {0, 1, 2}, {0, 100, 40}, {0, 0, 80}, {}, settled);
    EXPECT_EQ(settled.open, std::vector<int>{9});
  }
}

// The motion of a frame onto placed points: the mirror image that fits over three common
// points, both images alike over two, no motion where the scale is not one.
TEST(GkfDistanceFrame, AFrameIsMovedOntoItsCommonPoints) {
  const std::vector<C> frame = {{0, 0}, {100, 0}, {30, 70}};
  const C shift(5000, 7000), turn = std::polar(1.0, 0.7);
  auto placed = [&](C q, bool mirror) { return shift + turn * (mirror ? std::conj(q) : q); };
  for (bool mirror : {false, true}) {
    std::vector<gkf::Common> common;
    for (const C& q : frame) {
      const C p = placed(q, mirror);
      common.push_back({q.real(), q.imag(), p.real(), p.imag()});
    }
    gkf::FrameFit fit;
    ASSERT_TRUE(gkf::FitFrame(common, fit));
    EXPECT_EQ(fit.mirror, mirror);
    EXPECT_LT(fit.worst, 1e-9);
    EXPECT_GT(fit.other, 10);
    double px, py;
    fit.Map(50, -20, px, py);
    EXPECT_LT(std::abs(C(px, py) - placed({50, -20}, mirror)), 1e-9);
    common.pop_back();
    ASSERT_TRUE(gkf::FitFrame(common, fit));
    EXPECT_LT(fit.other, 1e-9);  // two points: either image
  }
  std::vector<gkf::Common> scaled;
  for (const C& q : frame) scaled.push_back({q.real(), q.imag(), 1.1 * q.real(), 1.1 * q.imag()});
  gkf::FrameFit fit;
  EXPECT_FALSE(gkf::FitFrame(scaled, fit));
}

// The run equals the least squares from the truth, or stands on another placement that is a
// least squares of its own (started there, it stays there) with the same m0, every point that
// stands elsewhere named and the two said to fit alike.
void ExpectTheLeastSquaresOrANamedTwin(const synth::Net& net, const std::string& name) {
  const synth::Net::Solution ls = net.LeastSquares();
  ASSERT_TRUE(ls.determined) << name;
  const Outcome run = Adjust(net.Gkf());
  ASSERT_TRUE(run.ok) << name << ": " << run.r.Error;
  EXPECT_NEAR(run.r.m0, ls.m0, 1e-5 * ls.m0) << name;
  int off = 0;
  synth::Net there = net;  // the truth moved to where the run put the points
  for (size_t i = 0; i < net.pts.size(); ++i) {
    if (net.pts[i].fixed) continue;
    const tpoint* p = run.Find(net.pts[i].id);
    ASSERT_NE(p, nullptr) << name << " " << net.pts[i].id;
    there.pts[i].x = p->x, there.pts[i].y = p->y;
    if (std::hypot(p->x - ls.pts[i].x, p->y - ls.pts[i].y) < 1e-4) continue;
    ++off;
    EXPECT_NE(std::find(run.r.undecided.begin(), run.r.undecided.end(), p->id), run.r.undecided.end())
        << name << ": " << p->id << " stands elsewhere unnamed";
  }
  if (!off) return;
  EXPECT_TRUE(run.r.equallyGood) << name;
  const synth::Net::Solution twin = there.LeastSquares();
  ASSERT_TRUE(twin.determined) << name;
  EXPECT_NEAR(twin.m0, ls.m0, 1e-5 * ls.m0) << name;
  for (size_t i = 0; i < net.pts.size(); ++i)
    EXPECT_LT(std::hypot(twin.pts[i].x - there.pts[i].x, twin.pts[i].y - there.pts[i].y), 1e-4)
        << name << " " << net.pts[i].id;
}

// A sighted network of distances alone that was refused: a crossing nothing decided, taken one
// way, left a frame of its own that fits nowhere ("nem számíthatók"); taken the other way,
// every point is placed.
TEST(GkfDistancePlacement, AChoiceThatLeavesPointsWithoutAPlaceIsTakenTheOtherWay) {
  ExpectTheLeastSquaresOrANamedTwin(synth::Sighted(30, 3, 4, false, true, false, 103, 1000, 1.0), "103");
}

// Frames of their own that fit the known points only with some of their crossings the other
// way: a quad hung on one point by three distances and on another by one turns about the
// first either way, and the frame fits with one crossing or with two taken the other way.
// Both ways are a choice, never the first that fits: these ended "ok" on a twin 360-510 m
// from the least squares, with nothing named, or named beside a worse fit than the twin's.
TEST(GkfDistancePlacement, EveryWayAFrameFitsIsAChoice) {
  for (unsigned seed : {631u, 343u})
    ExpectTheLeastSquaresOrANamedTwin(synth::Sighted(30, 3, 4, false, true, false, seed, 1000, 1.0),
                                      std::to_string(seed));
}

// Distances alone on two fixed points: the whole network mirrored about the line through them
// fits exactly as well, whatever the crossings decided on the way. Every point off that line is
// named and the other placement said to fit alike; 544 ended "ok" on the mirror image of the
// least squares with its other placement "worse" (m0 1992), the true twin never tried.
TEST(GkfDistancePlacement, TheMirrorImageAboutTwoFixedPointsIsATwin) {
  for (const auto& [seed, k] : {std::pair{544u, 4}, {102u, 6}}) {
    const synth::Net net = synth::Sighted(30, 2, k, false, true, false, seed, 1000, 1.0);
    const std::string name = std::to_string(seed);
    ExpectTheLeastSquaresOrANamedTwin(net, name);
    const Outcome run = Adjust(net.Gkf());
    ASSERT_TRUE(run.ok) << name << ": " << run.r.Error;
    EXPECT_TRUE(run.r.equallyGood) << name;
    for (const synth::P3& p : net.pts)
      if (!p.fixed)
        EXPECT_NE(std::find(run.r.undecided.begin(), run.r.undecided.end(), p.id), run.r.undecided.end())
            << name << ": " << p.id << " unnamed";
  }
}

// Networks of the kinds that were refused ("nem számíthatók") or did not converge, sighted
// networks of each station's k nearest with 3 fixed points, with noise of 3 to 10 mm: each is
// placed and adjusted as the least squares from the truth, in coordinates (heights too),
// m0 and standard deviations.
struct SightedCase {
  bool threeD;
  int n, k;
  unsigned seed;
  double noise;  // of the 5 mm deviation
};

void ExpectTheLeastSquares(const std::vector<SightedCase>& cases) {
  for (const SightedCase& c : cases) {
    const std::string name = std::string(c.threeD ? "3D" : "plane") + " n=" + std::to_string(c.n) +
                             " k=" + std::to_string(c.k) + " seed " + std::to_string(c.seed) +
                             " noise " + std::to_string(c.noise);
    const synth::Net net = synth::Sighted(c.n, 3, c.k, false, true, c.threeD, c.seed, 1000, c.noise);
    const synth::Net::Solution ls = net.LeastSquares();
    ASSERT_TRUE(ls.determined) << name;
    const Outcome run = Adjust(net.Gkf());
    ASSERT_TRUE(run.ok) << name << ": " << run.r.Error;
    EXPECT_NEAR(run.r.m0, ls.m0, 1e-5 * ls.m0) << name;
    for (size_t i = 0; i < net.pts.size(); ++i) {
      if (net.pts[i].fixed) continue;
      const tpoint* p = run.Find(net.pts[i].id);
      ASSERT_NE(p, nullptr) << name << " " << net.pts[i].id;
      const double dz = c.threeD ? p->z - ls.pts[i].z : 0;
      EXPECT_LT(std::sqrt(std::pow(p->x - ls.pts[i].x, 2) + std::pow(p->y - ls.pts[i].y, 2) + dz * dz), 1e-4)
          << name << " " << p->id;
      if (!c.threeD && !ls.sx.empty()) {
        EXPECT_NEAR(p->sx, ls.sx[i], 1e-3 * ls.sx[i] + 1e-6) << name << " " << p->id;
        EXPECT_NEAR(p->sy, ls.sy[i], 1e-3 * ls.sy[i] + 1e-6) << name << " " << p->id;
      }
    }
  }
}

// Points cut from the fixed points by circles that meet at a small angle stood 2-4 m off, more
// than a distance may miss where the rest is grown from them: the right side of a crossing
// further on missed and the wrong one fitted. The network ended "ok" 770 m from the least
// squares with m0 53 (9.2 there), nothing named.
TEST(GkfDistancePlacement, PointsCutAtASmallAngleDoNotTurnTheCrossingsGrownFromThem) {
  ExpectTheLeastSquares({{false, 30, 6, 369, 1.0}});
}

TEST(GkfDistancePlacement, NetworksOfDistancesAloneEqualTheLeastSquares) {
  ExpectTheLeastSquares({{false, 50, 5, 110, 0.6}, {false, 50, 5, 110, 2.0}, {false, 200, 6, 111, 1.0}});
}

TEST(GkfDistancePlacement, NetworksOfSlopeDistancesAndZenithsEqualTheLeastSquares) {
  ExpectTheLeastSquares({{true, 20, 4, 109, 1.0}, {true, 50, 5, 102, 2.0}, {true, 100, 5, 102, 1.0}});
}

// one whose choices take many placements to compare: a test of its own, for the time it takes
TEST(GkfDistancePlacement, FiftyPointsOfSlopeDistancesAndZenithsEqualTheLeastSquares) {
  ExpectTheLeastSquares({{true, 50, 5, 110, 1.0}});
}

// Networks with two placements that fit alike: with two fixed points the mirror image across
// their line, and a part that folds over two points. The result is the least squares from the
// truth, or a placement of the same m0 where every point that stands elsewhere is named and
// both are said to fit equally.
TEST(GkfDistancePlacement, TwoPlacementsThatFitAlikeAreNamed) {
  struct Case {
    int n, fixed, k;
    unsigned seed;
    double noise;
  };
  for (const Case& c : {Case{50, 2, 5, 106, 1.0}, Case{50, 2, 6, 107, 1.0}, Case{50, 3, 6, 103, 0.6}}) {
    const synth::Net net = synth::Sighted(c.n, c.fixed, c.k, false, true, false, c.seed, 1000, c.noise);
    const synth::Net::Solution ls = net.LeastSquares();
    ASSERT_TRUE(ls.determined);
    const Outcome run = Adjust(net.Gkf());
    ASSERT_TRUE(run.ok) << c.seed << ": " << run.r.Error;
    EXPECT_NEAR(run.r.m0, ls.m0, 1e-5 * ls.m0) << c.seed;
    int off = 0;
    for (size_t i = 0; i < net.pts.size(); ++i) {
      if (net.pts[i].fixed) continue;
      const tpoint* p = run.Find(net.pts[i].id);
      ASSERT_NE(p, nullptr);
      if (std::hypot(p->x - ls.pts[i].x, p->y - ls.pts[i].y) < 1e-4) continue;
      ++off;
      EXPECT_NE(std::find(run.r.undecided.begin(), run.r.undecided.end(), p->id), run.r.undecided.end())
          << c.seed << " " << p->id;
    }
    if (off > 0) {
      EXPECT_TRUE(run.r.equallyGood) << c.seed;
    }
    EXPECT_FALSE(run.r.undecided.empty()) << c.seed;
  }
}

// Sparse networks (each station its 3 nearest) that the placement can take only on choices
// nothing decides, several of them together: a result is never the worse fit; where no
// combination tried fits, the network is refused.
TEST(GkfDistancePlacement, ChoicesTakenTogetherNeverEndOnTheWorseFit) {
  for (unsigned seed : {100u, 108u}) {
    const synth::Net net = synth::Sighted(20, 3, 3, false, true, false, seed, 1000, 1.0);
    const synth::Net::Solution ls = net.LeastSquares();
    ASSERT_TRUE(ls.determined) << seed;
    const Outcome run = Adjust(net.Gkf());
    if (run.ok) EXPECT_NEAR(run.r.m0, ls.m0, 1e-5 * ls.m0) << seed;
    else EXPECT_FALSE(run.r.Error.empty()) << seed;
  }
}

// A blunder in a network that also holds a point on two distances only (a crossing nothing
// decides): the misfit is the blunder's, not the choice's, so the result stands with its test
// failed and the blunder named first, and the point on the crossing is named too.
TEST(GkfDistancePlacement, ABlunderBesideAnUndecidedCrossingIsNamed) {
  synth::Net net = synth::Sighted(30, 3, 5, true, true, false, 7, 1000, 1.0);
  const int q = net.Add("Q", 5400, 8200, 0, false);
  int sa = -1, sb = -1;
  for (size_t s = 0; s < net.stationPt.size(); ++s) {
    const synth::P3& p = net.pts[static_cast<size_t>(net.stationPt[s])];
    if (std::hypot(p.x - 5400, p.y - 8200) > 600) continue;
    if (sa < 0) sa = static_cast<int>(s);
    else if (sb < 0) sb = static_cast<int>(s);
  }
  ASSERT_GE(sb, 0);
  net.Dist(sa, q);
  net.Dist(sb, q);
  size_t bad = 0;
  for (size_t i = 0; i < net.obs.size(); ++i)
    if (net.obs[i].kind == synth::Obs::Dist && net.obs[i].from == 12) bad = i;
  net.obs[bad].value += 1.5;
  const Outcome run = Adjust(net.Gkf());
  ASSERT_TRUE(run.ok) << run.r.Error;
  EXPECT_GT(run.r.m0, 10 * 10);
  EXPECT_LT(run.r.m0, 100 * 10);
  EXPECT_FALSE(run.r.testPassed);
  ASSERT_FALSE(run.r.suspects.empty());
  const std::string ends = net.pts[12].id + " - " + net.pts[static_cast<size_t>(net.obs[bad].to)].id + " távolság";
  EXPECT_EQ(run.r.suspects.front().rfind(ends, 0), 0u) << run.r.suspects.front();
  EXPECT_NE(std::find(run.r.undecided.begin(), run.r.undecided.end(), "Q"), run.r.undecided.end());
}

// A strip of points measured among themselves, each tied to the placed points by one distance
// at most (so nothing outside the strip reaches it by trilateration), whose own shape needs the
// search over crossings (each point on two distances when its turn comes, its side decided by a
// later one): its frame shares no point with the placed ones, or one, and only the distances
// between the two fix it, as the fit of all of them. The network is placed and adjusted as the
// least squares from the truth.
TEST(GkfDistancePlacement, AFrameTiedOnlyByDistancesBetweenFramesIsPlaced) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> ties;  // (strip point, placed point)
  };
  // placed: 0-2 fixed, 3-4 by their distances to them; the strip 5-12
  const Case cases[] = {{"no common point", {{5, 4}, {7, 1}, {9, 2}, {11, 3}, {12, 0}}},
                        {"one common point", {{5, 2}, {6, 2}, {7, 2}, {9, 4}, {11, 1}, {12, 3}}}};
  const double at[][2] = {{0, 0},   {500, 0},  {250, 400}, {150, 150}, {350, 200}, {800, 100}, {900, 100},
                          {840, 180}, {940, 190}, {890, 270}, {990, 260}, {950, 350}, {1030, 340}};
  const std::vector<std::pair<int, int>> strip = {{0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}, {3, 5}, {4, 5},
                                                  {4, 6}, {5, 6}, {5, 7}, {6, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const Case& c : cases) {
    synth::Net net;
    net.noise = 0.5;
    for (size_t i = 0; i < std::size(at); ++i) net.Add("P" + std::to_string(i + 1), at[i][0], at[i][1], 0, i < 3);
    std::vector<int> st(std::size(at));
    for (size_t i = 0; i < st.size(); ++i) st[i] = net.Station(static_cast<int>(i));
    for (int p : {3, 4})
      for (int f : {0, 1, 2}) net.Dist(st[static_cast<size_t>(p)], f);
    for (const auto& [a, b] : strip) net.Dist(st[static_cast<size_t>(a + 5)], b + 5);
    for (const auto& [a, b] : c.ties) net.Dist(st[static_cast<size_t>(a)], b);
    const synth::Net::Solution ls = net.LeastSquares();
    ASSERT_TRUE(ls.determined) << c.name;
    const Outcome run = Adjust(net.Gkf());
    ASSERT_TRUE(run.ok) << c.name << ": " << run.r.Error;
    EXPECT_NEAR(run.r.m0, ls.m0, 1e-5 * ls.m0) << c.name;
    EXPECT_TRUE(run.r.undecided.empty()) << c.name;
    for (size_t i = 3; i < net.pts.size(); ++i) {
      const tpoint* p = run.Find(net.pts[i].id);
      ASSERT_NE(p, nullptr) << c.name << " " << net.pts[i].id;
      EXPECT_LT(std::hypot(p->x - ls.pts[i].x, p->y - ls.pts[i].y), 1e-4) << c.name << " " << p->id;
    }
  }
}

}  // namespace
}  // namespace kv
