// Coordinate export of 10^6 points as the native file, CSV, DXF, "Psz Y X Z" and GSI 16, each text
// format beside a plain C loop of fprintf calls that writes the same bytes into a file the same
// way (a temporary file flushed to the disk, then renamed over the target), and the peak memory
// of the GSI 16 export.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/datetime.h"
#include "exchange/koordexport.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCount = 1000000;

double Y(int i) { return 600000 + i * 0.37; }
double X(int i) { return 200000 + i * 0.53; }
double Z(int i) { return 100 + i % 50; }

const kv::TKoords& Points() {
  static kv::TKoords pts = [] {
    kv::TKoords v;
    v.reserve(kCount);
    for (int i = 0; i < kCount; ++i) {
      kv::TKoord p;
      p.Psz = "P" + std::to_string(i);
      p.Y = Y(i);
      p.X = X(i);
      p.Z = Z(i);
      p.Jel = "KŐ";
      p.Apt = 1;
      p.Datum = kv::EncodeDate(2026, 12, 15);
      v.push_back(p);
    }
    return v;
  }();
  return pts;
}

// A minimal DXF template: the export's speed does not depend on its content.
const char* const kTemplate = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";

void BM_Export(benchmark::State& state, kv::KoordExportFormat f, const char* name) {
  const kv::TKoords& pts = Points();
  kv::TKoordExportSettings s;
  s.DxfTemplate = kTemplate;
  const fs::path file = fs::temp_directory_path() / name;
  for (auto _ : state) {
    // As the dialog calls it: with the list of points written otherwise than stored.
    kv::TKoordExportChanges changes;
    const int32_t n = kv::ExportKoordFile(f, file, pts, kv::TKoordFelt{}, s, {}, &changes);
    benchmark::DoNotOptimize(n);
    if (n != kCount || changes.Count != 0) state.SkipWithError("not every point was written as stored");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
  state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / (1 << 20);
  fs::remove(file);
}

// The floor: the same bytes through fprintf, a call a line, into a temporary file that is flushed
// to the disk and renamed over the target, as the export writes.
template <typename Line>
void FprintfLoop(benchmark::State& state, const char* name, const char* header, Line line) {
  const fs::path file = fs::temp_directory_path() / name;
  const std::string temp = file.string() + ".tmp";
  for (auto _ : state) {
    FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) {
      state.SkipWithError("no file");
      break;
    }
    if (header) std::fputs(header, out);
    for (int i = 0; i < kCount; ++i) line(out, i);
    std::fflush(out);
    fsync(fileno(out));
    std::fclose(out);
    std::rename(temp.c_str(), file.c_str());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / (1 << 20);
  fs::remove(file);
}

// "KŐ" in code page 1250.
const char* const kKo = "K\xd5";

void BM_CsvFprintfLoop(benchmark::State& state) {
  FprintfLoop(state, "bench_export_loop.csv", "Psz;Y;X;Z;Jel;Vet\xfclet;Forr\xe1s;D\xe1tum;Mjk;Szjk;ErPsz\r\n",
              [](FILE* out, int i) {
                std::fprintf(out, "P%d;%.3f;%.3f;%.3f;%s;EOV;Adott pont;2026.12.15.;;;\r\n", i, Y(i), X(i), Z(i), kKo);
              });
}

void BM_PszYXZFprintfLoop(benchmark::State& state) {
  FprintfLoop(state, "bench_export_loop.dat", nullptr, [](FILE* out, int i) {
    std::fprintf(out, "P%d  %.3f  %.3f  %.3f\r\n", i, Y(i), X(i), Z(i));
  });
}

// GSI 16 words: the position, the number and the code zero-padded, the coordinates in millimetres.
void BM_Gsi16FprintfLoop(benchmark::State& state) {
  FprintfLoop(state, "bench_export_loop.gsi", nullptr, [](FILE* out, int i) {
    char number[24];
    const int len = std::snprintf(number, sizeof number, "P%d", i);
    std::fprintf(out, "*11%04d+%.*s%s 71....+00000000000000%s 81..10+%016lld 82..10+%016lld 83..10+%016lld \r\n",
                 (i + 1) % 10000, 16 - len, "0000000000000000", number, kKo, std::llround(Y(i) * 1000),
                 std::llround(X(i) * 1000), std::llround(Z(i) * 1000));
  });
}

// Kibibytes of a line of /proc/self/status ("VmHWM:", "VmRSS:").
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(in, line))
    if (line.compare(0, n, key) == 0) return std::atol(line.c_str() + n);
  return -1;
}

// The memory an export takes beyond the list, measured in a child process: the peak over the
// resident size at its start. Flat memory is a few megabytes whatever the list's length.
void BM_ExportPeakMemory(benchmark::State& state, kv::KoordExportFormat f, const char* name) {
  const kv::TKoords& pts = Points();
  const fs::path file = fs::temp_directory_path() / name;
  double peakMb = 0;
  for (auto _ : state) {
    int fd[2];
    if (pipe(fd) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(fd[0]);
      malloc_trim(0);
      { std::ofstream("/proc/self/clear_refs") << "5"; }
      const long base = StatusKb("VmRSS:");
      kv::TKoordExportChanges changes;
      const int32_t n = kv::ExportKoordFile(f, file, pts, kv::TKoordFelt{}, kv::TKoordExportSettings{}, {}, &changes);
      const long r = StatusKb("VmHWM:") - base;
      const ssize_t w = write(fd[1], &r, sizeof r);
      _exit(w == sizeof r && n == kCount ? 0 : 1);
    }
    close(fd[1]);
    long r = 0;
    const ssize_t got = read(fd[0], &r, sizeof r);
    close(fd[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (got != sizeof r || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the child did not export");
      break;
    }
    peakMb = static_cast<double>(r) / 1024;
  }
  state.counters["peak_MB"] = peakMb;
  fs::remove(file);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Export, Kvkj, kv::KoordExportFormat::Kovandor, "bench_export.kvkj")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, Csv, kv::KoordExportFormat::Csv, "bench_export.csv")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CsvFprintfLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, PszYXZ, kv::KoordExportFormat::PszYXZ, "bench_export.dat")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PszYXZFprintfLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, Gsi16, kv::KoordExportFormat::Gsi16, "bench_export.gsi")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Gsi16FprintfLoop)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportPeakMemory, Gsi16, kv::KoordExportFormat::Gsi16, "bench_export_mem.gsi")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ExportPeakMemory, Csv, kv::KoordExportFormat::Csv, "bench_export_mem.csv")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, DxfAttrib, kv::KoordExportFormat::Dxf, "bench_export.dxf")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
