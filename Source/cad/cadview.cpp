#include "cad/cadview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv::cad {

namespace {
constexpr double kZoomStep = 1.5;

// The whole drawing in the view. Zoomed out below the scale at which symbols and labels keep
// their size (MinSymbolPixelsPerUnit), they grow about their points on the screen and stand out
// of the drawing's bounds: the label of the topmost point above the top edge, the labels of the
// easternmost ones beyond the right. The fit leaves room for the farthest of them on each side.
void FitWhole(TViewport& v, const TDrawing& d) {
  const TRect2D r = d.Extents();
  if (!r.Valid()) return;
  v.ZoomTo(r);
  const double min = v.MinSymbolPixelsPerUnit;
  if (!(min > v.PixelsPerUnit)) return;
  // How far, in drawing units at their own scale, the growing objects reach from their points.
  double left = 0, right = 0, top = 0, bottom = 0;
  // Only what is small beside the drawing grows like a label (not a background file's insert).
  const double small = 0.1 * std::max(r.Width(), r.Height());
  for (const TObject& o : d.Objects()) {
    if (o.Deleted || !o.Box.Valid() || o.Affine || o.Box.Width() > small || o.Box.Height() > small) continue;
    TPoint2D at;
    if (o.Kind == TObjKind::Text) {
      if (o.Points.size() < 2) continue;
      at = o.Anchored ? o.Anchor
                      : TPoint2D{std::min(o.Points[0].X, o.Points[1].X), std::min(o.Points[0].Y, o.Points[1].Y)};
    } else if (o.Kind == TObjKind::Block || o.Kind == TObjKind::VectText) {
      at = o.Origin;
    } else {
      continue;
    }
    left = std::max(left, at.X - o.Box.Left);
    right = std::max(right, o.Box.Right - at.X);
    bottom = std::max(bottom, at.Y - o.Box.Bottom);
    top = std::max(top, o.Box.Top - at.Y);
  }
  // Text is drawn a little taller than its height (the font's ascent).
  top *= 1.25;
  const double w = r.Width() * 1.05, h = r.Height() * 1.05;
  const double roomX = v.Width - (left + right) * min, roomY = v.Height - (top + bottom) * min;
  if (roomX <= v.Width * 0.25 || roomY <= v.Height * 0.25) return;  // a window too small for labels and drawing
  const double sx = w > 0 ? roomX / w : std::numeric_limits<double>::infinity();
  const double sy = h > 0 ? roomY / h : std::numeric_limits<double>::infinity();
  const double ppu = std::min({sx, sy, v.PixelsPerUnit});
  if (!(ppu > 0) || !std::isfinite(ppu)) return;
  v.PixelsPerUnit = ppu;
  const TPoint2D c = r.Center();
  v.Center = {c.X + (right - left) * min / (2 * ppu), c.Y + (top - bottom) * min / (2 * ppu)};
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
