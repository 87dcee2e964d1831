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
#include "cad/turnedtext.h"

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
        if (i % 4 == 0) d.SetAnchor(idx, p);
        break;
      case 3:
        idx = d.AddVectText(++id, "12.345", static_cast<uint8_t>(i % 3), 1.5, ang(rng), static_cast<uint8_t>(i % 3),
                            static_cast<uint8_t>((i / 3) % 3), p);
        break;
      case 4: idx = d.AddPolyline(++id, {p, q, {q.X + 3, p.Y}}, true); break;
      default: idx = d.AddPolyline(++id, {p, q, {p.X - 4, q.Y + 2}, {q.X, q.Y + 5}}, false); break;
    }
    if (i % 37 == 0) d.SetHighlight(idx, true);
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

int DifferingPixels(const QImage& a, const QImage& b) {
  int differ = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) differ += a.pixel(x, y) != b.pixel(x, y);
  return differ;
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
    EXPECT_EQ(DifferingPixels(got, want), 0);
    EXPECT_NE(want, QImage());  // something was drawn
  }
  d.Layers[4].Visible = true;
}

// The labels' glyph images are kept from frame to frame: a repaint, a pan by whole pixels, a
// new scale and new colours each give the plain painter's frame, and a repaint rasterises
// nothing new.
TEST(CadPaint, KeptLabelImagesEqualThePlainPainter) {
  TDrawing& d = MixedDrawing();
  TFontTable fonts;
  fonts.Register(1, "family=DejaVu Serif\nhint=serif");
  fonts.Register(2, "family=DejaVu Sans Mono\r\nhint=monospace");
  TPaintSettings s;
  s.ShowGrid = false;
  TViewport vp;
  vp.Width = 640;
  vp.Height = 400;
  vp.ZoomTo(d.Extents());
  vp.Zoom(9);
  vp.Center = {vp.Center.X + 20, vp.Center.Y - 15};
  auto frame = [&](bool reference) {
    QImage img(vp.Width, vp.Height, QImage::Format_RGB32);
    QPainter p(&img);
    if (reference)
      RefPaint(p, d, vp, s, fonts);
    else
      PaintDrawing(p, d, vp, s, fonts);
    return img;
  };
  auto same = [&](const char* what) {
    SCOPED_TRACE(what);
    const QImage want = frame(true);
    EXPECT_EQ(DifferingPixels(frame(false), want), 0);
  };
  same("first frame");
  const size_t kept = fonts.TurnedText().Bytes();
  EXPECT_GT(kept, 0u);  // the labels went through the glyph images
  same("the same view again");
  EXPECT_EQ(fonts.TurnedText().Bytes(), kept);
  for (TPoint2D px : {TPoint2D{17, -9}, TPoint2D{-40, 23}, TPoint2D{1, 0}}) {
    vp.Center = {vp.Center.X + px.X / vp.PixelsPerUnit, vp.Center.Y + px.Y / vp.PixelsPerUnit};
    same("moved by whole pixels");
  }
  vp.Zoom(1.3);
  same("a new scale");
  vp.Zoom(1 / 1.3);
  same("back at the old scale");
  const TColor before = d.Layers[3].PenColor;
  d.Layers[3].PenColor = 0x40C0F0;
  same("a layer's new colour");
  d.Layers[3].PenColor = before;
  // Labels edited in place: a new text, a new angle.
  std::vector<std::pair<std::string, double>> labels;
  for (size_t i = 0; i < d.Objects().size(); ++i) {
    TObject o = d.Objects()[i];
    if (o.Kind != TObjKind::VectText) continue;
    labels.emplace_back(o.Text, o.Rotation);
    o.Text = i % 2 ? "7.5" : "123.456";
    o.Rotation += i % 3 ? 0.25 : 0;
    d.Replace(static_cast<int32_t>(i), o);
  }
  same("labels edited");
  for (size_t i = 0, k = 0; i < d.Objects().size(); ++i) {
    TObject o = d.Objects()[i];
    if (o.Kind != TObjKind::VectText) continue;
    std::tie(o.Text, o.Rotation) = labels[k++];
    d.Replace(static_cast<int32_t>(i), o);
  }
  same("labels as they were");
  fonts.DropTextCache();
  same("after dropping the kept images");
}

