/*
 * Gathers two stations, the kind of angles and the points to compute, and passes them to
 * ForwardIntersection. FormShow fills both station boxes at each showing, and cmbAChange lists the
 * points that the chosen pair can give, again after a change of station or of the check box.
 * btnOKClick computes the selected points and closes the dialog on success.
 */
#include "ui/tfrmelometszes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/pointrows.h"
#include "ui/qtuiport.h"

namespace kv {

TfrmElometszes::TfrmElometszes(TTajPolEnv env, QWidget* parent) : QDialog(parent), env_(std::move(env)) {
  setObjectName("frmElometszes");
  setWindowTitle("Előmetszés");
  auto* v = new QVBoxLayout(this);
  auto* rg = new QGroupBox("Előmetszés típusa", this);
  rg->setObjectName("rgType");
  auto* rl = new QVBoxLayout(rg);
  rgType0 = new QRadioButton("Belső szögekkel", rg);
  rgType1 = new QRadioButton("Tájékozott irányértékekkel", rg);
  rgType0->setChecked(true);
  rl->addWidget(rgType0);
  rl->addWidget(rgType1);
  v->addWidget(rg);
  auto* f = new QFormLayout;
  cmbA = AddPointRow(f, this, "A:", "cmbA");
  cmbB = AddPointRow(f, this, "B:", "cmbB");
  cbApt = new QCheckBox("Alappontok", this);
  cbApt->setObjectName("cbApt");
  cbApt->setChecked(true);
  f->addRow(cbApt);
  lstP = new QListWidget(this);
  lstP->setObjectName("lstP");
  lstP->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The list sorts itself, so a row's place says nothing about the order of ForwardCandidates;
  // btnOKClick therefore goes by the texts.
  lstP->setSortingEnabled(true);
  lstP->setToolTip(
      "Előmetszéssel száímtható pontok listája\r\n\r\nVálassza ki a számítandó pontokat. Több pint kiválasztásához "
      "tartsa nyomva a [CTRL] billentyűt");
  f->addRow("P:", lstP);
  v->addLayout(f);
  btnOK = NamedButton(this, "Számít", "btnOK");
  btnClose = NamedButton(this, "Bezár", "btnClose");
  AddCommandRow(v, btnOK, btnClose);
  connect(cmbA, &QComboBox::currentIndexChanged, this, [this] { cmbAChange(); });
  connect(cmbB, &QComboBox::currentIndexChanged, this, [this] { cmbAChange(); });
  // The clicked signal comes from the user's action and not from setChecked in code.
  connect(cbApt, &QCheckBox::clicked, this, [this] { cmbAChange(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmElometszes::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TfrmElometszes::FormShow() {
  // Clearing the boxes and adding the first item signal a change. Without this flag cmbAChange
  // would run while the two boxes are still being filled.
  filling_ = true;
  cmbA->clear();
  cmbB->clear();
  // Both boxes offer the same stations in the same order. Item i of a box stands for station
  // cmbAid[i] or cmbBid[i], so items and indices must be filled together.
  cmbAid = cmbBid = ForwardStations(env_);
  for (int32_t st : cmbAid) {
    cmbA->addItem(Q(env_.Jkv.Ap[st].Psz));
    cmbB->addItem(Q(env_.Jkv.Ap[st].Psz));
  }
  filling_ = false;
  cmbAChange();
}

void TfrmElometszes::cmbAChange() {
  if (filling_) return;
  lstP->clear();
  const int a = cmbA->currentIndex(), b = cmbB->currentIndex();
  // With no stations both indices are -1; the points are already cleared and must not be looked
  // up.
  if (a < 0 || b < 0) return;
  for (const std::string& t : ForwardCandidates(env_.Jkv, cmbAid[a], cmbBid[b], cbApt->isChecked()))
    lstP->addItem(Q(t));
}

void TfrmElometszes::btnOKClick() {
  // With nothing to compute the button just closes the dialog.
  if (lstP->count() == 0) {
    accept();
    return;
  }
  std::vector<std::string> targets;
  for (int i = 0; i < lstP->count(); ++i)
    if (lstP->item(i)->isSelected()) targets.push_back(lstP->item(i)->text().toStdString());
  // The texts of the boxes go on here, not the station indices. On failure the dialog stays open
  // with its selection, so the user can change it and try again.
  if (ForwardIntersection(env_, cmbA->currentText().toStdString(), cmbB->currentText().toStdString(), targets,
                          rgType1->isChecked() ? TForwardType::OrientedDirections : TForwardType::InteriorAngles,
                          cbApt->isChecked()))
    accept();
}

void ExecuteElometszes(QWidget* parent) {
  TfrmElometszes frm(GlobalTajPolEnv(), parent ? parent : ActiveParent());
  frm.exec();
}

}  // namespace kv
