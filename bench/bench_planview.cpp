// The plan view: the rebuild's pass over a large record and coordinate list, painting a large
// drawing at full-HD size in the offscreen platform, and "Zoom mind" on it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <climits>
#include <filesystem>
#include <random>

#include "cad/cadpaint.h"
#include "cad/cadview.h"
#include "cad/planview.h"
#include "cad/turnedtext.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/mjk.h"
#include "core/munkater.h"
#include "core/options.h"

using namespace kv;

namespace {

// nPoints points over 2 km, every tenth a base point; nObs sights from nStations stations, each
// to a point of the list (some to base points, measured both ways).
void MakeJob(int nPoints, int nObs, int nStations) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> dy(650000, 652000), dx(240000, 242000);
  TKoords pts(static_cast<size_t>(nPoints));
  for (int i = 0; i < nPoints; ++i) {
    TKoord& p = pts[static_cast<size_t>(i)];
    p.Psz = std::to_string(i + 1);
    p.Y = dy(rng);
    p.X = dx(rng);
    p.Apt = i % 10 == 0;
    p.Jel = i % 3 ? "CÖVEK" : "KŐ";
  }
  KoordList.Assign(std::move(pts));
  Jkv.Clear();
  Jkv.ApCount = nStations;
  for (int s = 1; s <= nStations; ++s) {
    Jkv.Ap[s].Id = s;
    Jkv.Ap[s].Psz = std::to_string((s - 1) * 10 + 1);  // base points
    Jkv.Ap[s].Mjk = "jkv";
  }
  std::uniform_int_distribution<int> target(1, nPoints);
  Jkv.MpCount = nObs;
  for (int j = 1; j <= nObs; ++j) {
    TJkvMp& m = Jkv.Mp[j];
    m.Ap = 1 + (j - 1) % nStations;
    m.Psz = std::to_string(target(rng));
    m.T = j % 7 ? 100.0 : 0.0;
    m.Z = 90;
  }
}

struct Job {
  Job() {
    const auto dir = std::filesystem::temp_directory_path() / "bench_planview";
    std::filesystem::create_directories(dir);
    Options.WorkspaceDir = dir.string() + "/";
    Options.ErrShowMessage = false;
    Options.Drawing = true;
    Options.TavGraphMode = 1;
    Munkater.Nev = "bench";
    Munkater.Vetulet = 0;
    MakeJob(20000, 50000, 2000);
  }
};

void BM_RebuildWithoutLimit(benchmark::State& state) {
  static Job job;
  TPlanView plan;
  plan.SetupLayers();
  plan.ObjectLimit = INT_MAX;
  for (auto _ : state) {
    plan.Redraw();
    benchmark::DoNotOptimize(plan.CAD.ObjectsCount());
  }
  state.counters["objects"] = plan.CAD.ObjectsCount();
  state.counters["errors"] = static_cast<double>(plan.DistanceErrors.size());
}
BENCHMARK(BM_RebuildWithoutLimit)->Unit(benchmark::kMillisecond);

// 10^5 objects built through the CAD layer: point symbols with their numbers, sights and a few
// texts along them, over 2 km.
cad::TDrawing& BigDrawing(TPlanView& plan) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> dy(650000, 652000), dx(240000, 242000), ang(0, 6.28);
  plan.ObjectLimit = INT_MAX;
  plan.SetupLayers();
  Options.GraphScale = 1;
  while (plan.CAD.ObjectsCount() < 100000) {
    TKoord p, q;
    p.Y = dy(rng);
    p.X = dx(rng);
    q.Y = p.Y + 30 * std::sin(ang(rng));
    q.X = p.X + 30 * std::cos(ang(rng));
    plan.AddBlock(plan.CAD.ObjectsCount() % 3 ? "rpt" : "apt", p, 0, 0);
    plan.AddText(std::to_string(plan.ObjectCounter), 1, p, 2, "Arial");
    plan.AddLine(p, q, 3);
    plan.AddVectText("12.345", q, 0, 1.5, ang(rng), 1, 1, 16);
  }
  return plan.CAD;
}

