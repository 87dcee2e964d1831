// Painting a large drawing: the frame painted through the spatial query, with pens and fonts
// shared, is pixel for pixel the frame of a plain painter that visits every object in drawing
// order with a fresh pen and font each time.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <random>

#include "cad/cadmodel.h"
#include "cad/cadpaint.h"

using namespace kv::cad;

namespace {

// Objects of every kind on several styled layers over 400 x 300 units, some highlighted, some
// deleted, one long line across everything (it lies in many cells of the index).
TDrawing& MixedDrawing() {
  static TDrawing d;
  if (d.ObjectsCount() > 0) return d;
  TSourceBlock cross;
  cross.Name = "cross";
  cross.AddLine({-1, 0}, {1, 0});
  cross.AddLine({0, -1}, {0, 1});
  cross.AddCircle({0, 0}, 0.6);
  d.DefineBlock(cross);
  const TPenStyle styles[] = {TPenStyle::Solid, TPenStyle::Dash, TPenStyle::Dot, TPenStyle::DashDot};
  const TColor colours[] = {clWhite, clRed, clLime, clBlue, clFuchsia, clYellow};
  for (int l = 0; l < 6; ++l) {
    d.Layers[l].PenColor = colours[l];
    d.Layers[l].PenStyle = styles[l % 4];
    d.Layers[l].PenWidth = 1 + l % 2;
  }
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> ux(0, 400), uy(0, 300), ang(0, 6.28), u01(0, 1);
  int id = 0;
  for (int i = 0; i < 1500; ++i) {
    const TPoint2D p{ux(rng), uy(rng)};
    const TPoint2D q{p.X + 8 * std::cos(ang(rng)), p.Y + 8 * std::sin(ang(rng))};
    d.CurrentLayer = static_cast<uint8_t>(i % 6);
    int32_t idx = -1;
    switch (i % 6) {
      case 0: idx = d.AddLine(++id, p, q); break;
      case 1: idx = d.AddBlockRef(++id, "cross", p, ang(rng), 1 + u01(rng)); break;
      case 2:
        idx = d.AddText(++id, std::to_string(i), {p.X + 1, p.Y}, {p.X + 10, p.Y + 2}, 2, i % 12 ? "Arial" : "");
        d.Object(idx).Anchored = i % 4 == 0;
        d.Object(idx).Anchor = p;
        break;
      case 3:
        idx = d.AddVectText(++id, "12.345", static_cast<uint8_t>(i % 3), 1.5, ang(rng), static_cast<uint8_t>(i % 3),
                            static_cast<uint8_t>((i / 3) % 3), p);
        break;
      case 4: idx = d.AddPolyline(++id, {p, q, {q.X + 3, p.Y}}, true); break;
      default: idx = d.AddPolyline(++id, {p, q, {p.X - 4, q.Y + 2}, {q.X, q.Y + 5}}, false); break;
    }
    if (i % 37 == 0) d.Object(idx).Highlight = true;
  }
  for (int i = 0; i < 60; ++i) {  // curves of a background drawing
    d.CurrentLayer = static_cast<uint8_t>(i % 6);
    const TPoint2D c{ux(rng), uy(rng)};
    if (i % 3 == 0) d.AddArc(++id, c, 5 + 10 * u01(rng), ang(rng), ang(rng));
    if (i % 3 == 1) d.AddCircle(++id, c, 2 + 6 * u01(rng));
    if (i % 3 == 2) d.AddEllipse(++id, c, {8 * u01(rng), 4}, 0.4, 0, ang(rng));
  }
  d.CurrentLayer = 2;
  d.AddLine(++id, {-10, -10}, {410, 310});
  for (int gone = 3; gone <= id; gone += 97) d.DeleteObject(gone);
  return d;
}

Qt::PenStyle RefStyle(TPenStyle s) {
  switch (s) {
    case TPenStyle::Dash: return Qt::DashLine;
    case TPenStyle::Dot: return Qt::DotLine;
    case TPenStyle::DashDot: return Qt::DashDotLine;
    default: return Qt::SolidLine;
  }
}

void RefText(QPainter& p, QFont f, const QString& text, QPointF at, double px, double rotation, int flags) {
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(px))));
  p.setFont(f);
  p.save();
  p.translate(at);
  p.rotate(-rotation * 180.0 / M_PI);
  const double big = 100000;
  QRectF r;
  r.setLeft(flags & Qt::AlignRight ? -big : flags & Qt::AlignHCenter ? -big / 2 : 0);
  r.setWidth(big);
  r.setTop(flags & Qt::AlignTop ? 0 : flags & Qt::AlignBottom ? -big : -big / 2);
  r.setHeight(big);
  p.drawText(r, flags | Qt::TextDontClip, text);
  p.restore();
}

