/*
 * Lists the base-point observations of a measurement record in a sortable table and lets the user
 * type, replace or delete their oriented direction. ManageOrientedDirections copies the record
 * into WorkRec, runs the dialog modally and copies it back after OK alone. FormShow fills the
 * model from WorkRec when the window is shown, so WorkRec must be set before that. Each row keeps
 * its observation number, which lets SetRowValue find the right entry of WorkRec after the rows
 * have been sorted. An edit changes WorkRec first and then the text of the row.
 */
#include "ui/tfrmtajir.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "common/angutils.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/apsel.h"
#include "core/options.h"
#include "ui/tfrmmyinputbox.h"

namespace kv {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
const char* const kTajHeaders[] = {"Álláspont", "Irányzott pont", "Tájékozott irányérték", "Mérési jegyzőkönyv",
                                   "mpid"};
constexpr int kTajColumns = 5;
// The value column also drives the icon in column 0, sorting aside, so moving it in kTajHeaders
// means changing this index and the texts built in Fill.
constexpr int kValueColumn = 2;
}  // namespace

// One row per base-point observation; the texts are kept per row so sorting never formats.
class TajIrModel : public QAbstractTableModel {
 public:
  // obs is the 1-based index into Mp of the record, and it travels with the texts when the rows
  // are reordered.
  struct Row {
    int32_t obs = 0;
    std::array<std::string, kTajColumns> texts;
  };
  std::vector<Row> rows;

  // Rebuilds the rows in observation order, which also undoes an earlier sort. An observation
  // without the base-point mark (Apt 0) or with a station number outside 1..ApCount gets no row,
  // so row numbers and observation numbers differ: if observation 1 is skipped, row 0 holds
  // observation 2.
  void Fill(const TJkv& rec) {
    beginResetModel();
    rows.clear();
    for (int32_t j = 1; j <= rec.MpCount; ++j) {
      const TJkvMp& mp = rec.Mp[j];
      if (mp.Apt == 0 || mp.Ap < 1 || mp.Ap > rec.ApCount) continue;
      const TJkvAp& ap = rec.Ap[mp.Ap];
      rows.push_back({j, {ap.Psz, mp.Psz, ValueText(mp.Tir), ap.Mjk, IntToText(j)}});
    }
    endResetModel();
  }
  // An absent value is the exact marker kJkvNoValue and becomes an empty text. The icon and the
  // edit box both rely on empty meaning no value.
  static std::string ValueText(double tir) {
    return tir == kJkvNoValue ? std::string() : FormatAngleDms(Options.Maxang, tir);
  }
  // Reports the whole row as changed, because the icon in column 0 depends on the text in the
  // value column.
  void SetValue(int r, const std::string& text) {
    rows[static_cast<size_t>(r)].texts[kValueColumn] = text;
    emit dataChanged(index(r, 0), index(r, kTajColumns - 1));
  }
  // Persistent indexes are not moved along with their rows, so a selection kept over this call
  // would mark other observations. lvTajColumnClick clears it afterwards.
  void Reorder(std::vector<Row> o) {
    emit layoutAboutToBeChanged();
    rows = std::move(o);
    emit layoutChanged();
  }

  int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : static_cast<int>(rows.size()); }
  int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : kTajColumns; }
  QVariant data(const QModelIndex& ix, int role) const override {
    if (!ix.isValid()) return {};
    const Row& row = rows[static_cast<size_t>(ix.row())];
    if (role == Qt::DisplayRole) return Q(row.texts[static_cast<size_t>(ix.column())]);
    if (role == Qt::DecorationRole && ix.column() == 0)
      return QApplication::style()->standardIcon(row.texts[kValueColumn].empty() ? QStyle::SP_DialogNoButton
                                                                                  : QStyle::SP_DialogYesButton);
    return {};
  }
  QVariant headerData(int s, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && s >= 0 && s < kTajColumns)
      return QString::fromUtf8(kTajHeaders[s]);
    return {};
  }
};

