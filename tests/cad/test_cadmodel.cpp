// The drawing model without a window: placement of symbols, extents, the spatial index, the
// pick aperture and object ids.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <random>

#include "cad/cadmodel.h"
#include "cad/cadpaint.h"
#include "cad/resources.h"

using namespace kv::cad;

namespace {

constexpr double kPi = M_PI;

void ExpectNear(TPoint2D a, TPoint2D b, double tol = 1e-9) {
  EXPECT_NEAR(a.X, b.X, tol);
  EXPECT_NEAR(a.Y, b.Y, tol);
}

TSourceBlock Arrow() {
  TSourceBlock b;
  b.Name = "arrow";
  b.AddLine({0, 0}, {1, 0});  // along +x
  return b;
}

}  // namespace

TEST(CadTransform, SymbolAlongXTurnedOntoBearing) {
  // A bearing b (clockwise from north) becomes the rotation pi/2 - b: the symbol's +x then
  // points along the sight, (sin b, cos b) in drawing x (east) and y (north).
  for (double deg : {0.0, 30.0, 90.0, 135.0, 180.0, 270.0, 333.0}) {
    const double b = deg * kPi / 180;
    const TTransform2D t = TTransform2D::Place(kPi / 2 - b, 2.0, {10, 20});
    ExpectNear(t.Apply({0, 0}), {10, 20});
    ExpectNear(t.Apply({1, 0}), {10 + 2 * std::sin(b), 20 + 2 * std::cos(b)});
    // Counter-clockwise: the symbol's +y lies to the left of the sight.
    ExpectNear(t.Apply({0, 1}), {10 - 2 * std::cos(b), 20 + 2 * std::sin(b)});
  }
}

TEST(CadDrawing, BlocksPlacedScaledAndBounded) {
  TDrawing d;
  TSourceBlock tri;
  tri.Name = "apt";
  tri.AddPolyline({{-0.866, -0.5}, {0.866, -0.5}, {0, 1}, {-0.866, -0.5}});
  d.DefineBlock(tri);
  TSourceBlock circle;
  circle.Name = "rpt";
  circle.AddCircle({0, 0}, 0.5);
  d.DefineBlock(circle);

  EXPECT_EQ(d.AddBlockRef(1, "nincs", {0, 0}, 0, 1), -1);
  EXPECT_EQ(d.ObjectsCount(), 0);

  d.CurrentLayer = 3;
  const int32_t a = d.AddBlockRef(7, "apt", {100, 200}, 0, 0.25);
  const int32_t b = d.AddBlockRef(8, "apt", {100, 200}, 0, 100);
  const TObject& oa = d.Objects()[static_cast<size_t>(a)];
  const TObject& ob = d.Objects()[static_cast<size_t>(b)];
  EXPECT_EQ(oa.Layer, 3);
  EXPECT_NEAR(oa.Box.Width(), 0.25 * 1.732, 1e-9);
  EXPECT_NEAR(ob.Box.Width() / oa.Box.Width(), 400, 1e-9);
  EXPECT_NEAR(ob.Box.Top, 200 + 100, 1e-9);

  // Turned by a quarter, the triangle's tip points to -x.
  const int32_t c = d.AddBlockRef(9, "apt", {0, 0}, kPi / 2, 1);
  EXPECT_NEAR(d.Objects()[static_cast<size_t>(c)].Box.Left, -1, 1e-9);

  d.AddBlockRef(10, "rpt", {-50, -60}, 0, 2);
  const TRect2D e = d.Extents();
  EXPECT_NEAR(e.Left, -51, 1e-9);
  EXPECT_NEAR(e.Bottom, -61, 1e-9);
  EXPECT_NEAR(e.Right, 100 + 86.6, 1e-9);
  EXPECT_NEAR(e.Top, 300, 1e-9);
}

