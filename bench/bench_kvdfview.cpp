// The document viewer on a 500-page list document: opening it (read, inflate, decode the pages)
// and painting the first page in the viewer's window, then turning to the next page.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QStringList>

#include <filesystem>

#include "report/frpnyomtat.h"
#include "report/kvdf.h"
#include "report/rptlist.h"
#include "report/rptpreview.h"

using namespace kv;

namespace {

// A coordinate list of 500 full pages, written as the main program writes it.
const QString& Document() {
  // Laid out and saved once per process; both benchmarks and the cleanup in main then share the
  // path.
  static const QString file = [] {
    ListReportSpec spec;
    spec.title = QStringLiteral("Koordináta jegyzék");
    spec.info = QStringLiteral("Vetület: EOV");
    spec.listHeader = QStringLiteral("Psz        Jel              Y           X         Z      megjegyzés");
    spec.userName = QStringLiteral("Kovács Árpád");
    spec.workspaceName = QStringLiteral("Szőlőhegy");
    // 500 pages of 57 lines make 28500 lines, numbered from 100000 to 128499.
    for (int i = 0; i < 500 * 57; ++i)
      spec.lines << QString::asprintf("%-10d %-12s %12.3f %12.3f %9.3f  ", 100000 + i, "KŐ", 650000.0 + i * 0.37,
                                      240000.0 + i * 0.21, 120.5) +
                        QStringLiteral("határpont őrhely");
    const RptDocument doc = LayoutTextList(spec);
    const QString name = QString::fromStdString((std::filesystem::temp_directory_path() / "bench_500.kvdf").string());
    TKvdfInfo info;
    info.UserName = "Kovács Árpád";
    info.Munkater = "Szőlőhegy";
    SaveKvdf(name, info, doc);
    return name;
  }();
  return file;
}

void BM_ViewerOpensAndPaintsTheFirstPage(benchmark::State& state) {
  // Fetched before the loop, so that generating and saving the document stays out of the timing.
  const QString file = Document();
  size_t pages = 0;
  for (auto _ : state) {
    // A new window for each iteration makes every pass a full opening; its destruction at the end
    // of the body is timed as well.
    TfrmFrpPrint w;
    w.resize(1000, 800);
    StartKvdfViewer(w, {QStringLiteral("KVDFView"), file});
    // Delivers the events that opening the document has queued, before the preview is grabbed.
    QApplication::processEvents();
    // grab() renders the widget into a pixmap, so painting happens here, inside the timed loop,
    // without a visible window.
    benchmark::DoNotOptimize(w.Preview()->widget()->grab());
    pages = w.Prepared().pages.size();
  }
  state.counters["pages"] = double(pages);
  state.counters["bytes"] = double(std::filesystem::file_size(file.toStdString()));
}
BENCHMARK(BM_ViewerOpensAndPaintsTheFirstPage)->Unit(benchmark::kMillisecond);

void BM_ViewerTurnsAPage(benchmark::State& state) {
  // One window serves all iterations, so opening the document is left out and the loop times only
  // the page change and its painting.
  TfrmFrpPrint w;
  w.resize(1000, 800);
  StartKvdfViewer(w, {QStringLiteral("KVDFView"), Document()});
  QApplication::processEvents();
  int page = 0;
  for (auto _ : state) {
    // The first turn goes to page 1, and the modulo wraps after the last page: with 500 pages, 499
    // is followed by 0.
    page = (page + 1) % w.Preview()->PageCount();
    w.Preview()->SetPage(page);
    benchmark::DoNotOptimize(w.Preview()->widget()->grab());
  }
}
BENCHMARK(BM_ViewerTurnsAPage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the QApplication constructor, which reads the variable to choose its platform
  // plugin; offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(Document().toStdString());
  return 0;
}
