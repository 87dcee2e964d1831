/*
 * Puts together a traverse as an ordered list of point numbers, has it computed, accepts the
 * result and keeps the definition in the kvdr file. The visible rows carry the order: dragging and
 * reversing change just the rows, and the calculation first rebuilds the points of Sv from them.
 * Sv does the computing, and its Szamitva flag guards acceptance; editing the list lowers it.
 * Loading a definition fills combos, rows and points together, and the automatic run repeats
 * loading, calculating and accepting for the ticked names.
 */
#include "ui/tfrmsokszogv2.h"

#include <QAction>
#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "common/fileutils.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvdr.h"
#include "core/mainwindowhooks.h"
#include "core/options.h"
#include "ui/listdialogs.h"
#include "ui/qtuiport.h"

namespace kv {

namespace {

// Given point: a filled triangle; new point: a ring.
QIcon PointIcon(bool given) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  if (given) {
    p.setPen(QPen(QColor(20, 20, 20), 1));
    p.setBrush(QColor(200, 40, 40));
    const QPointF tri[3] = {{8, 2}, {14, 13}, {2, 13}};
    p.drawPolygon(tri, 3);
  } else {
    p.setPen(QPen(QColor(30, 90, 200), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(3, 3, 10, 10));
  }
  return QIcon(pm);
}

const char* const kNotComputed = "A sokszövonal nincs számítva vagy már Naplózva van!";

// The sort is stable, so names that compare equal as integers keep the order they came in. It
// serves both the point numbers and the traverse names.
void SortAsIntegers(std::vector<std::string>& names) {
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return CompareAsIntegers(a, b) < 0; });
}

// The traverse number takes only what the numeric key filter lets through, typed or pasted.
QString FilterNumber(const QString& text) {
  QString out;
  for (QChar ch : text) {
    // Tested before the cast, which keeps only the low byte: U+0131, for example, would turn into
    // 0x31, the digit 1, and slip through.
    if (ch.unicode() >= 0x80) continue;
    char c = static_cast<char>(ch.unicode());
    if (FilterNumericKey(c)) out += QChar(c);
  }
  return out;
}

}  // namespace

TSvListView::TSvListView(QWidget* parent) : QTreeWidget(parent) {
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
}

// Only rows of this very list are taken; dragMoveEvent repeats the test because Qt asks again
// while the pointer moves.
void TSvListView::dragEnterEvent(QDragEnterEvent* e) {
  if (e->source() == this) e->acceptProposedAction();
  else e->ignore();
}

void TSvListView::dragMoveEvent(QDragMoveEvent* e) {
  if (e->source() == this) e->acceptProposedAction();
  else e->ignore();
}

void TSvListView::dropEvent(QDropEvent* e) {
  e->setDropAction(Qt::IgnoreAction);  // the list moves the row itself; Qt removes nothing
  e->accept();
  if (e->source() != this) return;
  QTreeWidgetItem* target = itemAt(e->position().toPoint());
  QTreeWidgetItem* cur = currentItem();
  // No target means the drop fell outside the rows, for example below the last one; the list then
  // stays as it is.
  if (!target || !cur) return;
  const int from = indexOfTopLevelItem(cur), to = indexOfTopLevelItem(target);
  // The view passes on two positions and changes nothing itself; the window does the move and
  // lowers the computed flag.
  if (onMove && from >= 0 && to >= 0) onMove(from, to);
}

