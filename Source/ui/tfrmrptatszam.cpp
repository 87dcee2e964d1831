/*
 * Renumbers detail points in a modal window: rows gathered from the record are ordered by sorting
 * or dragging, new numbers and codes are computed from the patterns, and a separate command writes
 * them back. The window owns the rows, the model reads them by reference and the view merely
 * reports a drop, so after changing the rows the window has to notify the model. The computed flag
 * links the commands: applying and listing are refused until a computation has ended without
 * errors. Long loops pump events, so the toolbar and the list are locked around them.
 */
#include "ui/tfrmrptatszam.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "common/uiport.h"
#include "core/filedialog.h"
#include "core/kvkj.h"
#include "core/mjk.h"
#include "core/mjkquery.h"
#include "core/munkater.h"
#include "core/myinfolist.h"
#include "core/naplo.h"
#include "core/options.h"
#include "ui/edithelpers.h"
#include "ui/qtuiport.h"
#include "ui/tfrmapsel.h"

namespace kv {

namespace {
const char kKvraFilter[] = "Kovandor részletpont átszámozás (*.kvra)|*.kvra";
const char kCaption[] = "Részletpont átszámozás";
// Marks a drag as carrying a row number of this list; entering, moving and dropping all test for
// it.
const char kRowMime[] = "application/x-kovandor-rptatszam-row";
}  // namespace

// ---- model ----

TRptAtszamModel::TRptAtszamModel(std::vector<TRptAtszamRow>& rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows) {}

int TRptAtszamModel::rowCount(const QModelIndex& parent) const {
  // A flat table: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}
int TRptAtszamModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant TRptAtszamModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
  const TRptAtszamRow& r = rows_[static_cast<size_t>(index.row())];
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case 0: return Q(r.OldPsz);
      case 1: return Q(r.OldJel);
      case 2: return Q(r.NewPsz);
      default: return Q(r.NewJel);
    }
  }
  if (role == Qt::UserRole) return r.Mp;
  return {};
}

QVariant TRptAtszamModel::headerData(int section, Qt::Orientation o, int role) const {
  static const char* heads[4] = {"Régi Psz", "Jel", "Új Psz", "Jel"};
  if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 4)
    return QString::fromUtf8(heads[section]);
  return {};
}

