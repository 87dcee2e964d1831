// One running-sum tick of the area window: 50 selected shapes of 20 corners over a coordinate
// list of 10^5 points, the drawing file unchanged since the last tick.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "calc/terulet.h"
#include "core/hibahatar.h"
#include "core/kvdr.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"

namespace {

// Writes 50 shapes into a temporary drawing file, then times a refresh of the shape reader
// followed by the sum of their areas. The coordinate list, the file and the reader are all set up
// before the loop, so a pass meets the same data each time. The parse count is reported beside the
// time, to show how often the file was really read.
void BM_RunningSumTick(benchmark::State& state) {
  namespace fs = std::filesystem;
  // The process id keeps two runs at the same time out of each other's directory.
  const fs::path dir = fs::temp_directory_path() / ("kv_bench_ter_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path kvdr = dir / "m.kvdr";
  kv::TJkv* jkv = new kv::TJkv;
  kv::TKoordList koord;
  for (int i = 0; i < 100000; ++i) {
    kv::TKoord p;
    p.Psz = std::to_string(i + 1);
    // The points form a grid 400 wide and 250 deep with a step of 5; i = 401 gives Y 650005, X
    // 240005.
    p.Y = 650000 + (i % 400) * 5.0;
    p.X = 240000 + (i / 400) * 5.0;
    koord.Append(p);
  }
  std::vector<std::string> names;
  for (int s = 0; s < 50; ++s) {
    std::vector<std::string> pts;
    // The remainder keeps every corner among the stored names 1 to 100000: s = 1, k = 1 gives
    // "6001".
    for (int k = 0; k < 20; ++k) pts.push_back(std::to_string(1 + (s * 1999 + k * 4001) % 100000));
    names.push_back("T" + std::to_string(s));
    kv::SaveAreaTo(kvdr, names.back(), pts);
  }
  kv::TOptions opt;
  kv::THibahatar limits;
  kv::TNaplo log;
  kv::TTajPolEnv env{*jkv, koord, opt, limits, log, 0, {}, {}, {}};
  kv::TAreaShapes shapes(kvdr);
  double sum = 0;
  for (auto _ : state) {
    shapes.Refresh();
    sum = kv::SumAreas(env, shapes, names);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["parses"] = shapes.Parses();
  // Freed only here because env was made from it and is used throughout the loop.
  delete jkv;
  fs::remove_all(dir);
}
BENCHMARK(BM_RunningSumTick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
