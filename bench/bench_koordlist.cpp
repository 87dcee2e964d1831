// The coordinate list on the main road: add-or-merge, lookups, nearest points, save and load.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "common/atomicfile.h"
#include "common/binio.h"
#include "common/uiport.h"
#include "common/zstream.h"
#include "core/kvkj.h"
#include "core/kvkjfile.h"
#include "core/munkater.h"
#include "core/options.h"

using namespace kv;

namespace {

// n points of a survey: numbers 1..n, EOV coordinates over a few km, heights, codes.
const TKoords& Points(int64_t n) {
  static std::map<int64_t, TKoords> cache;
  auto& v = cache[n];
  if (v.empty()) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> dy(650000, 655000), dx(240000, 245000), dz(100, 200);
    v.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
      TKoord& p = v[static_cast<size_t>(i)];
      p.Psz = std::to_string(i + 1);
      p.Y = dy(rng);
      p.X = dx(rng);
      p.Z = dz(rng);
      p.Apt = i % 10 == 0;
      p.Jel = i % 3 ? "CÖVEK" : "KŐ";
      p.Datum = 45000.0 + static_cast<double>(i % 1000) / 1000.0;
      p.Forras = static_cast<uint8_t>(i % 15);
    }
  }
  return v;
}

void Setup() {
  Munkater.Nev = "BENCH";
  Munkater.Vetulet = 0;
  Options.PointStore = 2;
  Options.PointStoreZ = 2;
  Options.PointStoreAsk = false;
}

