// Every check of "Vizsgálatok" on a job of 2000 stations, 50 000 observations and 10^5 points,
// each check's growth from a job of 1000 stations to one of 2000 (the exponent of the time's
// growth; 1 is linear), and the coordinate identity check on lists of 10^4, 10^5 and 10^6 points.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "adjust/vizsgal.h"
#include "common/uiport.h"
#include "core/hibahatar.h"
#include "core/kvkj.h"
#include "core/options.h"

using namespace kv;

namespace {

// Times the check reports in two ways over generated jobs. Run repeats one check on the shared job
// of 2000 stations and reports its line count, while Growth compares the thread's processor time
// on 1000 and on 2000 stations. The jobs are built at first use and shared by the benchmarks that
// follow, so a check must leave its job unchanged for the figures to stay comparable. The identity
// check has its own coordinate lists in IdentityJob and borrows everything else from the shared
// job.
struct Job {
  TJkv jkv;
  TKoordList koord;
  TOptions opt;
  THibahatar limits;
  TApIDList ids;
  // Must stay below the members it is made from, since members are initialised in the order of
  // declaration. The clock returns a fixed number, so reports do not depend on the day of the run.
  TVizsgalEnv env{jkv, koord, opt, limits, 0, [] { return 46000.5; }};

  // stations stations, 25 observations and 50 points a station.
  explicit Job(int stations = 2000) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dy(600000, 700000), dx(200000, 300000), off(-150, 150);
    auto point = [&](const std::string& psz, double y, double x, uint8_t apt) {
      TKoord p;
      p.Psz = psz;
      p.Y = y;
      p.X = x;
      p.Z = 120;
      p.Apt = apt;
      koord.Append(p);
    };
    // 2000 stations, each with 5 orienting directions to base points and 20 detail points, a
    // third of the detail numbers repeated at the next station.
    for (int s = 1; s <= stations; ++s) {
      const double sy = dy(rng), sx = dx(rng);
      point("S" + std::to_string(s), sy, sx, 1);
      // Station s sits at index s, so index, Id and the entry in ids are the same number.
      TJkvAp& ap = jkv.Ap[s];
      ap.Id = s;
      ap.Psz = "S" + std::to_string(s);
      ap.Mjk = "terep";
      ids.push_back(s);
      for (int k = 0; k < 25; ++k) {
        TJkvMp& m = jkv.Mp[++jkv.MpCount];
        m.Ap = s;
        const bool base = k < 5;
        m.Apt = base;
        const double ty = sy + off(rng), tx = sx + off(rng);
        // Station 12 names its base k = 3 "B123" and its detail k = 7 "1207". Where k divides by
        // 3, s / 2 gives stations 12 and 13 the same "606" for k = 6; that happens for 7 of the 20
        // detail values of k. The B keeps base names apart from equal detail numbers.
        const int number = base ? s * 10 + k : k % 3 == 0 ? (s / 2) * 100 + k : s * 100 + k;
        m.Psz = (base ? "B" : "") + std::to_string(number);
        // Stored once per observation, so a repeated detail number is in the list twice, with
        // different coordinates.
        point(m.Psz, ty, tx, base);
        // The angle runs from the X axis towards Y. Adding 360 before the remainder brings
        // negative results into range: a target straight towards minus Y gives -90, which becomes
        // 270.
        m.L = std::fmod(std::atan2(ty - sy, tx - sx) * 180 / 3.14159265358979 + 360, 360);
        m.L1 = m.L;
        // The second reading is 0.002 off the exact opposite direction: L = 200 gives 20.002.
        m.L2 = std::fmod(m.L + 180.002, 360);
        // Z1 and Z2 add up to 359.999, 0.001 short of the full circle, so there is a small index
        // error to compute.
        m.Z = m.Z1 = 90.001;
        m.Z2 = 269.998;
        // Measured 0.01 longer than the coordinates give, so the distance check has a difference
        // to work with.
        m.T = std::hypot(ty - sy, tx - sx) + 0.01;
      }
    }
    // Each station has added 26 points, itself and 25 targets. For 2000 stations that is 52 000,
    // and the loop below fills the list up to 100 000.
    jkv.ApCount = stations;
    while (koord.Count() < 50 * stations) point("U" + std::to_string(koord.Count()), dy(rng), dx(rng), koord.Count() % 2);
  }
};

// The static is built by the first call and lives until the program ends, so the benchmarks do not
// each pay for building it.
Job& TheJob() {
  static Job job;
  return job;
}

Job& HalfJob() {
  static Job job(1000);
  return job;
}

