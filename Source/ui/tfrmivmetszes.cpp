/*
 * Collects the input for ArcIntersection: two known points and either an existing third point or
 * two typed distances with a new point number. The current tab decides which of the two ways
 * applies when the button is pressed. Showing the dialog fills the point lists and proposes the
 * next number, and a successful calculation from distances moves that number on. The dialog stays
 * open, so several points can be calculated in a row.
 */
#include "ui/tfrmivmetszes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/vsstring.h"
#include "core/options.h"
#include "ui/edithelpers.h"
#include "ui/pointrows.h"
#include "ui/qtuiport.h"

namespace kv {

TfrmIvmetszes::TfrmIvmetszes(TTajPolEnv env, QWidget* parent) : QDialog(parent), env_(std::move(env)) {
  setObjectName("frmIvmetszes");
  setWindowTitle("Ívmetszés");
  auto* v = new QVBoxLayout(this);
  auto* f = new QFormLayout;
  cmbA = AddPointRow(f, this, "A:", "cmbA");
  cmbB = AddPointRow(f, this, "B:", "cmbB");
  v->addLayout(f);
  pcCalcMode = new QTabWidget(this);
  pcCalcMode->setObjectName("pcCalcMode");
  tsPointSel = new QWidget;
  tsPointSel->setObjectName("tsPointSel");
  auto* fp = new QFormLayout(tsPointSel);
  cmbP = AddPointRow(fp, tsPointSel, "P:", "cmbP");
  tsDistSel = new QWidget;
  tsDistSel->setObjectName("tsDistSel");
  auto* fd = new QFormLayout(tsDistSel);
  edtPsz = NewPointNumberEdit(tsDistSel, "edtPsz");
  edtTa = new QLineEdit(tsDistSel);
  edtTa->setObjectName("edtTa");
  edtTb = new QLineEdit(tsDistSel);
  edtTb->setObjectName("edtTb");
  InstallNumericKeyFilter(edtTa);
  InstallNumericKeyFilter(edtTb);
  cmbPontJel = PointCodeCombo(tsDistSel, "cmbPontJel");
  fd->addRow("Psz:", edtPsz);
  fd->addRow("Ta =", edtTa);
  fd->addRow("Tb =", edtTb);
  fd->addRow("Pontjel:", cmbPontJel);
  pcCalcMode->addTab(tsPointSel, "Pont választással");
  pcCalcMode->addTab(tsDistSel, "Távolság megadásal");
  // Typed distances are the initial mode, although their tab is the second one.
  pcCalcMode->setCurrentWidget(tsDistSel);
  v->addWidget(pcCalcMode);
  cbApt = new QCheckBox("Alappont", this);
  cbApt->setObjectName("cbApt");
  cbApt->setChecked(true);
  v->addWidget(cbApt);
  btnOK = NamedButton(this, "Számít", "btnOK");
  btnClose = NamedButton(this, "Bezár", "btnClose");
  AddCommandRow(v, btnOK, btnClose);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmIvmetszes::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TfrmIvmetszes::FormShow() {
  FillPointCombos({cmbA, cmbB, cmbP}, ArcPointNames(env_.Jkv));  // sorted, as the lists are
  ShowNewPointDefaults(env_.Opt, edtPsz, cmbPontJel);
}

void TfrmIvmetszes::btnOKClick() {
  // Comparing the page itself rather than its index keeps this right if the tabs are reordered.
  const bool byPoint = pcCalcMode->currentWidget() == tsPointSel;
  TArcInput in;
  in.A = cmbA->currentText().toStdString();
  in.B = cmbB->currentText().toStdString();
  in.FromRecord = byPoint;
  in.P = (byPoint ? cmbP->currentText() : edtPsz->text()).toStdString();
  in.Jel = cmbPontJel->currentText().toStdString();
  in.Apt = cbApt->isChecked();
  // With equal A and B or an empty number the distances are not read, and ArcIntersection receives
  // Da and Db with their initial values.
  if (!byPoint && in.A != in.B && !in.P.empty()) {
    // A distance that cannot be read ends the click before anything is calculated.
    if (!ReadNumber(edtTa, NumberRange::Real(), in.Da) || !ReadNumber(edtTb, NumberRange::Real(), in.Db)) return;
    // The fields are rewritten with the configured number of decimals, but the calculation uses
    // the values as read.
    edtTa->setText(Q(RealToText(0, env_.Opt.Maxtiz, in.Da)));
    edtTb->setText(Q(RealToText(0, env_.Opt.Maxtiz, in.Db)));
  }
  // The calculation stands first in the condition, so it runs in both modes. A failure keeps the
  // point number for another try, and an existing point uses up none.
  if (!ArcIntersection(env_, in) || byPoint) return;
  // The number just used has to be advanced before the next one is fetched, or the field would
  // offer it again.
  env_.Opt.AdvancePointNumber();
  std::string psz;
  env_.Opt.GetNextPointNumber(psz);
  edtPsz->setText(Q(psz));
}

void ExecuteIvmetszes(QWidget* parent) {
  TfrmIvmetszes frm(GlobalTajPolEnv(), parent ? parent : ActiveParent());
  frm.exec();
}

}  // namespace kv
