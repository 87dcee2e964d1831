/*
 * Builds a tabbed dialog that changes a set of coordinate points in one go, and runs it modally.
 * Execute stores the caller's list and row indexes, shows the dialog and reports whether changes
 * were made. Meanwhile edits to the numbering fields refresh a sample line through onPszChange.
 * Params turns the state of the controls into one parameter struct, used by both the sample and
 * the OK button. btnOkClick validates that struct, asks for confirmation where the measurement
 * record is involved, applies the changes and saves the record if it was touched.
 */
#include "ui/tfrmkoordpszcsere3.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "common/datetime.h"
#include "common/kvmx_types.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/mjk.h"
#include "core/options.h"
#include "ui/edithelpers.h"
#include "ui/numerickey.h"
#include "ui/qtuiport.h"

namespace kv {

namespace {

// Asked by btnOkClick when cbMjkPszCsere is ticked; answering no leaves the dialog open with
// nothing changed.
const char* const kQuestion =
    "Ön a mérési jegyzőkönyvekben található pontszámok és/vagy pontkódok megváltoztatásást is bekapcsolta. "
    "Ez a művelet nem vonható vissza. Biztos, hogy folytatni kívánja?";

// The edit is created without a parent. Adding it to a grid whose group box already exists hands
// it to that box, which then deletes it.
QLineEdit* Edit(const char* name, int maxLen, bool upper) {
  auto* e = new QLineEdit;
  e->setObjectName(QString::fromLatin1(name));
  e->setMaxLength(maxLen);
  if (upper) MakeUpperCaseEdit(e);
  return e;
}

// Object names are plain ASCII, while captions and hints carry accented letters and so must go
// through fromUtf8. A null hint leaves the box without a tooltip.
QCheckBox* Check(const char* name, const char* text, const char* hint = nullptr) {
  auto* c = new QCheckBox(QString::fromUtf8(text));
  c->setObjectName(QString::fromLatin1(name));
  if (hint) c->setToolTip(QString::fromUtf8(hint));
  return c;
}

}  // namespace

// The signals are connected at the very end, so the initial setText and setValue calls run no
// handler while some of the controls that Params reads do not exist yet. The first sample is
// therefore made by Execute.
TfrmKoordPszCsere3::TfrmKoordPszCsere3(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("frmKoordPszCsere3"));
  setWindowTitle(QStringLiteral("Pontok módosítása"));
  auto* top = new QVBoxLayout(this);
  pages = new QTabWidget;
  top->addWidget(pages);

  // Pontszám
  auto* psz = new QGroupBox(QStringLiteral(" Pontszámok "));
  psz->setToolTip(QStringLiteral("Pontszámok módosítása"));
  auto* pl = new QGridLayout(psz);
  cbPszCsere = Check("cbPszCsere", "Pontszámok módosítása:");
  pl->addWidget(cbPszCsere, 0, 0, 1, 5);
  edtPrefix = Edit("edtPrefix", 5, true);
  edtStart = Edit("edtStart", 10, true);
  edtPostfix = Edit("edtPostfix", 5, true);
  udIncr = new QSpinBox;
  udIncr->setObjectName(QStringLiteral("udIncr"));
  // A negative step is accepted, so numbering can also run downwards.
  udIncr->setRange(-32768, 32767);
  udIncr->setValue(1);
  udNumbers = new QSpinBox;
  udNumbers->setObjectName(QStringLiteral("udNumbers"));
  // The upper limit equals the maximum length of edtStart, so the digit count can follow a start
  // number of full length.
  udNumbers->setRange(1, 10);
  udNumbers->setValue(1);
  const char* labels[] = {"előtag", "kezdő Psz", "utótag", "növekmény", "számjegyek"};
  QWidget* fields[] = {edtPrefix, edtStart, edtPostfix, udIncr, udNumbers};
  // The bound must match the length of both arrays; the shared index puts each label straight
  // above its field.
  for (int i = 0; i < 5; ++i) {
    pl->addWidget(new QLabel(QString::fromUtf8(labels[i])), 1, i);
    pl->addWidget(fields[i], 2, i);
  }
  lblSample = new QLabel(QStringLiteral("Minta:"));
  lblSample->setObjectName(QStringLiteral("lblSample"));
  pl->addWidget(lblSample, 3, 0, 1, 5);
  cbMjkPszCsere = Check("cbMjkPszCsere",
                        "A mérési jegyzkőnyvekben található pontszámokat és/vagy kódokat is cserélje.",
                        "Ha ezt az opciót kiválasztja, akkor a program a betöltött mérési jegyzőkönyvekben is "
                        "módosítja a pontszámokat");
  pl->addWidget(cbMjkPszCsere, 4, 0, 1, 5);
  pages->addTab(psz, QStringLiteral("Pontszám"));

