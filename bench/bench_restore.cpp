// The restore of a workspace backup of many small entries beside a plain extraction of the same
// archive into the same folder on the same disk. The restore is all or nothing and durable (every
// entry unpacked beside its place, one flush of the file system, then the renames); the plain
// extraction writes each file in its place and waits for nothing, and "PlainExtractSynced" adds one
// flush at its end, the least a durable extraction must wait for. The "Over" forms write over the
// files of the same archive extracted before.
//
// The work folder is $KV_BENCH_DIR, else $TMPDIR, else /tmp: give one on the disk to measure.
// Run from a Release build, e.g. bench_restore --benchmark_repetitions=3.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/workspacefiles.h"
#include "common/zlbarchive.h"

namespace fs = std::filesystem;

namespace {

fs::path WorkFolder() {
  for (const char* var : {"KV_BENCH_DIR", "TMPDIR"})
    if (const char* v = std::getenv(var); v && *v) return fs::path(v) / "kv-bench-restore";
  return "/tmp/kv-bench-restore";
}

// A backup of workspace W with n one-byte entries below W/ (and W.mkt), made once per n.
const fs::path& Archive(int n) {
  static std::map<int, fs::path> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  const fs::path src = WorkFolder() / ("forras-" + std::to_string(n));
  fs::remove_all(src);
  fs::create_directories(src / "W");
  std::ofstream(src / "W.mkt") << "[Munkater]\r\n";
  std::vector<std::string> files;
  for (int i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "W/p%06d.txt", i);
    std::ofstream(src / name) << char('a' + i % 26);
    files.push_back(name);
  }
  const fs::path archive = WorkFolder() / ("W-" + std::to_string(n) + ".kvbk");
  fs::remove(archive);
  kv::TZLBArchive z;
  z.CompressionLevel = kv::TFileCompressionLevel::fcMaximum;
  z.SavePaths = true;
  z.BaseFolder = src;
  z.CreateArchive(archive.string());
  z.AddFile("W.mkt");
  z.AddFiles(files);
  z.CloseArchive();
  fs::remove_all(src);
  return made.emplace(n, archive).first->second;
}

// An empty workspaces folder, with nothing of the last run's waiting to be written.
fs::path FreshTarget() {
  const fs::path projects = WorkFolder() / "Munkak";
  fs::remove_all(projects);
  fs::create_directories(projects);
  ::sync();
  return projects;
}

// What a plain extraction does: each entry inflated straight into its file, no temporary file, no
// flush; the folders made as they come.
void PlainExtract(const fs::path& archive, const fs::path& dest, bool flushAtEnd) {
  kv::TZLBArchive z;
  z.OpenArchive(archive.string());
  const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  z_stream zs{};
  inflateInit(&zs);
  std::set<fs::path> folders;
  std::string in, out;
  for (int i = 0; i < z.GetCount(); ++i) {
    kv::TZLBEntry e;
    z.GetEntry(i, e);
    const fs::path target = dest / kv::ZLBEntryTarget(e, true);
    if (folders.insert(target.parent_path()).second) fs::create_directories(target.parent_path());
    in.resize(size_t(e.Stored));
    if (::pread(fd, in.data(), in.size(), e.Offset) != ssize_t(in.size())) std::abort();
    if (e.IsStored) {
      out = in;
    } else {
      out.resize(size_t(e.Size));
      inflateReset(&zs);
      zs.next_in = reinterpret_cast<Bytef*>(in.data());
      zs.avail_in = uInt(in.size());
      zs.next_out = reinterpret_cast<Bytef*>(out.data());
      zs.avail_out = uInt(out.size());
      if (inflate(&zs, Z_FINISH) != Z_STREAM_END) std::abort();
    }
    const int f = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (f < 0 || ::write(f, out.data(), out.size()) != ssize_t(out.size())) std::abort();
    ::close(f);
  }
  inflateEnd(&zs);
  if (flushAtEnd) ::syncfs(fd);
  ::close(fd);
}

void Restore(const fs::path& archive, const fs::path& projects) {
  kv::TZLBArchive z;
  z.OpenArchive(archive.string());
  kv::RestoreWorkspaceBackup(z, projects);
}

void BM_Restore(benchmark::State& state) {
  const fs::path& archive = Archive(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path projects = FreshTarget();
    state.ResumeTiming();
    Restore(archive, projects);
  }
  state.SetItemsProcessed(state.iterations() * (state.range(0) + 1));
}

// Over the same workspace restored before: every file is replaced.
void BM_RestoreOver(benchmark::State& state) {
  const fs::path& archive = Archive(int(state.range(0)));
  const fs::path projects = FreshTarget();
  Restore(archive, projects);
  for (auto _ : state) {
    state.PauseTiming();
    ::sync();
    state.ResumeTiming();
    Restore(archive, projects);
  }
  state.SetItemsProcessed(state.iterations() * (state.range(0) + 1));
}

void BM_PlainExtract(benchmark::State& state) {
  const fs::path& archive = Archive(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path projects = FreshTarget();
    state.ResumeTiming();
    PlainExtract(archive, projects, false);
  }
  state.SetItemsProcessed(state.iterations() * (state.range(0) + 1));
}

void BM_PlainExtractSynced(benchmark::State& state) {
  const fs::path& archive = Archive(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    const fs::path projects = FreshTarget();
    state.ResumeTiming();
    PlainExtract(archive, projects, true);
  }
  state.SetItemsProcessed(state.iterations() * (state.range(0) + 1));
}

// Over the same files extracted before: each is truncated and written again in its place, which
// frees its old blocks as a restore over a workspace must.
void BM_PlainExtractOver(benchmark::State& state) {
  const fs::path& archive = Archive(int(state.range(0)));
  const fs::path projects = FreshTarget();
  PlainExtract(archive, projects, false);
  for (auto _ : state) {
    state.PauseTiming();
    ::sync();
    state.ResumeTiming();
    PlainExtract(archive, projects, false);
  }
  state.SetItemsProcessed(state.iterations() * (state.range(0) + 1));
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseRealTime();
  b->Arg(1000)->Arg(10000)->Arg(100000);
}

BENCHMARK(BM_PlainExtract)->Apply(Sizes);
BENCHMARK(BM_PlainExtractSynced)->Apply(Sizes);
BENCHMARK(BM_PlainExtractOver)->Apply(Sizes);
BENCHMARK(BM_Restore)->Apply(Sizes);
BENCHMARK(BM_RestoreOver)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(WorkFolder(), ec);
  return 0;
}
