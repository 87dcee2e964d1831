/*
 * Two small dialogs of the measurement record: one edits the data of a single station, the other
 * asks for two prism constants and hands them to a callback. The station dialog is one shared
 * object. Its entry methods set EditMode and run exec(), and OK then writes according to that
 * mode: into the caller's record in modes 1 and 2, while in mode 3 the entry method reads the
 * fields itself once exec() has returned. rec_ points to the caller's record only while exec()
 * runs. The prism dialog changes no record itself; its result leaves through apply_ alone.
 */
#include "ui/tfrmmjkapedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "common/datetime.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/apsel.h"
#include "core/mjkedit.h"
#include "core/osszeforgat.h"
#include "core/options.h"
#include "ui/edithelpers.h"
#include "ui/qtuiport.h"
#include "ui/tfrmkovandor.h"

namespace kv {

namespace {

QLineEdit* TextEdit(QWidget* parent, const char* name, int maxLength) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setMaxLength(maxLength);
  return e;
}

// A stored date the picker can show, else today.
QDate PickerDate(double dt) {
  // NaN compares false with both limits, so without the isfinite test it would reach ToQDate.
  if (!std::isfinite(dt) || dt < -657434.0 || dt > 2958465.0) return QDate::currentDate();
  const QDate d = ToQDate(dt);
  return d.isValid() ? d : QDate::currentDate();
}

// Clearing an editable combo empties its edit field, and adding the first item puts that item's
// text there, so the text is saved first and put back last.
void LoadCodes(QComboBox* cmb) {
  const QString text = cmb->currentText();
  cmb->clear();
  for (const std::string& c : Options.PontjelLista) cmb->addItem(Q(c));
  cmb->setEditText(text);
}

}  // namespace

TfrmMjkApEdit::TfrmMjkApEdit(QWidget* parent) : QDialog(parent) {
  setObjectName("frmMjkApEdit");
  setWindowTitle("Álláspont");
  // One filter object serves the numeric fields; the dialog is its parent and deletes it.
  auto* numeric = new NumericKeyFilter(this);

  auto* gbAp = new QGroupBox("Álláspont adatai", this);
  auto* f1 = new QFormLayout(gbAp);
  edtPsz = TextEdit(gbAp, "edtPsz", kJkvPszLen);
  edtPsz->setToolTip("Álláspont pontszáma (kötelező)");
  QFont bold = edtPsz->font();
  bold.setBold(true);
  edtPsz->setFont(bold);
  MakeUpperCaseEdit(edtPsz);
  cmbJel = new QComboBox(gbAp);
  cmbJel->setObjectName("cmbJel");
  cmbJel->setEditable(true);
  // Typed text stays in the edit field only and is not added to the list, which LoadCodes fills
  // from the options.
  cmbJel->setInsertPolicy(QComboBox::NoInsert);
  cmbJel->setToolTip("Álláspont pontjele vagy kódja");
  cmbJel->lineEdit()->setMaxLength(kJkvJelLen);
  MakeUpperCaseEdit(cmbJel->lineEdit());
  edtH = TextEdit(gbAp, "edtH", 20);
  edtH->setToolTip("Álláspont műszermagassága");
  edtH->installEventFilter(numeric);
  dtpDatum = new QDateEdit(gbAp);
  dtpDatum->setObjectName("dtpDatum");
  dtpDatum->setCalendarPopup(true);
  dtpDatum->setDisplayFormat("yyyy.MM.dd.");
  dtpDatum->setToolTip("Állápontról végrehajtott mérések dátuma");
  f1->addRow("Pontszám:", edtPsz);
  f1->addRow("Pontjel:", cmbJel);
  f1->addRow("Műszermagasság:", edtH);
  f1->addRow("Dátum:", dtpDatum);

  auto* gbInfo = new QGroupBox("Kiegészítő információk", this);
  auto* f2 = new QFormLayout(gbInfo);
  edtMjk = TextEdit(gbInfo, "edtMjk", kJkvApTextLen);
  edtFn = TextEdit(gbInfo, "edtFn", kJkvApTextLen);
  edtInstr = TextEdit(gbInfo, "edtInstr", kJkvApTextLen);
  edtAr = TextEdit(gbInfo, "edtAr", kJkvApTextLen);
  cbRpCalculated = new QCheckBox("Részletpontok számítva", gbInfo);
  cbRpCalculated->setObjectName("cbRpCalculated");
  f2->addRow("Mérési jegyzőkönyv:", edtMjk);
  f2->addRow("Felmérő neve:", edtFn);
  f2->addRow("Műszer:", edtInstr);
  f2->addRow("Adatrögzítő:", edtAr);
  f2->addRow(cbRpCalculated);

  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Mégsem", this);
  btnCancel->setObjectName("btnCancel");
  connect(btnOK, &QPushButton::clicked, this, &TfrmMjkApEdit::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmMjkApEdit::btnCancelClick);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(gbAp);
  layout->addWidget(gbInfo);
  layout->addLayout(buttons);

  // Enter moves on as Tab does; on the last field it is OK.
  for (QWidget* w : std::initializer_list<QWidget*>{edtPsz, cmbJel, edtH, dtpDatum, edtMjk, edtFn, edtInstr, edtAr})
    w->installEventFilter(this);
}

