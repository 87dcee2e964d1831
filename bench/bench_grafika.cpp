// The plan view's exports of a full drawing (19000 objects: lines, point symbols on a 10^5-point
// list, labels) as DXF, ITR 2.5 and KML, and loading a 10^5-entity background DXF.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <filesystem>
#include <random>
#include <string>

#include "adjust/wgseov.h"
#include "cad/grafika_dxf.h"
#include "cad/grafika_itr.h"
#include "cad/grafika_kml.h"
#include "cad/planview.h"
#include "common/atomicfile.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/options.h"
#include "jengine/jengine.h"
#include "kvvetulet/kvvetulet.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

TKoord P(double y, double x) {
  TKoord p;
  p.Y = y;
  p.X = x;
  return p;
}

// 10^5 points over 2 km; the drawing: 7000 lines, 6000 symbols near points, 6000 labels.
TPlanView& Drawing() {
  static TPlanView* plan = [] {
    Options.GraphScale = 1;
    Munkater.Nev = "bench";
    Munkater.Vetulet = 0;
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> dy(650000, 652000), dx(240000, 242000);
    TKoords pts(100000);
    for (size_t i = 0; i < pts.size(); ++i) {
      pts[i].Psz = std::to_string(i + 1);
      pts[i].Y = dy(rng);
      pts[i].X = dx(rng);
    }
    KoordList.Assign(pts);
    auto* p = new TPlanView;
    p->ObjectLimit = 1000000;
    p->SetupLayers();
    for (int i = 0; i < 7000; ++i) p->AddLine(P(dy(rng), dx(rng)), P(dy(rng), dx(rng)), 4);
    for (int i = 0; i < 6000; ++i) {
      const TKoord& k = pts[static_cast<size_t>(i * 16)];
      p->AddBlock(i % 5 ? "rpt" : "apt", P(k.Y + 0.05, k.X - 0.05), 0, i % 5 ? 1 : 0);
      p->AddVectText(k.Psz, k, 0, 1.5, 0.3, cad::jhLeft, cad::jvBottom, i % 5 ? 1 : 0);
    }
    return p;
  }();
  return *plan;
}

void Nearest(TKoord& p, double y, double x) { FindNearestPoint(p, y, x); }

void BM_DxfExport(benchmark::State& state) {
  TPlanView& plan = Drawing();
  for (auto _ : state) benchmark::DoNotOptimize(BuildDxf(plan.CAD, {1, Nearest}).size());
  state.counters["objects"] = plan.CAD.ObjectsCount();
}
BENCHMARK(BM_DxfExport)->Unit(benchmark::kMillisecond);

void BM_ItrExport(benchmark::State& state) {
  TPlanView& plan = Drawing();
  TItrMapping m;
  m.DefaultMapping();
  for (auto _ : state) benchmark::DoNotOptimize(BuildItr25(plan.CAD, m, {Nearest, {}}).size());
}
BENCHMARK(BM_ItrExport)->Unit(benchmark::kMillisecond);

// Every line end and symbol through its own automatic set from a 1300-point table.
void BM_KmlExport(benchmark::State& state) {
  TPlanView& plan = Drawing();
  TWgsEovTable table;
  for (int i = 0; i < 1300; ++i) {
    TWgsEovBuiltinPoint b;
    b.Y = 420000 + 12000 * (i % 50);
    b.X = 40000 + 12000 * (i / 50);
    b.H = 100 + 80 * ((i * 7) % 10);
    EovToGrs(b.Y, b.X, b.H, &b.Xw, &b.Yw, &b.Zw);
    b.Xw += 52.7;
    table.push_back(b);
  }
  jengine::TJDLLServer j;
  j.Connect();
  TKmlEnv env;
  env.IconServer = "http://maps.google.com";
  env.Nearest = Nearest;
  env.ToWgs = [&](double y, double x, double& lat, double& lon) {
    double phi, lam;
    if (!EovToWgsLatLon(j, table, y, x, phi, lam)) return false;
    lat = phi * 180 / M_PI;
    lon = lam * 180 / M_PI;
    return true;
  };
  for (auto _ : state) benchmark::DoNotOptimize(BuildGrafikaKml(plan.CAD, env).size());
}
BENCHMARK(BM_KmlExport)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoadBackground(benchmark::State& state) {
  const fs::path f = fs::temp_directory_path() / "kv_bench_background.dxf";
  std::string s = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n";
  for (int l = 0; l < 10; ++l) s += "0\nLAYER\n2\nL" + std::to_string(l) + "\n70\n0\n62\n" + std::to_string(l + 1) + "\n";
  s += "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> d(0, 2000);
  for (int i = 0; i < 100000; ++i) {
    const std::string layer = "L" + std::to_string(i % 10);
    if (i % 4 == 3)
      s += "0\nTEXT\n8\n" + layer + "\n10\n" + std::to_string(d(rng)) + "\n20\n" + std::to_string(d(rng)) +
           "\n40\n1.5\n1\nszöveg\n";
    else
      s += "0\nLINE\n8\n" + layer + "\n10\n" + std::to_string(d(rng)) + "\n20\n" + std::to_string(d(rng)) + "\n11\n" +
           std::to_string(d(rng)) + "\n21\n" + std::to_string(d(rng)) + "\n";
  }
  s += "0\nENDSEC\n0\nEOF\n";
  WriteFileAtomic(f, s);
  for (auto _ : state) {
    cad::TDrawing d;
    TBackgroundLayers layers;
    int32_t id = 0;
    const TDxfImportResult r = ImportDxf(f, d, layers, id);
    if (!r.Error.empty() || r.Entities != 100000) state.SkipWithError("not read");
  }
  fs::remove(f);
}
BENCHMARK(BM_LoadBackground)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  ScriptedUiPort port;
  UiPortScope scope(port);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