TfrmSokszogv2::TfrmSokszogv2(TTajPolEnv env, QWidget* parent) : QDialog(parent), Sv(env), KvdrFile(KvdrFileName()) {
  setWindowTitle("Sokszögvonal számítás");
  auto* top = new QVBoxLayout(this);

  auto* head = new QGridLayout;
  head->addWidget(new QLabel("A vonal száma:"), 0, 0);
  edtVsz = new QLineEdit("1");
  head->addWidget(edtVsz, 0, 1);
  head->addWidget(new QLabel("Rendűsége:"), 0, 2);
  cmbR1 = new QComboBox;
  cmbR1->addItems({"Szabatos", "Belterületi", "Külterületi"});
  head->addWidget(cmbR1, 0, 3);
  cmbR2 = new QComboBox;
  cmbR2->addItems({"fősokszögvonal", "melléksokszögvonal"});
  head->addWidget(cmbR2, 0, 4);
  cmbSvType = new QComboBox;
  cmbSvType->addItems({"Mindkét végén tájékozott", "Kezdőponton tájékozott", "Beilleszetett", "Szabad"});
  head->addWidget(cmbSvType, 1, 3, 1, 2);
  top->addLayout(head);

  auto* bar = new QHBoxLayout;
  auto button = [this](QHBoxLayout* into, const char* text, const QKeySequence& key) {
    auto* b = new QPushButton(text);
    // Push buttons in a QDialog are auto-default, so Enter in a field would press one of them;
    // switching this off leaves Enter to the point box.
    b->setAutoDefault(false);
    into->addWidget(b);
    if (!key.isEmpty()) {
      // Shortcuts of the whole window, whichever control has the focus.
      auto* a = new QAction(b);
      a->setShortcut(key);
      a->setShortcutContext(Qt::WindowShortcut);
      addAction(a);
      // The key goes through click(), so it takes the same path as the mouse and has no effect
      // while the button is disabled.
      connect(a, &QAction::triggered, b, &QPushButton::click);
    }
    return b;
  };
  btnSvNew = button(bar, "Új", Qt::Key_F2);
  btnOpen = button(bar, "Megnyitás", QKeySequence(Qt::CTRL | Qt::Key_O));
  btnSave = button(bar, "Mentés", QKeySequence(Qt::CTRL | Qt::Key_S));
  TBXItem1 = button(bar, "Törlés a Grafika ablakból", {});
  bar->addStretch();
  top->addLayout(bar);

  auto* pbar = new QHBoxLayout;
  pbar->addWidget(new QLabel("Pontszám:"));
  cmbPsz = new QComboBox;
  cmbPsz->setEditable(true);
  cmbPsz->setInsertPolicy(QComboBox::NoInsert);
  cmbPsz->setMinimumWidth(140);
  pbar->addWidget(cmbPsz);
  btnAddPoint = button(pbar, "Hozzáad", Qt::Key_Insert);
  btnSwap = button(pbar, "Megfordít", QKeySequence(Qt::CTRL | Qt::Key_R));
  btnDelPoint = button(pbar, "Töröl", Qt::Key_Delete);
  pbar->addStretch();
  top->addLayout(pbar);

  lvSv = new TSvListView;
  lvSv->setColumnCount(6);
  lvSv->setHeaderLabels({"Pontszám", "Hátra", "Előre", "Törésszög", "Y", "X"});
  lvSv->setRootIsDecorated(false);
  lvSv->setSelectionMode(QAbstractItemView::SingleSelection);
  lvSv->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvSv->setMinimumSize(620, 240);
  for (int c = 1; c < 6; ++c) lvSv->headerItem()->setTextAlignment(c, Qt::AlignRight);
  lvSv->onMove = [this](int from, int to) { MoveRow(from, to); };
  top->addWidget(lvSv, 1);

  auto* res = new QGridLayout;
  auto box = [] {
    auto* e = new QLineEdit;
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    return e;
  };
  edtSzh = box();
  edtMaxDbet = box();
  edtTzh = box();
  edtMaxDt = box();
  res->addWidget(new QLabel("Szögzáróhiba:"), 0, 0);
  res->addWidget(edtSzh, 0, 1);
  res->addWidget(new QLabel("Hibahatár:"), 0, 2);
  res->addWidget(edtMaxDbet, 0, 3);
  res->addWidget(new QLabel("Hosszzáróhiba:"), 1, 0);
  res->addWidget(edtTzh, 1, 1);
  res->addWidget(new QLabel("Hibahatár:"), 1, 2);
  res->addWidget(edtMaxDt, 1, 3);
  top->addLayout(res);

  auto* bottom = new QHBoxLayout;
  btnSvCalc = button(bottom, "Számít", Qt::Key_F5);
  btnSvAccept = button(bottom, "Elfogad", Qt::Key_F6);
  btnSvAuto = button(bottom, "Auto", {});
  bottom->addStretch();
  btnExit = button(bottom, "Kilép", Qt::Key_Escape);
  top->addLayout(bottom);

  connect(cmbR1, &QComboBox::currentIndexChanged, this, [this] { cmbR1Change(); });
  connect(cmbR2, &QComboBox::currentIndexChanged, this, [this] { cmbR1Change(); });
  connect(cmbSvType, &QComboBox::currentIndexChanged, this, [this] { cmbSvTypeChange(); });
  connect(edtVsz, &QLineEdit::textChanged, this, [this](const QString& t) {
    const QString f = FilterNumber(t);
    // Setting the text fires this handler again; the chain ends as soon as the filter leaves the
    // text unchanged.
    if (f != t) edtVsz->setText(f);
  });
  connect(cmbPsz, &QComboBox::editTextChanged, this, [this](const QString& t) {
    justAdded_ = false;  // a number typed or chosen anew is added again
    const QString up = Q(UpperCaseKv(S(t)));
    if (up != t && cmbPsz->lineEdit()) {
      // setText would put the caret at the end, which disturbs typing in the middle of a number,
      // so its place is kept and restored.
      const int pos = cmbPsz->lineEdit()->cursorPosition();
      cmbPsz->lineEdit()->setText(up);
      cmbPsz->lineEdit()->setCursorPosition(pos);
    }
  });
  // Enter in the point box adds the point (and is not the dialog's default button).
  auto* enter = new QAction(cmbPsz);
  enter->setShortcuts({Qt::Key_Return, Qt::Key_Enter});
  enter->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  cmbPsz->addAction(enter);
  connect(enter, &QAction::triggered, this, [this] { btnAddPointClick(); });

  connect(btnSvNew, &QPushButton::clicked, this, [this] { btnSvNewClick(); });
  connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(TBXItem1, &QPushButton::clicked, this, [this] { TBXItem1Click(); });
  connect(btnAddPoint, &QPushButton::clicked, this, [this] { btnAddPointClick(); });
  connect(btnSwap, &QPushButton::clicked, this, [this] { btnSwapClick(); });
  connect(btnDelPoint, &QPushButton::clicked, this, [this] { btnDelPointClick(); });
  connect(btnSvCalc, &QPushButton::clicked, this, [this] { btnSvCalcClick(); });
  connect(btnSvAccept, &QPushButton::clicked, this, [this] { btnSvAcceptClick(); });
  connect(btnSvAuto, &QPushButton::clicked, this, [this] { btnSvAutoClick(); });
  connect(btnExit, &QPushButton::clicked, this, &QDialog::reject);

  // The window reaches the plan view and the two list dialogs through these members, so other
  // functions can take their place. redrawPlanView is tested before its call and may be empty; the
  // two choosers are called untested and must be set.
  redrawPlanView = [] {
    if (IMainWindowHooks* h = MainWindowHooks()) h->RedrawPlanView();
  };
  chooseOne = [this](const std::vector<std::string>& names, const std::string& caption, const std::string& title) {
    TListDialog dlg(this);
    dlg.setWindowTitle(Q(caption));
    dlg.Title->setText(Q(title));
    return static_cast<int>(dlg.Execute(names));
  };
  chooseMany = [this](const std::vector<std::string>& names, std::vector<int32_t>& ticked) {
    TSelListDialog dlg(this);
    dlg.setWindowTitle("Automatikus sokszögvonal számítás");
    dlg.Title->setText("Válassza ki a számítandó sokszögvonalakat");
    return dlg.Execute(names, ticked);
  };
}

