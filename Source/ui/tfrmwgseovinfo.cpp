/*
 * Shows a parameter set in one dialog and plots its common points in another, both reading the
 * data from the owning TfrmWgsEov. The first refills its labels and grid whenever it is shown. The
 * second works out scale and centre at each paint, and its mouse handlers convert pixels back with
 * those stored values, so they match the last picture drawn. A scale of 0 means nothing is
 * plotted, and hit tests then find no point. Clicks act on the owner, selecting a row or switching
 * a point.
 */
#include "ui/tfrmwgseovinfo.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "common/datetime.h"
#include "common/vsstring.h"
#include "ui/qtuiport.h"
#include "ui/tfrmwgseov.h"

namespace kv {

TfrmPrmInfo::TfrmPrmInfo(TfrmWgsEov* owner) : QDialog(owner), owner_(owner) {
  setObjectName("frmPrmInfo");
  setWindowTitle("Paraméter Info");
  lblPrmName = new QLabel(this);
  lblPrmName->setStyleSheet("font-weight: bold");
  lblSign = new QLabel(this);
  lblDate = new QLabel(this);
  sgPrminfo = new QTableWidget(7, 4, this);
  sgPrminfo->horizontalHeader()->hide();
  sgPrminfo->verticalHeader()->hide();
  sgPrminfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgPrminfo->verticalHeader()->setDefaultSectionSize(20);
  auto* ok = new QPushButton("OK", this);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* g = new QGridLayout(this);
  g->addWidget(new QLabel("Név:", this), 0, 0);
  g->addWidget(lblPrmName, 0, 1);
  auto* labels = new QVBoxLayout;
  labels->addWidget(new QLabel("Forgatómátrix:", this));
  labels->addSpacing(40);
  labels->addWidget(new QLabel("Súlypont:", this));
  labels->addWidget(new QLabel("Középhibák:", this));
  labels->addStretch();
  g->addLayout(labels, 1, 0);
  g->addWidget(sgPrminfo, 1, 1);
  g->addWidget(new QLabel("Készítette:", this), 2, 0);
  g->addWidget(lblSign, 2, 1);
  g->addWidget(new QLabel("Dátum:", this), 3, 0);
  g->addWidget(lblDate, 3, 1);
  g->addWidget(ok, 4, 1, Qt::AlignRight);
  setFixedSize(460, 300);
}

void TfrmPrmInfo::Refresh() {
  const TWgsEovPrm& p = owner_->CurrentPrm;
  // Kind 1 is labelled as a user set, every other value as a centroid set.
  lblPrmName->setText(Q(p.Name + (p.Kind == 1 ? "  (felhasználói)" : "  (súlyponti)")));
  lblSign->setText(Q(UnscrambleSignature(p.Signature)));
  owner_->ShowParams(p, sgPrminfo);
  lblDate->setText(Q(FormatDateTime(p.Date)));
}

// Filling here and not in the constructor lets the same dialog be shown again after the owner's
// current set has changed.
void TfrmPrmInfo::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  Refresh();
}

TfrmPrmShow::TfrmPrmShow(TfrmWgsEov* owner) : QDialog(owner, Qt::Tool), owner_(owner) {
  setObjectName("frmPrmShow");
  setWindowTitle("WgsEov - Közös pontok elhelyezkedése");
  // Without tracking, Qt reports moves only while a button is held, but the coordinates and hints
  // must follow a free pointer.
  setMouseTracking(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);
  sbInfo = new QStatusBar(this);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addStretch();
  l->addWidget(sbInfo);
  resize(400, 300);
}

// Excluded points count towards the extent and the centre too, so switching a point leaves the
// view unchanged as long as at least one stays in use.
void TfrmPrmShow::Compute() {
  const TWgsEovPoints& pts = owner_->CommonPoints;
  // Reset first, so that both early returns leave the "nothing drawn" state and not the scale of
  // an earlier picture.
  scale_ = 0;
  if (pts.empty()) return;
  double ymin = pts[0].Y, ymax = ymin, xmin = pts[0].X, xmax = xmin, sy = 0, sx = 0;
  bool anyIn = false;
  for (const TWgsEovPoint& p : pts) {
    ymin = std::min(ymin, p.Y), ymax = std::max(ymax, p.Y);
    xmin = std::min(xmin, p.X), xmax = std::max(xmax, p.X);
    sy += p.Y, sx += p.X;
    anyIn = anyIn || p.In;
  }
  viewY_ = sy / double(pts.size());
  viewX_ = sx / double(pts.size());
  if (!anyIn) return;
  // A span of zero (one point, or all on one easting or northing) takes the other span, or a
  // kilometre when there is none.
  double dy = ymax - ymin, dx = xmax - xmin;
  if (dy <= 0) dy = dx > 0 ? dx : 1000;
  if (dx <= 0) dx = dy;
  // Pixels per metre. The smaller ratio keeps both spans within 80% of the window without
  // distortion: at 400 by 300 pixels, spans of 6400 and 3000 m give 0.05 and 0.08, so 0.05 is
  // used.
  scale_ = std::min(0.8 * width() / dy, 0.8 * height() / dx);
}