// The view does not own its model; model_ does. The table stays empty until showEvent fills it.
TfrmTajIr::TfrmTajIr(QWidget* parent) : QDialog(parent), model_(std::make_unique<TajIrModel>()) {
  setObjectName("frmTajIr");
  setWindowTitle("Tájékozott irányérték kezelő");
  resize(640, 420);
  auto* layout = new QVBoxLayout(this);
  lvTaj = new QTableView(this);
  lvTaj->setObjectName("lvTaj");
  lvTaj->setModel(model_.get());
  lvTaj->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvTaj->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvTaj->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvTaj->verticalHeader()->hide();
  lvTaj->verticalHeader()->setDefaultSectionSize(lvTaj->fontMetrics().height() + 6);
  lvTaj->setToolTip("A tájékozott irányérték módosításához kattintson duplán a megfelelő sorra");
  lvTaj->setContextMenuPolicy(Qt::CustomContextMenu);
  // The mpid column stays hidden; the record-name column takes the remaining width.
  lvTaj->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
  lvTaj->setColumnHidden(4, true);
  layout->addWidget(lvTaj, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnClose = new QPushButton("Mégsem", this);
  btnClose->setObjectName("btnClose");
  bottom->addWidget(btnOK);
  bottom->addWidget(btnClose);
  layout->addLayout(bottom);

  pmTaj = new QMenu(this);
  pmTaj->setObjectName("pmTaj");
  tbiEditTaj = pmTaj->addAction("Tájékozott irányérték módsítása...");
  tbiEditTaj->setObjectName("tbiEditTaj");
  tbiDelTaj = pmTaj->addAction("Tájékozott irányérték törlése...");
  tbiDelTaj->setObjectName("tbiDelTaj");
  tbiSelectAll = pmTaj->addAction("Mindent kijelöl");
  tbiSelectAll->setObjectName("tbiSelectAll");
  connect(tbiEditTaj, &QAction::triggered, this, [this] { lvTajDblClick(); });
  connect(tbiDelTaj, &QAction::triggered, this, [this] { tbiDelTajClick(); });
  connect(tbiSelectAll, &QAction::triggered, this, [this] { tbiSelectAllClick(); });
  connect(lvTaj, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pmTaj->popup(lvTaj->viewport()->mapToGlobal(p)); });
  connect(lvTaj, &QAbstractItemView::doubleClicked, this, [this] { lvTajDblClick(); });
  connect(lvTaj->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { lvTajColumnClick(c); });
  // The result is carried by TajAccepted and not by the return value of exec. The caller sets it
  // to false beforehand, so closing the window in another way counts as cancelling.
  connect(btnOK, &QPushButton::clicked, this, [this] {
    TajAccepted = true;
    accept();
  });
  connect(btnClose, &QPushButton::clicked, this, [this] {
    TajAccepted = false;
    reject();
  });
}

// Defined here because unique_ptr needs the complete TajIrModel to delete it, and the header
// merely declares that class.
TfrmTajIr::~TfrmTajIr() = default;

// Fills the model before the base class handles the event, so the rows are there when the window
// appears.
void TfrmTajIr::showEvent(QShowEvent* e) {
  FormShow();
  QDialog::showEvent(e);
}

void TfrmTajIr::FormShow() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  model_->Fill(WorkRec);
  QApplication::restoreOverrideCursor();
}

int TfrmTajIr::RowCount() const { return model_->rowCount(); }
int32_t TfrmTajIr::RowObservation(int row) const { return model_->rows.at(static_cast<size_t>(row)).obs; }
std::string TfrmTajIr::CellText(int row, int column) const {
  return model_->rows.at(static_cast<size_t>(row)).texts.at(static_cast<size_t>(column));
}

