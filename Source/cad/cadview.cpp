#include "cad/cadview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace kv::cad {

namespace {
constexpr double kZoomStep = 1.5;

// The whole drawing in the view, with what is drawn about points whole inside it on every side.
// Texts are measured as they are drawn at the scale the fit ends at; below the scale at which
// symbols and labels keep their size (MinSymbolPixelsPerUnit) they grow about their points and
// stand out of the drawing's bounds (the label of the topmost point above the top edge, those
// of the easternmost ones beyond the right), above it the font's ascent still reaches over the
// text's box.
class TWholeFit {
 public:
  TWholeFit(const TViewport& v, const TDrawing& d) : d_(d), min_(v.MinSymbolPixelsPerUnit) {
    const TRect2D r = d.Extents();
    if (!r.Valid()) return;
    origin_ = r.Center();
    // Only what is small beside the drawing grows like a label (not a background file's insert).
    const double small = 0.1 * std::max(r.Width(), r.Height());
    for (int32_t i = 0; i < d.SlotCount(); ++i) {
      const TObjView o = d.View(i);
      if (o.Deleted() || !o.Box().Valid()) continue;
      Item it;
      it.o = i;
      if (o.Kind() == TObjKind::Text && o.PointCount() >= 2) {
        it.kind = Item::Text;
        const TPoint2D a = o.Points()[0], b = o.Points()[1];
        it.at = o.Anchored() ? o.Anchor() : TPoint2D{std::min(a.X, b.X), std::min(a.Y, b.Y)};
      } else if ((o.Kind() == TObjKind::Block || o.Kind() == TObjKind::VectText) && !o.Affine() &&
                 o.Box().Width() <= small && o.Box().Height() <= small) {
        it.kind = Item::Symbol;
        it.at = o.Origin();
      }
      const TRect2D& box = o.Box();
      if (it.kind == Item::Box) {
        it.lo = {box.Left - origin_.X, box.Bottom - origin_.Y};
        it.hi = {box.Right - origin_.X, box.Top - origin_.Y};
      } else {
        it.lo = it.hi = {it.at.X - origin_.X, it.at.Y - origin_.Y};
      }
      items_.push_back(it);
    }
    availX_ = v.Width / 1.05;  // the margin of a plain fit
    availY_ = v.Height / 1.05;
  }

  bool Valid() const { return !items_.empty(); }

  // The largest scale at which everything fits, no larger than limit; 0 when nothing does.
  double Scale(double limit) {
    double ppu = Solve(0, limit);  // the texts as at the smallest scale
    for (int pass = 0; pass < 8 && ppu > 0; ++pass) {
      Measure(ppu);
      if (!Fits(ppu)) {  // smaller texts at a smaller scale: this one fits
        ppu = Solve(ppu, limit);
        continue;
      }
      const double better = Solve(ppu, limit);
      if (!(better > ppu * 1.0001)) break;
      Measure(better);
      if (!Fits(better)) break;
      ppu = better;
    }
    Measure(ppu);
    if (ppu > 0 && !Fits(ppu)) ppu = Solve(ppu, limit);
    return ppu;
  }

  // The drawing point the view centres on at that scale.
  TPoint2D Center(double ppu) {
    Measure(ppu);
    const Span x = SpanX(ppu), y = SpanY(ppu);
    return {origin_.X + (x.lo + x.hi) / 2 / ppu, origin_.Y + (y.lo + y.hi) / 2 / ppu};
  }

 private:
  struct Item {
    enum Kind { Box, Text, Symbol } kind = Box;
    int32_t o = -1;  // the object's slot
    TPoint2D at, lo, hi;                    // drawing units, lo and hi from origin_
    double left = 0, right = 0, down = 0, up = 0;  // pixels beyond lo and hi
  };
  struct Span {
    double lo, hi;
  };