// Returning true swallows Enter, otherwise the default OK button would fire from any field. On
// edtAr the key passes through and does reach OK. Qt calls the filter installed last first, so on
// edtH this one sees Enter before the numeric filter.
bool TfrmMjkApEdit::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && o != edtAr) {
      focusNextChild();
      return true;
    }
  }
  return QDialog::eventFilter(o, e);
}

// Runs inside exec(), after the entry method has set the station's code, so LoadCodes has to keep
// the text. Reloading at each show picks up a code list changed in the options since the last use.
void TfrmMjkApEdit::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  LoadCodes(cmbJel);
  edtPsz->setFocus();
}

void TfrmMjkApEdit::ClearTexts() {
  for (QLineEdit* e : {edtPsz, edtH, edtMjk, edtFn, edtInstr, edtAr}) e->clear();
  cmbJel->setEditText(QString());
}

// Index is 1-based; outside 1..ApCount the method returns false without showing the window. Rec is
// written by btnOKClick, not here, so cancelling leaves the station as it was.
bool TfrmMjkApEdit::EditStation(TJkv& Rec, int32_t Index) {
  if (Index < 1 || Index > Rec.ApCount) return false;
  const TJkvAp& ap = Rec.Ap[Index];
  edtPsz->setText(Q(ap.Psz));
  cmbJel->setEditText(Q(ap.Jel));
  edtH->setText(Q(RealToText(0, Options.Maxtiz, ap.H)));
  dtpDatum->setDate(PickerDate(ap.Datum));
  // The picker holds only a day, and today's date when the stored one can't be shown, so the
  // stored value is kept for ReadFields to compare with.
  shownDatum_ = ap.Datum;
  edtMjk->setText(Q(ap.Mjk));
  edtFn->setText(Q(ap.Fn));
  edtAr->setText(Q(ap.Ar));
  edtInstr->setText(Q(ap.Instr));
  cbRpCalculated->setChecked(ap.RpCalc != 0);
  setWindowTitle("Álláspont módosítás");
  EditMode = 1;
  TargetIndex = Index;
  rec_ = &Rec;
  Accepted = false;
  exec();
  // The dialog outlives the caller's record, so the pointer must not remain after exec().
  rec_ = nullptr;
  return Accepted;
}