// Add-or-merge of n new points into an empty list (the global store, as computations use it);
// reserve: the list is told the count ahead, as imports that know it do.
void AddOrMergeIntoEmpty(benchmark::State& st, bool reserve) {
  Setup();
  const TKoords& pts = Points(st.range(0));
  for (auto _ : st) {
    st.PauseTiming();
    ClearKoordList();
    if (reserve) KoordList.Reserve(static_cast<size_t>(st.range(0)));
    st.ResumeTiming();
    for (const TKoord& p : pts) AddOrMergePoint(p);
    benchmark::DoNotOptimize(KoordList.Count());
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
void BM_AddOrMergeNew(benchmark::State& st) { AddOrMergeIntoEmpty(st, false); }
// Sizes for the growth of the time: small lists run often enough to be timed, large ones three
// times (each of those holds about a second).
void GrowthSizes(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond);
  for (int64_t n : {10000, 100000}) b->Arg(n);
}
void LargeSizes(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->Iterations(3);
  for (int64_t n : {1000000, 4000000}) b->Arg(n);
}
BENCHMARK(BM_AddOrMergeNew)->Apply(GrowthSizes);
BENCHMARK(BM_AddOrMergeNew)->Apply(LargeSizes);

// The same told the count ahead: the cost without the growth of the storage and of the index.
void BM_AddOrMergeNewReserved(benchmark::State& st) { AddOrMergeIntoEmpty(st, true); }
BENCHMARK(BM_AddOrMergeNewReserved)->Apply(GrowthSizes);
BENCHMARK(BM_AddOrMergeNewReserved)->Apply(LargeSizes);

// The same into a list whose storage is already there (emptied, not released): the cost of our
// code without the fresh memory the system has to hand out for 10^6 records.
void BM_AddOrMergeNewWarm(benchmark::State& st) {
  Setup();
  const TKoords& pts = Points(st.range(0));
  KoordList.Reserve(static_cast<size_t>(st.range(0)));
  for (const TKoord& p : pts) AddOrMergePoint(p);
  for (auto _ : st) {
    st.PauseTiming();
    KoordList.Clear();
    st.ResumeTiming();
    for (const TKoord& p : pts) AddOrMergePoint(p);
    benchmark::DoNotOptimize(KoordList.Count());
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_AddOrMergeNewWarm)->Apply(GrowthSizes);
BENCHMARK(BM_AddOrMergeNewWarm)->Apply(LargeSizes);

// The floor set by the machine: a plain std::vector<TKoord> filled with n copies.
void BM_PlainVectorPushBack(benchmark::State& st) {
  const TKoords& pts = Points(st.range(0));
  for (auto _ : st) {
    TKoords v;
    for (const TKoord& p : pts) v.push_back(p);
    benchmark::DoNotOptimize(v.data());
    st.PauseTiming();
    TKoords().swap(v);
    st.ResumeTiming();
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_PlainVectorPushBack)->Apply(GrowthSizes);
BENCHMARK(BM_PlainVectorPushBack)->Apply(LargeSizes);

// The same into a vector whose storage is already there (emptied, not released): the reference
// of BM_AddOrMergeNewWarm.
void BM_PlainVectorPushBackWarm(benchmark::State& st) {
  const TKoords& pts = Points(st.range(0));
  TKoords v(pts);
  for (auto _ : st) {
    st.PauseTiming();
    v.clear();
    st.ResumeTiming();
    for (const TKoord& p : pts) v.push_back(p);
    benchmark::DoNotOptimize(v.data());
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_PlainVectorPushBackWarm)->Apply(GrowthSizes);
BENCHMARK(BM_PlainVectorPushBackWarm)->Apply(LargeSizes);

// The same n points again: every one merges with its stored twin (dialog off).
void BM_AddOrMergeSameAgain(benchmark::State& st) {
  Setup();
  const TKoords& pts = Points(st.range(0));
  ClearKoordList();
  for (const TKoord& p : pts) AddOrMergePoint(p);
  for (auto _ : st) {
    for (const TKoord& p : pts) AddOrMergePoint(p);
    benchmark::DoNotOptimize(KoordList.Count());
  }
  st.SetItemsProcessed(st.iterations() * st.range(0));
}
BENCHMARK(BM_AddOrMergeSameAgain)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// FindPoint in lists of growing size: the time per lookup should not grow with the list.
void BM_FindPoint(benchmark::State& st) {
  Setup();
  const int64_t n = st.range(0);
  TKoordList list(Points(n));
  std::vector<std::string> names;
  std::mt19937 rng(7);
  for (int i = 0; i < 4096; ++i) names.push_back(std::to_string(rng() % n + 1));
  size_t k = 0;
  TKoord p;
  for (auto _ : st) {
    benchmark::DoNotOptimize(list.FindPointVet(names[k++ & 4095], 0, p));
  }
}
BENCHMARK(BM_FindPoint)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000);

void BM_FindPointMiss(benchmark::State& st) {
  TKoordList list(Points(st.range(0)));
  TKoord p;
  for (auto _ : st) benchmark::DoNotOptimize(list.FindPointVet("NINCS", 0, p));
}
BENCHMARK(BM_FindPointMiss)->Arg(1000)->Arg(1000000);

// Nearest and near point in a list of n (the grid is built by the first query, outside the loop).
void BM_FindNearestPoint(benchmark::State& st) {
  TKoordList list(Points(st.range(0)));
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> dy(650000, 655000), dx(240000, 245000);
  TKoord p;
  list.FindNearestPoint(p, 652000, 242000, 0);
  for (auto _ : st) {
    list.FindNearestPoint(p, dy(rng), dx(rng), 0);
    benchmark::DoNotOptimize(p.Y);
  }
}
BENCHMARK(BM_FindNearestPoint)->Arg(1000)->Arg(1000000);

void BM_FindPointNear(benchmark::State& st) {
  TKoordList list(Points(st.range(0)));
  const TKoords& pts = Points(st.range(0));
  TKoord p;
  list.FindPointNear(p, 0, 0);
  size_t k = 0;
  for (auto _ : st) {
    const TKoord& q = pts[(k++ * 7919) % pts.size()];
    benchmark::DoNotOptimize(list.FindPointNear(p, q.X + 0.01, q.Y));
  }
}
BENCHMARK(BM_FindPointNear)->Arg(1000)->Arg(1000000);

std::filesystem::path BenchFile() {
  return std::filesystem::temp_directory_path() / ("bench-" + std::to_string(getpid()) + ".kvkj");
}

// Save of n points (normalise, encode, level-9 zlib, atomic write) on the given compressor
// threads (0: one a core, 1: the single stream); CPU is that of all threads, so against the wall
// time it shows how many cores the save had ...
void BM_SaveKvkj(benchmark::State& st) {
  TKoordList list(Points(st.range(0)));
  const auto file = BenchFile();
  for (auto _ : st) {
    // A file that is not the one the list was saved to: the save writes it whole.
    st.PauseTiming();
    std::filesystem::remove(file);
    st.ResumeTiming();
    SaveKoordListTo(file, list, static_cast<unsigned>(st.range(1)));
  }
  st.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
  std::filesystem::remove(file);
}
BENCHMARK(BM_SaveKvkj)
    ->Args({1000000, 0})
    ->Args({1000000, 4})
    ->Args({1000000, 1})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The close of a workspace whose list was read and not changed: the save the close makes.
void BM_SaveUnchangedKvkj(benchmark::State& st) {
  const auto file = BenchFile();
  {
    TKoordList list(Points(st.range(0)));
    SaveKoordListTo(file, list);
  }
  TKoordList list;
  LoadKoordListFrom(file, list);
  for (auto _ : st) SaveKoordListTo(file, list);
  std::filesystem::remove(file);
}
BENCHMARK(BM_SaveUnchangedKvkj)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

// ... its records and stream without the normalising and the file ...
void BM_EncodeKvkj(benchmark::State& st) {
  const TKoords& pts = Points(st.range(0));
  for (auto _ : st) benchmark::DoNotOptimize(EncodeKvkj(pts).size());
}
BENCHMARK(BM_EncodeKvkj)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The uncompressed image of n points.
std::string Image(int64_t n) {
  BinWriter w;
  w.Bytes("QKJ3");
  w.Int32(static_cast<int32_t>(n));
  for (const TKoord& p : Points(n)) WriteKoordRecord(w, p);
  return w.Data();
}

// ... against zlib alone on the same bytes.
void BM_ZlibLevel9Only(benchmark::State& st) {
  const std::string image = Image(st.range(0));
  size_t size = 0;
  for (auto _ : st) benchmark::DoNotOptimize(size = ZCompress(image, 9).size());
  st.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(BM_ZlibLevel9Only)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The image deflated in pieces of the given KB on the given threads: the time, and the size
// against the single stream's (size_ratio), which picks the piece size.
void BM_ZlibLevel9Pieces(benchmark::State& st) {
  static std::map<int64_t, size_t> plain;
  const std::string image = Image(st.range(0));
  if (!plain.count(st.range(0))) plain[st.range(0)] = ZCompress(image, 9).size();
  size_t size = 0;
  for (auto _ : st) {
    size = 0;
    ZParallelDeflater z(9, [&size](std::string_view b) { size += b.size(); }, static_cast<unsigned>(st.range(2)),
                        static_cast<size_t>(st.range(1)) << 10);
    z.Write(image);
    z.Finish();
  }
  st.counters["size_ratio"] = static_cast<double>(size) / static_cast<double>(plain[st.range(0)]);
}
BENCHMARK(BM_ZlibLevel9Pieces)
    ->ArgsProduct({{1000000}, {128, 256, 512, 1024}, {4}})
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Load of n points (read, inflate, decode, index) ...
void BM_LoadKvkj(benchmark::State& st) {
  const auto file = BenchFile();
  {
    TKoordList list(Points(st.range(0)));
    SaveKoordListTo(file, list);
  }
  TKoordList list;
  for (auto _ : st) {
    LoadKoordListFrom(file, list);
    benchmark::DoNotOptimize(list.Count());
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_LoadKvkj)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// ... against zlib's own inflate of the bytes of the same file, already in memory, into one
// reused buffer: the anchor of the load.
void BM_ZlibInflateFileBytes(benchmark::State& st) {
  const auto file = BenchFile();
  {
    TKoordList list(Points(st.range(0)));
    SaveKoordListTo(file, list);
  }
  const std::string bytes = ReadFileBytes(file);
  std::filesystem::remove(file);
  std::string buf(size_t(1) << 20, '\0');
  for (auto _ : st) {
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    size_t total = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
      zs.next_out = reinterpret_cast<Bytef*>(buf.data());
      zs.avail_out = static_cast<uInt>(buf.size());
      rc = inflate(&zs, Z_NO_FLUSH);
      total += buf.size() - zs.avail_out;
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) st.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ZlibInflateFileBytes)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Bytes the allocator has handed out and not had back (mmapped blocks included).
size_t HeapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}
size_t ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// What a loaded list holds a point: the heap it keeps after the load of an n-point file (records,
// index, texts), and the growth of the resident memory over the load.
void BM_LoadedListBytesPerPoint(benchmark::State& st) {
  const auto file = BenchFile();
  {
    TKoordList list(Points(st.range(0)));
    SaveKoordListTo(file, list);
  }
  double heap = 0, rss = 0;
  for (auto _ : st) {
    const size_t heap0 = HeapInUse(), rss0 = ResidentBytes();
    auto list = std::make_unique<TKoordList>();
    LoadKoordListFrom(file, *list);
    heap = static_cast<double>(HeapInUse() - heap0);
    rss = static_cast<double>(ResidentBytes() - rss0);
    st.PauseTiming();
    list.reset();
    st.ResumeTiming();
  }
  const auto n = static_cast<double>(st.range(0));
  st.counters["heap_B_per_point"] = heap / n;
  st.counters["rss_B_per_point"] = rss / n;
  std::filesystem::remove(file);
}
BENCHMARK(BM_LoadedListBytesPerPoint)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

// ... the records out of the stream, without the file and the index ...
void BM_DecodeKvkj(benchmark::State& st) {
  const std::string z = EncodeKvkj(Points(st.range(0)));
  for (auto _ : st) benchmark::DoNotOptimize(DecodeKvkj(z).size());
}
BENCHMARK(BM_DecodeKvkj)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// ... against inflating alone (into one reused buffer, so only zlib is timed).
void BM_ZlibInflateOnly(benchmark::State& st) {
  const std::string z = EncodeKvkj(Points(st.range(0)));
  std::string buf(size_t(1) << 20, '\0');
  for (auto _ : st) {
    ZInflater in(z);
    size_t total = 0;
    while (!in.AtEnd()) total += in.Read(buf.data(), buf.size());
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ZlibInflateOnly)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
