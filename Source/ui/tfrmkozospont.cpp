#include "ui/tfrmkozospont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "adjust/trafo.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvkj.h"
#include "ui/qtuiport.h"

namespace kv {

namespace {

QGroupBox* Side(QWidget* parent, const char* title, QComboBox*& cmb, QListWidget*& lst, const char* cmbName,
                const char* lstName) {
  auto* g = new QGroupBox(title, parent);
  cmb = new QComboBox(g);
  cmb->setObjectName(cmbName);
  for (const std::string& n : VetuletNames) cmb->addItem(Q(n));
  lst = new QListWidget(g);
  lst->setObjectName(lstName);
  lst->setSortingEnabled(true);
  lst->setUniformItemSizes(true);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel("Vetület:", g));
  row->addWidget(cmb, 1);
  auto* l = new QVBoxLayout(g);
  l->addLayout(row);
  l->addWidget(lst, 1);
  return g;
}

}  // namespace

TfrmKozospont::TfrmKozospont(QWidget* parent) : QDialog(parent) {
  setObjectName("frmKozospont");
  setWindowTitle("Közös pontok összerendelése");
  auto* src = Side(this, " Forrás koordináta rendszer ", cmbSrc, lstSrc, "cmbSrc", "lstSrc");
  auto* dst = Side(this, " Cél koordináta rendszer ", cmbDst, lstDst, "cmbDst", "lstDst");
  cbAutoDst = new QCheckBox("Keressen automatikusan megfelelő közös pontot a másik koordináta rendszerben", this);
  cbAutoDst->setObjectName("cbAutoDst");
  cbAutoDst->setChecked(true);
  cbAutoDst->hide();
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("Mégsem", this);
  btnCancel->setObjectName("btnCancel");
  auto* sides = new QHBoxLayout;
  sides->addWidget(src);
  sides->addWidget(dst);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* l = new QVBoxLayout(this);
  l->addLayout(sides, 1);
  l->addWidget(cbAutoDst);
  l->addLayout(buttons);
  resize(460, 420);
  connect(cmbSrc, &QComboBox::currentIndexChanged, this, [this] { cmbSrcChange(); });
  connect(cmbDst, &QComboBox::currentIndexChanged, this, [this] { cmbDstChange(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(lstSrc, &QListWidget::itemClicked, this, [this] { lstSrcClick(); });
  connect(lstDst, &QListWidget::itemClicked, this, [this] { lstDstClick(); });
}

const TKoordList& TfrmKozospont::List() const { return Koord ? *Koord : KoordList; }

void TfrmKozospont::Execute(uint8_t SrcProj, uint8_t DstProj) {
  cmbSrc->setCurrentIndex(SrcProj);
  cmbDst->setCurrentIndex(DstProj);
  cmbSrc->setEnabled(false);
  cmbDst->setEnabled(false);
  cbAutoDst->hide();
  cbAutoDst->setChecked(false);
  Mode = 1;
  exec();
}

bool TfrmKozospont::ExecuteWgs(TWgsEovPoint& Pair) {
  accepted_ = false;
  cmbSrc->setCurrentIndex(kVetW84);
  cmbDst->setCurrentIndex(0);
  cmbSrc->setEnabled(false);
  cmbDst->setEnabled(false);
  Mode = 4;
  cbAutoDst->show();
  cbAutoDst->setChecked(true);
  exec();
  Pair = pair_;
  return accepted_;
}

void TfrmKozospont::Select(QListWidget* lst, const std::string& psz) {
  const auto found = lst->findItems(Q(psz), Qt::MatchExactly);
  if (found.isEmpty()) return;
  lst->setCurrentItem(found.first());
  found.first()->setSelected(true);
}

// The first point of the other system within 0.1 m of the computed position, in list order.
void TfrmKozospont::lstSrcClick() {
  if (Mode != 4 || !cbAutoDst->isChecked() || !PartnerEov || !lstSrc->currentItem()) return;
  TKoord w;
  if (!List().FindPointVet(S(lstSrc->currentItem()->text()), kVetW84, w)) return;
  double y, x, h;
  try {
    if (!PartnerEov(w, y, x, h)) return MsgError("A ponthoz nem számítható automatikus paraméterkészlet");
  } catch (const std::exception& e) {
    return MsgError(e.what());
  }
  for (const TKoord& p : List())
    if (p.Vetulet == 0 && std::hypot(p.Y - y, p.X - x) < 0.1 && std::fabs(p.Z - h) < 0.1) return Select(lstDst, p.Psz);
}

void TfrmKozospont::lstDstClick() {
  if (Mode != 4 || !cbAutoDst->isChecked() || !PartnerWgs || !lstDst->currentItem()) return;
  TKoord e;
  if (!List().FindPointVet(S(lstDst->currentItem()->text()), 0, e)) return;
  double xw, yw, zw;
  try {
    if (!PartnerWgs(e, xw, yw, zw)) return MsgError("A ponthoz nem számítható automatikus paraméterkészlet");
  } catch (const std::exception& ex) {
    return MsgError(ex.what());
  }
  for (const TKoord& p : List())
    if (p.Vetulet == kVetW84 &&
        std::sqrt((p.X - xw) * (p.X - xw) + (p.Y - yw) * (p.Y - yw) + (p.Z - zw) * (p.Z - zw)) < 0.1)
      return Select(lstSrc, p.Psz);
}

void TfrmKozospont::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  cmbSrcChange();
  cmbDstChange();
}

void TfrmKozospont::Fill(QListWidget* lst, int vetulet) {
  std::vector<std::string> names;
  List().GetPointNamesVet(names, vetulet);
  QStringList items;
  items.reserve(static_cast<qsizetype>(names.size()));
  for (const std::string& n : names) items.append(Q(n));
  lst->setSortingEnabled(false);
  lst->clear();
  lst->addItems(items);
  lst->setSortingEnabled(true);
}

void TfrmKozospont::cmbSrcChange() { Fill(lstSrc, cmbSrc->currentIndex()); }
void TfrmKozospont::cmbDstChange() { Fill(lstDst, cmbDst->currentIndex()); }

void TfrmKozospont::btnOKClick() {
  QListWidgetItem* a = lstSrc->currentItem();
  QListWidgetItem* b = lstDst->currentItem();
  if (!a || !b || !a->isSelected() || !b->isSelected()) return;  // both sides must be chosen
  TKoord p1, p2;
  if (!List().FindPointVet(S(a->text()), cmbSrc->currentIndex(), p1) ||
      !List().FindPointVet(S(b->text()), cmbDst->currentIndex(), p2))
    return;
  if (Mode == 1) {
    TKozosPont k;
    k.Psz = p1.Psz;
    k.Y1 = p1.Y;
    k.X1 = p1.X;
    k.Y2 = p2.Y;
    k.X2 = p2.X;
    k.In = true;
    if (AppendKozosPont(KozosPontList, k) && OnPaired) OnPaired();
  } else if (Mode == 4) {
    pair_ = TWgsEovPoint{};
    pair_.Psz = Utf8Left(p1.Psz, 12);
    pair_.Y = p2.Y;
    pair_.X = p2.X;
    pair_.H = p2.Z;
    pair_.Xw = p1.X;
    pair_.Yw = p1.Y;
    pair_.Zw = p1.Z;
    pair_.In = 1;
    accepted_ = true;
  }
  accept();
}

}  // namespace kv
