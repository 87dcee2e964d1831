// The adjustment engine on a 2D network of 2000 points (a 40 x 50 grid, 100 m apart), every
// point a station sighting its neighbours within 2 grid steps with a direction and a distance
// (about 50000 observations), with four fixed corners or as a free network over all points.
// The approximate positions are off by up to 5 cm. Peak memory: run one case per process
// (--benchmark_filter) and read the "peak_MB" counter.
// Grid: the same network on grids of 1250 to 5000 points (5000: 50 x 100, about 120000
// directions and distances), solved with the sparse Cholesky, with the coordinates only
// (cov 0) or with every deviation, error ellipse and standardized residual (cov 1).
// Placed: the grid with no position for its new points, listed backwards, so the engine places
// every one of them from the observations before it adjusts.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "kvkiegy2/kvkiegy2.h"

namespace {

kv::TGkf Network(bool free, int nx = 40, int ny = 50, bool unplaced = false) {
  kv::TGkf net;
  kv::clearnetwork(net);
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
        p.HasXY = !unplaced;
      }
      kv::addpoint(net, p);
    }
  if (unplaced) std::reverse(net.points.begin(), net.points.end());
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

void Run(benchmark::State& state, const kv::TGkf& net, const kv::TGkfAdjustOptions& opt) {
  for (auto _ : state) {
    kv::TGkfAdjustResult r;
    kv::tcoordinates c;
    kv::tobservations o;
    if (!kv::adjustlocalnetwork(net, opt, r, c, o)) state.SkipWithError(r.Error.c_str());
    state.counters["unknowns"] = r.unknowns;
    state.counters["observations"] = r.observations;
    state.counters["sparse_fallback"] = r.sparseFallback;
  }
}

void Adjust(benchmark::State& state) {
  const bool free = state.range(1) != 0;
  const kv::TGkf net = Network(free);
  kv::TGkfAdjustOptions opt;
  kv::getdefaultadjustoptions(opt);
  opt.Algorithm = static_cast<uint8_t>(state.range(0));
  Run(state, net, opt);
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_MB"] = static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void Grid(benchmark::State& state) {
  const int nx = static_cast<int>(state.range(0)) / 100;
  const kv::TGkf net = Network(false, nx, 100);
  kv::TGkfAdjustOptions opt;
  kv::getdefaultadjustoptions(opt);
  opt.Algorithm = 3;
  opt.Covariances = static_cast<uint8_t>(state.range(1));
  Run(state, net, opt);
}

void Placed(benchmark::State& state) {
  const int nx = static_cast<int>(state.range(0)) / 100;
  const kv::TGkf net = Network(false, nx, 100, true);
  kv::TGkfAdjustOptions opt;
  kv::getdefaultadjustoptions(opt);
  opt.Algorithm = 3;
  opt.Covariances = 0;
  Run(state, net, opt);
}

}  // namespace

BENCHMARK(Placed)->Arg(5000)->ArgNames({"points"})->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(Grid)
    ->ArgsProduct({{1250, 2500, 5000}, {0, 1}})
    ->ArgNames({"points", "cov"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(Adjust)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}})
    ->ArgNames({"alg", "free"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_MAIN();
