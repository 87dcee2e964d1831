#include "ui/tfrmoldalmetszes.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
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
#include "ui/qtuiport.h"

namespace kv {

TfrmOldalmetszes::TfrmOldalmetszes(TTajPolEnv env, QWidget* parent, std::function<int(int)> randomIndex)
    : QDialog(parent), env_(std::move(env)), random_(std::move(randomIndex)) {
  if (!random_) {
    auto gen = std::make_shared<std::mt19937>(
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    random_ = [gen](int n) { return n > 0 ? std::uniform_int_distribution<int>(0, n - 1)(*gen) : 0; };
  }
  setObjectName("frmOldalmetszes");
  setWindowTitle("Oldalmetszés");
  auto* v = new QVBoxLayout(this);
  auto* g = new QGridLayout;
  cmbP = new QComboBox(this);
  cmbP->setObjectName("cmbP");
  cmbP->setToolTip("Válassza ki az oldalmetszéssel meghatározandó álláspontot");
  cmbA = new QComboBox(this);
  cmbA->setObjectName("cmbA");
  cmbA->setToolTip("Válassza ki az A pontot");
  cmbB = new QComboBox(this);
  cmbB->setObjectName("cmbB");
  cmbB->setToolTip("Válassza ki a B pontot");
  rbA = new QRadioButton("A:", this);
  rbA->setObjectName("rbA");
  rbB = new QRadioButton("B:", this);
  rbB->setObjectName("rbB");
  rbA->setChecked(true);
  for (QRadioButton* r : {rbA, rbB})
    r->setToolTip("Jelölje be ha a meghatározandó ponton kívül még ezen a ponton mérte meg a törésszöget");
  auto edit = [this](const char* name, const char* hint) {
    auto* e = new QLineEdit(this);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setToolTip(hint);
    return e;
  };
  edtA = edit("edtA", "Az A pontnál lévő törésszög");
  edtB = edit("edtB", "A B pontnál lévő törésszög");
  edtG = edit("edtG", "Az meghatározandó pontnál lévő törésszög");
  g->addWidget(new QLabel("P:", this), 0, 0);
  g->addWidget(cmbP, 0, 1);
  g->addWidget(new QLabel("γ", this), 0, 2);
  g->addWidget(edtG, 0, 3);
  g->addWidget(rbA, 1, 0);
  g->addWidget(cmbA, 1, 1);
  g->addWidget(new QLabel("α", this), 1, 2);
  g->addWidget(edtA, 1, 3);
  g->addWidget(rbB, 2, 0);
  g->addWidget(cmbB, 2, 1);
  g->addWidget(new QLabel("β", this), 2, 2);
  g->addWidget(edtB, 2, 3);
  v->addLayout(g);
  auto* h = new QHBoxLayout;
  h->addStretch();
  btnCalc = new QPushButton("Számít", this);
  btnCalc->setObjectName("btnCalc");
  btnCalc->setToolTip("Oldalmetszés számítása és naplózása");
  btnClose = new QPushButton("Bezár", this);
  btnClose->setObjectName("btnClose");
  h->addWidget(btnCalc);
  h->addWidget(btnClose);
  v->addLayout(h);
  for (QComboBox* c : {cmbP, cmbA, cmbB})
    connect(c, &QComboBox::currentIndexChanged, this, [this] { cmbPChange(); });
  connect(rbA, &QRadioButton::clicked, this, [this] { cmbPChange(); });
  connect(rbB, &QRadioButton::clicked, this, [this] { cmbPChange(); });
  connect(btnCalc, &QPushButton::clicked, this, [this] { btnCalcClick(); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmOldalmetszes::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TfrmOldalmetszes::FormShow() {
  Angles = {};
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
  const double values[3] = {Angles.Alfa, Angles.Beta, Angles.Gamma};
  QLineEdit* edits[3] = {edtA, edtB, edtG};
  for (int i = 0; i < 3; ++i) {
    QPalette p = edits[i]->palette();
    p.setColor(QPalette::Text, Angles.Bad ? QColor(Qt::red) : palette().color(QPalette::WindowText));
    edits[i]->setPalette(p);
    QFont f = edits[i]->font();
    f.setBold(values[i] < 40 || values[i] > 80);
    edits[i]->setFont(f);
    edits[i]->setText(Q(FormatAngleDms(env_.Opt.Maxang, values[i])));
  }
}

void TfrmOldalmetszes::btnCalcClick() {
  SideIntersection(env_, cmbP->currentText().toStdString(), cmbA->currentText().toStdString(),
                   cmbB->currentText().toStdString(), Angles);
}

void ExecuteOldalmetszes(QWidget* parent) {
  TfrmOldalmetszes frm(GlobalTajPolEnv(), parent ? parent : ActiveParent());
  frm.exec();
}

}  // namespace kv
