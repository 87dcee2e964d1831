/*
 * Runs one modal dialog that changes one observation, changes several at once, or adds new ones to
 * a station, writing straight into the caller's TJkv. Each entry call checks its index, sets
 * EditMode, calls Prepare, fills the fields and keeps rec_ set only while exec() runs. btnOKClick
 * branches on EditMode, has the field texts read by the functions of core/mjkedit, writes the
 * record, sets stored_ and calls onStored; stored_ then becomes the entry call's result. The row
 * buttons only convert, copy or average text between fields, so the record stays untouched until
 * OK.
 */
#include "ui/tfrmmjkmpedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/angutils.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/mjkedit.h"
#include "core/options.h"
#include "ui/edithelpers.h"
#include "ui/qtuiport.h"
#include "ui/tfrmkovandor.h"

namespace kv {

namespace {

const char* const kTooFar = "Túl nagy eltérés a két távcsőállás között!";
const char* const kLeaveEmpty = "Változatlanul hagyáshoz hagyja üresen ez a mezőt";

// The default of 12 characters leaves room for an angle such as 128-16-47, which takes 9.
// Distances and the signal height ask for 20.
QLineEdit* Edit(QWidget* parent, const char* name, int maxLength = 12) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setMaxLength(maxLength);
  return e;
}

QToolButton* RowButton(QWidget* parent, const char* name, const char* text) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  return b;
}

// Spaces alone count as empty, so a button that asks this first does nothing for a field that only
// looks filled.
bool Filled(const QLineEdit* e) { return !TrimSpaces(S(e->text())).empty(); }
double Angle(const QLineEdit* e) { return ParseAngleDms(S(e->text())); }
double Real(const QLineEdit* e) { return TextToReal(TrimSpaces(S(e->text()))); }

// The options are read on each call, so a field follows the angle format in force when it is
// filled, not the one at the time the dialog was built.
QString AngleText(double v) { return Q(FormatEditorAngle(Options.Maxang, v)); }
QString DistText(double v) { return Q(RealToText(0, Options.Maxtiz, v)); }

}  // namespace

