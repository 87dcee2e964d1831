/*
 * Computes the orientation of a station from its measured directions and, once that is accepted,
 * polar points and oriented directions; detail points and eccentric stations have their own
 * commands. cmbAPChange is the centre: a new station, an edited weight or a computed point leads
 * there, and it refills the window and ends in ComputeOrientationOf. The index in cmbAP is the
 * station number minus one, while lstMpID, lstPolID and lstKozpID give the observation numbers
 * behind the table and two combo boxes. A shown tbPol means that the orientation is accepted. The
 * job is saved in done.
 */
#include "ui/tfrmtajpol.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QShowEvent>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <exception>

#include "common/angutils.h"
#include "common/datetime.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/mjk.h"
#include "core/mjkquery.h"
#include "core/mjkstation.h"
#include "core/options.h"
#include "ui/qtuiport.h"
#include "ui/tfrmtajpolsuly.h"

namespace kv {

namespace {

const std::array<const char*, 7> kMpColumns = {"Pontszám",        "Jel",       "Irányérték",          "Súly/Táv",
                                               "Tájékozási szög", "Irányszög", "Eltérés (hibahatár)"};

// A round mark with a sign: the pictures of the row states.
QIcon MarkIcon(const QColor& fill, const QString& sign) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(fill.darker(150));
  p.setBrush(fill);
  // The circle spans 1.5 to 14.5 in a 16 pixel square, which leaves room for its outline at the
  // edges.
  p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  QFont f = p.font();
  f.setPixelSize(11);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, sign);
  return QIcon(pm);
}

// Runs a command of the window; what it throws is told to the user instead of ending the run.
template <typename F>
void Guarded(F&& f) {
  // Catches std::exception and what derives from it; anything else passes on. The signal handlers
  // that compute go through here, because an exception must not travel through Qt's event loop.
  try {
    f();
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

}  // namespace

// The enum value is used directly as the index, so the order of the icons must match TOrientState
// and a new state needs its own entry here. The icons are built at the first call because a
// QPixmap needs the application object to exist.
QIcon OrientStateIcon(TOrientState state) {
  static const std::array<QIcon, 7> icons = {
      MarkIcon(QColor(40, 110, 200), "+"),   // included
      MarkIcon(QColor(140, 140, 140), "-"),  // excluded
      MarkIcon(QColor(220, 160, 0), "?"),    // no coordinates
      MarkIcon(QColor(190, 190, 190), ""),   // no direction
      MarkIcon(QColor(30, 150, 60), "\u2713"),
      MarkIcon(QColor(210, 40, 40), "!"),
      MarkIcon(QColor(110, 110, 110), "\u00d7"),
  };
  return icons[static_cast<size_t>(state)];
}

// A green tick marks a station whose detail points are computed, a blank grey disc one where they
// are still open.
QIcon DetailStateIcon(bool computed) {
  static const QIcon done = MarkIcon(QColor(30, 150, 60), "\u2713");
  static const QIcon open = MarkIcon(QColor(200, 200, 200), "");
  return computed ? done : open;
}

// --- lvMP --------------------------------------------------------------------------------------

int TOrientRowModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}
int TOrientRowModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(kMpColumns.size());
}

// Besides the texts, UserRole gives the observation number and UserRole + 1 the state as a number.
// Both are the same for all columns of a row.
QVariant TOrientRowModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const TOrientRow& r = rows_[static_cast<size_t>(index.row())];
  if (role == Qt::DecorationRole && index.column() == 0) return OrientStateIcon(r.State);
  if (role == Qt::UserRole) return r.Mp;
  if (role == Qt::UserRole + 1) return static_cast<int>(r.State);
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case 0: return Q(r.Psz);
    case 1: return Q(r.Jel);
    case 2: return Q(r.Irany);
    case 3: return Q(r.SulyTav);
    case 4: return Q(r.TajSzog);
    case 5: return Q(r.IranySzog);
    // The model has seven columns, so this branch serves column 6, the last one.
    default: return Q(r.Elteres);
  }
}

QVariant TOrientRowModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= static_cast<int>(kMpColumns.size()))
    return {};
  return QString::fromUtf8(kMpColumns[static_cast<size_t>(section)]);
}

