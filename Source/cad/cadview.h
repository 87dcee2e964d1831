// The view widget of a drawing: painting, the crosshair cursor, and the interaction tasks (zoom
// window, pan, two-point line, polygon, pick one object), each cancelled by the right button.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

#include "cad/cadmodel.h"
#include "cad/cadpaint.h"

namespace kv::cad {

enum class TTask { None, ZoomWindow, Pan, TwoPointLine, Polygon, SelectObject };

class TCadView : public QWidget {
  Q_OBJECT
 public:
  TCadView(TDrawing& drawing, TPaintSettings& paint, const TFontTable& fonts, QWidget* parent = nullptr);

  TViewport View;
  bool CursorCross = true;
  TColor RubberBand = 255;
  TColor CursorColor = 0xFFFFFF;
  int Aperture = 5;  // pick aperture, pixels

  void ZoomExtents();
  void ZoomStep(bool in);
  void CenterOn(TPoint2D p);
  // Whether the view still shows the whole drawing as the last "zoom all" left it.
  bool ShowingAll() const { return showingAll_; }

  TTask Task() const { return task_; }
  // Starts a task (a running one is stopped first). The drawing tasks add their object with
  // the given id on the drawing's current layer.
  void StartTask(TTask task, int32_t id = 0);
  // Ends the running task without finishing it.
  void StopTask();
  // Called for the object picked by SelectObject (-1: nothing under the cursor).
  std::function<void(int32_t index)> OnPicked;
  // Called whenever a task ends (finished or stopped), with the task that ended.
  std::function<void(TTask task, bool finished)> OnEndTask;
  std::function<void(TPoint2D p)> OnMouseMove2D;
  std::function<void(int delta)> OnWheel;
  // Right button: called after the task was stopped.
  std::function<void()> OnRightButton;

  TPoint2D CursorPoint() const { return cursor_; }
  // Paints into any device of the view's size (tests render into an image).
  int Render(QPainter& p);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void leaveEvent(QEvent*) override;

 private:
  void Finish(bool finished);

  TDrawing& d_;
  TPaintSettings& paint_;
  const TFontTable& fonts_;
  TTask task_ = TTask::None;
  int32_t taskId_ = 0;
  std::vector<TPoint2D> taskPts_;
  QPointF pressPos_, lastPos_;
  bool dragging_ = false, inside_ = false;
  bool showingAll_ = false;
  TPoint2D cursor_;
  QImage frame_;
};

}  // namespace kv::cad
