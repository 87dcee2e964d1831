// Delimited-text import of 10^5 points into a list that already holds 10^5 others.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/options.h"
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

// The whole way of the dialog with its windows left out: the CSV file read from disk and every
// point stored into the program's list through add-or-merge with the settings (no question).
// range(1) = 1: the file's numbers are those already in the list, so every point merges.
void BM_CsvFileIntoLiveList(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool merge = state.range(1) != 0;
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kv_bench_koordimport_" + std::to_string(merge) + ".csv");
  {
    std::ofstream out(file, std::ios::binary);
    out << "Psz;Y;X;Z;Kod\r\n";
    char buf[128];
    for (int i = 0; i < n; ++i) {
      std::snprintf(buf, sizeof buf, "%s%d;%.3f;%.3f;%.3f;KO\r\n", merge ? "E" : "U", i,
                    600000 + i * 0.37, 200000 + i * 0.53, 100 + i % 50 * 0.1);
      out << buf;
    }
  }
  kv::Options.PointStoreAsk = false;
  kv::TTxtLayout l{';', 1, 1, 2, 3, 4, 5, "0.0", ""};
  for (auto _ : state) {
    state.PauseTiming();
    kv::ClearKoordList();
    for (int i = 0; i < n; ++i) {
      kv::TKoord p;
      p.Psz = "E" + std::to_string(i);
      p.Y = 600000 + i;
      p.X = 200000 + i;
      kv::KoordList.Append(p);
    }
    state.ResumeTiming();
    std::vector<std::string> lines;
    kv::ReadTextLines(file, lines);
    kv::TImportCount c = kv::ImportDelimitedLines(lines, l, kv::TImportParams{}, kv::LiveListSink(), "bench.csv");
    benchmark::DoNotOptimize(c);
    if (c.Added != n) state.SkipWithError("not every point was stored");
  }
  state.counters["list"] = static_cast<double>(kv::KoordList.Count());
  std::filesystem::remove(file);
}
BENCHMARK(BM_CsvFileIntoLiveList)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
