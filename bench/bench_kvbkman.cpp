// The backup manager: opening a backup of 10^4 entries into its list, and extracting one
// entry of 100 MB to a file (streamed: the peak memory of the process is reported).
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include "KVBKManager/kvbkmanmain.h"
#include "common/zlbarchive.h"

namespace fs = std::filesystem;

namespace {

// The directory is made on the first call and kept in a function-local static, so every later call
// returns the same path. Both archives, their sources and the extracted file live below it, which
// lets main delete everything with one remove_all.
fs::path Scratch() {
  static const fs::path dir = [] {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char tmpl[] = "/tmp/kvbkbenchXXXXXX";
    return fs::path(mkdtemp(tmpl));
  }();
  return dir;
}

// Field-book-like text, so the entry deflates the way real backups do.
void WriteLines(std::ofstream& out, size_t bytes, unsigned seed) {
  std::mt19937 rng(seed);
  std::string line;
  // Whole lines are written until the total reaches the requested bytes, so a file can run over by
  // part of a line: with lines of 32 bytes, 200 requested bytes become 7 lines, 224 bytes.
  for (size_t done = 0; done < bytes; done += line.size()) {
    line = std::to_string(rng() % 100000) + " " + std::to_string(rng() % 1000000) + "." + std::to_string(rng() % 1000) +
           " " + std::to_string(rng() % 300000) + ".12 K" + std::to_string(rng() % 40) + "\r\n";
    out << line;
  }
}

// Google Benchmark may call a benchmark function several times while it settles the iteration
// count; the static keeps the 10000 files and the archive from being built again each time.
const std::string& ManyEntries() {
  static const std::string name = [] {
    const fs::path file = Scratch() / "sok.kvbk";
    kv::TZLBArchive z;
    z.SavePaths = true;
    z.CreateArchive(file.string());
    // Added as one list, so the archive is written once.
    const fs::path src = Scratch() / "src";
    std::vector<std::string> list;
    for (int i = 0; i < 10000; ++i) {
      // Spreads the files over 50 folders, with every third one a .txt: i = 7 gives M7/pont7.kvkj,
      // i = 59 gives M9/pont59.kvkj and i = 9 gives M9/pont9.txt.
      const fs::path f = src / ("M" + std::to_string(i % 50)) / ("pont" + std::to_string(i) + (i % 3 ? ".kvkj" : ".txt"));
      fs::create_directories(f.parent_path());
      std::ofstream out(f, std::ios::binary);
      WriteLines(out, 200, unsigned(i));
      list.push_back(f.string());
    }
    z.AddFiles(list);
    return file.string();
  }();
  return name;
}

const std::string& BigEntry() {
  static const std::string name = [] {
    const fs::path src = Scratch() / "nagy.txt";
    {
      // The inner block closes the stream, so all 104857600 or more bytes are flushed before
      // AddFile reads the file.
      std::ofstream out(src, std::ios::binary);
      WriteLines(out, size_t(100) << 20, 1);
    }
    const fs::path file = Scratch() / "nagy.kvbk";
    kv::TZLBArchive z;
    z.CreateArchive(file.string());
    z.AddFile(src.string());
    fs::remove(src);
    return file.string();
  }();
  return name;
}

void BM_OpenBackupOf10000Entries(benchmark::State& state) {
  const std::string file = ManyEntries();
  for (auto _ : state) {
    // Archive and model are new in each iteration, so their construction and destruction are timed
    // too.
    kv::TZLBArchive z;
    kv::TZLBEntryModel model(z);
    z.OpenArchive(file);
    model.Reload();
    // Every cell once, as a full scroll through the list asks them.
    int64_t chars = 0;
    for (int r = 0; r < model.rowCount(); ++r)
      for (int c = 0; c < model.columnCount(); ++c) chars += model.index(r, c).data().toString().size();
    benchmark::DoNotOptimize(chars);
  }
  state.counters["entries"] = 10000;
}
BENCHMARK(BM_OpenBackupOf10000Entries)->Unit(benchmark::kMillisecond);

void BM_Extract100MBEntry(benchmark::State& state) {
  const std::string file = BigEntry();
  kv::TZLBArchive z;
  z.VerifyFileCRC = true;
  z.OpenArchive(file);
  const fs::path target = Scratch() / "ki.txt";
  // ru_maxrss is a high-water mark that never falls. This reading comes after BigEntry and
  // OpenArchive, so the growth counter shows only what extraction adds above the earlier peak, and
  // stays 0 if it never exceeds it. Linux reports kilobytes, hence the division by 1024.
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  for (auto _ : state) z.ExtractEntryToFile(0, target);
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  state.counters["MB"] = double(fs::file_size(target)) / (1 << 20);
  state.counters["peak_rss_MB"] = double(after.ru_maxrss) / 1024;
  state.counters["rss_growth_MB"] = double(after.ru_maxrss - before.ru_maxrss) / 1024;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(target)));
}
BENCHMARK(BM_Extract100MBEntry)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing at exit.
  fs::remove_all(Scratch(), ec);
  return 0;
}