void TfrmSokszogv2::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Show events also come when a minimised window is restored. FormShow empties the traverse, so
  // it may run on the first one only.
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

// Starts an empty traverse: points and flag are cleared, the combos follow the options, and the
// point box is filled from the record. It leaves the rows alone, so btnSvNewClick clears them
// itself.
void TfrmSokszogv2::FormShow() {
  // Set here as well, so that a direct call before the window is shown is not repeated by
  // showEvent.
  shown_ = true;
  Sv.Pontok.clear();
  Sv.Szamitva = false;
  TOptions& opt = Sv.Env().Opt;
  // Without the blockers the first setCurrentIndex would run cmbR1Change, which writes both combo
  // indexes to the options. With 1 and 1 stored and cmbR2 still at 0, SvR2 would be overwritten by
  // 0 before the next line reads it.
  const QSignalBlocker b1(cmbR1), b2(cmbR2);
  // A stored index outside the list gives -1, which leaves the combo without a selection.
  cmbR1->setCurrentIndex(opt.SvR1 >= 0 && opt.SvR1 < cmbR1->count() ? opt.SvR1 : -1);
  cmbR2->setCurrentIndex(opt.SvR2 >= 0 && opt.SvR2 < cmbR2->count() ? opt.SvR2 : -1);
  cmbSvTypeChange();

  const TJkv& jkv = Sv.Env().Jkv;
  std::vector<std::string> names;
  std::unordered_set<std::string> seen;
  auto add = [&](const std::string& p) {
    // insert reports true only for the first occurrence, so a point that is both station and
    // target, or measured many times, is offered once.
    if (seen.insert(p).second) names.push_back(p);
  };
  // The record's arrays are counted from 1 up to and including the count.
  for (int32_t i = 1; i <= jkv.ApCount; ++i) add(jkv.Ap[i].Psz);
  for (int32_t j = 1; j <= jkv.MpCount; ++j)
    if (jkv.Mp[j].Apt != 0) add(jkv.Mp[j].Psz);
  SortAsIntegers(names);
  {
    // Filling the box must not look like typing: the handler of editTextChanged would clear
    // justAdded_. btnSvNewClick does that itself.
    const QSignalBlocker b(cmbPsz);
    cmbPsz->clear();
    for (const std::string& n : names) cmbPsz->addItem(Q(n));
    if (cmbPsz->count()) cmbPsz->setCurrentIndex(0);
  }
  // The combos were set with their signals blocked, so Sv.Rend is brought in line by hand. This
  // also writes the indexes back to the options, -1 in place of a stored value out of range.
  cmbR1Change();
  // Proposes the number after the stored counter, 5 when SvSzam is 4; btnSvAcceptClick raises the
  // counter.
  edtVsz->setText(Q(IntToText(opt.SvSzam + 1)));
}

