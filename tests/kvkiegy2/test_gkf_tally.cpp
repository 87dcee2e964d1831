// A tally of how far the placement reaches, run by hand (seconds in a release build):
//   test_kvkiegy2 --gtest_also_run_disabled_tests --gtest_filter='*PlacementTally*'
// Sighted networks of directions only, of directions with distances and of distances only, 30
// to 1000 points, each station sighting its 4-6 nearest points, 2-3 of them fixed, the
// observations with noise of their deviations. Each network is counted once: not determined (the least squares from the
// truth finds its normal matrix singular), placed and equal (every coordinate within 0.1 mm of
// that least squares), the other of two placements that fit alike with every point that stands
// elsewhere named, refused, not converged, or converged but unequal and unnamed: a wrong result
// reported as a success, which must never happen. KV_TALLY_SEEDS scales the seeds of each
// class (default 1), KV_TALLY_CLASS keeps the classes whose name contains it, KV_TALLY_VERBOSE
// prints each network that is not placed and equal, KV_TALLY_SEED runs that seed alone,
// KV_TALLY_NOISE sets the noise as a fraction of the deviations (default 1), KV_TALLY_K
// the number of points each station sights, KV_TALLY_OFF prints the points that stand apart
// from the least squares, KV_TALLY_N the number of points (spread at the
// density of 1000 points a square kilometre; the classes' own in a square kilometre).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gkf_synth.h"

namespace kv {
namespace {

TEST(GkfTally, DISABLED_PlacementTally) {
  struct Class {
    const char* name;
    bool dirs, dists;
    int n, seeds, fixedFrom;
  };
  const Class classes[] = {{"directions 30", true, false, 30, 24, 2},
                           {"directions 100", true, false, 100, 12, 2},
                           {"directions 300", true, false, 300, 4, 2},
                           {"mixed 30", true, true, 30, 24, 2},
                           {"mixed 100", true, true, 100, 12, 2},
                           {"mixed 300", true, true, 300, 4, 2},
                           {"distances 30", false, true, 30, 24, 2},
                           {"big directions 1000 k6 2 fixed", true, false, 1000, 1, 2}};
  const char* scaleEnv = std::getenv("KV_TALLY_SEEDS");
  const char* only = std::getenv("KV_TALLY_CLASS");
  const bool verbose = std::getenv("KV_TALLY_VERBOSE") != nullptr;
  const char* oneSeed = std::getenv("KV_TALLY_SEED");
  const char* noiseEnv = std::getenv("KV_TALLY_NOISE");
  const double noise = noiseEnv ? std::atof(noiseEnv) : 1.0;
  const int scale = scaleEnv ? std::max(1, std::atoi(scaleEnv)) : 1;
  int wrong = 0;
  std::printf("%-28s %5s %5s %5s %5s %7s %7s %6s %8s\n", "class", "nets", "det", "equal", "named", "refused", "no-conv",
              "WRONG", "s/net");
  for (const Class& c : classes) {
    if (only && std::string(c.name).find(only) == std::string::npos) continue;
    int nets = 0, det = 0, equal = 0, named = 0, refused = 0, noconv = 0, bad = 0;
    double seconds = 0;
    for (int s = 0; s < c.seeds * scale; ++s) {
      const unsigned seed = 100u + static_cast<unsigned>(s);
      if (oneSeed && seed != static_cast<unsigned>(std::atoi(oneSeed))) continue;
      const int k = std::getenv("KV_TALLY_K") ? std::atoi(std::getenv("KV_TALLY_K")) : c.n == 1000 ? 6 : 4 + s % 3;
      const int fixed = c.n == 1000 ? 2 : c.fixedFrom + (s / 3) % 2;
      const int n = std::getenv("KV_TALLY_N") ? std::atoi(std::getenv("KV_TALLY_N")) : c.n;
      const double side = n == c.n ? 1000 : 1000 * std::sqrt(n / 1000.0);
      const synth::Net net = synth::Sighted(n, fixed, k, c.dirs, c.dists, false, seed, side, noise);
      ++nets;
      const synth::Net::Solution ls = net.LeastSquares();
      if (!ls.determined) continue;
      ++det;
      TGkfAdjustOptions opt;
      getdefaultadjustoptions(opt);
      opt.Algorithm = 3;
      TGkfAdjustResult r;
      tcoordinates co;
      tobservations ob;
      const auto t0 = std::chrono::steady_clock::now();
      const bool ok = adjustlocalnetwork(net.Gkf(), opt, r, co, ob);
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      std::string why = r.Error;
      if (ok) {
        double worst = 0;
        bool allNamed = r.equallyGood;
        for (size_t i = 0; i < net.pts.size(); ++i) {
          if (net.pts[i].fixed) continue;
          bool found = false;
          for (const tpoint& p : co.points[2])
            if (p.id == net.pts[i].id) {
              const double off = std::hypot(p.x - ls.pts[i].x, p.y - ls.pts[i].y);
              worst = std::max(worst, off);
              found = true;
              if (off >= 1e-4 && std::find(r.undecided.begin(), r.undecided.end(), p.id) == r.undecided.end())
                allNamed = false;
              if (off >= 1e-4 && std::getenv("KV_TALLY_OFF")) {
                std::printf("    off %s %.3f:", p.id.c_str(), off);
                for (const auto& o : net.obs)
                  if (o.from == static_cast<int>(i) || o.to == static_cast<int>(i))
                    std::printf(" st%d %s->%s", o.st, net.pts[o.from].id.c_str(), net.pts[o.to].id.c_str());
                std::printf("\n");
              }
            }
          if (!found) worst = HUGE_VAL, allNamed = false;
        }
        if (worst < 1e-4) {
          ++equal;
          continue;
        }
        // another placement that fits as well, every point that stands elsewhere named: the
        // observations cannot tell them apart (a network of distances mirrored about its two
        // fixed points)
        if (allNamed) {
          ++named;
          why = "the other of two equal placements, its points named (m0 " + std::to_string(r.m0) + ", " + std::to_string(ls.m0) + " there)";
          if (verbose) std::printf("  %s seed %u k %d fixed %d: %s\n", c.name, seed, k, fixed, why.c_str());
          continue;
        }
        ++bad;
        why = "converged " + std::to_string(worst) + " m from the least squares (m0 " + std::to_string(r.m0) + ", " +
              std::to_string(ls.m0) + " there; " + std::to_string(r.undecided.size()) + " named, other m0 " +
              std::to_string(r.alternativeM0) + ")";
      } else if (r.Error.find("konvergált") != std::string::npos) {
        ++noconv;
      } else {
        ++refused;
      }
      if (verbose) std::printf("  %s seed %u k %d fixed %d: %s\n", c.name, seed, k, fixed, why.c_str());
    }
    wrong += bad;
    std::printf("%-28s %5d %5d %5d %5d %7d %7d %6d %8.2f\n", c.name, nets, det, equal, named, refused, noconv, bad,
                det ? seconds / det : 0.0);
    std::fflush(stdout);
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace kv
