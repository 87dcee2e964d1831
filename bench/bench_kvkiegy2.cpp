// The adjustment engine on a 2D network of 2000 points (a 40 x 50 grid, 100 m apart), every
// point a station sighting its neighbours within 2 grid steps with a direction and a distance
// (about 50000 observations), with four fixed corners or as a free network over all points.
// The approximate positions are off by up to 5 cm. Peak memory: run one case per process
// (--benchmark_filter) and read the "peak_MB" counter.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cmath>
#include <random>

#include "kvkiegy2/kvkiegy2.h"

namespace {

kv::TGkf Network(bool free) {
  kv::TGkf net;
  kv::clearnetwork(net);
  const int nx = 40, ny = 50;
  const double step = 100;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> off(-0.05, 0.05);
  auto id = [&](int i, int j) { return std::to_string(i * ny + j + 1); };
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      kv::TGkfPoint p;
      p.id = id(i, j);
      const bool corner = (i == 0 || i == nx - 1) && (j == 0 || j == ny - 1);
      p.x = i * step;
      p.y = j * step;
      if (free) {
        p.adj = "XY";
      } else if (corner) {
        p.fix = "xy";
      } else {
        p.adj = "xy";
        p.x += off(rng);
        p.y += off(rng);
      }
      kv::addpoint(net, p);
    }
  int32_t st = 0;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      kv::addstation(net, {++st, id(i, j), 0});
      for (int di = -2; di <= 2; ++di)
        for (int dj = -2; dj <= 2; ++dj) {
          const int a = i + di, b = j + dj;
          if ((di == 0 && dj == 0) || a < 0 || b < 0 || a >= nx || b >= ny || di * di + dj * dj > 4) continue;
          const double dx = di * step, dy = dj * step;
          double t = std::atan2(dy, dx) * 180 / 3.14159265358979323846;
          if (t < 0) t += 360;
          kv::adddirection(net, {id(a, b), t, st});
          kv::adddistance(net, {id(a, b), std::hypot(dx, dy), st});
        }
    }
  return net;
}

void Adjust(benchmark::State& state) {
  const bool free = state.range(1) != 0;
  const kv::TGkf net = Network(free);
  kv::TGkfAdjustOptions opt;
  kv::getdefaultadjustoptions(opt);
  opt.Algorithm = static_cast<uint8_t>(state.range(0));
  for (auto _ : state) {
    kv::TGkfAdjustResult r;
    kv::tcoordinates c;
    kv::tobservations o;
    if (!kv::adjustlocalnetwork(net, opt, r, c, o)) state.SkipWithError(r.Error.c_str());
    state.counters["unknowns"] = r.unknowns;
    state.counters["observations"] = r.observations;
    state.counters["sparse_fallback"] = r.sparseFallback;
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

}  // namespace

BENCHMARK(Adjust)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"alg", "free"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_MAIN();
