// The plan view's exports of a full drawing (19000 objects: lines, point symbols on a 10^5-point
// list, labels) as DXF, ITR 2.5 and KML, and loading a 10^5-entity background DXF.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <malloc.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_map>
#include <random>
#include <string>

#include "adjust/wgseov.h"
#include "cad/cadpaint.h"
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

// Takes Y before X, the order the coordinates are passed throughout this program; the other fields
// keep what TKoord's default construction gives them.
TKoord P(double y, double x) {
  TKoord p;
  p.Y = y;
  p.X = x;
  return p;
}

// 10^5 points over 2 km; the drawing: 7000 lines, 6000 symbols near points, 6000 labels.
TPlanView& Drawing() {
  // Built on the first call and shared by the three export benchmarks, so whichever runs first
  // sets the global options and the point list. The fixed seed gives the same drawing in each run.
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
      // Spreads the 6000 symbols over the list: the last index is 5999 * 16 = 95984, still below
      // 100000.
      const TKoord& k = pts[static_cast<size_t>(i * 16)];
      // One in five (i = 0, 5, 10...) is an "apt", the other 4800 are "rpt". The symbol stands
      // 0.05 off in both directions, about 0.07 from its point, so its position never equals the
      // listed one, while the label below is put exactly on it.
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
  // The drawing is fetched before the loop, so building it is not timed. Handing the size to
  // DoNotOptimize keeps the result in use.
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
  // A grid of 50 columns and 26 rows, 12 km apart: i = 1299 gives Y = 420000 + 12000 * 49 =
  // 1008000 and X = 40000 + 12000 * 25 = 340000, so the 2 km drawing lies well inside it.
  for (int i = 0; i < 1300; ++i) {
    TWgsEovBuiltinPoint b;
    b.Y = 420000 + 12000 * (i % 50);
    b.X = 40000 + 12000 * (i / 50);
    // Heights step through ten values from 100 to 820, so neighbours in a row differ: i = 0 gives
    // 100, i = 1 gives 660, i = 2 gives 420.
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
  // Captures j and table by reference, so both must live as long as env is used. On failure lat
  // and lon stay untouched; on success the radians become degrees.
  env.ToWgs = [&](double y, double x, double& lat, double& lon) {
    double phi, lam;
    if (!EovToWgsLatLon(j, table, y, x, phi, lam)) return false;
    lat = phi * 180 / M_PI;
    lon = lam * 180 / M_PI;
    return true;
  };
  for (auto _ : state) benchmark::DoNotOptimize(BuildGrafikaKml(plan.CAD, env).size());
}
// One pass is fixed here, so the reported time is that of a single export and not a mean.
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
    // Every fourth entity is a text: 75000 lines and 25000 texts, 100000 together, the count the
    // loop checks after each import.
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
    // A new drawing in each pass, so nothing piles up; its destruction at the end of the pass is
    // timed too.
    cad::TDrawing d;
    TBackgroundLayers layers;
    int32_t id = 0;
    const TDxfImportResult r = ImportDxf(f, d, layers, id);
    if (!r.Error.empty() || r.Entities != 100000) state.SkipWithError("not read");
  }
  fs::remove(f);
}
BENCHMARK(BM_LoadBackground)->Unit(benchmark::kMillisecond);

// A background of 10^6 lines on 10 layers over 2 km, beside a plain program that reads the same
// DXF text with a group-code loop into flat arrays (points, a layer index an object, layer names
// shared) and paints them with QPainter. Bytes an object are the heap in use after the load less
// the heap before it.
constexpr int kBigLines = 1000000;

// Written once in a process, on first use, and shared by the load and paint benchmarks, so both
// sides read the same bytes.
const fs::path& BigBackground() {
  static const fs::path f = [] {
    const fs::path p = fs::temp_directory_path() / "kv_bench_background_1m.dxf";
    std::string s = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n";
    for (int l = 0; l < 10; ++l) s += "0\nLAYER\n2\nL" + std::to_string(l) + "\n70\n0\n62\n" + std::to_string(l + 1) + "\n";
    s += "0\nENDTAB\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> d(0, 2000), e(-20, 20);
    for (int i = 0; i < kBigLines; ++i) {
      // The start is kept in x and y because the end is an offset from it: lines reach at most 20
      // in each direction, and ends may lie between -20 and 2020.
      const double x = d(rng), y = d(rng);
      s += "0\nLINE\n8\nL" + std::to_string(i % 10) + "\n10\n" + std::to_string(x) + "\n20\n" + std::to_string(y) +
           "\n11\n" + std::to_string(x + e(rng)) + "\n21\n" + std::to_string(y + e(rng)) + "\n";
    }
    s += "0\nENDSEC\n0\nEOF\n";
    WriteFileAtomic(p, s);
    return p;
  }();
  return f;
}