  // Koordináta
  auto* kg = new QGroupBox(QStringLiteral(" Koordináták módosítása "));
  auto* kl = new QGridLayout(kg);
  // Creates one row of tick box and offset, and stores both widgets in the members passed by
  // reference. With the initial 0.00, ticking a box without typing asks for a shift of zero.
  auto shift = [&](int r, const char* name, const char* text, const char* edit, QCheckBox*& cb, QLineEdit*& e) {
    cb = Check(name, text);
    e = Edit(edit, 20, false);
    e->setText(QStringLiteral("0.00"));
    InstallNumericKeyFilter(e);
    kl->addWidget(cb, r, 0);
    kl->addWidget(e, r, 1);
  };
  shift(0, "cbY", "Y = Y +", "edtY", cbY, edtY);
  shift(1, "cbX", "X = X +", "edtX", cbX, edtX);
  shift(2, "cbZ", "Z = Z +", "edtZ", cbZ, edtZ);
  pages->addTab(kg, QStringLiteral("Koordináta"));

  // Egyebek
  auto* eg = new QGroupBox(QStringLiteral(" Egyéb jellemzők módosítása "));
  auto* el = new QGridLayout(eg);
  cbJel = Check("cbJel", "Pontkód:", "Pontkódok módosítása");
  cmbJel = new QComboBox;
  cmbJel->setObjectName(QStringLiteral("cmbJel"));
  cmbJel->setEditable(true);
  // The codes are read from the options once, at construction. The box is editable, so a code
  // outside the list can be typed as well.
  for (const std::string& j : Options.PontjelLista) cmbJel->addItem(Q(j));
  if (cmbJel->count() > 0) cmbJel->setCurrentIndex(0);
  MakeUpperCase(cmbJel);
  cbApt = Check("cbApt", "Rendűség:", "Pont rendűségének módosítása");
  // The two radio buttons share this parent, which makes them exclude each other and lets them
  // take one grid cell. One is checked from the start, so Params needs to look at just one of
  // them.
  auto* aptBox = new QWidget;
  auto* al = new QHBoxLayout(aptBox);
  al->setContentsMargins(0, 0, 0, 0);
  rbAlappont = new QRadioButton(QStringLiteral("Alappont"));
  rbReszletpont = new QRadioButton(QStringLiteral("Részletpont"));
  rbAlappont->setChecked(true);
  al->addWidget(rbAlappont);
  al->addWidget(rbReszletpont);
  cbVet = Check("cbVet", "Vetület:", "Pont vetületi rendszerének módosítása");
  cmbVet = new QComboBox;
  cmbVet->setObjectName(QStringLiteral("cmbVet"));
  // The order is part of the data: Params passes on the position, so EOV gives 0, HKR 2 and WGS84
  // 6. Inserting a name in the middle would change the meaning of the later ones.
  for (const char* v : {"EOV", "HDR", "HKR", "HÉR", "SZG", "VNR", "WGS84"}) cmbVet->addItem(QString::fromUtf8(v));
  cbSrc = Check("cbSrc", "Forrás:", "Pont forrásának módosítása");
  cmbSrc = new QComboBox;
  cmbSrc->setObjectName(QStringLiteral("cmbSrc"));
  // Here too the position in KrdSrcNames is what Params hands over, narrowed to eight bits.
  for (const std::string& s : KrdSrcNames) cmbSrc->addItem(Q(s));
  cbDatum = Check("cbDatum", "Dátum:", "Pont dátumának módosítása");
  dtpDatum = new QDateEdit(QDate::currentDate());
  dtpDatum->setObjectName(QStringLiteral("dtpDatum"));
  dtpDatum->setCalendarPopup(true);
  dtpDatum->setDisplayFormat(QStringLiteral("yyyy.MM.dd."));
  cbMjk = Check("cbMjk", "Mérési jkv:", "Mérési jegyzzőkönyv oldalszámának módosítása");
  edtMjk = Edit("edtMjk", 8, false);
  cbSzjk = Check("cbSzjk", "Számítási jkv:", "Számítási jegyzőkönyv oldalszámának módosítása");
  edtSzjk = Edit("edtSzjk", 8, false);
  cbErPsz = Check("cbErPsz", "Eredeti  Psz:", "Eredeti pontszám módosítása");
  edtErPsz = Edit("edtErPsz", 8, true);
  // Both arrays are paired by index, and the loop below must cover their common length of 8.
  QCheckBox* checks[] = {cbJel, cbApt, cbVet, cbSrc, cbDatum, cbMjk, cbSzjk, cbErPsz};
  QWidget* values[] = {cmbJel, aptBox, cmbVet, cmbSrc, dtpDatum, edtMjk, edtSzjk, edtErPsz};
  for (int i = 0; i < 8; ++i) {
    el->addWidget(checks[i], i, 0);
    el->addWidget(values[i], i, 1);
  }
  pages->addTab(eg, QStringLiteral("Egyebek"));
  pages->addTab(new QWidget, QStringLiteral("Magasság"));
  pages->setTabEnabled(3, false);
  pages->setCurrentIndex(0);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnOk = new QPushButton(QStringLiteral("OK"));
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnClose = new QPushButton(QStringLiteral("Bezár"));
  btnClose->setObjectName(QStringLiteral("btnClose"));
  buttons->addWidget(btnOk);
  buttons->addWidget(btnClose);
  top->addLayout(buttons);

  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
  for (QLineEdit* e : {edtPrefix, edtPostfix}) connect(e, &QLineEdit::textChanged, this, [this] { onPszChange(); });
  connect(edtStart, &QLineEdit::textChanged, this, [this](const QString& t) {
    // The digit count follows the start's length (which calls the sample in turn).
    udNumbers->setValue(std::clamp(static_cast<int>(t.size()), 1, 10));
    // Needed although a changed digit count already refreshes the sample through valueChanged:
    // going from 101 to 102 keeps the length at 3, so the spin box stays silent.
    onPszChange();
  });
  for (QSpinBox* s : {udIncr, udNumbers}) connect(s, &QSpinBox::valueChanged, this, [this] { onPszChange(); });
}

