/*
 * Builds a trigonometric height line from sections, computes it and offers the heights for
 * acceptance. Halo holds the sections, Given the points marked as given, and Result the last
 * calculation. Computed tells whether Result may be shown: methods that change the sections reset
 * it, and only a successful calculation sets it. ShowSections and ShowPoints redraw the two tabs
 * from this state.
 */
#include "ui/tfrmtrigvonal.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvdr.h"
#include "core/kvkj.h"
#include "core/options.h"
#include "ui/pointrows.h"
#include "ui/qtuiport.h"
#include "ui/tfrmkovandor.h"

namespace kv {

// AddSectionTabs supplies pctHalo, lvHalo and lvPoints, so the connections to them come after it.
// The add, modify and delete actions must exist before it.
TfrmTrigVonal::TfrmTrigVonal(TTajPolEnv env, QWidget* parent) : QDialog(parent), env_(std::move(env)) {
  setObjectName(QStringLiteral("frmTrigVonal"));
  setWindowTitle(QStringLiteral("Trigonometriai magassági vonal számítás"));
  resize(760, 480);
  auto* lay = new QVBoxLayout(this);
  auto* tb = new QToolBar;
  tb->setObjectName(QStringLiteral("tbTrigVonal"));
  using Slot = void (TfrmTrigVonal::*)();
  auto act = [this, tb](const char* name, const char* caption, Slot slot, const char* hint = nullptr) {
    auto* a = new QAction(QString::fromUtf8(caption), this);
    a->setObjectName(QString::fromLatin1(name));
    if (hint) a->setToolTip(QString::fromUtf8(hint));
    tb->addAction(a);
    connect(a, &QAction::triggered, this, [this, slot] { (this->*slot)(); });
    return a;
  };
  tbiNew = act("tbiNew", "Új", &TfrmTrigVonal::tbiNewClick);
  tbiSave = act("tbiSave", "Mentés", &TfrmTrigVonal::tbiSaveClick);
  tbiOpen = act("tbiOpen", "Betöltés", &TfrmTrigVonal::tbiOpenClick);
  tbiKVSVImport = act("tbiKVSVImport", "Import", &TfrmTrigVonal::tbiKVSVImportClick,
                      "Elmentett sokszögvonal (*.kvsv) betöltése a trigonometriai magassági vonalba");
  tbiAuto = act("tbiAuto", "Auto", &TfrmTrigVonal::tbiAutoClick);
  tbiCalc = act("tbiCalc", "Számít", &TfrmTrigVonal::tbiCalcClick);
  tbiAccept = act("tbiAccept", "Elfogad", &TfrmTrigVonal::tbiAcceptClick);
  tb->addSeparator();
  tbiAdd = act("tbiAdd", "Új szakasz", &TfrmTrigVonal::tbiAddClick);
  tbiProp = act("tbiProp", "Módosít", &TfrmTrigVonal::tbiPropClick);
  tbiDel = act("tbiDel", "Töröl", &TfrmTrigVonal::tbiDelClick);
  lay->addWidget(tb);
  auto* opts = new QHBoxLayout;
  cmbVonaltip = new QComboBox;
  cmbVonaltip->setObjectName(QStringLiteral("cmbVonaltip"));
  // The calculation receives the positions of the entries in this box and the next, not their
  // texts, so reordering the items would change what is computed.
  cmbVonaltip->addItems({QStringLiteral("Zárt vonal"), QStringLiteral("Szabad vonal")});
  cmbSulytip = new QComboBox;
  cmbSulytip->setObjectName(QStringLiteral("cmbSulytip"));
  cmbSulytip->addItems({QStringLiteral("s=t : távolsággal egyenesen arányos"),
                        QStringLiteral("s=1/t : távolsággal fordítottan arányos"),
                        QStringLiteral("s=1/t^2 : távolság négyzetével fordítottan arányos"),
                        QStringLiteral("s=1 : minden szakasz egyenlő súlyú")});
  // Starts on 1/t^2, where a section half as long weighs four times as much.
  cmbSulytip->setCurrentIndex(2);
  opts->addWidget(cmbVonaltip);
  opts->addWidget(cmbSulytip, 1);
  lay->addLayout(opts);
  AddSectionTabs(lay, nullptr, QStringLiteral("Állapot"), {tbiAdd, tbiProp, tbiDel}, pctHalo, lvHalo, lvPoints);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(new QLabel(QStringLiteral("Magasságkülönbségek:")));
  // Appends a label and its field to the bottom row, so the order of the calls below is the order
  // on screen.
  auto ro = [bottom](const char* name, const char* label) {
    bottom->addWidget(new QLabel(QString::fromUtf8(label)));
    QLineEdit* e = ResultEdit(nullptr, name);
    bottom->addWidget(e);
    return e;
  };
  edtSumDm = ro("edtSumDm", "Mért=");
  edtSzamDm = ro("edtSzamDm", "Számított=");
  edtHiba = ro("edtHiba", "Eltérés=");
  edtHibaHat = ro("edtHibaHat", "Hibahatár=");
  lay->addLayout(bottom);
  connect(lvHalo, &QTreeWidget::itemDoubleClicked, this, [this] { tbiPropClick(); });
  connect(lvPoints, &QTreeWidget::itemDoubleClicked, this, [this] { lvPointsDblClick(); });
  connect(pctHalo, &QTabWidget::currentChanged, this, [this](int i) {
    if (i == 1) ShowPoints();
  });
}

// Returns to tab 0, so the next switch to the points emits currentChanged and redraws them.
void TfrmTrigVonal::ShowSections() {
  FillSectionRows(lvHalo, env_, Halo);
  pctHalo->setCurrentIndex(0);
}

void TfrmTrigVonal::AddSection(const THaloSzakasz& s) {
  Halo.push_back(s);
  Computed = false;
  ShowSections();
}

// An index outside Halo is ignored and leaves an existing result valid.
void TfrmTrigVonal::UpdateSection(int index, const THaloSzakasz& s) {
  if (index < 0 || index >= static_cast<int>(Halo.size())) return;
  Halo[static_cast<size_t>(index)] = s;
  Computed = false;
  ShowSections();
}

// Result is indexed by position in LinePoints(Halo), so its heights fit only the sections they
// were computed from. With points A, B, C and Result.Computed of false, true, false, only B gets
// the computed height and "Számított"; A and C keep what PointRow wrote.
void TfrmTrigVonal::ShowPoints() {
  lvPoints->clear();
  const std::vector<std::string> pts = LinePoints(Halo);
  for (size_t i = 0; i < pts.size(); ++i) {
    QTreeWidgetItem* it = PointRow(env_, pts[i], std::find(Given.begin(), Given.end(), pts[i]) != Given.end());
    // The flag and the size are tested before the element, so neither an outdated nor a shorter
    // result is read.
    if (Computed && i < Result.Computed.size() && Result.Computed[i]) {
      it->setText(2, Q(RealToText(0, env_.Opt.Maxtiz, Result.Heights[i])));
      it->setText(3, QStringLiteral("Számított"));
    }
    lvPoints->addTopLevelItem(it);
  }
}

// Offers to save before anything is cleared. It leaves Result and both list widgets alone, so the
// caller has to clear or refill them.
void TfrmTrigVonal::StartAnew() {
  if (!Halo.empty() && MsgQuestion("Kívánja menteni az előző összeállítást?")) SaveLine();
  Halo.clear();
  Given.clear();
  Computed = false;
}

// There are no sections left to draw, so the lists are emptied directly and the current tab stays
// in front.
void TfrmTrigVonal::tbiNewClick() {
  StartAnew();
  Result = {};
  lvHalo->clear();
  lvPoints->clear();
}

bool TfrmTrigVonal::SaveLine() {
  return SaveKvthAs(env_, "Trigonometriai vonal mentése", "Trigonometriai vonal", TKvth{Halo, Given});
}

void TfrmTrigVonal::tbiSaveClick() { SaveLine(); }

// Loads into a local record, so a cancelled or failed opening keeps the current line and its
// result.
void TfrmTrigVonal::tbiOpenClick() {
  TKvth data;
  if (!OpenKvth(env_, "Trigonometriai vonal betöltése", "Trigonometriai vonal", data)) return;
  Halo = std::move(data.Halo);
  Given = std::move(data.FixPont);
  Computed = false;
  ShowSections();
}

// StartAnew must come first, as the assembled sections go into the same Halo. It also resets
// Computed, which is why that is not repeated here.
void TfrmTrigVonal::tbiAutoClick() {
  StartAnew();
  const int n = AssembleSections(env_, Halo);
  ShowSections();
  MsgInfo("A hálózathoz hozzáadott szakaszok száma: " + std::to_string(n));
}

// Without a chosen traverse the method returns before touching the line or its result.
void TfrmTrigVonal::tbiKVSVImportClick() {
  TKvdrTraverse t;
  if (!ChooseSavedTraverse(this, env_, t)) return;
  Halo = SectionsFromPoints(env_, t.Pontok, t.Tipus);
  Computed = false;
  ShowSections();
}

// Computed is dropped before the attempt, so after a failure ShowPoints no longer presents the
// heights of an earlier run. The direct ShowPoints calls are needed because selecting tab 1 when
// it is already current emits no signal.
void TfrmTrigVonal::tbiCalcClick() {
  pctHalo->setCurrentIndex(1);
  Computed = false;
  bool showPts = false;
  if (!ComputeTrigLine(env_, Halo, cmbVonaltip->currentIndex(), cmbSulytip->currentIndex(), Given, Result, &showPts)) {
    ShowPoints();
    if (showPts) pctHalo->setCurrentIndex(1);
    return;
  }
  Computed = true;
  const int d = env_.Opt.Maxtiz;
  edtSumDm->setText(Q(RealToText(0, d, Result.SumDm)));
  // The computed difference, the deviation and its limit are filled only for a closed line. A free
  // line shows the measured sum alone, and the other fields are cleared so that figures of an
  // earlier closed line do not remain.
  if (Result.Closed) {
    edtSzamDm->setText(Q(RealToText(0, d, Result.SzamDm)));
    edtHiba->setText(Q(RealToText(0, d, Result.Hiba)));
    edtHibaHat->setText(Q(RealToText(0, d, Result.HibaHat)));
    QFont f = edtHiba->font();
    // Set in both cases, since the field keeps its font between calculations.
    f.setBold(Result.OverLimit);
    edtHiba->setFont(f);
  } else {
    edtSzamDm->clear();
    edtHiba->clear();
    edtHibaHat->clear();
  }
  ShowPoints();
}

// The flag goes along because Result keeps its old figures after a section change and cannot show
// by itself that it is outdated.
void TfrmTrigVonal::tbiAcceptClick() { AcceptTrigLine(env_, Computed, Result); }

void TfrmTrigVonal::tbiAddClick() { TfrmTrigVonalEdit(*this).ExecuteAdd(); }

void TfrmTrigVonal::tbiPropClick() {
  if (const int i = CurrentSection(lvHalo); i >= 0) TfrmTrigVonalEdit(*this).ExecuteModify(i);
}

// The check covers -1, given when no row is current. Erasing shifts the later sections down by
// one, so the rows are rebuilt at once.
void TfrmTrigVonal::tbiDelClick() {
  const int i = CurrentSection(lvHalo);
  if (i < 0 || i >= static_cast<int>(Halo.size())) return;
  Halo.erase(Halo.begin() + i);
  Computed = false;
  ShowSections();
}

// Passes the current row and Given to ToggleGivenPoint; the list is not rebuilt, so the selection
// stays.
void TfrmTrigVonal::lvPointsDblClick() {
  if (QTreeWidgetItem* it = lvPoints->currentItem()) ToggleGivenPoint(it, Given);
}

TfrmTrigVonalEdit::TfrmTrigVonalEdit(TfrmTrigVonal& owner)
    : TfrmTrigSectionEdit(owner, &owner, "Ezt a szakaszt nem lehet hozzáadni a vonalhoz!") {
  setObjectName(QStringLiteral("frmTrigVonalEdit"));
  setWindowTitle(QStringLiteral("Trigonometriai vonal - Szakasz módosítás (2)"));
}

// One dialog serves the whole session, so sections, marks and result survive closing and are there
// at the next opening. The QPointer turns null if the parent deletes the dialog, and the next call
// then creates a new one instead of using a dangling pointer.
TfrmTrigVonal& frmTrigVonal() {
  static QPointer<TfrmTrigVonal> dlg;
  if (!dlg) dlg = new TfrmTrigVonal(GlobalTajPolEnv(), frmKovandor);  // over the main window, gone with it
  return *dlg;
}

void ExecuteTrigVonal() { frmTrigVonal().exec(); }

}  // namespace kv
