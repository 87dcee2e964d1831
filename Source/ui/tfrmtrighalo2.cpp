/*
 * Edits and adjusts a trigonometric height network held in two shared lists, Halo for the sections
 * and FixPont for the points marked as given. Toolbar actions and the section editor change Halo
 * and then redraw the section tab through FillSectionList. The point tab is derived from both
 * lists and is rebuilt whenever it is entered. A calculation hands both lists to
 * AdjustHeightNetwork and ends on the point tab.
 */
#include "ui/tfrmtrighalo2.h"

#include <QAction>
#include <QHBoxLayout>
#include <QPointer>
#include <QStyle>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <unordered_set>

#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvdr.h"
#include "core/kvkj.h"
#include "core/options.h"
#include "ui/qtuiport.h"

namespace kv {

namespace {
// A QPointer turns null when its dialog is destroyed, so it cannot be left dangling.
QPointer<TfrmTrigHalo2> gOpen;
}

TfrmTrigHalo2* frmTrigHalo2() { return gOpen.data(); }

// AddSectionTabs supplies pctHalo, lvHalo and lvPoints, so it must run before the connections that
// use them, and after the add, modify and delete actions it receives have been created.
TfrmTrigHalo2::TfrmTrigHalo2(TTajPolEnv env, QWidget* parent) : QDialog(parent), env_(std::move(env)) {
  setObjectName(QStringLiteral("frmTrigHalo2"));
  setWindowTitle(QStringLiteral("Trigonometriai magassági hálózat számítás"));
  resize(720, 460);
  auto* lay = new QVBoxLayout(this);
  auto* bars = new QHBoxLayout;
  auto* tb = new QToolBar(QStringLiteral("Trigonometriai hálózat"), this);
  tb->setObjectName(QStringLiteral("tbTrigHalo"));
  auto* tbEdit = new QToolBar(QStringLiteral("Tigonometriai hálózat szerkesztés"), this);
  tbEdit->setObjectName(QStringLiteral("tbTrigHaloEdit"));
  using Slot = void (TfrmTrigHalo2::*)();
  // Each action is added to the dialog as well as to its toolbar. With WidgetWithChildrenShortcut
  // the key works only while focus is inside a widget that owns the action, so without the
  // dialog's own addAction the keys would fail when focus is in the lists.
  auto act = [this](QToolBar* bar, const char* name, const char* caption, const char* hint, QKeySequence key,
                    Slot slot) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(QString::fromLatin1(name));
    a->setToolTip(QString::fromUtf8(hint));
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    bar->addAction(a);
    addAction(a);
    connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
    return a;
  };
  tbiNew = act(tb, "tbiNew", "Új", "Új hálózat létrehozása", QKeySequence(Qt::CTRL | Qt::Key_F2),
               &TfrmTrigHalo2::tbiNewClick);
  tbiSave = act(tb, "tbiSave", "Mentés", "Aktuális hálózat mentése", QKeySequence(Qt::CTRL | Qt::Key_S),
                &TfrmTrigHalo2::tbiSaveClick);
  tbiOpen = act(tb, "tbiOpen", "Betöltés", "Hálózat betöltés", QKeySequence(Qt::CTRL | Qt::Key_O),
                &TfrmTrigHalo2::tbiOpenClick);
  tbiKVSVImport = act(tb, "tbiKVSVImport", "Import",
                      "Elmentett sokszögvonal (*.kvsv) betöltése a trigonometriai magassági hálózatba",
                      QKeySequence(Qt::CTRL | Qt::Key_I), &TfrmTrigHalo2::tbiKVSVImportClick);
  tbiAuto = act(tb, "tbiAuto", "Auto", "Automatikus hálózat összeállítás", QKeySequence(Qt::CTRL | Qt::Key_A),
                &TfrmTrigHalo2::tbiAutoClick);
  tbiCalc = act(tb, "tbiCalc", "Számít", "Hálózat számítása kiegyenlítéssel", QKeySequence(Qt::Key_F5),
                &TfrmTrigHalo2::tbiCalcClick);
  tbiAdd = act(tbEdit, "tbiAdd", "Új szakasz", "Új szakasz hozzáadása a hálózathoz", QKeySequence(Qt::Key_Insert),
               &TfrmTrigHalo2::tbiAddClick);
  tbiProp = act(tbEdit, "tbiProp", "Módosít", "Szakasz módosítása", QKeySequence(Qt::Key_F2),
                &TfrmTrigHalo2::tbiPropClick);
  tbiDel = act(tbEdit, "tbiDel", "Töröl", "Szakasz törlése a hálózatból", QKeySequence(Qt::Key_Delete),
               &TfrmTrigHalo2::tbiDelClick);
  bars->addWidget(tb);
  bars->addWidget(tbEdit);
  bars->addStretch();
  lay->addLayout(bars);
  AddSectionTabs(lay, this, QStringLiteral("Adott"), {tbiAdd, tbiProp, tbiDel}, pctHalo, lvHalo, lvPoints);
  lvHalo->setToolTip(QStringLiteral("Szakasz módosítás dupla kattintással"));
  lvPoints->setToolTip(QStringLiteral("Adott magasságú pontok kijelölése dupla kattintással"));
  connect(lvHalo, &QTreeWidget::itemDoubleClicked, this, [this] { tbiPropClick(); });
  connect(lvPoints, &QTreeWidget::itemDoubleClicked, this, [this] { lvPointsDblClick(); });
  // Tab 1 holds the points. Rebuilding it on entry picks up section changes made while tab 0 was
  // in front.
  connect(pctHalo, &QTabWidget::currentChanged, this, [this](int i) {
    if (i == 1) tsPointsShow();
  });
  pctHalo->setCurrentIndex(0);
  gOpen = this;
}