TEST(CadDrawing, IdsFindDeleteAndClearKeepBlocks) {
  TDrawing d;
  d.DefineBlock(Arrow());
  d.AddLine(5, {0, 0}, {1, 1});
  d.AddLine(6, {0, 0}, {2, 2});
  d.AddLine(5, {0, 0}, {3, 3});  // ids are the caller's and may repeat
  EXPECT_EQ(d.ObjectsCount(), 3);
  ASSERT_TRUE(d.FindObject(5));
  EXPECT_EQ(d.FindObject(5)->Points[1], (TPoint2D{1, 1}));  // the first of that id
  EXPECT_FALSE(d.FindObject(4));
  EXPECT_TRUE(d.DeleteObject(5));
  EXPECT_FALSE(d.DeleteObject(5));
  EXPECT_EQ(d.ObjectsCount(), 1);
  EXPECT_FALSE(d.FindObject(5));
  EXPECT_EQ(d.FindObject(6)->Points[1], (TPoint2D{2, 2}));
  const TRect2D e = d.Extents();
  EXPECT_DOUBLE_EQ(e.Right, 2);
  d.Clear();
  EXPECT_EQ(d.ObjectsCount(), 0);
  EXPECT_FALSE(d.Extents().Valid());
  EXPECT_EQ(d.FindBlock("arrow"), 0);
}

// Ids in increasing order (as the plan view and a background file hand them out) are looked up
// without a map; one out of order turns the map on, and lookups must agree either way.
TEST(CadDrawing, IdsInOrderThenOutOfOrder) {
  TDrawing d;
  for (int i = 0; i < 6; ++i) d.AddLine(10 + i / 2, {0, 0}, {double(i), 1});  // ids 10 10 11 11 12 12
  EXPECT_TRUE(d.DeleteObject(11));
  EXPECT_FALSE(d.DeleteObject(11));
  EXPECT_FALSE(d.FindObject(11));
  EXPECT_EQ(d.FindObject(12)->Points[1].X, 4);
  EXPECT_FALSE(d.FindObject(9));
  EXPECT_FALSE(d.FindObject(13));
  EXPECT_TRUE(d.DeleteObject(12));  // the tail goes: the next id may be lower than any dropped
  d.AddLine(11, {0, 0}, {7, 1});
  EXPECT_EQ(d.FindObject(11)->Points[1].X, 7);
  d.AddLine(3, {0, 0}, {8, 1});  // out of order
  EXPECT_EQ(d.FindObject(3)->Points[1].X, 8);
  EXPECT_EQ(d.FindObject(10)->Points[1].X, 0);
  EXPECT_EQ(d.FindObjectIndex(11), 2);
  EXPECT_TRUE(d.DeleteObject(10));
  EXPECT_FALSE(d.FindObject(10));
  EXPECT_EQ(d.ObjectsCount(), 2);
  d.Clear();
  d.AddLine(2, {0, 0}, {1, 1});
  d.AddLine(1, {0, 0}, {2, 2});
  EXPECT_EQ(d.FindObject(1)->Points[1].X, 2);
  EXPECT_EQ(d.FindObject(2)->Points[1].X, 1);
}