// A frame's missing glyphs rasterised on worker threads give the frame rasterised on the
// painting thread alone, and both give drawText's: labels repeated at one angle and spacing
// (whose glyphs are rasterised once), the same text at other angles, distinct texts, three
// faces, two colours and a highlight, at two scales.
TEST(CadPaint, LabelsRasterisedOnWorkersEqualThoseOfOneThread) {
  TDrawing d;
  d.Layers[0].PenColor = clYellow;
  d.Layers[1].PenColor = 0x40C0F0;
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> ux(0, 200), uy(0, 120), ang(0, 6.28);
  int id = 0;
  for (int i = 0; i < 900; ++i) {
    d.CurrentLayer = static_cast<uint8_t>(i % 2);
    const uint8_t font = static_cast<uint8_t>(i % 3);
    int32_t idx;
    if (i % 3 == 0)  // a row of equal labels at one angle, one unit apart
      idx = d.AddVectText(++id, "12.345", font, 1.5, 0.7, jhCenter, jvBottom, {10.0 + (i / 3) % 180, 20.0 + i / 540});
    else if (i % 3 == 1)
      idx = d.AddVectText(++id, "12.345", font, 1.5, ang(rng), jhRight, jvTop, {ux(rng), uy(rng)});
    else
      idx = d.AddVectText(++id, std::to_string(i * 37) + "." + std::to_string(i % 1000), font, 1.5, ang(rng),
                          jhLeft, jvCenter, {ux(rng), uy(rng)});
    if (i % 41 == 0) d.SetHighlight(idx, true);
  }
  TPaintSettings s;
  s.ShowGrid = false;
  for (double zoom : {3.0, 4.5}) {
    SCOPED_TRACE(zoom);
    TViewport vp;
    vp.Width = 640;
    vp.Height = 400;
    vp.ZoomTo(d.Extents());
    vp.Zoom(zoom);
    vp.Center = {vp.Center.X - 40, vp.Center.Y + 10};
    auto render = [&](int threads, size_t* threadedFrames) {
      TFontTable fonts;
      fonts.Register(1, "family=DejaVu Serif\nhint=serif");
      fonts.Register(2, "family=DejaVu Sans Mono\nhint=monospace");
      TTurnedText::SetThreads(threads);
      QImage img(vp.Width, vp.Height, QImage::Format_RGB32);
      QPainter p(&img);
      if (threads == 0)
        RefPaint(p, d, vp, s, fonts);
      else
        PaintDrawing(p, d, vp, s, fonts);
      TTurnedText::SetThreads(0);
      if (threadedFrames) *threadedFrames = fonts.TurnedText().ThreadedFrames();
      return img;
    };
    size_t serialThreaded = 1, checkedThreaded = 0, workersThreaded = 0;
    const QImage one = render(1, &serialThreaded), want = render(0, nullptr);
    // The first frame of a font on workers waits for them and checks them; later ones are drawn
    // while the workers finish.
    const QImage checked = render(4, &checkedThreaded), four = render(4, &workersThreaded);
    EXPECT_EQ(serialThreaded, 0u);
    EXPECT_EQ(checkedThreaded, 1u);  // the workers did rasterise it
    EXPECT_EQ(workersThreaded, 1u);
    EXPECT_EQ(DifferingPixels(checked, one), 0);
    EXPECT_EQ(DifferingPixels(four, one), 0);
    EXPECT_EQ(DifferingPixels(one, want), 0);
  }
}

