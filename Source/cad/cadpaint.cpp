#include "cad/cadpaint.h"

#include "cad/turnedtext.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <map>
#include <sstream>
#include <tuple>

namespace kv::cad {

QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

TFontTable::TFontTable() {
  for (QFont& f : fonts_) f = QFont("Sans Serif");
}

void TFontTable::Register(uint8_t no, const std::string& description) {
  QFont f("Sans Serif");
  std::istringstream in(description);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("family=", 0) == 0) f.setFamily(QString::fromStdString(line.substr(7)));
    if (line == "hint=serif") f.setStyleHint(QFont::Serif);
    if (line == "hint=monospace") f.setStyleHint(QFont::Monospace);
    if (line == "hint=sansserif") f.setStyleHint(QFont::SansSerif);
  }
  fonts_[no % fonts_.size()] = f;
  DropTextCache();
}

TTurnedText& TFontTable::TurnedText() const {
  if (!turned_) turned_ = std::make_shared<TTurnedText>();
  return *turned_;
}

void TFontTable::DropTextCache() const { turned_.reset(); }

namespace {

Qt::PenStyle QtStyle(TPenStyle s) {
  switch (s) {
    case TPenStyle::Dash: return Qt::DashLine;
    case TPenStyle::Dot: return Qt::DotLine;
    case TPenStyle::DashDot: return Qt::DashDotLine;
    default: return Qt::SolidLine;
  }
}

// Below this many pixels a text is not legible; it is left out.
constexpr double kMinTextPixels = 3.0;

// The fonts of one frame by face and pixel size, so that a frame of many labels builds each
// font once and the painter is given a new one only when it changes.
class TFrameFonts {
 public:
  explicit TFrameFonts(QPainter& p) : p_(p) {}
  // A vector font by number.
  const QFont& Get(const TFontTable& fonts, uint8_t no, int px) {
    return Get(Key{no, {}, px}, [&] { return fonts.Font(no); });
  }
  // A named face of a boxed text.
  const QFont& Get(const std::string& family, int px) {
    return Get(Key{-1, family, px}, [&] { return BoxedTextFont(family, px); });
  }
  // Gives the painter f, one of this frame's fonts.
  void Use(const QFont& f) {
    if (painterFont_ == &f) return;
    p_.setFont(f);
    painterFont_ = &f;
  }

 private:
  struct Key {
    int no;
    std::string family;
    int px;
    bool operator<(const Key& k) const { return std::tie(no, px, family) < std::tie(k.no, k.px, k.family); }
    bool operator==(const Key& k) const { return no == k.no && px == k.px && family == k.family; }
  };
  template <class Make>
  const QFont& Get(const Key& k, Make make) {
    if (lastKey_ && *lastKey_ == k) return *last_;
    auto it = fonts_.find(k);
    if (it == fonts_.end()) {
      QFont f = make();
      f.setPixelSize(k.px);
      it = fonts_.emplace(k, f).first;
    }
    lastKey_ = &it->first;
    last_ = &it->second;
    return *last_;
  }
  QPainter& p_;
  std::map<Key, QFont> fonts_;
  const Key* lastKey_ = nullptr;
  const QFont* last_ = nullptr;
  const QFont* painterFont_ = nullptr;
};

int PixelSize(double pixelHeight) { return std::max(1, static_cast<int>(std::lround(pixelHeight))); }

// The painter's own transform, put back after each text as it was.
struct TBaseTransform {
  explicit TBaseTransform(const QPainter& p) : m(p.worldTransform()), enabled(p.worldMatrixEnabled()) {}
  QTransform m;
  bool enabled;
};

void Restore(QPainter& p, const TBaseTransform& base) {
  p.setWorldTransform(base.m);
  if (!base.enabled) p.setWorldMatrixEnabled(false);
}

QTransform TextTransform(const TBaseTransform& base, QPointF at, double rotation) {
  return QTransform(base.m).translate(at.x(), at.y()).rotate(-rotation * 180.0 / M_PI);
}

// A text in the painter's font, turned by rotation about at.
void DrawText(QPainter& p, const TBaseTransform& base, const QString& text, QPointF at, double rotation, int flags) {
  p.setWorldTransform(TextTransform(base, at, rotation));
  p.drawText(TTurnedText::Box(flags), flags | Qt::TextDontClip, text);
  Restore(p, base);
}

// A symbol smaller than two pixels is one pixel in its layer's pen. With a solid pen of one
// pixel on a plain image, that pixel is written straight into the image where the painter would
// put its dot: the objects of a view alternate between layers, and making a layer's pen the
// painter's costs far more than the pixel itself. Before the first is trusted, for each
// antialiasing setting, the painter's own dots at awkward positions are compared with these.
class TDirectDots {
 public:
  explicit TDirectDots(QPainter& p)
      : TDirectDots(p, TTurnedText::Usable(p) && Agree(p.testRenderHint(QPainter::Antialiasing))) {}

