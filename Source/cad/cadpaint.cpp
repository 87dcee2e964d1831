#include "cad/cadpaint.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <sstream>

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
}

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

void DrawText(QPainter& p, const QFont& base, const QString& text, QPointF at, double pixelHeight,
              double rotation, int flags) {
  QFont f = base;
  f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelHeight))));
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

}  // namespace

int PaintDrawing(QPainter& p, const TDrawing& d, const TViewport& vp, const TPaintSettings& s,
                 const TFontTable& fonts) {
  p.fillRect(QRectF(0, 0, vp.Width, vp.Height), ToQColor(s.Background));
  const double ppu = vp.PixelsPerUnit;
  // Symbols and texts: at least their drawing-scale size on the screen. grow > 1 enlarges them
  // about their insertion point (a block's origin, a label's point).
  const double symPpu = std::max(ppu, vp.MinSymbolPixelsPerUnit);
  const double grow = symPpu / ppu;
  std::vector<int32_t> visible;
  d.Query(vp.Visible(), visible);

  int lastLayer = -1;
  bool lastHighlight = false;
  QPen pen;
  QColor brush;
  const QColor hi = ToQColor(s.Highlight);
  std::vector<QPointF> pts;
  auto S = [&](TPoint2D q) {
    const TPoint2D r = vp.ToScreen(q);
    return QPointF(r.X, r.Y);
  };
  // q on the screen, its distance from the insertion point at enlarged by grow.
  auto G = [&](QPointF at, TPoint2D q) { return grow == 1 ? S(q) : at + (S(q) - at) * grow; };

  for (int32_t idx : visible) {
    const TObject& o = d.Objects()[static_cast<size_t>(idx)];
    if (o.Layer != lastLayer || o.Highlight != lastHighlight) {
      const TLayer& L = d.Layers[o.Layer];
      pen = QPen(o.Highlight ? hi : ToQColor(L.PenColor), L.PenWidth, QtStyle(L.PenStyle));
      pen.setCosmetic(true);
      p.setPen(pen);
      brush = o.Highlight ? hi : ToQColor(L.BrushColor);
      p.setBrush(Qt::NoBrush);
      lastLayer = o.Layer;
      lastHighlight = o.Highlight;
    }
    const double sizePx = std::max(o.Box.Width(), o.Box.Height()) * symPpu;
    switch (o.Kind) {
      case TObjKind::Line:
        p.drawLine(S(o.Points[0]), S(o.Points[1]));
        break;
      case TObjKind::Polyline:
      case TObjKind::Arc:
      case TObjKind::Circle:
      case TObjKind::Ellipse:
      case TObjKind::Polygon: {
        pts.clear();
        for (TPoint2D q : o.Points) pts.push_back(S(q));
        if (o.Kind == TObjKind::Polygon)
          p.drawPolygon(pts.data(), static_cast<int>(pts.size()));
        else
          p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
        break;
      }
      case TObjKind::Block: {
        if (sizePx < 2) {  // a symbol smaller than two pixels is a dot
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
        const double hPx = o.Height * symPpu;
        if (hPx < kMinTextPixels || o.Points.size() < 2) break;
        const TPoint2D a = o.Points[0], b = o.Points[1];
        const TPoint2D lowerLeft{std::min(a.X, b.X), std::min(a.Y, b.Y)};
        const QPointF corner = o.Anchored ? G(S(o.Anchor), lowerLeft) : G(S(lowerLeft), lowerLeft);
        QFont f(QString::fromStdString(o.FontName.empty() ? "Arial" : o.FontName));
        f.setStyleHint(QFont::SansSerif);
        DrawText(p, f, QString::fromStdString(o.Text), corner, hPx, 0, Qt::AlignLeft | Qt::AlignBottom);
        break;
      }
      case TObjKind::VectText: {
        const double hPx = o.Height * symPpu;
        if (hPx < kMinTextPixels) break;
        int flags = o.HorzJust == jhRight ? Qt::AlignRight : o.HorzJust == jhCenter ? Qt::AlignHCenter : Qt::AlignLeft;
        flags |= o.VertJust == jvTop ? Qt::AlignTop : o.VertJust == jvBottom ? Qt::AlignBottom : Qt::AlignVCenter;
        DrawText(p, fonts.Font(o.FontNo), QString::fromStdString(o.Text), S(o.Origin), hPx, o.Rotation, flags);
        break;
      }
    }
  }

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
  (void)brush;
  return static_cast<int>(visible.size());
}

}  // namespace kv::cad