// Pixel rows count downwards while X grows upwards, hence the minus. At scale 0.05 in a 400 by 300
// window, a point 1000 m right of and above the centre lands on (250, 100).
QPoint TfrmPrmShow::WorldToScreen(double y, double x) const {
  return QPoint(int(std::lround(width() / 2.0 + (y - viewY_) * scale_)),
                int(std::lround(height() / 2.0 - (x - viewX_) * scale_)));
}

void TfrmPrmShow::ScreenToWorld(QPoint p, double& y, double& x) const {
  // With scale 0 there is nothing to divide by, so the view centre is returned for whatever pixel
  // is asked.
  y = scale_ ? (2.0 * p.x() - width()) / 2 / scale_ + viewY_ : viewY_;
  x = scale_ ? (height() - 2.0 * p.y()) / 2 / scale_ + viewX_ : viewX_;
}

// The position is in metres, so the radius is converted too: at scale 0.05, 10 pixels are 200 m.
// Where markers overlap, the earlier point in the list wins.
int TfrmPrmShow::HitTest(double y, double x) const {
  if (scale_ <= 0) return -1;
  const TWgsEovPoints& pts = owner_->CommonPoints;
  for (size_t i = 0; i < pts.size(); ++i)
    if (std::hypot(pts[i].Y - y, pts[i].X - x) <= 10 / scale_) return int(i);
  return -1;
}

// The index is not checked, so pass only a valid one, such as a non-negative result of HitTest.
// The same holds for PointInfo.
std::string TfrmPrmShow::PointHint(int i) const {
  const TWgsEovPoint& p = owner_->CommonPoints[size_t(i)];
  return p.Psz + "\n\rey= " + RealToText(0, 3, p.Ey) + "\n\rex= " + RealToText(0, 3, p.Ex) + "\n\reh= " +
         RealToText(0, 3, p.Eh);
}

std::string TfrmPrmShow::PointInfo(int i) const {
  const TWgsEovPoint& p = owner_->CommonPoints[size_t(i)];
  const std::string nl = "\n\r";
  auto f = [](int d, double v) { return RealToText(0, d, v); };
  return "Psz: " + p.Psz + nl + nl + "EOV" + nl + "Y= " + f(2, p.Y) + nl + "X= " + f(2, p.X) + nl + "h= " + f(2, p.H) +
         nl + nl + "WGS" + nl + "X= " + f(3, p.Xw) + nl + "Y= " + f(3, p.Yw) + nl + "Z= " + f(3, p.Zw) + nl + nl +
         "maradék ellentmodások" + nl + "x= " + f(3, p.Ex) + nl + "y= " + f(3, p.Ey) + nl + "v= " + f(3, p.Ev) + nl +
         "h= " + f(3, p.Eh) + nl + "t= " + f(3, p.Et) + nl;
}

