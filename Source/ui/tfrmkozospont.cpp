/*
 * Offers two mirrored halves, each a projection combo above a point list, and turns one selected
 * entry per half into a common point. Showing the window or changing a combo refills the matching
 * list through List(). OK looks both names up again under the projections the combos show, and in
 * mode 1 appends the pair to KozosPontList. The lists carry names alone, so a name and its combo
 * index together are what identify a point.
 */
#include "ui/tfrmkozospont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "adjust/trafo.h"
#include "core/kvkj.h"
#include "ui/qtuiport.h"

namespace kv {

namespace {

// Hands the new combo and list back through the reference parameters. Entries follow VetuletNames,
// so a combo's index doubles as the projection number in the lookups.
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
  // Connected after Side has filled both combos, so adding the first entries does not run the
  // handlers.
  connect(cmbSrc, &QComboBox::currentIndexChanged, this, [this] { cmbSrcChange(); });
  connect(cmbDst, &QComboBox::currentIndexChanged, this, [this] { cmbDstChange(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(lstSrc, &QListWidget::itemDoubleClicked, this, [this] { btnOKClick(); });
}

// A null Koord falls back to the global KoordList.
const TKoordList& TfrmKozospont::List() const { return Koord ? *Koord : KoordList; }

// SrcProj and DstProj are used directly as combo indexes. They are set before exec(), so the lists
// shown already belong to the fixed projections.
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

// Refills on each showing: setting a combo to the index it already has emits no signal, and the
// points may have changed.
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
  // Sorting is off during the insert, so the list is sorted once instead of per item.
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
  // A name that is no longer found leaves the dialog open.
  if (!List().FindPointVet(S(a->text()), cmbSrc->currentIndex(), p1) ||
      !List().FindPointVet(S(b->text()), cmbDst->currentIndex(), p2))
    return;
  if (Mode == 1) {
    TKozosPont k;
    // The pair carries the source point's name; the target gives just its coordinates.
    k.Psz = p1.Psz;
    k.Y1 = p1.Y;
    k.X1 = p1.X;
    k.Y2 = p2.Y;
    k.X2 = p2.X;
    k.In = true;
    // A refused append skips OnPaired, yet the dialog still closes as accepted.
    if (AppendKozosPont(KozosPontList, k) && OnPaired) OnPaired();
  }
  accept();
}

}  // namespace kv
