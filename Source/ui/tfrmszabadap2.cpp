/*
 * Lists the stations FreeStations returns and lets the user choose which measured rows go into the
 * adjustment. ApIndexes maps combo positions to station indexes, and Rows holds the chosen
 * station's rows in tree order, so both are addressed by position. Showing the window fills the
 * combo, choosing a station loads Rows, a double-click flips one row, and the toolbar action hands
 * Rows to AdjustFreeStation.
 */
#include "ui/tfrmszabadap2.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/qtuiport.h"

namespace kv {

TfrmSzabadAp2::TfrmSzabadAp2(TTajPolEnv env, QWidget* parent) : QDialog(parent), env_(std::move(env)) {
  setObjectName("frmSzabadAp2");
  setWindowTitle(QString::fromUtf8(kSzabadAp2Title));
  resize(560, 380);
  auto* v = new QVBoxLayout(this);
  auto* tb = new QToolBar("Szabad álláspont számítás", this);
  tb->setObjectName("tbFreeStation");
  tb->addWidget(new QLabel("Álláspont:", this));
  cmbAp = new QComboBox(this);
  cmbAp->setObjectName("cmbAp");
  cmbAp->setMinimumWidth(120);
  tb->addWidget(cmbAp);
  tbiCalcFreeStation = tb->addAction("Számítás");
  tbiCalcFreeStation->setObjectName("tbiCalcFreeStation");
  v->addWidget(tb);
  lvMp = new QTreeWidget(this);
  lvMp->setObjectName("lvMp");
  lvMp->setRootIsDecorated(false);
  lvMp->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvMp->setToolTip("Az irány kizárásához kattintson duplán az irány sorára!");
  lvMp->setHeaderLabels({"Irányzott pont", "Irányérték", "Távolság"});
  v->addWidget(lvMp, 1);
  sbFree = new QStatusBar(this);
  sbFree->setObjectName("sbFree");
  sbFree->setSizeGripEnabled(false);
  v->addWidget(sbFree);
  connect(cmbAp, &QComboBox::currentIndexChanged, this, [this] { cmbApChange(); });
  connect(lvMp, &QTreeWidget::itemDoubleClicked, this, [this] { lvMpDblClick(); });
  connect(tbiCalcFreeStation, &QAction::triggered, this, [this] { tbiCalcFreeStationClick(); });
}

void TfrmSzabadAp2::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TfrmSzabadAp2::FormShow() {
  ApIndexes = FreeStations(env_);
  Rows.clear();
  {
    // Adding the first item to an empty combo selects it and would run cmbApChange on a
    // half-filled list. The signals are held back and the handler is called once below.
    const QSignalBlocker block(cmbAp);
    cmbAp->clear();
    for (int32_t i : ApIndexes) cmbAp->addItem(Q(env_.Jkv.Ap[i].Psz));
    if (!ApIndexes.empty()) cmbAp->setCurrentIndex(0);
  }
  if (!ApIndexes.empty())
    cmbApChange();
  else
    ShowRows();
}

void TfrmSzabadAp2::cmbApChange() {
  const int i = cmbAp->currentIndex();
  Rows.clear();
  // With nothing chosen the index is -1 and Rows stays empty, so ShowRows empties the tree too.
  if (i >= 0 && i < static_cast<int>(ApIndexes.size())) Rows = FreeStationRows(env_, ApIndexes[static_cast<size_t>(i)]);
  ShowRows();
}

void TfrmSzabadAp2::ShowRows() {
  // Clearing deletes the items, so the current row is kept by number: after toggling row 3, row 3
  // is current again. A number past the end of a shorter list is dropped.
  const int keep = lvMp->currentItem() ? lvMp->indexOfTopLevelItem(lvMp->currentItem()) : -1;
  lvMp->clear();
  const QIcon in = style()->standardIcon(QStyle::SP_DialogApplyButton),
              out = style()->standardIcon(QStyle::SP_DialogCancelButton);
  QList<QTreeWidgetItem*> items;
  for (const TSzabadAp2Row& r : Rows) {
    auto* it = new QTreeWidgetItem({Q(r.Psz), Q(r.Irany), Q(r.Tav)});
    it->setIcon(0, r.Included ? in : out);
    if (!r.Included)
      for (int c = 0; c < 3; ++c) it->setForeground(c, QColor(Qt::gray));
    items << it;
  }
  lvMp->addTopLevelItems(items);
  if (keep >= 0 && keep < lvMp->topLevelItemCount()) lvMp->setCurrentItem(lvMp->topLevelItem(keep));
  sbFree->showMessage(Q(FreeStationStatus(Rows)));
}

void TfrmSzabadAp2::lvMpDblClick() {
  if (!lvMp->currentItem()) return;
  const int row = lvMp->indexOfTopLevelItem(lvMp->currentItem());
  if (row < 0 || row >= static_cast<int>(Rows.size())) return;
  // The row stays in Rows and only its flag changes, so tree positions keep matching and a second
  // double-click restores it.
  Rows[static_cast<size_t>(row)].Included = !Rows[static_cast<size_t>(row)].Included;
  ShowRows();
}

void TfrmSzabadAp2::tbiCalcFreeStationClick() {
  const int i = cmbAp->currentIndex();
  // 0 stands for no chosen station. When AdjustFreeStation returns false, the list and the flags
  // stay as they are.
  const int32_t s = i >= 0 && i < static_cast<int>(ApIndexes.size()) ? ApIndexes[static_cast<size_t>(i)] : 0;
  if (!AdjustFreeStation(env_, s, Rows)) return;
  // the stored station leaves the list
  lvMp->clear();
  FormShow();
}

void ExecuteSzabadAp2(QWidget* parent) {
  TfrmSzabadAp2 frm(GlobalTajPolEnv(), parent ? parent : ActiveParent());
  frm.exec();
}

}  // namespace kv
