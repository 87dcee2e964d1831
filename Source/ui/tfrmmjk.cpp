/*
 * Shows and edits a survey record station by station, working on the copy WorkRec so that the
 * global Jkv changes on OK and not before. EditJkv makes the copy, runs the dialog and copies back
 * if it was accepted. The station combo holds the current station in record order, and
 * cmbApPszChange is the central refresh that brings the sorted station list, the detail fields and
 * the observation table in line with it. Navigation and list clicks go through GoToStation, which
 * moves the combo. The two table models keep pointers into WorkRec, so they must be reset whenever
 * its stations or observations are added, removed or cleared.
 */
#include "ui/tfrmmjk.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <numeric>

#include "common/angutils.h"
#include "common/datetime.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/filedialog.h"
#include "core/mjk.h"
#include "core/mjkedit.h"
#include "core/munkater.h"
#include "core/options.h"
#include "kvmx/kvmx_main.h"
#include "ui/columnwidths.h"
#include "ui/qtuiport.h"
#include "ui/tfrmkovandor.h"
#include "ui/tfrmapsel.h"
#include "ui/tfrmmjkapedit.h"
#include "ui/tfrmmjkmpedit.h"

namespace kv {

// The station list: point number and code, sorted by point number as text; the record order
// stays in the combo.
class TMjkApModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Builds both directions of the mapping between sorted rows and 1-based stations. For stations 1
  // to 3 named B, A, C, order_ becomes {2, 1, 3} and rowOf_ becomes {-1, 1, 0, 2}, with slot 0
  // unused. The record is kept by pointer and must stay alive until the next Reset; null empties
  // the list.
  void Reset(const TJkv* rec) {
    beginResetModel();
    rec_ = rec;
    const int32_t n = rec ? rec->ApCount : 0;
    order_.resize(static_cast<size_t>(n));
    std::iota(order_.begin(), order_.end(), 1);
    // Names are converted once up front instead of in each comparison of the sort.
    std::vector<QString> names(static_cast<size_t>(n) + 1);
    for (int32_t i = 1; i <= n; ++i) names[static_cast<size_t>(i)] = Q(rec->Ap[i].Psz);
    // The stable sort keeps stations with the same number in record order.
    std::stable_sort(order_.begin(), order_.end(), [&names](int32_t a, int32_t b) {
      return QString::localeAwareCompare(names[static_cast<size_t>(a)], names[static_cast<size_t>(b)]) < 0;
    });
    rowOf_.assign(static_cast<size_t>(n) + 1, -1);
    for (size_t r = 0; r < order_.size(); ++r) rowOf_[static_cast<size_t>(order_[r])] = static_cast<int>(r);
    endResetModel();
  }
  // Returns 0 for a row outside the list; stations count from 1, so 0 can mean none.
  int32_t StationAt(int row) const {
    return row >= 0 && row < static_cast<int>(order_.size()) ? order_[static_cast<size_t>(row)] : 0;
  }
  int RowOf(int32_t station) const {
    return station >= 1 && station < static_cast<int32_t>(rowOf_.size()) ? rowOf_[static_cast<size_t>(station)] : -1;
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    // A table has no child rows, so a valid parent gets 0. The column count follows the same rule.
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 2; }
  QVariant data(const QModelIndex& index, int role) const override {
    // Cells are read from the record at paint time; the model stores the order, not the texts.
    const int32_t i = StationAt(index.row());
    if (!rec_ || i == 0) return {};
    const TJkvAp& ap = rec_->Ap[i];
    if (role == Qt::DisplayRole) return Q(index.column() == 0 ? ap.Psz : ap.Jel);
    // The stations whose detail points are computed stand out.
    if (role == Qt::DecorationRole && index.column() == 0) return ap.RpCalc ? QColor(0x2e, 0x8b, 0x57) : QColor(Qt::lightGray);
    return {};
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == 0 ? QStringLiteral("Pontszám") : QStringLiteral("Jel");
  }

 private:
  const TJkv* rec_ = nullptr;
  std::vector<int32_t> order_;  // row -> station
  std::vector<int> rowOf_;      // station -> row
};