// Serves both combos, since the order code depends on the pair and not on either one alone.
void TfrmSokszogv2::cmbR1Change() {
  TOptions& opt = Sv.Env().Opt;
  opt.SvR1 = cmbR1->currentIndex();
  opt.SvR2 = cmbR2->currentIndex();
  Sv.Rend = TraverseOrderCode(cmbR1->currentIndex(), cmbR2->currentIndex());
}

void TfrmSokszogv2::cmbSvTypeChange() {
  Sv.Tipus = TraverseKindOfItem(cmbSvType->currentIndex());
  setWindowTitle(Q(TraverseCaption(Sv.Tipus)));
}

void TfrmSokszogv2::AddRow(const std::vector<QString>& cols, bool given) {
  auto* it = new QTreeWidgetItem(lvSv);
  // Missing columns stay empty and those beyond the sixth are dropped, so a bare point number and
  // a full result row can share this method.
  for (size_t c = 0; c < cols.size() && c < 6; ++c) {
    it->setText(static_cast<int>(c), cols[c]);
    if (c > 0) it->setTextAlignment(static_cast<int>(c), Qt::AlignRight | Qt::AlignVCenter);
  }
  it->setIcon(0, PointIcon(given));
  // The rows carry no drop flag; the drop still works because the list accepts by source and finds
  // the target itself. Leaving out the edit flag keeps the numbers as they were added, which
  // RowNumbers relies on.
  it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled);
}