// The plain painter: every slot in order, each tested against the view, pen and font made anew.
void RefPaint(QPainter& p, const TDrawing& d, const TViewport& vp, const TPaintSettings& s, const TFontTable& fonts) {
  p.fillRect(QRectF(0, 0, vp.Width, vp.Height), ToQColor(s.Background));
  const double symPpu = std::max(vp.PixelsPerUnit, vp.MinSymbolPixelsPerUnit);
  const double grow = symPpu / vp.PixelsPerUnit;
  const TRect2D view = vp.Visible();
  auto S = [&](TPoint2D q) {
    const TPoint2D r = vp.ToScreen(q);
    return QPointF(r.X, r.Y);
  };
  auto G = [&](QPointF at, TPoint2D q) { return grow == 1 ? S(q) : at + (S(q) - at) * grow; };
  std::vector<QPointF> pts;
  for (const TObject& o : d.Objects()) {
    if (o.Deleted || !d.Layers[o.Layer].Visible || !o.Box.Intersects(view)) continue;
    const TLayer& L = d.Layers[o.Layer];
    QPen pen(ToQColor(o.Highlight ? s.Highlight : L.PenColor), L.PenWidth, RefStyle(L.PenStyle));
    pen.setCosmetic(true);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (o.Kind) {
      case TObjKind::Line: p.drawLine(S(o.Points[0]), S(o.Points[1])); break;
      case TObjKind::Polyline:
      case TObjKind::Polygon:
      case TObjKind::Arc:
      case TObjKind::Circle:
      case TObjKind::Ellipse:
        pts.clear();
        for (TPoint2D q : o.Points) pts.push_back(S(q));
        if (o.Kind == TObjKind::Polygon)
          p.drawPolygon(pts.data(), static_cast<int>(pts.size()));
        else
          p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
        break;
      case TObjKind::Block: {
        if (std::max(o.Box.Width(), o.Box.Height()) * symPpu < 2) {
          p.drawPoint(S(o.Origin));
          break;
        }
        const TTransform2D t = o.Placement();
        const QPointF at = S(o.Origin);
        for (const TBlockElem& e : d.Block(o.Block).Elems) {
          if (e.kind == TBlockElem::Circle) {
            const double r = e.Radius * o.Scale * symPpu;
            p.drawEllipse(G(at, t.Apply(e.Center)), r, r);
          } else {
            pts.clear();
            for (TPoint2D q : e.Points) pts.push_back(G(at, t.Apply(q)));
            p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
          }
        }
        break;
      }
      case TObjKind::Text: {
        const double h = o.Height * symPpu;
        if (h < 3 || o.Points.size() < 2) break;
        const TPoint2D ll{std::min(o.Points[0].X, o.Points[1].X), std::min(o.Points[0].Y, o.Points[1].Y)};
        QFont f(QString::fromStdString(o.FontName.empty() ? "Arial" : o.FontName));
        f.setStyleHint(QFont::SansSerif);
        RefText(p, f, QString::fromStdString(o.Text), o.Anchored ? G(S(o.Anchor), ll) : G(S(ll), ll), h, 0,
                Qt::AlignLeft | Qt::AlignBottom);
        break;
      }
      case TObjKind::VectText: {
        const double h = o.Height * symPpu;
        if (h < 3) break;
        int flags = o.HorzJust == jhRight ? Qt::AlignRight : o.HorzJust == jhCenter ? Qt::AlignHCenter : Qt::AlignLeft;
        flags |= o.VertJust == jvTop ? Qt::AlignTop : o.VertJust == jvBottom ? Qt::AlignBottom : Qt::AlignVCenter;
        RefText(p, fonts.Font(o.FontNo), QString::fromStdString(o.Text), S(o.Origin), h, o.Rotation, flags);
        break;
      }
    }
  }
}

struct TFrame {
  const char* name;
  double zoom;
  TPoint2D shift;     // of the centre, in units
  double minSymPpu;   // symbols kept readable when zoomed out
  bool hideLayer;     // layer 4 switched off
  bool movedPainter;  // the painter already carries a transform of its own
};

TEST(CadPaint, FramesThroughTheIndexEqualThePlainPainter) {
  TDrawing& d = MixedDrawing();
  TFontTable fonts;
  TPaintSettings s;
  s.ShowGrid = false;
  const TFrame frames[] = {
      {"whole drawing", 1, {0, 0}, 0, false, false},
      {"whole drawing, readable symbols", 1, {0, 0}, 6, false, false},
      {"zoomed 1.6: a pass over all slots", 1.6, {20, 10}, 0, false, false},
      {"zoomed 3 off centre: from the cells", 3, {-90, 60}, 0, false, false},
      {"zoomed 12: labels legible", 12, {35, -20}, 0, false, false},
      {"zoomed 12, a hidden layer", 12, {35, -20}, 0, true, false},
      {"zoomed 30 onto an edge", 30, {-200, -150}, 0, false, false},
      {"zoomed 8, painter moved", 8, {10, 10}, 0, false, true},
  };
  for (const TFrame& f : frames) {
    SCOPED_TRACE(f.name);
    d.Layers[4].Visible = !f.hideLayer;
    TViewport vp;
    vp.Width = 640;
    vp.Height = 400;
    vp.ZoomTo(d.Extents());
    vp.Zoom(f.zoom);
    vp.Center = {vp.Center.X + f.shift.X, vp.Center.Y + f.shift.Y};
    vp.MinSymbolPixelsPerUnit = f.minSymPpu;
    auto render = [&](bool reference) {
      QImage img(vp.Width, vp.Height, QImage::Format_RGB32);
      img.fill(Qt::gray);
      QPainter p(&img);
      if (f.movedPainter) p.translate(3, -2);
      if (reference)
        RefPaint(p, d, vp, s, fonts);
      else
        PaintDrawing(p, d, vp, s, fonts);
      // What the caller draws after the drawing lands where it would.
      p.setPen(Qt::cyan);
      p.drawLine(0, 0, 100, 60);
      return img;
    };
    const QImage got = render(false), want = render(true);
    int differ = 0;
    for (int y = 0; y < got.height(); ++y)
      for (int x = 0; x < got.width(); ++x) differ += got.pixel(x, y) != want.pixel(x, y);
    EXPECT_EQ(differ, 0);
    EXPECT_NE(want, QImage());  // something was drawn
  }
  d.Layers[4].Visible = true;
}

}  // namespace