TfrmMjkMpEdit::TfrmMjkMpEdit(QWidget* parent) : QDialog(parent) {
  setObjectName("frmMjkMpEdit");
  setWindowTitle("Mért pont");
  // One filter object serves the signal height and the three distance fields. It is a child of the
  // dialog and so lives as long as they do. The angle fields go without it, because their texts
  // contain dashes.
  auto* numeric = new NumericKeyFilter(this);

  auto* tbIp = new QGroupBox("Irányzott pont tulajdonságai", this);
  tbIp->setObjectName("tbIp");
  auto* ipRow = new QHBoxLayout(tbIp);
  edtPsz = Edit(tbIp, "edtPsz", kJkvPszLen);
  MakeUpperCaseEdit(edtPsz);
  cmbJel = new QComboBox(tbIp);
  cmbJel->setObjectName("cmbJel");
  cmbJel->setEditable(true);
  // A code missing from the list may be typed, but it is not added to the list; Prepare alone
  // fills that from the options.
  cmbJel->setInsertPolicy(QComboBox::NoInsert);
  cmbJel->lineEdit()->setMaxLength(kJkvJelLen);
  MakeUpperCaseEdit(cmbJel->lineEdit());
  edtJm = Edit(tbIp, "edtJm", 20);
  edtJm->installEventFilter(numeric);
  cbApt = new QCheckBox("Alappont", tbIp);
  cbApt->setObjectName("cbApt");
  cbApt->setToolTip("Jelölje be ha az irányzott pont alappont");
  ipRow->addWidget(new QLabel("Irányzott pont:", tbIp));
  ipRow->addWidget(edtPsz);
  ipRow->addWidget(new QLabel("Pontjel:", tbIp));
  ipRow->addWidget(cmbJel);
  ipRow->addWidget(new QLabel("Jelmag:", tbIp));
  ipRow->addWidget(edtJm);
  ipRow->addWidget(cbApt);

  auto* tbAp = new QGroupBox("Álláspont tulajdonságai", this);
  tbAp->setObjectName("tbAp");
  auto* apRow = new QHBoxLayout(tbAp);
  edtApPsz = Edit(tbAp, "edtApPsz", 40);
  edtApJel = Edit(tbAp, "edtApJel", 40);
  edtApH = Edit(tbAp, "edtApH", 40);
  for (QLineEdit* e : {edtApPsz, edtApJel, edtApH}) e->setReadOnly(true);
  apRow->addWidget(new QLabel("Álláspont:", tbAp));
  apRow->addWidget(edtApPsz);
  apRow->addWidget(new QLabel("Jel:", tbAp));
  apRow->addWidget(edtApJel);
  apRow->addWidget(new QLabel("h=", tbAp));
  apRow->addWidget(edtApH);

  auto* grid = new QGridLayout;
  auto* lblI = new QLabel("I. távcsőállás", this);
  auto* lblII = new QLabel("II. távcsőállás", this);
  auto* lblMean = new QLabel("Középérték", this);
  grid->addWidget(lblI, 0, 1);
  grid->addWidget(lblII, 0, 4);
  grid->addWidget(lblMean, 0, 7);
  auto* lblL = new QLabel("Irányérték:", this);
  cmbVert = new QComboBox(this);
  cmbVert->setObjectName("cmbVert");
  // The order of the entries matters: Elevation() takes index 1 as the elevation angle, and
  // EditObservation selects index 0 for the zenith angles it shows.
  cmbVert->addItems({"Zenit szög:", "Magassági szög:"});
  cmbDist = new QComboBox(this);
  cmbDist->setObjectName("cmbDist");
  cmbDist->addItems({"Ferde távolság:", "Vízszintes táv.:", ""});
  edtL1 = Edit(this, "edtL1");
  edtL2 = Edit(this, "edtL2");
  edtL = Edit(this, "edtL");
  edtZ1 = Edit(this, "edtZ1");
  edtZ2 = Edit(this, "edtZ2");
  edtZ = Edit(this, "edtZ");
  edtT1 = Edit(this, "edtT1", 20);
  edtT2 = Edit(this, "edtT2", 20);
  edtTf = Edit(this, "edtTf", 20);
  for (QLineEdit* e : {edtT1, edtT2, edtTf}) e->installEventFilter(numeric);
  btnL12 = RowButton(this, "btnL12", ">");
  btnL21 = RowButton(this, "btnL21", "<");
  btnL = RowButton(this, "btnL", ">>");
  btn12L = RowButton(this, "btn12L", "<<");
  btnZ12 = RowButton(this, "btnZ12", ">");
  btnZ21 = RowButton(this, "btnZ21", "<");
  btnZ = RowButton(this, "btnZ", ">>");
  btn12Z = RowButton(this, "btn12Z", "<<");
  btnT12 = RowButton(this, "btnT12", ">");
  btnT21 = RowButton(this, "btnT21", "<");
  btnT = RowButton(this, "btnT", ">>");
  btn12T = RowButton(this, "btn12T", "<<");
  auto* exL = new QLabel("(pl: 128-16-47)", this);
  auto* exZ = new QLabel("(pl: 87-43-28)", this);
  // Used for the layout only: each entry is one grid row, with the face 1, face 2 and mean fields
  // in columns 1, 4 and 7 and the buttons between the fields they connect. The distance row has no
  // example text, hence the nullptr.
  struct Row {
    QWidget* head;
    QLineEdit *face1, *face2, *mean;
    QToolButton *to2, *to1, *toMean, *fromMean;
    QWidget* example;
  } rows[] = {{lblL, edtL1, edtL2, edtL, btnL12, btnL21, btnL, btn12L, exL},
              {cmbVert, edtZ1, edtZ2, edtZ, btnZ12, btnZ21, btnZ, btn12Z, exZ},
              {cmbDist, edtT1, edtT2, edtTf, btnT12, btnT21, btnT, btn12T, nullptr}};
  int r = 1;
  for (const Row& row : rows) {
    grid->addWidget(row.head, r, 0);
    grid->addWidget(row.face1, r, 1);
    grid->addWidget(row.to2, r, 2);
    grid->addWidget(row.to1, r, 3);
    grid->addWidget(row.face2, r, 4);
    grid->addWidget(row.toMean, r, 5);
    grid->addWidget(row.fromMean, r, 6);
    grid->addWidget(row.mean, r, 7);
    if (row.example) grid->addWidget(row.example, r, 8);
    // Everything in the rows is also collected here, so that SetMeasurementsEnabled can switch the
    // whole block, buttons included. A widget added to the grid but not to this list would stay
    // usable in mode 3.
    for (QWidget* w : std::initializer_list<QWidget*>{row.head, row.face1, row.face2, row.mean, row.to2, row.to1,
                                                      row.toMean, row.fromMean})
      measurementWidgets_.push_back(w);
    ++r;
  }
  for (QWidget* w : std::initializer_list<QWidget*>{lblI, lblII, lblMean, exL, exZ}) measurementWidgets_.push_back(w);

  connect(btnL12, &QToolButton::clicked, this, &TfrmMjkMpEdit::btnL12Click);
  connect(btnL21, &QToolButton::clicked, this, &TfrmMjkMpEdit::btnL21Click);
  connect(btnL, &QToolButton::clicked, this, &TfrmMjkMpEdit::btnLClick);
  connect(btn12L, &QToolButton::clicked, this, &TfrmMjkMpEdit::btn12LClick);
  connect(btnZ12, &QToolButton::clicked, this, &TfrmMjkMpEdit::btnZ12Click);
  connect(btnZ21, &QToolButton::clicked, this, &TfrmMjkMpEdit::btnZ21Click);
  connect(btnZ, &QToolButton::clicked, this, &TfrmMjkMpEdit::btnZClick);
  connect(btn12Z, &QToolButton::clicked, this, &TfrmMjkMpEdit::btn12ZClick);
  connect(btnT12, &QToolButton::clicked, this, &TfrmMjkMpEdit::btnT12Click);
  connect(btnT21, &QToolButton::clicked, this, &TfrmMjkMpEdit::btnT21Click);
  connect(btnT, &QToolButton::clicked, this, &TfrmMjkMpEdit::btnTClick);
  connect(btn12T, &QToolButton::clicked, this, &TfrmMjkMpEdit::btn12TClick);
  // An emptied vertical mean becomes 90-00-00 when editing of the field ends, the same text
  // NewObservation starts with. The isEnabled test keeps the field blank in mode 3, where it is
  // disabled.
  connect(edtZ, &QLineEdit::editingFinished, this, [this] {
    if (edtZ->isEnabled() && !Filled(edtZ)) edtZ->setText("90-00-00");
  });

  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnClose = new QPushButton("Bezár", this);
  btnClose->setObjectName("btnClose");
  connect(btnOK, &QPushButton::clicked, this, &TfrmMjkMpEdit::btnOKClick);
  // Closing undoes nothing: observations already stored in mode 2 stay in the record, and stored_
  // still makes NewObservation return true.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnClose);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(tbIp);
  layout->addWidget(tbAp);
  layout->addLayout(grid);
  layout->addLayout(buttons);
}

