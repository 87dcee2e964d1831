/*
 * Lists the stations of a measurement record in one window with two modes: SelMode 1 chooses
 * stations by check marks, SelMode 2 edits them. Choose and ManageStations copy the caller's
 * record into WorkRec, set the mode and run the window; showing it calls FillList, which loads
 * ApSelModel. Commands change WorkRec through the core functions and fill the list again where its
 * rows are affected. Rows, station positions and station Ids are three different numbers:
 * model_->order leads from a row to a 1-based position, and WorkRec.Ap at that position holds the
 * Id.
 */
#include "ui/tfrmapsel.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "common/datetime.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/mjkedit.h"
#include "core/mjkquery.h"
#include "core/myinputbox.h"
#include "core/options.h"
#include "ui/columnwidths.h"
#include "ui/startup.h"
#include "ui/tfrmmjk.h"
#include "ui/tfrmmjkapedit.h"
#include "ui/tfrmmyinputbox.h"
#include "ui/tfrmtajpol.h"

namespace kv {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The hourglass for as long as it lives.
struct WaitCursor {
  // Qt stacks override cursors, so each one set needs exactly one restore; tying the pair to a
  // lifetime keeps that true on early returns and exceptions.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The order must match the texts of ApSelRowTexts, since headings and cells are picked by the same
// column number.
const char* const kHeaders[kApSelColumns] = {"Pontszám", "Jel", "h", "dátum", "mérési jegyzőkönyv",
                                             "Femérő neve", "Műszer", "Adatrögzítő", "ID"};

// One editor shared by all windows of this class. While it is empty, NewStation uses the ordinary
// entry window.
TfrmApSel::NewStationEditor& Editor() {
  static TfrmApSel::NewStationEditor editor;
  return editor;
}

}  // namespace

// The stations of the working copy as rows; texts are made once per fill, so scrolling and
// sorting a record of 2000 stations stay quick.
class ApSelModel : public QAbstractTableModel {
 public:
  // SetMode turns this on for the chooser only; off, the model shows no check boxes and setData
  // refuses changes.
  bool checkable = true;
  std::vector<TApSelRow> texts;  // [station - 1]
  std::vector<uint8_t> rpCalc;   // [station - 1]
  // Sorting changes this vector alone. With {3, 1, 2}, row 0 shows station 3, whose text, mark and
  // check stand at index 2 of the other vectors.
  std::vector<int32_t> order;    // row -> station position
  std::vector<bool> checked;     // [station - 1]

