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
// Scattered: 3000 points scattered around the nodes of a 100 m grid (up to 30 m off), each a station with a
// direction and a distance to its six nearest points, the observations with noise of their
// deviations (10", 5 mm), two or five points fixed and every other one without coordinates:
// placement and adjustment with every deviation. ScatteredDistances: the same with the distances
// alone and three points fixed.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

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

kv::TGkf Scattered(int n, int fixed, bool dirs = true) {
  kv::TGkf net;
  kv::clearnetwork(net);
  std::mt19937 rng(29);
  const double side = 100.0 * std::sqrt(static_cast<double>(n));
  std::uniform_real_distribution<double> u(-30, 30);
  const int columns = static_cast<int>(std::sqrt(static_cast<double>(n)));
  std::normal_distribution<double> dir(0, 10.0 / 3600), dist(0, 0.005);
  std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    x[static_cast<size_t>(i)] = 10050 + 100.0 * (i / columns) + u(rng);
    y[static_cast<size_t>(i)] = 20050 + 100.0 * (i % columns) + u(rng);
    kv::TGkfPoint p;
    p.id = "S" + std::to_string(i + 1);
    if (i < fixed) {
      p.x = x[static_cast<size_t>(i)];
      p.y = y[static_cast<size_t>(i)];
      p.fix = "xy";
    } else {
      p.adj = "xy";
      p.HasXY = false;
    }
    kv::addpoint(net, p);
  }
  // the six nearest through a grid of 100 m cells
  const int cells = static_cast<int>(side / 100) + 3;
  std::vector<std::vector<int>> cell(static_cast<size_t>(cells * cells));
  auto at = [&](double v, double o) { return std::clamp(static_cast<int>((v - o) / 100), 0, cells - 1); };
  for (int i = 0; i < n; ++i)
    cell[static_cast<size_t>(at(x[static_cast<size_t>(i)], 10000) * cells + at(y[static_cast<size_t>(i)], 20000))].push_back(i);
  for (int i = 0; i < n; ++i) {
    const int cx = at(x[static_cast<size_t>(i)], 10000), cy = at(y[static_cast<size_t>(i)], 20000);
    std::vector<std::pair<double, int>> near;
    for (int r = 1; near.size() < 6 || r <= 2; ++r) {
      near.clear();
      for (int a = std::max(0, cx - r); a <= std::min(cells - 1, cx + r); ++a)
        for (int b = std::max(0, cy - r); b <= std::min(cells - 1, cy + r); ++b)
          for (int j : cell[static_cast<size_t>(a * cells + b)])
            if (j != i)
              near.push_back({std::hypot(x[static_cast<size_t>(j)] - x[static_cast<size_t>(i)],
                                         y[static_cast<size_t>(j)] - y[static_cast<size_t>(i)]),
                              j});
      if (r > cells) break;
    }
    std::sort(near.begin(), near.end());
    const int32_t st = i + 1;
    kv::addstation(net, {st, "S" + std::to_string(i + 1), 0});
    for (size_t k = 0; k < 6 && k < near.size(); ++k) {
      const int j = near[k].second;
      const double dx = x[static_cast<size_t>(j)] - x[static_cast<size_t>(i)], dy = y[static_cast<size_t>(j)] - y[static_cast<size_t>(i)];
      double t = std::atan2(dy, dx) * 180 / 3.14159265358979323846 - 0.37 * st + dir(rng);
      t = std::fmod(t + 3600, 360);
      if (dirs) kv::adddirection(net, {"S" + std::to_string(j + 1), t, st});
      kv::adddistance(net, {"S" + std::to_string(j + 1), std::hypot(dx, dy) + dist(rng), st});
    }
  }
  return net;
}

void ScatteredUnplaced(benchmark::State& state) {
  const kv::TGkf net = Scattered(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  kv::TGkfAdjustOptions opt;
  kv::getdefaultadjustoptions(opt);
  opt.Algorithm = 3;
  Run(state, net, opt);
}

// The same scatter with its distances alone: placed by distances in frames of their own.
void ScatteredDistances(benchmark::State& state) {
  const kv::TGkf net = Scattered(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false);
  kv::TGkfAdjustOptions opt;
  kv::getdefaultadjustoptions(opt);
  opt.Algorithm = 3;
  Run(state, net, opt);
}

}  // namespace

BENCHMARK(ScatteredDistances)
    ->ArgsProduct({{1000, 3000}, {3}})
    ->ArgNames({"points", "fixed"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(ScatteredUnplaced)
    ->ArgsProduct({{1000, 3000}, {2, 5}})
    ->ArgNames({"points", "fixed"})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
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