// The indexes are copied, but of the list only the address is kept, so the list must outlive the
// modal loop. The pointer is dropped afterwards, and btnOkClick applies nothing while it is null.
bool TfrmKoordPszCsere3::Execute(TKoords& list, const std::vector<int32_t>& indexes) {
  list_ = &list;
  indexes_ = indexes;
  result_ = false;
  setWindowTitle(QStringLiteral("Pontok módosítása [%1 db pont módosítása]").arg(indexes.size()));
  // The sample depends on the number of points as well, so it is rebuilt for each new selection.
  onPszChange();
  exec();
  list_ = nullptr;
  return result_;
}

// Reads the values whether or not their boxes are ticked; the Do flags and PszCsere tell which of
// them count.
TPszCsereParams TfrmKoordPszCsere3::Params() const {
  TPszCsereParams p;
  p.PszCsere = cbPszCsere->isChecked();
  p.Prefix = S(edtPrefix->text());
  p.Start = S(edtStart->text());
  p.Postfix = S(edtPostfix->text());
  p.Increment = udIncr->value();
  p.Numbers = udNumbers->value();
  p.MjkPszCsere = cbMjkPszCsere->isChecked();
  p.DoY = cbY->isChecked();
  p.DoX = cbX->isChecked();
  p.DoZ = cbZ->isChecked();
  // The shifts travel as the typed text. On OK, btnOkClick has run ReadNumber on the ticked ones
  // before it comes here.
  p.DY = S(edtY->text());
  p.DX = S(edtX->text());
  p.DZ = S(edtZ->text());
  p.DoJel = cbJel->isChecked();
  p.Jel = S(cmbJel->currentText());
  p.DoApt = cbApt->isChecked();
  p.Apt = rbAlappont->isChecked() ? 1 : 0;
  p.DoVet = cbVet->isChecked();
  // A combo box with no selection reports -1, which becomes 0, the first entry.
  p.Vetulet = std::max(0, cmbVet->currentIndex());
  p.DoForras = cbSrc->isChecked();
  p.Forras = static_cast<uint8_t>(std::max(0, cmbSrc->currentIndex()));
  p.DoDatum = cbDatum->isChecked();
  const QDate d = dtpDatum->date();
  p.Datum = EncodeDate(d.year(), d.month(), d.day());
  p.DoMjk = cbMjk->isChecked();
  p.Mjk = S(edtMjk->text());
  p.DoSzjk = cbSzjk->isChecked();
  p.Szjk = S(edtSzjk->text());
  p.DoErPsz = cbErPsz->isChecked();
  p.ErPsz = S(edtErPsz->text());
  return p;
}

// Runs on each numbering edit, so it also sees half-typed input. The count is that of the last
// Execute call, or 0 before the first one.
void TfrmKoordPszCsere3::onPszChange() { lblSample->setText(Q(PszCsereSample(Params(), indexes_.size()))); }

void TfrmKoordPszCsere3::btnOkClick() {
  // Text beside an unticked box is not checked and so cannot block the OK. The parsed value is
  // discarded; the check alone matters here.
  for (auto [on, edit] : {std::pair{cbY, edtY}, std::pair{cbX, edtX}, std::pair{cbZ, edtZ}}) {
    double v = 0;
    if (on->isChecked() && !ReadNumber(edit, NumberRange::Real(), v)) return;
  }
  const TPszCsereParams p = Params();
  const std::string why = CheckPszCsere(p, indexes_.size());
  if (!why.empty()) {
    MsgError(why);
    return;
  }
  if (p.MjkPszCsere && !MsgQuestion(kQuestion)) return;
  if (!list_) return;
  // The record is handed over only if point numbers are being changed and the record box is
  // ticked; otherwise ApplyPszCsere gets a null pointer in its place.
  const bool record = p.PszCsere && p.MjkPszCsere;
  LastResult = ApplyPszCsere(*list_, indexes_, p, record ? &Jkv : nullptr);
  // The record is saved at once (once for every renaming); the list follows the list window.
  if (record && LastResult.RecordEntries > 0) {
    // By now the points are changed in memory. A failed save is reported, but the dialog still
    // closes and Execute returns true, so the caller learns that its list has changed.
    try {
      SaveJkv();
    } catch (const std::exception& e) {
      MsgError(e.what());
    }
  }
  result_ = true;
  accept();
}

}  // namespace kv