// Lines and polylines hold no rare fields; texts, curves and inserts do. Each object reads back
// with the fields it was given, through edits that add rare fields to a line, change a text in
// place, delete the last objects and add others in their place, and after Clear.
TEST(CadDrawing, RareFieldsReadBackAsGivenThroughEdits) {
  TDrawing d;
  d.DefineBlock(Arrow());
  const TTransform2D mirror{-2, 0, 0, 0.5, 100, 200};
  auto expectText = [](const TObject& o, const std::string& text, double height, double rotation) {
    EXPECT_EQ(o.Text, text);
    EXPECT_DOUBLE_EQ(o.Height, height);
    EXPECT_DOUBLE_EQ(o.Rotation, rotation);
  };
  auto build = [&] {
    d.CurrentLayer = 3;
    d.AddLine(1, {0, 0}, {10, 5});
    d.CurrentLayer = 4;
    const int32_t t = d.AddText(2, "Kőház", {1, 1}, {9, 3}, 2, "Courier");
    d.SetAnchor(t, {0.5, 0.5});
    d.AddArc(3, {50, 50}, 5, 0, kPi / 2);
    d.AddPolyline(4, {{0, 0}, {1, 2}, {3, 1}}, true);
    d.AddBlockRef(5, "arrow", mirror);
    d.AddVectText(6, "12.5", 2, 1.5, 0.25, jhCenter, jvBottom, {20, 30});
    d.AddEllipse(7, {-10, -10}, {4, 0}, 0.5, 0, kPi);
  };
  build();
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    ASSERT_EQ(d.Objects().size(), 7u);
    const TObject line = d.Objects()[0];
    EXPECT_EQ(line.Id, 1);
    EXPECT_EQ(line.Layer, 3);
    EXPECT_EQ(line.Kind, TObjKind::Line);
    EXPECT_EQ(line.Points, (std::vector<TPoint2D>{{0, 0}, {10, 5}}));
    EXPECT_EQ(line.Text, "");
    EXPECT_FALSE(line.Anchored);
    EXPECT_EQ(line.Block, -1);
    const TObject text = d.Objects()[1];
    EXPECT_EQ(text.Layer, 4);
    expectText(text, "Kőház", 2, 0);
    EXPECT_EQ(text.FontName, "Courier");
    EXPECT_TRUE(text.Anchored);
    EXPECT_EQ(text.Anchor, (TPoint2D{0.5, 0.5}));
    EXPECT_EQ(text.Points, (std::vector<TPoint2D>{{1, 1}, {9, 3}}));
    const TObject arc = d.Objects()[2];
    EXPECT_EQ(arc.Origin, (TPoint2D{50, 50}));
    EXPECT_DOUBLE_EQ(arc.Radius, 5);
    EXPECT_DOUBLE_EQ(arc.EndAngle, kPi / 2);
    ExpectNear(arc.Points.front(), {55, 50});
    ExpectNear(arc.Points.back(), {50, 55});
    const TObject poly = d.Objects()[3];
    EXPECT_EQ(poly.Kind, TObjKind::Polygon);
    EXPECT_EQ(poly.Points, (std::vector<TPoint2D>{{0, 0}, {1, 2}, {3, 1}}));
    EXPECT_EQ(poly.Text, "");
    const TObject ins = d.Objects()[4];
    EXPECT_TRUE(ins.Affine);
    EXPECT_EQ(ins.Block, 0);
    ExpectNear(ins.Placement().Apply({1, 0}), {98, 200});  // mirrored, twice as long
    // The arrow from (0, 0) to (1, 0) lies from x 98 to 100.
    EXPECT_DOUBLE_EQ(ins.Box.Left, 98);
    EXPECT_DOUBLE_EQ(ins.Box.Right, 100);
    const TObject vt = d.Objects()[5];
    expectText(vt, "12.5", 1.5, 0.25);
    EXPECT_EQ(vt.FontNo, 2);
    EXPECT_EQ(vt.HorzJust, jhCenter);
    EXPECT_EQ(vt.VertJust, jvBottom);
    EXPECT_EQ(vt.Origin, (TPoint2D{20, 30}));
    const TObject el = d.Objects()[6];
    EXPECT_EQ(el.MajorAxis, (TPoint2D{4, 0}));
    EXPECT_DOUBLE_EQ(el.Ratio, 0.5);
    ExpectNear(el.Points.front(), {-6, -10});
    ExpectNear(el.Points.back(), {-14, -10});
  };
  check("as added");

  // A line given rare fields, a text edited, and back: the neighbours keep theirs.
  TObject line = d.Objects()[0];
  line.Highlight = true;
  line.Anchored = true;
  line.Anchor = {7, 7};
  line.Points = {{0, 0}, {5, 5}, {10, 5}};  // more points than it had
  d.Replace(0, line);
  TObject text = d.Objects()[1];
  text.Text = "Kőház és kút";
  text.Height = 3;
  d.Replace(1, text);
  EXPECT_EQ(d.Objects()[0].Anchor, (TPoint2D{7, 7}));
  EXPECT_EQ(d.Objects()[0].Points.size(), 3u);
  EXPECT_TRUE(d.Objects()[0].Highlight);
  expectText(d.Objects()[1], "Kőház és kút", 3, 0);
  EXPECT_DOUBLE_EQ(d.Objects()[1].Box.Top, 1 + 3) << "the text's bounds follow its new height";
  d.Replace(0, d.Objects()[0]);  // a copy written back unchanged changes nothing
  EXPECT_EQ(d.Objects()[0].Points.size(), 3u);
  line.Highlight = line.Anchored = false;
  line.Points = {{0, 0}, {10, 5}};
  d.Replace(0, line);
  text.Text = "Kőház";
  text.Height = 2;
  d.Replace(1, text);
  check("edited and edited back");

  // The last objects deleted and others added: the new ones hold their own fields.
  EXPECT_TRUE(d.DeleteObject(7));
  EXPECT_TRUE(d.DeleteObject(6));
  d.CurrentLayer = 9;
  d.AddLine(8, {1, 1}, {2, 2});
  d.AddVectText(9, "Kút", 1, 4, 0.5, jhRight, jvTop, {3, 3});
  ASSERT_EQ(d.Objects().size(), 7u);
  EXPECT_EQ(d.Objects()[5].Points, (std::vector<TPoint2D>{{1, 1}, {2, 2}}));
  EXPECT_EQ(d.Objects()[5].Text, "");
  expectText(d.Objects()[6], "Kút", 4, 0.5);
  EXPECT_EQ(d.Objects()[6].HorzJust, jhRight);
  EXPECT_EQ(d.Objects()[4].Block, 0);
  EXPECT_EQ(d.Objects()[1].Text, "Kőház");

  d.Clear();
  build();
  check("after Clear");
}