bool TfrmMjkApEdit::NewStation(TJkv& Rec) {
  // Asked before the window opens, so nobody fills in a station the record can't take. AddStation
  // can still refuse at OK.
  if (const std::string why = JkvAddStationRefusal(Rec); !why.empty()) {
    MsgError(why);
    return false;
  }
  ClearTexts();
  dtpDatum->setDate(QDate::currentDate());
  shownDatum_ = 0;
  // Provisional until OK, when it is set again from the ApCount that AddStation leaves.
  TargetIndex = Rec.ApCount + 1;
  setWindowTitle("Új álláspont");
  EditMode = 2;
  rec_ = &Rec;
  Accepted = false;
  exec();
  rec_ = nullptr;
  return Accepted;
}

// Takes a station without any record: Station is written only after OK, and RpCalc is not passed
// on, because ReadFields leaves it alone.
bool TfrmMjkApEdit::EnterStation(TJkvAp& Station) {
  Accepted = false;
  cbRpCalculated->setChecked(false);
  EditMode = 3;
  shownDatum_ = 0;
  rec_ = nullptr;
  exec();
  if (!Accepted) return false;
  ReadFields(Station);
  return true;
}

// Works on Rec directly, without opening the window or touching Accepted.
void TfrmMjkApEdit::DeleteStation(TJkv& Rec, int32_t Index) { RemoveStationKeepObservations(Rec, Index); }

// Copies the form into ap but sets neither Id nor RpCalc; btnOKClick does that where it is wanted.
// The height is parsed here without an error path, so btnOKClick must have checked edtH first.
void TfrmMjkApEdit::ReadFields(TJkvAp& ap) const {
  ap.Psz = Utf8Left(UpperCaseKv(TrimSpaces(S(edtPsz->text()))), kJkvPszLen);
  ap.Jel = Utf8Left(UpperCaseKv(S(cmbJel->currentText())), kJkvJelLen);
  ap.H = TextToReal(TrimSpaces(S(edtH->text())));
  const QDate day = dtpDatum->date();
  // An untouched date goes back exactly as stored. For example, 3000000 is above the picker's
  // limit and shows as today; if the day is left alone, PickerDate gives today again and 3000000
  // is kept, not today's date. Zero counts as no stored date, so the picked day is taken.
  ap.Datum = (shownDatum_ != 0 && PickerDate(shownDatum_) == day) ? shownDatum_ : FromQDate(day);
  ap.Mjk = Utf8Left(S(edtMjk->text()), kJkvApTextLen);
  ap.Fn = Utf8Left(S(edtFn->text()), kJkvApTextLen);
  ap.Ar = Utf8Left(S(edtAr->text()), kJkvApTextLen);
  ap.Instr = Utf8Left(S(edtInstr->text()), kJkvApTextLen);
}

void TfrmMjkApEdit::btnOKClick() {
  // A station without a number cannot be found by anything later, so no mode takes one.
  if (TrimSpaces(S(edtPsz->text())).empty()) {
    MsgError("Hibás álláspont pontszám");
    edtPsz->setFocus();
    return;
  }
  double h = 0;
  // Only the check matters here: h is dropped and ReadFields parses the text again. On failure the
  // window stays open.
  if (!ReadNumber(edtH, NumberRange::Real(), h)) return;
  // Mode 3 has no record, so it must leave before the rec_ test below, which would otherwise
  // return with the window still open.
  if (EditMode == 3) {
    Accepted = true;
    accept();
    return;
  }
  if (!rec_ || (EditMode != 1 && EditMode != 2)) return;
  TJkv& rec = *rec_;
  if (EditMode == 2) {
    // A new slot starts cleared (not oriented), whatever a deleted station left in it.
    TJkvAp entered;
    ReadFields(entered);
    entered.RpCalc = cbRpCalculated->isChecked() ? 1 : 0;
    std::string refusal;
    // A refusal keeps the window open with the entries intact, so they can be corrected or
    // cancelled.
    if (!AddStation(rec, entered, refusal)) {
      MsgError(refusal);
      return;
    }
    TargetIndex = rec.ApCount;
  } else {
    if (TargetIndex < 1 || TargetIndex > rec.ApCount) return;
    TJkvAp& ap = rec.Ap[TargetIndex];
    // A station's Id equals its 1-based place in the array.
    ap.Id = TargetIndex;
    // Written over the existing station, so whatever the form doesn't show keeps its value.
    ReadFields(ap);
    ap.RpCalc = cbRpCalculated->isChecked() ? 1 : 0;
  }
  Accepted = true;
  accept();
}