  // Puts the dot at (screen coordinates), or returns false for the painter to draw it.
  bool Put(QPointF at, const QColor& colour, const TLayer& layer) const {
    if (!bits_ || layer.PenWidth < 0 || layer.PenWidth > 1 || layer.PenStyle != TPenStyle::Solid ||
        colour.alpha() != 255)
      return false;
    const double x = at.x() + dx_, y = at.y() + dy_;
    if (!(std::fabs(x) < 1e7 && std::fabs(y) < 1e7)) return false;
    const int px = qRound(x), py = qRound(y);
    if (px >= 0 && py >= 0 && px < w_ && py < h_) reinterpret_cast<QRgb*>(bits_ + py * bpl_)[px] = colour.rgba();
    return true;
  }

 private:
  static bool Agree(bool antialiased) {
    static int verdict[2] = {0, 0};  // 0 not yet checked, 1 the same dots, -1 not
    int& v = verdict[antialiased ? 1 : 0];
    if (v == 0) v = Check(antialiased) ? 1 : -1;
    return v > 0;
  }
  static bool Check(bool antialiased) {
    // Dots in cells of 8 pixels, at eighths of a pixel, on and a hair beside the halves, some
    // over the image's edges, both pen widths that qualify, the painter moved or not.
    const QColor ink(0x20, 0xB0, 0x70);
    const double moves[][2] = {{0, 0}, {0.25, -0.75}, {-1.5, 2.5}};
    constexpr int kCols = 16, kCell = 8;
    for (const auto& mv : moves) {
      QImage want(kCols * kCell, 18 * kCell, QImage::Format_RGB32), got(want.size(), QImage::Format_RGB32);
      want.fill(Qt::black);
      got.fill(Qt::black);
      QPainter q(&want), r(&got);
      for (QPainter* painter : {&q, &r}) {
        painter->setRenderHint(QPainter::Antialiasing, antialiased);
        painter->translate(mv[0], mv[1]);
      }
      const TDirectDots dots(r, TTurnedText::Usable(r));
      int n = 0;
      for (int i = -12; i <= 76; ++i)
        for (double nudge : {0.0, 1e-9, -1e-9}) {
          const QPointF at((n % kCols) * kCell + i / 8.0 + nudge, (n / kCols) * kCell + (i % 9) * 0.75 - 0.5 - nudge);
          ++n;
          QPen pen(ink, i & 1);
          pen.setCosmetic(true);
          q.setPen(pen);
          q.drawPoint(at);
          TLayer layer;
          layer.PenWidth = i & 1;
          if (!dots.Put(at, ink, layer)) return false;
        }
      q.end();
      r.end();
      if (want != got) return false;
    }
    return true;
  }
  TDirectDots(QPainter& p, bool use) {
    if (!use) return;
    QImage& img = *static_cast<QImage*>(p.device());
    bits_ = img.bits();
    bpl_ = img.bytesPerLine();
    w_ = img.width();
    h_ = img.height();
    dx_ = p.worldTransform().dx();
    dy_ = p.worldTransform().dy();
  }

  uchar* bits_ = nullptr;
  qsizetype bpl_ = 0;
  int w_ = 0, h_ = 0;
  double dx_ = 0, dy_ = 0;
};

}  // namespace

QFont BoxedTextFont(const std::string& family, int px) {
  QFont f(QString::fromStdString(family.empty() ? std::string("Arial") : family));
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(px);
  return f;
}

QRectF TTextExtents::Of(const TObjView& o, double symPpu) {
  const double hPx = o.Height() * symPpu;
  if (o.Kind() != TObjKind::Text || hPx < kMinTextPixels || o.PointCount() < 2) return QRectF();
  // As PaintDrawing draws it: the lower left corner, grown about the insertion point, is the
  // bottom left of the text's line.
  const TPoint2D a = o.Points()[0], b = o.Points()[1];
  const TPoint2D lowerLeft{std::min(a.X, b.X), std::min(a.Y, b.Y)};
  const TPoint2D at = o.Anchored() ? o.Anchor() : lowerLeft;
  const std::pair<std::string, int> key{o.FontName().empty() ? std::string("Arial") : o.FontName(), PixelSize(hPx)};
  auto it = metrics_.find(key);
  if (it == metrics_.end()) it = metrics_.emplace(key, QFontMetricsF(BoxedTextFont(key.first, key.second))).first;
  const QFontMetricsF& fm = it->second;
  const QString text = QString::fromStdString(o.Text());
  const QPointF corner((lowerLeft.X - at.X) * symPpu, -(lowerLeft.Y - at.Y) * symPpu);
  // The ink may stand a little out of the advance (a slanted or overhanging first or last
  // glyph): by at most the face's greatest bearings outwards.
  const double left = std::min(0.0, fm.minLeftBearing());
  const double right = fm.horizontalAdvance(text) - std::min(0.0, fm.minRightBearing());
  return QRectF(corner.x() + left, corner.y() - fm.height(), right - left, fm.height());
}