TEST(CadDrawing, QueryMatchesAPlainScan) {
  TDrawing d;
  d.DefineBlock(Arrow());
  std::mt19937 rng(42);
  std::uniform_real_distribution<double> pos(0, 1000), len(0, 30);
  for (int i = 0; i < 3000; ++i) {
    d.CurrentLayer = static_cast<uint8_t>(i % 4);
    const TPoint2D p{pos(rng), pos(rng)};
    if (i % 3 == 0)
      d.AddLine(i, p, {p.X + len(rng), p.Y - len(rng)});
    else if (i % 3 == 1)
      d.AddBlockRef(i, "arrow", p, pos(rng), 5);
    else
      d.AddVectText(i, "12345", 0, 3, pos(rng), jhCenter, jvCenter, p);
  }
  d.AddLine(-1, {-500, -500}, {1500, 1500});  // spans the whole grid
  d.DeleteObject(10);
  d.Layers[2].Visible = false;
  // Small views are answered from the cells, views over much of the drawing by one pass.
  for (int q = 0; q < 60; ++q) {
    const double x = pos(rng), y = pos(rng), w = q % 4 ? len(rng) * 5 : 300 + len(rng) * 40;
    const TRect2D r = q == 0 ? TRect2D{-600, -600, 1600, 1600} : TRect2D{x - w / 3, y, x + w, y + w / 2};
    std::vector<int32_t> got, want;
    d.Query(r, got);
    for (size_t i = 0; i < d.Objects().size(); ++i) {
      const TObject& o = d.Objects()[i];
      if (!o.Deleted && d.Layers[o.Layer].Visible && o.Box.Intersects(r)) want.push_back(static_cast<int32_t>(i));
    }
    EXPECT_EQ(got, want);
  }
}

