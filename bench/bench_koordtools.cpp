// Bulk renumbering of a 10^5-point list (and 10^4 points renamed in a 50000-observation record),
// and the print of a 10^5-point list: its lines, and those lines laid out on the report's pages.
#include <benchmark/benchmark.h>

#include <memory>
#include <numeric>
#include <string>

#include "common/kvmx_types.h"
#include "core/kjprint.h"
#include "core/koordpszcsere.h"
#include "report/rptlist.h"

namespace {

// Times renumbering a coordinate list and printing it. List builds the points P0 to P(n-1) with
// evenly rising coordinates, so each run gets the same input. The renumbering benchmarks change
// their list in place and so copy it anew for each pass, while the printing ones only read it and
// share one list across passes.
kv::TKoords List(int n) {
  kv::TKoords v;
  v.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    kv::TKoord p;
    p.Psz = "P" + std::to_string(i);
    p.Y = 650000 + i * 0.37;
    p.X = 240000 + i * 0.53;
    p.Z = 100;
    p.Jel = "K";
    p.Apt = 1;
    v.push_back(p);
  }
  return v;
}

void BM_Renumber(benchmark::State& state) {
  const int n = 100000;
  const kv::TKoords base = List(n);
  std::vector<int32_t> idx(static_cast<size_t>(n));
  // Indexes 0 to n-1 pick the whole list for renumbering.
  std::iota(idx.begin(), idx.end(), 0);
  kv::TPszCsereParams p;
  p.PszCsere = true;
  // Start has no P, so it equals none of the numbers List makes.
  p.Start = "1000000";
  for (auto _ : state) {
    // The copy is made with the clock stopped, so that only the renumbering of fresh points is
    // timed.
    state.PauseTiming();
    kv::TKoords v = base;
    state.ResumeTiming();
    benchmark::DoNotOptimize(kv::ApplyPszCsere(v, idx, p, nullptr));
  }
}

void BM_RenumberWithRecord(benchmark::State& state) {
  const kv::TKoords base = List(100000);
  std::vector<int32_t> idx(10000);
  std::iota(idx.begin(), idx.end(), 0);
  auto rec = std::make_unique<kv::TJkv>();
  rec->ApCount = 500;
  // Record slots are filled from 1. These run from P7 to P3500, all among the 10000 renamed
  // points.
  for (int i = 1; i <= 500; ++i) rec->Ap[i].Psz = "P" + std::to_string(i * 7);
  rec->MpCount = 50000;
  // The numbers repeat after 20000, so 29999 of the 50000 observations name a renamed point: j =
  // 20005 gives P5, j = 10005 gives P10005, which keeps its number.
  for (int j = 1; j <= 50000; ++j) rec->Mp[j].Psz = "P" + std::to_string(j % 20000);
  kv::TPszCsereParams p;
  p.PszCsere = true;
  p.MjkPszCsere = true;
  p.Start = "1000000";
  for (auto _ : state) {
    state.PauseTiming();
    kv::TKoords v = base;
    auto r = std::make_unique<kv::TJkv>(*rec);
    state.ResumeTiming();
    benchmark::DoNotOptimize(kv::ApplyPszCsere(v, idx, p, r.get()));
  }
}

void BM_PrintLines(benchmark::State& state) {
  const kv::TKoords v = List(100000);
  kv::TKjPrintParams par;
  par.StartPsz = "P0";
  // The last number List(100000) makes; it must follow the list's size.
  par.EndPsz = "P99999";
  par.EndDate = 1e9;
  for (auto _ : state) benchmark::DoNotOptimize(kv::KjPrintLines(v, par));
}

// The lines of a base-point list (a blank after each) flowed over A4 pages, as the preview gets them.
void BM_PrintPages(benchmark::State& state) {
  const kv::TKoords v = List(100000);
  kv::TKjPrintParams par;
  par.StartPsz = "P0";
  par.EndPsz = "P99999";
  par.EndDate = 1e9;
  size_t pages = 0;
  for (auto _ : state) {
    // Making the lines and converting them is timed too; BM_PrintLines gives the share of the
    // former.
    kv::ListReportSpec spec;
    const std::vector<std::string> lines = kv::KjPrintLines(v, par);
    spec.lines.reserve(static_cast<qsizetype>(lines.size()));
    for (const std::string& l : lines) spec.lines << QString::fromStdString(l);
    spec.listHeader = QString::fromStdString(kv::KjPrintHeader(false));
    spec.title = "Koordináta jegyzék";
    const kv::RptDocument doc = kv::LayoutTextList(spec);
    pages = doc.pages.size();
    benchmark::DoNotOptimize(pages);
  }
  state.counters["pages"] = static_cast<double>(pages);
}

}  // namespace

BENCHMARK(BM_Renumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenumberWithRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintPages)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
