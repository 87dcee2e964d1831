// The renumbering's "Indítás" on 50 000 detail observations against a list of 10^5 points, and
// the listing of those observations when the window opens.
#include <benchmark/benchmark.h>

#include <string>

#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/rptatszam.h"

using namespace kv;

namespace {

// Times three steps of the renumbering on generated data: listing the rows, computing the new
// numbers and sorting. Each benchmark builds its own Job, whose constructor fills stations,
// observations and points; RptAtszamRows turns the observations into the rows that the other two
// work on. Only the step named by the benchmark is inside the timed loop.
constexpr int kRows = 50000;

struct Job {
  TJkv jkv;
  TKoordList koord;
  Job() {
    for (int s = 1; s <= 500; ++s) {
      jkv.Ap[s].Id = s;
      jkv.Ap[s].Psz = std::to_string(5000 + s);
      jkv.Ap[s].Mjk = "terep";
    }
    jkv.ApCount = 500;
    for (int j = 1; j <= kRows; ++j) {
      TJkvMp& m = jkv.Mp[j];
      // Rows 1 to 100 belong to station 1, row 101 starts station 2 and row 50000 falls to station
      // 500.
      m.Ap = (j - 1) / 100 + 1;
      // Numbers 1 to 100 recur at every station: row 99 gets "100" and row 100 gets "1".
      m.Psz = std::to_string(j % 100 + 1);
      m.Jel = "kő";
    }
    jkv.MpCount = kRows;
    for (int i = 0; i < 100000; ++i) {
      TKoord p;
      p.Psz = "R" + std::to_string(2 * i);  // every other new number is a stored point
      p.Apt = i % 2;
      koord.Append(p);
    }
  }
  TApIDList All() const {
    TApIDList ids;
    // Counting is enough because the constructor gave the stations the ids 1 to ApCount.
    for (int s = 1; s <= jkv.ApCount; ++s) ids.push_back(s);
    return ids;
  }
};

void BM_RptAtszamList(benchmark::State& state) {
  Job job;
  const TApIDList ids = job.All();
  for (auto _ : state) {
    auto rows = RptAtszamRows(job.jkv, ids);
    benchmark::DoNotOptimize(rows.size());
  }
}
BENCHMARK(BM_RptAtszamList)->Unit(benchmark::kMillisecond);

void BM_RptAtszamStart(benchmark::State& state) {
  Job job;
  const TApIDList ids = job.All();
  std::vector<TRptAtszamRow> rows = RptAtszamRows(job.jkv, ids);
  TRptAtszamPattern pat;
  pat.Psz = "R{C}";
  pat.Jel = "{M}-{J}";
  pat.Start = "0";
  pat.Len = "1";
  pat.Srch = "kő";
  pat.Repl = "KŐ";
  // Declared outside the loop so that the last pass's count can be reported as a counter.
  size_t collisions = 0;
  for (auto _ : state) {
    collisions = RptAtszamCompute(rows, job.jkv, pat, job.koord, 0).size();
    benchmark::DoNotOptimize(collisions);
  }
  state.counters["collisions"] = static_cast<double>(collisions);
}
BENCHMARK(BM_RptAtszamStart)->Unit(benchmark::kMillisecond);

void BM_RptAtszamSort(benchmark::State& state) {
  Job job;
  std::vector<TRptAtszamRow> rows = RptAtszamRows(job.jkv, job.All());
  bool up = true;
  for (auto _ : state) {
    RptAtszamSort(rows, 0, up);
    // Flipping the flag keeps a pass from starting on rows that the pass before has just put in
    // the order it asks for.
    up = !up;
  }
}
BENCHMARK(BM_RptAtszamSort)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