// The observations of one station in record order (detail observations only when asked).
class TMjkMpModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // Collects the record indexes of the station's observations in one pass over the whole record.
  // Base points (Apt set) are kept regardless of details; the others join when details is true.
  // Because the pass runs upwards, rows_ is in ascending record order.
  void Reset(const TJkv* rec, int32_t station, bool details) {
    beginResetModel();
    rec_ = rec;
    rows_.clear();
    if (rec && station >= 1)
      for (int32_t j = 1; j <= rec->MpCount; ++j) {
        const TJkvMp& mp = rec->Mp[j];
        if (mp.Ap == station && (mp.Apt || details)) rows_.push_back(j);
      }
    // The decimals are taken over at the reset, so a changed option shows up after the next one.
    angDec_ = Options.Maxang;
    distDec_ = Options.Maxtiz;
    endResetModel();
  }
  // Returns 0 when the row holds no observation, matching the 1-based record indexes.
  int32_t ObsAt(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(row)] : 0; }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 6; }
  QVariant data(const QModelIndex& index, int role) const override {
    const int32_t j = ObsAt(index.row());
    if (!rec_ || j == 0) return {};
    const TJkvMp& mp = rec_->Mp[j];
    if (role == Qt::DecorationRole && index.column() == 0)
      return mp.Apt ? QColor(0xc0, 0x39, 0x2b) : QColor(0x29, 0x80, 0xb9);  // base point / detail point
    if (role == Qt::TextAlignmentRole && index.column() >= 2)
      return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    // An angle equal to kJkvNoValue was not recorded and shows as a dash; an angle of 0 is a real
    // reading and is printed.
    auto angle = [this](double v) { return v == kJkvNoValue ? QStringLiteral("-") : Q(FormatAngleDms(angDec_, v)); };
    switch (index.column()) {
      case 0: return Q(mp.Psz);
      case 1: return Q(mp.Jel);
      case 2: return angle(mp.L);
      case 3: return angle(mp.Z);
      // A distance of 0 or less shows as a dash, while the target height below shows a dash for
      // exactly 0, so a negative height stays visible.
      case 4: return mp.T > 0 ? Q(RealToText(0, distDec_, mp.T)) : QStringLiteral("-");
      case 5: return mp.Jm != 0 ? Q(RealToText(0, distDec_, mp.Jm)) : QStringLiteral("-");
      default: return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    static const char* const names[] = {"Pontszám", "Jel", "Irányérték", "Zenitszög", "Távolság", "Jelmagasság"};
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 5) return {};
    return QString::fromUtf8(names[section]);
  }

 private:
  const TJkv* rec_ = nullptr;
  std::vector<int32_t> rows_;
  int angDec_ = 0, distDec_ = 3;
};

namespace {

QLineEdit* ReadOnly(QWidget* parent, const char* name, int width) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  e->setFixedWidth(width);
  return e;
}

// Gives both lists the same read-only behaviour. The context menu is built from the actions the
// caller adds to the view.
QTableView* ListView(QWidget* parent, const char* name, QAbstractItemModel* model) {
  auto* v = new QTableView(parent);
  v->setObjectName(name);
  v->setModel(model);
  v->setSelectionBehavior(QAbstractItemView::SelectRows);
  v->setEditTriggers(QAbstractItemView::NoEditTriggers);
  v->setShowGrid(false);
  v->setWordWrap(false);
  v->verticalHeader()->hide();
  // Fixed row heights keep a list of tens of thousands of rows as fast as a short one.
  v->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 6);
  v->horizontalHeader()->setStretchLastSection(true);
  v->horizontalHeader()->setHighlightSections(false);
  v->setContextMenuPolicy(Qt::ActionsContextMenu);
  return v;
}

}  // namespace

