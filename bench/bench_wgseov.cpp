// WGS84 <-> EOV conversions, each beside its reference in the same run:
// - EOV -> WGS84 through a 7-parameter set (the inverse goes through the engine's sentences), and
//   PROJ's cct on an equally costly pipeline (inverse EOV projection, geocentric, Helmert) over a
//   text file of the same points, its file reading and writing included;
// - the conversion step of coordinate-list points WGS84 -> EOV (report lines and storing), and the
//   arithmetic of the same points alone;
// - automatic mode: every point of a list gets the set fitted from its 8 nearest points of a
//   1300-point table, beside cct on the same number of points.
// The cct figures are skipped when cct is not installed.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

TSevenPrm SevenSet() {
  TSevenPrm s;
  s.dx = -52.684;
  s.dy = 71.194;
  s.dz = 13.975;
  s.rx = -0.312;
  s.ry = -0.1063;
  s.rz = -0.3729;
  s.m = 1 + 1.0191e-6;
  return s;
}

struct EovPoint {
  double Y, X, H;
};

std::vector<EovPoint> EovPoints(int64_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> dy(450000, 900000), dx(60000, 340000), dh(100, 600);
  std::vector<EovPoint> v(static_cast<size_t>(n));
  for (EovPoint& p : v) p = {dy(rng), dx(rng), dh(rng)};
  return v;
}

const char* Cct() {
  static const char* found = access("/usr/bin/cct", X_OK) == 0 ? "/usr/bin/cct" : nullptr;
  return found;
}

// The same kind of work as the EOV -> WGS84 conversion: the EOV projection inverted onto GRS67,
// made geocentric, then a 7-parameter Helmert transformation.
std::string CctPipeline() {
  const TSevenPrm s = SevenSet();
  char helmert[256];
  std::snprintf(helmert, sizeof helmert,
                "+step +proj=helmert +x=%.3f +y=%.3f +z=%.3f +rx=%.4f +ry=%.4f +rz=%.4f +s=%.4f "
                "+convention=coordinate_frame",
                s.dx, s.dy, s.dz, s.rx, s.ry, s.rz, (s.m - 1) * 1e6);
  return std::string("+proj=pipeline +step +inv +proj=somerc +lat_0=47.14439372222222 "
                     "+lon_0=19.04857177777778 +k_0=0.99993 +x_0=650000 +y_0=200000 +ellps=GRS67 "
                     "+step +proj=cart +ellps=GRS67 ") +
         helmert;
}

void BM_CctEovToWgs(benchmark::State& state) {
  if (!Cct()) {
    state.SkipWithError("cct is not installed");
    return;
  }
  const int64_t n = state.range(0);
  const std::filesystem::path dir = std::filesystem::temp_directory_path();
  const std::filesystem::path in = dir / ("kv_bench_cct_in_" + std::to_string(getpid()) + ".txt");
  const std::filesystem::path out = dir / ("kv_bench_cct_out_" + std::to_string(getpid()) + ".txt");
  {
    std::ofstream f(in);
    char line[96];
    for (const EovPoint& p : EovPoints(n, 11)) {
      std::snprintf(line, sizeof line, "%.3f %.3f %.3f\n", p.Y, p.X, p.H);
      f << line;
    }
  }
  const std::string cmd =
      std::string(Cct()) + " -d 3 " + CctPipeline() + " " + in.string() + " > " + out.string() + " 2>/dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("cct failed");
  }
  state.SetItemsProcessed(state.iterations() * n);
  std::filesystem::remove(in);
  std::filesystem::remove(out);
}
BENCHMARK(BM_CctEovToWgs)->Arg(1000000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_EovToWgs7(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::vector<EovPoint> pts = EovPoints(n, 11);
  const TSevenPrm s = SevenSet();
  jengine::TJDLLServer j;
  j.Connect();
  for (auto _ : state) {
    double sum = 0;
    for (const EovPoint& p : pts) {
      double x = 0, y = 0, z = 0;
      EovToWgs7(j, s, p.Y, p.X, p.H, x, y, z);
      sum += x + y + z;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EovToWgs7)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// W84 points of the list, geocentric, from EOV points through the 7-parameter set.
TKoordList W84List(int64_t n, std::vector<std::string>& names) {
  TKoordList list;
  jengine::TJDLLServer j;
  j.Connect();
  const TSevenPrm s = SevenSet();
  int64_t i = 0;
  for (const EovPoint& e : EovPoints(n, 5)) {
    TKoord p;
    p.Psz = std::to_string(++i);
    EovToWgs7(j, s, e.Y, e.X, e.H, p.X, p.Y, p.Z);
    p.Vetulet = kVetW84;
    list.Append(p);
    names.push_back(p.Psz);
  }
  return list;
}

void BM_WgsToEovStep(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<std::string> names;
  const TKoordList source = W84List(n, names);
  const TSevenPrm seven = SevenSet();
  TWgsEovInUse use;
  use.Seven = true;
  use.SevenPrm = &seven;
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
    ConvertListPoints(env, j, use, false, names);
    benchmark::DoNotOptimize(koord.Count());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_WgsToEovStep)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WgsToEovArithmetic(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<std::string> names;
  const TKoordList source = W84List(n, names);
  const TSevenPrm seven = SevenSet();
  for (auto _ : state) {
    double sum = 0;
    for (const TKoord& p : source) {
      double y = 0, x = 0, h = 0;
      Wgs7ToEov(seven, p.X, p.Y, p.Z, y, x, h);
      sum += y + x + h;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_WgsToEovArithmetic)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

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
  int64_t i = 0;
  for (const EovPoint& e : EovPoints(n, 3)) {
    TKoord p;
    p.Psz = std::to_string(++i);
    p.Y = e.Y;
    p.X = e.X;
    p.Z = e.H;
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
BENCHMARK(BM_AutomaticEovToWgs)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