enum class TFrames {
  Same,      // the same view again (a repaint)
  NewScale,  // every frame as if at a scale not seen before: nothing kept from the last frame
  Pan,       // the view moved by whole pixels each frame, to and fro
  Plain,     // labels drawn by QPainter::drawText every time (a painter with a clip draws so)
};

void Paint(benchmark::State& state, double zoom, TFrames frames = TFrames::Same, int threads = 0) {
  cad::TTurnedText::SetThreads(threads);
  static TPlanView plan;
  static cad::TDrawing& d = BigDrawing(plan);
  cad::TViewport vp;
  vp.Width = 1920;
  vp.Height = 1080;
  vp.ZoomTo(d.Extents());
  vp.Zoom(zoom);
  QImage img(vp.Width, vp.Height, QImage::Format_RGB32);
  int painted = 0;
  const cad::TPoint2D centre = vp.Center;
  int step = 0;
  plan.Fonts.DropTextCache();
  for (auto _ : state) {
    if (frames == TFrames::NewScale) plan.Fonts.DropTextCache();
    if (frames == TFrames::Pan) {
      const int px = 9 * (step % 40 < 20 ? step % 20 : 20 - step % 20);  // 0..180 pixels and back
      vp.Center = {centre.X + px / vp.PixelsPerUnit, centre.Y - px / 2 / vp.PixelsPerUnit};
      ++step;
    }
    QPainter p(&img);
    if (frames == TFrames::Plain) p.setClipRect(img.rect());
    painted = cad::PaintDrawing(p, d, vp, plan.Paint, plan.Fonts);
  }
  state.counters["objects"] = d.ObjectsCount();
  state.counters["painted"] = painted;
  state.counters["threaded"] = static_cast<double>(plan.Fonts.TurnedText().ThreadedFrames());
  cad::TTurnedText::SetThreads(0);
}

void BM_Paint100kZoomAll(benchmark::State& state) { Paint(state, 1); }
void BM_Paint100kZoom8(benchmark::State& state) { Paint(state, 8); }
void BM_Paint100kZoom40(benchmark::State& state) { Paint(state, 40); }
BENCHMARK(BM_Paint100kZoomAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint100kZoom8)->Unit(benchmark::kMillisecond);
void BM_Paint100kZoom8NewScale(benchmark::State& state) { Paint(state, 8, TFrames::NewScale); }
void BM_Paint100kZoom8Pan(benchmark::State& state) { Paint(state, 8, TFrames::Pan); }
void BM_Paint100kZoom8Plain(benchmark::State& state) { Paint(state, 8, TFrames::Plain); }
BENCHMARK(BM_Paint100kZoom8NewScale)->Unit(benchmark::kMillisecond);
// The same on a given number of rasterising threads, with the CPU time of all of them.
void BM_Paint100kZoom8NewScaleThreads(benchmark::State& state) {
  Paint(state, 8, TFrames::NewScale, static_cast<int>(state.range(0)));
}
BENCHMARK(BM_Paint100kZoom8NewScaleThreads)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint100kZoom8Plain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint100kZoom8Pan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint100kZoom40)->Unit(benchmark::kMillisecond);

// "Zoom mind" on the 10^5 objects: every text measured as drawn, at the symbols' scale (the
// labels grow) or at the drawing's (minPpu 0: measured anew at each scale the fit tries).
void ZoomAll(benchmark::State& state, double minPpu) {
  static TPlanView plan;
  static cad::TDrawing& d = BigDrawing(plan);
  cad::TCadView view(d, plan.Paint, plan.Fonts);
  view.View.Width = 1920;
  view.View.Height = 1080;
  view.View.MinSymbolPixelsPerUnit = minPpu;
  for (auto _ : state) view.ZoomExtents();  // the view is the result: nothing to keep alive
  state.counters["objects"] = d.ObjectsCount();
  state.counters["ppu"] = view.View.PixelsPerUnit;
}
void BM_ZoomAll100kLabelsGrow(benchmark::State& state) { ZoomAll(state, 4); }
void BM_ZoomAll100kDrawingScale(benchmark::State& state) { ZoomAll(state, 0); }
BENCHMARK(BM_ZoomAll100kLabelsGrow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomAll100kDrawingScale)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
