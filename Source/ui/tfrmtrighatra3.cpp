/*
 * Derives one height as the mean over trigonometric directions, either for a station or for a
 * sighted point, as resection_ selects. The first show fills the choice box; ChoiceChange then
 * gathers the directions into Dirs, and ComputeMean averages them and redraws figures and rows.
 * Double-clicking a row switches that direction in or out and runs ComputeMean again. OK averages
 * Dirs once more and passes the result to StoreTrigHeight.
 */
#include "ui/tfrmtrighatra3.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/options.h"
#include "ui/qtuiport.h"

namespace kv {

namespace {
// The circle covers 10 of the 12 pixels, starting at 1, which leaves a transparent margin for its
// smoothed edge. Green means included, grey excluded.
QIcon Mark(bool included) {
  QPixmap pm(12, 12);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(included ? QColor(30, 150, 60) : QColor(170, 170, 170));
  p.drawEllipse(1, 1, 10, 10);
  return QIcon(pm);
}
}  // namespace

// The flag changes only object names and texts here. The choice box stays empty until the first
// show, when FormShow fills it.
TfrmTrigHatra3::TfrmTrigHatra3(TTajPolEnv env, bool resection, QWidget* parent)
    : QDialog(parent), env_(std::move(env)), resection_(resection) {
  setObjectName(resection ? QStringLiteral("frmTrigHatra3") : QStringLiteral("frmTrigElom"));
  setWindowTitle(resection ? QStringLiteral("Trigonometriai hátramteszés") : QStringLiteral("Trigonometriai előmetszés"));
  resize(620, 420);
  auto* lay = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(resection ? QStringLiteral("Álláspont:") : QStringLiteral("Meghatározandó pont:")));
  cmbChoice = new QComboBox;
  cmbChoice->setObjectName(resection ? QStringLiteral("cmbAP") : QStringLiteral("cmbMP"));
  top->addWidget(cmbChoice, 1);
  lay->addLayout(top);
  lvPnt = new QTreeWidget;
  lvPnt->setObjectName(QStringLiteral("lvPnt"));
  lvPnt->setRootIsDecorated(false);
  lvPnt->setHeaderLabels({QStringLiteral("Pontszám"), QStringLiteral("Jel"), QStringLiteral("Magasság"),
                          QStringLiteral("Tv"), QStringLiteral("dm"), QStringLiteral("M")});
  lvPnt->setToolTip(resection
                        ? QStringLiteral("Egy trigonometriai hátrametsző irány kizárásához kattintson duplán az irány sorára")
                        : QStringLiteral("Egy trigonometriai előmetsző irány kizárásához kattintson duplán az irány sorára"));
  lay->addWidget(lvPnt, 1);
  // The popup offers "Pont kivétele" with no action: a double click on the row excludes it.
  pmPnt = new QMenu(this);
  pmPnt->setObjectName(QStringLiteral("pmPnt"));
  pmPnt->addAction(QStringLiteral("Pont kivétele"))->setObjectName(QStringLiteral("mnuPontKivetele"));
  lvPnt->setContextMenuPolicy(Qt::CustomContextMenu);
  // The requested position is relative to the list's viewport, not to the widget with its header,
  // so the viewport has to do the mapping.
  connect(lvPnt, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmPnt->popup(lvPnt->viewport()->mapToGlobal(at)); });
  auto* g = new QGridLayout;
  edtMag = new QLineEdit;
  edtMag->setObjectName(QStringLiteral("edtMag"));
  edtMag->setReadOnly(true);
  edtOldMag = new QLineEdit;
  edtOldMag->setObjectName(QStringLiteral("edtOldMag"));
  edtOldMag->setReadOnly(true);
  edtOldMag->setToolTip(resection ? QStringLiteral("Koordinátajegyzékben tárolt magasság")
                                  : QStringLiteral("Koordináta jegyzékben tárolt magasság"));
  lblDiff = new QLabel;
  lblDiff->setObjectName(QStringLiteral("lblDiff"));
  lblDm = new QLabel;
  lblDm->setObjectName(QStringLiteral("lblDm"));
  lblMaxHiba = new QLabel;
  lblMaxHiba->setObjectName(QStringLiteral("lblMaxHiba"));
  lblInfo = new QLabel;
  lblInfo->setObjectName(QStringLiteral("lblInfo"));
  lblInfo->setWordWrap(true);
  g->addWidget(new QLabel(QStringLiteral("Számított magasság:")), 0, 0);
  g->addWidget(edtMag, 0, 1);
  g->addWidget(new QLabel(QStringLiteral("Tárolt magasság:")), 1, 0);
  g->addWidget(edtOldMag, 1, 1);
  g->addWidget(lblDiff, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Számított magasságok szélsőértékeinek különbsége:")), 2, 0);
  g->addWidget(lblDm, 2, 1);
  g->addWidget(new QLabel(QStringLiteral("Hibahatár:")), 3, 0);
  g->addWidget(lblMaxHiba, 3, 1);
  lay->addLayout(g);
  auto* b = new QHBoxLayout;
  b->addWidget(lblInfo, 1);
  btnOK = new QPushButton(QStringLiteral("OK"));
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnClose = new QPushButton(QStringLiteral("Bezár"));
  btnClose->setObjectName(QStringLiteral("btnClose"));
  b->addWidget(btnOK);
  b->addWidget(btnClose);
  lay->addLayout(b);
  connect(cmbChoice, &QComboBox::currentIndexChanged, this, [this] { ChoiceChange(); });
  connect(lvPnt, &QTreeWidget::itemDoubleClicked, this, [this] { lvPntDblClick(); });
  connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
}

