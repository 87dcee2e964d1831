#include "ui/tfrmhatrametsz.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/angutils.h"
#include "common/vsstring.h"
#include "core/options.h"
#include "ui/edithelpers.h"
#include "ui/qtuiport.h"

namespace kv {

namespace {

QLineEdit* ReadOnly(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  return e;
}

QString Packed(double deg) { return Q(RealToText(0, 4, DegToDms(deg))); }

}  // namespace

TfrmHatrametsz::TfrmHatrametsz(TTajPolEnv env, QWidget* parent) : QDialog(parent), env_(std::move(env)) {
  setObjectName("frmHatrametsz");
  setWindowTitle("Hátrametszés számítás");
  auto* v = new QVBoxLayout(this);
  auto* gAp = new QGroupBox(" Álláspont ", this);
  auto* fa = new QFormLayout(gAp);
  cmbApPsz = new QComboBox(gAp);
  cmbApPsz->setObjectName("cmbApPsz");
  edtApJel = ReadOnly(gAp, "edtApJel");
  edtApH = ReadOnly(gAp, "edtApH");
  dtpAP = new QDateEdit(gAp);
  dtpAP->setObjectName("dtpAP");
  dtpAP->setEnabled(false);
  fa->addRow("Pontszám:", cmbApPsz);
  fa->addRow("Jel:", edtApJel);
  fa->addRow("h=", edtApH);
  fa->addRow("Dátum:", dtpAP);
  v->addWidget(gAp);
  gbHatram = new QGroupBox(" Hátrametsző irányok ", this);
  gbHatram->setObjectName("gbHatram");
  auto* g = new QGridLayout(gbHatram);
  g->addWidget(new QLabel("Irányérték", gbHatram), 0, 2);
  g->addWidget(new QLabel("Törésszög", gbHatram), 0, 3);
  cmbA = new QComboBox(gbHatram);
  cmbA->setObjectName("cmbA");
  cmbK = new QComboBox(gbHatram);
  cmbK->setObjectName("cmbK");
  cmbB = new QComboBox(gbHatram);
  cmbB->setObjectName("cmbB");
  edtA = ReadOnly(gbHatram, "edtA");
  edtK = ReadOnly(gbHatram, "edtK");
  edtB = ReadOnly(gbHatram, "edtB");
  edtAlf = ReadOnly(gbHatram, "edtAlf");
  edtBet = ReadOnly(gbHatram, "edtBet");
  g->addWidget(new QLabel("A:", gbHatram), 1, 0);
  g->addWidget(cmbA, 1, 1);
  g->addWidget(edtA, 1, 2);
  g->addWidget(edtAlf, 2, 3);
  g->addWidget(new QLabel("K:", gbHatram), 3, 0);
  g->addWidget(cmbK, 3, 1);
  g->addWidget(edtK, 3, 2);
  g->addWidget(edtBet, 4, 3);
  g->addWidget(new QLabel("B:", gbHatram), 5, 0);
  g->addWidget(cmbB, 5, 1);
  g->addWidget(edtB, 5, 2);
  v->addWidget(gbHatram);
  auto* h = new QHBoxLayout;
  h->addStretch();
  btnCalc = new QPushButton("Számít", this);
  btnCalc->setObjectName("btnCalc");
  btnCalc->setDefault(true);
  btnClose = new QPushButton("Bezár", this);
  btnClose->setObjectName("btnClose");
  h->addWidget(btnCalc);
  h->addWidget(btnClose);
  v->addLayout(h);
  connect(cmbApPsz, &QComboBox::currentIndexChanged, this, [this] { cmbApPszChange(); });
  connect(cmbA, &QComboBox::currentIndexChanged, this, [this] { cmbAChange(); });
  connect(cmbK, &QComboBox::currentIndexChanged, this, [this] { cmbKChange(); });
  connect(cmbB, &QComboBox::currentIndexChanged, this, [this] { cmbBChange(); });
  connect(edtAlf, &QLineEdit::textChanged, this, [this] { edtAlfChange(); });
  connect(edtBet, &QLineEdit::textChanged, this, [this] { edtAlfChange(); });
  connect(btnCalc, &QPushButton::clicked, this, [this] { btnCalcClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmHatrametsz::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TfrmHatrametsz::FormShow() {
  const QSignalBlocker block(cmbApPsz);
  cmbApPsz->clear();
  for (int32_t i = 1; i <= env_.Jkv.ApCount; ++i) cmbApPsz->addItem(Q(env_.Jkv.Ap[i].Psz));
  if (cmbApPsz->count() > 0) {
    cmbApPsz->setCurrentIndex(0);
    cmbApPszChange();
  }
}

void TfrmHatrametsz::cmbApPszChange() {
  gbHatram->setEnabled(false);
  ApIndex = cmbApPsz->currentIndex() + 1;
  MpA = MpK = MpB = 0;
  if (ApIndex < 1 || ApIndex > env_.Jkv.ApCount) return;
  const TJkvAp& ap = env_.Jkv.Ap[ApIndex];
  edtApH->setText(Q(RealToText(0, env_.Opt.Maxtiz, ap.H)));
  edtApJel->setText(Q(ap.Jel));
  dtpAP->setDate(ToQDate(ap.Datum));
  lstMpID = ResectionObservations(env_.Jkv, ApIndex);
  for (QComboBox* c : {cmbA, cmbK, cmbB}) {
    const QSignalBlocker block(c);
    c->clear();
  }
  if (lstMpID.size() < 3) return;
  for (QComboBox* c : {cmbA, cmbK, cmbB}) {
    const QSignalBlocker block(c);
    for (int32_t j : lstMpID) c->addItem(Q(env_.Jkv.Mp[j].Psz));
  }
  {
    const QSignalBlocker a(cmbA), k(cmbK), b(cmbB);
    cmbA->setCurrentIndex(0);
    cmbK->setCurrentIndex(1);
    cmbB->setCurrentIndex(2);
  }
  cmbAChange();
  cmbKChange();
  cmbBChange();
  gbHatram->setEnabled(true);
}

void TfrmHatrametsz::ShowAngles() {
  edtAlf->setText(Packed(Alfa));
  edtBet->setText(Packed(Beta));
}

void TfrmHatrametsz::cmbAChange() {
  const int i = cmbA->currentIndex();
  if (i < 0 || i >= static_cast<int>(lstMpID.size())) return;
  MpA = lstMpID[i];
  edtA->setText(Packed(env_.Jkv.Mp[MpA].L));
  if (MpK) Alfa = ResectionAngle(env_.Jkv.Mp[MpA].L, env_.Jkv.Mp[MpK].L);
  ShowAngles();
}

void TfrmHatrametsz::cmbKChange() {
  const int i = cmbK->currentIndex();
  if (i < 0 || i >= static_cast<int>(lstMpID.size())) return;
  MpK = lstMpID[i];
  edtK->setText(Packed(env_.Jkv.Mp[MpK].L));
  if (MpA) Alfa = ResectionAngle(env_.Jkv.Mp[MpA].L, env_.Jkv.Mp[MpK].L);
  if (MpB) Beta = ResectionAngle(env_.Jkv.Mp[MpK].L, env_.Jkv.Mp[MpB].L);
  ShowAngles();
}

void TfrmHatrametsz::cmbBChange() {
  const int i = cmbB->currentIndex();
  if (i < 0 || i >= static_cast<int>(lstMpID.size())) return;
  MpB = lstMpID[i];
  edtB->setText(Packed(env_.Jkv.Mp[MpB].L));
  if (MpK) Beta = ResectionAngle(env_.Jkv.Mp[MpK].L, env_.Jkv.Mp[MpB].L);
  ShowAngles();
}

void TfrmHatrametsz::edtAlfChange() {
  for (QLineEdit* e : {edtAlf, edtBet}) {
    const double v = TextToReal(e->text().toStdString());
    QPalette p = e->palette();
    p.setColor(QPalette::Text, v < 40 || v > 140 ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    e->setPalette(p);
  }
}

void TfrmHatrametsz::btnCalcClick() { Resection(env_, ApIndex, MpA, MpK, MpB); }

void ExecuteHatrametsz(QWidget* parent) {
  TfrmHatrametsz frm(GlobalTajPolEnv(), parent ? parent : ActiveParent());
  frm.exec();
}

}  // namespace kv