void TfrmMjkMpEdit::SetMeasurementsEnabled(bool on) {
  for (QWidget* w : measurementWidgets_) w->setEnabled(on);
}

bool TfrmMjkMpEdit::Elevation() const { return cmbVert->currentIndex() == 1; }

// What every mode starts from.
void TfrmMjkMpEdit::Prepare() {
  // The dialog object is reused, and btnOKClick disables this button when it meets an unknown
  // EditMode, so every start has to turn it on again.
  btnOK->setEnabled(true);
  // Clearing and refilling the list also changes the edit text, so the code is saved first and put
  // back afterwards.
  const QString code = cmbJel->currentText();
  cmbJel->clear();
  for (const std::string& c : Options.PontjelLista) cmbJel->addItem(Q(c));
  cmbJel->setEditText(code);
  // From here on the traces of mode 3 are removed: disabled fields, the tool tips about leaving a
  // field empty, and the third state of the check box. EditObservations sets them again after this
  // call, so it must not call Prepare later.
  SetMeasurementsEnabled(true);
  edtPsz->setEnabled(true);
  cmbJel->setToolTip(QString());
  edtJm->setToolTip(QString());
  cbApt->setTristate(false);
  stored_ = false;
}

// Stations are numbered from 1 to ApCount. An observation whose station was deleted belongs to
// none, so a number outside that range blanks the three fields instead of indexing Ap.
void TfrmMjkMpEdit::ShowStation(const TJkv& rec, int32_t station, int decimals) {
  if (station >= 1 && station <= rec.ApCount) {
    const TJkvAp& ap = rec.Ap[station];
    edtApPsz->setText(Q(ap.Psz));
    edtApJel->setText(Q(ap.Jel));
    edtApH->setText(Q(RealToText(0, decimals, ap.H)));
  } else {
    for (QLineEdit* e : {edtApPsz, edtApJel, edtApH}) e->clear();
  }
}