// Builds the actions first, because toolbars, menus and list context menus share them, then the
// widgets. Signals are connected last, so building the window does not run the handlers.
TfrmMjk::TfrmMjk(QWidget* parent) : QDialog(parent) {
  setObjectName("frmMjk");
  setWindowTitle("Mérési jegyzőkönyv");
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  resize(900, 600);
  apModel_ = new TMjkApModel(this);
  mpModel_ = new TMjkMpModel(this);

  auto action = [this](const char* name, const QString& text, const QKeySequence& key, void (TfrmMjk::*slot)()) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, slot);
    addAction(a);  // the shortcuts work wherever the focus is in the window
    return a;
  };
  // Plain keys and Shift+Delete work on stations; the same keys with Alt work on the observations.
  pmApModify = action("pmApModify", "Álláspont &módosítás...", Qt::Key_F2, &TfrmMjk::pmApModifyClick);
  pmApNew = action("pmApNew", "&Új álláspont...", Qt::Key_Insert, &TfrmMjk::pmApNewClick);
  pmApDel = action("pmApDel", "Álláspont &törlés...", Qt::SHIFT | Qt::Key_Delete, &TfrmMjk::pmApDelClick);
  pmIpModify = action("pmIpModify", "Irányzott pont &módosít...", Qt::ALT | Qt::Key_F2, &TfrmMjk::pmIpModifyClick);
  pmIpNew = action("pmIpNew", "&Új irányzott pont ...", Qt::ALT | Qt::Key_Insert, &TfrmMjk::pmIpNewClick);
  pmIpDel = action("pmIpDel", "Irányzott pont &törlés...", Qt::ALT | Qt::Key_Delete, &TfrmMjk::pmIpDelClick);
  pmPropPrism = action("pmPropPrism", "&Prizma állandó...", {}, &TfrmMjk::pmPropPrismClick);
  tbiFirst = action("tbiFirst", "Első álláspont", Qt::Key_Home, &TfrmMjk::tbiFirstClick);
  tbiPrev = action("tbiPrev", "Előző álláspont", Qt::Key_PageUp, &TfrmMjk::tbiPrevClick);
  tbiRewind = action("tbiRewind", "Előző mérés ugyanezen az állásponton", Qt::CTRL | Qt::Key_PageUp,
                     &TfrmMjk::tbiRewindClick);
  tbiForward = action("tbiForward", "Következő mérés ugyanezen az állásponton", Qt::CTRL | Qt::Key_PageDown,
                      &TfrmMjk::tbiForwardClick);
  tbiNext = action("tbiNext", "Következő álláspont", Qt::Key_PageDown, &TfrmMjk::tbiNextClick);
  tbiLast = action("tbiLast", "Utolsó álláspont", Qt::Key_End, &TfrmMjk::tbiLastClick);
  for (QAction* a : {tbiFirst, tbiPrev, tbiRewind, tbiForward, tbiNext, tbiLast}) a->setToolTip(a->text());

  // Station toolbar.
  auto* tbAp = new QToolBar("Álláspont tulajdonságai", this);
  tbAp->setObjectName("tbAp");
  auto* tbsAp = new QMenu("Álláspont", this);
  tbsAp->setObjectName("tbsAp");
  tbsAp->addActions({pmApModify, pmApNew, pmApDel});
  tbsAp->addSeparator();
  pmApList = tbsAp->addAction("Álláspont &lista");
  pmApList->setObjectName("pmApList");
  pmApList->setCheckable(true);
  pmApList->setChecked(true);
  auto* apButton = new QToolButton(tbAp);
  apButton->setText("Álláspont");
  apButton->setMenu(tbsAp);
  apButton->setPopupMode(QToolButton::InstantPopup);
  tbAp->addWidget(apButton);
  cmbApPsz = new QComboBox(tbAp);
  cmbApPsz->setObjectName("cmbApPsz");
  cmbApPsz->setMinimumContentsLength(14);
  // The width follows the fixed minimum length instead of the entries, so the toolbar does not
  // shift with the record.
  cmbApPsz->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  tbAp->addWidget(cmbApPsz);
  edtApJel = ReadOnly(tbAp, "edtApJel", 110);
  edtApH = ReadOnly(tbAp, "edtApH", 70);
  edtApMjk = ReadOnly(tbAp, "edtApMjk", 150);
  edtApDate = ReadOnly(tbAp, "edtApDate", 95);
  for (auto [label, edit] : {std::pair<const char*, QLineEdit*>{"Jel:", edtApJel}, {"h=", edtApH},
                             {"Mjk:", edtApMjk}, {"Dátum:", edtApDate}}) {
    tbAp->addWidget(new QLabel(QString(" ") + QString::fromUtf8(label), tbAp));
    tbAp->addWidget(edit);
  }

  // Observation toolbar.
  auto* tbIp = new QToolBar("Irányzott pont", this);
  tbIp->setObjectName("tbIp");
  auto* tbsIp = new QMenu("Irányzott pont", this);
  tbsIp->setObjectName("tbsIp");
  tbsIp->addActions({pmIpModify, pmIpNew, pmIpDel});
  tbsIp->addSeparator();
  pmIpList = tbsIp->addAction("Irányzott &pontok");
  pmIpList->setObjectName("pmIpList");
  pmIpList->setCheckable(true);
  pmIpList->setChecked(true);
  tbsIp->addSeparator();
  tbsIp->addAction(pmPropPrism);
  auto* ipButton = new QToolButton(tbIp);
  ipButton->setText("Irányzott pont");
  ipButton->setMenu(tbsIp);
  ipButton->setPopupMode(QToolButton::InstantPopup);
  tbIp->addWidget(ipButton);
  for (auto [text, a] : {std::pair<const char*, QAction*>{"Módosít...", pmIpModify}, {"Új...", pmIpNew},
                         {"Töröl...", pmIpDel}}) {
    auto* b = new QToolButton(tbIp);
    b->setText(QString::fromUtf8(text));
    // The button triggers the action, so menu, shortcut and button end in one handler.
    connect(b, &QToolButton::clicked, a, &QAction::trigger);
    tbIp->addWidget(b);
  }

  // Navigation toolbar.
  auto* tbApNav = new QToolBar("Álláspont navigáció", this);
  tbApNav->setObjectName("tbApNav");
  // The order must match the action list in the loop below, because g walks both side by side.
  const char* const glyphs[] = {"|<", "<", "<<", ">>", ">", ">|"};
  int g = 0;
  for (QAction* a : {tbiFirst, tbiPrev, tbiRewind, tbiForward, tbiNext, tbiLast}) {
    auto* b = new QToolButton(tbApNav);
    b->setDefaultAction(a);
    // Set after setDefaultAction, which would replace the glyph with the action's own text.
    b->setText(glyphs[g++]);
    tbApNav->addWidget(b);
  }
  pbNav = new QProgressBar(tbApNav);
  pbNav->setObjectName("pbNav");
  pbNav->setTextVisible(false);
  pbNav->setMaximumWidth(160);
  pbNav->setRange(0, 0);
  tbApNav->addWidget(pbNav);
  cbShowRpt = new QCheckBox("részletpontok megjelenítése", tbApNav);
  cbShowRpt->setObjectName("cbShowRpt");
  cbShowRpt->setChecked(true);
  tbApNav->addWidget(cbShowRpt);

  // The two lists.
  dpAP = new QGroupBox("Álláspontok", this);
  dpAP->setObjectName("dpAP");
  lvAP = ListView(dpAP, "lvAP", apModel_);
  lvAP->setSelectionMode(QAbstractItemView::SingleSelection);
  lvAP->addActions({pmApModify, pmApNew, pmApDel});  // pmAP
  (new QVBoxLayout(dpAP))->addWidget(lvAP);
  dpIp = new QGroupBox("Irányzott pontok", this);
  dpIp->setObjectName("dpIp");
  lvMp = ListView(dpIp, "lvMp", mpModel_);
  lvMp->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvMp->setToolTip("Az irány módosításához kattinson duplán az irány sorára");
  lvMp->addActions({pmIpModify, pmIpNew, pmIpDel});  // pmIp
  apWidths_ = new TColumnWidths(lvAP->horizontalHeader(), "MjkAp");
  mpWidths_ = new TColumnWidths(lvMp->horizontalHeader(), "MjkMp");
  (new QVBoxLayout(dpIp))->addWidget(lvMp);
  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(dpAP);
  split->addWidget(dpIp);
  // The observation list takes four parts of extra width for each one the station list gets.
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 4);

  lblRpStatus = new QLabel(this);
  lblRpStatus->setObjectName("lblRpStatus");
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnCancel = new QPushButton("Mégsem", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setToolTip("A módosítások nem lesznek elmentve");
  btnApply = new QPushButton("Alkalmaz", this);
  btnApply->setObjectName("btnApply");
  btnApply->hide();
  Button1 = new QPushButton("FreeGeo", this);
  Button1->setObjectName("Button1");
  Button1->hide();
  // Keeps Enter in a list or field from pressing a button and closing the window.
  for (QPushButton* b : {btnOK, btnCancel, btnApply, Button1}) b->setAutoDefault(false);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lblRpStatus, 1);
  bottom->addWidget(btnApply);
  bottom->addWidget(Button1);
  bottom->addWidget(btnOK);
  bottom->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tbAp);
  layout->addWidget(tbIp);
  layout->addWidget(tbApNav);
  layout->addWidget(split, 1);
  layout->addLayout(bottom);

  // The lists and the combo keep Home, End and the page keys for themselves; in this window they
  // walk the stations.
  for (QWidget* w : std::initializer_list<QWidget*>{lvAP, lvMp, cmbApPsz}) w->installEventFilter(this);

  connect(cmbApPsz, &QComboBox::currentIndexChanged, this, [this] { cmbApPszChange(); });
  // Toggling the detail points refreshes through the same path as a change of station.
  connect(cbShowRpt, &QCheckBox::toggled, this, [this] { cmbApPszChange(); });
  // The row change covers keyboard moves and the click below covers clicks on the row that is
  // already current; GoToStation ignores a repeated station, so running both does no harm.
  connect(lvAP->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { lvAPClick(); });
  connect(lvAP, &QTableView::clicked, this, [this] { lvAPClick(); });
  connect(lvAP, &QTableView::doubleClicked, this, [this] { pmApModifyClick(); });
  connect(lvMp, &QTableView::doubleClicked, this, [this] { pmIpModifyClick(); });
  connect(pmApList, &QAction::toggled, dpAP, &QWidget::setVisible);
  connect(pmIpList, &QAction::toggled, dpIp, &QWidget::setVisible);
  connect(btnOK, &QPushButton::clicked, this, &TfrmMjk::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmMjk::btnCancelClick);
  connect(btnApply, &QPushButton::clicked, this, &TfrmMjk::btnApplyClick);
  connect(Button1, &QPushButton::clicked, this, &TfrmMjk::Button1Click);
}

