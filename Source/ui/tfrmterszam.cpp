/*
 * Lets the user compose named shapes from stored points, choose shapes for area computation and
 * pick one shape by name. The main window moves names between a stored and a chosen list, computes
 * the chosen ones and sums the selected ones on a timer. Its composing dialog reads and saves
 * shapes through the owner's file path and shape cache, so a save must invalidate that cache and
 * reload the owner's list. Reloading puts every shape back among the stored ones, so the handlers
 * then take the chosen names out again. The selection dialog stands apart and reads the file
 * itself.
 */
#include "ui/tfrmterszam.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <unordered_set>

#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvdr.h"
#include "core/kvkj.h"
#include "core/myinputbox.h"
#include "core/options.h"
#include "ui/pointrows.h"
#include "ui/qtuiport.h"
#include "ui/tfrmgrafika.h"
#include "ui/transfergrid.h"

namespace kv {

namespace {

// A push button inside a QDialog is autoDefault unless told otherwise, and Enter would then press
// it when it has the focus. The OK buttons are created directly instead and keep that behaviour.
QPushButton* Button(const char* text) {
  auto* b = new QPushButton(text);
  b->setAutoDefault(false);
  return b;
}

QListWidget* MultiList(bool sorted) {
  auto* l = new QListWidget;
  l->setSelectionMode(QAbstractItemView::ExtendedSelection);
  l->setSortingEnabled(sorted);
  return l;
}

// Returns the texts in row order, which btnOkClick of the composing dialog relies on to save the
// points in the order shown.
std::vector<std::string> Texts(const QListWidget* l, bool selectedOnly) {
  std::vector<std::string> out;
  for (int i = 0; i < l->count(); ++i)
    if (!selectedOnly || l->item(i)->isSelected()) out.push_back(S(l->item(i)->text()));
  return out;
}

// Moves the (selected) items of from to the end of to.
void MoveItems(QListWidget* from, QListWidget* to, bool all) {
  // The index advances only past items that stay, because takeItem slides the next one into row i.
  // With A and B selected in A, B, C, row 0 yields A, then B, and the loop ends after stepping
  // over C.
  for (int i = 0; i < from->count();) {
    if (all || from->item(i)->isSelected()) {
      QListWidgetItem* it = from->takeItem(i);
      it->setSelected(false);
      // takeItem gave up the source list's ownership and addItem hands the item to the target. A
      // target with sorting enabled puts it in its sorted place rather than at the end.
      to->addItem(it);
    } else {
      ++i;
    }
  }
}

// The first item with that text taken out of the list.
void RemoveFirst(QListWidget* l, const QString& text) {
  for (int i = 0; i < l->count(); ++i)
    if (l->item(i)->text() == text) {
      // takeItem leaves the item to the caller, so it has to be deleted here. Returning at once
      // keeps further items with the same text and avoids looping on with shifted rows.
      delete l->takeItem(i);
      return;
    }
}

// An empty path stands for the program's own file, KvdrFileName().
std::filesystem::path OrDefault(std::filesystem::path p) { return p.empty() ? KvdrFileName() : p; }

// The buttons of the composing grid both windows share: unnamed, and no part in the default button.
QPushButton* GridButton(const char* text, const char* /*name*/) { return Button(text); }

}  // namespace

// ---- TfrmTerossz ----

TfrmTerossz::TfrmTerossz(TfrmTerszam& owner, QWidget* parent) : QDialog(parent), owner_(owner) {
  setWindowTitle("Terület összeállítás");
  auto* top = new QVBoxLayout(this);
  auto* group = new QGroupBox(" Terület összeállítás ");
  lstKj = MultiList(true);
  // Unsorted, unlike lstKj: the row order is the point order that gets saved, and sorting would
  // undo btnUpClick and btnDownClick.
  lstTer = MultiList(false);
  QGridLayout* g = TransferGrid(*this, group, "Tárolt pontok:", lstKj, "Alakzat pontjai:", lstTer,
                                GridButton, true);
  auto* side = new QVBoxLayout;
  btnUp = Button("Fel");
  btnDown = Button("Le");
  side->addWidget(btnUp);
  side->addWidget(btnDown);
  side->addStretch();
  g->addLayout(side, 1, 3);
  top->addWidget(group, 1);
  btnOk = new QPushButton("Mentés...");
  btnCancel = Button("Bezár");
  AddCommandRow(top, btnOk, btnCancel);

  connect(btnUp, &QPushButton::clicked, this, [this] { btnUpClick(); });
  connect(btnDown, &QPushButton::clicked, this, [this] { btnDownClick(); });
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Resets the whole dialog for each opening, since one instance serves both modes: 2 edits the
// shape called name, and any other value starts an empty one.
void TfrmTerossz::Prepare(int mode, const std::string& name) {
  Mode = mode;
  ShapeName = mode == 2 ? name : "";
  setWindowTitle(mode == 2 ? Q("Terület módosítás: " + name) : QString("Terület összeállítás"));
  std::vector<std::string> names;
  owner_.Env().Koord.GetPointNamesVet(names, owner_.Env().Vetulet);
  lstKj->clear();
  lstTer->clear();
  // Painting is held back while a possibly long list of points is filled in.
  lstKj->setUpdatesEnabled(false);
  QStringList items;
  items.reserve(static_cast<qsizetype>(names.size()));
  for (const std::string& n : names) items << Q(n);
  lstKj->addItems(items);
  lstKj->setUpdatesEnabled(true);
  if (mode == 2) {
    // The cache is brought up to date before the lookup. If the name is not found, the dialog
    // opens with no points in lstTer.
    owner_.Shapes().Refresh();
    if (const auto* pts = owner_.Shapes().Find(name)) {
      for (const std::string& p : *pts) {
        lstTer->addItem(Q(p));
        // A point used by the shape leaves the stored list, so it is not offered a second time. A
        // name absent from that list is simply ignored and still stays in the shape.
        RemoveFirst(lstKj, Q(p));
      }
    }
  }
}

void TfrmTerossz::NewShape() {
  Prepare(1, "");
  exec();
}

void TfrmTerossz::EditShape(const std::string& name) {
  Prepare(2, name);
  exec();
}

void TfrmTerossz::btnAddSelClick() { MoveItems(lstKj, lstTer, false); }
void TfrmTerossz::btnAddAllClick() { MoveItems(lstKj, lstTer, true); }
void TfrmTerossz::btnRemSelClick() { MoveItems(lstTer, lstKj, false); }
void TfrmTerossz::btnRemAllClick() { MoveItems(lstTer, lstKj, true); }

// Acts on the current row, not on the whole selection; the first row or no current row (-1) does
// nothing.
void TfrmTerossz::btnUpClick() {
  const int i = lstTer->currentRow();
  if (lstTer->count() < 2 || i <= 0) return;
  QListWidgetItem* it = lstTer->takeItem(i);
  lstTer->insertItem(i - 1, it);
  lstTer->clearSelection();
  lstTer->setCurrentRow(i - 1);  // the moved point stays the selected one
}

void TfrmTerossz::btnDownClick() {
  const int i = lstTer->currentRow();
  if (lstTer->count() < 2 || i < 0 || i >= lstTer->count() - 1) return;
  QListWidgetItem* it = lstTer->takeItem(i);
  // After the removal the former next item sits at row i, so inserting at i + 1 lands behind it.
  // In A, B, C with i = 1, taking B leaves A, C, and row 2 gives A, C, B.
  lstTer->insertItem(i + 1, it);
  lstTer->clearSelection();
  lstTer->setCurrentRow(i + 1);
}

// Every failed check or save returns without accept, so the composed points stay on screen for
// another try. Fewer than three points cannot enclose an area and are refused before a name is
// asked for.
void TfrmTerossz::btnOkClick() {
  const std::vector<std::string> points = Texts(lstTer, false);
  if (points.size() < 3) {
    MsgError("Túl kevés pont az alakzatban");
    return;
  }
  std::string name;
  // When editing, the old name is only a suggestion. Another name saves the points under that one,
  // and the entry under ShapeName is not removed here.
  InputString("Alakzat mentése", "Alakzat neve vagy azonosítója:", Mode == 2 ? ShapeName : "", name);
  if (name.empty()) {
    MsgError("Nem adott nevet az alakzatnak");
    return;
  }
  if (std::string why = KvdrKeyRefusal(name); !why.empty()) {
    MsgError(why);
    return;
  }
  try {
    SaveAreaTo(owner_.KvdrFile(), name, points);
  } catch (const std::exception& e) {
    MsgError(e.what());
    return;
  }
  // Invalidate comes before LoadShapes so that the refresh there picks up the saved shape. The
  // reload also lists shapes already chosen in the owner, which the owner removes once exec
  // returns.
  owner_.Shapes().Invalidate();
  owner_.LoadShapes();
  accept();
}

// ---- TfrmTerszam ----

TfrmTerszam::TfrmTerszam(TTajPolEnv env, QWidget* parent, std::filesystem::path kvdr)
    : QDialog(parent), env_(env), kvdr_(OrDefault(std::move(kvdr))), shapes_(kvdr_) {
  // The initialisers build shapes_ from kvdr_, not from the moved-from parameter, so kvdr_ has to
  // be declared before shapes_ in the class.
  setWindowTitle("Területszámítás");
  auto* top = new QVBoxLayout(this);
  auto* group = new QGroupBox(" Alakzatok ");
  lstTer = MultiList(true);
  lstTerSzam = MultiList(true);
  QGridLayout* g = TransferGrid(*this, group, "Tárolt alakzatok:", lstTer, "Számítandó területek:", lstTerSzam,
                                GridButton, true);
  lblTer = new QLabel;
  lblTerSzam = new QLabel;
  lblTer->setAlignment(Qt::AlignRight);
  lblTerSzam->setAlignment(Qt::AlignRight);
  g->addWidget(lblTer, 2, 0);
  g->addWidget(lblTerSzam, 2, 2);
  auto* cmds = new QHBoxLayout;
  brnNew = Button("Új...");
  btnDel = Button("Töröl");
  bntEdit = Button("Módosít...");
  btnGrafika = Button("Grafika >");
  for (QPushButton* b : {brnNew, btnDel, bntEdit, btnGrafika}) cmds->addWidget(b);
  cmds->addStretch();
  g->addLayout(cmds, 3, 0, 1, 3);
  top->addWidget(group, 1);
  brnOK = new QPushButton("Számít");
  btnCancel = Button("Bezár");
  AddCommandRow(top, brnOK, btnCancel);

  popup = new QMenu(this);
  auto item = [this](const char* text, const QKeySequence& key, std::function<void()> f) {
    QAction* a = popup->addAction(text);
    if (!key.isEmpty()) {
      a->setShortcut(key);
      // WidgetShortcut together with adding the action to lstTer limits the key to the moments
      // when that list has the focus, so Delete pressed in the chosen list deletes no shape.
      a->setShortcutContext(Qt::WidgetShortcut);
      lstTer->addAction(a);
    }
    connect(a, &QAction::triggered, this, std::move(f));
  };
  item("Új", Qt::Key_Insert, [this] { brnNewClick(); });
  item("Töröl", Qt::Key_Delete, [this] { btnDelClick(); });
  item("Módosít", Qt::Key_F2, [this] { bntEditClick(); });
  item("Grafika", {}, [this] { btnGrafikaClick(); });
  lstTer->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lstTer, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { popup->popup(lstTer->viewport()->mapToGlobal(p)); });

  connect(brnNew, &QPushButton::clicked, this, [this] { brnNewClick(); });
  connect(btnDel, &QPushButton::clicked, this, [this] { btnDelClick(); });
  connect(bntEdit, &QPushButton::clicked, this, [this] { bntEditClick(); });
  connect(btnGrafika, &QPushButton::clicked, this, [this] { btnGrafikaClick(); });
  connect(brnOK, &QPushButton::clicked, this, [this] { brnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

  // A replaceable callback, so btnGrafikaClick does not depend on the plan window. This default
  // does nothing while frmGrafika is null.
  showInPlanView = [](double y, double x) {
    if (!frmGrafika) return;
    frmGrafika->CenterOn(y, x);
    frmGrafika->show();
    frmGrafika->raise();
  };
  // One composing dialog is reused for every new or edited shape. As a child of this window it is
  // deleted with it, and its reference to the owner is not left in use.
  frmTerossz = new TfrmTerossz(*this, this);
}

TfrmTerszam::~TfrmTerszam() = default;

void TfrmTerszam::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
  Timer1->start();
}

// Each showing starts with nothing chosen and all shapes among the stored ones.
void TfrmTerszam::FormShow() {
  lstTer->clear();
  lstTerSzam->clear();
  LoadShapes();
}

// Refills only the stored list and leaves lstTerSzam alone, so a caller that keeps the chosen
// shapes must follow with TakeChosenOutOfStored, or those names would appear in both lists.
void TfrmTerszam::LoadShapes() {
  shapes_.Refresh();
  lstTer->clear();
  for (const std::string& n : shapes_.Names()) lstTer->addItem(Q(n));
}

void TfrmTerszam::TakeChosenOutOfStored() {
  for (int i = 0; i < lstTerSzam->count(); ++i) RemoveFirst(lstTer, lstTerSzam->item(i)->text());
}

void TfrmTerszam::btnAddSelClick() { MoveItems(lstTer, lstTerSzam, false); }
void TfrmTerszam::btnAddAllClick() { MoveItems(lstTer, lstTerSzam, true); }
void TfrmTerszam::btnRemSelClick() { MoveItems(lstTerSzam, lstTer, false); }
void TfrmTerszam::btnRemAllClick() { MoveItems(lstTerSzam, lstTer, true); }

// With several shapes selected the topmost one counts; an empty string means none, and the callers
// then do nothing.
std::string TfrmTerszam::SelectedStored() const {
  const std::vector<std::string> sel = Texts(lstTer, true);
  if (!sel.empty()) return sel.front();
  if (QListWidgetItem* it = lstTer->currentItem(); it && it->isSelected()) return S(it->text());
  return {};
}

void TfrmTerszam::brnNewClick() {
  frmTerossz->NewShape();
  // Needed after a save, which reloaded the full list. After a cancel the chosen names are already
  // absent and this changes nothing.
  TakeChosenOutOfStored();
}

void TfrmTerszam::bntEditClick() {
  const std::string name = SelectedStored();
  if (name.empty()) return;
  frmTerossz->EditShape(name);
  TakeChosenOutOfStored();
}

void TfrmTerszam::btnDelClick() {
  const std::string name = SelectedStored();
  if (name.empty()) return;
  if (!MsgQuestion("Valóban törölni akatja az alakzatot: " + name)) return;
  try {
    DeleteKvdrEntry(kvdr_, kKvdrAreaSection, name);
  } catch (const std::exception& e) {
    MsgError(e.what());
    return;
  }
  // Reached only when the deletion did not throw. The name must leave the cache and the chosen
  // list before the reload, and the remaining chosen names are filtered out last.
  shapes_.Invalidate();
  RemoveFirst(lstTerSzam, Q(name));
  LoadShapes();
  TakeChosenOutOfStored();
}

void TfrmTerszam::btnGrafikaClick() {
  const std::string name = SelectedStored();
  if (name.empty()) return;
  shapes_.Refresh();
  const auto* pts = shapes_.Find(name);
  if (!pts || pts->empty()) {
    MsgError("Az alakzatnak nincs egy pontja sem: " + name);
    return;
  }
  // Y comes before X here, in GetShapeCentre and in the callback; keep that order.
  double y = 0, x = 0;
  if (!GetShapeCentre(env_, *pts, y, x)) {
    MsgError("Az alakzat egyik pontja sincs a koordinátajegyzékben: " + name);
    return;
  }
  if (showInPlanView) showInPlanView(y, x);
}

// Computes every shape in the chosen list, selected or not, and leaves the window open.
void TfrmTerszam::brnOKClick() {
  shapes_.Refresh();
  ComputeAndLogAreas(env_, shapes_, Texts(lstTerSzam, false));
}

// Polling every 100 ms lets both sums follow the selection without a handler for each way it can
// change. Unlike brnOKClick, it counts only the selected rows, in either list.
void TfrmTerszam::Timer1Timer() {
  shapes_.Refresh();
  // The number of decimals grows with the coordinate setting: a Maxtiz of 3 gives 2 * 3 + 1 = 7.
  const int dec = 2 * env_.Opt.Maxtiz + 1;
  lblTer->setText(Q(AreaValueText(SumAreaResult(env_, shapes_, Texts(lstTer, true)), 0, dec)));
  lblTerSzam->setText(Q(AreaValueText(SumAreaResult(env_, shapes_, Texts(lstTerSzam, true)), 0, dec)));
}

// ---- TfrmTerSelect ----

TfrmTerSelect::TfrmTerSelect(QWidget* parent, std::filesystem::path kvdr)
    : QDialog(parent), kvdr_(OrDefault(std::move(kvdr))) {
  setWindowTitle("Terület választás");
  auto* top = new QVBoxLayout(this);
  lstTer = new QListWidget;
  top->addWidget(lstTer, 1);
  btnOk = new QPushButton("OK");
  btnClose = Button("Bezár");
  AddCommandRow(top, btnOk, btnClose);
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(lstTer, &QListWidget::itemDoubleClicked, this, [this] { btnOkClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// Also runs on a double click. With an empty list there is no current item, so OK leaves the
// dialog open.
void TfrmTerSelect::btnOkClick() {
  if (QListWidgetItem* it = lstTer->currentItem(); it && lstTer->count()) {
    chosen_ = S(it->text());
    accept();
  }
}

bool TfrmTerSelect::Execute(std::string& name) {
  // Clearing the earlier choice keeps a cancelled dialog from returning the name picked last time.
  chosen_.clear();
  lstTer->clear();
  for (const TKvdrEntry& e : ReadKvdr(kvdr_).Areas) lstTer->addItem(Q(e.Name));
  // The first shape is preselected so that OK works at once.
  if (lstTer->count()) lstTer->setCurrentRow(0);
  const bool ok = exec() == QDialog::Accepted && !chosen_.empty();
  // On cancel the caller's string is emptied, not left as it was.
  name = ok ? chosen_ : std::string();
  return ok;
}

void ExecuteTerszam(QWidget* parent) {
  TfrmTerszam frm(GlobalTajPolEnv(), parent ? parent : ActiveParent());
  frm.exec();
}

}  // namespace kv