// The reset makes the views drop their current row and selection. A caller that wants to keep the
// row has to select it again, as lvMPDblClick does.
void TOrientRowModel::SetRows(std::vector<TOrientRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// --- lvAP --------------------------------------------------------------------------------------

TStationListModel::TStationListModel(const TJkv& jkv, QObject* parent) : QAbstractTableModel(parent), jkv_(jkv) {}

// The count is the one taken at Reload, not the live ApCount, so the views are told whenever the
// number of rows changes.
int TStationListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }
int TStationListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TStationListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rows_) return {};
  // Stations count from 1 and rows from 0: row 0 shows station 1. UserRole hands out the station
  // number, which stays right behind the sorting proxy.
  const int32_t st = index.row() + 1;
  const TJkvAp& ap = jkv_.Ap[st];
  if (role == Qt::UserRole) return st;
  if (role == Qt::DecorationRole && index.column() == 0) return DetailStateIcon(ap.RpCalc != 0);
  if (role != Qt::DisplayRole) return {};
  return Q(index.column() == 0 ? ap.Psz : ap.Jel);
}

QVariant TStationListModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
  return section == 0 ? QStringLiteral("Pontszám") : QStringLiteral("Jel");
}

// Must be called when the station count has changed. The count is held within 0..kJkvMaxAp, so a
// negative one gives an empty list and data stays within that limit.
void TStationListModel::Reload() {
  beginResetModel();
  rows_ = std::clamp(jkv_.ApCount, 0, kJkvMaxAp);
  endResetModel();
}

// Repaints one station without a reset, so the selection and scroll position survive. Station 3 is
// row 2; a number outside the list is ignored.
void TStationListModel::StationChanged(int32_t station) {
  if (station < 1 || station > rows_) return;
  emit dataChanged(index(station - 1, 0), index(station - 1, 1));
}

// --- the window --------------------------------------------------------------------------------

namespace {

// Created without a parent; the toolbar it is added to takes ownership.
QLineEdit* ReadOnlyEdit(const char* name, int width) {
  auto* e = new QLineEdit;
  e->setObjectName(name);
  e->setReadOnly(true);
  e->setFixedWidth(width);
  return e;
}

// Without a hint the button text serves as the tooltip and the status tip stays empty.
QAction* ToolItem(QToolBar* bar, const char* name, const QString& text, const QString& hint) {
  QAction* a = bar->addAction(text);
  a->setObjectName(name);
  a->setToolTip(hint.isEmpty() ? text : hint);
  a->setStatusTip(hint);
  return a;
}

}  // namespace