int PaintDrawing(QPainter& p, const TDrawing& d, const TViewport& vp, const TPaintSettings& s,
                 const TFontTable& fonts) {
  p.fillRect(QRectF(0, 0, vp.Width, vp.Height), ToQColor(s.Background));
  const double ppu = vp.PixelsPerUnit;
  // Symbols and texts: at least their drawing-scale size on the screen. grow > 1 enlarges them
  // about their insertion point (a block's origin, a label's point).
  const double symPpu = std::max(ppu, vp.MinSymbolPixelsPerUnit);
  const double grow = symPpu / ppu;
  // Reused from frame to frame: a frame over the whole drawing lists every object.
  // (Named once: each use of a thread-local of a shared library may be a call.)
  thread_local std::vector<int32_t> visibleStore, preparedStore;
  std::vector<int32_t>& visible = visibleStore;
  d.Query(vp.Visible(), visible);

  // Pens by layer, plain and highlighted, made when first needed.
  std::array<QPen, 512> pens;
  std::bitset<512> made;
  int lastPen = -1;
  const QColor hi = ToQColor(s.Highlight);
  p.setBrush(Qt::NoBrush);
  const TBaseTransform base(p);
  TFrameFonts frameFonts(p);
  // Turned labels from glyph images kept between frames, where the painter allows it.
  TTurnedText* turned = TTurnedText::Usable(p) ? &fonts.TurnedText() : nullptr;
  std::vector<QPointF> pts;
  auto S = [&](TPoint2D q) {
    const TPoint2D r = vp.ToScreen(q);
    return QPointF(r.X, r.Y);
  };
  // q on the screen, its distance from the insertion point at enlarged by grow.
  auto G = [&](QPointF at, TPoint2D q) { return grow == 1 ? S(q) : at + (S(q) - at) * grow; };

  const TDirectDots dots(p);
  // The painter gets an object's pen only when the object draws through it.
  auto usePen = [&](const TObjView& o) {
    const int pen = o.Layer() * 2 + (o.Highlight() ? 1 : 0);
    if (pen == lastPen) return;
    if (!made[static_cast<size_t>(pen)]) {
      const TLayer& L = d.Layers[o.Layer()];
      QPen& q = pens[static_cast<size_t>(pen)];
      q = QPen(o.Highlight() ? hi : ToQColor(L.PenColor), L.PenWidth, QtStyle(L.PenStyle));
      q.setCosmetic(true);
      made.set(static_cast<size_t>(pen));
    }
    p.setPen(pens[static_cast<size_t>(pen)]);
    lastPen = pen;
  };

  auto vectFlags = [](const TObjView& o) {
    const int h = o.HorzJust() == jhRight ? Qt::AlignRight : o.HorzJust() == jhCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    return h | (o.VertJust() == jvTop ? Qt::AlignTop : o.VertJust() == jvBottom ? Qt::AlignBottom : Qt::AlignVCenter);
  };
  // The labels first: the glyphs the frame lacks are rasterised together before anything is drawn.
  // (Not when no label of the drawing is legible at this scale: the pass would visit every object.)
  std::vector<int32_t>& prepared = preparedStore;
  prepared.assign(turned ? visible.size() : 0, -1);
  if (turned && d.MaxVectTextHeight() * symPpu >= kMinTextPixels) {
    turned->BeginFrame();
    for (size_t k = 0; k < visible.size(); ++k) {
      const TObjView o = d.View(visible[k]);
      const double hPx = o.Height() * symPpu;
      if (o.Kind() != TObjKind::VectText || hPx < kMinTextPixels) continue;
      const QColor colour = o.Highlight() ? hi : ToQColor(d.Layers[o.Layer()].PenColor);
      prepared[k] = turned->Prepare(TextTransform(base, S(o.Origin()), o.Rotation()),
                                    frameFonts.Get(fonts, o.FontNo(), PixelSize(hPx)), o.Text(), vectFlags(o),
                                    colour.rgba(), visible[k]);
    }
    turned->RasteriseFrame();
  }

  for (size_t k = 0; k < visible.size(); ++k) {
    const int32_t idx = visible[k];
    const TObjView o = d.View(idx);
    const double sizePx = std::max(o.Box().Width(), o.Box().Height()) * symPpu;
    switch (o.Kind()) {
      case TObjKind::Line:
        usePen(o);
        p.drawLine(S(o.Points()[0]), S(o.Points()[1]));
        break;
      case TObjKind::Polyline:
      case TObjKind::Arc:
      case TObjKind::Circle:
      case TObjKind::Ellipse:
      case TObjKind::Polygon: {
        usePen(o);
        pts.clear();
        for (size_t i = 0; i < o.PointCount(); ++i) pts.push_back(S(o.Points()[i]));
        if (o.Kind() == TObjKind::Polygon)
          p.drawPolygon(pts.data(), static_cast<int>(pts.size()));
        else
          p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
        break;
      }
      case TObjKind::Block: {
        if (sizePx < 2) {  // a symbol smaller than two pixels is a dot
          const QPointF at = S(o.Origin());
          if (!dots.Put(at, o.Highlight() ? hi : ToQColor(d.Layers[o.Layer()].PenColor), d.Layers[o.Layer()])) {
            usePen(o);
            p.drawPoint(at);
          }
          break;
        }
        usePen(o);
        const TTransform2D t = o.Placement();
        const QPointF at = S(o.Origin());
        for (const TBlockElem& e : d.Block(o.Block()).Elems) {
          if (e.kind == TBlockElem::Circle && !t.Similar()) {
            // Unevenly scaled: an ellipse, in chords within a quarter pixel.
            const double toPx = symPpu;
            const std::vector<TPoint2D> ring =
                CurveOutline(e.Center, {e.Radius, 0}, {0, e.Radius}, 0, 2 * M_PI, 0.25 / (toPx * t.MaxStretch()));
            pts.clear();
            for (TPoint2D q : ring) pts.push_back(G(at, t.Apply(q)));
            p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
          } else if (e.kind == TBlockElem::Circle) {
            const double r = e.Radius * std::sqrt(std::fabs(t.Det())) * symPpu;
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
        const double hPx = o.Height() * symPpu;
        if (hPx < kMinTextPixels || o.PointCount() < 2) break;
        const TPoint2D a = o.Points()[0], b = o.Points()[1];
        const TPoint2D lowerLeft{std::min(a.X, b.X), std::min(a.Y, b.Y)};
        const QPointF corner = o.Anchored() ? G(S(o.Anchor()), lowerLeft) : G(S(lowerLeft), lowerLeft);
        usePen(o);
        frameFonts.Use(frameFonts.Get(o.FontName().empty() ? std::string("Arial") : o.FontName(), PixelSize(hPx)));
        DrawText(p, base, QString::fromStdString(o.Text()), corner, 0, Qt::AlignLeft | Qt::AlignBottom);
        break;
      }
      case TObjKind::VectText: {
        const double hPx = o.Height() * symPpu;
        if (hPx < kMinTextPixels) break;
        usePen(o);
        // A prepared label that cannot be drawn from its glyph images is drawn plainly.
        if (turned && prepared[k] >= 0 && turned->DrawPrepared(p, prepared[k])) break;
        const int flags = vectFlags(o);
        const QFont& font = frameFonts.Get(fonts, o.FontNo(), PixelSize(hPx));
        const QPointF at = S(o.Origin());
        if (turned && prepared[k] < 0 && turned->Draw(p, TextTransform(base, at, o.Rotation()), font, o.Text(), flags, idx))
          break;
        frameFonts.Use(font);
        DrawText(p, base, QString::fromStdString(o.Text()), at, o.Rotation(), flags);
        break;
      }
    }
  }

  if (turned) turned->EndFrame();

  if (s.ShowGrid) {
    // The grid lies on top; each level is drawn only when its lines stay apart on the screen.
    const TRect2D v = vp.Visible();
    const QColor gc = ToQColor(s.GridColor);
    auto lines = [&](double sx, double sy, Qt::PenStyle style) {
      if (sx * ppu < 8 || sy * ppu < 8) return;
      QPen gp(gc, 1, style);
      gp.setCosmetic(true);
      p.setPen(gp);
      for (double x = std::floor(v.Left / sx) * sx; x <= v.Right; x += sx) {
        const double X = vp.ToScreen({x, 0}).X;
        p.drawLine(QPointF(X, 0), QPointF(X, vp.Height));
      }
      for (double y = std::floor(v.Bottom / sy) * sy; y <= v.Top; y += sy) {
        const double Y = vp.ToScreen({0, y}).Y;
        p.drawLine(QPointF(0, Y), QPointF(vp.Width, Y));
      }
    };
    lines(s.GridStepX / s.GridSubX, s.GridStepY / s.GridSubY, Qt::DotLine);
    lines(s.GridStepX, s.GridStepY, Qt::SolidLine);
  }
  return static_cast<int>(visible.size());
}

}  // namespace kv::cad
