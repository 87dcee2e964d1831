// Every check of "Vizsgálatok" on a job of 2000 stations, 50 000 observations and 10^5 points,
// and the coordinate identity check on lists of 10^4, 10^5 and 10^6 points.
#include <benchmark/benchmark.h>

#include <algorithm>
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

struct Job {
  TJkv jkv;
  TKoordList koord;
  TOptions opt;
  THibahatar limits;
  TApIDList ids;
  TVizsgalEnv env{jkv, koord, opt, limits, 0, [] { return 46000.5; }};

  Job() {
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
    for (int s = 1; s <= 2000; ++s) {
      const double sy = dy(rng), sx = dx(rng);
      point("S" + std::to_string(s), sy, sx, 1);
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
        const int number = base ? s * 10 + k : k % 3 == 0 ? (s / 2) * 100 + k : s * 100 + k;
        m.Psz = (base ? "B" : "") + std::to_string(number);
        point(m.Psz, ty, tx, base);
        m.L = std::fmod(std::atan2(ty - sy, tx - sx) * 180 / 3.14159265358979 + 360, 360);
        m.L1 = m.L;
        m.L2 = std::fmod(m.L + 180.002, 360);
        m.Z = m.Z1 = 90.001;
        m.Z2 = 269.998;
        m.T = std::hypot(ty - sy, tx - sx) + 0.01;
      }
    }
    jkv.ApCount = 2000;
    while (koord.Count() < 100000) point("U" + std::to_string(koord.Count()), dy(rng), dx(rng), koord.Count() % 2);
  }
};

Job& TheJob() {
  static Job job;
  return job;
}

template <typename F>
void Run(benchmark::State& state, F check) {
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
    for (int i = 0; koord.Count() < n; ++i) {
      p.Psz = std::to_string(100000 + i);
      p.Y = dy(rng);
      p.X = dx(rng);
      koord.Append(p);
      if (i % 25 == 0 && koord.Count() < n) {
        TKoord twin = p;
        twin.Psz = "T" + p.Psz;
        twin.Y += off(rng);
        twin.X += off(rng);
        koord.Append(twin);
      }
    }
    for (int32_t i = 0; i < koord.Count(); ++i) (i % 10 == 0 ? check : all).push_back(koord[i].Psz);
    std::sort(check.begin(), check.end());
    std::sort(all.begin(), all.end());
  }
};

void BM_CoordIdentity(benchmark::State& state) {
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
  state.SetComplexityN(state.range(0));
}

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
BENCHMARK(BM_CoordIdentity)->Unit(benchmark::kMillisecond)->Arg(10000)->Arg(100000)->Arg(1000000);

}  // namespace

BENCHMARK_MAIN();