// Counts the calling thread only: time spent waiting, or on other threads, does not show.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A check's processor time on the job of 1000 stations and on the one of 2000, each the best of
// seven runs taken in turns (so that a busy machine weighs on both alike), and the exponent of the
// growth: log2 of their ratio.
template <typename F>
void Growth(benchmark::State& state, F check) {
  // Starting values above any real time, so that the first run replaces them.
  double b1 = 1e30, b2 = 1e30;
  // The job is fetched by the caller, before the first clock reading, so building it is not
  // measured. The report is still alive at the second reading, so freeing it is not measured
  // either.
  auto once = [&](Job& j, double& best) {
    const double a = ThreadSeconds();
    TCheckReport r = check(j);
    benchmark::DoNotOptimize(r.Lines.size());
    best = std::min(best, ThreadSeconds() - a);
  };
  // The measuring for both jobs happens in the call with HalfJob; the call with TheJob only hands
  // back b2. HalfJob must therefore be asked first, or t2 would still be 1e30.
  auto best = [&](Job& j) {
    if (&j == &HalfJob()) {
      for (int k = 0; k < 7; ++k) {
        once(HalfJob(), b1);
        once(TheJob(), b2);
      }
    }
    return &j == &HalfJob() ? b1 : b2;
  };
  double t1 = 0, t2 = 0;
  for (auto _ : state) {
    t1 = best(HalfJob());
    t2 = best(TheJob());
  }
  state.counters["ms_1000"] = t1 * 1e3;
  state.counters["ms_2000"] = t2 * 1e3;
  // Twice the stations, so log2 of the ratio is the exponent: 4 ms growing to 8 ms gives 1, and to
  // 16 ms gives 2.
  state.counters["exponent"] = std::log2(t2 / t1);
}

template <typename F>
void Run(benchmark::State& state, F check) {
  // Fetched before the loop so that a first-time build stays out of the timing.
  Job& j = TheJob();
  size_t lines = 0;
  for (auto _ : state) {
    TCheckReport r = check(j);
    lines = r.Lines.size();
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = static_cast<double>(lines);
}

void BM_Distances(benchmark::State& s) {
  Run(s, [](Job& j) { return CheckDistancesReport(j.env, j.ids, "10*SQRT({T}/1000)/100"); });
}
void BM_Orientation(benchmark::State& s) {
  Run(s, [](Job& j) { return CheckOrientationReport(j.env, j.ids, "20/sqrt({t})"); });
}
void BM_OrientationCount(benchmark::State& s) {
  Run(s, [](Job& j) { return CheckOrientationCountReport(j.env, j.ids, 6); });
}
void BM_OrientationLength(benchmark::State& s) {
  Run(s, [](Job& j) { return CheckOrientationLengthReport(j.env, j.ids, 120, 30); });
}
void BM_IrregularDetail(benchmark::State& s) {
  Run(s, [](Job& j) { return CheckIrregularDetailReport(j.env, j.ids, "{t}"); });
}
void BM_Collimation(benchmark::State& s) {
  Run(s, [](Job& j) { return CheckCollimationReport(j.env, j.ids, 5); });
}
void BM_IndexError(benchmark::State& s) {
  Run(s, [](Job& j) { return CheckIndexErrorReport(j.env, j.ids, 5); });
}
void BM_StationCoords(benchmark::State& s) {
  Run(s, [](Job& j) { return CheckStationCoordsReport(j.env, j.ids); });
}
void BM_SightedBaseCoords(benchmark::State& s) {
  Run(s, [](Job& j) { return CheckSightedCoordsReport(j.env, j.ids, 1); });
}
void BM_SightedDetailCoords(benchmark::State& s) {
  Run(s, [](Job& j) { return CheckSightedCoordsReport(j.env, {}, 0); });
}
void BM_UnmeasuredBase(benchmark::State& s) {
  Run(s, [](Job& j) { return CheckUnmeasuredReport(j.env, 1); });
}
void BM_UnmeasuredDetail(benchmark::State& s) {
  Run(s, [](Job& j) { return CheckUnmeasuredReport(j.env, 0); });
}
void BM_RepeatedDetail(benchmark::State& s) {
  Run(s, [](Job& j) { return CheckRepeatedDetailReport(j.env, j.ids); });
}
void BM_JkvConsistency(benchmark::State& s) {
  Run(s, [](Job& j) { return CheckJkvConsistencyReport(j.env); });
}

// A coordinate list of n points over 100 km x 100 km, every 25th with a twin a few centimetres
// away under another number; every tenth number is checked against the others, both lists sorted
// as the window shows them.
struct IdentityJob {
  // Initialised first, because env below takes its observations, options and limits from it;
  // creating an IdentityJob thus builds the shared job if it does not exist yet.
  Job& base = TheJob();
  TKoordList koord;
  TVizsgalEnv env{base.jkv, koord, base.opt, base.limits, 0, [] { return 46000.5; }};
  std::vector<std::string> check, all;

  explicit IdentityJob(int n) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> dy(600000, 700000), dx(200000, 300000), off(-0.04, 0.04);
    koord.Reserve(static_cast<size_t>(n));
    TKoord p;
    p.Z = 120;
    // The loop ends on the list's size, not on i, because twins count towards n as well: 25 rounds
    // add 26 points.
    for (int i = 0; koord.Count() < n; ++i) {
      p.Psz = std::to_string(100000 + i);
      p.Y = dy(rng);
      p.X = dx(rng);
      koord.Append(p);
      // The size is tested again since the point just appended may have been the last one that
      // fits.
      if (i % 25 == 0 && koord.Count() < n) {
        TKoord twin = p;
        twin.Psz = "T" + p.Psz;
        // Each shift is at most 0.04, so a twin is at most about 0.057 away. Some twins can thus
        // lie beyond the 0.05 that BM_CoordIdentity passes.
        twin.Y += off(rng);
        twin.X += off(rng);
        koord.Append(twin);
      }
    }
    // Chosen by position in the list: 0, 10, 20 and so on go to check, the others to all, so no
    // position is in both.
    for (int32_t i = 0; i < koord.Count(); ++i) (i % 10 == 0 ? check : all).push_back(koord[i].Psz);
    // The names sort as text, not as numbers: "1000000" comes before "100001".
    std::sort(check.begin(), check.end());
    std::sort(all.begin(), all.end());
  }
};

