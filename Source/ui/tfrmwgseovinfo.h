// The two small windows of the WGS84-EOV window: the summary of the current set ("Paraméter
// Info") and the plot of the common points with their residuals.
#pragma once

#include <QDialog>
#include <QPoint>

#include <string>

class QLabel;
class QMenu;
class QStatusBar;
class QTableWidget;

namespace kv {

class TfrmWgsEov;

class TfrmPrmInfo : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPrmInfo(TfrmWgsEov* owner);
  // Fills the labels and the grid from the owner's current set.
  void Refresh();
  QLabel* lblPrmName;
  QLabel* lblSign;
  QLabel* lblDate;
  QTableWidget* sgPrminfo;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TfrmWgsEov* owner_;
};

class TfrmPrmShow : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmPrmShow(TfrmWgsEov* owner);

  double Scale() const { return scale_; }
  // Pixel position of an EOV position under the last drawing, and back.
  QPoint WorldToScreen(double y, double x) const;
  void ScreenToWorld(QPoint p, double& y, double& x) const;
  // The first common point within 10 pixels of the position; -1 when none (or nothing drawn).
  int HitTest(double y, double x) const;
  // The text of "Pont info" for point i.
  std::string PointInfo(int i) const;
  // The hint over point i: its number and residuals.
  std::string PointHint(int i) const;
  // Switches the point under the pixel position, as a double click does.
  void ToggleAt(QPoint p);

  QStatusBar* sbInfo;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  void Compute();  // scale and centres for the current size
  TfrmWgsEov* owner_;
  double scale_ = 0;
  double viewY_ = 0, viewX_ = 0;
};

}  // namespace kv
