// A tally, run by hand, of how the placement fares on sighted networks without coordinates:
// distances only (plane) and slope distances with zenith angles (3D, no directions), over many
// seeds and sizes, each against the least squares from the true coordinates. Disabled in the
// suite (it takes minutes); run with
//   test_kvkiegy2 --gtest_also_run_disabled_tests --gtest_filter='GkfTally.*'
// and KV_TALLY_SEEDS (seeds a size, 8), KV_TALLY_SIZES ("20,30,50,100,200,300"), KV_TALLY_NOISE
// (a fraction of the deviations, 1), KV_TALLY_KINDS ("dist,3d"), KV_TALLY_FIRST (first seed, 100).
// Every case that is not placed and adjusted equal is printed with its refusal.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "gkf_synth.h"

namespace kv {
namespace {

// An unset variable and one set to nothing both give the fallback, so "KV_TALLY_SEEDS=" on the
// command line still leaves a number for stoi to read.
std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// Splits at commas: "20,30" becomes {20, 30}. Each piece must start with a number, since stoi
// throws on an empty or non-numeric one.
std::vector<int> Ints(const std::string& s) {
  std::vector<int> out;
  std::stringstream in(s);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(std::stoi(item));
  return out;
}

// A network raises cases and then exactly one of the other counters, so those add up to cases. The
// time covers the determined networks alone.
struct Tally {
  int cases = 0, undetermined = 0, equal = 0, otherNamed = 0, better = 0, refused = 0, notConverged = 0,
      otherRefusal = 0, worse = 0, unnamed = 0;
  double seconds = 0;
};

TEST(GkfTally, DISABLED_DistanceAndThreeDNetworks) {
  const int seeds = std::stoi(Env("KV_TALLY_SEEDS", "8"));
  const int first = std::stoi(Env("KV_TALLY_FIRST", "100"));
  const std::vector<int> sizes = Ints(Env("KV_TALLY_SIZES", "20,30,50,100,200,300"));
  const double noise = std::stod(Env("KV_TALLY_NOISE", "1"));
  const std::string kinds = Env("KV_TALLY_KINDS", "dist,3d");
  std::map<std::string, Tally> tallies;
  for (const std::string kind : {"dist", "3d"}) {
    // A substring test, so "dist,3d" turns both kinds on. A kind left out gets no entry in the map
    // and so no summary line.
    if (kinds.find(kind) == std::string::npos) continue;
    const bool threeD = kind == "3d";
    Tally& t = tallies[kind];
    for (int n : sizes)
      for (int s = 0; s < seeds; ++s) {
        const unsigned seed = static_cast<unsigned>(first + s);
        // The sights run from 3 to 6 with the seed, and the fixed points change between 2 and 3
        // after four seeds. Seed 100 gives k = 3 and 3 fixed, seed 104 gives k = 3 and 2 fixed, so
        // eight seeds in a row meet each pairing once.
        const int k = 3 + static_cast<int>(seed % 4), fixed = 2 + static_cast<int>((seed / 4) % 2);
        const synth::Net net = synth::Sighted(n, fixed, k, false, true, threeD, seed, 1000, noise);
        ++t.cases;
        const synth::Net::Solution ls = net.LeastSquares();
        if (!ls.determined) {
          ++t.undetermined;
          continue;
        }
        TGkfAdjustOptions opt;
        getdefaultadjustoptions(opt);
        opt.Algorithm = 3;
        TGkfAdjustResult r;
        tcoordinates c;
        tobservations o;
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = adjustlocalnetwork(net.Gkf(), opt, r, c, o);
        t.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        char head[96];
        std::snprintf(head, sizeof head, "%s n=%d k=%d fixed=%d seed=%u: ", kind.c_str(), n, k, fixed, seed);
        if (!ok) {
          // The refusals are told apart by fragments of their Hungarian text. If the engine's
          // wording changes, a case moves to otherRefusal without failing the test.
          if (r.Error.find("konvergált") != std::string::npos)
            ++t.notConverged;
          else if (r.Error.find("nem számíthatók") != std::string::npos)
            ++t.refused;
          else
            ++t.otherRefusal;
          std::printf("%s%s\n", head, r.Error.c_str());
          continue;
        }
        std::map<std::string, const tpoint*> at;
        for (const tpoint& p : c.points[2]) at[p.id] = &p;
        double far = 0;
        int off = 0, offUnnamed = 0;
        for (size_t i = 0; i < net.pts.size(); ++i) {
          if (net.pts[i].fixed) continue;
          const auto it = at.find(net.pts[i].id);
          // A point missing from the result counts as 1e9 m away, so it shows up as off and
          // unnamed or named like a misplaced one.
          const double d = it == at.end() ? 1e9
                                           : std::sqrt(std::pow(it->second->x - ls.pts[i].x, 2) +
                                                       std::pow(it->second->y - ls.pts[i].y, 2) +
                                                       std::pow(it->second->z - ls.pts[i].z, 2));
          if (d < 1e-4) continue;
          ++off;
          far = std::max(far, d);
          bool named = false;
          for (const std::string& u : r.undecided) named = named || u == net.pts[i].id;
          offUnnamed += !named;
        }
        // The floor of 1e-9 keeps the division finite when the noise is set to zero. The order of
        // the tests below matters: a fit worse by more than a millionth is counted as worse
        // whether or not its points are named, and a better fit with an unnamed point still counts
        // as unnamed.
        const double rel = (r.m0 - ls.m0) / std::max(ls.m0, 1e-9);
        if (off == 0) {
          ++t.equal;
          continue;
        }
        if (rel > 1e-6) {
          ++t.worse;
        } else if (offUnnamed > 0) {
          ++t.unnamed;
        } else if (rel < -1e-6) {
          ++t.better;
        } else {
          ++t.otherNamed;
        }
        std::printf("%sok, %d points off (%d unnamed, farthest %.3f m), m0 %.6f vs %.6f%s%s\n", head, off, offUnnamed,
                    far, r.m0, ls.m0, r.suspects.empty() ? "" : ", suspects ", r.suspects.empty() ? "" : r.suspects[0].c_str());
      }
  }
  for (const auto& [kind, t] : tallies) {
    std::printf(
        "%s: %d cases, %d undetermined by the truth; equal %d, another placement named %d, better fit %d, "
        "refused %d, not converged %d, other refusal %d, WORSE %d, MOVED UNNAMED %d; %.1f s\n",
        kind.c_str(), t.cases, t.undetermined, t.equal, t.otherNamed, t.better, t.refused, t.notConverged,
        t.otherRefusal, t.worse, t.unnamed, t.seconds);
    // These two counters alone decide the test. Refusals and failures to converge are printed for
    // reading and do not fail it.
    EXPECT_EQ(t.worse, 0) << kind;
    EXPECT_EQ(t.unnamed, 0) << kind;
  }
}

}  // namespace
}  // namespace kv
