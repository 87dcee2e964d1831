/*
 * Shows the bearing and length of a line between two points, lists the directions measured from a
 * station, and computes where the ticked ones cut the line. FormShow refills the boxes at each
 * showing; a change in a box then runs cmbVpChange for the line or cmbApChange for the list.
 * btnOkClick gathers the observation indices of the ticked rows, passes them to LineCut and writes
 * the coordinates back into the same rows.
 */
#include "ui/tfrmegyir.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>

#include "common/angutils.h"
#include "core/kvkj.h"
#include "core/mjkquery.h"
#include "core/options.h"
#include "kvmath/kvmath.h"
#include "ui/pointrows.h"
#include "ui/qtuiport.h"

namespace kv {

namespace {

// Three decimals, rounded: 1234.5678 gives 1234.568.
QString Num3(double v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%0.3f", v);
  return buf;
}

}  // namespace

TfrmEgyIr::TfrmEgyIr(TTajPolEnv env, QWidget* parent) : QDialog(parent), env_(std::move(env)) {
  setObjectName("frmEgyIr");
  setWindowTitle("Egyenes metszése irányokkal");
  resize(640, 480);
  auto* v = new QVBoxLayout(this);
  auto* gl = new QGroupBox(" Egyenes ", this);
  auto* fl = new QFormLayout(gl);
  cmbKp = new QComboBox(gl);
  cmbKp->setObjectName("cmbKp");
  cmbKp->setToolTip("Az egyenes kezdőpontja");
  cmbVp = new QComboBox(gl);
  cmbVp->setObjectName("cmbVp");
  cmbVp->setToolTip("Az egyenes végpontja");
  edtDkv = ResultEdit(gl, "edtDkv", "Az egyenes irányszöge");
  edtTkv = ResultEdit(gl, "edtTkv", "Az egyenes hossza");
  fl->addRow("Kezdőpont:", cmbKp);
  fl->addRow("Végpont:", cmbVp);
  fl->addRow("Irányszög:", edtDkv);
  fl->addRow("Távolság:", edtTkv);
  v->addWidget(gl);
  auto* gi = new QGroupBox(" Metsző irányok ", this);
  auto* vi = new QVBoxLayout(gi);
  auto* fi = new QFormLayout;
  cmbAp = new QComboBox(gi);
  cmbAp->setObjectName("cmbAp");
  cmbAp->setToolTip("A metsző irányok álláspontja");
  edtZk = ResultEdit(gi, "edtZk", "Az álláspont középtájékozási szöge");
  fi->addRow("Álláspont:", cmbAp);
  fi->addRow("Zk:", edtZk);
  vi->addLayout(fi);
  lvIp = new QTreeWidget(gi);
  lvIp->setObjectName("lvIp");
  lvIp->setRootIsDecorated(false);
  lvIp->setToolTip("Mért pontok listája. Jelölje ki az egyenesre metszendő irányokat!");
  lvIp->setHeaderLabels({"Pontszám", "Jel", "Irányérték", "Táj.ir.érték", "Y", "X", ""});
  // Column 6, counted from 0, carries the index into Jkv.Mp as text; btnOkClick reads it back from
  // there.
  lvIp->setColumnHidden(6, true);
  vi->addWidget(lvIp);
  v->addWidget(gi);
  auto* h = new QHBoxLayout;
  h->addStretch();
  btnOk = new QPushButton("Számít", this);
  btnOk->setObjectName("btnOk");
  btnOk->setToolTip("Kijelölt pontok számítása és a számítás naplózása");
  btnCancel = new QPushButton("Bezár", this);
  btnCancel->setObjectName("btnCancel");
  h->addWidget(btnOk);
  h->addWidget(btnCancel);
  v->addLayout(h);
  // Both ends share one handler, since it reads the two boxes together.
  connect(cmbKp, &QComboBox::currentIndexChanged, this, [this] { cmbVpChange(); });
  connect(cmbVp, &QComboBox::currentIndexChanged, this, [this] { cmbVpChange(); });
  connect(cmbAp, &QComboBox::currentIndexChanged, this, [this] { cmbApChange(); });
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmEgyIr::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TfrmEgyIr::FormShow() {
  std::vector<std::string> names;
  env_.Koord.GetPointNamesVet(names, env_.Vetulet);
  {
    // Without the blockers, clearing a box and adding its first item would run the handlers on
    // half-filled boxes. They end with this block, before the two calls below do that work once.
    const QSignalBlocker a(cmbKp), b(cmbVp), c(cmbAp);
    cmbKp->clear();
    cmbVp->clear();
    for (const std::string& n : names) {
      cmbKp->addItem(Q(n));
      cmbVp->addItem(Q(n));
    }
    if (!names.empty()) {
      cmbKp->setCurrentIndex(0);
      // The first and the last name, so that with two or more points the line starts out with
      // different ends.
      cmbVp->setCurrentIndex(cmbVp->count() - 1);
    }
    std::vector<std::string> stations;
    GetStationNames(stations, env_.Jkv);
    cmbAp->clear();
    for (const std::string& s : stations) cmbAp->addItem(Q(s));
    if (cmbAp->count()) cmbAp->setCurrentIndex(0);
  }
  cmbVpChange();
  cmbApChange();
}

void TfrmEgyIr::cmbVpChange() {
  TKoord Kp, Vp;
  // A name that is not found, as when the boxes are empty, leaves both fields as they are.
  if (!env_.Koord.FindPointVet(cmbKp->currentText().toStdString(), env_.Vetulet, Kp) ||
      !env_.Koord.FindPointVet(cmbVp->currentText().toStdString(), env_.Vetulet, Vp))
    return;
  double len, bearing;
  kvmath::pol(Kp, Vp, len, bearing);
  // kvmath::pol gives the bearing in radians, while the formatting takes degrees.
  edtTkv->setText(Num3(len));
  edtDkv->setText(Q(FormatAngleDms(env_.Opt.Maxang, RadToDeg(bearing))));
}

void TfrmEgyIr::cmbApChange() {
  lvIp->clear();
  // Stations count from 1 and items from 0, so the first item is station 1. An empty box gives -1
  // + 1 = 0 and the list stays empty.
  const int32_t st = cmbAp->currentIndex() + 1;
  if (st < 1 || st > env_.Jkv.ApCount) return;
  const double zk = env_.Jkv.Ap[st].Zk;
  // A negative Zk means the station has no orientation: the field says so and the oriented
  // directions stay blank, but the rows are still listed.
  const bool valid = zk >= 0;
  edtZk->setText(valid ? Q(FormatAngleDms(env_.Opt.Maxang, zk)) : QString("nincs Zk!"));
  QList<QTreeWidgetItem*> items;
  for (int32_t j : LineCutObservations(env_.Jkv, st)) {
    const TJkvMp& m = env_.Jkv.Mp[j];
    double t = zk + m.L;
    // One turn is enough for angles below 360: 350 + 20 = 370 becomes 10.
    if (t >= 360) t -= 360;
    auto* it = new QTreeWidgetItem({Q(m.Psz), Q(m.Jel), Q(FormatAngleDms(env_.Opt.Maxang, m.L)),
                                    valid ? Q(FormatAngleDms(env_.Opt.Maxang, t)) : QString(), "", "",
                                    QString::number(j)});
    it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
    // Setting a state is what makes the check box appear in the row.
    it->setCheckState(0, Qt::Unchecked);
    items << it;
  }
  // The tree takes ownership of the rows, and the clear at the next change deletes them.
  lvIp->addTopLevelItems(items);
}

void TfrmEgyIr::btnOkClick() {
  // mps and ticked grow together, so that entry i of the results belongs to row ticked[i].
  std::vector<int32_t> mps;
  std::vector<QTreeWidgetItem*> ticked;
  for (int i = 0; i < lvIp->topLevelItemCount(); ++i)
    if (QTreeWidgetItem* it = lvIp->topLevelItem(i); it->checkState(0) == Qt::Checked) {
      mps.push_back(it->text(6).toInt());
      ticked.push_back(it);
    }
  std::vector<std::optional<TKoord>> rows;
  // The station is again the item index plus 1, as in cmbApChange. When LineCut fails, no row is
  // changed.
  if (!LineCut(env_, cmbKp->currentText().toStdString(), cmbVp->currentText().toStdString(),
               cmbAp->currentIndex() + 1, mps, &rows))
    return;
  // A direction without a result has an empty entry, and its row keeps the Y and X texts it had.
  for (size_t i = 0; i < rows.size() && i < ticked.size(); ++i)
    if (rows[i]) {
      ticked[i]->setText(4, Num3(rows[i]->Y));
      ticked[i]->setText(5, Num3(rows[i]->X));
    }
}

void ExecuteEgyIr(QWidget* parent) {
  // With no parent given, the dialog goes over the window that ActiveParent returns.
  TfrmEgyIr frm(GlobalTajPolEnv(), parent ? parent : ActiveParent());
  frm.exec();
}

}  // namespace kv
