// Delimited-text import: 10^5 points into a list that already holds 10^5 others, and a file of
// 10^6 points beside a plain strtod loop over it, with the import's peak memory.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/atomicfile.h"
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
    kv::TTextLines lines;
    kv::ReadTextLines(file, lines);
    kv::TImportCount c = kv::ImportDelimitedLines(lines, l, kv::TImportParams{}, kv::LiveListSink(), "bench.csv");
    benchmark::DoNotOptimize(c);
    if (c.Added != n) state.SkipWithError("not every point was stored");
  }
  state.counters["list"] = static_cast<double>(kv::KoordList.Count());
  std::filesystem::remove(file);
}
BENCHMARK(BM_CsvFileIntoLiveList)->Args({100000, 0})->Args({100000, 1})->Unit(benchmark::kMillisecond);

// A million points (42 MB) in the layout of the benchmark above, numbers new to an empty list.
constexpr int kBigCount = 1000000;

const std::filesystem::path& BigCsv() {
  static const std::filesystem::path file = [] {
    const std::filesystem::path f = std::filesystem::temp_directory_path() /
                                    ("kv_bench_koordimport_big_" + std::to_string(getpid()) + ".csv");
    std::ofstream out(f, std::ios::binary);
    out << "Psz;Y;X;Z;Kod\r\n";
    char buf[128];
    for (int i = 0; i < kBigCount; ++i) {
      std::snprintf(buf, sizeof buf, "U%d;%.3f;%.3f;%.3f;KO\r\n", i, 600000 + i * 0.37, 200000 + i * 0.53,
                    100 + i % 50 * 0.1);
      out << buf;
    }
    std::atexit([] { std::filesystem::remove(BigCsv()); });
    return f;
  }();
  return file;
}

// The floor of any import of the file: its bytes read, every numeric field through strtod,
// the lines counted.
void BM_CsvStrtodLoop(benchmark::State& state) {
  const std::filesystem::path& file = BigCsv();
  for (auto _ : state) {
    const std::string bytes = kv::ReadFileBytes(file);
    size_t lines = 0;
    double sum = 0;
    const char* p = bytes.c_str();
    const char* const end = p + bytes.size();
    p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))) + 1;  // the header
    while (p < end) {
      const char* f = static_cast<const char*>(std::memchr(p, ';', static_cast<size_t>(end - p))) + 1;
      for (int k = 0; k < 3; ++k) {
        char* e = nullptr;
        sum += std::strtod(f, &e);
        f = e + 1;
      }
      p = static_cast<const char*>(std::memchr(f, '\n', static_cast<size_t>(end - f))) + 1;
      ++lines;
    }
    benchmark::DoNotOptimize(sum);
    if (lines != kBigCount) state.SkipWithError("the file did not split");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(file)));
}
BENCHMARK(BM_CsvStrtodLoop)->Unit(benchmark::kMillisecond);

// The import of the dialog (file read, lines imported) into an empty live list; compare with
// the strtod loop of the same run.
void BM_CsvImportMillion(benchmark::State& state) {
  const std::filesystem::path& file = BigCsv();
  kv::Options.PointStoreAsk = false;
  const kv::TTxtLayout l{';', 1, 1, 2, 3, 4, 5, "0.0", ""};
  for (auto _ : state) {
    state.PauseTiming();
    kv::ClearKoordList();
    state.ResumeTiming();
    kv::TTextLines lines;
    kv::ReadTextLines(file, lines);
    const kv::TImportCount c =
        kv::ImportDelimitedLines(lines, l, kv::TImportParams{}, kv::LiveListSink(), "bench.csv");
    benchmark::DoNotOptimize(c);
    if (c.Added != kBigCount) state.SkipWithError("not every point was stored");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(file)));
  kv::ClearKoordList();
}
BENCHMARK(BM_CsvImportMillion)->Unit(benchmark::kMillisecond);

// Kibibytes of a line of /proc/self/status ("VmHWM:", "VmRSS:").
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
  return -1;
}

// The memory of that import, measured in a child process: the peak over the resident size at
// the start, against the resident size the list keeps once the file's lines are gone. The goal
// is a peak of at most twice the file plus the list.
void BM_CsvImportMillionPeakMemory(benchmark::State& state) {
  const std::filesystem::path& file = BigCsv();
  const double fileMb = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
  double peakMb = 0, listMb = 0;
  for (auto _ : state) {
    int fd[2];
    if (pipe(fd) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(fd[0]);
      kv::Options.PointStoreAsk = false;
      kv::ClearKoordList();
      malloc_trim(0);
      // The peak from here on (the child inherits the parent's).
      { std::ofstream("/proc/self/clear_refs") << "5"; }
      const long base = StatusKb("VmRSS:");
      {
        kv::TTextLines lines;
        kv::ReadTextLines(file, lines);
        kv::ImportDelimitedLines(lines, kv::TTxtLayout{';', 1, 1, 2, 3, 4, 5, "0.0", ""}, kv::TImportParams{},
                                 kv::LiveListSink(), "bench.csv");
      }
      malloc_trim(0);
      const long r[2] = {StatusKb("VmHWM:") - base, StatusKb("VmRSS:") - base};
      const ssize_t w = write(fd[1], r, sizeof r);
      _exit(w == sizeof r && kv::KoordList.Count() == kBigCount ? 0 : 1);
    }
    close(fd[1]);
    long r[2] = {0, 0};
    const ssize_t got = read(fd[0], r, sizeof r);
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != sizeof r || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the child did not import");
      break;
    }
    peakMb = static_cast<double>(r[0]) / 1024;
    listMb = static_cast<double>(r[1]) / 1024;
  }
  state.counters["file_MB"] = fileMb;
  state.counters["list_MB"] = listMb;
  state.counters["peak_MB"] = peakMb;
  state.counters["peak_over_2file_plus_list"] = peakMb / (2 * fileMb + listMb);
}
BENCHMARK(BM_CsvImportMillionPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
