/*
 * Builds a dialog that shows the two angles between three chosen directions of a station and hands
 * the choice to Resection. Showing the dialog fills the station list, a station fills the three
 * direction lists, and a direction refreshes its own value and the angles next to it. The handlers
 * share ApIndex, MpA, MpK and MpB, where 0 means nothing chosen yet, and lstMpID, which turns a
 * list row into an observation number. Combo rows count from 0, stations and observations from 1.
 */
#include "ui/tfrmhatrametsz.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/angutils.h"
#include "common/vsstring.h"
#include "core/options.h"
#include "ui/edithelpers.h"
#include "ui/pointrows.h"
#include "ui/qtuiport.h"

namespace kv {

namespace {

// Stored directions and angles stay in degrees; DegToDms is applied here, for display alone.
QString Packed(double deg) { return Q(RealToText(0, 4, DegToDms(deg))); }

}  // namespace

TfrmHatrametsz::TfrmHatrametsz(TTajPolEnv env, QWidget* parent) : QDialog(parent), env_(std::move(env)) {
  setObjectName("frmHatrametsz");
  setWindowTitle("Hátrametszés számítás");
  auto* v = new QVBoxLayout(this);
  auto* gAp = new QGroupBox(" Álláspont ", this);
  auto* fa = new QFormLayout(gAp);
  cmbApPsz = PointCombo(gAp, "cmbApPsz");
  edtApJel = ResultEdit(gAp, "edtApJel");
  edtApH = ResultEdit(gAp, "edtApH");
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
  AddGridRow(g, 0, {nullptr, nullptr, new QLabel("Irányérték", gbHatram), new QLabel("Törésszög", gbHatram)});
  cmbA = PointCombo(gbHatram, "cmbA");
  cmbK = PointCombo(gbHatram, "cmbK");
  cmbB = PointCombo(gbHatram, "cmbB");
  edtA = ResultEdit(gbHatram, "edtA");
  edtK = ResultEdit(gbHatram, "edtK");
  edtB = ResultEdit(gbHatram, "edtB");
  edtAlf = ResultEdit(gbHatram, "edtAlf");
  edtBet = ResultEdit(gbHatram, "edtBet");
  // the angle between two directions stands on the row between them
  AddGridRow(g, 1, {new QLabel("A:", gbHatram), cmbA, edtA});
  g->addWidget(edtAlf, 2, 3);
  AddGridRow(g, 3, {new QLabel("K:", gbHatram), cmbK, edtK});
  g->addWidget(edtBet, 4, 3);
  AddGridRow(g, 5, {new QLabel("B:", gbHatram), cmbB, edtB});
  v->addWidget(gbHatram);
  btnCalc = NamedButton(this, "Számít", "btnCalc");
  btnClose = NamedButton(this, "Bezár", "btnClose");
  AddCommandRow(v, btnCalc, btnClose);
  // The combos are still empty here, so no handler runs before FormShow fills them.
  connect(cmbApPsz, &QComboBox::currentIndexChanged, this, [this] { cmbApPszChange(); });
  connect(cmbA, &QComboBox::currentIndexChanged, this, [this] { cmbAChange(); });
  connect(cmbK, &QComboBox::currentIndexChanged, this, [this] { cmbKChange(); });
  connect(cmbB, &QComboBox::currentIndexChanged, this, [this] { cmbBChange(); });
  connect(edtAlf, &QLineEdit::textChanged, this, [this] { edtAlfChange(); });
  // Both angle fields share one handler, which rechecks the two together.
  connect(edtBet, &QLineEdit::textChanged, this, [this] { edtAlfChange(); });
  connect(btnCalc, &QPushButton::clicked, this, [this] { btnCalcClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmHatrametsz::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TfrmHatrametsz::FormShow() {
  // The first item added to an empty combo becomes current and would signal, so signals stay
  // blocked during the fill and the handler is called once by hand below.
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
  // Zero marks the old choices as void, so the handlers below cannot pair a new direction with an
  // observation of the previous station.
  MpA = MpK = MpB = 0;
  // An empty combo has index -1, which gives ApIndex 0 and ends here with the directions disabled.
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
  // Three directions are needed; with fewer, the lists stay empty and the group stays disabled.
  if (lstMpID.size() < 3) return;
  for (QComboBox* c : {cmbA, cmbK, cmbB}) {
    const QSignalBlocker block(c);
    // Items go in the order of lstMpID, because PickDirection uses the combo row as an index into
    // it.
    for (int32_t j : lstMpID) c->addItem(Q(env_.Jkv.Mp[j].Psz));
  }
  {
    const QSignalBlocker a(cmbA), k(cmbK), b(cmbB);
    cmbA->setCurrentIndex(0);
    cmbK->setCurrentIndex(1);
    cmbB->setCurrentIndex(2);
  }
  // The calls build up the angles step by step. With observations 4, 7 and 9, the first sets MpA
  // to 4 while MpK is still 0, the second sets MpK to 7 and computes Alfa, and the third sets MpB
  // to 9 and computes Beta.
  cmbAChange();
  cmbKChange();
  cmbBChange();
  gbHatram->setEnabled(true);
}

void TfrmHatrametsz::ShowAngles() {
  edtAlf->setText(Packed(Alfa));
  edtBet->setText(Packed(Beta));
}

// On false both mp and edt keep their former content, and the callers leave the angles alone.
bool TfrmHatrametsz::PickDirection(QComboBox* cmb, QLineEdit* edt, int32_t& mp) {
  const int i = cmb->currentIndex();
  if (i < 0 || i >= static_cast<int>(lstMpID.size())) return false;
  mp = lstMpID[i];
  edt->setText(Packed(env_.Jkv.Mp[mp].L));
  return true;
}

void TfrmHatrametsz::cmbAChange() {
  if (!PickDirection(cmbA, edtA, MpA)) return;
  if (MpK) Alfa = ResectionAngle(env_.Jkv.Mp[MpA].L, env_.Jkv.Mp[MpK].L);
  ShowAngles();
}

void TfrmHatrametsz::cmbKChange() {
  if (!PickDirection(cmbK, edtK, MpK)) return;
  // The middle direction belongs to both angles, so both are recomputed, each only when its other
  // side is already chosen.
  if (MpA) Alfa = ResectionAngle(env_.Jkv.Mp[MpA].L, env_.Jkv.Mp[MpK].L);
  if (MpB) Beta = ResectionAngle(env_.Jkv.Mp[MpK].L, env_.Jkv.Mp[MpB].L);
  ShowAngles();
}

void TfrmHatrametsz::cmbBChange() {
  if (!PickDirection(cmbB, edtB, MpB)) return;
  if (MpK) Beta = ResectionAngle(env_.Jkv.Mp[MpK].L, env_.Jkv.Mp[MpB].L);
  ShowAngles();
}

void TfrmHatrametsz::edtAlfChange() {
  for (QLineEdit* e : {edtAlf, edtBet}) {
    // The test reads the displayed text back. A shown 39.5 turns red, while 40 and 140 themselves
    // keep the normal colour.
    const double v = TextToReal(e->text().toStdString());
    QPalette p = e->palette();
    p.setColor(QPalette::Text, v < 40 || v > 140 ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    e->setPalette(p);
  }
}

// Only the indices are handed over; the displayed angles are not an input to Resection.
void TfrmHatrametsz::btnCalcClick() { Resection(env_, ApIndex, MpA, MpK, MpB); }

void ExecuteHatrametsz(QWidget* parent) {
  TfrmHatrametsz frm(GlobalTajPolEnv(), parent ? parent : ActiveParent());
  frm.exec();
}

}  // namespace kv
