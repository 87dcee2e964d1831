/*
 * Lists the background files and the 256 layers of the plan view and switches their visibility on
 * a double click. All drawing data lives in frmGrafika; the dialog changes the Visible flags there
 * and asks its view to repaint. Rows are tied to that data by position alone, so neither list may
 * be sorted. A file row keeps its own on or off mark, which FormShow resets, while a layer row
 * shows no state.
 */
#include "ui/tfrmhatter.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/tfrmgrafika.h"

namespace kv {

// Points to the most recently constructed dialog, or is null; the constructor and destructor
// maintain it.
TfrmHatter* frmHatter = nullptr;

namespace {

// The on and off images of a row.
QIcon LayerIcon(bool on) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(on ? QColor(0, 170, 0) : QColor(200, 200, 200));
  p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
  if (!on) {
    p.setPen(QPen(QColor(180, 0, 0), 2));
    p.drawLine(QPointF(4, 12), QPointF(12, 4));
  }
  return QIcon(pm);
}

// Holds the mark of a file row, 0 for on and 1 for off, since the state cannot be read back from
// the icon.
constexpr int kImageRole = Qt::UserRole + 1;

QTreeWidget* ListView(QWidget* parent, const char* name, const char* column) {
  auto* v = new QTreeWidget(parent);
  v->setObjectName(name);
  v->setRootIsDecorated(false);
  v->setColumnCount(1);
  v->setHeaderLabels({QString::fromUtf8(column)});
  v->setSelectionMode(QAbstractItemView::SingleSelection);
  v->setUniformRowHeights(true);
  return v;
}

}  // namespace

TfrmHatter::TfrmHatter(QWidget* parent) : QDialog(parent) {
  setObjectName("frmHatter");
  setWindowTitle(QString::fromUtf8("Háttér állományok"));
  setFixedSize(503, 343);
  auto* top = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  auto* group = new QGroupBox(QString::fromUtf8("Betöltött állományok"), this);
  auto* gl = new QVBoxLayout(group);
  lvHatter = ListView(group, "lvHatter", "Állomány neve");
  gl->addWidget(lvHatter);
  row->addWidget(group, 1);
  lvLayers = ListView(this, "lvLayers", "Fólia");
  row->addWidget(lvLayers, 1);
  top->addLayout(row, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btnClose = new QPushButton(QString::fromUtf8("Bezár"), this);
  btnClose->setObjectName("btnClose");
  buttons->addWidget(btnClose);
  top->addLayout(buttons);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(lvHatter, &QTreeWidget::itemDoubleClicked, this, [this] { lvHatterDblClick(); });
  connect(lvLayers, &QTreeWidget::itemDoubleClicked, this, [this] { lvLayersDblClick(); });
  frmHatter = this;
}

TfrmHatter::~TfrmHatter() {
  // The test keeps a dialog that is destroyed late from clearing the pointer to a newer one.
  if (frmHatter == this) frmHatter = nullptr;
}

void TfrmHatter::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TfrmHatter::FormShow() {
  lvHatter->clear();
  lvLayers->clear();
  // Without the plan window there is nothing to list, and both lists stay empty.
  if (!frmGrafika) return;
  // Every showing starts the files at "on", whatever their layers are now.
  for (const std::string& f : frmGrafika->BackgroundFiles) {
    auto* it = new QTreeWidgetItem(lvHatter, {QString::fromStdString(f)});
    it->setIcon(0, LayerIcon(true));
    it->setData(0, kImageRole, 0);
  }
  // One row per layer in ascending order makes the row number equal to the layer number, which
  // lvLayersDblClick relies on.
  for (int i = 0; i < 256; ++i)
    new QTreeWidgetItem(lvLayers,
                        {QString::number(i) + " " + QString::fromStdString(frmGrafika->CAD.Layers[static_cast<size_t>(i)].Name)});
}

int TfrmHatter::ImageOf(int row) const {
  QTreeWidgetItem* it = lvHatter->topLevelItem(row);
  // A row outside the list yields -1, distinct from both marks.
  return it ? it->data(0, kImageRole).toInt() : -1;
}

void TfrmHatter::lvHatterDblClick() {
  QTreeWidgetItem* it = lvHatter->currentItem();
  if (!frmGrafika || lvHatter->topLevelItemCount() == 0 || !it || !it->isSelected()) return;
  const int r = lvHatter->indexOfTopLevelItem(it);
  if (r < 0 || r >= static_cast<int>(frmGrafika->BackgroundLayers.size())) return;
  // This is the new state, not the present one. A row marked 0 gives false here, so its mark
  // becomes 1, it gets the off icon and its layers are hidden; the next double click reverses all
  // three.
  const bool on = it->data(0, kImageRole).toInt() != 0;
  it->setData(0, kImageRole, on ? 0 : 1);
  it->setIcon(0, LayerIcon(on));
  // The row number selects the file's entry in BackgroundLayers, so that list must run parallel to
  // BackgroundFiles.
  for (uint8_t l : frmGrafika->BackgroundLayers[static_cast<size_t>(r)]) frmGrafika->CAD.Layers[l].Visible = on;
  frmGrafika->VP->update();
}

void TfrmHatter::lvLayersDblClick() {
  QTreeWidgetItem* it = lvLayers->currentItem();
  if (!frmGrafika || !it || !it->isSelected()) return;
  const int r = lvLayers->indexOfTopLevelItem(it);
  if (r < 0 || r > 255) return;
  cad::TLayer& L = frmGrafika->CAD.Layers[static_cast<size_t>(r)];
  // The layer's own flag is flipped, and the marks of the file rows stay as they are.
  L.Visible = !L.Visible;
  frmGrafika->VP->update();
}

}  // namespace kv