// A dialog can receive several show events. The flag lets FormShow run once, since a second run
// would return to the first choice and discard the user's exclusions.
void TfrmTrigHatra3::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  if (!shown_) {
    shown_ = true;
    FormShow();
  }
}

// Adding the first item makes it current, which would call ChoiceChange while the box is still
// being filled. Signals stay blocked until the method returns, so the explicit call at the end is
// the only one. With nothing to offer, the method returns before it.
void TfrmTrigHatra3::FormShow() {
  QSignalBlocker block(cmbChoice);
  cmbChoice->clear();
  stations_.clear();
  if (resection_) {
    // Box entries and stations_ run in parallel. With stations {3, 7}, entry 1 shows the name of
    // Ap[7], and choosing it leads back to station index 7. Inserting or sorting entries in the
    // box alone would break this.
    stations_ = TrigResectionStations(env_);
    for (int32_t i : stations_) cmbChoice->addItem(Q(env_.Jkv.Ap[i].Psz));
    if (stations_.empty()) {
      MsgError("Nincs elegendő mérés a trigonometriai hátrametszés számításhoz");
      return;
    }
  } else {
    for (const std::string& p : TrigIntersectionPoints(env_)) cmbChoice->addItem(Q(p));
    if (cmbChoice->count() == 0) return;
  }
  cmbChoice->setCurrentIndex(0);
  ChoiceChange();
}

// Gives the point name of the choice, or an empty string when nothing is chosen. A resection reads
// it from the station record through stations_; an intersection has no such index and uses the
// entry's text.
std::string TfrmTrigHatra3::Chosen() const {
  const int i = cmbChoice->currentIndex();
  if (i < 0) return {};
  return resection_ ? env_.Jkv.Ap[stations_[static_cast<size_t>(i)]].Psz : cmbChoice->currentText().toStdString();
}

// Replaces Dirs as a whole, so exclusions made for the previous choice are not carried over. oldZ_
// must be set before ComputeMean, which subtracts the mean from it.
void TfrmTrigHatra3::ChoiceChange() {
  const int i = cmbChoice->currentIndex();
  if (i < 0) return;
  lblInfo->setText(QStringLiteral("Keresés..."));
  TKoord p;
  oldZ_ = env_.Koord.FindPointVet(Chosen(), env_.Vetulet, p) ? p.Z : 0;
  edtOldMag->setText(Q(RealToText(0, env_.Opt.Maxtiz, oldZ_)));
  // A resection is looked up by station index, an intersection by point name.
  Dirs = resection_ ? TrigResectionDirs(env_, stations_[static_cast<size_t>(i)]) : TrigIntersectionDirs(env_, Chosen());
  lblInfo->clear();
  ComputeMean();
}