TEST(CadDrawing, PickWithinAperture) {
  // 10 pixels a metre: the 5-pixel aperture is half a metre.
  TViewport vp;
  vp.PixelsPerUnit = 10;
  const double ap = 5 / vp.PixelsPerUnit;
  TDrawing d;
  d.DefineBlock(Arrow());
  d.CurrentLayer = 1;
  const int32_t line = d.AddLine(1, {0, 0}, {10, 0});
  const int32_t sym = d.AddBlockRef(2, "arrow", {20, 0}, 0, 1);
  const struct {
    TPoint2D at;
    int32_t want;
  } cases[] = {
      {{5, 0.4}, line},  {{5, -0.5}, line},  {{5, 0.6}, -1},  {{-0.4, 0.3}, line}, {{10.6, 0}, -1},
      {{20.5, 0.2}, sym}, {{19.6, 0}, sym},  {{22, 0}, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(d.Pick(c.at, ap), c.want) << c.at.X << "," << c.at.Y;
  // The nearer of two wins; at equal distance the one drawn later.
  const int32_t line2 = d.AddLine(3, {0, 0.3}, {10, 0.3});
  EXPECT_EQ(d.Pick({5, 0.1}, ap), line);
  EXPECT_EQ(d.Pick({5, 0.15}, ap), line2);
  // Hidden layers and deleted objects are not picked.
  d.Layers[1].Visible = false;
  EXPECT_EQ(d.Pick({5, 0}, ap), -1);
  d.Layers[1].Visible = true;
  d.DeleteObject(1);
  d.DeleteObject(3);
  EXPECT_EQ(d.Pick({5, 0}, ap), -1);
}

TEST(CadViewport, ZoomPanAndScreenMapping) {
  TViewport vp;
  vp.Width = 200;
  vp.Height = 100;
  vp.ZoomTo({0, 0, 100, 100});  // the height limits
  EXPECT_NEAR(vp.PixelsPerUnit, 100 / 105.0, 1e-12);
  const TPoint2D c = vp.ToScreen({50, 50});
  EXPECT_DOUBLE_EQ(c.X, 100);
  EXPECT_DOUBLE_EQ(c.Y, 50);
  // y grows upwards on paper, downwards on the screen.
  EXPECT_LT(vp.ToScreen({50, 60}).Y, 50);
  ExpectNear(vp.ToDrawing(vp.ToScreen({12, 34}).X, vp.ToScreen({12, 34}).Y), {12, 34}, 1e-9);
  // Zooming at a screen point keeps the drawing point under it.
  const TPoint2D under = vp.ToDrawing(30, 70);
  vp.ZoomAt(1.5, 30, 70);
  ExpectNear(vp.ToDrawing(30, 70), under, 1e-9);
  vp.CenterOn({1000, 2000});
  const double ppu = vp.PixelsPerUnit;
  vp.PanPixels(10, -20);
  ExpectNear(vp.Center, {1000 - 10 / ppu, 2000 - 20 / ppu}, 1e-9);
}

TEST(CadPaint, ObjectsOfVisibleLayersArePaintedInTheirColours) {
  TDrawing d;
  d.CurrentLayer = 4;
  d.Layers[4].PenColor = clRed;
  d.Layers[4].PenWidth = 3;
  d.AddLine(1, {0, 50}, {100, 50});
  d.CurrentLayer = 5;
  d.Layers[5].PenColor = clBlue;
  d.AddLine(2, {50, 0}, {50, 100});
  TViewport vp;
  vp.Width = vp.Height = 101;
  vp.Center = {50, 50};
  vp.PixelsPerUnit = 1;
  TPaintSettings s;
  s.ShowGrid = false;
  TFontTable fonts;
  auto render = [&] {
    QImage img(vp.Width, vp.Height, QImage::Format_RGB32);
    QPainter p(&img);
    PaintDrawing(p, d, vp, s, fonts);
    return img;
  };
  QImage img = render();
  EXPECT_EQ(img.pixelColor(20, 50), QColor(255, 0, 0));  // BGR settings colour as red
  EXPECT_EQ(img.pixelColor(50, 20), QColor(0, 0, 255));
  EXPECT_EQ(img.pixelColor(20, 20), QColor(0, 0, 0));
  d.Layers[4].Visible = false;
  img = render();
  EXPECT_EQ(img.pixelColor(20, 50), QColor(0, 0, 0));
}

// Zoomed out beyond the drawing scale, a symbol keeps its size on the screen about its origin
// and a point's label about its point, while the drawing itself shrinks; closer in, both follow
// the zoom.
TEST(CadPaint, SymbolsAndLabelsKeepTheirDrawingScaleSize) {
  TDrawing d;
  TSourceBlock sq;
  sq.Name = "sq";
  sq.AddPolyline({{-0.5, -0.5}, {0.5, -0.5}, {0.5, 0.5}, {-0.5, 0.5}, {-0.5, -0.5}});
  sq.ComputeBox();
  d.DefineBlock(sq);
  d.Layers[0].PenColor = clWhite;
  d.AddBlockRef(1, "sq", {0, 0}, 0, 2);  // 2 units wide
  // A label from 1 unit right of the point, 4 units high.
  const int32_t t = d.AddText(2, "W", {1, 0}, {20, 4}, 4, "");
  d.SetAnchor(t, {0, 0});
  TPaintSettings s;
  s.ShowGrid = false;
  TFontTable fonts;
  // Columns holding a lit pixel, from the left edge.
  auto litColumns = [&](double ppu, double minPpu) {
    TViewport vp;
    vp.Width = vp.Height = 201;
    vp.Center = {0, 0};
    vp.PixelsPerUnit = ppu;
    vp.MinSymbolPixelsPerUnit = minPpu;
    QImage img(vp.Width, vp.Height, QImage::Format_RGB32);
    {
      QPainter p(&img);
      PaintDrawing(p, d, vp, s, fonts);
    }
    std::vector<int> cols;
    for (int x = 0; x < img.width(); ++x)
      for (int y = 0; y < img.height(); ++y)
        if (img.pixelColor(x, y) != QColor(0, 0, 0)) {
          cols.push_back(x);
          break;
        }
    return cols;
  };
  // 0.01 px a unit, kept at 5: the square is 10 px wide around the centre column 100 and the
  // label starts 5 px right of the point.
  const std::vector<int> far = litColumns(0.01, 5);
  ASSERT_FALSE(far.empty());
  EXPECT_NEAR(far.front(), 95, 1);
  EXPECT_GE(far.back(), 112);  // the label: a "W" 20 px high, from 5 px right of the point
  EXPECT_LE(far.back(), 140);
  // Without the floor the square is a speck and the label too small to draw.
  const std::vector<int> speck = litColumns(0.01, 0);
  ASSERT_FALSE(speck.empty());
  EXPECT_LE(speck.back() - speck.front(), 1);
  // Closer than the floor, the zoom rules: 10 px a unit gives a 20 px square.
  const std::vector<int> near = litColumns(10, 5);
  EXPECT_NEAR(near.front(), 90, 1);
}

TEST(Resources, FontsPresentMissingEmpty) {
  std::string s = "old";
  kv::LoadResourceStream("", "fnt", "romanc", s);
  EXPECT_NE(s.find("family="), std::string::npos);
  for (const char* name : {"monotxt", "tms", "verdana"}) {
    kv::LoadResourceStream("", "fnt", name, s);
    EXPECT_FALSE(s.empty()) << name;
  }
  kv::LoadResourceStream("", "fnt", "nincs", s);
  EXPECT_TRUE(s.empty());
  kv::LoadResourceStream("", "fnt", "../fnt/romanc", s);
  EXPECT_TRUE(s.empty());
}
