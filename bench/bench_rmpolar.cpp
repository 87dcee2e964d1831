// The polar detail survey of a big job: 2000 stations with 50000 observations into a list of
// 10^5 points, through the live log (no view attached).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "calc/rmpolar.h"
#include "common/uiport.h"
#include "core/hibahatar.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"

using namespace kv;

namespace {

// Times PolarDetailSurveyRun over every station of a job generated in memory. BigJob's constructor
// fills the coordinate list first and the observation arrays after it; the benchmark builds a
// fresh job for each iteration with the timer paused and hands its parts over in a TTajPolEnv.
// Observations and points are tied together only by the names built here, so the two halves of the
// constructor must keep spelling them alike. The fixed random seed gives every run the same input.
constexpr int kStations = 2000;
constexpr int kPerStation = 25;  // 2 orienting and 23 detail observations each
constexpr int kPoints = 100000;

struct BigJob {
  TJkv jkv;
  TKoordList koord;
  TOptions opt;
  THibahatar limits;
  TNaplo log;
  BigJob() {
    opt.PointStoreAsk = false;
    opt.CalcRptZ = true;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> dy(650000, 660000), dx(240000, 250000), ang(0, 360), dist(5, 150);
    // Asks for room for 150 000 points: the 100 000 generated here and one more for each of the 50
    // 000 observations.
    koord.Reserve(kPoints + kStations * kPerStation);
    // Stations S1.. with two known targets each, then filler points up to 10^5.
    for (int s = 1; s <= kStations; ++s) {
      TKoord p;
      p.Psz = "S" + std::to_string(s);
      p.Y = dy(rng);
      p.X = dx(rng);
      p.Z = 150;
      p.Apt = 1;
      koord.Append(p);
      for (int k = 0; k < 2; ++k) {
        // Copying the station gives the target its Z and Apt too. T0 lies 300 off in Y, T1 350 in
        // Y and 200 in X.
        TKoord t = p;
        t.Psz = p.Psz + "T" + std::to_string(k);
        t.Y += 300 + 50 * k;
        t.X += 200 * k;
        koord.Append(t);
      }
    }
    // Stations and targets already make 2000 * 3 = 6000 points, so the fillers are F6000 to
    // F99999.
    for (int i = koord.Count(); i < kPoints; ++i) {
      TKoord p;
      p.Psz = "F" + std::to_string(i);
      p.Y = dy(rng);
      p.X = dx(rng);
      koord.Append(p);
    }
    // Observations interleaved station by station, as the readers leave them.
    for (int s = 1; s <= kStations; ++s) {
      // The counter is raised before use, so entries start at index 1 and here the index equals
      // the Id.
      TJkvAp& ap = jkv.Ap[++jkv.ApCount];
      ap.Id = s;
      ap.Psz = "S" + std::to_string(s);
      ap.H = 1.5;
      ap.Zk = kJkvNoValue;
      for (int k = 0; k < kPerStation; ++k) {
        TJkvMp& m = jkv.Mp[++jkv.MpCount];
        m.Ap = s;
        m.Apt = k < 2;
        // The first two names match targets stored above, such as "S7T0"; the rest, "S7R2" to
        // "S7R24", are not in the list yet.
        m.Psz = k < 2 ? ap.Psz + "T" + std::to_string(k) : ap.Psz + "R" + std::to_string(k);
        m.L = ang(rng);
        m.Z = 90 + ang(rng) / 360;
        m.T = dist(rng);
        m.Jm = 1.5;
      }
    }
  }
};

void BM_PolarDetailSurvey(benchmark::State& state) {
  ScriptedUiPort port;
  UiPortScope scope(port);
  TApIDList ids;
  for (int s = 1; s <= kStations; ++s) ids.push_back(s);
  for (auto _ : state) {
    state.PauseTiming();
    auto job = std::make_unique<BigJob>();
    TTajPolEnv env{job->jkv, job->koord, job->opt, job->limits, job->log, 0, {}, {}, {}};
    state.ResumeTiming();
    PolarDetailSurveyRun(env, ids);
    benchmark::DoNotOptimize(job->koord.Count());
  }
  state.counters["observations"] = kStations * kPerStation;
  state.counters["points"] = kPoints;
}
// The count is fixed because the library would otherwise repeat the untimed set-up until its
// minimum time is reached.
BENCHMARK(BM_PolarDetailSurvey)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
