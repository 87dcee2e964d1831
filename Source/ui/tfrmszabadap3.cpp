/*
 * Computes a free station anew whenever a station is chosen or a measurement is switched on or
 * off, and stores it only on request. Station is the shared state: LoadStation replaces it,
 * ComputeFreeStation fills in its results, and the tree, the result edits and the memo are drawn
 * from it. Showing the window runs FillStations, which leads through cmbApChange to LoadStation
 * and Compute. The accept action sends a copy of Station to AcceptFreeStation.
 */
#include "ui/tfrmszabadap3.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/qtuiport.h"

namespace kv {

TfrmSzabadAP3::TfrmSzabadAP3(TTajPolEnv env, QWidget* parent) : QDialog(parent), env_(std::move(env)) {
  setObjectName("frmSzabadAP3");
  setWindowTitle("Szabad álláspont v3");
  resize(760, 420);
  auto* v = new QVBoxLayout(this);
  tbFreeStation = new QToolBar("Szabad álláspont számítás", this);
  tbFreeStation->setObjectName("tbFreeStation");
  tbFreeStation->addWidget(new QLabel("Álláspont:", this));
  cmbAp = new QComboBox(this);
  cmbAp->setObjectName("cmbAp");
  cmbAp->setMinimumWidth(120);
  tbFreeStation->addWidget(cmbAp);
  tbiCalcFreeStation = tbFreeStation->addAction("Elfogad");
  tbiCalcFreeStation->setObjectName("tbiCalcFreeStation");
  tbiCalcFreeStation->setToolTip("Számítási eredmények mentése és naplózása");
  Label2 = new QLabel("   ", this);
  Label2->setObjectName("Label2");
  // A QLabel has no double-click signal, so eventFilter watches for the event and shows or hides
  // Memo1.
  Label2->installEventFilter(this);
  tbFreeStation->addWidget(Label2);
  v->addWidget(tbFreeStation);
  lvMp = new QTreeWidget(this);
  lvMp->setObjectName("lvMp");
  lvMp->setRootIsDecorated(false);
  lvMp->setToolTip("Az irány kizárásához kattintson duplán az irány sorára!");
  lvMp->setHeaderLabels({"Irányzott pont", "Irányérték", "Távolság", "dY", "dX", "Y", "X"});
  v->addWidget(lvMp, 1);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setVisible(false);
  v->addWidget(Memo1);
  tbResults = new QToolBar("Eredmények", this);
  tbResults->setObjectName("tbResults");
  auto edit = [this](const char* label, const char* name) {
    tbResults->addWidget(new QLabel(label, this));
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    // Read-only, so the texts tbiCalcFreeStationClick reads back are the ones Compute put there.
    e->setReadOnly(true);
    e->setMaximumWidth(110);
    tbResults->addWidget(e);
    return e;
  };
  edtNum = edit("Számításba bevont pontok:", "edtNum");
  edtY = edit(" Álláspont Y:", "edtY");
  edtX = edit(" X:", "edtX");
  edtSy = edit(" Középhiba Y:", "edtSy");
  edtSx = edit(" X:", "edtSx");
  v->addWidget(tbResults);
  connect(cmbAp, &QComboBox::currentIndexChanged, this, [this] { cmbApChange(); });
  connect(lvMp, &QTreeWidget::itemDoubleClicked, this, [this] { lvMpDblClick(); });
  connect(tbiCalcFreeStation, &QAction::triggered, this, [this] { tbiCalcFreeStationClick(); });
}

void TfrmSzabadAP3::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

bool TfrmSzabadAP3::eventFilter(QObject* o, QEvent* e) {
  if (o == Label2 && e->type() == QEvent::MouseButtonDblClick) {
    Label2DblClick();
    return true;
  }
  return QDialog::eventFilter(o, e);
}

void TfrmSzabadAP3::FormShow() { FillStations(); }

// Lists stations 1 to ApCount, so combo row 0 stands for station 1. Signals are blocked while the
// list is cleared, filled and set to its first row; otherwise cmbApChange could load and compute a
// station several times. It is called once at the end instead.
void TfrmSzabadAP3::FillStations() {
  ApIndexes.clear();
  {
    const QSignalBlocker block(cmbAp);
    cmbAp->clear();
    for (int32_t i = 1; i <= env_.Jkv.ApCount; ++i) {
      cmbAp->addItem(Q(env_.Jkv.Ap[i].Psz));
      ApIndexes.push_back(i);
    }
  }
  if (!ApIndexes.empty()) {
    const QSignalBlocker block(cmbAp);
    cmbAp->setCurrentIndex(0);
  }
  if (!ApIndexes.empty()) cmbApChange();
}

void TfrmSzabadAP3::cmbApChange() {
  const int i = cmbAp->currentIndex();
  if (i < 0 || i >= static_cast<int>(ApIndexes.size())) return;
  LoadStation(ApIndexes[i]);
  Compute();
}

// Replaces the whole Station, so rows and results of the previous one cannot mix with the new.
// Nothing is drawn here; Compute has to follow.
void TfrmSzabadAP3::LoadStation(int32_t st) { Station = LoadFreeStation(env_, st); }

void TfrmSzabadAP3::ShowRows() {
  lvMp->clear();
  QList<QTreeWidgetItem*> items;
  for (const TFreeStationRow& r : Station.Rows) {
    auto* it = new QTreeWidgetItem({Q(r.Psz), Q(r.Irany), Q(r.Tav), Q(r.DY), Q(r.DX), Q(r.Y), Q(r.X)});
    if (!r.Used)
      for (int c = 0; c < 7; ++c) it->setForeground(c, QColor(Qt::gray));
    items << it;
  }
  lvMp->addTopLevelItems(items);
}

// The current row is read first because ShowRows deletes the tree items, and it is set again at
// the end. The tree is drawn only after ComputeFreeStation has worked on Station, so its columns
// belong to the same run as the edits and the memo.
void TfrmSzabadAP3::Compute() {
  const int keep = lvMp->currentItem() ? lvMp->indexOfTopLevelItem(lvMp->currentItem()) : -1;
  ComputeFreeStation(env_, Station);
  edtNum->setText(Q(Station.Num));
  edtY->setText(Q(Station.Y));
  edtX->setText(Q(Station.X));
  if (Station.Fit == 0) {
    edtSy->setText(Q(Station.Sy));
    edtSx->setText(Q(Station.Sx));
  }
  Memo1->clear();
  for (const std::string& l : Station.Memo) Memo1->appendPlainText(Q(l));
  ShowRows();
  if (keep >= 0 && keep < lvMp->topLevelItemCount()) lvMp->setCurrentItem(lvMp->topLevelItem(keep));
}

void TfrmSzabadAP3::lvMpDblClick() {
  if (Station.Rows.empty() || !lvMp->currentItem()) return;
  const int row = lvMp->indexOfTopLevelItem(lvMp->currentItem());
  if (row < 0 || row >= static_cast<int>(Station.Rows.size())) return;
  // The row stays in Station.Rows, so tree positions keep matching. The results follow at once,
  // without waiting for the accept action.
  Station.Rows[static_cast<size_t>(row)].Used = !Station.Rows[static_cast<size_t>(row)].Used;
  Compute();
}

void TfrmSzabadAP3::Label2DblClick() { Memo1->setVisible(!Memo1->isVisible()); }

void TfrmSzabadAP3::tbiCalcFreeStationClick() {
  // What is stored is what the edits show.
  TFreeStation shown = Station;
  // Only these four texts come from the edits. The rows with their Used flags go along in the
  // copy, and Station itself is left as it was.
  shown.Y = edtY->text().toStdString();
  shown.X = edtX->text().toStdString();
  shown.Sy = edtSy->text().toStdString();
  shown.Sx = edtSx->text().toStdString();
  AcceptFreeStation(env_, shown);
}

void ExecuteSzabadAP3(QWidget* parent) {
  TfrmSzabadAP3 frm(GlobalTajPolEnv(), parent ? parent : ActiveParent());
  frm.exec();
}

}  // namespace kv
