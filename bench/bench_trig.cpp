// The trigonometric height lists of a big job: 2000 stations with 50000 observations and a list
// of 10^5 points. The automatic assembly of the traverse and of the network, the station and
// point lists of the resection and intersection for height, and the high-point candidates, each
// as its window builds it.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "adjust/magaspont2.h"
#include "adjust/trighalo2.h"
#include "calc/trigvonal.h"
#include "common/uiport.h"
#include "core/hibahatar.h"
#include "core/jkvindex.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"

using namespace kv;

namespace {

constexpr int kStations = 2000;
constexpr int kBase = 5;          // neighbouring stations sighted as base points
constexpr int kPerStation = 25;   // and 20 detail points
constexpr int kPoints = 100000;

// "S12": built by appending (the "S" + to_string form draws a false warning from GCC 12)
std::string Name(char c, int n) {
  std::string s(1, c);
  s += std::to_string(n);
  return s;
}

struct BigJob {
  TJkv jkv;
  TKoordList koord;
  TOptions opt;
  THibahatar limits;
  TNaplo log;
  ScriptedUiPort port;
  UiPortScope scope{port};
  TTajPolEnv env{jkv, koord, opt, limits, log, 0, {}, [] { return 46000.0; }, [] { return 46000.0; }};

  BigJob() {
    opt.PointStoreAsk = false;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> off(-200, 200), zen(88, 92), h(120, 180);
    koord.Reserve(kPoints);
    // the stations along a band, 150 m apart, with heights; then detail and filler points
    for (int s = 1; s <= kStations; ++s) {
      TKoord p;
      p.Psz = Name('S', s);
      p.Y = 650000 + 150.0 * s;
      p.X = 240000 + off(rng);
      p.Z = h(rng);
      p.Apt = 1;
      koord.Append(p);
    }
    for (int i = koord.Count(); i < kPoints; ++i) {
      TKoord p;
      p.Psz = Name('R', i);
      p.Y = 650000 + 150.0 * (i % kStations) + off(rng);
      p.X = 240000 + off(rng);
      koord.Append(p);
    }
    for (int s = 1; s <= kStations; ++s) {
      TJkvAp& ap = jkv.Ap[++jkv.ApCount];
      ap.Id = s;
      ap.Psz = Name('S', s);
      ap.H = 1.5;
      ap.Zk = kJkvNoValue;
      for (int k = 0; k < kPerStation; ++k) {
        TJkvMp& m = jkv.Mp[++jkv.MpCount];
        m.Ap = s;
        m.Apt = k < kBase;
        const int to = s + (k % 2 ? 1 : -1) * (k / 2 + 1);
        const int n = k < kBase ? (to + kStations - 1) % kStations + 1 : kStations + (s * 20 + k) % (kPoints - kStations);
        m.Psz = Name(k < kBase ? 'S' : 'R', n);
        m.L = off(rng) + 200;
        m.Z = zen(rng);
        m.T = 300;
        m.Jm = 1.3;
      }
    }
  }
};

template <typename F>
void Run(benchmark::State& state, F f) {
  auto job = std::make_unique<BigJob>();
  for (auto _ : state) benchmark::DoNotOptimize(f(*job));
  state.counters["observations"] = job->jkv.MpCount;
  state.counters["points"] = job->koord.Count();
}

void BM_TraverseAutoAssembly(benchmark::State& state) {
  Run(state, [](BigJob& j) {
    THalo halo;
    return AssembleSections(j.env, halo);
  });
}
BENCHMARK(BM_TraverseAutoAssembly)->Unit(benchmark::kMillisecond);

void BM_NetworkAutoAssembly(benchmark::State& state) {
  Run(state, [](BigJob& j) {
    THalo halo;
    return AssembleNetworkSections(j.env, halo);
  });
}
BENCHMARK(BM_NetworkAutoAssembly)->Unit(benchmark::kMillisecond);

void BM_ResectionLists(benchmark::State& state) {
  Run(state, [](BigJob& j) {
    const std::vector<int32_t> st = TrigResectionStations(j.env);
    return st.size() + TrigResectionDirs(j.env, st.empty() ? 1 : st.back()).size();
  });
}
BENCHMARK(BM_ResectionLists)->Unit(benchmark::kMillisecond);

void BM_IntersectionLists(benchmark::State& state) {
  Run(state, [](BigJob& j) {
    const std::vector<std::string> pts = TrigIntersectionPoints(j.env);
    return pts.size() + TrigIntersectionDirs(j.env, pts.empty() ? "" : pts.back()).size();
  });
}
BENCHMARK(BM_IntersectionLists)->Unit(benchmark::kMillisecond);

void BM_HighPointCandidates(benchmark::State& state) {
  Run(state, [](BigJob& j) {
    const TJkvIndex idx(j.jkv);
    const std::vector<std::string> c = HighPointCandidates(j.jkv, idx);
    return c.size() + HighPointStations(j.jkv, idx, c.empty() ? "" : c.back()).size();
  });
}
BENCHMARK(BM_HighPointCandidates)->Unit(benchmark::kMillisecond);

// The section editor's partner list of one start point, with its indexes built as it opens.
void BM_SectionEditorLists(benchmark::State& state) {
  Run(state, [](BigJob& j) {
    const TJkvIndex idx(j.jkv);
    const TTrigObsIndex obs(j.jkv);
    size_t n = 0;
    for (int32_t st : idx.StationsNamed("S1000")) n += idx.OfStation(st).size();
    n += idx.OfTarget("S1000").size();
    return n + static_cast<size_t>(MeasuredHeightDiff(j.env, obs, "S1000", "S1001") > 0);
  });
}
BENCHMARK(BM_SectionEditorLists)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
