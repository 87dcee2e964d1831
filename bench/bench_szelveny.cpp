// The grid crosses and sheet frames of a 100-vertex area of 10 km² at 1:125 (both boxes ticked):
// 1811 sheets touched and 68 456 crosses written, each shared cross once.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "adjust/szelveny.h"

namespace {

// A lobed ring round (650 000, 240 000), scaled to exactly 10 km².
kv::TPolygon Area() {
  kv::TPolygon poly;
  const int n = 100;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    const double r = 1 + 0.15 * std::sin(5 * a) + 0.05 * std::cos(13 * a);
    poly.push_back({std::sin(a) * r, std::cos(a) * r});
  }
  double area2 = 0;
  for (int i = 0; i < n; ++i) {
    const kv::TPolyPoint& p = poly[static_cast<size_t>(i)];
    const kv::TPolyPoint& q = poly[static_cast<size_t>((i + 1) % n)];
    area2 += p.Y * q.X - q.Y * p.X;
  }
  const double k = std::sqrt(10e6 / (std::abs(area2) / 2));
  for (kv::TPolyPoint& p : poly) {
    p.X = 240000 + p.X * k;
    p.Y = 650000 + p.Y * k;
  }
  return poly;
}

void BM_GridAndSheets125(benchmark::State& state) {
  const kv::TPolygon poly = Area();
  kv::TOrkParams p;
  p.ScaleIndex = 9;
  p.Ork = true;
  p.Szh = true;
  int64_t crosses = 0, sheets = 0;
  for (auto _ : state) {
    kv::TOrkResult r = kv::GenerateOrk(poly, p, [](int64_t, int64_t) { return true; });
    crosses = r.Crosses;
    sheets = r.Sheets;
    benchmark::DoNotOptimize(r);
  }
  state.counters["crosses"] = static_cast<double>(crosses);
  state.counters["sheets"] = static_cast<double>(sheets);
}

}  // namespace

BENCHMARK(BM_GridAndSheets125)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