bool TfrmMjkMpEdit::EditObservation(TJkv& Rec, int32_t Index) {
  // Observations count from 1, so index 0 is refused just like one past MpCount, and the dialog
  // does not open.
  if (Index < 1 || Index > Rec.MpCount) return false;
  ObsIndex = Index;
  EditMode = 1;
  Prepare();
  setWindowTitle("Mért pont módosítása");
  const TJkvMp& mp = Rec.Mp[Index];
  ShowStation(Rec, mp.Ap, Options.Maxtiz);
  edtPsz->setText(Q(mp.Psz));
  cmbJel->setEditText(Q(mp.Jel));
  // The stored values are zenith angles and slope distances; showing them under the other
  // choices would convert them a second time on OK.
  cmbVert->setCurrentIndex(0);
  cmbDist->setCurrentIndex(0);
  // kJkvNoValue is a marker and must not be printed as a number. A face pair is shown only when
  // both of its values are present, while each mean below is tested by itself.
  auto pair = [](QLineEdit* a, QLineEdit* b, double va, double vb, bool angle) {
    const bool both = va != kJkvNoValue && vb != kJkvNoValue;
    a->setText(both ? (angle ? AngleText(va) : DistText(va)) : QString());
    b->setText(both ? (angle ? AngleText(vb) : DistText(vb)) : QString());
  };
  pair(edtL1, edtL2, mp.L1, mp.L2, true);
  pair(edtZ1, edtZ2, mp.Z1, mp.Z2, true);
  pair(edtT1, edtT2, mp.T1, mp.T2, false);
  edtL->setText(mp.L != kJkvNoValue ? AngleText(mp.L) : QString());
  edtZ->setText(mp.Z != kJkvNoValue ? AngleText(mp.Z) : QString());
  edtTf->setText(mp.T != kJkvNoValue ? DistText(mp.T) : QString());
  edtJm->setText(DistText(mp.Jm));
  cbApt->setChecked(mp.Apt != 0);
  // The pointer is valid only during the modal loop. It is reset right after exec(), and
  // btnOKClick returns at once when it is null, so the dialog never holds on to a record the
  // caller may destroy.
  rec_ = &Rec;
  exec();
  rec_ = nullptr;
  return stored_;
}

bool TfrmMjkMpEdit::EditObservations(TJkv& Rec, const std::vector<int32_t>& Indexes) {
  if (Indexes.empty() || Indexes.front() < 1 || Indexes.front() > Rec.MpCount) return false;
  ObsIndexes = Indexes;
  ObsIndex = Indexes.front();
  EditMode = 3;
  Prepare();
  setWindowTitle("Több mért pont módosítása");
  SetMeasurementsEnabled(false);
  // The middle state stands for leaving the flag of each observation as it is, which a box with
  // two states could not express.
  cbApt->setTristate(true);
  cbApt->setCheckState(Qt::PartiallyChecked);
  cmbJel->setToolTip(kLeaveEmpty);
  edtJm->setToolTip(kLeaveEmpty);
  cmbJel->setEditText(QString());
  edtJm->clear();
  edtPsz->setEnabled(false);
  edtPsz->setText("Nem módosítható");
  // The station of the first chosen observation is shown for the whole group, even if the others
  // belong to different stations.
  ShowStation(Rec, Rec.Mp[ObsIndex].Ap, 3);
  for (QLineEdit* e : {edtL1, edtL2, edtL, edtZ1, edtZ2, edtZ, edtT1, edtT2, edtTf}) e->clear();
  rec_ = &Rec;
  exec();
  rec_ = nullptr;
  return stored_;
}

bool TfrmMjkMpEdit::NewObservation(TJkv& Rec, int32_t Station) {
  if (Station < 1 || Station > Rec.ApCount) return false;
  // Asked before opening, so that a full record does not show an editor that cannot store.
  // btnOKClick asks again on every OK, because each stored observation uses up room while the
  // dialog stays open.
  if (const std::string why = JkvAddObservationRefusal(Rec); !why.empty()) {
    MsgError(why);
    return false;
  }
  ObsIndex = Rec.MpCount + 1;
  StationIndex = Station;
  EditMode = 2;
  Prepare();
  setWindowTitle("Mért pont hozzáadása");
  ShowStation(Rec, Station, 3);
  edtPsz->clear();
  cmbJel->setEditText(QString());
  for (QLineEdit* e : {edtL1, edtL2, edtL, edtZ1, edtZ2, edtT1, edtT2, edtTf, edtJm}) e->clear();
  edtZ->setText("90-00-00");
  rec_ = &Rec;
  exec();
  rec_ = nullptr;
  return stored_;
}

