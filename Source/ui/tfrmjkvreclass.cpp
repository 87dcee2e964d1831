/*
 * Lets the user give the observations of a record a new class, working on a private copy. The
 * constructor copies the record into Work, loads the condition settings and has the model propose
 * a class for each observation. The toolbar actions change the proposals of the selected rows in
 * the model's Rows, and OK copies them into Work. Execute then replaces the caller's record, so a
 * cancelled dialog leaves it as it was.
 */
#include "ui/tfrmjkvreclass.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "kvmx/kvmx_utils.h"
#include "ui/qtuiport.h"

namespace kv {

namespace {
const char* ClassText(uint8_t c) { return c ? "alappont" : "részletpont"; }
}  // namespace

// The record is held by reference, not copied, so it must outlive the use of the model; the dialog
// passes its own Work.
TReclassModel::TReclassModel(const TJkv& rec, QObject* parent) : QAbstractTableModel(parent), rec_(rec) {}

int TReclassModel::rowCount(const QModelIndex& parent) const {
  // A valid parent means a cell, and cells of a flat table have no children.
  return parent.isValid() ? 0 : static_cast<int>(Rows.size());
}
int TReclassModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant TReclassModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(Rows.size())) return {};
  const Row& r = Rows[static_cast<size_t>(index.row())];
  if (role == Qt::DisplayRole) {
    // Number and code are read from the record at each request, while both classes come from the
    // row.
    const TJkvMp& m = rec_.Mp[r.Mp];
    switch (index.column()) {
      case 0: return Q(m.Psz);
      case 1: return Q(m.Jel);
      case 2: return QString::fromUtf8(ClassText(r.Orig));
      default: return QString::fromUtf8(ClassText(r.New));
    }
  }
  // The colour follows the original class, so it stays put while the new class is being edited.
  if (role == Qt::DecorationRole && index.column() == 0)
    return QColor(r.Orig ? QColor(200, 40, 40) : QColor(40, 120, 200));
  // Gives the observation's number in the record, which counts from 1, whatever the column.
  if (role == Qt::UserRole) return r.Mp;
  return {};
}

QVariant TReclassModel::headerData(int section, Qt::Orientation o, int role) const {
  // The four headings must match the count in columnCount and the cases in data.
  static const char* heads[4] = {"Psz", "Jel", "Eredeti osztály", "Új osztály"};
  if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4) return QString::fromUtf8(heads[section]);
  return {};
}

void TReclassModel::Fill() {
  // The reset brackets tell the view to drop its old indexes and selection while Rows is rebuilt.
  beginResetModel();
  Rows.clear();
  Rows.reserve(static_cast<size_t>(rec_.MpCount));
  const TRptFeltSettings& s = RptFeltSettings();
  for (int32_t j = 1; j <= rec_.MpCount; ++j) {
    const TJkvMp& m = rec_.Mp[j];
    // Row 0 stands for Mp[1], so the number is stored with the row. Any nonzero Apt becomes 1. The
    // new class starts as the condition's result, so pressing OK without an edit already writes
    // the proposals.
    Rows.push_back({j, static_cast<uint8_t>(m.Apt != 0), static_cast<uint8_t>(MatchRptFelt(s, m.Psz, m.Jel))});
  }
  endResetModel();
}

// Sets the new class of the given rows and leaves the original untouched, so code 3 can restore it
// at any time. A row with original 1 and new 0 returns to 1. Row numbers outside the table are
// skipped.
void TReclassModel::SetNew(const std::vector<int>& rows, int how) {
  const TRptFeltSettings& s = RptFeltSettings();
  for (int i : rows) {
    if (i < 0 || i >= static_cast<int>(Rows.size())) continue;
    Row& r = Rows[static_cast<size_t>(i)];
    const TJkvMp& m = rec_.Mp[r.Mp];
    r.New = how == 0 ? MatchRptFelt(s, m.Psz, m.Jel) : how == 1 ? 1 : how == 2 ? 0 : r.Orig;
  }
  // One notification covers the whole last column, from the first row to the last, so scattered
  // rows need no separate signals.
  if (!rows.empty()) emit dataChanged(index(0, 3), index(static_cast<int>(Rows.size()) - 1, 3));
}