// Clears the global only if it names this window, so destroying one dialog does not unregister
// another created later.
TfrmTrigHalo2::~TfrmTrigHalo2() {
  if (gOpen == this) gOpen = nullptr;
}

// Rebuilds the rows from Halo and returns to tab 0. Leaving the point tab matters: the next switch
// to it then emits currentChanged and refreshes the points.
void TfrmTrigHalo2::FillSectionList() {
  FillSectionRows(lvHalo, env_, Halo);
  const QIcon icon = style()->standardIcon(QStyle::SP_ArrowRight);
  for (int i = 0; i < lvHalo->topLevelItemCount(); ++i) lvHalo->topLevelItem(i)->setIcon(0, icon);
  pctHalo->setCurrentIndex(0);
}

// Shows the points of the current sections only. If NetworkPoints yields A, B, C and FixPont holds
// A and X, A gets the check icon, B and C the file icon, and X has no row although it stays in
// FixPont.
void TfrmTrigHalo2::tsPointsShow() {
  lvPoints->clear();
  const QIcon givenIcon = style()->standardIcon(QStyle::SP_DialogApplyButton),
              free = style()->standardIcon(QStyle::SP_FileIcon);
  QList<QTreeWidgetItem*> items;
  const std::unordered_set<std::string> given(FixPont.begin(), FixPont.end());
  for (const std::string& psz : NetworkPoints(Halo)) {
    const bool fixed = given.count(psz) != 0;
    QTreeWidgetItem* it = PointRow(env_, psz, fixed);
    it->setIcon(0, fixed ? givenIcon : free);
    items << it;
  }
  lvPoints->addTopLevelItems(items);
}

// Updates the clicked row in place, so the list keeps its selection and scroll position.
void TfrmTrigHalo2::lvPointsDblClick() {
  QTreeWidgetItem* it = lvPoints->currentItem();
  if (!it) return;
  const bool fixed = ToggleGivenPoint(it, FixPont);
  it->setIcon(0, style()->standardIcon(fixed ? QStyle::SP_DialogApplyButton : QStyle::SP_FileIcon));
}

// An empty network is dropped without a question. The marks are cleared together with the
// sections, so they do not carry over to the next network.
void TfrmTrigHalo2::AskSaveAndClear() {
  if (!Halo.empty() && MsgQuestion("Kívánja menteni az előző összeállítást?")) SaveNetwork();
  Halo.clear();
  FixPont.clear();
  lvHalo->clear();
  lvPoints->clear();
}