  // The pixels each text and symbol reaches beyond its point at scale ppu. They follow the
  // symbols' scale only: below MinSymbolPixelsPerUnit one measure serves every scale tried.
  void Measure(double ppu) {
    const double sym = std::max(ppu, min_);
    if (measuredAt_ == sym) return;
    measuredAt_ = sym;
    for (Item& it : items_) {
      if (it.kind == Item::Text) {
        const QRectF r = extents_.Of(d_.View(it.o), sym);
        if (r.isEmpty()) {
          it.left = it.right = it.down = it.up = 0;
        } else {
          it.left = r.left();
          it.right = r.right() + 1;  // the pixel the last column of ink falls into
          it.up = -r.top() + 1;
          it.down = -r.bottom();
        }
      } else if (it.kind == Item::Symbol) {
        const TObjView o = d_.View(it.o);
        const TRect2D& b = o.Box();
        it.left = (b.Left - it.at.X) * sym;
        it.right = (b.Right - it.at.X) * sym;
        it.down = (b.Bottom - it.at.Y) * sym;
        // A vector text is drawn a little taller than its height (the font's ascent).
        it.up = (b.Top - it.at.Y) * sym * (o.Kind() == TObjKind::VectText ? 1.25 : 1.0);
      }
    }
    BuildFronts();
  }
  // An edge of the drawn drawing as a function of the scale: the farthest of the lines
  // slope × ppu + offset. Kept are only the lines no other beats at every scale (ppu >= 0), so
  // that trying scale after scale is quick however large the job. The slopes (the points'
  // positions) do not change: their order is found once, and each measure keeps, along it, the
  // lines that reach farther than every steeper one.
  using Line = std::pair<double, double>;
  struct Edge {
    std::vector<std::pair<double, size_t>> order;  // slope and item, steepest first
    std::vector<Line> front;
  };
  void SortEdges() {
    auto sorted = [&](auto slope) {
      Edge e;
      e.order.reserve(items_.size());
      for (size_t i = 0; i < items_.size(); ++i) e.order.emplace_back(slope(items_[i]), i);
      std::sort(e.order.begin(), e.order.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
      return e;
    };
    right_ = sorted([](const Item& it) { return it.hi.X; });
    left_ = sorted([](const Item& it) { return -it.lo.X; });  // the least, as the greatest of the negated
    up_ = sorted([](const Item& it) { return it.hi.Y; });
    down_ = sorted([](const Item& it) { return -it.lo.Y; });
  }
  template <class Offset>
  void BuildFront(Edge& e, Offset offset) const {
    e.front.clear();
    for (const auto& [slope, i] : e.order) {
      const double b = offset(items_[i]);
      if (e.front.empty() || b > e.front.back().second) e.front.emplace_back(slope, b);
    }
  }
  void BuildFronts() {
    if (right_.order.size() != items_.size()) SortEdges();
    BuildFront(right_, [](const Item& it) { return it.right; });
    BuildFront(left_, [](const Item& it) { return -it.left; });
    BuildFront(up_, [](const Item& it) { return it.up; });
    BuildFront(down_, [](const Item& it) { return -it.down; });
  }
  static double Farthest(const Edge& e, double ppu) {
    double m = -std::numeric_limits<double>::infinity();
    for (const Line& l : e.front) m = std::max(m, l.first * ppu + l.second);
    return m;
  }
  Span SpanX(double ppu) const { return {-Farthest(left_, ppu), Farthest(right_, ppu)}; }
  Span SpanY(double ppu) const { return {-Farthest(down_, ppu), Farthest(up_, ppu)}; }
  bool Fits(double ppu) const {
    const Span x = SpanX(ppu), y = SpanY(ppu);
    return x.hi - x.lo <= availX_ * (1 + 1e-9) && y.hi - y.lo <= availY_ * (1 + 1e-9);
  }
  // The largest scale up to limit that fits with the texts as measured at measuredFor.
  double Solve(double measuredFor, double limit) {
    Measure(measuredFor);
    if (!Fits(0)) return 0;
    if (Fits(limit)) return limit;
    double lo = 0, hi = limit;
    for (int i = 0; i < 60; ++i) {
      const double mid = (lo + hi) / 2;
      (Fits(mid) ? lo : hi) = mid;
    }
    return lo;
  }

  const TDrawing& d_;
  double min_;
  TPoint2D origin_;
  std::vector<Item> items_;
  double availX_ = 0, availY_ = 0;
  double measuredAt_ = -1;
  Edge right_, left_, up_, down_;
  TTextExtents extents_;
};

void FitWhole(TViewport& v, const TDrawing& d) {
  const TRect2D r = d.Extents();
  if (!r.Valid()) return;
  v.ZoomTo(r);  // the plain fit; a lone point keeps the scale it had
  TWholeFit fit(v, d);
  if (!fit.Valid()) return;
  // Never closer than the plain fit (a lone point keeps its scale), and not at all when the texts
  // would leave the drawing under a quarter of that: a window too small for labels and drawing
  // keeps the plain fit.
  const double plain = v.PixelsPerUnit;
  const double ppu = fit.Scale(plain);
  if (!(ppu > 0) || !std::isfinite(ppu) || ppu < 0.25 * plain) return;
  v.PixelsPerUnit = ppu;
  v.Center = fit.Center(ppu);
}

}  // namespace

TCadView::TCadView(TDrawing& drawing, TPaintSettings& paint, const TFontTable& fonts, QWidget* parent)
    : QWidget(parent), d_(drawing), paint_(paint), fonts_(fonts) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  View.Width = std::max(1, width());
  View.Height = std::max(1, height());
}

void TCadView::ZoomExtents() {
  FitWhole(View, d_);
  // Until the user zooms or pans, the view keeps showing the whole drawing, also when the window
  // gets its size only later (a hidden window, a maximise).
  showingAll_ = true;
  update();
}

void TCadView::ZoomStep(bool in) {
  showingAll_ = false;
  View.Zoom(in ? kZoomStep : 1 / kZoomStep);
  update();
}

void TCadView::CenterOn(TPoint2D p) {
  showingAll_ = false;
  View.CenterOn(p);
  repaint();
}

void TCadView::StartTask(TTask task, int32_t id) {
  StopTask();
  task_ = task;
  taskId_ = id;
  taskPts_.clear();
  dragging_ = false;
}