  // Loads the stations in record order, which drops an earlier sort, and the model reset clears
  // the view's selection. A negative station count is taken as zero.
  void Fill(const TJkv& rec, const std::vector<bool>& checks) {
    beginResetModel();
    const int n = std::max(rec.ApCount, 0);
    texts.clear();
    rpCalc.clear();
    order.clear();
    texts.reserve(static_cast<size_t>(n));
    for (int32_t i = 1; i <= n; ++i) {
      texts.push_back(ApSelRowTexts(rec.Ap[i], Options.Maxtiz));
      rpCalc.push_back(rec.Ap[i].RpCalc);
      order.push_back(i);
    }
    checked = checks;
    // A shorter list of checks, such as the empty one of the manager mode, is filled up with
    // false, so that checked has one entry per station.
    checked.resize(static_cast<size_t>(n), false);
    endResetModel();
  }
  // The check marks are stored by station, not by row, so they move along with their stations.
  void Reorder(std::vector<int32_t> o) {
    emit layoutAboutToBeChanged();
    order = std::move(o);
    emit layoutChanged();
  }
  void ChangedChecks() {
    // An empty list has no last row to name in the signal.
    if (!order.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
  }

  int rowCount(const QModelIndex& parent = {}) const override {
    // A table has no child rows, so a valid parent gets zero; columnCount does the same.
    return parent.isValid() ? 0 : static_cast<int>(order.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kApSelColumns; }
  QVariant data(const QModelIndex& ix, int role) const override {
    if (!ix.isValid()) return {};
    // From row to position, then minus 1, because positions start at 1 and the vectors at 0.
    const size_t s = static_cast<size_t>(order[static_cast<size_t>(ix.row())] - 1);
    if (role == Qt::DisplayRole) return Q(texts[s][static_cast<size_t>(ix.column())]);
    if (role == Qt::CheckStateRole && checkable && ix.column() == 0)
      return checked[s] ? Qt::Checked : Qt::Unchecked;
    // The tick icon marks stations whose detail points are computed; it is separate from the check
    // box in the same column.
    if (role == Qt::DecorationRole && ix.column() == 0 && rpCalc[s])
      return QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
    return {};
  }
  bool setData(const QModelIndex& ix, const QVariant& v, int role) override {
    if (!ix.isValid() || role != Qt::CheckStateRole || !checkable) return false;
    const size_t s = static_cast<size_t>(order[static_cast<size_t>(ix.row())] - 1);
    checked[s] = v.toInt() == Qt::Checked;
    emit dataChanged(ix, ix, {Qt::CheckStateRole});
    return true;
  }
  Qt::ItemFlags flags(const QModelIndex& ix) const override {
    Qt::ItemFlags f = QAbstractTableModel::flags(ix);
    if (checkable && ix.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
  }
  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kApSelColumns)
      return QString::fromUtf8(kHeaders[section]);
    return {};
  }
};

// Builds the commands of both modes once; SetMode later picks which of them are offered and
// enabled. The window stays empty until it is shown.
TfrmApSel::TfrmApSel(QWidget* parent) : QDialog(parent), model_(std::make_unique<ApSelModel>()) {
  setObjectName("frmApSel");
  setWindowTitle("Álláspont választó");
  resize(760, 460);
  auto* layout = new QVBoxLayout(this);
  tbAP = new QToolBar("Álláspont kezelő/választó", this);
  tbAP->setObjectName("tbAP");
  layout->addWidget(tbAP);
  auto* caption = new QLabel("Álláspontok", this);
  caption->setObjectName("dpAp");
  layout->addWidget(caption);
  lvAp = new QTableView(this);
  lvAp->setObjectName("lvAp");
  lvAp->setModel(model_.get());
  lvAp->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvAp->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvAp->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvAp->verticalHeader()->hide();
  lvAp->verticalHeader()->setDefaultSectionSize(lvAp->fontMetrics().height() + 6);
  lvAp->horizontalHeader()->setSectionsClickable(true);
  lvAp->horizontalHeader()->setStretchLastSection(true);
  widths_ = new TColumnWidths(lvAp->horizontalHeader(), "ApSel");
  lvAp->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(lvAp, 1);
  lblInfo = new QLabel(this);
  lblInfo->setObjectName("lblInfo");
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(lblInfo, 1);
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Mégsem", this);
  btnCancel->setObjectName("btnCancel");
  bottom->addWidget(btnOK);
  bottom->addWidget(btnCancel);
  layout->addLayout(bottom);

  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
  // Must come after setModel, which gives the view a new selection model; a connection to the
  // earlier one would stay silent.
  connect(lvAp->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { lvApClick(); });
  connect(lvAp->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { lvApColumnClick(c); });

  // Makes a command, files it in the list of its mode and adds it to the window itself, so its
  // shortcut does not depend on a menu. An empty key leaves it without a shortcut.
  auto act = [this](std::vector<QAction*>& list, QMenu* menu, const char* name, const char* text,
                    const QKeySequence& key, std::function<void()> fn) {
    auto* a = new QAction(QString::fromUtf8(text), this);
    a->setObjectName(name);
    if (!key.isEmpty()) {
      a->setShortcut(key);
      // The shortcut works while the focus is in this window or one of its children.
      a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    }
    connect(a, &QAction::triggered, this, std::move(fn));
    addAction(a);
    if (menu) menu->addAction(a);
    list.push_back(a);
    return a;
  };
  // Chooser commands.
  pmApSel = new QMenu(this);
  pmApSel->setObjectName("pmApSel");
  act(chooserActions_, pmApSel, "tbiSelect", "Kijelöl", QKeySequence("Ctrl+S"), [this] { CheckSelected(true); });
  act(chooserActions_, pmApSel, "tbiUnselect", "Mellőz", QKeySequence("Ctrl+D"), [this] { CheckSelected(false); });
  act(chooserActions_, pmApSel, "tbiInvert", "Változtat", QKeySequence("Ctrl+R"), [this] { InvertChecks(); });
  QAction* all = act(chooserActions_, nullptr, "tbiSelectAll", "SelectAll", QKeySequence("Ctrl+A"),
                     [this] { SelectAllRows(); });
  all->setVisible(false);
  // Manager commands.
  pmApMan = new QMenu(this);
  pmApMan->setObjectName("pmApMan");
  // Has to stay the first manager command, because SetMode takes the front of the list for the
  // toolbar.
  act(managerActions_, pmApMan, "tbiNew", "Új", QKeySequence(Qt::Key_Insert), [this] { NewStation(); });
  QMenu* modify = pmApMan->addMenu("Módosítás");
  // SetMode finds this menu by its object name, and the delete command likewise, so these names
  // cannot change alone.
  modify->setObjectName("pmModify");
  struct FieldItem {
    const char* name;
    const char* text;
    TApField field;
  };
  const FieldItem fields[] = {{"tbiPsz", "Pontszám...", TApField::Psz},
                              {"tbiJel", "Jel...", TApField::Jel},
                              {"tbiH", "Műszermagasság...", TApField::H},
                              {"tbiDatum", "Dátum...", TApField::Datum}};
  for (const FieldItem& f : fields) {
    // Copied into the lambda by value, since the table of fields is gone when the command runs.
    const TApField field = f.field;
    act(managerActions_, modify, f.name, f.text, {}, [this, field] { EditField(field); });
  }
  QMenu* rp = modify->addMenu("Részletpontok...");
  // The numbers go to SetStationsRpCalc: by the menu texts, 1 marks as computed, 0 as not
  // computed, and 2 turns the state over.
  act(managerActions_, rp, "tbiRpCalc", "számítva", {}, [this] { SetRpCalc(1); });
  act(managerActions_, rp, "tbiRpNotCalc", "nincsenek számítva", {}, [this] { SetRpCalc(0); });
  act(managerActions_, rp, "tbiRpInvert", "állapot megváltoztatása", {}, [this] { SetRpCalc(2); });
  const FieldItem texts[] = {{"tbiMjk", "Mérési jegyzőkönyv...", TApField::Mjk},
                             {"tbiFn", "Felmérő neve...", TApField::Fn},
                             {"tbiInstr", "Műszer...", TApField::Instr},
                             {"tbiAr", "Adatrögzítő...", TApField::Ar}};
  for (const FieldItem& f : texts) {
    const TApField field = f.field;
    act(managerActions_, modify, f.name, f.text, {}, [this, field] { EditField(field); });
  }
  act(managerActions_, modify, "tbiPrism", "Prizmaállandó...", {}, [this] { PrismConstant(); });
  actId = act(managerActions_, modify, "tbiId", "ID...", {}, [this] { EditField(TApField::Id); });
  act(managerActions_, pmApMan, "tbiDelete", "Törlés", QKeySequence(Qt::Key_Delete), [this] { DeleteSelected(); });
  actMjkEdit = act(managerActions_, pmApMan, "tbiMjkEdit", "Mérési jegyzőkönyv szerkesztés...", {},
                   [this] { EditRecordAtSelected(); });
  actMjkEdit->setVisible(false);
  actTajPol = act(managerActions_, pmApMan, "tbiTajPol", "Tájékozás és poláris pontok számítása...", {},
                  [this] { OrientAtSelected(); });
  actTajPol->setVisible(false);
  // The position arrives in viewport coordinates, so it is the viewport that maps it to the
  // screen.
  connect(lvAp, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    (SelMode == 1 ? pmApSel : pmApMan)->popup(lvAp->viewport()->mapToGlobal(p));
  });
}

// Defined here because the unique_ptr needs the complete ApSelModel to destroy it.
TfrmApSel::~TfrmApSel() = default;

void TfrmApSel::SetNewStationEditor(NewStationEditor editor) { Editor() = std::move(editor); }

// Call it before the window is shown: FillList reads SelMode to decide on the check marks. The
// toolbar is emptied first, so a second call does not double its buttons.
void TfrmApSel::SetMode(int selMode) {
  SelMode = selMode;
  model_->checkable = selMode == 1;
  tbAP->clear();
  if (selMode == 1) {
    for (QAction* a : chooserActions_)
      if (a->isVisible()) tbAP->addAction(a);
  } else {
    tbAP->addAction(managerActions_.front());  // Új
    auto* modifyButton = new QToolButton(tbAP);
    modifyButton->setObjectName("tbiModify");
    modifyButton->setText("Módosítás");
    modifyButton->setMenu(findChild<QMenu*>("pmModify"));
    modifyButton->setPopupMode(QToolButton::InstantPopup);
    tbAP->addWidget(modifyButton);
    tbAP->addAction(findChild<QAction*>("tbiDelete"));
  }
  // Disabling also silences the shortcuts, so the Delete key cannot remove stations in the
  // chooser.
  for (QAction* a : chooserActions_) a->setEnabled(selMode == 1);
  for (QAction* a : managerActions_) a->setEnabled(selMode == 2);
}

int TfrmApSel::RowCount() const { return model_->rowCount(); }
// Gives the station's Id, not its position. A row out of range throws, as at() checks it.
int32_t TfrmApSel::RowId(int row) const {
  const int32_t s = model_->order.at(static_cast<size_t>(row));
  return WorkRec.Ap[s].Id;
}
bool TfrmApSel::IsRowChecked(int row) const {
  return model_->checked.at(static_cast<size_t>(model_->order.at(static_cast<size_t>(row)) - 1));
}
// Goes through setData, so the view is told, and nothing changes outside the chooser mode.
void TfrmApSel::SetRowChecked(int row, bool on) {
  model_->setData(model_->index(row, 0), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
}

// Gives station positions in WorkRec, not Id values, from the top row down. With order {3, 1, 2}
// and rows 2 and 0 selected, the rows are sorted to 0, 2 and the answer is {3, 2}.
TApIDList TfrmApSel::SelectedIds() const {
  std::vector<int> rows;
  for (const QModelIndex& ix : lvAp->selectionModel()->selectedRows()) rows.push_back(ix.row());
  std::sort(rows.begin(), rows.end());
  TApIDList ids;
  for (int r : rows) ids.push_back(model_->order[static_cast<size_t>(r)]);
  return ids;
}

// Replaces the selection; rows outside the list are skipped.
void TfrmApSel::SelectRows(const std::vector<int>& rows) {
  QItemSelection sel;
  for (int r : rows)
    if (r >= 0 && r < RowCount()) sel.select(model_->index(r, 0), model_->index(r, kApSelColumns - 1));
  lvAp->selectionModel()->select(sel, QItemSelectionModel::ClearAndSelect);
  // NoUpdate moves the current cell without touching the selection just made.
  if (!rows.empty()) lvAp->selectionModel()->setCurrentIndex(model_->index(rows.front(), 0), QItemSelectionModel::NoUpdate);
}

// Runs when the window is shown and after changes to WorkRec. It rebuilds the rows, fits the
// columns and clears the result, so whoever needs the selection must read it before the call.
void TfrmApSel::FillList() {
  WaitCursor wait;
  // In the chooser the starting check marks follow from CheckMode; the manager has none.
  model_->Fill(WorkRec, SelMode == 1 ? ApSelInitialChecks(WorkRec, CheckMode) : std::vector<bool>{});
  for (int c = 0; c < kApSelColumns; ++c) {
    QStringList texts;
    for (const auto& row : model_->texts) texts << Q(row[static_cast<size_t>(c)]);
    widths_->Fit(c, WidestCandidates(texts));
  }
  // The first column carries the check box and the "computed" mark beside its text.
  if (!widths_->UserSet(0)) {
    QHeaderView* h = lvAp->horizontalHeader();
    // With small icons of 16 pixels, a text width of 80 grows to 112. A width the user has set is
    // left alone.
    h->resizeSection(0, h->sectionSize(0) + 2 * style()->pixelMetric(QStyle::PM_SmallIconSize));
  }
  Accepted = false;
  ResultIds.clear();
  lblInfo->clear();
}

// With several stations selected, the topmost row counts; with none, no window opens.
void TfrmApSel::EditRecordAtSelected() {
  const TApIDList sel = SelectedIds();
  if (!sel.empty()) frmMjk().EditJkv(sel.front());
}

void TfrmApSel::OrientAtSelected() {
  const TApIDList sel = SelectedIds();
  if (sel.empty()) return;
  TfrmTajPol frm(GlobalTajPolEnv(), this);
  frm.ShowStation(sel.front());
}

// WorkRec, SelMode and CheckMode must be set by now, because the fill below reads them.
void TfrmApSel::showEvent(QShowEvent* e) {
  // Filled once when shown, so the check marks the user set survive leaving and re-entering
  // the window.
  actId->setVisible(MaintainerMode());
  FillList();
  QDialog::showEvent(e);
}

// The chooser returns the checked rows and ignores the selection; the manager returns the selected
// ones. Both give Ids in the order on show, so sorting changes the order of the result.
void TfrmApSel::btnOKClick() {
  ResultIds.clear();
  if (SelMode == 1) {
    for (int r = 0; r < RowCount(); ++r)
      if (IsRowChecked(r)) ResultIds.push_back(RowId(r));
  } else {
    for (int32_t s : SelectedIds()) ResultIds.push_back(WorkRec.Ap[s].Id);
  }
  Accepted = true;
  accept();
}

// Closing the window by other means skips this method, but the result is the same: FillList has
// already set Accepted to false.
void TfrmApSel::btnCancelClick() {
  Accepted = false;
  ResultIds.clear();
  reject();
}

void TfrmApSel::lvApClick() {
  lblInfo->clear();
  const QModelIndex cur = lvAp->selectionModel()->currentIndex();
  // The current row can be unselected, for example after a Ctrl+click that takes it out of the
  // selection; the info line then stays empty.
  if (!cur.isValid() || !lvAp->selectionModel()->isRowSelected(cur.row(), {})) return;
  const int32_t s = model_->order[static_cast<size_t>(cur.row())];
  lblInfo->setText(WorkRec.Ap[s].RpCalc ? "Az álláspontról mért részletpontok már számítva vannak"
                                        : "Az álláspontról mért részletpontok még nincsenek számítva");
}

// Sorts a copy of the station positions by the texts already made for the chosen column, then
// hands it to the model in one step. WorkRec keeps its own order.
void TfrmApSel::ApplySort() {
  WaitCursor wait;
  std::vector<int32_t> order = model_->order;
  const size_t c = static_cast<size_t>(SortColumn);
  SortRowsByText(order, [this, c](int32_t s) -> const std::string& { return model_->texts[static_cast<size_t>(s - 1)][c]; },
                 SortAscending);
  model_->Reorder(std::move(order));
}

// ToggleSort works on SortColumn and SortAscending, which ApplySort then reads, so it has to run
// first.
void TfrmApSel::lvApColumnClick(int column) {
  if (column < 0 || column >= kApSelColumns) return;
  ToggleSort(column, SortColumn, SortAscending);
  ApplySort();
}

void TfrmApSel::CheckSelected(bool on) {
  if (SelMode != 1) return;
  // Written directly into the model, with one signal afterwards instead of one for each row.
  for (int32_t s : SelectedIds()) model_->checked[static_cast<size_t>(s - 1)] = on;
  model_->ChangedChecks();
}

// Turns over the marks of all stations, whether their rows are selected or not.
void TfrmApSel::InvertChecks() {
  if (SelMode != 1) return;
  for (size_t i = 0; i < model_->checked.size(); ++i) model_->checked[i] = !model_->checked[i];
  model_->ChangedChecks();
}

void TfrmApSel::SelectAllRows() { lvAp->selectAll(); }

void TfrmApSel::NewStation() {
  if (SelMode != 2) return;
  // The capacity is checked before anything is asked, so no typing is lost to a refusal.
  std::string refusal = JkvAddStationRefusal(WorkRec);
  if (!refusal.empty()) {
    MsgError(refusal);
    return;
  }
  TJkvAp entered;
  // An installed editor takes the place of the entry window; false from either means the user gave
  // up, and nothing is added.
  const bool ok = Editor() ? Editor()(entered, this) : frmMjkApEdit().EnterStation(entered);
  if (!ok) return;
  // Adding can still refuse what was entered, after the capacity check has passed; the list is
  // then left as it was.
  if (!AddStation(WorkRec, entered, refusal)) {
    MsgError(refusal);
    return;
  }
  FillList();
  // FillList has put the rows back in record order, and the last of them is selected.
  SelectRows({RowCount() - 1});
}

namespace {

struct FieldPrompt {
  TApField field;
  const char* prompt;
};
// Pairs each editable field with the question put to the user. A field without an entry here would
// be asked with an empty prompt.
const FieldPrompt kPrompts[] = {{TApField::Psz, "Álláspont pontszáma"},
                                {TApField::Jel, "Álláspont jele"},
                                {TApField::H, "Műszermagasság"},
                                {TApField::Datum, "Álláspont mérésének dátuma"},
                                {TApField::Mjk, "Mérési jegyzőkönyv"},
                                {TApField::Fn, "Felmérő neve"},
                                {TApField::Instr, "Műszer típusa"},
                                {TApField::Ar, "Adatrögzítő típusa"},
                                {TApField::Id, "ID módosítás"}};

}  // namespace

// Asks once and writes the answer to all selected stations. The box starts with the value of the
// topmost selected station, even when the others differ.
void TfrmApSel::EditField(TApField field) {
  if (SelMode != 2) return;
  SelIds = SelectedIds();
  if (SelIds.empty()) return;
  const char* prompt = "";
  for (const FieldPrompt& p : kPrompts)
    if (p.field == field) prompt = p.prompt;
  TfrmMyInputBox box(this);
  if (!box.Execute(windowTitle().toStdString(), prompt, ApFieldText(WorkRec.Ap[SelIds.front()], field))) return;
  std::string error;
  // On a refused text the error is shown and the method ends without filling the list again.
  if (!SetStationsField(WorkRec, SelIds, field, box.ExecuteText(), error)) {
    MsgError(error);
    return;
  }
  // The row numbers are collected before FillList, whose model reset clears the selection.
  std::vector<int> rows;
  for (const QModelIndex& ix : lvAp->selectionModel()->selectedRows()) rows.push_back(ix.row());
  FillList();
  SelectRows(rows);
}

// Passes the choice on for the selected stations without asking back; the refill renews the tick
// icons.
void TfrmApSel::SetRpCalc(int how) {
  if (SelMode != 2) return;
  SelIds = SelectedIds();
  if (SelIds.empty()) return;
  SetStationsRpCalc(WorkRec, SelIds, how);
  std::vector<int> rows;
  for (const QModelIndex& ix : lvAp->selectionModel()->selectedRows()) rows.push_back(ix.row());
  FillList();
  SelectRows(rows);
}

void TfrmApSel::PrismConstant() {
  if (SelMode != 2) return;
  SelIds = SelectedIds();
  if (SelIds.empty()) return;
  TfrmMyInputBox box(this);
  if (!box.Execute(windowTitle().toStdString(), "Prizmaállandó [mm]", "0")) return;
  double mm = 0;
  // StrictTextToReal throws on text that is not a number; the stations are untouched at that
  // point.
  try {
    mm = StrictTextToReal(box.ExecuteText());
  } catch (const std::exception&) {
    MsgError("Hibás prizmaállandó: " + box.ExecuteText());
    return;
  }
  ApplyStationsPrismConstant(WorkRec, SelIds, mm);
  char buf[160];
  // The message rounds to one decimal while the typed value is applied in full: 17.56 is reported
  // as 17.6.
  std::snprintf(buf, sizeof buf, "%0.1f mm prizmaállandó alkalmazva a kijelölt álláspontokon.", mm);
  MsgInfo(buf);
}

void TfrmApSel::DeleteSelected() {
  if (SelMode != 2) return;
  SelIds = SelectedIds();
  if (SelIds.empty()) return;
  const QModelIndex cur = lvAp->selectionModel()->currentIndex();
  // Remembered before the refill, which loses the current row.
  const int oldRow = cur.isValid() ? cur.row() : 0;
  if (!MsgQuestion("Biztos, hogy törölni akarja a kijelölt álláspontokat?")) return;
  DeleteStations(WorkRec, SelIds);
  FillList();
  // Selects the row now standing at the old place. Deleting the last of 5 rows leaves old row 4
  // against a count of 4, so nothing is selected.
  if (oldRow < RowCount()) SelectRows({oldRow});
  lvAp->setFocus();
}

// Works on a copy, so rec stays unchanged. The list ids is overwritten in any case: cancelling
// empties it, and OK with no station checked also returns false.
bool TfrmApSel::Choose(const std::string& caption, const TJkv& rec, TApIDList& ids, uint8_t mode,
                       QWidget* parent) {
  TfrmApSel dlg(parent);
  dlg.CheckMode = mode;
  dlg.WorkRec = rec;
  dlg.setWindowTitle(Q(caption));
  dlg.SetMode(1);
  dlg.exec();
  ids = dlg.Accepted ? dlg.ResultIds : TApIDList{};
  dlg.ResultIds.clear();
  return !ids.empty();
}

// All edits and deletions go to a copy. The caller's record is replaced as a whole on OK, and any
// other way of closing discards the changes.
bool TfrmApSel::ManageStations(TJkv& rec, QWidget* parent) {
  TfrmApSel dlg(parent);
  dlg.WorkRec = rec;
  dlg.Accepted = false;
  dlg.setWindowTitle("Álláspont kezelő");
  dlg.SetMode(2);
  dlg.exec();
  if (!dlg.Accepted) return false;
  rec = dlg.WorkRec;
  return true;
}

}  // namespace kv