void TfrmTrigHalo2::tbiNewClick() { AskSaveAndClear(); }

bool TfrmTrigHalo2::SaveNetwork() {
  return SaveKvthAs(env_, "Trigonometriai hálózat mentése", "Trigonometriai hálózat", TKvth{Halo, FixPont});
}

void TfrmTrigHalo2::tbiSaveClick() { SaveNetwork(); }

// Reads into a local record and replaces sections and marks together only after success.
bool TfrmTrigHalo2::LoadNetwork() {
  TKvth data;
  // a damaged file leaves the network as it was
  if (!OpenKvth(env_, "Trigonometriai hálózat betöltése", "Trigonometriai hálózat", data)) return false;
  Halo = std::move(data.Halo);
  FixPont = std::move(data.FixPont);
  return true;
}

void TfrmTrigHalo2::tbiOpenClick() {
  if (LoadNetwork()) FillSectionList();
}

void TfrmTrigHalo2::tbiKVSVImportClick() {
  TKvdrTraverse t;
  if (!ChooseSavedTraverse(this, env_, t)) return;
  Halo = NetworkSectionsFromPoints(env_, t.Pontok, t.Tipus);
  FillSectionList();
}

// The old network must be cleared first because the assembled sections go into the same Halo. The
// list is filled before the message, so the new rows are already in place when the count appears.
void TfrmTrigHalo2::tbiAutoClick() {
  AskSaveAndClear();
  const int n = AssembleNetworkSections(env_, Halo);
  FillSectionList();
  MsgInfo("A hálózathoz hozzáadott szakaszok száma: " + std::to_string(n));
}

// FillSectionList switches to tab 0, so the point tab has to be selected after it. The explicit
// tsPointsShow covers a failed calculation started from tab 1, where the index does not change and
// no signal arrives.
void TfrmTrigHalo2::tbiCalcClick() {
  bool showPoints = false;
  const bool ok = AdjustHeightNetwork(env_, Halo, FixPont, nullptr, &showPoints);
  if (ok) FillSectionList();
  pctHalo->setCurrentIndex(1);
  tsPointsShow();
}

void TfrmTrigHalo2::AddSection(const THaloSzakasz& s) {
  Halo.push_back(s);
  FillSectionList();
}

// The index is a position in Halo; one outside the list changes nothing.
void TfrmTrigHalo2::UpdateSection(int index, const THaloSzakasz& s) {
  if (index < 0 || index >= static_cast<int>(Halo.size())) return;
  Halo[static_cast<size_t>(index)] = s;
  FillSectionList();
}

// Sections after the erased one move down by one: after deleting index 1 of three, the former
// index 2 is 1. An index taken before the call must not be reused.
void TfrmTrigHalo2::DeleteSection(int index) {
  if (index < 0 || index >= static_cast<int>(Halo.size())) return;
  Halo.erase(Halo.begin() + index);
  FillSectionList();
}

void TfrmTrigHalo2::tbiAddClick() { TfrmTrigHaloEdit2(*this).ExecuteAdd(); }

void TfrmTrigHalo2::tbiPropClick() {
  if (const int i = CurrentSection(lvHalo); i >= 0) TfrmTrigHaloEdit2(*this).ExecuteModify(i);
}

void TfrmTrigHalo2::tbiDelClick() { DeleteSection(CurrentSection(lvHalo)); }  // -1 (no row) deletes nothing

// The owner is passed twice, as the host that receives the edited section and as the parent
// widget.
TfrmTrigHaloEdit2::TfrmTrigHaloEdit2(TfrmTrigHalo2& owner)
    : TfrmTrigSectionEdit(owner, &owner, "Ezt a szakaszt nem lehet hozzáadni a hálózathoz!") {
  setObjectName(QStringLiteral("frmTrigHaloEdit2"));
}

// The dialog lives on the stack, so its sections and marks are gone once exec returns unless they
// were saved.
void ExecuteTrigHalo2(QWidget* parent) {
  TfrmTrigHalo2 frm(GlobalTajPolEnv(), parent ? parent : ActiveParent());
  frm.exec();
}

}  // namespace kv