Qt::ItemFlags TRptAtszamModel::flags(const QModelIndex& index) const {
  // The invalid index stands for the area outside the rows. A drop is allowed there too and
  // reaches the window as row -1.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

// Called after the owner has replaced or reordered the rows. The empty reset makes the view read
// everything again and forget its selection, which is why lvAtszamDrop selects the moved row
// afterwards.
void TRptAtszamModel::Reset() {
  beginResetModel();
  endResetModel();
}

void TRptAtszamModel::NewColumnsChanged() {
  // Only columns 2 and 3, the new number and code, are reported, so selection and scroll position
  // survive. An empty list has no last row to name, hence the test.
  if (!rows_.empty()) emit dataChanged(index(0, 2), index(static_cast<int>(rows_.size()) - 1, 3));
}

// ---- view ----

TRptAtszamView::TRptAtszamView(QWidget* parent) : QTableView(parent) {
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
}

void TRptAtszamView::startDrag(Qt::DropActions) {
  // Without a current row the index is invalid and row() gives -1, so no drag starts.
  dragRow_ = currentIndex().row();
  if (dragRow_ < 0) return;
  auto* drag = new QDrag(this);
  auto* mime = new QMimeData;
  // The row number travels as decimal text, row 12 as "12", and dropEvent turns it back with
  // toInt.
  mime->setData(kRowMime, QByteArray::number(dragRow_));
  drag->setMimeData(mime);
  drag->exec(Qt::MoveAction);  // the rows move in dropEvent; nothing is removed here
  dragRow_ = -1;
}

void TRptAtszamView::dragEnterEvent(QDragEnterEvent* e) {
  // A row number means something only in the list it came from, so a drag from another widget or
  // window is refused even if it has the same format.
  if (e->source() == this && e->mimeData()->hasFormat(kRowMime)) e->acceptProposedAction();
  else e->ignore();
}

void TRptAtszamView::dragMoveEvent(QDragMoveEvent* e) {
  if (e->source() == this && e->mimeData()->hasFormat(kRowMime)) e->acceptProposedAction();
  else e->ignore();
}

void TRptAtszamView::dropEvent(QDropEvent* e) {
  if (e->source() != this || !e->mimeData()->hasFormat(kRowMime)) {
    e->ignore();
    return;
  }
  const int from = e->mimeData()->data(kRowMime).toInt();
  // Outside the rows indexAt returns an invalid index, whose row is -1.
  const int onto = indexAt(e->position().toPoint()).row();
  e->setDropAction(Qt::CopyAction);  // nothing for the drag source to take away
  e->accept();
  // The view changes no data itself; the window moves the row in its vector and then resets the
  // model.
  emit RowDropped(from, onto);
}

// ---- window ----

TfrmRptAtszam::TfrmRptAtszam(TJkv& rec, const TKoordList& koord, int32_t vetulet, QWidget* parent)
    : QDialog(parent), rec_(rec), koord_(koord), vetulet_(vetulet) {
  setObjectName("frmRptAtszam");
  setWindowTitle(QString::fromUtf8(kCaption));
  resize(620, 560);
  auto* v = new QVBoxLayout(this);

  tbAtszam = new QToolBar(QString::fromUtf8("Részletpont átszámozás"), this);
  tbAtszam->setObjectName("tbAtszam");
  // Makes one toolbar command. The member pointer is captured by value, since the connection
  // outlives this lambda, and the window context lets the key work whichever control has the
  // focus.
  auto item = [this](const char* name, const char* text, const QKeySequence& key, void (TfrmRptAtszam::*slot)()) {
    QAction* a = tbAtszam->addAction(QString::fromUtf8(text));
    a->setObjectName(name);
    a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
    return a;
  };
  tbiOpen = item("tbiOpen", "Betöltés", QKeySequence(Qt::CTRL | Qt::Key_O), &TfrmRptAtszam::tbiOpenClick);
  tbiSave = item("tbiSave", "Mentés", QKeySequence(Qt::CTRL | Qt::Key_S), &TfrmRptAtszam::tbiSaveClick);
  tbAtszam->addSeparator();
  tbiStart = item("tbiStart", "Indítás", QKeySequence(Qt::Key_F2), &TfrmRptAtszam::tbiStartClick);
  tbiAccept = item("tbiAccept", "Alkalmaz", QKeySequence(Qt::Key_F3), &TfrmRptAtszam::tbiAcceptClick);
  tbiResults = item("tbiResults", "Eredménylista", QKeySequence(Qt::Key_F4), &TfrmRptAtszam::tbiResultsClick);
  tbAtszam->addSeparator();
  tbiExit = item("tbiExit", "Kilépés", QKeySequence(Qt::Key_Escape), &TfrmRptAtszam::tbiExitClick);
  v->addWidget(tbAtszam);

  // Builds the same pattern box twice, for the number and for the code; the widget pointers come
  // in by reference so that the members are set here.
  auto macroRow = [this](QGroupBox* box, QLineEdit*& edit, const char* editName, QComboBox*& combo,
                         const char* comboName, QPushButton*& button, const char* buttonName) {
    auto* g = new QGridLayout(box);
    edit = new QLineEdit(box);
    edit->setObjectName(editName);
    combo = new QComboBox(box);
    combo->setObjectName(comboName);
    for (const char* m : kRptMacroItems) combo->addItem(QString::fromUtf8(m));
    button = new QPushButton("^", box);
    button->setObjectName(buttonName);
    button->setFixedWidth(28);
    button->setFocusPolicy(Qt::NoFocus);  // the edit keeps its caret and selection
    g->addWidget(edit, 0, 0, 1, 2);
    g->addWidget(combo, 1, 0);
    g->addWidget(button, 1, 1);
  };
  auto* grpPsz = new QGroupBox(QString::fromUtf8(" &Pontszám "), this);
  macroRow(grpPsz, edtPsz, "edtPsz", cmbMacroPsz, "cmbMacroPsz", TBXButton9, "TBXButton9");
  MakeUpperCaseEdit(edtPsz);
  auto* grpJel = new QGroupBox(QString::fromUtf8(" &Jel "), this);
  macroRow(grpJel, edtJel, "edtJel", cmbMacroJel, "cmbMacroJel", TBXButton1, "TBXButton1");
  connect(TBXButton9, &QPushButton::clicked, this, [this] { TBXButton9Click(); });
  connect(TBXButton1, &QPushButton::clicked, this, [this] { TBXButton1Click(); });

  auto* grpC = new QGroupBox(QString::fromUtf8(" Számláló {&C} "), this);
  auto* gc = new QGridLayout(grpC);
  auto spin = [grpC, gc](QSpinBox*& s, const char* name, const char* label, int lo, int hi, int row) {
    s = new QSpinBox(grpC);
    s->setObjectName(name);
    // The range also bounds a loaded pattern, because setValue in SetPattern clamps: a length of
    // 25 becomes 20, a length of 0 becomes 1.
    s->setRange(lo, hi);
    auto* l = new QLabel(QString::fromUtf8(label), grpC);
    l->setBuddy(s);
    gc->addWidget(l, row, 0);
    gc->addWidget(s, row, 1);
  };
  spin(edtCFirst, "edtCFirst", "&Első szám:", 0, 32767, 0);
  spin(edtCStep, "edtCStep", "&Léptetés:", -100, 100, 1);
  spin(edtCLen, "edtCLen", "&Számjegyek", 1, 20, 2);

  auto* grpS = new QGroupBox(QString::fromUtf8(" &Keresés és Csere "), this);
  auto* gs = new QGridLayout(grpS);
  edtOld = new QLineEdit(grpS);
  edtOld->setObjectName("edtOld");
  edtNew = new QLineEdit(grpS);
  edtNew->setObjectName("edtNew");
  auto* lOld = new QLabel(QString::fromUtf8("&Keresendő:"), grpS);
  lOld->setBuddy(edtOld);
  gs->addWidget(lOld, 0, 0);
  gs->addWidget(edtOld, 0, 1);
  gs->addWidget(new QLabel(QString::fromUtf8("Cserél:"), grpS), 1, 0);
  gs->addWidget(edtNew, 1, 1);

  auto* top = new QGridLayout;
  top->addWidget(grpPsz, 0, 0);
  top->addWidget(grpJel, 0, 1);
  top->addWidget(grpC, 1, 0);
  top->addWidget(grpS, 1, 1);
  v->addLayout(top);

  // The model keeps a reference to rows_, so the content of the vector may be exchanged, but the
  // model must be told each time.
  model = new TRptAtszamModel(rows_, this);
  lvAtszam = new TRptAtszamView(this);
  lvAtszam->setObjectName("lvAtszam");
  lvAtszam->setModel(model);
  lvAtszam->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvAtszam->setSelectionMode(QAbstractItemView::SingleSelection);
  lvAtszam->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvAtszam->verticalHeader()->setVisible(false);
  lvAtszam->verticalHeader()->setDefaultSectionSize(20);
  lvAtszam->horizontalHeader()->setSectionsClickable(true);
  lvAtszam->horizontalHeader()->setStretchLastSection(true);
  for (int c = 0; c < 4; ++c) lvAtszam->setColumnWidth(c, 140);
  connect(lvAtszam->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { lvAtszamColumnClick(c); });
  connect(lvAtszam, &TRptAtszamView::RowDropped, this, [this](int from, int onto) { lvAtszamDrop(from, onto); });
  v->addWidget(lvAtszam, 1);

  Sb = new QStatusBar(this);
  Sb->setObjectName("Sb");
  Sb->setSizeGripEnabled(false);
  SbText = new QLabel(Sb);
  pb = new QProgressBar(Sb);
  pb->setObjectName("pb");
  pb->setMaximumWidth(180);
  pb->setTextVisible(false);
  pb->setValue(0);
  Sb->addWidget(SbText, 1);
  Sb->addPermanentWidget(pb);
  v->addWidget(Sb);

  // Comes last because it writes into the edits and spin boxes made above.
  SetPattern(TRptAtszamPattern{});
}

TfrmRptAtszam::~TfrmRptAtszam() = default;

void TfrmRptAtszam::Execute(const TApIDList& ids, QWidget* parent) {
  TfrmRptAtszam w(Jkv, KoordList, Munkater.Vetulet, parent ? parent : ActiveParent());
  // The window does not fill itself when shown, so the rows must be gathered before exec.
  w.Prepare(ids);
  w.exec();
}

void TfrmRptAtszam::Prepare(const TApIDList& ids) {
  ids_ = ids;
  computed_ = false;
  FillList();
}

// Reads the boxes as they stand. The counters are passed as text, the form the pattern holds them
// in; SetPattern converts them back to numbers.
TRptAtszamPattern TfrmRptAtszam::Pattern() const {
  TRptAtszamPattern p;
  p.Psz = S(edtPsz->text());
  p.Jel = S(edtJel->text());
  p.Start = S(edtCFirst->text());
  p.Step = S(edtCStep->text());
  p.Len = S(edtCLen->text());
  p.Srch = S(edtOld->text());
  p.Repl = S(edtNew->text());
  return p;
}

void TfrmRptAtszam::SetPattern(const TRptAtszamPattern& p) {
  edtPsz->setText(UpperQ(Q(p.Psz)));
  edtJel->setText(Q(p.Jel));
  edtCFirst->setValue(TextToInt(p.Start));
  edtCStep->setValue(TextToInt(p.Step));
  edtCLen->setValue(TextToInt(p.Len));
  edtOld->setText(Q(p.Srch));
  edtNew->setText(Q(p.Repl));
}

void TfrmRptAtszam::SetStatus(const QString& text) { SbText->setText(text); }

// Must be paired with EndLoop on every way out: override cursors form a stack, and the toolbar and
// list stay locked until then. The lock is needed because the tick pumps events; otherwise a click
// could start a second command or reorder the rows while the loop runs over them. The returned
// tick holds this and must not outlive the window.
TRptAtszamTick TfrmRptAtszam::BeginLoop(int32_t max) {
  tbAtszam->setEnabled(false);
  lvAtszam->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // A range of 0 to 0 would turn the bar into a busy indicator, so an empty job gets a maximum of
  // 1.
  pb->setRange(0, std::max(max, 1));
  pb->setValue(0);
  return [this](int32_t done) {
    pb->setValue(done);
    Ui().PumpMessages();
  };
}

void TfrmRptAtszam::EndLoop() {
  QApplication::restoreOverrideCursor();
  pb->setValue(0);
  tbAtszam->setEnabled(true);
  lvAtszam->setEnabled(true);
}

void TfrmRptAtszam::FillList() {
  SetStatus(QString::fromUtf8("Betöltés..."));
  {
    const TRptAtszamTick tick = BeginLoop(rec_.MpCount);
    // Gathered into a local vector, because the pumped events may repaint the list during the
    // loop; until the move below the model still reads the old, complete rows.
    std::vector<TRptAtszamRow> rows = RptAtszamRows(rec_, ids_, tick);
    EndLoop();
    rows_ = std::move(rows);
  }
  model->Reset();
  SetStatus(QString::fromUtf8("Részletpont: %1").arg(rows_.size()));
}

void TfrmRptAtszam::InsertMacro(QLineEdit* edit, QComboBox* macros) {
  // The first three characters of the combo item are the macro itself; the remaining text serves
  // the reader and is not inserted.
  const QString macro = macros->currentText().left(3);
  if (edit->hasSelectedText()) edit->del();
  edit->insert(macro);  // the caret ends right after the macro
  // The focus may still be in the combo after a choice; moving it back lets typing go on right
  // behind the macro.
  edit->setFocus();
}

void TfrmRptAtszam::TBXButton9Click() { InsertMacro(edtPsz, cmbMacroPsz); }
void TfrmRptAtszam::TBXButton1Click() { InsertMacro(edtJel, cmbMacroJel); }

void TfrmRptAtszam::tbiStartClick() {
  // Lowered before anything can fail, so a refused pattern, an empty list or an exception leaves
  // no earlier result that could be applied.
  computed_ = false;
  // A copy of the patterns: the pattern boxes stay enabled during the loop, and typing there must
  // not reach the running computation.
  const TRptAtszamPattern pat = Pattern();
  if (RptAtszamCheck(pat, rows_.size()) == TRptAtszamCheck::Refused) {
    edtPsz->setFocus();
    return;
  }
  if (rows_.empty()) return;
  const QString before = SbText->text();
  SetStatus(QString::fromUtf8("Átszámozás..."));
  std::vector<std::string> errors;
  {
    const TRptAtszamTick tick = BeginLoop(static_cast<int32_t>(rows_.size()));
    try {
      errors = RptAtszamCompute(rows_, rec_, pat, koord_, vetulet_, tick);
    } catch (...) {
      // The lock and the wait cursor have to be undone before the exception goes on, or the window
      // would stay unusable. computed_ is still false here.
      EndLoop();
      SetStatus(before);
      throw;
    }
    EndLoop();
  }
  // Also done when there are errors, so the list shows the values the messages speak of.
  model->NewColumnsChanged();
  SetStatus(before);
  computed_ = true;
  if (!errors.empty()) {
    // Two heading lines, twelve blanks and the dash line, go in front of the messages. This must
    // stay inside the test, since they would make an empty error list look filled.
    errors.insert(errors.begin(), {std::string(12, ' '), DashLine()});
    ShowInfoList(errors, kCaption, "Átszámozási hibák", "  ");
    computed_ = false;  // the result cannot be applied
  }
}

void TfrmRptAtszam::tbiAcceptClick() {
  if (!computed_) {
    MsgError("Még nem történt átszámozás");
    return;
  }
  const QString before = SbText->text();
  SetStatus(QString::fromUtf8("Alkalmazás..."));
  const TRptAtszamTick tick = BeginLoop(static_cast<int32_t>(rows_.size()));
  // The record is written here and nowhere else in the window. computed_ stays set, so the result
  // list can still be opened after applying.
  RptAtszamApply(rows_, rec_, tick);
  EndLoop();
  SetStatus(before);
}

void TfrmRptAtszam::tbiResultsClick() {
  if (!computed_) {
    MsgError("Még nem történt átszámozás");
    return;
  }
  const QString before = SbText->text();
  SetStatus(QString::fromUtf8("Eredménylista..."));
  const std::vector<std::string> lines = RptAtszamResultLines(rows_);
  ShowInfoList(lines, "Mérési jegyzőkönyv", kCaption, "");
  SetStatus(before);
}

void TfrmRptAtszam::tbiExitClick() { close(); }

void TfrmRptAtszam::tbiSaveClick() {
  FileDialogRequest req{"", kKvraFilter, ".kvra", Options.Projects, "", true, 0};
  std::string file;
  if (!RunFileSaveDialog(req, file)) return;
  try {
    SaveKvra(file, Pattern());
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

void TfrmRptAtszam::tbiOpenClick() {
  FileDialogRequest req{"", kKvraFilter, ".kvra", Options.Projects, "", false, 0};
  std::string file;
  if (!RunFileOpenDialog(req, file)) return;
  // Only the pattern boxes change. Rows and their computed values stay as they are until
  // tbiStartClick runs with the new patterns.
  SetPattern(LoadKvra(file));
}

void TfrmRptAtszam::lvAtszamColumnClick(int column) {
  // A repeated click on the same column turns the direction, another column starts ascending. From
  // the initial state 0 and false, clicking column 0 gives ascending, clicking it again
  // descending, then column 2 ascending.
  if (column == sortColumn_) {
    sortAscending_ = !sortAscending_;
  } else {
    sortColumn_ = column;
    sortAscending_ = true;
  }
  // The rows themselves are sorted, not a view of them, because the counter runs through the
  // vector in its order.
  RptAtszamSort(rows_, sortColumn_, sortAscending_);
  lvAtszam->horizontalHeader()->setSortIndicatorShown(true);
  lvAtszam->horizontalHeader()->setSortIndicator(sortColumn_, sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
  model->Reset();
}

void TfrmRptAtszam::lvAtszamDrop(int from, int onto) {
  // A drop outside every row has no row to land before: the list stays as it is.
  if (!RptAtszamMove(rows_, from, onto)) return;
  model->Reset();
  // The row lands before the target, and taking it out shifts the later rows up by one. Row 1
  // dropped onto row 4 ends at index 3; row 4 dropped onto row 1 ends at index 1.
  const int at = onto > from ? onto - 1 : onto;
  lvAtszam->selectRow(at);
}

void ExecuteRptAtszam(QWidget* parent) {
  // Tested before the chooser opens, so the user is not asked for stations when there is nothing
  // to renumber.
  if (!HasDetailObservations(Jkv)) {
    MsgError("Nincs mérve részletpont");
    return;
  }
  TApIDList ids;
  if (TfrmApSel::Choose("Részletpont átszámozás - Válassza ki az átszámozandó álláspontokat", Jkv, ids, 0, parent))
    TfrmRptAtszam::Execute(ids, parent);
}

}  // namespace kv