size_t HeapInUse() {
  malloc_trim(0);
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;  // small blocks and the large ones mapped on their own
}

// The anchor's store: both ends of each line in one array, a layer index an object.
struct FlatLines {
  // Four doubles a line, x and y of the start and then of the end: line i owns xy[4 * i] to xy[4 *
  // i + 3] and layer[i]. That is 4 * 8 + 1 = 33 bytes a line once the spare capacity is gone.
  std::vector<double> xy;
  // An index into layers; one byte allows 256 names, and the generated file has ten.
  std::vector<uint8_t> layer;
  std::vector<std::string> layers;
  void Read(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::unordered_map<std::string, uint8_t> names;
    size_t pos = 0;
    // Gives the next line without its '\n' as a view into text, which must therefore outlive it. A
    // last line without '\n' still counts. A '\r' would stay in the view and break the comparison
    // with "LINE", so the input needs bare '\n' ends.
    auto line = [&](std::string_view& out) {
      if (pos >= text.size()) return false;
      size_t e = text.find('\n', pos);
      if (e == std::string::npos) e = text.size();
      out = std::string_view(text).substr(pos, e - pos);
      pos = e + 1;
      return true;
    };
    std::string_view code, value;
    bool inLine = false;
    // Not cleared between entities: a LINE lacking one of its coordinates would take the previous
    // line's, so the input must give all four.
    double v[4] = {};
    uint8_t lay = 0;
    // Stores the entity collected so far. A LINE has no end mark of its own, so it is complete
    // only when the next code 0 or the end of the text comes.
    auto flush = [&] {
      if (!inLine) return;
      xy.insert(xy.end(), v, v + 4);
      layer.push_back(lay);
    };
    while (line(code) && line(value)) {
      // from_chars skips no blanks and leaves c alone when it fails, so a padded code such as "
      // 10" would read as 0 and end the entity; codes must start in the first column.
      int c = 0;
      std::from_chars(code.data(), code.data() + code.size(), c);
      if (c == 0) {
        flush();
        inLine = value == "LINE";
      } else if (inLine && c == 8) {
        // A new name gets the next free index, a known one keeps its own: with L0, L1 and L2 seen,
        // "L3" gets 3.
        auto [it, fresh] = names.try_emplace(std::string(value), static_cast<uint8_t>(layers.size()));
        if (fresh) layers.emplace_back(value);
        lay = it->second;
      } else if (inLine && (c == 10 || c == 20 || c == 11 || c == 21)) {
        std::from_chars(value.data(), value.data() + value.size(), v[c == 10 ? 0 : c == 20 ? 1 : c == 11 ? 2 : 3]);
      }
    }
    // Takes a LINE that runs up to the end of the text. After the closing ENDSEC inLine is false,
    // so nothing is stored twice.
    flush();
    // Growing vectors hold spare capacity, which would otherwise count in the bytes an object.
    xy.shrink_to_fit();
    layer.shrink_to_fit();
  }
};

void BM_LoadBackground1M(benchmark::State& state) {
  const fs::path& f = BigBackground();
  double perObject = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    auto d = std::make_unique<cad::TDrawing>();
    TBackgroundLayers layers;
    int32_t id = 0;
    const TDxfImportResult r = ImportDxf(f, *d, layers, id);
    if (!r.Error.empty() || r.Entities != kBigLines) state.SkipWithError("not read");
    state.PauseTiming();
    std::vector<int32_t> out;
    d->Query(d->Extents(), out);  // the grid index is part of what the view holds
    perObject = static_cast<double>(HeapInUse() - before) / kBigLines;
    // Freed while the clock stands, so the time covers loading alone, and the next pass measures
    // its heap without this drawing.
    d.reset();
    state.ResumeTiming();
  }
  state.counters["bytes/object"] = perObject;
}
BENCHMARK(BM_LoadBackground1M)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadBackground1MAnchor(benchmark::State& state) {
  const fs::path& f = BigBackground();
  double perObject = 0;
  for (auto _ : state) {
    const size_t before = HeapInUse();
    auto lines = std::make_unique<FlatLines>();
    lines->Read(f);
    if (lines->layer.size() != kBigLines) state.SkipWithError("not read");
    state.PauseTiming();
    perObject = static_cast<double>(HeapInUse() - before) / kBigLines;
    lines.reset();
    state.ResumeTiming();
  }
  state.counters["bytes/object"] = perObject;
}
BENCHMARK(BM_LoadBackground1MAnchor)->Unit(benchmark::kMillisecond)->Iterations(3);