// Builds the widgets and connects them but computes nothing; the data is loaded by FormShow at the
// first show. The argument is moved into env_, so the body must use the member.
TfrmTajPol::TfrmTajPol(TTajPolEnv env, QWidget* parent) : QDialog(parent), env_(std::move(env)) {
  setObjectName(QStringLiteral("frmTajPol"));
  setWindowTitle(QStringLiteral("Tájékozás/Poláris pont számítás"));
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  resize(900, 560);
  // The default way of saving, run by done. It can be replaced from outside, and an empty function
  // turns saving off.
  saveJkv = [] { SaveJkv(); };
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(4, 4, 4, 4);

  // Stations and their navigation.
  tbNav = new QToolBar(QStringLiteral("Álláspont"));
  tbNav->setObjectName(QStringLiteral("tbNav"));
  tbiFirst = ToolItem(tbNav, "tbiFirst", QStringLiteral("|<"), QStringLiteral("Első álláspont"));
  tbiPrev = ToolItem(tbNav, "tbiPrev", QStringLiteral("<"), QStringLiteral("Előző álláspont"));
  tbiRewind = ToolItem(tbNav, "tbiRewind", QStringLiteral("<<"),
                       QStringLiteral("Előző mérés ugyanezen az állásponton"));
  cmbAP = new QComboBox;
  cmbAP->setObjectName(QStringLiteral("cmbAP"));
  cmbAP->setToolTip(QStringLiteral("Válassza ki az álláspontot"));
  cmbAP->setMinimumContentsLength(12);
  tbNav->addWidget(cmbAP);
  tbiForward = ToolItem(tbNav, "tbiForward", QStringLiteral(">>"),
                        QStringLiteral("Következő mérés ugyanezen az állásponton"));
  tbiNext = ToolItem(tbNav, "tbiNext", QStringLiteral(">"), QStringLiteral("Következő álláspont"));
  tbiLast = ToolItem(tbNav, "tbiLast", QStringLiteral(">|"), QStringLiteral("Utolsó álláspont"));
  pbNav = new QProgressBar;
  pbNav->setObjectName(QStringLiteral("pbNav"));
  pbNav->setTextVisible(false);
  pbNav->setFixedWidth(80);
  pbNav->setMaximum(0);
  pbNav->setMinimum(0);
  tbNav->addWidget(pbNav);
  tbNav->addSeparator();
  tbNav->addWidget(new QLabel(QStringLiteral(" Jel: ")));
  edtApJel = ReadOnlyEdit("edtApJel", 90);
  tbNav->addWidget(edtApJel);
  tbNav->addWidget(new QLabel(QStringLiteral(" h= ")));
  edtApH = ReadOnlyEdit("edtApH", 60);
  tbNav->addWidget(edtApH);
  tbNav->addWidget(new QLabel(QStringLiteral(" Dátum: ")));
  edtApDate = ReadOnlyEdit("edtApDate", 90);
  tbNav->addWidget(edtApDate);
  lay->addWidget(tbNav);

  // Record name, detail points, the eccentric station.
  auto* row2 = new QHBoxLayout;
  tbRpt = new QToolBar(QStringLiteral("Részletpontok"));
  tbRpt->setObjectName(QStringLiteral("tbRpt"));
  tbRpt->addWidget(new QLabel(QStringLiteral("Mérési jegyzőkönyv: ")));
  edtMjkName = ReadOnlyEdit("edtMjkName", 150);
  tbRpt->addWidget(edtMjkName);
  tbRpt->addWidget(new QLabel(QStringLiteral(" Részletpontok: ")));
  edtRptNum = ReadOnlyEdit("edtRptNum", 70);
  tbRpt->addWidget(edtRptNum);
  btnCalcRpt = ToolItem(tbRpt, "btnCalcRpt", QStringLiteral("Számítás"), QString());
  row2->addWidget(tbRpt);
  tbKulp = new QToolBar(QStringLiteral("Külpont"));
  tbKulp->setObjectName(QStringLiteral("tbKulp"));
  tbKulp->addWidget(new QLabel(QStringLiteral(" Központ: ")));
  cmbKozp = new QComboBox;
  cmbKozp->setObjectName(QStringLiteral("cmbKozp"));
  cmbKozp->setMinimumContentsLength(10);
  cmbKozp->setToolTip(QStringLiteral(
      "Külpontos álláspont esetén válassza ki a központot, majd kattintson a [Számít] gombra"));
  tbKulp->addWidget(cmbKozp);
  btnCalcKulp = ToolItem(tbKulp, "btnCalcKulp", QStringLiteral("Számít"), QStringLiteral("Külpont koordinátáinak számítása"));
  row2->addWidget(tbKulp);
  row2->addStretch();
  lay->addLayout(row2);

  // Weighting, the orientation angle and its acceptance; polar points.
  auto* row3 = new QHBoxLayout;
  tbTaj = new QToolBar(QStringLiteral("Tájékozás"));
  tbTaj->setObjectName(QStringLiteral("tbTaj"));
  tbTaj->addWidget(new QLabel(QStringLiteral("Súlyozás: ")));
  cmbSuly = new QComboBox;
  cmbSuly->setObjectName(QStringLiteral("cmbSuly"));
  // The order matters: index 1 stands for weighting by distance in FormShow and cmbSulyChange.
  cmbSuly->addItems({QStringLiteral("Egyforma"), QStringLiteral("Távolság arányos")});
  tbTaj->addWidget(cmbSuly);
  auto* zkLabel = new QLabel(QStringLiteral(" Zk: "));
  zkLabel->setToolTip(QStringLiteral("Középtájékozási szög"));
  tbTaj->addWidget(zkLabel);
  edtZk = ReadOnlyEdit("edtZk", 110);
  edtZk->setToolTip(QStringLiteral("Középtájékozási szög"));
  tbTaj->addWidget(edtZk);
  btnApplyZk = ToolItem(tbTaj, "btnApplyZk", QStringLiteral("Elfogad"), QStringLiteral("Tájékozás elfogadása"));
  row3->addWidget(tbTaj);
  tbPol = new QToolBar(QStringLiteral("Poláris pont"));
  tbPol->setObjectName(QStringLiteral("tbPol"));
  rbPol = new QRadioButton(QStringLiteral("Poláris pont"));
  rbPol->setObjectName(QStringLiteral("rbPol"));
  // The two radio buttons exclude each other because the toolbar becomes the parent of both.
  // btnCalcPolClick reads rbPol to choose between a polar point and an oriented direction.
  rbPol->setChecked(true);
  rbTaj = new QRadioButton(QStringLiteral("Táj. irányérték"));
  rbTaj->setObjectName(QStringLiteral("rbTaj"));
  tbPol->addWidget(rbPol);
  tbPol->addWidget(rbTaj);
  cmbPol = new QComboBox;
  cmbPol->setObjectName(QStringLiteral("cmbPol"));
  cmbPol->setMinimumContentsLength(10);
  cmbPol->setToolTip(QStringLiteral("Válassza ki a számítandó pontot"));
  tbPol->addWidget(cmbPol);
  btnCalcPol = ToolItem(tbPol, "btnCalcPol", QStringLiteral("Számít"), QString());
  row3->addWidget(tbPol);
  row3->addStretch();
  lay->addLayout(row3);

  // The orienting directions and the station list beside them.
  auto* split = new QSplitter(Qt::Horizontal);
  gbMP = new QGroupBox(QStringLiteral("Tájékozó irányok"));
  gbMP->setObjectName(QStringLiteral("gbMP"));
  auto* gbLay = new QVBoxLayout(gbMP);
  lvMP = new QTreeView;
  lvMP->setObjectName(QStringLiteral("lvMP"));
  lvMP->setRootIsDecorated(false);
  lvMP->setUniformRowHeights(true);
  lvMP->setAllColumnsShowFocus(true);
  lvMP->setSelectionMode(QAbstractItemView::SingleSelection);
  lvMP->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvMP->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvMP->setToolTip(QStringLiteral("Egy tájékozó irány kizárásához kattintson duplán a tájékozó irány sorára"));
  lvMP->setContextMenuPolicy(Qt::CustomContextMenu);
  mpModel = new TOrientRowModel(this);
  lvMP->setModel(mpModel);
  gbLay->addWidget(lvMP);
  split->addWidget(gbMP);
  dpStn = new QGroupBox(QStringLiteral("Álláspontok"));
  dpStn->setObjectName(QStringLiteral("dpStn"));
  auto* dpLay = new QVBoxLayout(dpStn);
  lvAP = new QTreeView;
  lvAP->setObjectName(QStringLiteral("lvAP"));
  lvAP->setRootIsDecorated(false);
  lvAP->setUniformRowHeights(true);
  lvAP->setEditTriggers(QAbstractItemView::NoEditTriggers);
  apModel = new TStationListModel(env_.Jkv, this);
  // Sorting happens in this proxy and leaves the model in station order. Row numbers of lvAP are
  // therefore not station numbers.
  apSorted = new QSortFilterProxyModel(this);
  apSorted->setSourceModel(apModel);
  apSorted->setSortRole(Qt::DisplayRole);
  lvAP->setModel(apSorted);
  dpLay->addWidget(lvAP);
  split->addWidget(dpStn);
  split->setStretchFactor(0, 4);
  split->setStretchFactor(1, 1);
  lay->addWidget(split, 1);

  pmTajPol = new QMenu(this);
  pmTajPol->setObjectName(QStringLiteral("pmTajPol"));
  tbiCalcPol = pmTajPol->addAction(QStringLiteral("Számítás poláris pontként"));
  tbiCalcPol->setObjectName(QStringLiteral("tbiCalcPol"));
  tbiCalcTaj = pmTajPol->addAction(QStringLiteral("Tájékozott irányérték számítása"));
  tbiCalcTaj->setObjectName(QStringLiteral("tbiCalcTaj"));
  tbiOnOff = pmTajPol->addAction(QStringLiteral("Tájékozásból kizár/bevesz..."));
  tbiOnOff->setObjectName(QStringLiteral("tbiOnOff"));
  pmTajPol->addSeparator();
  tbiApList = pmTajPol->addAction(QStringLiteral("Álláspont lista"));
  tbiApList->setObjectName(QStringLiteral("tbiApList"));
  tbiApList->setCheckable(true);
  tbiApList->setChecked(true);

  // Ties an action to a member function and runs it inside Guarded, so the handlers can throw
  // freely.
  auto on = [this](QAction* a, void (TfrmTajPol::*handler)()) {
    connect(a, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
  };
  on(tbiFirst, &TfrmTajPol::tbiFirstClick);
  on(tbiPrev, &TfrmTajPol::tbiPrevClick);
  on(tbiRewind, &TfrmTajPol::tbiRewindClick);
  on(tbiForward, &TfrmTajPol::tbiForwardClick);
  on(tbiNext, &TfrmTajPol::tbiNextClick);
  on(tbiLast, &TfrmTajPol::tbiLastClick);
  on(btnCalcRpt, &TfrmTajPol::btnCalcRptClick);
  on(btnCalcKulp, &TfrmTajPol::btnCalcKulpClick);
  on(btnApplyZk, &TfrmTajPol::btnApplyZkXClick);
  on(btnCalcPol, &TfrmTajPol::btnCalcPolClick);
  on(tbiCalcPol, &TfrmTajPol::tbiCalcPolClick);
  on(tbiCalcTaj, &TfrmTajPol::tbiCalcTajClick);
  // The menu item and a double click share one handler, which works on the selected row.
  on(tbiOnOff, &TfrmTajPol::lvMPDblClick);
  connect(tbiApList, &QAction::toggled, dpStn, &QWidget::setVisible);
  // A choice of the user; the window's own selections run cmbAPChange themselves.
  connect(cmbAP, &QComboBox::activated, this, [this] { Guarded([&] { cmbAPChange(); }); });
  // The signal activated comes from a choice of the user, so setting the index in FormShow does
  // not write the option back or compute twice.
  connect(cmbSuly, &QComboBox::activated, this, [this] { Guarded([&] { cmbSulyChange(); }); });
  connect(lvMP, &QTreeView::doubleClicked, this, [this] { Guarded([&] { lvMPDblClick(); }); });
  connect(lvMP, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pmTajPol->popup(lvMP->viewport()->mapToGlobal(p)); });
  connect(lvAP, &QTreeView::clicked, this, [this](const QModelIndex& i) { Guarded([&] { lvAPClick(i); }); });
}

