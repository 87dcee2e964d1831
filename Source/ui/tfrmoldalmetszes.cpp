/*
 * Lets the user pick a station P and two points A and B, shows the three angles of their triangle
 * and starts the side intersection. Showing the dialog runs FormShow, which fills the lists from
 * env_.Jkv and clears Angles. Each later change of a point or radio button runs cmbPChange, where
 * SideAngles fills Angles for the edits. The calculate button passes the same Angles on to
 * SideIntersection, so the angles used are those of the last change.
 */
#include "ui/tfrmoldalmetszes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <chrono>
#include <random>
#include <set>

#include "common/angutils.h"
#include "core/options.h"
#include "ui/pointrows.h"
#include "ui/qtuiport.h"

namespace kv {

TfrmOldalmetszes::TfrmOldalmetszes(TTajPolEnv env, QWidget* parent, std::function<int(int)> randomIndex)
    : QDialog(parent), env_(std::move(env)), random_(std::move(randomIndex)) {
  // A caller can pass its own index function to make the choice predictable. The default yields 0
  // to n - 1, and 0 for n = 0, where the distribution would have no valid range. The generator is
  // held by shared_ptr, so copies of the function continue one sequence.
  if (!random_) {
    auto gen = std::make_shared<std::mt19937>(
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    random_ = [gen](int n) { return n > 0 ? std::uniform_int_distribution<int>(0, n - 1)(*gen) : 0; };
  }
  setObjectName("frmOldalmetszes");
  setWindowTitle("Oldalmetszés");
  auto* v = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  cmbP = PointCombo(this, "cmbP", "Válassza ki az oldalmetszéssel meghatározandó álláspontot");
  cmbA = PointCombo(this, "cmbA", "Válassza ki az A pontot");
  cmbB = PointCombo(this, "cmbB", "Válassza ki a B pontot");
  rbA = new QRadioButton("A:", this);
  rbA->setObjectName("rbA");
  rbB = new QRadioButton("B:", this);
  rbB->setObjectName("rbB");
  rbA->setChecked(true);
  for (QRadioButton* r : {rbA, rbB})
    r->setToolTip("Jelölje be ha a meghatározandó ponton kívül még ezen a ponton mérte meg a törésszöget");
  edtA = ResultEdit(this, "edtA", "Az A pontnál lévő törésszög");
  edtB = ResultEdit(this, "edtB", "A B pontnál lévő törésszög");
  edtG = ResultEdit(this, "edtG", "Az meghatározandó pontnál lévő törésszög");
  AddGridRow(g, 0, {new QLabel("P:", this), cmbP, new QLabel("γ", this), edtG});
  AddGridRow(g, 1, {rbA, cmbA, new QLabel("α", this), edtA});
  AddGridRow(g, 2, {rbB, cmbB, new QLabel("β", this), edtB});
  v->addLayout(g);
  btnCalc = NamedButton(this, "Számít", "btnCalc");
  btnCalc->setToolTip("Oldalmetszés számítása és naplózása");
  btnClose = NamedButton(this, "Bezár", "btnClose");
  AddCommandRow(v, btnCalc, btnClose, false);
  for (QComboBox* c : {cmbP, cmbA, cmbB})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { cmbPChange(); });
  // clicked comes only from the user, so the setChecked above starts no calculation.
  connect(rbA, &QRadioButton::clicked, this, [this] { cmbPChange(); });
  connect(rbB, &QRadioButton::clicked, this, [this] { cmbPChange(); });
  connect(btnCalc, &QPushButton::clicked, this, [this] { btnCalcClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmOldalmetszes::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

// Fills the lists anew at each show. P offers only stations; A and B offer the stations followed
// by the measured points whose Apt is not 0. The shared set drops repeats: stations 1, 2, 1 and
// points 2, 5 give 1, 2 for P and 1, 2, 5 for A and B.
void TfrmOldalmetszes::FormShow() {
  Angles = {};
  // Clearing, filling and selecting all emit currentIndexChanged; the flag keeps cmbPChange from
  // working on half-filled lists.
  filling_ = true;
  std::vector<std::string> stations, points;
  std::set<std::string> seen;
  for (int32_t i = 1; i <= env_.Jkv.ApCount; ++i)
    if (seen.insert(env_.Jkv.Ap[i].Psz).second) stations.push_back(env_.Jkv.Ap[i].Psz);
  points = stations;
  for (int32_t j = 1; j <= env_.Jkv.MpCount; ++j)
    if (env_.Jkv.Mp[j].Apt != 0 && seen.insert(env_.Jkv.Mp[j].Psz).second) points.push_back(env_.Jkv.Mp[j].Psz);
  cmbP->clear();
  cmbA->clear();
  cmbB->clear();
  for (const auto& s : stations) cmbP->addItem(Q(s));
  for (const auto& s : points) {
    cmbA->addItem(Q(s));
    cmbB->addItem(Q(s));
  }
  if (cmbP->count()) cmbP->setCurrentIndex(0);
  // A and B hold the same items, so one count answers for both.
  if (cmbA->count()) {
    cmbA->setCurrentIndex(random_(cmbA->count()));
    cmbB->setCurrentIndex(random_(cmbB->count()));
  }
  filling_ = false;  // the angles wait for the first change: until then "Számít" refuses
}

void TfrmOldalmetszes::cmbPChange() {
  if (filling_) return;
  SideAngles(env_.Jkv, cmbP->currentText().toStdString(), cmbA->currentText().toStdString(),
             cmbB->currentText().toStdString(), rbA->isChecked(), Angles);
  // The order must match the edits below: alpha, beta, gamma.
  const double values[3] = {Angles.Alfa, Angles.Beta, Angles.Gamma};
  QLineEdit* edits[3] = {edtA, edtB, edtG};
  for (int i = 0; i < 3; ++i) {
    QPalette p = edits[i]->palette();
    // The normal colour is set explicitly as well, so that an edit turned red by an earlier choice
    // changes back.
    p.setColor(QPalette::Text, Angles.Bad ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    edits[i]->setPalette(p);
    QFont f = edits[i]->font();
    // Values outside 40 to 80 stand out in bold; exactly 40 or 80 stays normal.
    f.setBold(values[i] < 40 || values[i] > 80);
    edits[i]->setFont(f);
    edits[i]->setText(Q(FormatAngleDms(env_.Opt.Maxang, values[i])));
  }
}

// Takes the names from the lists but does not compute the angles again; both agree because each
// change of the lists after filling goes through cmbPChange.
void TfrmOldalmetszes::btnCalcClick() {
  SideIntersection(env_, cmbP->currentText().toStdString(), cmbA->currentText().toStdString(),
                   cmbB->currentText().toStdString(), Angles);
}

// Runs the dialog modally on the global environment and returns when it is closed; without a
// parent it attaches to the active one.
void ExecuteOldalmetszes(QWidget* parent) {
  TfrmOldalmetszes frm(GlobalTajPolEnv(), parent ? parent : ActiveParent());
  frm.exec();
}

}  // namespace kv