TfrmJkvReclass::TfrmJkvReclass(const TJkv& rec, QWidget* parent)
    : QDialog(parent), Work(std::make_unique<TJkv>(rec)) {
  setObjectName("frmJkvReclass");
  setWindowTitle("Mért pontok újraosztályozása a részletpont feltételek alapján");
  resize(560, 480);
  auto* v = new QVBoxLayout(this);
  tbReclass = new QToolBar("Újraosztályozás", this);
  tbReclass->setObjectName("tbReclass");
  auto item = [this](const char* name, const char* text, int how) {
    QAction* a = tbReclass->addAction(text);
    a->setObjectName(name);
    // The lambda reads the model member when the action is triggered, which is why the actions may
    // be created before the model.
    connect(a, &QAction::triggered, this, [this, how] { model->SetNew(SelectedRows(), how); });
    return a;
  };
  TBXItem4 = item("TBXItem4", "Részletpont feltétel szerint", 0);
  TBXItem3 = item("TBXItem3", "Alappont", 1);
  TBXItem2 = item("TBXItem2", "Részletpont", 2);
  TBXItem1 = item("TBXItem1", "Eredeti", 3);
  v->addWidget(tbReclass);
  // Work is already filled by the initializer list, so the model can refer to it here.
  model = new TReclassModel(*Work, this);
  lvReclass = new QTableView(this);
  lvReclass->setObjectName("lvReclass");
  lvReclass->setModel(model);
  lvReclass->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvReclass->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvReclass->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvReclass->verticalHeader()->setVisible(false);
  lvReclass->verticalHeader()->setDefaultSectionSize(20);
  for (int c = 0; c < 4; ++c) lvReclass->setColumnWidth(c, 125);
  auto* popup = new QMenu("Kijelölés", this);
  actSelectAll = popup->addAction("Mindent kijelöl");
  actSelectAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  actSelectNone = popup->addAction("Kijelölés törlése");
  actSelectNone->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  actInvert = popup->addAction("Fordított kilelölés");
  actInvert->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
  for (QAction* a : {actSelectAll, actSelectNone, actInvert}) {
    // Window context together with addAction on the dialog makes the shortcuts work wherever the
    // focus is inside it.
    a->setShortcutContext(Qt::WindowShortcut);
    addAction(a);
  }
  connect(actSelectAll, &QAction::triggered, lvReclass, &QTableView::selectAll);
  connect(actSelectNone, &QAction::triggered, lvReclass, &QTableView::clearSelection);
  connect(actInvert, &QAction::triggered, this, [this] {
    // Toggling all cells inverts whole rows: with rows 1 and 3 of 0 to 3 selected, rows 0 and 2
    // are selected afterwards.
    const QItemSelection all(model->index(0, 0), model->index(model->rowCount() - 1, 3));
    // An empty table has no valid corner indexes, so nothing is toggled.
    if (model->rowCount()) lvReclass->selectionModel()->select(all, QItemSelectionModel::Toggle);
  });
  // The view builds its context menu from the actions added on the next line.
  lvReclass->setContextMenuPolicy(Qt::ActionsContextMenu);
  lvReclass->addActions({TBXItem4, TBXItem3, TBXItem2, TBXItem1, actSelectAll, actSelectNone, actInvert});
  v->addWidget(lvReclass, 1);
  auto* h = new QHBoxLayout;
  h->addStretch();
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnCancel = new QPushButton("Mégsem", this);
  btnCancel->setObjectName("btnCancel");
  h->addWidget(btnOK);
  h->addWidget(btnCancel);
  v->addLayout(h);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  // Fill reads these settings, so they must be loaded first.
  LoadRptFelt();  // the condition now in force
  model->Fill();
}

TfrmJkvReclass::~TfrmJkvReclass() = default;

std::vector<int> TfrmJkvReclass::SelectedRows() const {
  std::vector<int> rows;
  // selectedRows returns one index per fully selected row, which the row selection behaviour set
  // above provides for.
  for (const QModelIndex& i : lvReclass->selectionModel()->selectedRows()) rows.push_back(i.row());
  return rows;
}

// These four methods use the same codes as the toolbar lambdas; a changed code has to be changed
// in both places.
void TfrmJkvReclass::TBXItem4Click() { model->SetNew(SelectedRows(), 0); }
void TfrmJkvReclass::TBXItem3Click() { model->SetNew(SelectedRows(), 1); }
void TfrmJkvReclass::TBXItem2Click() { model->SetNew(SelectedRows(), 2); }
void TfrmJkvReclass::TBXItem1Click() { model->SetNew(SelectedRows(), 3); }

void TfrmJkvReclass::btnOKClick() {
  // The classes go into the working copy through the stored observation number; Execute passes
  // them on to the caller.
  for (const TReclassModel::Row& r : model->Rows) Work->Mp[r.Mp].Apt = r.New;
  Ok = true;
  accept();
}

void TfrmJkvReclass::btnCancelClick() {
  // Escape or closing the window does not pass through here; Ok is then still false from its
  // initial value.
  Ok = false;
  reject();
}

bool TfrmJkvReclass::Execute(TJkv& rec, QWidget* parent) {
  TfrmJkvReclass dlg(rec, parent ? parent : ActiveParent());
  dlg.exec();
  if (!dlg.Ok) return false;
  // The whole record is replaced, not just the flags, so a change made to rec while the dialog is
  // open would be overwritten.
  rec = *dlg.Work;
  return true;
}

}  // namespace kv
