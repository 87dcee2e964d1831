// Delimited-text import of 10^5 points into a list that already holds 10^5 others.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "exchange/koordimport.h"

namespace {

void BM_DelimitedImport(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> lines;
  lines.reserve(n + 1);
  lines.push_back("Psz;Y;X;Z;Kod");
  for (int i = 0; i < n; ++i)
    lines.push_back("U" + std::to_string(i) + ";" + std::to_string(600000 + i * 0.37) + ";" +
                    std::to_string(200000 + i * 0.53) + ";" + std::to_string(100 + i % 50) + ";KO");
  kv::TTxtLayout l{';', 1, 1, 2, 3, 4, 5, "0.0", ""};
  for (auto _ : state) {
    state.PauseTiming();
    kv::TKoordList list;
    for (int i = 0; i < n; ++i) {
      kv::TKoord p;
      p.Psz = "E" + std::to_string(i);
      p.Y = 600000 + i;
      p.X = 200000 + i;
      list.Append(p);
    }
    kv::TMergeSettings ms;
    state.ResumeTiming();
    kv::TImportCount c = kv::ImportDelimitedLines(lines, l, kv::TImportParams{},
                                                  kv::ListSink(list, ms), "bench.csv");
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_DelimitedImport)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