// Must run after every change to Dirs, because the figures, the state of OK and the rows all
// follow from it.
void TfrmTrigHatra3::ComputeMean() {
  const TTrigMean m = TrigMean(Dirs);
  // Nothing to store: the window says why, and shows no figures of an earlier choice.
  btnOK->setEnabled(m.ok);
  lblInfo->setText(Q(m.Why));
  lblInfo->setStyleSheet(m.ok ? QString() : QStringLiteral("color: #b00000"));
  if (!m.ok) {
    Mean = m;
    edtMag->clear();
    lblDiff->clear();
    lblMaxHiba->clear();
    lblDm->clear();
  } else {
    Mean = m;
    const int d = env_.Opt.Maxtiz;
    edtMag->setText(Q(RealToText(0, d, m.Mean)));
    // Stored minus computed: a stored 152.30 against a computed 152.25 gives 0.05, so a positive
    // figure means the stored height is the larger.
    lblDiff->setText(Q(RealToText(0, d, oldZ_ - m.Mean)));
    lblMaxHiba->setText(Q(RealToText(0, d, m.Limit)));
    lblDm->setText(Q(RealToText(0, d, m.Spread)));
    QFont f = lblDm->font();
    // Weight and colour are set both ways, because the label keeps its style and would otherwise
    // stay red after an exclusion brings the spread back within the limit.
    f.setBold(m.OverLimit);
    lblDm->setFont(f);
    lblDm->setStyleSheet(m.OverLimit ? QStringLiteral("color: red") : QString());
  }
  ShowDirections();
}

// Rows are created in the order of Dirs, and lvPntDblClick relies on that to use a row number as
// an index. Sorting the view would break the link.
void TfrmTrigHatra3::ShowDirections() {
  lvPnt->clear();
  const int d = env_.Opt.Maxtiz;
  for (const TTrigDir& r : Dirs) {
    auto* it = new QTreeWidgetItem(lvPnt);
    it->setIcon(0, Mark(r.Included));
    it->setText(0, Q(r.Psz));
    it->setText(1, Q(r.Jel));
    it->setText(2, Q(RealToText(0, d, r.Z)));
    it->setText(3, Q(RealToText(0, d, r.Tv)));
    it->setText(4, r.dm == kJkvNoValue ? QStringLiteral("---") : Q(RealToText(0, d, r.dm)));
    // Exclusion is tested first, so an excluded direction shows "kizárt" whether or not it has a
    // height; "---" is left for an included one without a value.
    it->setText(5, !r.Included ? QStringLiteral("kizárt")
                               : (r.M == kJkvNoValue ? QStringLiteral("---") : Q(RealToText(0, d, r.M))));
  }
}

void TfrmTrigHatra3::lvPntDblClick() {
  QTreeWidgetItem* it = lvPnt->currentItem();
  if (!it) return;
  const int row = lvPnt->indexOfTopLevelItem(it);
  if (row < 0 || row >= static_cast<int>(Dirs.size())) return;
  // A direction without a height difference is not offered for the height.
  if (!ToggleTrigDir(Dirs[static_cast<size_t>(row)])) return;
  // This clears the list and deletes the clicked item, so the item pointer must not be used
  // afterwards. The row number taken earlier restores the selection, and another double click acts
  // on the same direction.
  ComputeMean();
  if (row < lvPnt->topLevelItemCount()) lvPnt->setCurrentItem(lvPnt->topLevelItem(row));
}

// Averages the current Dirs again instead of reading Mean. The dialog stays open after storing, so
// another choice can follow.
void TfrmTrigHatra3::btnOKClick() {
  if (cmbChoice->currentIndex() < 0) return;
  const TTrigMean m = TrigMean(Dirs);
  if (!m.ok) {  // the window says why already; OK stores nothing
    lblInfo->setText(Q(m.Why));
    return;
  }
  StoreTrigHeight(env_, resection_, Chosen(), Dirs, m);
}

void ExecuteTrigHatra3(QWidget* parent) {
  TfrmTrigHatra3 frm(GlobalTajPolEnv(), parent ? parent : ActiveParent());
  frm.exec();
}

// Runs the same dialog through the subclass that passes false for resection.
void ExecuteTrigElom(QWidget* parent) {
  TfrmTrigElom frm(GlobalTajPolEnv(), parent ? parent : ActiveParent());
  frm.exec();
}

}  // namespace kv