void TCadView::Finish(bool finished) {
  const TTask t = task_;
  task_ = TTask::None;
  taskPts_.clear();
  dragging_ = false;
  update();
  if (t != TTask::None && OnEndTask) OnEndTask(t, finished);
}

void TCadView::StopTask() {
  if (task_ == TTask::None) return;
  // An unfinished drawing leaves nothing behind.
  if (task_ == TTask::TwoPointLine) d_.DeleteObject(taskId_);
  if (task_ == TTask::Polygon && taskPts_.size() < 3) d_.DeleteObject(taskId_);
  Finish(false);
}

int TCadView::Render(QPainter& p) {
  const int n = PaintDrawing(p, d_, View, paint_, fonts_);
  QPen rb(ToQColor(RubberBand), 1, Qt::DashLine);
  p.setPen(rb);
  p.setBrush(Qt::NoBrush);
  auto S = [&](TPoint2D q) {
    const TPoint2D r = View.ToScreen(q);
    return QPointF(r.X, r.Y);
  };
  if (task_ == TTask::ZoomWindow && dragging_) p.drawRect(QRectF(pressPos_, lastPos_).normalized());
  if ((task_ == TTask::TwoPointLine || task_ == TTask::Polygon) && !taskPts_.empty()) {
    QPolygonF poly;
    for (TPoint2D q : taskPts_) poly << S(q);
    poly << S(cursor_);
    p.drawPolyline(poly);
  }
  if (CursorCross && inside_) {
    const QPointF c = S(cursor_);
    p.setPen(QPen(ToQColor(CursorColor), 1));
    p.drawLine(QPointF(0, c.y()), QPointF(View.Width, c.y()));
    p.drawLine(QPointF(c.x(), 0), QPointF(c.x(), View.Height));
  }
  return n;
}

void TCadView::paintEvent(QPaintEvent*) {
  if (devicePixelRatioF() != 1) {
    QPainter p(this);
    Render(p);
    return;
  }
  // The frame is painted on an image of the view's own and then put on the window: there the
  // labels' kept glyph images are blended straight into its pixels.
  if (frame_.size() != size()) frame_ = QImage(size(), QImage::Format_RGB32);
  {
    QPainter p(&frame_);
    Render(p);
  }
  QPainter p(this);
  p.drawImage(0, 0, frame_);
}

void TCadView::resizeEvent(QResizeEvent*) {
  View.Width = std::max(1, width());
  View.Height = std::max(1, height());
  if (showingAll_) FitWhole(View, d_);
}

void TCadView::mousePressEvent(QMouseEvent* e) {
  const QPointF pos = e->position();
  cursor_ = View.ToDrawing(pos.x(), pos.y());
  if (e->button() == Qt::RightButton) {
    StopTask();
    CursorCross = true;
    if (OnRightButton) OnRightButton();
    update();
    return;
  }
  if (e->button() != Qt::LeftButton) return;
  pressPos_ = lastPos_ = pos;
  switch (task_) {
    case TTask::ZoomWindow:
    case TTask::Pan:
      dragging_ = true;
      break;
    case TTask::TwoPointLine:
      taskPts_.push_back(cursor_);
      if (taskPts_.size() == 2) {
        d_.AddLine(taskId_, taskPts_[0], taskPts_[1]);
        Finish(true);
      }
      break;
    case TTask::Polygon:
      taskPts_.push_back(cursor_);
      break;
    case TTask::SelectObject: {
      const int32_t i = d_.Pick(cursor_, Aperture / View.PixelsPerUnit);
      if (OnPicked) OnPicked(i);
      break;
    }
    case TTask::None:
      break;
  }
  update();
}

void TCadView::mouseMoveEvent(QMouseEvent* e) {
  const QPointF pos = e->position();
  inside_ = true;
  if (task_ == TTask::Pan && dragging_) {
    showingAll_ = false;
    View.PanPixels(pos.x() - lastPos_.x(), pos.y() - lastPos_.y());
  }
  lastPos_ = pos;
  cursor_ = View.ToDrawing(pos.x(), pos.y());
  if (OnMouseMove2D) OnMouseMove2D(cursor_);
  update();
}

void TCadView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  if (task_ == TTask::ZoomWindow) {
    const QPointF a = pressPos_, b = e->position();
    if (std::fabs(a.x() - b.x()) > 3 && std::fabs(a.y() - b.y()) > 3) {
      TRect2D r;
      r.Extend(View.ToDrawing(a.x(), a.y()));
      r.Extend(View.ToDrawing(b.x(), b.y()));
      showingAll_ = false;
      View.ZoomTo(r);
      Finish(true);
    }
  }
  update();
}

void TCadView::mouseDoubleClickEvent(QMouseEvent* e) {
  // A double click closes the polygon being drawn.
  if (task_ == TTask::Polygon && e->button() == Qt::LeftButton && taskPts_.size() >= 3) {
    d_.AddPolyline(taskId_, taskPts_, true);
    Finish(true);
  }
}

void TCadView::wheelEvent(QWheelEvent* e) {
  if (OnWheel) OnWheel(e->angleDelta().y());
  e->accept();
}

void TCadView::leaveEvent(QEvent*) {
  inside_ = false;
  update();
}

}  // namespace kv::cad
