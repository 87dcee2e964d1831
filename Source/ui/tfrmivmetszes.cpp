#include "ui/tfrmivmetszes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/vsstring.h"
#include "core/options.h"
#include "ui/edithelpers.h"
#include "ui/qtuiport.h"

namespace kv {

TfrmIvmetszes::TfrmIvmetszes(TTajPolEnv env, QWidget* parent) : QDialog(parent), env_(std::move(env)) {
  setObjectName("frmIvmetszes");
  setWindowTitle("Ívmetszés");
  auto* v = new QVBoxLayout(this);
  auto* f = new QFormLayout;
  cmbA = new QComboBox(this);
  cmbA->setObjectName("cmbA");
  cmbB = new QComboBox(this);
  cmbB->setObjectName("cmbB");
  f->addRow("A:", cmbA);
  f->addRow("B:", cmbB);
  v->addLayout(f);
  pcCalcMode = new QTabWidget(this);
  pcCalcMode->setObjectName("pcCalcMode");
  tsPointSel = new QWidget;
  tsPointSel->setObjectName("tsPointSel");
  auto* fp = new QFormLayout(tsPointSel);
  cmbP = new QComboBox(tsPointSel);
  cmbP->setObjectName("cmbP");
  fp->addRow("P:", cmbP);
  tsDistSel = new QWidget;
  tsDistSel->setObjectName("tsDistSel");
  auto* fd = new QFormLayout(tsDistSel);
  edtPsz = new QLineEdit(tsDistSel);
  edtPsz->setObjectName("edtPsz");
  MakeUpperCaseEdit(edtPsz);
  edtTa = new QLineEdit(tsDistSel);
  edtTa->setObjectName("edtTa");
  edtTb = new QLineEdit(tsDistSel);
  edtTb->setObjectName("edtTb");
  InstallNumericKeyFilter(edtTa);
  InstallNumericKeyFilter(edtTb);
  cmbPontJel = new QComboBox(tsDistSel);
  cmbPontJel->setObjectName("cmbPontJel");
  cmbPontJel->setEditable(true);
  fd->addRow("Psz:", edtPsz);
  fd->addRow("Ta =", edtTa);
  fd->addRow("Tb =", edtTb);
  fd->addRow("Pontjel:", cmbPontJel);
  pcCalcMode->addTab(tsPointSel, "Pont választással");
  pcCalcMode->addTab(tsDistSel, "Távolság megadásal");
  pcCalcMode->setCurrentWidget(tsDistSel);
  v->addWidget(pcCalcMode);
  cbApt = new QCheckBox("Alappont", this);
  cbApt->setObjectName("cbApt");
  cbApt->setChecked(true);
  v->addWidget(cbApt);
  auto* h = new QHBoxLayout;
  h->addStretch();
  btnOK = new QPushButton("Számít", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnClose = new QPushButton("Bezár", this);
  btnClose->setObjectName("btnClose");
  h->addWidget(btnOK);
  h->addWidget(btnClose);
  v->addLayout(h);
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmIvmetszes::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TfrmIvmetszes::FormShow() {
  const std::vector<std::string> names = ArcPointNames(env_.Jkv);  // sorted, as the lists are
  for (QComboBox* c : {cmbA, cmbB, cmbP}) {
    c->clear();
    for (const std::string& n : names) c->addItem(Q(n));
    if (c->count()) c->setCurrentIndex(0);
  }
  cmbPontJel->clear();
  for (const std::string& j : env_.Opt.PontjelLista) cmbPontJel->addItem(Q(j));
  std::string psz, jel;
  env_.Opt.GetNextPointNumber(psz);
  env_.Opt.GetNewPointCode(jel);
  edtPsz->setText(Q(psz));
  cmbPontJel->setCurrentText(Q(jel));
}

void TfrmIvmetszes::btnOKClick() {
  const bool byPoint = pcCalcMode->currentWidget() == tsPointSel;
  TArcInput in;
  in.A = cmbA->currentText().toStdString();
  in.B = cmbB->currentText().toStdString();
  in.FromRecord = byPoint;
  in.P = (byPoint ? cmbP->currentText() : edtPsz->text()).toStdString();
  in.Jel = cmbPontJel->currentText().toStdString();
  in.Apt = cbApt->isChecked();
  if (!byPoint && in.A != in.B && !in.P.empty()) {
    in.Da = TextToReal(edtTa->text().toStdString());
    in.Db = TextToReal(edtTb->text().toStdString());
    edtTa->setText(Q(RealToText(0, env_.Opt.Maxtiz, in.Da)));
    edtTb->setText(Q(RealToText(0, env_.Opt.Maxtiz, in.Db)));
  }
  if (!ArcIntersection(env_, in) || byPoint) return;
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
