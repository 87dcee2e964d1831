// Opening the reclassification window on a record of 50 000 observations: the working copy, the
// condition's verdict for every row and the list model, in the offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <string>

#include "common/kvmx_types.h"
#include "ui/tfrmjkvreclass.h"

using namespace kv;

namespace {

void BM_ReclassOpen(benchmark::State& state) {
  TJkv rec;
  rec.ApCount = 1;
  rec.Ap[1].Id = 1;
  rec.Ap[1].Psz = "5001";
  for (int j = 1; j <= 50000; ++j) {
    TJkvMp& m = rec.Mp[j];
    m.Ap = 1;
    m.Psz = std::to_string(j);
    m.Jel = j % 3 ? "kerítés" : "OP";
    m.Apt = j % 10 == 0;
  }
  rec.MpCount = 50000;
  for (auto _ : state) {
    TfrmJkvReclass dlg(rec);
    benchmark::DoNotOptimize(dlg.model->rowCount());
  }
}
BENCHMARK(BM_ReclassOpen)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
