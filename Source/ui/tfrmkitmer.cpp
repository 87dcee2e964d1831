/*
 * Builds and runs three modal dialogs that start from a base line, chosen as two stored points in
 * a pair of combo boxes. The dialogs hold only input and display; the calculation itself is left
 * to MakeBaseLine, SettingOutMeasures, BearingAndDistance, ApplyOrthoLine and OrthoPoint, which
 * all receive the dialog's env_. The point lists are refilled whenever a dialog is shown. The
 * setting-out and orthogonal dialogs keep their line between clicks, so a change in either combo
 * box must replace it or mark it invalid, while the bearing dialog keeps no line and reads both
 * boxes at each calculation.
 */
#include "ui/tfrmkitmer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "common/angutils.h"
#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/options.h"
#include "ui/edithelpers.h"
#include "ui/pointrows.h"
#include "ui/qtuiport.h"
#include "ui/transfergrid.h"

namespace kv {

namespace {

// Sorting is plain std::string order, character by character, so "10" comes before "2". Unsorted
// names stay in the order GetPointNamesVet delivers them.
std::vector<std::string> Names(const TTajPolEnv& env, bool sorted) {
  std::vector<std::string> names;
  env.Koord.GetPointNamesVet(names, env.Vetulet);
  if (sorted) std::sort(names.begin(), names.end());
  return names;
}

// Clearing and adding items changes the current index, so a dialog that listens to the box has to
// set filling_ around this call. An empty name list leaves the box without a selection and its
// text empty.
void Fill(QComboBox* c, const std::vector<std::string>& names) {
  c->clear();
  for (const std::string& n : names) c->addItem(Q(n));
  if (c->count()) c->setCurrentIndex(0);
}

// The three reference parameters are results. Handing back the form lets each dialog append its
// own rows under the two combo boxes, inside the same group.
QGroupBox* BaseLineGroup(QWidget* parent, QComboBox*& kp, QComboBox*& vp, QFormLayout*& form) {
  auto* g = new QGroupBox("Alapvonal", parent);
  form = new QFormLayout(g);
  kp = new QComboBox(g);
  kp->setObjectName("cmbKP");
  vp = new QComboBox(g);
  vp->setObjectName("cmbVP");
  form->addRow("Kezdőpont:", kp);
  form->addRow("Végpont:", vp);
  return g;
}

}  // namespace

// ---- setting-out measures ----

TfrmKituzesiMeret::TfrmKituzesiMeret(TTajPolEnv env, QWidget* parent) : QDialog(parent), env_(std::move(env)) {
  setObjectName("frmKituzesiMeret");
  setWindowTitle("Kitűzési méretek számítása");
  auto* v = new QVBoxLayout(this);
  QFormLayout* f;
  v->addWidget(BaseLineGroup(this, cmbKP, cmbVP, f));
  lblTsz = new QLabel(this);
  lblTsz->setObjectName("lblTsz");
  lblDel = new QLabel(this);
  lblDel->setObjectName("lblDel");
  f->addRow("Számított távolság:", lblTsz);
  f->addRow("Irányszög:", lblDel);
  btnAlapvonal = NamedButton(this, "Alkalmaz", "btnAlapvonal");
  f->addRow(btnAlapvonal);
  auto* g = new QGroupBox(" Kitűzendő pontok ", this);
  lstKj = new QListWidget(g);
  lstKj->setObjectName("lstKj");
  lstKit = new QListWidget(g);
  lstKit->setObjectName("lstKit");
  // With sorting enabled an item is placed by its text whenever it is added, so points moved back
  // and forth return to their ordered place and row numbers can't be kept across an insertion.
  for (QListWidget* l : {lstKj, lstKit}) {
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->setSortingEnabled(true);
  }
  TransferGrid(*this, g, "Tárolt pontok:", lstKj, "Kitűzendő pontok:", lstKit,
               [g](const char* text, const char* name) { return NamedButton(g, text, name); }, false);
  v->addWidget(g);
  btnOK = NamedButton(this, "OK", "btnOK");
  btnClose = NamedButton(this, "Bezár", "btnClose");
  AddCommandRow(v, btnOK, btnClose);
  // The line depends on both end points, so both boxes lead to the same handler.
  connect(cmbKP, &QComboBox::currentIndexChanged, this, [this] { cmbKPChange(); });
  connect(cmbVP, &QComboBox::currentIndexChanged, this, [this] { cmbKPChange(); });
  connect(btnAlapvonal, &QPushButton::clicked, this, [this] { btnAlapvonalClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmKituzesiMeret::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

// While the boxes are being filled they pass through states that are no choice of the user;
// filling_ keeps cmbKPChange from computing a line for them. Both boxes end on the first name, and
// Line itself isn't touched here.
void TfrmKituzesiMeret::FormShow() {
  const std::vector<std::string> names = Names(env_, true);
  filling_ = true;
  Fill(cmbKP, names);
  Fill(cmbVP, names);
  filling_ = false;
  lstKj->clear();
  lstKit->clear();
  for (const std::string& n : names) lstKj->addItem(Q(n));
}

void TfrmKituzesiMeret::ShowLine() {
  lblTsz->setText(Q(RealToText(0, env_.Opt.Maxtiz, Line.S)));
  lblDel->setText(Q(RealToText(0, 4, RadToDms(Line.B))));
}

// The lookup writes to a local line, and Line is replaced only when it succeeds.
void TfrmKituzesiMeret::cmbKPChange() {
  if (filling_) return;
  // A change leaves no stale line in force: a failed lookup or equal numbers end the old one.
  TBaseLine l;
  if (MakeBaseLine(env_, cmbKP->currentText().toStdString(), cmbVP->currentText().toStdString(), l, true)) {
    Line = l;
    ShowLine();
  } else {
    Line.Valid = false;
  }
}

// Same steps as cmbKPChange, but with false as the last argument of MakeBaseLine. No filling_ test
// is needed because only a click leads here.
void TfrmKituzesiMeret::btnAlapvonalClick() {
  TBaseLine l;
  if (MakeBaseLine(env_, cmbKP->currentText().toStdString(), cmbVP->currentText().toStdString(), l, false)) {
    Line = l;
    ShowLine();
  } else {
    Line.Valid = false;
  }
}

// Sends the two ends of the base line back to the stored list if they have got among the points to
// set out. Each name is searched afresh, so when both boxes hold the same point the second pass
// simply finds nothing.
void TfrmKituzesiMeret::KeepBaseLineOut() {
  for (const QString& n : {cmbKP->currentText(), cmbVP->currentText()}) {
    const auto found = lstKit->findItems(n, Qt::MatchExactly);
    if (found.isEmpty()) continue;
    // takeItem gives up the list's ownership, so the item has to be deleted here; a new one is
    // made from the text for the other list.
    delete lstKit->takeItem(lstKit->row(found.first()));
    lstKj->addItem(n);
  }
}

// selectedItems returns a separate list, so items may be taken out during the loop. The row is
// looked up for each item because every removal shifts those behind it. Ownership passes from one
// list to the other without a copy.
void TfrmKituzesiMeret::btnAddSelClick() {
  for (QListWidgetItem* it : lstKj->selectedItems()) lstKit->addItem(lstKj->takeItem(lstKj->row(it)));
  KeepBaseLineOut();
}

// Row 0 is taken until nothing is left, since a rising index would skip items as the rest move up.
// With A, B, C and D stored and the line A to B, all four go over and KeepBaseLineOut then returns
// A and B, leaving C and D.
void TfrmKituzesiMeret::btnAddAllClick() {
  while (lstKj->count()) lstKit->addItem(lstKj->takeItem(0));
  KeepBaseLineOut();
}

// Taking points out can't bring a line end into lstKit, so KeepBaseLineOut isn't needed.
void TfrmKituzesiMeret::btnRemSelClick() {
  for (QListWidgetItem* it : lstKit->selectedItems()) lstKj->addItem(lstKit->takeItem(lstKit->row(it)));
}

void TfrmKituzesiMeret::btnRemAllClick() {
  while (lstKit->count()) lstKj->addItem(lstKit->takeItem(0));
}

// Passes the points in the order the list shows them. Line is handed over as it stands, with its
// Valid flag, and an empty list isn't held back here. The dialog stays open for another run.
void TfrmKituzesiMeret::btnOKClick() {
  std::vector<std::string> pts;
  for (int i = 0; i < lstKit->count(); ++i) pts.push_back(lstKit->item(i)->text().toStdString());
  SettingOutMeasures(env_, Line, pts);
}

// ---- bearing and distance ----

TfrmCalcIrTav::TfrmCalcIrTav(TTajPolEnv env, QWidget* parent) : QDialog(parent), env_(std::move(env)) {
  setObjectName("frmCalcIrTav");
  setWindowTitle("Irányszög és távolság számítás");
  auto* v = new QVBoxLayout(this);
  QFormLayout* f;
  v->addWidget(BaseLineGroup(this, cmbKP, cmbVP, f));
  edtIr = new QLineEdit(this);
  edtIr->setObjectName("edtIr");
  edtTav = new QLineEdit(this);
  edtTav->setObjectName("edtTav");
  for (QLineEdit* e : {edtIr, edtTav}) e->setReadOnly(true);
  f->addRow("Irányszög:", edtIr);
  f->addRow("Távolság:", edtTav);
  cbNaplo = new QCheckBox("Naplóz", this);
  cbNaplo->setObjectName("cbNaplo");
  f->addRow(cbNaplo);
  btnSzamit = NamedButton(this, "Számít", "btnSzamit");
  btnClose = NamedButton(this, "Bezár", "btnClose");
  AddCommandRow(v, btnSzamit, btnClose);
  connect(btnSzamit, &QPushButton::clicked, this, [this] { btnSzamitClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmCalcIrTav::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

// No filling_ guard is needed, because nothing in this dialog is connected to the combo boxes.
void TfrmCalcIrTav::FormShow() {
  const std::vector<std::string> names = Names(env_, false);  // in the list's order
  Fill(cmbKP, names);
  Fill(cmbVP, names);
}

// The result fields are written only on success, through locals, so a refused calculation doesn't
// put partial text into them.
void TfrmCalcIrTav::btnSzamitClick() {
  std::string ir, tav;
  if (BearingAndDistance(env_, cmbKP->currentText().toStdString(), cmbVP->currentText().toStdString(),
                         cbNaplo->isChecked(), ir, tav)) {
    edtIr->setText(Q(ir));
    edtTav->setText(Q(tav));
  }
}

// ---- orthogonal points ----

TfrmCalcOrto::TfrmCalcOrto(TTajPolEnv env, QWidget* parent) : QDialog(parent), env_(std::move(env)) {
  setObjectName("frmCalcOrto");
  setWindowTitle("Ortogonálisan bemért pontok számítása");
  auto* v = new QVBoxLayout(this);
  QFormLayout* f;
  v->addWidget(BaseLineGroup(this, cmbKP, cmbVP, f));
  lblTsz = new QLabel(this);
  lblTsz->setObjectName("lblTsz");
  edtTm = new QLineEdit(this);
  edtTm->setObjectName("edtTm");
  f->addRow("Számított távolság:", lblTsz);
  f->addRow("Végméret:", edtTm);
  btnAlapvonal = NamedButton(this, "Alkalmaz", "btnAlapvonal");
  f->addRow(btnAlapvonal);
  auto* g = new QGroupBox("Bemért pont", this);
  auto* fp = new QFormLayout(g);
  edtA = new QLineEdit(g);
  edtA->setObjectName("edtA");
  edtB = new QLineEdit(g);
  edtB->setObjectName("edtB");
  for (QLineEdit* e : {edtTm, edtA, edtB}) InstallNumericKeyFilter(e);
  cmbJel = new QComboBox(g);
  cmbJel->setObjectName("cmbJel");
  // Editable, so a code that isn't in PontjelLista can be typed as well.
  cmbJel->setEditable(true);
  MakeUpperCase(cmbJel);
  edtPsz = new QLineEdit(g);
  edtPsz->setObjectName("edtPsz");
  MakeUpperCaseEdit(edtPsz);
  cbApt = new QCheckBox("Alappont", g);
  cbApt->setObjectName("cbApt");
  fp->addRow("Abszcissza:", edtA);
  fp->addRow("Ordináta:", edtB);
  fp->addRow("Pontjel:", cmbJel);
  fp->addRow("Ponstzám:", edtPsz);
  fp->addRow(cbApt);
  v->addWidget(g);
  btnCalc = NamedButton(this, "Számít", "btnCalc");
  btnClose = NamedButton(this, "Bezár", "btnClose");
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then trigger
  // one of them. Turning that off leaves Enter to keyPressEvent.
  for (QPushButton* b : {btnAlapvonal, btnCalc, btnClose}) b->setAutoDefault(false);
  AddCommandRow(v, btnCalc, btnClose, false);
  connect(cmbKP, &QComboBox::currentIndexChanged, this, [this] { cmbKPChange(); });
  connect(cmbVP, &QComboBox::currentIndexChanged, this, [this] { cmbKPChange(); });
  connect(btnAlapvonal, &QPushButton::clicked, this, [this] { btnAlapvonalClick(); });
  connect(btnCalc, &QPushButton::clicked, this, [this] { btnCalcClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmCalcOrto::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TfrmCalcOrto::keyPressEvent(QKeyEvent* e) {
  // Enter moves on to the next control, as on a paper form.
  if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !(e->modifiers() & Qt::ControlModifier)) {
    // A focused button is clicked, since moving on from it would make it unreachable by Enter
    // alone.
    if (QWidget* w = focusWidget(); qobject_cast<QPushButton*>(w)) {
      static_cast<QPushButton*>(w)->click();
    } else {
      focusNextChild();
    }
    // The key must not reach QDialog, which handles Enter by itself. Ctrl+Enter and all other keys
    // do go on to it, so Escape still closes the dialog.
    return;
  }
  QDialog::keyPressEvent(e);
}

void TfrmCalcOrto::FormShow() {
  const std::vector<std::string> names = Names(env_, true);
  filling_ = true;
  Fill(cmbKP, names);
  Fill(cmbVP, names);
  filling_ = false;
  cmbJel->clear();
  for (const std::string& j : env_.Opt.PontjelLista) cmbJel->addItem(Q(j));
  std::string psz, jel;
  env_.Opt.GetNextPointNumber(psz);
  env_.Opt.GetNewPointCode(jel);
  edtPsz->setText(Q(psz));
  // The box is editable, so the suggested code appears even if it isn't among the listed ones.
  cmbJel->setCurrentText(Q(jel));
}

// Applied is cleared before the lookup, so neither a new line nor a failed one can pass for an
// applied line.
void TfrmCalcOrto::cmbKPChange() {
  if (filling_) return;
  Ortho.Applied = false;  // a changed line needs "Alkalmaz" again
  TBaseLine l;
  if (!MakeBaseLine(env_, cmbKP->currentText().toStdString(), cmbVP->currentText().toStdString(), l, true)) {
    Ortho.Line.Valid = false;
    return;
  }
  Ortho.Line = l;
  lblTsz->setText(Q(RealToText(0, env_.Opt.Maxtiz, l.S)));
  // The computed length is offered as the end measure: a line shown as 50.00 puts 50.00 in the
  // field, and the focus moves there so that the measured value can be typed over it.
  edtTm->setText(lblTsz->text());
  edtTm->setFocus();
}

void TfrmCalcOrto::btnAlapvonalClick() {
  double v = 0;
  // Only the check counts here: v is dropped and ApplyOrthoLine gets the text itself.
  if (!ReadNumber(edtTm, NumberRange::Real(), v)) return;
  if (!ApplyOrthoLine(env_, Ortho, edtTm->text().toStdString())) edtTm->setFocus();
}

void TfrmCalcOrto::btnCalcClick() {
  double v = 0;
  // The second field is read only if the first was accepted, so one bad field is dealt with at a
  // time.
  if (!ReadNumber(edtA, NumberRange::Real(), v) || !ReadNumber(edtB, NumberRange::Real(), v)) return;
  std::string next;
  if (!OrthoPoint(env_, Ortho, edtPsz->text().toStdString(), cmbJel->currentText().toStdString(), cbApt->isChecked(),
                  edtA->text().toStdString(), edtB->text().toStdString(), next))
    return;
  // A different number coming back, say 102 after 101, means the form moves on to the next point
  // and the focus returns to the abscissa. If the number is unchanged, the fields and the focus
  // stay as they are.
  if (Q(next) != edtPsz->text()) {
    edtPsz->setText(Q(next));
    edtA->setFocus();
  }
}

// The dialog lives only for this call, so no line or list carries over to the next opening.
// Without a parent, ActiveParent supplies one.
void ExecuteKituzesiMeret(QWidget* parent) {
  TfrmKituzesiMeret frm(GlobalTajPolEnv(), parent ? parent : ActiveParent());
  frm.exec();
}

void ExecuteCalcIrTav(QWidget* parent) {
  TfrmCalcIrTav frm(GlobalTajPolEnv(), parent ? parent : ActiveParent());
  frm.exec();
}

void ExecuteCalcOrto(QWidget* parent) {
  TfrmCalcOrto frm(GlobalTajPolEnv(), parent ? parent : ActiveParent());
  frm.exec();
}

}  // namespace kv
