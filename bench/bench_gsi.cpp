// The GSI-16 field-book reader on a book of 45,000 observations (a station every 100 sightings),
// in bytes per second, beside a plain loop that reads the same file and only splits it into words
// (the floor of any reader). A book this long is read and split on the reader's kept threads while
// the observations go into the record on the caller's; the loop runs on one thread.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomicfile.h"
#include "common/kvmx_types.h"
#include "kvmx/kvmx_main.h"

namespace {

std::string Word(const char* head, long long value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%016lld ", head, value);
  return buf;
}

std::string MakeBook(int observations) {
  std::string out;
  int line = 1;
  for (int i = 0; i < observations; ++i) {
    if (i % 100 == 0) {
      out += "*" + Word("110001+", 0).substr(0, 7);
      char st[32];
      std::snprintf(st, sizeof st, "%016d ", 9000 + i / 100);
      out += st;
      out += Word("84..10+", 612345 + i) + Word("85..10+", 234567 + i) + Word("88..10+", 1500) + "\r\n";
      ++line;
    }
    const bool faceTwo = i % 2 == 1;
    const long long k = i / 2;  // both faces of a sighting share it
    const long long hz = (k % 180) * 100000 + (k % 60) * 1000 + (k * 7 % 60) * 10;
    char id[32];
    std::snprintf(id, sizeof id, "*11%04d+%016d ", line++ % 10000, 100 + i / 2);
    out += id;
    out += Word("21.324+", faceTwo ? hz + 18000000 : hz);
    out += Word("22.324+", faceTwo ? 26958366 : 9001234);  // 269°58'36.6" and 90°01'23.4"
    out += Word("31..00+", 100000 + i);
    out += Word("87..10+", 1300);
    out += "\r\n";
  }
  return out;
}

void BM_Gsi16Read(benchmark::State& state) {
  const std::string book = MakeBook(45000);
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "bench_gsi16.gsi";
  std::ofstream(file, std::ios::binary) << book;
  auto rec = std::make_unique<kv::TJkv>();
  for (auto _ : state) {
    rec->Clear();
    const bool ok = import_gsi_mjk(file.string(), *rec);
    benchmark::DoNotOptimize(ok);
    if (!ok || rec->MpCount < 20000) state.SkipWithError("the book did not read");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(book.size()));
  state.counters["observations"] = rec->MpCount;
  std::filesystem::remove(file);
}
BENCHMARK(BM_Gsi16Read)->Unit(benchmark::kMillisecond);

void BM_Gsi16WordSplit(benchmark::State& state) {
  const std::string book = MakeBook(45000);
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "bench_gsi16_split.gsi";
  std::ofstream(file, std::ios::binary) << book;
  size_t words = 0;
  std::vector<std::string_view> line;
  for (auto _ : state) {
    const std::string bytes = kv::ReadFileBytes(file);
    words = 0;
    const size_t n = bytes.size();
    size_t p = 0;
    while (p < n) {
      // One line into its words, as a reader would hold them.
      line.clear();
      size_t e = bytes.find('\n', p);
      if (e == std::string::npos) e = n;
      while (p < e) {
        while (p < e && (bytes[p] == ',' || static_cast<unsigned char>(bytes[p]) <= ' ')) ++p;
        const size_t b = p;
        while (p < e && bytes[p] != ',' && static_cast<unsigned char>(bytes[p]) > ' ') ++p;
        if (p > b) line.emplace_back(bytes.data() + b, p - b);
      }
      words += line.size();
      p = e + 1;
    }
    benchmark::DoNotOptimize(words);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(book.size()));
  state.counters["words"] = static_cast<double>(words);
  std::filesystem::remove(file);
}
BENCHMARK(BM_Gsi16WordSplit)->Unit(benchmark::kMillisecond);

// Books of 1, 2 and 4 MB whose lines end in CR LF or, as some instruments write them, in a lone
// CR: a GSI-16 book whose every third sighting has its point number in a short word (as some
// instruments write it), so that the line is cut by its line end and read through the word list,
// not the full-width path, and every fifth a point code (71); and a GSI-8 book. The time of each
// grows with its size alone, whatever its line ends.
std::string Word8(const char* head, long long value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%08lld ", head, value);
  return buf;
}

std::string MakeEndBook(size_t bytes, bool gsi16, const char* eol) {
  std::string out;
  for (int i = 0; out.size() < bytes; ++i) {
    const long long k = i / 2;
    const bool faceTwo = i % 2 == 1;
    const long long hz = (k % 180) * 100000 + (k % 60) * 1000 + (k * 7 % 60) * 10;
    char id[40];
    if (gsi16) {
      if (i % 100 == 0) {
        std::snprintf(id, sizeof id, "*110001+%016d ", 9000 + i / 100);
        out += id + Word("84..10+", 612345 + i) + Word("85..10+", 234567 + i) + Word("88..10+", 1500) + eol;
      }
      if (k % 3 == 0)
        std::snprintf(id, sizeof id, "*11%04d+P%lld ", i % 10000, 100 + k);
      else
        std::snprintf(id, sizeof id, "*11%04d+%016lld ", i % 10000, 100 + k);
      out += id;
      out += Word("21.324+", faceTwo ? hz + 18000000 : hz);
      out += Word("22.324+", faceTwo ? 26958366 : 9001234);
      out += Word("31..00+", 100000 + i);
      if (i % 5 == 0) out += Word("71....+", 12);
      out += eol;
    } else {
      if (i % 100 == 0) {
        std::snprintf(id, sizeof id, "410001+00000002 42....+%08d ", 9000 + i / 100);
        out += std::string(id) + eol;
      }
      std::snprintf(id, sizeof id, "11%04d+%08d ", i % 10000, 100 + i / 2);
      out += id;
      out += Word8("21.324+", faceTwo ? (hz + 18000000) % 36000000 : hz);
      out += Word8("22.324+", faceTwo ? 26958366 : 9001234);
      out += Word8("31..00+", 100000 + i);
      out += eol;
    }
  }
  return out;
}

// Arguments: megabytes, 16 or 8 (the word width), 1 for CR LF or 0 for CR alone.
void BM_GsiLineEnds(benchmark::State& state) {
  const bool gsi16 = state.range(1) == 16;
  const bool crlf = state.range(2) == 1;
  const std::string book = MakeEndBook(static_cast<size_t>(state.range(0)) << 20, gsi16, crlf ? "\r\n" : "\r");
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "bench_gsi_ends.gsi";
  std::ofstream(file, std::ios::binary) << book;
  auto rec = std::make_unique<kv::TJkv>();
  for (auto _ : state) {
    rec->Clear();
    const bool ok = import_gsi_mjk(file.string(), *rec);
    benchmark::DoNotOptimize(ok);
    if (!ok || rec->MpCount < 1000) state.SkipWithError("the book did not read");
  }
  state.SetLabel(std::string(gsi16 ? "GSI-16 " : "GSI-8 ") + (crlf ? "CR LF" : "CR"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(book.size()));
  state.counters["observations"] = rec->MpCount;
  std::filesystem::remove(file);
}
BENCHMARK(BM_GsiLineEnds)
    ->ArgsProduct({{1, 2, 4}, {16, 8}, {1, 0}})
    ->ArgNames({"MB", "width", "crlf"})
    ->UseRealTime()  // a long GSI-16 book is passed over on the reader's kept threads
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
