// A measurement line of 50 points computed into a list of 10^5 points, with the list file saved
// after every point as the computation does. The argument: the save's compressor threads (1 the
// single stream, 0 one a core).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/kvkjfile.h"
#include "core/mvonal.h"
#include "core/naplo.h"
#include "core/options.h"

using namespace kv;

namespace {

void BM_CalcMvonal(benchmark::State& state) {
  ScriptedUiPort port;
  UiPortScope scope(port);
  const auto threads = static_cast<unsigned>(state.range(0));
  const auto dir = std::filesystem::temp_directory_path() / ("bench_mvonal_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  TKoordList base;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> dy(650000, 655000), dx(240000, 245000);
  for (int i = 0; i < 100000; ++i) {
    TKoord p;
    p.Psz = std::to_string(i + 1);
    p.Y = dy(rng);
    p.X = dx(rng);
    p.Apt = 1;
    base.Append(p);
  }
  TMvonal line{"1", "2", 0, {}, false};
  for (int k = 0; k < 50; ++k) line.Pontok.push_back({"M" + std::to_string(k), "KŐ", 2.0 * k, k % 7 - 3.0, 0, 0});
  for (auto _ : state) {
    state.PauseTiming();
    TKoordList koord = base;
    TOptions opt;
    opt.PointStoreAsk = false;
    TNaplo log;
    std::vector<TMvonal> lines{line};
    double d = std::hypot(koord[1].Y - koord[0].Y, koord[1].X - koord[0].X);
    lines[0].Hossz = d;
    TMvCalcEnv env{koord, opt, log, 0, [&] { SaveKoordListTo(dir / "b.kvkj", koord, threads); }, {}};
    state.ResumeTiming();
    CalcMvonal(lines, 0, env);
    benchmark::DoNotOptimize(koord.Count());
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CalcMvonal)
    ->Arg(1)
    ->Arg(0)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