// Rebuilds the list from the points of Sv with numbers alone. Result columns vanish and each row
// gets the ring, because which points are given is known only from the result rows.
void TfrmSokszogv2::ShowPointNumbers() {
  lvSv->clear();
  for (const TSokszogPont& p : Sv.Pontok) AddRow({Q(p.Psz)}, false);
}

std::vector<std::string> TfrmSokszogv2::RowNumbers() const {
  std::vector<std::string> out;
  for (int i = 0; i < lvSv->topLevelItemCount(); ++i) out.push_back(S(lvSv->topLevelItem(i)->text(0)));
  return out;
}

// Makes the points of Sv follow the visible rows. Needed wherever the rows were changed directly,
// since dragging, reversing and deleting do not touch Sv.Pontok.
void TfrmSokszogv2::RebuildFromRows() {
  Sv.Pontok.clear();
  for (const std::string& p : RowNumbers()) AppendPoint(p);
}

void TfrmSokszogv2::btnAddPointClick() {
  const std::string t = S(cmbPsz->currentText());
  // Enter adds the point and leaves its number selected; a click on "Hozzáad" after it is the
  // same action, not a second point (a traverse never runs from a point to itself).
  if (!t.empty() && !justAdded_) {
    AppendPoint(t);
    ShowPointNumbers();
    // The earlier result no longer belongs to this list, so accepting is refused until the next
    // calculation.
    Sv.Szamitva = false;
    justAdded_ = true;
  }
  cmbPsz->setFocus();
  // With the number selected, the next one typed replaces it, so points can be entered in a row
  // with Enter.
  if (cmbPsz->lineEdit()) cmbPsz->lineEdit()->selectAll();
}

void TfrmSokszogv2::btnDelPointClick() {
  justAdded_ = false;  // the list changed: the number may go in again
  QTreeWidgetItem* it = lvSv->currentItem();
  // An item can be current without being selected, so the selection is tested too; only a visibly
  // marked row may be deleted.
  if (!it || !it->isSelected()) {
    MsgError("Nincs mit törölni");
    return;
  }
  char text[256];
  // snprintf cuts the question at 255 characters, so an overlong number shortens the text instead
  // of overrunning the buffer.
  std::snprintf(text, sizeof text, "Biztos, hogy törölni akarja ezt a sokszögpontot: %s ?", S(it->text(0)).c_str());
  if (!MsgQuestion(text)) return;
  // Deleting the item also takes it out of the tree, so it must come before the points are rebuilt
  // from the remaining rows.
  delete it;
  RebuildFromRows();
  ShowPointNumbers();
  Sv.Szamitva = false;
}

void TfrmSokszogv2::btnSwapClick() {
  justAdded_ = false;  // the list changed: the number may go in again
  // The numbers are copied out first because clear() destroys the items they are read from.
  std::vector<std::string> rows = RowNumbers();
  std::reverse(rows.begin(), rows.end());
  lvSv->clear();
  for (const std::string& r : rows) AddRow({Q(r)}, false);
  Sv.Szamitva = false;
}

