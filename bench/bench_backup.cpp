// The workspace backup (the menu command's BackupWorkspace, maximum compression, written durably
// beside its target and renamed) beside a tar-like packing of the same files through zlib at level
// 9: each file read whole, a 512-byte header and the bytes padded to 512 appended to one gzip-9
// stream, the way `tar -cf - | gzip -9` packs them. Two workspaces: 10^5 one-byte files, and a
// realistic one (a few large job files and some hundred small ones). The peak memory of the
// process so far is reported as "peak_MB": run one benchmark at a time (--benchmark_filter) to
// see each one's own.
//
// The work folder is $KV_BENCH_DIR, else $TMPDIR, else /tmp: give one on the disk to measure.
// Run from a Release build, e.g. bench_backup --benchmark_repetitions=3.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/workspace.h"

namespace fs = std::filesystem;

namespace {

fs::path WorkFolder() {
  for (const char* var : {"KV_BENCH_DIR", "TMPDIR"})
    if (const char* v = std::getenv(var); v && *v) return fs::path(v) / "kv-bench-backup";
  return "/tmp/kv-bench-backup";
}

// Field-book-like text, so the files deflate the way real ones do.
std::string Lines(size_t bytes, unsigned seed) {
  std::mt19937 rng(seed);
  std::string text;
  while (text.size() < bytes)
    text += std::to_string(rng() % 100000) + " " + std::to_string(rng() % 1000000) + "." +
            std::to_string(rng() % 1000) + " " + std::to_string(rng() % 300000) + ".12 K" +
            std::to_string(rng() % 40) + "\r\n";
  return text;
}

void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// The workspaces folder of the run, and in it the workspace of a kind, made once: 10^5 one-byte
// files for kind 0, else the realistic one.
const fs::path& Projects() {
  static const fs::path p = [] {
    const fs::path projects = WorkFolder() / "Munkak";
    fs::remove_all(projects);
    fs::create_directories(projects);
    kv::Options.Projects = projects.string();
    return projects;
  }();
  return p;
}

std::string Workspace(int kind) {
  static bool made[2] = {false, false};
  const std::string name = kind == 0 ? "Sok" : "Valos";
  if (made[kind]) return name;
  made[kind] = true;
  const fs::path projects = Projects();
  Write(projects / (name + ".mkt"), "[Munkater]\r\nMunkaszam=1\r\n");
  const fs::path w = projects / name;
  if (kind == 0) {
    fs::create_directories(w);
    for (int i = 0; i < 100000; ++i) {
      char file[32];
      std::snprintf(file, sizeof file, "p%06d.txt", i);
      std::ofstream(w / file, std::ios::binary) << char('a' + i % 26);
    }
  } else {
    // Four job files of 1-8 MB, a few hundred small ones in subfolders.
    const size_t big[] = {size_t(8) << 20, size_t(4) << 20, size_t(2) << 20, size_t(1) << 20};
    for (int i = 0; i < 4; ++i) Write(w / (name + (i == 0 ? ".kvkj" : i == 1 ? ".jkv" : i == 2 ? ".nap" : ".dxf")),
                                      Lines(big[i], unsigned(i + 1)));
    for (int i = 0; i < 400; ++i)
      Write(w / ("M" + std::to_string(i % 8)) / ("f" + std::to_string(i) + ".txt"), Lines(200 + size_t(i) * 97, unsigned(i + 10)));
  }
  return name;
}

// The files of a folder (and its subfolders), sorted.
std::vector<fs::path> Files(const fs::path& folder) {
  std::vector<fs::path> files;
  for (const auto& d : fs::recursive_directory_iterator(folder))
    if (d.is_regular_file()) files.push_back(d.path());
  std::sort(files.begin(), files.end());
  return files;
}

// tar -cf - | gzip -9, through zlib: each file read whole, a 512-byte header with its name and
// size, the bytes padded to 512, all into one gzip stream at level 9; flushed to disk at its end
// as the backup is.
void TarGzip(const std::vector<fs::path>& files, const fs::path& out) {
  z_stream zs{};
  deflateInit2(&zs, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<char> outbuf(1 << 16);
  std::string block, data;
  auto feed = [&](const char* p, size_t n, int flush) {
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p));
    zs.avail_in = uInt(n);
    do {
      zs.next_out = reinterpret_cast<Bytef*>(outbuf.data());
      zs.avail_out = uInt(outbuf.size());
      deflate(&zs, flush);
      const size_t got = outbuf.size() - zs.avail_out;
      if (got && ::write(fd, outbuf.data(), got) != ssize_t(got)) std::abort();
    } while (zs.avail_out == 0);
  };
  for (const fs::path& f : files) {
    const int in = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    if (in < 0 || ::fstat(in, &st) != 0) std::abort();
    data.resize(size_t(st.st_size));
    if (::read(in, data.data(), data.size()) != ssize_t(data.size())) std::abort();
    ::close(in);
    block.assign(512, '\0');
    const std::string name = f.string().substr(0, 99);
    std::memcpy(block.data(), name.data(), name.size());
    std::snprintf(block.data() + 124, 12, "%011llo", static_cast<unsigned long long>(st.st_size));
    feed(block.data(), block.size(), Z_NO_FLUSH);
    data.resize((data.size() + 511) / 512 * 512, '\0');
    feed(data.data(), data.size(), Z_NO_FLUSH);
  }
  block.assign(1024, '\0');
  feed(block.data(), block.size(), Z_FINISH);
  deflateEnd(&zs);
  ::fsync(fd);
  ::close(fd);
}

void Peak(benchmark::State& state) {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  state.counters["peak_MB"] = double(ru.ru_maxrss) / 1024.0;
}

void BM_TarGzip9(benchmark::State& state) {
  const std::string name = Workspace(int(state.range(0)));
  const fs::path out = WorkFolder() / (name + ".tar.gz");
  for (auto _ : state) {
    // tar walks the folder as the backup does.
    std::vector<fs::path> files = Files(Projects() / name);
    files.insert(files.begin(), Projects() / (name + ".mkt"));
    TarGzip(files, out);
  }
  fs::remove(out);
  Peak(state);
}

void BM_Backup(benchmark::State& state) {
  const std::string name = Workspace(int(state.range(0)));
  const fs::path out = WorkFolder() / (name + ".kvbk");
  for (auto _ : state) kv::BackupWorkspace(name, out);
  fs::remove(out);
  Peak(state);
}

// 0: 10^5 one-byte files; 1: the realistic workspace.
void Kinds(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(0)->Arg(1); }

BENCHMARK(BM_TarGzip9)->Apply(Kinds);
BENCHMARK(BM_Backup)->Apply(Kinds);

}  // namespace

int main(int argc, char** argv) {
  // The records of running backups go below the work folder, not into the user's settings.
  ::setenv("XDG_DATA_HOME", (WorkFolder() / "settings").c_str(), 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(WorkFolder(), ec);
  return 0;
}