// The kv:: prefix is needed: inside the class the plain name finds this member first, and the call
// would not reach the free function that does the work.
void TfrmMjkMpEdit::DeleteObservation(TJkv& Rec, int32_t Index) { kv::DeleteObservation(Rec, Index); }

// Passes the texts on as typed, so parsing and error messages stay with ReadObservationInput. Only
// index 1 of cmbDist counts as horizontal; the slope entry and the blank one both give false. Mode
// 3 does not come through here.
TMpEditInput TfrmMjkMpEdit::Input() const {
  TMpEditInput in;
  in.Psz = S(edtPsz->text());
  in.Jel = S(cmbJel->currentText());
  in.L1 = S(edtL1->text());
  in.L2 = S(edtL2->text());
  in.L = S(edtL->text());
  in.Z1 = S(edtZ1->text());
  in.Z2 = S(edtZ2->text());
  in.Z = S(edtZ->text());
  in.T1 = S(edtT1->text());
  in.T2 = S(edtT2->text());
  in.T = S(edtTf->text());
  in.Jm = S(edtJm->text());
  in.Apt = cbApt->isChecked();
  in.Elevation = Elevation();
  in.Horizontal = cmbDist->currentIndex() == 1;
  return in;
}

// The field arrives as an int because the header does not declare TMpEditField. Selecting the text
// lets the next keystroke replace the rejected value; the point number only gets the focus, and
// None leaves the focus where it is.
void TfrmMjkMpEdit::FocusField(int field) {
  QLineEdit* e = nullptr;
  switch (static_cast<TMpEditField>(field)) {
    case TMpEditField::Psz: edtPsz->setFocus(); return;
    case TMpEditField::L1: e = edtL1; break;
    case TMpEditField::L2: e = edtL2; break;
    case TMpEditField::L: e = edtL; break;
    case TMpEditField::Z1: e = edtZ1; break;
    case TMpEditField::Z2: e = edtZ2; break;
    case TMpEditField::Z: e = edtZ; break;
    case TMpEditField::T1: e = edtT1; break;
    case TMpEditField::T2: e = edtT2; break;
    case TMpEditField::T: e = edtTf; break;
    case TMpEditField::Jm: e = edtJm; break;
    case TMpEditField::None: return;
  }
  e->selectAll();
  e->setFocus();
}

// Nothing is written until the checks of the current mode have passed, so an early return leaves
// the dialog open with the record unchanged.
void TfrmMjkMpEdit::btnOKClick() {
  if (!rec_) return;
  TJkv& rec = *rec_;
  // Distances and the target height: numbers as typed, or nothing.
  for (QLineEdit* e : {edtJm, edtT1, edtT2, edtTf}) {
    double v = 0;
    // Disabled fields are skipped, so in mode 3, where the distances are disabled, only the signal
    // height is checked.
    if (e->isEnabled() && !ReadNumber(e, e == edtJm ? NumberRange::Real() : NumberRange::Real(0), v)) return;
  }
  if (EditMode == 3) {
    // The three states become a number: partially checked gives -1 for no change, checked 1,
    // unchecked 0. The partial state has to be tested first, since isChecked() cannot tell it
    // apart.
    const int apt = cbApt->checkState() == Qt::PartiallyChecked ? -1 : (cbApt->isChecked() ? 1 : 0);
    kv::EditObservations(rec, ObsIndexes, S(cmbJel->currentText()), S(edtJm->text()), apt);
    stored_ = true;
    if (onStored) onStored();
    accept();
    return;
  }
  if (EditMode != 1 && EditMode != 2) {
    MsgError("Nem kezelt művelet!");
    btnOK->setEnabled(false);
    return;
  }
  if (EditMode == 2) {
    if (const std::string why = JkvAddObservationRefusal(rec); !why.empty()) {
      MsgError(why);
      return;
    }
  }
  // The input is read into a copy, so a failed reading cannot leave a half-changed observation in
  // the record. In mode 1 the copy starts from the stored observation, which keeps its station:
  // TMpEditInput carries none.
  TJkvMp mp = EditMode == 1 ? rec.Mp[ObsIndex] : NewObservationSlot();
  TMpEditError err;
  if (!ReadObservationInput(Input(), mp, err)) {
    MsgError(err.Message);
    FocusField(static_cast<int>(err.Field));
    return;
  }
  if (EditMode == 1) {
    if (ObsIndex < 1 || ObsIndex > rec.MpCount) return;
    rec.Mp[ObsIndex] = std::move(mp);
    stored_ = true;
    if (onStored) onStored();
    accept();
    return;
  }
  // The new observation goes into the slot after the last one, and the count is raised once the
  // slot is filled. With MpCount 7 it is written to Mp[8] and MpCount becomes 8.
  mp.Ap = StationIndex;
  ObsIndex = rec.MpCount + 1;
  rec.Mp[ObsIndex] = std::move(mp);
  rec.MpCount = ObsIndex;
  stored_ = true;
  if (onStored) onStored();
  // The dialog is not accepted here but waits for the next observation. Only the point number is
  // cleared; the other fields keep their texts as a start for the next entry.
  edtPsz->clear();
  edtPsz->setFocus();
  ++ObsIndex;
}