void TfrmSokszogv2::MoveRow(int from, int to) {
  justAdded_ = false;  // the list changed: the number may go in again
  const int n = lvSv->topLevelItemCount();
  if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
  QTreeWidgetItem* it = lvSv->takeTopLevelItem(from);
  // The index counts after the removal, so the side depends on the direction. Row 1 moved to 3
  // lands behind the target, which has slid up to 2; row 3 moved to 1 lands before it. Since to is
  // at most n - 1, it is a valid place in the shortened list.
  lvSv->insertTopLevelItem(to, it);
  lvSv->setCurrentItem(it);
  Sv.Szamitva = false;
}

void TfrmSokszogv2::btnSvNewClick() {
  justAdded_ = false;  // the list changed: the number may go in again
  FormShow();
  lvSv->clear();
}

void TfrmSokszogv2::ClearBoxes() {
  edtSzh->clear();
  edtMaxDbet->clear();
  edtTzh->clear();
  edtMaxDt->clear();
}

void TfrmSokszogv2::ShowResults() {
  // Four texts are expected, in the order of the boxes: angular misclosure, its limit, linear
  // misclosure, its limit.
  const std::vector<std::string> b = Sv.BoxTexts();
  edtSzh->setText(Q(b[0]));
  edtMaxDbet->setText(Q(b[1]));
  edtTzh->setText(Q(b[2]));
  edtMaxDt->setText(Q(b[3]));
  lvSv->clear();
  // Here the icon follows the result: given points get the triangle, new ones the ring.
  for (const TSokszogRow& r : Sv.Rows()) AddRow({Q(r.Psz), Q(r.Hatra), Q(r.Elore), Q(r.Toresszog), Q(r.Y), Q(r.X)}, r.Given);
}

void TfrmSokszogv2::btnSvCalcClick() {
  // The rows are the input: rebuilding first brings dragged or reversed points into the
  // calculation in their visible order. The list is then reduced to bare numbers, so after a
  // failed Compute no old angles or coordinates stand beside them.
  RebuildFromRows();
  ShowPointNumbers();
  if (Sv.Compute()) ShowResults();
}

bool TfrmSokszogv2::StoreDefinition() {
  const std::string name = S(edtVsz->text());
  if (name.empty()) {
    MsgError("Adja meg a sokszögvonal számát!");
    return false;
  }
  try {
    // The combos are stored as indexes, not texts, followed by the point numbers in row order;
    // LoadTraverse reads them back by these positions.
    SaveTraverseTo(KvdrFile, name, cmbSvType->currentIndex(), cmbR1->currentIndex(), cmbR2->currentIndex(),
                   RowNumbers());
  } catch (const std::exception& e) {
    MsgError(e.what());
    return false;
  }
  return true;
}

void TfrmSokszogv2::btnSaveClick() { StoreDefinition(); }

void TfrmSokszogv2::btnSvAcceptClick() {
  // The refusals all come before Sv.Accept, so a missing or unusable number leaves nothing
  // accepted.
  if (!Sv.Szamitva) {
    MsgError(kNotComputed);
    return;
  }
  const std::string name = S(edtVsz->text());
  if (name.empty()) {
    MsgError("Adja meg a sokszögvonal számát!");
    return;
  }
  // Tested here because the definition is stored only after the acceptance; a name the file cannot
  // take would otherwise come to light too late.
  if (std::string why = KvdrKeyRefusal(name); !why.empty()) {
    MsgError(why);
    return;
  }
  if (TraverseItemOfKind(Sv.Tipus) < 0) {
    MsgError("Nem kezelt sokszögvonal típus!");
    return;
  }
  Sv.Accept(name, S(cmbR1->currentText()), S(cmbR2->currentText()));
  StoreDefinition();
  if (redrawPlanView) redrawPlanView();
  // Raises the counter from which FormShow proposes the next number; the number actually used for
  // this traverse plays no part.
  ++Sv.Env().Opt.SvSzam;
}

// The choosers return positions in this sorted list, so the caller must look them up in the same
// vector and not in the file's order.
std::vector<std::string> TfrmSokszogv2::DefinitionNames() const {
  std::vector<std::string> names;
  for (const TKvdrEntry& e : ReadKvdr(KvdrFile).Traverses) names.push_back(e.Name);
  SortAsIntegers(names);
  return names;
}