void BM_CoordIdentity(benchmark::State& state) {
  // The library may call this function several times for one size while it looks for an iteration
  // count. The static map keeps each list, so it is built once per size and outside the timed
  // loop.
  static std::map<int64_t, std::unique_ptr<IdentityJob>> jobs;
  auto& j = jobs[state.range(0)];
  if (!j) j = std::make_unique<IdentityJob>(static_cast<int>(state.range(0)));
  size_t lines = 0;
  for (auto _ : state) {
    TIdentityResult r = CoordIdentityReport(j->env, j->check, j->all, "0.05");
    lines = r.Report.Lines.size();
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = static_cast<double>(lines);
  // Records the list size as the n of the library's complexity figures.
  state.SetComplexityN(state.range(0));
}

// The growth of every check from 1000 to 2000 stations.
#define KV_GROWTH(name, call)                                                         \
  void BM_Growth_##name(benchmark::State& s) {                                         \
    Growth(s, [](Job& j) { return call; });                                            \
  }                                                                                    \
  BENCHMARK(BM_Growth_##name)->Iterations(1)->Unit(benchmark::kMillisecond);
// The second argument is pasted into a lambda whose parameter is j, so it has to use that name.
// Its commas do not split the macro's arguments because they stand inside the call's parentheses.
// One iteration is enough, as Growth repeats the check itself.
KV_GROWTH(Distances, CheckDistancesReport(j.env, j.ids, "10*SQRT({T}/1000)/100"))
KV_GROWTH(Orientation, CheckOrientationReport(j.env, j.ids, "20/sqrt({t})"))
KV_GROWTH(OrientationCount, CheckOrientationCountReport(j.env, j.ids, 6))
KV_GROWTH(OrientationLength, CheckOrientationLengthReport(j.env, j.ids, 120, 30))
KV_GROWTH(IrregularDetail, CheckIrregularDetailReport(j.env, j.ids, "{t}"))
KV_GROWTH(Collimation, CheckCollimationReport(j.env, j.ids, 5))
KV_GROWTH(IndexError, CheckIndexErrorReport(j.env, j.ids, 5))
KV_GROWTH(StationCoords, CheckStationCoordsReport(j.env, j.ids))
KV_GROWTH(SightedBaseCoords, CheckSightedCoordsReport(j.env, j.ids, 1))
KV_GROWTH(SightedDetailCoords, CheckSightedCoordsReport(j.env, {}, 0))
KV_GROWTH(UnmeasuredBase, CheckUnmeasuredReport(j.env, 1))
KV_GROWTH(UnmeasuredDetail, CheckUnmeasuredReport(j.env, 0))
KV_GROWTH(RepeatedDetail, CheckRepeatedDetailReport(j.env, j.ids))
KV_GROWTH(JkvConsistency, CheckJkvConsistencyReport(j.env))
#undef KV_GROWTH

BENCHMARK(BM_Distances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Orientation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrientationCount)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrientationLength)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IrregularDetail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Collimation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexError)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StationCoords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SightedBaseCoords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SightedDetailCoords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnmeasuredBase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnmeasuredDetail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepeatedDetail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JkvConsistency)->Unit(benchmark::kMillisecond);
// Sizes grow tenfold, so a linear check should take about ten times longer at each step. All three
// lists stay in memory until the program ends.
BENCHMARK(BM_CoordIdentity)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000)->Arg(1000000);

}  // namespace

BENCHMARK_MAIN();