// Painting the 10^6 lines at full-HD size: the whole drawing, and zoomed in 8 times.
void PaintBig(benchmark::State& state, double zoom) {
  // Static, so both zooms paint one drawing, imported once before any timed loop.
  static cad::TDrawing d;
  static bool loaded = [] {
    TBackgroundLayers layers;
    int32_t id = 0;
    return ImportDxf(BigBackground(), d, layers, id).Entities == kBigLines;
  }();
  if (!loaded) state.SkipWithError("not read");
  cad::TViewport vp;
  vp.Width = 1920;
  vp.Height = 1080;
  vp.ZoomTo(d.Extents());
  vp.Zoom(zoom);
  QImage img(vp.Width, vp.Height, QImage::Format_RGB32);
  cad::TPaintSettings s;
  // The plain painter draws no grid, so it is left out here as well.
  s.ShowGrid = false;
  cad::TFontTable fonts;
  int painted = 0;
  for (auto _ : state) {
    QPainter p(&img);
    painted = cad::PaintDrawing(p, d, vp, s, fonts);
  }
  state.counters["painted"] = painted;
}

void PaintBigAnchor(benchmark::State& state, double zoom) {
  static FlatLines lines = [] {
    FlatLines l;
    l.Read(BigBackground());
    return l;
  }();
  cad::TViewport vp;
  vp.Width = 1920;
  vp.Height = 1080;
  // FlatLines keeps no extents, so the square the starting points were drawn from stands in for
  // them.
  vp.ZoomTo({0, 0, 2000, 2000});
  vp.Zoom(zoom);
  QImage img(vp.Width, vp.Height, QImage::Format_RGB32);
  const cad::TRect2D vis = vp.Visible();
  std::vector<std::vector<QLineF>> byLayer(lines.layers.size());
  for (auto _ : state) {
    // clear keeps the capacity, so later passes fill the lists without allocating again.
    for (auto& v : byLayer) v.clear();
    for (size_t i = 0; i < lines.layer.size(); ++i) {
      const double* q = &lines.xy[4 * i];
      // Skips a line whose bounding box lies wholly to one side of the view. A slanted line
      // passing just outside a corner is kept: with a view of 900 to 1100 both ways, (890, 1095)
      // to (905, 1110) passes the test, and the painter clips it.
      if (std::max(q[0], q[2]) < vis.Left || std::min(q[0], q[2]) > vis.Right || std::max(q[1], q[3]) < vis.Bottom ||
          std::min(q[1], q[3]) > vis.Top)
        continue;
      const cad::TPoint2D a = vp.ToScreen({q[0], q[1]}), b = vp.ToScreen({q[2], q[3]});
      // Grouped by layer, so a layer costs one pen change and one drawLines call.
      byLayer[lines.layer[i]].emplace_back(a.X, a.Y, b.X, b.Y);
    }
    QPainter p(&img);
    p.fillRect(img.rect(), Qt::black);
    for (size_t l = 0; l < byLayer.size(); ++l) {
      // Hues 36 apart: ten layers reach 9 * 36 = 324, and an eleventh would give 360, beyond the
      // 359 that fromHsv takes.
      p.setPen(QColor::fromHsv(static_cast<int>(l * 36), 255, 255));
      p.drawLines(byLayer[l].data(), static_cast<int>(byLayer[l].size()));
    }
  }
}
void BM_Paint1MZoomAll(benchmark::State& state) { PaintBig(state, 1); }
void BM_Paint1MZoomAllAnchor(benchmark::State& state) { PaintBigAnchor(state, 1); }
void BM_Paint1MZoom8(benchmark::State& state) { PaintBig(state, 8); }
void BM_Paint1MZoom8Anchor(benchmark::State& state) { PaintBigAnchor(state, 8); }
BENCHMARK(BM_Paint1MZoomAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint1MZoomAllAnchor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint1MZoom8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Paint1MZoom8Anchor)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the application object, which picks its platform plugin when constructed;
  // offscreen needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  // Declared before scope, so it is destroyed after it and the scope never outlives its port.
  ScriptedUiPort port;
  UiPortScope scope(port);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
