/*
 * Offers the high points found in the record and, for the chosen one, the stations that can be
 * derived from it, then hands the choice to DeriveHighPoint. FormShow indexes the record and fills
 * the high points, cmbMpChange fills the station combos, and cmbL1Change keeps the hidden index
 * combos on the same rows as the visible ones. Candidates and cmbMp run in parallel, as do each
 * station combo and its hidden partner, so their order must not be changed separately.
 */
#include "ui/tfrmmagaspont2.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/uiport.h"
#include "core/jkvindex.h"
#include "ui/qtuiport.h"

namespace kv {

TfrmMagaspont2::TfrmMagaspont2(TTajPolEnv env, QWidget* parent) : QDialog(parent), env_(std::move(env)) {
  setObjectName("frmMagaspont2");
  setWindowTitle("Magaspont levezetés");
  auto* v = new QVBoxLayout(this);
  auto* g = new QGroupBox(" Magaspont levezetés ", this);
  auto* f = new QFormLayout(g);
  auto combo = [this](const char* name) {
    auto* c = new QComboBox(this);
    c->setObjectName(name);
    c->setMinimumWidth(160);
    return c;
  };
  cmbMp = combo("cmbMp");
  cmbL1 = combo("cmbL1");
  cmbL2 = combo("cmbL2");
  cmbL1id = combo("cmbL1id");
  cmbL2id = combo("cmbL2id");
  cmbL1id->setVisible(false);
  cmbL2id->setVisible(false);
  f->addRow("Magaspont:", cmbMp);
  f->addRow("1. levezetett pont:", cmbL1);
  f->addRow("2. levezetett pont:", cmbL2);
  v->addWidget(g);
  auto* b = new QHBoxLayout;
  b->addStretch();
  btnOK = new QPushButton("OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnClose = new QPushButton("Bezár", this);
  btnClose->setObjectName("btnClose");
  b->addWidget(btnOK);
  b->addWidget(btnClose);
  v->addLayout(b);
  connect(cmbMp, &QComboBox::currentIndexChanged, this, [this] { cmbMpChange(); });
  connect(cmbL1, &QComboBox::currentIndexChanged, this, [this] { cmbL1Change(); });
  // Shares the handler of cmbL1, which aligns both hidden combos whichever one moved.
  connect(cmbL2, &QComboBox::currentIndexChanged, this, [this] { cmbL1Change(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
}

// Defined here because the unique_ptr needs the complete TJkvIndex to delete it; the header has
// just a forward declaration.
TfrmMagaspont2::~TfrmMagaspont2() = default;

void TfrmMagaspont2::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TfrmMagaspont2::FormShow() {
  // Built anew on each showing, so it matches the record as it is now.
  idx_ = std::make_unique<TJkvIndex>(env_.Jkv);
  for (QComboBox* c : {cmbMp, cmbL1, cmbL2, cmbL1id, cmbL2id}) {
    // Clearing would otherwise emit an index change and run the handlers on half-emptied combos.
    const QSignalBlocker block(c);
    c->clear();
  }
  Candidates = HighPointCandidates(env_.Jkv, *idx_);
  if (Candidates.empty()) {
    MsgError("Nincs levezethető magaspont!");
    return;
  }
  {
    const QSignalBlocker block(cmbMp);
    // Upper case is for display; lookups go by position into Candidates, which keeps the original
    // spelling.
    for (const std::string& c : Candidates) cmbMp->addItem(Q(c).toUpper());
    cmbMp->setCurrentIndex(0);
  }
  // Called directly, since the selection above was made with signals blocked.
  cmbMpChange();
}

void TfrmMagaspont2::cmbMpChange() {
  for (QComboBox* c : {cmbL1, cmbL2, cmbL1id, cmbL2id}) {
    const QSignalBlocker block(c);
    c->clear();
  }
  const int m = cmbMp->currentIndex();
  if (!idx_ || m < 0 || m >= static_cast<int>(Candidates.size())) return;
  const std::vector<int32_t> sts = HighPointStations(env_.Jkv, *idx_, Candidates[static_cast<size_t>(m)]);
  if (sts.empty()) {
    MsgError("Nem találtam megfelelő levezetett álláspontokat!");
    return;
  }
  for (QComboBox* c : {cmbL1, cmbL2, cmbL1id, cmbL2id}) {
    const QSignalBlocker block(c);
    const bool ids = c == cmbL1id || c == cmbL2id;
    for (int32_t i : sts) c->addItem(ids ? QString::number(i) : Q(env_.Jkv.Ap[i].Psz));
    // The first derived station defaults to the first entry, the second to the next one. For
    // stations {4, 9} the hidden combos read 4 and 9; for {4} alone both read 4.
    c->setCurrentIndex(c == cmbL2 || c == cmbL2id ? (sts.size() >= 2 ? 1 : 0) : 0);
  }
  cmbL1Change();
}

void TfrmMagaspont2::cmbL1Change() {
  cmbL1id->setCurrentIndex(cmbL1->currentIndex());
  cmbL2id->setCurrentIndex(cmbL2->currentIndex());
}

void TfrmMagaspont2::btnOKClick() {
  const int m = cmbMp->currentIndex();
  const std::string hp = m >= 0 && m < static_cast<int>(Candidates.size()) ? Candidates[static_cast<size_t>(m)] : "";
  // Covers a press of OK before FormShow has built the index.
  if (!idx_) idx_ = std::make_unique<TJkvIndex>(env_.Jkv);
  cmbL1Change();
  // Stations travel as record indexes, not names, so equal point numbers stay distinct. An empty
  // hidden combo gives 0.
  DeriveHighPoint(env_, *idx_, hp, cmbL1->count(), cmbL1id->currentText().toInt(), cmbL2id->currentText().toInt());
}

void ExecuteMagaspont2(QWidget* parent) {
  TfrmMagaspont2 frm(GlobalTajPolEnv(), parent ? parent : ActiveParent());
  frm.exec();
}

}  // namespace kv
