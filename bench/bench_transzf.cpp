// Transforming chosen points with an affine kvtr set, every point through the engine's sentences,
// stored into the list and reported on the log page (the list file save left out).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "adjust/transzf.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"
#include "jengine/jengine.h"

using namespace kv;

namespace {

// Times TransformPoints on n random points with one hand-filled parameter set. The source list,
// the names, the set and the connected engine are made once before the loop; the list copy and the
// log are renewed for each pass with the timer paused. Every pass therefore starts from the same
// untransformed points.
void BM_TransformKvtr(benchmark::State& state) {
  const int64_t n = state.range(0);
  TKoordList source;
  std::vector<std::string> names;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> dy(-30000, 30000), dx(-20000, 20000);
  for (int64_t i = 0; i < n; ++i) {
    TKoord p;
    p.Psz = std::to_string(i + 1);
    p.Y = dy(rng);
    p.X = dx(rng);
    p.Vetulet = 1;
    source.Append(p);
    names.push_back(p.Psz);
  }
  TTranszfSet set;
  set.Kind = pkKvtr;
  set.Name = "hdr_eov.kvtr";
  // Src and Dst agree with the 1 and 0 passed to TransformPoints, and Src with the Vetulet of the
  // source points; change them together.
  set.Kvtr.Src = 1;
  set.Kvtr.Dst = 0;
  set.Kvtr.S1[0] = -1234.5;
  set.Kvtr.S1[1] = 4321.25;
  set.Kvtr.S2[0] = 650000;
  set.Kvtr.S2[1] = 200000;
  // Equal diagonal terms and opposite off-diagonal ones make this a rotation of about 0.71 degrees
  // with a scale of about 0.99999.
  set.Kvtr.R12[0][0] = set.Kvtr.R12[1][1] = 0.99991234;
  set.Kvtr.R12[0][1] = 0.01234567;
  set.Kvtr.R12[1][0] = -0.01234567;
  TOptions opt;
  opt.PointStoreAsk = false;
  ScriptedUiPort port;
  UiPortScope scope(port);
  jengine::TJDLLServer j;
  j.Connect();
  for (auto _ : state) {
    state.PauseTiming();
    // A copy is needed because the results are stored into the list that is passed in.
    TKoordList koord = source;
    TNaplo log;
    state.ResumeTiming();
    TTranszfEnv env{koord, opt, log, {}, [] { return 45000.5; }, [] { return 45000.0; }};
    TransformPoints(env, &j, set, 1, 0, names);
    benchmark::DoNotOptimize(koord.Count());
  }
  // Lets the library report points per second, whatever n is.
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TransformKvtr)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