// Reads the file anew and takes the first entry of that name. False means nothing in the window
// was changed, which btnSvAutoClick relies on.
bool TfrmSokszogv2::LoadTraverse(const std::string& name) {
  for (const TKvdrEntry& e : ReadKvdr(KvdrFile).Traverses) {
    if (e.Name != name) continue;
    // The least useful definition has three combo indexes and two points, such as 0, 1, 0, 101,
    // 102.
    if (e.Items.size() < 5) return false;
    edtVsz->setText(Q(name));
    auto setIndex = [](QComboBox* c, int i) { c->setCurrentIndex(i >= 0 && i < c->count() ? i : -1); };
    setIndex(cmbSvType, TextToInt(e.Items[0]));
    setIndex(cmbR1, TextToInt(e.Items[1]));
    setIndex(cmbR2, TextToInt(e.Items[2]));
    // Whether or not the combos said they changed, the kind, order and caption follow them.
    cmbSvTypeChange();
    cmbR1Change();
    lvSv->clear();
    Sv.Pontok.clear();
    // The points start at position 3. Row and point are added side by side, so list and Sv agree
    // right after loading.
    for (size_t i = 3; i < e.Items.size(); ++i) {
      AddRow({Q(e.Items[i])}, false);
      AppendPoint(e.Items[i]);
    }
    Sv.Szamitva = false;
    return true;
  }
  return false;
}

void TfrmSokszogv2::ChooseTraverse() {
  const std::vector<std::string> names = DefinitionNames();
  const int i = chooseOne(names, "Sokszögvonal betöltés", "Válassza ki a betöltendő sokszögvonalat");
  // A negative position means that nothing was chosen; the upper bound guards the lookup in names.
  if (i >= 0 && i < static_cast<int>(names.size())) LoadTraverse(names[static_cast<size_t>(i)]);
}

void TfrmSokszogv2::btnOpenClick() { ChooseTraverse(); }

void TfrmSokszogv2::TBXItem1Click() {
  const std::vector<std::string> names = DefinitionNames();
  const int i = chooseOne(names, "Sokszögvonal törlés a Grafika ablakból", "Válassza ki a törlendő sokszögvonalat");
  if (i < 0 || i >= static_cast<int>(names.size())) return;
  const std::string& name = names[static_cast<size_t>(i)];
  char text[256];
  std::snprintf(text, sizeof text, "Biztos, hogy törölni akarja a sokszögvonalat a Grafika ablakból: %s ?",
                name.c_str());
  if (!MsgQuestion(text)) return;
  try {
    // Removes just the stored definition; the traverse being edited in the window is not touched.
    DeleteKvdrEntry(KvdrFile, kKvdrTraverseSection, name);
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

void TfrmSokszogv2::btnSvAutoClick() {
  // Read once before the loop, so the ticked positions stay valid although each acceptance writes
  // to the file.
  const std::vector<std::string> names = DefinitionNames();
  std::vector<int32_t> ticked;
  if (!chooseMany(names, ticked)) return;
  for (int32_t i : ticked) {
    if (i < 0 || i >= static_cast<int32_t>(names.size())) continue;
    // A definition that does not load must not recompute the traverse shown before it.
    if (!LoadTraverse(names[static_cast<size_t>(i)])) continue;
    btnSvCalcClick();
    // LoadTraverse has lowered Szamitva, so unless the calculation raised it anew this ends in a
    // message, and the loop goes on with the next name.
    btnSvAcceptClick();
  }
}

void ExecuteSokszog(QWidget* parent) {
  // Works on the live stores; without a parent the active window takes that part.
  TfrmSokszogv2 frm(GlobalTajPolEnv(), parent ? parent : ActiveParent());
  frm.exec();
}

}  // namespace kv