// A label from glyph images is drawText's label, pixel for pixel: faces, sizes, alignments,
// angles (mirrored too), sub-pixel positions, labels over the image's edges and over each other.
TEST(TurnedText, DrawsWhatDrawTextDraws) {
  const char* faces[] = {"Sans Serif", "DejaVu Serif", "DejaVu Sans Mono", "Liberation Sans"};
  const char* texts[] = {"12.345", "(123.45)    ", "KŐ-17", "Árvíztűrő", "0.001", "W", "1-"};
  const int horz[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
  const int vert[] = {Qt::AlignTop, Qt::AlignBottom, Qt::AlignVCenter};
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0, 1);
  TTurnedText turned;
  QImage want(240, 160, QImage::Format_RGB32);
  want.fill(QColor(40, 90, 140));
  QImage got = want;
  QPainter pw(&want), pg(&got);
  for (int i = 0; i < 120; ++i) {
    QFont f(faces[i % 4]);
    f.setPixelSize(4 + i % 37);
    const int flags = horz[i % 3] | vert[(i / 3) % 3];
    const QString text = QString::fromUtf8(texts[i % 7]);
    QTransform m = QTransform().translate(-20 + 280 * u(rng), -20 + 200 * u(rng)).rotate(360 * u(rng));
    if (i % 10 == 0) m.scale(1, -1);
    const QColor ink = QColor::fromHsv(i * 37 % 360, 200, 255);
    pw.setWorldTransform(m);
    pw.setFont(f);
    pw.setPen(ink);
    pw.drawText(TTurnedText::Box(flags), flags | Qt::TextDontClip, text);
    pg.setPen(ink);
    EXPECT_TRUE(turned.Draw(pg, m, f, text.toStdString(), flags)) << faces[i % 4] << " " << f.pixelSize();
  }
  turned.EndFrame();
  pw.end();
  pg.end();
  EXPECT_EQ(DifferingPixels(got, want), 0);
}

// A label of more glyphs than one scratch run holds (its images rasterised a few rows of cells
// at a time, in place of one scratch image of hundreds of megabytes) is drawText's label too.
TEST(TurnedText, LongLabelDrawsWhatDrawTextDraws) {
  QString text;
  while (text.size() < 1500) text += QString::fromUtf8("Árvíztűrő 12.345 KŐ-17 ");
  QFont f("DejaVu Sans");
  f.setPixelSize(40);
  const QTransform m = QTransform().translate(30.4, 250.7).rotate(-23);
  const QColor ink(250, 210, 40);
  QImage want(400, 300, QImage::Format_RGB32);
  want.fill(QColor(20, 30, 60));
  const QImage ground = want;
  QImage got = want;
  {
    QPainter pw(&want);
    pw.setWorldTransform(m);
    pw.setFont(f);
    pw.setPen(ink);
    pw.drawText(TTurnedText::Box(Qt::AlignLeft | Qt::AlignBottom), Qt::AlignLeft | Qt::AlignBottom | Qt::TextDontClip,
                text);
  }
  TTurnedText turned;
  {
    QPainter pg(&got);
    pg.setPen(ink);
    EXPECT_TRUE(turned.Draw(pg, m, f, text.toStdString(), Qt::AlignLeft | Qt::AlignBottom));
    turned.EndFrame();
  }
  EXPECT_EQ(DifferingPixels(got, want), 0);
  EXPECT_NE(got, ground);
}

// The painters the glyph images cannot serve (a clip, a scaled transform, an image with
// transparency) are painted the plain way.
TEST(CadPaint, LabelsOnOtherPaintersDrawnPlainly) {
  TDrawing& d = MixedDrawing();
  TFontTable fonts;
  TPaintSettings s;
  s.ShowGrid = false;
  TViewport vp;
  vp.Width = 320;
  vp.Height = 200;
  vp.ZoomTo(d.Extents());
  vp.Zoom(12);
  struct TCase {
    const char* name;
    QImage::Format format;
    bool clip, scale;
  };
  for (const TCase& c : {TCase{"clipped", QImage::Format_RGB32, true, false},
                         TCase{"scaled", QImage::Format_RGB32, false, true},
                         TCase{"transparent image", QImage::Format_ARGB32_Premultiplied, false, false}}) {
    SCOPED_TRACE(c.name);
    auto render = [&](bool reference) {
      QImage img(vp.Width, vp.Height, c.format);
      img.fill(Qt::transparent);
      QPainter p(&img);
      if (c.clip) p.setClipRect(QRect(30, 20, 200, 120));
      if (c.scale) p.scale(1.25, 1.25);
      EXPECT_EQ(TTurnedText::Usable(p), false);
      if (reference)
        RefPaint(p, d, vp, s, fonts);
      else
        PaintDrawing(p, d, vp, s, fonts);
      return img;
    };
    const QImage want = render(true);
    EXPECT_EQ(DifferingPixels(render(false), want), 0);
  }
  EXPECT_EQ(fonts.TurnedText().Bytes(), 0u);
}

}  // namespace

namespace {

// Whether any pixel within one of (x, y) differs from the background.
bool Lit(const QImage& img, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (img.pixel(x + dx, y + dy) != qRgb(0, 0, 0)) return true;
  return false;
}

}  // namespace