void TfrmPrmShow::paintEvent(QPaintEvent*) {
  // Computing on each paint means a resize or an update() is enough to bring the plot in line with
  // the owner's points.
  Compute();
  QPainter g(this);
  g.setRenderHint(QPainter::Antialiasing);
  auto marker = [&g](QPoint c, QColor col) {
    g.setPen(col);
    g.drawEllipse(c, 4, 4);
    g.drawEllipse(c, 2, 2);
  };
  // Beyond this line at least one point is in use, because Compute leaves the scale at 0
  // otherwise. The division by n below depends on that.
  if (scale_ <= 0) return;
  marker({10, 10}, Qt::green);
  g.drawText(20, 14, "közös");
  marker({10, 22}, Qt::red);
  g.drawText(20, 26, "kizárt");
  marker({10, 34}, Qt::blue);
  g.drawText(20, 38, "súlypont");
  const int b = height() - sbInfo->height();
  g.setPen(QColor(255, 0, 255));
  g.drawPolyline(QPolygon({QPoint(10, b - 20), QPoint(10, b - 10), QPoint(110, b - 10), QPoint(110, b - 20)}));
  g.drawLine(10, b - 12, 110, b - 12);
  // The bar is 100 pixels long, which is 100 / scale_ metres or 0.1 / scale_ kilometres: 2 km at
  // scale 0.05.
  g.drawText(15, b - 22, Q(RealToText(0, 3, 0.1 / scale_) + " km"));
  const TWgsEovPoints& pts = owner_->CommonPoints;
  // The centroid averages the used points only, unlike the view centre, so its marker moves when a
  // point is switched.
  double cy = 0, cx = 0;
  int n = 0;
  for (const TWgsEovPoint& p : pts)
    if (p.In) cy += p.Y, cx += p.X, ++n;
  marker(WorldToScreen(cy / n, cx / n), Qt::blue);
  for (const TWgsEovPoint& p : pts) {
    const QColor col = p.In ? Qt::green : Qt::red;
    const QPoint s = WorldToScreen(p.Y, p.X);
    marker(s, col);
    g.drawText(s.x() + 10, s.y() - 10, Q(p.Psz));
    // Residuals are drawn at one pixel per 0.001, independent of the map scale: an Ey of 0.025
    // runs 25 pixels to the right, an Ex of 0.010 10 pixels up.
    g.drawLine(s, QPoint(s.x() + int(std::lround(p.Ey * 1000)), s.y() - int(std::lround(p.Ex * 1000))));
    g.drawLine(s, QPoint(s.x(), s.y() - int(std::lround(p.Eh * 1000))));
  }
}

void TfrmPrmShow::mouseMoveEvent(QMouseEvent* e) {
  double y, x;
  ScreenToWorld(e->position().toPoint(), y, x);
  sbInfo->showMessage(Q(RealToText(0, 0, y) + "   " + RealToText(0, 0, x) +
                        (scale_ > 0 ? "   " + RealToText(0, 0, 1 / scale_) : std::string())));
  const int i = HitTest(y, x);
  if (i >= 0) {
    setToolTip(Q(PointHint(i)));
    QToolTip::showText(e->globalPosition().toPoint(), toolTip(), this);
  } else {
    // A tooltip left set would be shown by Qt again when the pointer rests on an empty spot.
    setToolTip({});
    QToolTip::hideText();
  }
}

void TfrmPrmShow::mousePressEvent(QMouseEvent* e) {
  if (scale_ <= 0 || e->button() != Qt::LeftButton) return;
  double y, x;
  ScreenToWorld(e->position().toPoint(), y, x);
  // Point i belongs to row i + 1 of the owner's grid, so the grid must keep the order of
  // CommonPoints.
  if (const int i = HitTest(y, x); i >= 0) owner_->sgUser->selectRow(i + 1);
}

void TfrmPrmShow::ToggleAt(QPoint p) {
  if (scale_ <= 0) return;
  double y, x;
  ScreenToWorld(p, y, x);
  if (const int i = HitTest(y, x); i >= 0) {
    owner_->ToggleCommonPoint(i);
    update();
  }
}

// Qt delivers a normal press before the double click, so the point's row is selected first and the
// point switched after.
void TfrmPrmShow::mouseDoubleClickEvent(QMouseEvent* e) { ToggleAt(e->position().toPoint()); }

void TfrmPrmShow::contextMenuEvent(QContextMenuEvent* e) {
  double y, x;
  ScreenToWorld(e->pos(), y, x);
  const int i = HitTest(y, x);
  QMenu m(this);
  QAction* onOff = m.addAction("Ki/Be");
  QAction* info = m.addAction("Pont info");
  m.addAction("Segítség");
  onOff->setEnabled(i >= 0);
  info->setEnabled(i >= 0);
  const QPoint at = e->pos();
  QAction* chosen = m.exec(e->globalPos());
  // A dismissed menu returns null, which matches neither action. ToggleAt repeats the hit test
  // from the saved position.
  if (chosen == onOff) {
    ToggleAt(at);
  } else if (chosen == info && i >= 0) {
    QMessageBox::information(this, "Pont info", Q(PointInfo(i)));
    update();
  }
}

}  // namespace kv
