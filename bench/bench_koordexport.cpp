// Coordinate export of 10^6 points as the native file, CSV and DXF.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "common/datetime.h"
#include "exchange/koordexport.h"

namespace {

namespace fs = std::filesystem;

const kv::TKoords& Points() {
  static kv::TKoords pts = [] {
    kv::TKoords v;
    v.reserve(1000000);
    for (int i = 0; i < 1000000; ++i) {
      kv::TKoord p;
      p.Psz = "P" + std::to_string(i);
      p.Y = 600000 + i * 0.37;
      p.X = 200000 + i * 0.53;
      p.Z = 100 + i % 50;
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
    const int32_t n = kv::ExportKoordFile(f, file, pts, kv::TKoordFelt{}, s);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pts.size()));
  fs::remove(file);
}

}  // namespace

BENCHMARK_CAPTURE(BM_Export, Kvkj, kv::KoordExportFormat::Kovandor, "bench_export.kvkj")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, Csv, kv::KoordExportFormat::Csv, "bench_export.csv")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Export, DxfAttrib, kv::KoordExportFormat::Dxf, "bench_export.dxf")->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