// Replaces the selection; rows out of range are skipped and an empty list just clears it. The
// first row becomes current with NoUpdate, so that step leaves the new selection alone.
void TfrmTajIr::SelectRows(const std::vector<int>& rows) {
  QItemSelection sel;
  for (int r : rows)
    if (r >= 0 && r < RowCount()) sel.select(model_->index(r, 0), model_->index(r, kTajColumns - 1));
  lvTaj->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
  if (!rows.empty())
    lvTaj->selectionModel()->setCurrentIndex(model_->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
}

// Blank text stores the no-value marker. Other text is parsed, and the cell then shows the stored
// angle formatted again rather than the typed characters.
void TfrmTajIr::SetRowValue(int row, const std::string& text) {
  if (row < 0 || row >= RowCount()) return;
  TJkvMp& mp = WorkRec.Mp[RowObservation(row)];
  if (TrimSpaces(text).empty()) {
    mp.Tir = kJkvNoValue;
    model_->SetValue(row, "");
  } else {
    mp.Tir = ParseAngleDms(TrimSpaces(text));
    model_->SetValue(row, TajIrModel::ValueText(mp.Tir));
  }
}

void TfrmTajIr::lvTajDblClick() {
  const QModelIndex cur = lvTaj->selectionModel()->currentIndex();
  // A row can be current without being selected, for example after a sort has cleared the
  // selection. Editing then does nothing.
  if (!cur.isValid() || !lvTaj->selectionModel()->isRowSelected(cur.row(), {})) return;
  const int row = cur.row();
  TfrmMyInputBox box(this);
  if (!box.Execute("Tájékozott irányérték bevitele", CellText(row, 0) + " -> " + CellText(row, 1),
                   CellText(row, kValueColumn)))
    return;
  // Confirming the box with an empty text deletes the value, just as the delete command does.
  SetRowValue(row, box.ExecuteText());
}

void TfrmTajIr::tbiDelTajClick() {
  const QModelIndexList sel = lvTaj->selectionModel()->selectedRows();
  if (sel.isEmpty()) return;
  if (!MsgQuestion("Valóban törölni akarja a kijelölt tájékozott irányértékeket?")) return;
  // Deleting a value blanks the cell but keeps the row, so the indexes collected before the loop
  // stay valid.
  for (const QModelIndex& ix : sel) SetRowValue(ix.row(), "");
}

void TfrmTajIr::tbiSelectAllClick() { lvTaj->selectAll(); }

void TfrmTajIr::lvTajColumnClick(int column) {
  if (column < 0 || column >= kTajColumns) return;
  // Must run before the sort, which uses the direction left in SortAscending.
  ToggleSort(column, SortColumn, SortAscending);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Sorts row numbers instead of rows. With three rows, an order of 2, 0, 1 puts old row 2 first,
  // then old rows 0 and 1. The key is the displayed text, also for angles.
  std::vector<int32_t> order(model_->rows.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
  const size_t c = static_cast<size_t>(column);
  SortRowsByText(order, [this, c](int32_t r) -> const std::string& { return model_->rows[static_cast<size_t>(r)].texts[c]; },
                 SortAscending);
  // The rows are copied, so the model stays intact until Reorder announces the change to the view.
  std::vector<TajIrModel::Row> sorted;
  sorted.reserve(order.size());
  for (int32_t r : order) sorted.push_back(model_->rows[static_cast<size_t>(r)]);
  model_->Reorder(std::move(sorted));
  lvTaj->selectionModel()->clearSelection();
  QApplication::restoreOverrideCursor();
}

// Works on a copy: rec is overwritten after OK and is left untouched when false is returned.
bool TfrmTajIr::ManageOrientedDirections(TJkv& rec, QWidget* parent) {
  TfrmTajIr dlg(parent);
  dlg.WorkRec = rec;
  dlg.TajAccepted = false;
  dlg.exec();
  if (!dlg.TajAccepted) return false;
  rec = dlg.WorkRec;
  return true;
}

}  // namespace kv