// A block's circle in an insert scaled (2, 1) is painted as the 2 x 1 ellipse, not as a circle.
TEST(CadPaint, UnevenlyScaledCircleIsAnEllipse) {
  TDrawing d;
  TSourceBlock ring;
  ring.Name = "kor";
  ring.AddCircle({0, 0}, 10);
  d.DefineBlock(ring);
  d.Layers[0].PenColor = clWhite;
  d.AddBlockRef(1, "kor", TTransform2D{2, 0, 0, 1, 50, 50});
  TViewport vp;
  vp.Width = vp.Height = 200;
  vp.Center = {50, 50};
  vp.PixelsPerUnit = 1;
  TPaintSettings s;
  s.ShowGrid = false;
  TFontTable fonts;
  QImage img(200, 200, QImage::Format_RGB32);
  {
    QPainter p(&img);
    PaintDrawing(p, d, vp, s, fonts);
  }
  // (70, 50) and (30, 50) on the long axis, (50, 60) on the short one: screen y runs down.
  EXPECT_TRUE(Lit(img, 120, 100));
  EXPECT_TRUE(Lit(img, 80, 100));
  EXPECT_TRUE(Lit(img, 100, 90));
  EXPECT_FALSE(Lit(img, 100, 80)) << "a circle of radius 20 would pass here";
  EXPECT_FALSE(Lit(img, 110, 100)) << "nor a circle of radius 10 about the centre";
}

// Symbols smaller than two pixels are the painter's dots in their layer's pen, whether the pen
// lets them be written straight into the image or not, at whole, half and other sub-pixel
// positions, in drawing order with the lines of other layers crossing them, on a painter moved
// by a fraction of a pixel and on an antialiased one.
TEST(CadPaint, DotsOfSmallSymbolsEqualThePlainPainter) {
  TDrawing d;
  TSourceBlock dot;
  dot.Name = "pont";
  dot.AddCircle({0, 0}, 0.4);
  d.DefineBlock(dot);
  const TColor colours[] = {clWhite, clRed, clLime, clYellow};
  for (int l = 0; l < 4; ++l) d.Layers[l].PenColor = colours[l];
  d.Layers[1].PenWidth = 0;
  d.Layers[2].PenStyle = TPenStyle::Dash;  // these two through the painter
  d.Layers[3].PenWidth = 2;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(2, 118);
  int id = 0;
  for (int i = 0; i < 3000; ++i) {
    const double fractions[] = {0, 0.5, 0.25, 0.75, 0.4999999, 0.5000001};
    TPoint2D at{u(rng), u(rng)};
    if (i % 3 == 0) at = {std::floor(at.X) + fractions[i % 6], std::floor(at.Y) + fractions[(i / 6) % 6]};
    d.CurrentLayer = static_cast<uint8_t>(i % 4);
    const int32_t idx = d.AddBlockRef(++id, "pont", at, 0, 1);
    if (i % 29 == 0) d.SetHighlight(idx, true);
    if (i % 5 == 0) {
      d.CurrentLayer = static_cast<uint8_t>((i + 1) % 4);
      d.AddLine(++id, at, {at.X + 3, at.Y - 2});
    }
  }
  TViewport vp;
  vp.Width = vp.Height = 120;
  vp.Center = {60, 60};
  vp.PixelsPerUnit = 1;
  TPaintSettings s;
  s.ShowGrid = false;
  TFontTable fonts;
  struct TCase {
    const char* name;
    QPointF move;
    bool antialiased;
  } cases[] = {{"plain", {0, 0}, false}, {"moved by fractions", {0.5, -0.25}, false}, {"antialiased", {0, 0}, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto render = [&](bool reference) {
      QImage img(vp.Width, vp.Height, QImage::Format_RGB32);
      img.fill(Qt::black);
      QPainter p(&img);
      p.setRenderHint(QPainter::Antialiasing, c.antialiased);
      p.translate(c.move);
      if (reference)
        RefPaint(p, d, vp, s, fonts);
      else
        EXPECT_EQ(PaintDrawing(p, d, vp, s, fonts), d.ObjectsCount());
      return img;
    };
    const QImage want = render(true);
    EXPECT_EQ(DifferingPixels(render(false), want), 0);
  }
}