// StartStation has to be set before exec, because FormShow reads it during the first show. With 0
// the window opens on the first station.
int TfrmTajPol::ShowStation(int32_t Station) {
  StartStation = Station;
  return exec();
}

// Index 4 is station 5. An empty box has index -1 and gives 0, which the callers take as no
// station; so does an index beyond ApCount.
int32_t TfrmTajPol::CurrentStation() const {
  const int32_t st = cmbAP->currentIndex() + 1;
  return st >= 1 && st <= env_.Jkv.ApCount ? st : 0;
}

void TfrmTajPol::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Loads once. Hiding and showing the window again keeps the chosen station and its accepted
  // orientation.
  if (shown_) return;
  shown_ = true;
  Guarded([&] { FormShow(); });
}

// While detail points are being computed the window refuses to close, since the run still uses it
// and the job.
void TfrmTajPol::closeEvent(QCloseEvent* e) {
  if (busy_) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

// Accepting, rejecting and closing the dialog all end here, which makes it the one place for
// saving. A failed save is reported, and the window closes nevertheless.
void TfrmTajPol::done(int r) {
  if (busy_) return;  // the detail points are still being stored
  Guarded([&] {
    if (saveJkv) saveJkv();
  });
  QDialog::done(r);
}

// Loads the station names in job order, so that combo index and station number stay one apart.
// Setting the indexes raises no activated signal, hence the call of cmbAPChange at the end, after
// the weighting has been set.
void TfrmTajPol::FormShow() {
  cmbAP->clear();
  std::vector<std::string> names;
  GetStationNames(names, env_.Jkv);
  QStringList items;
  items.reserve(static_cast<int>(names.size()));
  for (const std::string& n : names) items << Q(n);
  cmbAP->addItems(items);
  apModel->Reload();
  apSorted->sort(0, Qt::AscendingOrder);
  // A StartStation of 3 selects index 2. Zero or a number beyond the list falls back to the first
  // station.
  if (cmbAP->count() > 0)
    cmbAP->setCurrentIndex(StartStation > 0 && StartStation <= cmbAP->count() ? StartStation - 1 : 0);
  mpModel->SetRows({});
  cmbSuly->setCurrentIndex(env_.Opt.SulyTav ? 1 : 0);
  cmbAPChange();
}

// Rebuilds all that depends on the station: header fields, target lists and orientation. Code that
// selects a station or changes its data calls this itself. It also hides tbPol, so an accepted
// orientation is withdrawn.
void TfrmTajPol::cmbAPChange() {
  const int idx = cmbAP->currentIndex();
  if (cmbAP->count() > 0) {
    // With five stations the bar runs from 0 to 4, and the third station stands at 2.
    pbNav->setMaximum(cmbAP->count() - 1);
    pbNav->setValue(std::max(idx, 0));
  }
  // These lists are cleared together with their boxes and filled in step with them, because
  // position i in one must mean position i in the other.
  lstMpID.clear();
  lstKozpID.clear();
  lstPolID.clear();
  cmbKozp->clear();
  cmbPol->clear();
  const int32_t st = CurrentStation();
  // Without a station the fields, the rows and the stored orientation are emptied and the commands
  // switched off, so nothing of the previous station remains.
  if (st == 0) {
    mpModel->SetRows({});
    orientation_ = {};
    for (QLineEdit* e : {edtApJel, edtApH, edtApDate, edtMjkName, edtRptNum, edtZk}) e->clear();
    for (QAction* a : {btnCalcRpt, btnApplyZk, btnCalcPol, btnCalcKulp}) a->setEnabled(false);
    cmbPol->setEnabled(false);
    cmbKozp->setEnabled(false);
    tbPol->hide();
    return;
  }
  const TJkvAp& ap = env_.Jkv.Ap[st];
  edtRptNum->setText(Q(IntToText(CountDetailObservations(env_.Jkv, st)) + " db"));
  edtApH->setText(Q(RealToText(0, env_.Opt.Maxtiz, ap.H)));
  edtApJel->setText(Q(ap.Jel));
  edtMjkName->setText(Q(GetStationMjk(st, env_.Jkv)));
  edtApDate->setText(ap.Datum > 0 ? Q(FormatShortDate(ap.Datum)) : QString());
  // Detail points already computed lock the button; its text and tooltip say why.
  if (ap.RpCalc) {
    btnCalcRpt->setText(QStringLiteral("Számítva"));
    btnCalcRpt->setToolTip(QStringLiteral("Az álláspontról mért részletpontok már számítva vannak"));
    btnCalcRpt->setEnabled(false);
  } else {
    btnCalcRpt->setText(QStringLiteral("Számítás"));
    btnCalcRpt->setToolTip(QStringLiteral("Kattintson ide az álláspontról mért részletpontok számításához"));
    btnCalcRpt->setEnabled(true);
  }

  // Targets to compute from a known station, or centres of an eccentric one. A direction that
  // was never measured offers neither.
  TKoord S, T;
  const bool stationKnown = env_.Koord.FindPointVet(ap.Psz, env_.Vetulet, S);
  for (int32_t j : OrientingObservations(env_.Jkv, st)) {
    const TJkvMp& m = env_.Jkv.Mp[j];
    if (m.L == kJkvNoValue) continue;
    const bool targetKnown = env_.Koord.FindPointVet(m.Psz, env_.Vetulet, T);
    // If station and target are both known or both unknown, the observation goes into neither
    // list. As stationKnown holds for the whole loop, at most one of the two lists gets entries.
    if (stationKnown && !targetKnown) {
      cmbPol->addItem(Q(m.Psz));
      lstPolID.push_back(j);
    } else if (!stationKnown && targetKnown) {
      cmbKozp->addItem(Q(m.Psz));
      lstKozpID.push_back(j);
    }
  }
  if (cmbPol->count() > 0) cmbPol->setCurrentIndex(0);
  cmbPol->setEnabled(cmbPol->count() > 0);
  btnCalcPol->setEnabled(cmbPol->isEnabled());
  if (cmbKozp->count() > 0) cmbKozp->setCurrentIndex(0);
  // A single possible centre is shown, but the box and its button stay disabled until there are
  // two to choose from.
  cmbKozp->setEnabled(cmbKozp->count() >= 2);
  btnCalcKulp->setEnabled(cmbKozp->isEnabled());

  // Comes last, as it sets the state of the accept button and hides tbPol for the refreshed
  // station.
  ComputeOrientationOf(st);
}

// Starts from the state of an orientation not yet accepted, then fills the rows and enables
// accepting if a result exists.
void TfrmTajPol::ComputeOrientationOf(int32_t st) {
  btnApplyZk->setEnabled(false);
  tbPol->hide();
  edtZk->clear();
  orientation_ = ComputeOrientation(env_, st);
  lstMpID.clear();
  // Row i of the table belongs to lstMpID[i]; both are filled from the same rows in the same
  // order.
  for (const TOrientRow& r : orientation_.Rows) lstMpID.push_back(r.Mp);
  mpModel->SetRows(orientation_.Rows);
  // A station's directions are few: the columns fit their texts (a huge set keeps its widths).
  if (mpModel->rowCount() <= 1000)
    for (int c = 0; c < mpModel->columnCount(); ++c) lvMP->resizeColumnToContents(c);
  // The directions remain listed when no orientation results, so the user can still change them,
  // but Zk stays empty and cannot be accepted.
  if (!orientation_.Oriented()) return;
  btnApplyZk->setEnabled(true);
  edtZk->setText(Q(FormatAngleDms(env_.Opt.Maxang, orientation_.Zk)));
}

// Gives -1 when no row is current, when the current row is not selected, or when lstMpID has no
// entry for it. Callers can use another result as an index into lstMpID.
int TfrmTajPol::SelectedRow() const {
  const QModelIndex i = lvMP->currentIndex();
  if (!i.isValid() || !lvMP->selectionModel()->isRowSelected(i.row(), {})) return -1;
  return i.row() < static_cast<int>(lstMpID.size()) ? i.row() : -1;
}

void TfrmTajPol::SelectRow(int row) {
  if (row < 0 || row >= mpModel->rowCount()) return;
  lvMP->setCurrentIndex(mpModel->index(row, 0));
}

// Edits the weight of the selected direction and computes the station again. The row number is
// noted first because the refresh clears the selection. A target that is no base point (Apt 0) is
// refused with a message.
void TfrmTajPol::lvMPDblClick() {
  const int row = SelectedRow();
  const int32_t st = CurrentStation();
  if (row < 0 || st == 0) return;
  const int32_t j = lstMpID[static_cast<size_t>(row)];
  if (j < 1 || j > env_.Jkv.MpCount) return;
  if (env_.Jkv.Mp[j].Apt == 0) {
    MsgError("Az irányzott pont nem alappont: " + env_.Jkv.Mp[j].Psz);
    return;
  }
  // A function set in editWeight takes the place of the dialog.
  if (editWeight) {
    editWeight(st, j);
  } else {
    TfrmTajPolSuly dlg(env_.Jkv, env_.Opt, this);
    dlg.EditWeight(st, j);
  }
  // The outcome of the edit is not examined, so the orientation is computed afresh after a
  // cancelled edit too.
  cmbAPChange();
  SelectRow(row);
}

// Accepts the orientation once its report is written; if that fails the window stays as it was.
// The accept button goes off until the next refresh, and the shown tbPol serves as the mark of
// acceptance.
void TfrmTajPol::btnApplyZkXClick() {
  const int32_t st = CurrentStation();
  if (st == 0 || !WriteOrientationReport(env_, st)) return;
  // RunPolar passes this flag to ComputePolarPoint, so a newly accepted orientation starts with it
  // cleared.
  PolHeaderDone = false;
  btnApplyZk->setEnabled(false);
  tbPol->show();
}

// Lets the menu commands start without a separate click on accept. If AcceptRefusal gives a
// reason, it is shown and the command stops.
bool TfrmTajPol::EnsureAccepted() {
  // isHidden tells whether the bar itself was hidden, whereas isVisible would also be false while
  // the window is not on screen.
  if (!tbPol->isHidden()) return true;
  const std::string why = AcceptRefusal(env_, CurrentStation());
  if (!why.empty()) {
    MsgError(why);
    return false;
  }
  btnApplyZkXClick();
  return true;
}

// Computes one observation of the current station, as a polar point or as an oriented direction.
// When ComputePolarPoint returns false, the lists and the choice stay as they are.
void TfrmTajPol::RunPolar(int32_t mp, bool polar) {
  const int32_t st = CurrentStation();
  if (st == 0) return;
  // Read before the refresh, which empties cmbPol and would lose the position.
  const int previous = cmbPol->currentIndex();
  if (!ComputePolarPoint(env_, st, mp, polar, PolHeaderDone)) return;
  AfterPolar(polar, previous);
}

// Refreshes the window after a computation and picks the next target. With four targets, a
// direction computed at index 1 moves the choice to 2, and one at index 3 stays at 3. With no
// target left the bar is hidden, so a later menu command has to accept the orientation again.
void TfrmTajPol::AfterPolar(bool polar, int previousPolIndex) {
  cmbAPChange();
  const int n = cmbPol->count();
  if (n == 0) {
    cmbPol->setEnabled(false);
    btnCalcPol->setEnabled(false);
    tbPol->hide();
    return;
  }
  // A computed point leaves the list, so the first one is next; a direction stays in it, so
  // the choice moves on to the one after it.
  cmbPol->setCurrentIndex(polar ? 0 : std::min(std::max(previousPolIndex + 1, 0), n - 1));
  cmbPol->setEnabled(true);
  btnCalcPol->setEnabled(true);
  // The refresh above has hidden the bar; showing it keeps the orientation accepted for the next
  // target.
  tbPol->show();
}

void TfrmTajPol::btnCalcPolClick() {
  const int i = cmbPol->currentIndex();
  if (busy_ || i < 0 || i >= static_cast<int>(lstPolID.size())) return;
  RunPolar(lstPolID[static_cast<size_t>(i)], rbPol->isChecked());
}

// Works on the selected row of the table, whether or not it is offered in cmbPol, and takes the
// polar way regardless of the radio buttons.
void TfrmTajPol::tbiCalcPolClick() {
  const int row = SelectedRow();
  if (busy_ || row < 0) return;
  const int32_t j = lstMpID[static_cast<size_t>(row)];
  if (EnsureAccepted()) RunPolar(j, true);
}

// Same path as tbiCalcPolClick, but the result is an oriented direction.
void TfrmTajPol::tbiCalcTajClick() {
  const int row = SelectedRow();
  if (busy_ || row < 0) return;
  const int32_t j = lstMpID[static_cast<size_t>(row)];
  if (EnsureAccepted()) RunPolar(j, false);
}

// Computes the detail points of the current station and, on success, updates its mark in the
// station list.
void TfrmTajPol::btnCalcRptClick() {
  const int32_t st = CurrentStation();
  if (busy_ || st == 0) return;
  // The run pumps events: nothing else may change the job meanwhile.
  busy_ = true;
  // Disabling the window stops input, while busy_ also stops closing and the computing handlers
  // that test it.
  setEnabled(false);
  bool ok = false;
  try {
    ok = ComputeDetailPoints(env_, st);
  } catch (...) {
    // Both must be restored before the exception goes on to Guarded. With busy_ left set, done
    // would return at once and the window could not be closed.
    busy_ = false;
    setEnabled(true);
    throw;
  }
  busy_ = false;
  setEnabled(true);
  if (ok) apModel->StationChanged(st);
}

// Computes the eccentric station from the centre chosen in cmbKozp. On success the window is
// refreshed, because the lists of targets and centres depend on whether the station is known.
void TfrmTajPol::btnCalcKulpClick() {
  const int32_t st = CurrentStation();
  const int i = cmbKozp->currentIndex();
  if (busy_ || st == 0 || i < 0 || i >= static_cast<int>(lstKozpID.size())) return;
  if (ComputeEccentricStation(env_, st, lstKozpID[static_cast<size_t>(i)])) cmbAPChange();
}

// The option is written before the refresh, so the orientation is computed with the new weighting.
void TfrmTajPol::cmbSulyChange() {
  env_.Opt.SulyTav = cmbSuly->currentIndex() == 1;
  cmbAPChange();
  cmbAP->setFocus();
}

// Common path of the navigation buttons. Setting the index by code raises no activated signal, so
// cmbAPChange is called here. An index outside the list is ignored.
void TfrmTajPol::SelectStation(int index) {
  if (index < 0 || index >= cmbAP->count()) return;
  cmbAP->setCurrentIndex(index);
  cmbAPChange();
  cmbAP->setFocus();
}

// On an empty list this asks for index 0 and the last button for -1; SelectStation drops both.
void TfrmTajPol::tbiFirstClick() { SelectStation(0); }
void TfrmTajPol::tbiLastClick() { SelectStation(cmbAP->count() - 1); }
void TfrmTajPol::tbiPrevClick() { SelectStation(std::max(cmbAP->currentIndex() - 1, 0)); }
// The index stops at the end of the list. On the last of five stations the result is 4 again, and
// that station is simply computed anew.
void TfrmTajPol::tbiNextClick() { SelectStation(std::min(cmbAP->currentIndex() + 1, cmbAP->count() - 1)); }

// Looks backwards for the nearest earlier station of the same name, spaces at the ends aside. With
// the names 1, 2, 1 it goes from index 2 to index 0. If there is none, the choice stays.
void TfrmTajPol::tbiRewindClick() {
  const int idx = cmbAP->currentIndex();
  if (idx <= 0) return;
  const std::string cur = TrimSpaces(S(cmbAP->itemText(idx)));
  for (int k = idx - 1; k >= 0; --k)
    if (TrimSpaces(S(cmbAP->itemText(k))) == cur) {
      SelectStation(k);
      return;
    }
}

// The same search towards the end of the list, without starting over from the beginning.
void TfrmTajPol::tbiForwardClick() {
  const int idx = cmbAP->currentIndex();
  if (idx < 0 || idx >= cmbAP->count() - 1) return;
  const std::string cur = TrimSpaces(S(cmbAP->itemText(idx)));
  for (int k = idx + 1; k < cmbAP->count(); ++k)
    if (TrimSpaces(S(cmbAP->itemText(k))) == cur) {
      SelectStation(k);
      return;
    }
}

void TfrmTajPol::lvAPClick(const QModelIndex& index) {
  if (!index.isValid()) return;
  // The index comes from the sorted proxy, so the station number is read from the data and not
  // from the row.
  const int32_t st = index.sibling(index.row(), 0).data(Qt::UserRole).toInt();
  // A click on the station already shown does nothing, which preserves its accepted orientation.
  if (st < 1 || st > cmbAP->count() || st == CurrentStation()) return;
  cmbAP->setCurrentIndex(st - 1);
  cmbAPChange();
}

// Opens the window on the global environment at the first station and returns when it is closed.
// Without a parent the one from ActiveParent is used.
void ExecuteTajPol(QWidget* parent) {
  TfrmTajPol frm(GlobalTajPolEnv(), parent ? parent : ActiveParent());
  frm.ShowStation(0);
}

}  // namespace kv
