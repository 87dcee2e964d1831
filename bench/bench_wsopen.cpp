// Opening a workspace of 10^6 points in the program's own windows (offscreen): from the command
// to the drawn main window, with the job's files read under the open's progress window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPointer>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/kvkjfile.h"
#include "core/options.h"
#include "ui/mainwindows.h"
#include "ui/qtuiport.h"
#include "ui/tfrmkovandor.h"
#include "ui/tfrmsurface.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// Set by MakeJob and read again at the end of the benchmark, which deletes the whole tree under
// it.
fs::path g_root;

// A settings folder and a workspace BENCH whose list holds n points.
void MakeJob(int64_t n) {
  // A writable array, because mkdtemp replaces the six X characters in place.
  char tmpl[] = "/tmp/kvwsopenXXXXXX";
  g_root = mkdtemp(tmpl);
  setenv("XDG_DATA_HOME", (g_root / "share").c_str(), 1);
  fs::create_directories(g_root / "share" / "Kovandor");
  fs::create_directories(g_root / "Munkater" / "BENCH");
  Options = TOptions();
  Options.Projects = (g_root / "Munkater").string();
  Options.SaveToIni();
  WriteFileAtomic(g_root / "Munkater" / "BENCH.mkt",
                  Utf8ToCp1250("[Munkater]\r\nNév=BENCH\r\nMunkaszám=1\r\nVetület=0\r\nAlapszint=Balti\r\n"
                               "Dátum=2026.01.05.\r\n"));
  // The fixed seed gives the same points on each run, so timings can be compared between builds.
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> dy(650000, 655000), dx(240000, 245000), dz(100, 200);
  TKoords v(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    TKoord& p = v[static_cast<size_t>(i)];
    p.Psz = std::to_string(i + 1);
    p.Y = dy(rng);
    p.X = dx(rng);
    p.Z = dz(rng);
    // Every third point, starting with i = 0, is "KŐ"; i = 1 and 2 give "CÖVEK".
    p.Jel = i % 3 ? "CÖVEK" : "KŐ";
    p.Datum = 45000.0;
  }
  TKoordList list(std::move(v));
  SaveKoordListTo(g_root / "Munkater" / "BENCH" / "BENCH.kvkj", list);
}

// Job files and windows are made before the loop, so their cost stays out of the measured time.
void BM_OpenWorkspace(benchmark::State& st) {
  MakeJob(st.range(0));
  QtUiPort port;
  SetUiPort(&port);
  std::unique_ptr<TfrmSurface> surface;
  QPointer<TfrmKovandor> main = CreateMainWindows(port, surface);
  main->show();
  QApplication::processEvents();
  for (auto _ : st) {
    main->OpenWorkspaceByName("BENCH");
    main->repaint();
    QApplication::processEvents();
    // Closing is needed so that the next pass opens from the same state, but it is not part of the
    // measured time.
    st.PauseTiming();
    main->mnuMunkaterCloseClick();
    st.ResumeTiming();
  }
  st.counters["points"] = static_cast<double>(GetPointCount());
  delete main.data();
  SetUiPort(nullptr);
  // With an error code, a failed clean-up does not throw.
  std::error_code ec;
  fs::remove_all(g_root, ec);
}
// Wall-clock time also counts waiting and work done off the main thread, which CPU time would
// miss.
BENCHMARK(BM_OpenWorkspace)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Must precede QApplication, which picks its platform plugin while it is constructed.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
