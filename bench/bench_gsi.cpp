// The GSI field-book reader, in bytes per second and in the time one book takes, beside a plain
// loop that reads the same file and only splits it into words (the floor of any reader). The
// books: 45,000 observations of plain 16-digit words (a station every 100 sightings), and the
// largest record the program holds, 50,000 observations, in the form of a real instrument book
// (station blocks with coordinates, code blocks, measurement blocks with words 51, 87 and 71
// beside the angles and the distance, both faces), in GSI-16 and in GSI-8. The reader and the
// loop run on the caller's thread alone.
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

std::string Padded(const std::string& data, size_t width) {
  return data.size() >= width ? data : std::string(width - data.size(), '0') + data;
}

// 360 degrees less a DDDMMSSs zenith, in DDDMMSSs, a second off as a real face II reads.
long long Dms360(long long v) {
  const long long tenths = 360LL * 36000 - ((v / 100000) * 36000 + (v / 1000 % 100) * 600 + v % 1000) + 10;
  return tenths / 36000 * 100000 + tenths / 600 % 60 * 1000 + tenths % 600;
}

// One station round of a real GSI-16 book: the station block with its coordinates and
// instrument height, a target-height code block, forty targets in face I and face II with
// words 51 and 87 and, every third, a point code (71); the last target in face II only. Forty
// observations a round.
std::string RealRound16(int s, int& line) {
  std::string b;
  auto id = [&](const char* kind) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "*%s%04d+", kind, ++line % 10000);
    return std::string(buf);
  };
  b += id("11") + Padded("ST" + std::to_string(s), 16) + " " + Word("84..10+", 65012345 + s * 1000) +
       Word("85..10+", 24054321 + s * 700) + Word("86..10+", 123456) + Word("88..10+", 1520 + s % 100) + "\r\n";
  b += id("41") + Padded("3", 16) + " " + Word("42....+", 1600) + "\r\n";
  constexpr int kTargets = 40;
  for (int face = 1; face <= 2; ++face)
    for (int t = 1; t <= kTargets; ++t) {
      if (face == 1 && t == kTargets) continue;
      const long long hz = (t * 29 + s * 7) % 180 * 100000LL + (t * 13 % 60) * 1000 + (t * 37 % 580);
      const long long v = (89 + t % 3) * 100000LL + (t * 7 % 60) * 1000 + (t * 53 % 600);
      b += id("11") + Padded(std::to_string(1000 * (s % 100) + t), 16) + " " +
           Word("21.324+", face == 1 ? hz : hz + 18000020) + Word("22.324+", face == 1 ? v : Dms360(v)) +
           Word("31..00+", 20000 + t * 1731 + face) + Word("51....+", 340000) +
           Word("87..10+", t % 4 == 0 ? 2000 : 1300);
      if (t % 3 == 0) b += "71....+" + Padded(t % 2 ? "FA" : "KO", 16) + " ";
      b += "\r\n";
    }
  return b;
}

// The same in GSI-8: a code-block station and target data, measurement blocks of four words.
std::string Word8(const char* head, long long value);
std::string RealRound8(int s, int& line) {
  std::string b;
  auto id = [&](const char* kind, const std::string& data) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%s%04d+%s ", kind, ++line % 10000, Padded(data, 8).c_str());
    return std::string(buf);
  };
  b += id("41", "2") + "42....+" + Padded("S" + std::to_string(s), 8) + " 43....+0000FAPO " + Word8("44....+", 1500) +
       "\r\n";
  b += id("41", "3") + "42....+000000FA " + Word8("43....+", 1300) + "\r\n";
  for (int face = 1; face <= 2; ++face)
    for (int t = 1; t <= 40; ++t) {
      const long long hz = (t * 31 + s) % 180 * 100000LL + (t * 17 % 60) * 1000 + (t * 41 % 580);
      const long long v = (90 + t % 2) * 100000LL + (t * 11 % 60) * 1000 + (t * 29 % 600);
      b += id("11", std::to_string(100 * (s % 100) + t)) + Word8("21.324+", face == 1 ? hz : hz + 18000020) +
           Word8("22.324+", face == 1 ? v : Dms360(v)) + Word8("31..00+", 30000 + t * 17 + face) + "\r\n";
    }
  return b;
}

// The largest record: 50,000 observations in 1,250 rounds.
std::string MakeRealBook(bool gsi16) {
  std::string out;
  int line = 0;
  for (int s = 1; s <= 1250; ++s) out += gsi16 ? RealRound16(s, line) : RealRound8(s, line);
  return out;
}

// The books by the benchmarks' argument: 0 the plain GSI-16 book, 1 the real GSI-16 book, 2 the
// real GSI-8 book.
std::string Book(int64_t which) { return which == 0 ? MakeBook(45000) : MakeRealBook(which == 1); }
const char* BookLabel(int64_t which) {
  return which == 0 ? "GSI-16 plain words" : which == 1 ? "GSI-16 real form" : "GSI-8 real form";
}

void BM_GsiRead(benchmark::State& state) {
  const std::string book = Book(state.range(0));
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "bench_gsi.gsi";
  std::ofstream(file, std::ios::binary) << book;
  auto rec = std::make_unique<kv::TJkv>();
  for (auto _ : state) {
    rec->Clear();
    const bool ok = import_gsi_mjk(file.string(), *rec);
    benchmark::DoNotOptimize(ok);
    if (!ok || rec->MpCount < 20000) state.SkipWithError("the book did not read");
  }
  state.SetLabel(BookLabel(state.range(0)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(book.size()));
  state.counters["observations"] = rec->MpCount;
  std::filesystem::remove(file);
}
BENCHMARK(BM_GsiRead)->DenseRange(0, 2)->ArgName("book")->Unit(benchmark::kMillisecond);

void BM_GsiWordSplit(benchmark::State& state) {
  const std::string book = Book(state.range(0));
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "bench_gsi_split.gsi";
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
  state.SetLabel(BookLabel(state.range(0)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(book.size()));
  state.counters["words"] = static_cast<double>(words);
  std::filesystem::remove(file);
}
BENCHMARK(BM_GsiWordSplit)->DenseRange(0, 2)->ArgName("book")->Unit(benchmark::kMillisecond);

// Books of 1, 2 and 4 MB whose lines end in CR LF or, as some instruments write them, in a lone
// CR: a GSI-16 book whose every third sighting has its point number in a short word (as some
// instruments write it) and every fifth a point code (71); and a GSI-8 book. The time of each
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
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