void TfrmMjkMpEdit::btnL12Click() {
  if (Filled(edtL1)) edtL2->setText(AngleText(OtherFaceDirection(Angle(edtL1))));
}

void TfrmMjkMpEdit::btnL21Click() {
  if (Filled(edtL2)) edtL1->setText(AngleText(OtherFaceDirection(Angle(edtL2))));
}

// The mean becomes face 1, and face 2 is then derived from it, so edtL1 must be set before
// btnL12Click reads it.
void TfrmMjkMpEdit::btn12LClick() {
  if (!Filled(edtL)) return;
  edtL1->setText(edtL->text());
  btnL12Click();
}

// Needs both faces. A large difference only brings a warning; the mean is written all the same,
// and the user decides whether to keep it.
void TfrmMjkMpEdit::btnLClick() {
  if (!Filled(edtL1) || !Filled(edtL2)) return;
  bool warn = false;
  const double mean = FaceMeanDirection(Angle(edtL1), Angle(edtL2), warn);
  if (warn) MsgWarning(kTooFar);
  edtL->setText(AngleText(mean));
}

// The choice in cmbVert goes along with the angle, so the text is converted as the kind of angle
// selected at the moment of the click.
void TfrmMjkMpEdit::btnZ12Click() {
  if (Filled(edtZ1)) edtZ2->setText(AngleText(OtherFaceVertical(Angle(edtZ1), Elevation())));
}

void TfrmMjkMpEdit::btnZ21Click() {
  if (Filled(edtZ2)) edtZ1->setText(AngleText(OtherFaceVertical(Angle(edtZ2), Elevation())));
}

void TfrmMjkMpEdit::btn12ZClick() {
  edtZ1->setText(edtZ->text());
  btnZ12Click();
}

void TfrmMjkMpEdit::btnZClick() {
  if (!Filled(edtZ1) || !Filled(edtZ2)) return;
  bool warn = false;
  const double mean = FaceMeanVertical(Angle(edtZ1), Angle(edtZ2), Elevation(), warn);
  if (warn) MsgWarning(kTooFar);
  edtZ->setText(AngleText(mean));
}

// A distance is the same in both faces, so the text is copied without parsing. An empty source
// therefore empties the target too, unlike the direction buttons.
void TfrmMjkMpEdit::btnT12Click() { edtT2->setText(edtT1->text()); }
void TfrmMjkMpEdit::btnT21Click() { edtT1->setText(edtT2->text()); }

void TfrmMjkMpEdit::btn12TClick() {
  edtT1->setText(edtTf->text());
  edtT2->setText(edtTf->text());
}

void TfrmMjkMpEdit::btnTClick() {
  if (!Filled(edtT1) || !Filled(edtT2)) return;
  bool warn = false;
  const double mean = FaceMeanDistance(Real(edtT1), Real(edtT2), warn);
  if (warn) MsgWarning(kTooFar);
  // Written with 3 decimals whatever Options.Maxtiz holds.
  edtTf->setText(Q(RealToText(0, 3, mean)));
}

// QPointer becomes null when the main window deletes the dialog, so a later call builds a new one
// instead of returning a dangling reference. Otherwise all callers share one object with its old
// field contents, which is why each entry call resets what it needs.
TfrmMjkMpEdit& frmMjkMpEdit() {
  static QPointer<TfrmMjkMpEdit> dlg;
  if (!dlg) dlg = new TfrmMjkMpEdit(frmKovandor);  // over the main window, gone with it
  return *dlg;
}

}  // namespace kv
