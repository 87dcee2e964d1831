// WGS84 <-> EOV conversions, each beside its reference in the same run:
// - EOV -> WGS84 through a 7-parameter set (the inverse goes through the engine's sentences), and
//   PROJ's cct on an equally costly pipeline (inverse EOV projection, geocentric, Helmert) over a
//   text file of the same points, its file reading and writing included;
// - the conversion step of coordinate-list points WGS84 -> EOV and EOV -> WGS84 (report lines and
//   storing), each beside the arithmetic of the same points alone;
// - automatic mode: every point of a list gets the set fitted from its 8 nearest points of a
//   1300-point table, beside cct on the same number of points.
// The cct figures are skipped when cct is not installed. Every figure is processor time, so that a
// loaded machine slows the reference and the conversions alike.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "adjust/trafo.h"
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
  // The machine may be shared: the time is cct's processor time (user and system), which is what
  // the conversions beside it report too.
  auto childSeconds = [] {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
  };
  for (auto _ : state) {
    const double before = childSeconds();
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("cct failed");
    state.SetIterationTime(childSeconds() - before);
  }
  state.SetItemsProcessed(state.iterations() * n);
  std::filesystem::remove(in);
  std::filesystem::remove(out);
}
BENCHMARK(BM_CctEovToWgs)->Arg(1000000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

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
BENCHMARK(BM_EovToWgs7)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same inverse as the engine was sent it before its numbers went apart: every sentence with
// its numbers written in, and read from its text every time (the reference of the gain).
void BM_EovToWgs7Written(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::vector<EovPoint> pts = EovPoints(n, 11);
  const TSevenPrm s = SevenSet();
  jengine::TJDLLServer j;
  j.Connect();
  jengine::SetSentenceCache(false);
  const double k = 3.14159265358979323846 / 180 / 3600, a = s.rx * k, b = s.ry * k, c = s.rz * k;
  const double r[9] = {std::cos(b) * std::cos(c),
                       std::cos(b) * std::sin(c),
                       -std::sin(b),
                       std::sin(a) * std::sin(b) * std::cos(c) - std::cos(a) * std::sin(c),
                       std::sin(a) * std::sin(b) * std::sin(c) + std::cos(a) * std::cos(c),
                       std::sin(a) * std::cos(b),
                       std::cos(a) * std::sin(b) * std::cos(c) + std::sin(a) * std::sin(c),
                       std::cos(a) * std::sin(b) * std::sin(c) - std::sin(a) * std::cos(c),
                       std::cos(a) * std::cos(b)};
  auto nums = [](const double* v, int count, int decimals) {
    std::string t;
    for (int i = 0; i < count; ++i) t += " " + JNum(v[i], decimals);
    return t;
  };
  for (auto _ : state) {
    double sum = 0;
    for (const EovPoint& p : pts) {
      double g[3];
      EovToGrs(p.Y, p.X, p.H, &g[0], &g[1], &g[2]);
      const double d[3] = {s.dx, s.dy, s.dz};
      j.DoChecked("r=. 3 3 $ " + nums(r, 9, 9));
      j.DoChecked("g=. 1 3 $" + nums(g, 3, 3));
      j.DoChecked("d=. 1 3 $" + nums(d, 3, 3));
      j.DoChecked("m=. " + JNum(s.m, 9));
      j.DoChecked("h=. ((g-d) +/ .* r) % m");
      const jengine::JValue w = j.GetChecked("h");
      sum += w.Data[0] + w.Data[1] + w.Data[2];
    }
    benchmark::DoNotOptimize(sum);
  }
  jengine::SetSentenceCache(true);
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EovToWgs7Written)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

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

// The named points of source converted as the window's list conversion does, the list copied
// afresh for every run (outside the timing).
void ConvertList(benchmark::State& state, const TKoordList& source, const std::vector<std::string>& names,
                 const TWgsEovInUse& use, bool fromEov) {
  TOptions opt;
  opt.PointStoreAsk = false;
  ScriptedUiPort port;
  UiPortScope scope(port);
  jengine::TJDLLServer j;
  j.Connect();
  std::optional<TKoordList> koord;
  std::optional<TNaplo> log;
  double faults = 0, sys = 0, user = 0;
  for (auto _ : state) {
    state.PauseTiming();
    koord.reset();  // the last run's list and log go outside the timing too
    log.reset();
    koord.emplace(source);
    log.emplace();
    state.ResumeTiming();
    TWgsListEnv env{*koord, opt, *log, {}, [] { return 45000.5; }};
    rusage a{}, b{};
    getrusage(RUSAGE_SELF, &a);
    ConvertListPoints(env, j, use, fromEov, names);
    getrusage(RUSAGE_SELF, &b);
    faults += double(b.ru_minflt - a.ru_minflt);
    sys += double(b.ru_stime.tv_sec - a.ru_stime.tv_sec) + 1e-6 * double(b.ru_stime.tv_usec - a.ru_stime.tv_usec);
    user += double(b.ru_utime.tv_sec - a.ru_utime.tv_sec) + 1e-6 * double(b.ru_utime.tv_usec - a.ru_utime.tv_usec);
    benchmark::DoNotOptimize(koord->Count());
  }
  state.counters["faults"] = faults / double(state.iterations());
  state.counters["sys_ms"] = 1000 * sys / double(state.iterations());
  state.counters["user_ms"] = 1000 * user / double(state.iterations());
  koord.reset();  // after the timing has ended
  log.reset();
  state.SetItemsProcessed(state.iterations() * int64_t(names.size()));
}

// ConvertList through the 7-parameter set.
void ConvertListSeven(benchmark::State& state, const TKoordList& source, const std::vector<std::string>& names,
                      bool fromEov) {
  const TSevenPrm seven = SevenSet();
  TWgsEovInUse use;
  use.Seven = true;
  use.SevenPrm = &seven;
  ConvertList(state, source, names, use, fromEov);
}

void BM_WgsToEovStep(benchmark::State& state) {
  std::vector<std::string> names;
  const TKoordList source = W84List(state.range(0), names);
  ConvertListSeven(state, source, names, false);
}
BENCHMARK(BM_WgsToEovStep)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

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
BENCHMARK(BM_WgsToEovArithmetic)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// EOV points of the list.
TKoordList EovList(int64_t n, std::vector<std::string>& names) {
  TKoordList list;
  int64_t i = 0;
  for (const EovPoint& e : EovPoints(n, 3)) {
    TKoord p;
    p.Psz = std::to_string(++i);
    p.Y = e.Y;
    p.X = e.X;
    p.Z = e.H;
    list.Append(p);
    names.push_back(p.Psz);
  }
  return list;
}

// The other direction through the 7-parameter set: three report lines a point (the second with
// latitude and longitude), beside the arithmetic of the same points (the inverse and the
// geographic coordinates).
void BM_EovToWgsStep(benchmark::State& state) {
  std::vector<std::string> names;
  const TKoordList source = EovList(state.range(0), names);
  ConvertListSeven(state, source, names, true);
}
BENCHMARK(BM_EovToWgsStep)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_EovToWgsArithmetic(benchmark::State& state) {
  const int64_t n = state.range(0);
  std::vector<std::string> names;
  const TKoordList source = EovList(n, names);
  const TSevenPrm seven = SevenSet();
  jengine::TJDLLServer j;
  j.Connect();
  for (auto _ : state) {
    double sum = 0;
    for (const TKoord& p : source) {
      double x = 0, y = 0, z = 0, phi = 0, lam = 0, h = 0;
      EovToWgs7(j, seven, p.Y, p.X, p.Z, x, y, z);
      EurToWgs(x, y, z, &phi, &lam, &h);
      sum += x + y + z + phi + lam + h;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_EovToWgsArithmetic)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AutomaticEovToWgs(benchmark::State& state) {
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
  std::vector<std::string> names;
  const TKoordList source = EovList(state.range(0), names);
  TWgsEovInUse use;
  use.Auto = true;
  use.Table = &table;
  ConvertList(state, source, names, use, true);
}
BENCHMARK(BM_AutomaticEovToWgs)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The 20 km rule of the automatic sets for 10^5 positions spread over Hungary and its border zone
// (most inside, a share outside): the outline's point-in-polygon and distance per position.
void BM_OutsideHungary(benchmark::State& state) {
  std::mt19937_64 rnd(7);
  std::uniform_real_distribution<double> ys(400000, 950000), xs(30000, 380000);
  std::vector<std::pair<double, double>> pos(static_cast<size_t>(state.range(0)));
  for (auto& p : pos) p = {ys(rnd), xs(rnd)};
  size_t far = 0;
  for (auto _ : state) {
    far = 0;
    for (const auto& [y, x] : pos) far += kv::OutsideHungary(y, x) > kv::kWgsEovTableReach;
    benchmark::DoNotOptimize(far);
  }
  state.counters["far"] = double(far);
}
BENCHMARK(BM_OutsideHungary)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