// Escape rejects the dialog without coming through here, which is why the entry methods also clear
// Accepted before exec().
void TfrmMjkApEdit::btnCancelClick() {
  Accepted = false;
  reject();
}

TfrmMjkApEdit& frmMjkApEdit() {
  // QPointer turns null when the main window deletes the dialog, so a later call builds a new one
  // instead of using a dangling pointer.
  static QPointer<TfrmMjkApEdit> dlg;
  if (!dlg) dlg = new TfrmMjkApEdit(frmKovandor);  // over the main window, gone with it
  return *dlg;
}

// ---------------------------------------------------------------------------------------------

TfrmMjkPrism::TfrmMjkPrism(std::function<void(double, double)> apply, QWidget* parent)
    : QDialog(parent), apply_(std::move(apply)) {
  setObjectName("frmMjkPrism");
  setWindowTitle("Prizma állandó beállítása");
  // The dialog deletes itself once closed, so it has to be created with new and not used by its
  // creator afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  auto* numeric = new NumericKeyFilter(this);
  edtPaApt = TextEdit(this, "edtPaApt", 20);
  edtPaApt->setText("0.000");
  edtPaRpt = TextEdit(this, "edtPaRpt", 20);
  edtPaRpt->setText("0.000");
  for (QLineEdit* e : {edtPaApt, edtPaRpt}) e->installEventFilter(numeric);
  auto* grid = new QFormLayout;
  auto row = [this](QLineEdit* e) {
    auto* h = new QHBoxLayout;
    h->addWidget(e);
    h->addWidget(new QLabel("m", this));
    return h;
  };
  grid->addRow("Alappontok esetén:", row(edtPaApt));
  grid->addRow("Részletpontok esetén:", row(edtPaRpt));
  auto* note = new QLabel(
      "Csak abban az esetben állítsa be itt a prizma állandót, ha azt az adatrögzítésnél \n"
      "nem vette figyelembe.\n"
      "A prizmaállandó többszöri megadása a távmérési eredmények elrontásához \n"
      "vezethet.",
      this);
  note->setObjectName("lblNote");
  note->setStyleSheet("color: red;");
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Mégsem", this);
  btnCancel->setObjectName("btnCancel");
  connect(btnOK, &QPushButton::clicked, this, &TfrmMjkPrism::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addWidget(note);
  layout->addLayout(buttons);
}

void TfrmMjkPrism::btnOKClick() {
  double a = 0, b = 0;
  if (!ReadNumber(edtPaApt, NumberRange::Real(), a) || !ReadNumber(edtPaRpt, NumberRange::Real(), b)) return;
  // The limit is in metres and applies to either sign: -0.034 passes silently, while 34, typed as
  // millimetres, brings up the question. Answering no returns to the field with the window still
  // open.
  if (std::fabs(a) > 0.1 && !MsgQuestion("Túl nagy a megadott alappont prizma állandó! Kívánja folytatni?")) {
    edtPaApt->setFocus();
    return;
  }
  if (std::fabs(b) > 0.1 && !MsgQuestion("Túl nagy a megadott részletpont prizma állandó! Kívánja folytatni?")) {
    edtPaRpt->setFocus();
    return;
  }
  // Answering no here still closes the window, but nothing is applied.
  const bool yes = MsgQuestion("Valóban alkalmazni akarja a megadott prizma állandókat?");
  accept();
  // apply_ runs after the window is hidden. Deletion waits until this handler has returned, so the
  // member still exists here. The order is control points first, then detail points.
  if (yes && apply_) apply_(a, b);
}

}  // namespace kv
