// Converting coordinate-list points from EOV to WGS84 in automatic mode: every point gets its own
// set fitted from its 8 nearest points of a 1300-point table, all through the engine's sentences.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "adjust/wgseovpages.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"
#include "jengine/jengine.h"
#include "kvvetulet/kvvetulet.h"

using namespace kv;

namespace {

void BM_AutomaticEovToWgs(benchmark::State& state) {
  const int64_t n = state.range(0);
  TWgsEovTable table;
  for (int i = 0; i < 1300; ++i) {
    TWgsEovBuiltinPoint b;
    b.Psz = "T" + std::to_string(i);
    b.Y = 420000 + 12000 * (i % 50);
    b.X = 40000 + 12000 * (i / 50);
    b.H = 100 + 80 * ((i * 7) % 10);
    EovToGrs(b.Y, b.X, b.H, &b.Xw, &b.Yw, &b.Zw);
    b.Xw += 52.7;
    b.Yw -= 71.2;
    b.Zw -= 14.0;
    table.push_back(b);
  }
  TKoordList source;
  std::vector<std::string> names;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> dy(450000, 900000), dx(60000, 340000), dh(100, 600);
  for (int64_t i = 0; i < n; ++i) {
    TKoord p;
    p.Psz = std::to_string(i + 1);
    p.Y = dy(rng);
    p.X = dx(rng);
    p.Z = dh(rng);
    source.Append(p);
    names.push_back(p.Psz);
  }
  TWgsEovInUse use;
  use.Auto = true;
  use.Table = &table;
  TOptions opt;
  opt.PointStoreAsk = false;
  ScriptedUiPort port;
  UiPortScope scope(port);
  jengine::TJDLLServer j;
  j.Connect();
  for (auto _ : state) {
    state.PauseTiming();
    TKoordList koord = source;
    TNaplo log;
    state.ResumeTiming();
    TWgsListEnv env{koord, opt, log, {}, [] { return 45000.5; }};
    ConvertListPoints(env, j, use, true, names);
    benchmark::DoNotOptimize(koord.Count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_AutomaticEovToWgs)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
