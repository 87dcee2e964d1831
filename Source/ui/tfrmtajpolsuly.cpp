/*
 * Shows a small modal dialog with two radio buttons and stores the choice in the weight field of
 * one observation of the record. EditWeight loads the observation's present state into the
 * controls and blocks in exec; btnOkClick writes the record and then accepts, so the new weight is
 * already in place when EditWeight returns true. Cancelling rejects without touching the record.
 * MpIndex carries the observation from the opening call to the OK handler.
 */
#include "ui/tfrmtajpolsuly.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/kvmx_types.h"
#include "core/options.h"
#include "ui/qtuiport.h"

namespace kv {

TfrmTajPolSuly::TfrmTajPolSuly(TJkv& jkv, const TOptions& options, QWidget* parent)
    : QDialog(parent), jkv_(jkv), options_(options) {
  setObjectName(QStringLiteral("frmTajPolSuly"));
  setWindowTitle(QStringLiteral("Súly módosítása"));
  auto* lay = new QVBoxLayout(this);
  auto* grid = new QHBoxLayout;
  auto* col1 = new QVBoxLayout;
  col1->addWidget(new QLabel(QStringLiteral("Álláspont:")));
  col1->addWidget(new QLabel(QStringLiteral("Irányzott pont:")));
  auto* col2 = new QVBoxLayout;
  lblAP = new QLabel;
  lblAP->setObjectName(QStringLiteral("lblAP"));
  lblMP = new QLabel;
  lblMP->setObjectName(QStringLiteral("lblMP"));
  col2->addWidget(lblAP);
  col2->addWidget(lblMP);
  grid->addLayout(col1);
  grid->addLayout(col2, 1);
  lay->addLayout(grid);

  rgSuly = new QGroupBox(QStringLiteral(" Irány súlyának változtatása "));
  rgSuly->setObjectName(QStringLiteral("rgSuly"));
  auto* rg = new QVBoxLayout(rgSuly);
  // Left without text here: the wording depends on options_.SulyTav, which EditWeight reads at
  // each showing.
  rbSuly0 = new QRadioButton;
  rbSuly1 = new QRadioButton(QStringLiteral("Kizárt (nem szerepel a tájékozásban)"));
  auto* group = new QButtonGroup(rgSuly);
  group->addButton(rbSuly0, 0);
  group->addButton(rbSuly1, 1);
  rg->addWidget(rbSuly0);
  rg->addWidget(rbSuly1);
  lay->addWidget(rgSuly);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  btnOk = new QPushButton(QStringLiteral("OK"));
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Mégsem"));
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  lay->addLayout(buttons);
  connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

// Indexes start at 1, so 0 or a value past ApCount or MpCount returns false before any member or
// control changes. Only the ranges are checked; the caller must pass an observation that belongs
// to the station.
bool TfrmTajPolSuly::EditWeight(int32_t Station, int32_t Observation) {
  if (Station < 1 || Station > jkv_.ApCount || Observation < 1 || Observation > jkv_.MpCount) return false;
  ApIndex = Station;
  MpIndex = Observation;
  const TJkvAp& ap = jkv_.Ap[Station];
  const TJkvMp& mp = jkv_.Mp[Observation];
  rbSuly0->setText(options_.SulyTav ? QStringLiteral("Irány hosszának megfelelő") : QStringLiteral("Egységnyi"));
  lblAP->setText(Q(ap.Psz + " " + ap.Jel));
  lblMP->setText(Q(mp.Psz + " " + mp.Jel));
  (mp.Suly == kJkvExcluded ? rbSuly1 : rbSuly0)->setChecked(true);
  return exec() == QDialog::Accepted;
}

// OK writes a mark even when the choice was left alone: any weight other than kJkvExcluded is
// shown as rbSuly0 and becomes kJkvReincluded.
void TfrmTajPolSuly::btnOkClick() {
  if (MpIndex >= 1 && MpIndex <= jkv_.MpCount)
    jkv_.Mp[MpIndex].Suly = rbSuly1->isChecked() ? kJkvExcluded : kJkvReincluded;
  accept();
}

void TfrmTajPolSuly::btnCancelClick() { reject(); }

}  // namespace kv