TfrmMjk::~TfrmMjk() = default;

// Qt first offers a shortcut key as ShortcutOverride. Accepting it there stops the shortcut and
// makes Qt deliver an ordinary KeyPress, which triggers the action here. Triggering on KeyPress
// alone gives one step per press, and returning true hides the key from the list or combo.
bool TfrmMjk::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
    const QKeySequence key(static_cast<QKeyEvent*>(e)->keyCombination());
    for (QAction* a : {tbiFirst, tbiPrev, tbiRewind, tbiForward, tbiNext, tbiLast}) {
      if (a->shortcut() != key) continue;
      if (e->type() == QEvent::KeyPress) a->trigger();
      e->accept();
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

// Runs one editing session that opens at station Index. WorkRec goes back to Jkv only if Accepted
// was set, so leaving the window any other way drops the changes. Returns whether they were taken
// over.
bool TfrmMjk::EditJkv(int32_t Index) {
  WorkRec = Jkv;
  StartStation = Index;
  setWindowTitle(Q("Mérési jegyzőkönyv: " + WorkRec.Header[0]));
  cmbApPsz->clear();
  Accepted = false;
  // Fills the window before exec(), since this class does not do it from a show event.
  FormShow();
  exec();
  if (Accepted) Jkv = WorkRec;
  // A closed window keeps nothing of the record.
  apModel_->Reset(nullptr);
  // Both models point into WorkRec, so they are detached before it is cleared.
  mpModel_->Reset(nullptr, 0, false);
  WorkRec.Clear();
  return Accepted;
}

// Rebuilds the combo, the station list and the column widths from WorkRec, then selects the start
// station. Commands that change stations call it again and move to their own station afterwards.
void TfrmMjk::FormShow() {
  {
    // Blocked so that clearing and filling do not refresh the window while the combo and the
    // station list disagree.
    const QSignalBlocker block(cmbApPsz);
    cmbApPsz->clear();
    QStringList names;
    names.reserve(WorkRec.ApCount);
    for (int32_t i = 1; i <= WorkRec.ApCount; ++i) names << Q(WorkRec.Ap[i].Psz);
    cmbApPsz->addItems(names);
  }
  {
    const QSignalBlocker block(lvAP->selectionModel());
    apModel_->Reset(&WorkRec);
  }
  FitColumns();
  // With 12 stations, a StartStation of 5 opens station 5 at combo index 4, and 0 or 13 falls back
  // to station 1. An empty record gives 0, so the combo index becomes -1.
  int32_t first = WorkRec.ApCount > 0 ? 1 : 0;
  if (StartStation > 0 && StartStation <= WorkRec.ApCount) first = StartStation;
  {
    const QSignalBlocker block(cmbApPsz);
    cmbApPsz->setCurrentIndex(first - 1);
  }
  // The index was set with signals blocked, so the refresh is called by hand, once.
  cmbApPszChange();
  cmbApPsz->setFocus();
}

// The columns fit the widest number and code of the whole record, so that they do not change
// from station to station; the station list is kept wide enough for both of its columns.
void TfrmMjk::FitColumns() {
  QStringList apPsz, apJel, mpPsz, mpJel;
  for (int32_t i = 1; i <= WorkRec.ApCount; ++i) {
    apPsz << Q(WorkRec.Ap[i].Psz);
    apJel << Q(WorkRec.Ap[i].Jel);
  }
  for (int32_t j = 1; j <= WorkRec.MpCount; ++j) {
    mpPsz << Q(WorkRec.Mp[j].Psz);
    mpJel << Q(WorkRec.Mp[j].Jel);
  }
  const QString code = QStringLiteral("CÖVEK");
  // The sample number keeps the column usable when the record's own numbers are shorter; the code
  // columns get a sample word for the same purpose.
  apWidths_->Fit(0, WidestCandidates(apPsz) << "99999");
  apWidths_->Fit(1, WidestCandidates(apJel) << code);
  mpWidths_->Fit(0, WidestCandidates(mpPsz) << "99999");
  mpWidths_->Fit(1, WidestCandidates(mpJel) << code);
  // Numeric columns are sized from one wide sample value at the configured decimals instead of
  // measuring each observation.
  const QString angle = Q(FormatAngleDms(Options.Maxang, 359.99));
  mpWidths_->Fit(2, {angle});
  mpWidths_->Fit(3, {angle});
  mpWidths_->Fit(4, {Q(RealToText(0, Options.Maxtiz, 99999.0))});
  mpWidths_->Fit(5, {Q(RealToText(0, Options.Maxtiz, 99.0))});
  QHeaderView* h = lvAP->horizontalHeader();
  // Sums both columns, the scroll bar, the frame on both sides and a small margin, so the splitter
  // cannot squeeze the list narrower.
  lvAP->setMinimumWidth(h->sectionSize(0) + h->sectionSize(1) + lvAP->verticalScrollBar()->sizeHint().width() +
                        2 * lvAP->frameWidth() + 4);
}

// The combo is filled in record order, so index 0 is station 1. Returns 0 when nothing is selected
// or the record is empty.
int32_t TfrmMjk::CurrentStation() const {
  const int i = cmbApPsz->currentIndex();
  return i >= 0 && i < WorkRec.ApCount ? i + 1 : 0;
}

// A station out of range is ignored, so callers may pass one step too far. The test for the
// current station ends the round trip between list and combo.
void TfrmMjk::GoToStation(int32_t station) {
  if (station < 1 || station > WorkRec.ApCount) return;
  if (station == CurrentStation()) return;
  cmbApPsz->setCurrentIndex(station - 1);  // runs cmbApPszChange
}

// Brings the rest of the window in line with the combo and resets the observation table, which
// also drops its selection. Besides station changes, it runs after observations are stored or
// deleted, because the table then has to be rebuilt.
void TfrmMjk::cmbApPszChange() {
  const int32_t p = CurrentStation();
  if (WorkRec.ApCount > 0) {
    // The bar counts from 0: station 4 of 12 shows as 3 in the range 0 to 11.
    pbNav->setRange(0, WorkRec.ApCount - 1);
    pbNav->setValue(std::max(p - 1, 0));
    const int row = apModel_->RowOf(p);
    if (row >= 0) {
      // Blocked so that moving the list to the combo's station is not taken for a user's choice
      // and sent back through lvAPClick.
      const QSignalBlocker block(lvAP->selectionModel());
      lvAP->selectionModel()->setCurrentIndex(apModel_->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      lvAP->scrollTo(apModel_->index(row, 0));
    }
  } else {
    pbNav->setRange(0, 0);
  }
  if (p > 0) {
    const TJkvAp& ap = WorkRec.Ap[p];
    edtApH->setText(Q(RealToText(0, Options.Maxtiz, ap.H)));
    edtApJel->setText(Q(ap.Jel));
    edtApMjk->setText(Q(ap.Mjk));
    edtApDate->setText(Q(FormatShortDate(ap.Datum)));
    lblRpStatus->setText(ap.RpCalc ? QStringLiteral("Az álláspontról mért részletpontok ki vannak számítva") : QString());
  } else {
    for (QLineEdit* e : {edtApH, edtApJel, edtApMjk, edtApDate}) e->clear();
    lblRpStatus->clear();
  }
  // With no station the null record leaves the table empty.
  mpModel_->Reset(p > 0 ? &WorkRec : nullptr, p, cbShowRpt->isChecked());
}

void TfrmMjk::lvAPClick() {
  const QModelIndex cur = lvAP->selectionModel()->currentIndex();
  if (!cur.isValid()) return;
  // The list is sorted by name, so its row has to be translated to a station before the combo can
  // follow.
  GoToStation(apModel_->StationAt(cur.row()));
}

int32_t TfrmMjk::ObservationAt(int row) const { return mpModel_->ObsAt(row); }
int TfrmMjk::ObservationRows() const { return mpModel_->rowCount(); }

// The selection model gives rows in no promised order. Sorting them makes the result ascend in the
// record, because the table itself lists observations in that order.
std::vector<int32_t> TfrmMjk::SelectedObservations() const {
  std::vector<int> rows;
  for (const QModelIndex& i : lvMp->selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  std::vector<int32_t> out;
  out.reserve(rows.size());
  for (int r : rows)
    if (const int32_t j = mpModel_->ObsAt(r)) out.push_back(j);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Navigation

void TfrmMjk::tbiFirstClick() { GoToStation(1); }
// In an empty record this asks for station 0, which GoToStation ignores.
void TfrmMjk::tbiLastClick() { GoToStation(WorkRec.ApCount); }
void TfrmMjk::tbiPrevClick() {
  if (CurrentStation() > 1) GoToStation(CurrentStation() - 1);
}
void TfrmMjk::tbiNextClick() {
  // On the last station the next number lies beyond ApCount and GoToStation drops it, so there is
  // no wrap-around.
  if (CurrentStation() > 0) GoToStation(CurrentStation() + 1);
}
void TfrmMjk::tbiRewindClick() {
  // A result of 0 means there is no other such station in that direction, and the window stays
  // where it is.
  if (const int32_t s = FindSameStation(WorkRec, CurrentStation(), -1)) GoToStation(s);
}
void TfrmMjk::tbiForwardClick() {
  if (const int32_t s = FindSameStation(WorkRec, CurrentStation(), +1)) GoToStation(s);
}

// ---------------------------------------------------------------------------------------------
// Commands

void TfrmMjk::pmApModifyClick() {
  const int32_t p = CurrentStation();
  if (p == 0) {
    MsgError("Nincs módosítható álláspont");
    return;
  }
  if (!frmMjkApEdit().EditStation(WorkRec, p)) return;
  // A changed number can alter the sort order and the widths, so the lists are rebuilt. FormShow
  // goes to the start station, hence the return to p.
  FormShow();
  GoToStation(p);
}

void TfrmMjk::pmApNewClick() {
  if (!frmMjkApEdit().NewStation(WorkRec)) return;
  FormShow();
  // After the rebuild the window moves to the last station of the record.
  GoToStation(WorkRec.ApCount);
}

void TfrmMjk::pmApDelClick() {
  const int32_t p = CurrentStation();
  if (p == 0) return;
  if (!MsgQuestion("Valóban törölni akarja az álláspontot: " + S(cmbApPsz->currentText()) + " ? ")) return;
  // Removes the station from WorkRec alone; Jkv still has it until the session is accepted.
  // FormShow then selects the start station, or the first one if that number is out of range.
  TfrmMjkApEdit::DeleteStation(WorkRec, p);
  cmbApPsz->clear();
  FormShow();
}

// One selected row opens the editor for a single observation, several open it for the group.
// Indexes are collected before the editor starts, because each refresh rebuilds the table and
// loses the selection.
void TfrmMjk::pmIpModifyClick() {
  if (!lvMp->selectionModel()->hasSelection()) return;
  const std::vector<int32_t> sel = SelectedObservations();
  if (sel.empty()) {
    MsgError("Nincs módosítható irány");
    return;
  }
  TfrmMjkMpEdit& ed = frmMjkMpEdit();
  // While the editor runs, each store it reports refreshes this window. The callback holds this,
  // so it is removed once the call returns.
  ed.onStored = [this] { cmbApPszChange(); };
  if (sel.size() == 1) {
    ed.EditObservation(WorkRec, sel.front());
  } else {
    ed.EditObservations(WorkRec, sel);
  }
  ed.onStored = nullptr;
}

void TfrmMjk::pmIpNewClick() {
  const int32_t p = CurrentStation();
  if (p == 0) return;
  TfrmMjkMpEdit& ed = frmMjkMpEdit();
  ed.onStored = [this] { cmbApPszChange(); };
  ed.NewObservation(WorkRec, p);
  ed.onStored = nullptr;
}

// Deletes a single observation even when several rows are selected.
void TfrmMjk::pmIpDelClick() {
  const QModelIndex cur = lvMp->selectionModel()->currentIndex();
  const std::vector<int32_t> sel = SelectedObservations();
  if (sel.empty()) return;
  // The row the user last pointed at, when it is among the selected ones.
  int32_t j = sel.front();
  // With rows 2, 3 and 4 selected and row 3 current, row 3 is taken. If the current row is no
  // longer selected, the first selected one stays the target.
  if (cur.isValid() && lvMp->selectionModel()->isRowSelected(cur.row(), {})) j = mpModel_->ObsAt(cur.row());
  if (j < 1 || j > WorkRec.MpCount) return;
  if (!MsgQuestion("Valóban törölni akarja az irányzott pontot: " + WorkRec.Mp[j].Psz + "?")) return;
  TfrmMjkMpEdit::DeleteObservation(WorkRec, j);
  cmbApPszChange();
}

void TfrmMjk::pmPropPrismClick() {
  // The dialog hands its two values to the callback, so the constants are applied to this window's
  // working copy.
  auto* dlg = new TfrmMjkPrism([this](double a, double b) { ApplyPrismConstants(a, b); }, this);
  dlg->exec();
}

void TfrmMjk::ApplyPrismConstants(double Apt, double Rpt) {
  // The namespace is needed: inside the class the plain name finds this two-argument member and
  // hides the free function.
  kv::ApplyPrismConstants(WorkRec, Apt, Rpt);
  MsgInfo("Prizma állandók alkalmazva.");
  cmbApPszChange();
}

void TfrmMjk::btnOKClick() {
  // EditJkv decides by this flag, not by the dialog's result code, so it must be set before the
  // window closes.
  Accepted = true;
  accept();
}

void TfrmMjk::btnCancelClick() { reject(); }

// Saves the working copy to the open workspace and loads Jkv again while the window stays open.
// Without an open workspace or a folder it does nothing.
void TfrmMjk::btnApplyClick() {
  if (!Munkater.IsOpen() || Options.WorkspaceDir.empty()) return;
  try {
    SaveJkvTo(Options.WorkspaceDir, Munkater.Nev, WorkRec);
    LoadJkv();
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

void TfrmMjk::Button1Click() {
  FileDialogRequest req;
  req.filter = "FreeGeo (*.fgproj)|*.fgproj";
  req.defaultExt = ".fgproj";
  req.folder = Options.WorkspaceDir;
  req.overwritePrompt = true;
  std::string file;
  if (!RunFileSaveDialog(req, file)) return;
  try {
    // Writes WorkRec, so changes not yet confirmed with OK are included in the project file.
    WriteFreeGeoProject(WorkRec, file);
  } catch (const std::exception& e) {
    MsgError(e.what());
    return;
  }
  ShowMessage("kész");
}

// ---------------------------------------------------------------------------------------------
// Export of chosen stations

bool TfrmMjk::ChooseStations(const std::string& caption, const TJkv& rec, TApIDList& ids) {
  // If the hook is set, it answers in place of the selection dialog.
  if (chooseStations) return chooseStations(caption, rec, ids);
  // Opens over this window when it is visible; export can also run without it, and then its parent
  // serves.
  return TfrmApSel::Choose(caption, rec, ids, 0, isVisible() ? this : parentWidget());
}

// Exports the chosen stations of the global Jkv, not of WorkRec, so changes in an unfinished
// editing session are left out.
void TfrmMjk::ExportStations() {
  TApIDList ids;
  if (!ChooseStations("Válassza ki az exportálandó álláspontokat", Jkv, ids) || ids.empty()) return;
  FileDialogRequest req;
  GetMjkExportFilter(req.filter);
  // Preselects the fourth kind, which has no case of its own below and reaches the default branch.
  req.filterIndex = 4;
  req.folder = Options.WorkspaceDir;
  req.fileName = Munkater.Nev;
  req.overwritePrompt = true;
  const std::any answer = Ui().RunDialog(kDlgFileSave, req);
  // The pointer form of any_cast gives null for an answer of another type, so such an answer
  // counts as cancelled instead of throwing.
  const auto* a = std::any_cast<FileDialogAnswer>(&answer);
  if (!a || !a->ok || a->fileName.empty()) return;
  const int32_t k = a->filterIndex;
  const std::string ext = ExportKindExtension(k);
  // An empty extension marks an unknown kind. This test has to precede the switch, whose default
  // branch would otherwise write an unknown kind as kvjk.
  if (ext.empty()) {
    MsgError("Ismeretlen mérési jegyzőkönyv formátum! fmtid=" + IntToText(k));
    return;
  }
  // The chosen kind decides the extension: one typed by the user is replaced, and a missing one is
  // added.
  const std::string file = std::filesystem::path(a->fileName).replace_extension(ext).string();
  try {
    switch (k) {
      case 1: export_geoprofi_mjk(Jkv, ids, file); break;
      case 2: export_job_mjk(Jkv, ids, file); break;
      case 3: export_sdr33_mjk(Jkv, ids, file, Munkater.Nev); break;
      default: export_kovandor_kvjk(Jkv, ids, file); break;
    }
  } catch (const std::exception& e) {
    MsgError(e.what());
    return;
  }
  MsgInfo("A kiválasztott álláspontok mérési jegyzőkönyve elmentve: " + file);
}

TfrmMjk& frmMjk() {
  static QPointer<TfrmMjk> dlg;
  if (!dlg) dlg = new TfrmMjk(frmKovandor);  // over the main window, gone with it
  return *dlg;
}

}  // namespace kv
