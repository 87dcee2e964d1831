/*
 * Runs a modal window that turns one station's directions into another's on a private copy of the
 * record. Choosing either station refills at least the first list; a drop ends in PairRows, which
 * writes the difference into the row, and ComputeDifferences makes from the ticked rows the spread
 * and mean that tbiTurnClick checks before it rotates. Combo boxes count from 0 but the record's
 * stations and observations from 1, so the code shifts by one between them. Report lines gather
 * over several merges and reach the log through tbiOKClick, which also decides whether the
 * caller's record changes.
 */
#include "ui/tfrmosszeforgat.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cstdio>
#include <unordered_set>

#include "common/angutils.h"
#include "common/datetime.h"
#include "common/uiport.h"
#include "core/naplo.h"
#include "core/options.h"

namespace kv {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

constexpr int kObsRole = Qt::UserRole;         // the row's observation
constexpr int kPairRole = Qt::UserRole + 1;    // the paired second-set observation (first list)

// Three decimals are forced, so a height of 1.5 reads "h= 1.500".
std::string HText(const TJkvAp& ap) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "h= %0.3f", ap.H);
  return buf;
}

// The first list: takes drops from the other list and pairs the row under the drop point.
class DropList : public QTreeWidget {
 public:
  DropList(QWidget* parent, TfrmOsszeforgat* owner) : QTreeWidget(parent), owner_(owner) {
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DropOnly);
  }

 protected:
  // A drag from another program has a null source, so the cast fails and it is refused; the second
  // test refuses rows dragged within this same list.
  bool FromList(QDropEvent* e) const { return qobject_cast<QTreeWidget*>(e->source()) != nullptr && e->source() != this; }
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (FromList(e)) e->acceptProposedAction(); else e->ignore();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (FromList(e)) e->acceptProposedAction(); else e->ignore();
  }
  void dropEvent(QDropEvent* e) override {
    if (!FromList(e)) return e->ignore();
    auto* src = qobject_cast<QTreeWidget*>(e->source());
    QTreeWidgetItem* target = itemAt(e->position().toPoint());
    // The drag's data is not decoded: the source list's current item stands for the dragged row. A
    // drop below the last row finds no target and pairs nothing.
    QTreeWidgetItem* dragged = src->currentItem();
    if (target && dragged) owner_->PairRows(indexOfTopLevelItem(target), src->indexOfTopLevelItem(dragged));
    e->setDropAction(Qt::IgnoreAction);  // nothing moves between the lists
    e->accept();
  }

 private:
  TfrmOsszeforgat* owner_;
};

}  // namespace

TfrmOsszeforgat::TfrmOsszeforgat(QWidget* parent) : QDialog(parent) {
  setObjectName("frmOsszeforgat");
  setWindowTitle("Iránysorozatok összeforgatása");
  resize(820, 480);
  auto* layout = new QVBoxLayout(this);
  auto* tb = new QToolBar(this);
  tb->setObjectName("tbOsszeforgat");
  layout->addWidget(tb);
  tb->addWidget(new QLabel("1. álláspont: ", this));
  cmbAp1 = new QComboBox(this);
  cmbAp1->setObjectName("cmbAp1");
  cmbAp1->setToolTip("Válassza ki az 1. álláspontot");
  cmbAp1->setMinimumContentsLength(12);
  tb->addWidget(cmbAp1);
  tblAp1h = new QLabel("h=", this);
  tblAp1h->setObjectName("tblAp1h");
  tb->addWidget(tblAp1h);
  tb->addSeparator();
  tbiFindAp2 = tb->addAction("2. álláspont:");
  tbiFindAp2->setObjectName("tbiFindAp2");
  tbiFindAp2->setToolTip("2. álláspont keresése");
  cmbAp2 = new QComboBox(this);
  cmbAp2->setObjectName("cmbAp2");
  cmbAp2->setToolTip("Válassza ki az 1. álláspontba forgatandó álláspontot");
  cmbAp2->setMinimumContentsLength(12);
  tb->addWidget(cmbAp2);
  tblAp2h = new QLabel("h=", this);
  tblAp2h->setObjectName("tblAp2h");
  tb->addWidget(tblAp2h);

  auto* lists = new QHBoxLayout;
  auto* g1 = new QGroupBox(" 1. iránysorozat ", this);
  auto* g1l = new QVBoxLayout(g1);
  // The group box is the Qt parent and deletes the list, while the window is passed separately so
  // that a drop can call PairRows on it.
  lstMp1 = new DropList(g1, this);
  lstMp1->setObjectName("lstMp1");
  lstMp1->setHeaderLabels({"Pontszám", "Irány 1.", "Irány 2.", "Eltérés"});
  lstMp1->setRootIsDecorated(false);
  lstMp1->setToolTip("Az irányok egymáshoz rendeléséhez húzza ide a másik listáról a megfelelő elemeket.");
  g1l->addWidget(lstMp1);
  auto* g2 = new QGroupBox(" 2. iránysorozat ", this);
  auto* g2l = new QVBoxLayout(g2);
  lstMp2 = new QTreeWidget(g2);
  lstMp2->setObjectName("lstMp2");
  lstMp2->setHeaderLabels({"Pontszám", "Irány 2."});
  lstMp2->setRootIsDecorated(false);
  lstMp2->setDragEnabled(true);
  lstMp2->setDragDropMode(QAbstractItemView::DragOnly);
  lstMp2->setToolTip(
      "A két irány egymáshoz rendeléséhez húzza a lista megfelelő elemeit a jobboldali lista megfelelő elemeire.");
  g2l->addWidget(lstMp2);
  lists->addWidget(g1, 3);
  lists->addWidget(g2, 2);
  layout->addLayout(lists, 1);

  auto* bottom = new QToolBar(this);
  bottom->setObjectName("tbOsszeforgatAlso");
  bottom->addWidget(new QLabel("Legnagyobb eltérés: ", this));
  tbeMax = new QLineEdit(this);
  tbeMax->setObjectName("tbeMax");
  tbeMax->setReadOnly(true);
  tbeMax->setToolTip("A legnagyobb és a legkisebb irányeltérés különbsége");
  bottom->addWidget(tbeMax);
  bottom->addWidget(new QLabel("Középérték:", this));
  tbeAvg = new QLineEdit(this);
  tbeAvg->setObjectName("tbeAvg");
  tbeAvg->setReadOnly(true);
  tbeAvg->setToolTip("Irányeltérések középértéke");
  bottom->addWidget(tbeAvg);
  bottom->addSeparator();
  tbiTurn = bottom->addAction("Összeforgatás");
  tbiTurn->setObjectName("tbiTurn");
  tbiTurn->setToolTip("Összeforgatja a két iránysorozatot");
  tbiOK = bottom->addAction("OK");
  tbiOK->setObjectName("tbiOK");
  tbiOK->setToolTip("Menti a mérési jegyzőkönyv módosításait és kilép");
  tbiClose = bottom->addAction("Kilépés");
  tbiClose->setObjectName("tbiClose");
  tbiClose->setToolTip("Kilépés a mérési jegyzőkönyv módosítása nélkül");
  layout->addWidget(bottom);

  // activated fires on the user's choice but not on setCurrentIndex, so code that selects a
  // station must call the change handler itself.
  connect(cmbAp1, &QComboBox::activated, this, [this] { cmbAp1Change(); });
  connect(cmbAp2, &QComboBox::activated, this, [this] { cmbAp2Change(); });
  connect(tbiFindAp2, &QAction::triggered, this, [this] { tbiFindAp2Click(); });
  connect(tbiTurn, &QAction::triggered, this, [this] { tbiTurnClick(); });
  connect(tbiOK, &QAction::triggered, this, [this] { tbiOKClick(); });
  connect(tbiClose, &QAction::triggered, this, [this] { tbiCloseClick(); });
  // A click (which may toggle a check box) recomputes the statistics.
  connect(lstMp1, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int col) {
    // The check box lives in column 0; text changes in the other columns leave the statistics
    // alone.
    if (col == 0) ComputeDifferences();
  });
}

void TfrmOsszeforgat::showEvent(QShowEvent* e) {
  // The lists are filled on show, not in the constructor, because MergeDirectionSets copies the
  // record in after constructing the window.
  FormShow();
  QDialog::showEvent(e);
}

// Reloads the window from WorkRec, at first show and again after each merge, when the stations may
// have changed. With fewer than two stations the combo boxes and lists stay empty.
void TfrmOsszeforgat::FormShow() {
  DiffComputed = false;
  cmbAp1->clear();
  cmbAp2->clear();
  lstMp1->clear();
  lstMp2->clear();
  if (WorkRec.ApCount > 1) {
    // Both combo boxes get the stations in the same order, so index i - 1 means station i in
    // either; tbiFindAp2Click compares their indexes on that basis.
    for (int32_t i = 1; i <= WorkRec.ApCount; ++i) {
      cmbAp1->addItem(Q(WorkRec.Ap[i].Psz));
      cmbAp2->addItem(Q(WorkRec.Ap[i].Psz));
    }
    cmbAp1->setCurrentIndex(0);
    cmbAp2->setCurrentIndex(1);
    cmbAp2Change();  // fills both lists
  }
}

// Lists the observations of one station whose Apt is not 0. Each row keeps its index into
// WorkRec.Mp, since skipped observations make row numbers and record indexes differ.
void TfrmOsszeforgat::FillList(QTreeWidget* list, int station, bool first) {
  const QSignalBlocker block(list);
  list->clear();
  // An empty combo box has index -1, which arrives here as station 0 and leaves the list cleared.
  if (station < 1 || station > WorkRec.ApCount) return;
  QList<QTreeWidgetItem*> items;
  for (int32_t j = 1; j <= WorkRec.MpCount; ++j) {
    const TJkvMp& mp = WorkRec.Mp[j];
    if (mp.Ap != station || mp.Apt == 0) continue;
    auto* it = new QTreeWidgetItem;
    it->setText(0, Q(mp.Psz));
    it->setText(1, Q(FormatAngleDms(Options.Maxang, mp.L)));
    it->setData(0, kObsRole, j);
    if (first) {
      it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
      // Setting a check state is what makes the box appear; the row starts unticked and so stays
      // out of the statistics until it is paired.
      it->setCheckState(0, Qt::Unchecked);
      it->setData(0, kPairRole, 0);
    }
    items.push_back(it);
  }
  list->addTopLevelItems(items);
}

void TfrmOsszeforgat::cmbAp1Change() {
  const int s1 = cmbAp1->currentIndex() + 1;
  FillList(lstMp1, s1, true);
  tblAp1h->setText(s1 >= 1 && s1 <= WorkRec.ApCount ? Q(HText(WorkRec.Ap[s1])) : QString("h="));
  // Refilling the list has dropped the pairs, so the old result must not let tbiTurnClick through.
  DiffComputed = false;
  tbeMax->clear();
  tbeAvg->clear();
}

void TfrmOsszeforgat::cmbAp2Change() {
  const int s2 = cmbAp2->currentIndex() + 1;
  FillList(lstMp2, s2, false);
  tblAp2h->setText(s2 >= 1 && s2 <= WorkRec.ApCount ? Q(HText(WorkRec.Ap[s2])) : QString("h="));
  // The pairs in the first list refer to the previous second station, so that list is rebuilt and
  // the statistics are reset too.
  cmbAp1Change();
}

// Puts the second direction and its difference from the first into row1 and ticks it. Pairing a
// row again overwrites its earlier partner; a row number outside either list does nothing.
void TfrmOsszeforgat::PairRows(int row1, int row2) {
  QTreeWidgetItem* a = lstMp1->topLevelItem(row1);
  QTreeWidgetItem* b = lstMp2->topLevelItem(row2);
  if (!a || !b) return;
  const int j1 = a->data(0, kObsRole).toInt();
  const int j2 = b->data(0, kObsRole).toInt();
  const double l1 = WorkRec.Mp[j1].L;
  const double l2 = WorkRec.Mp[j2].L;
  {
    // Setting the pair data and the tick would each emit itemChanged for column 0 and recompute
    // halfway through; blocked, the row is completed first and ComputeDifferences runs once below.
    const QSignalBlocker block(lstMp1);
    a->setText(2, Q(FormatAngleDms(Options.Maxang, l2)));
    a->setText(3, Q(FormatAngleDms(Options.Maxang, DirectionDifference(l1, l2))));
    a->setData(0, kPairRole, j2);
    a->setCheckState(0, Qt::Checked);
  }
  ComputeDifferences();
}

void TfrmOsszeforgat::ComputeDifferences() {
  // The differences as shown: each is read back from its text, so it carries only the shown
  // second decimals.
  std::vector<double> diffs;
  for (int r = 0; r < lstMp1->topLevelItemCount(); ++r) {
    const QTreeWidgetItem* it = lstMp1->topLevelItem(r);
    // A row ticked by hand but not paired has no difference text and adds nothing.
    if (it->checkState(0) == Qt::Checked && !it->text(3).isEmpty()) diffs.push_back(ParseAngleDms(S(it->text(3))));
  }
  stats_ = MergeStatistics(diffs);
  // This flag opens the way for tbiTurnClick; when no statistics come out, both fields show "hiba"
  // and merging stays barred.
  DiffComputed = stats_.Computed;
  if (!DiffComputed) {
    tbeMax->setText("hiba");
    tbeAvg->setText("hiba");
    return;
  }
  tbeMax->setText(Q(FormatAngleDms(Options.Maxang, stats_.Spread())));
  tbeAvg->setText(Q(FormatAngleDms(Options.Maxang, stats_.Mean)));
}

// Looks for another station with the same number as the first and selects it as the second. With
// stations A, B, A and the first at index 0, index 1 differs in text and index 2 is chosen.
void TfrmOsszeforgat::tbiFindAp2Click() {
  const int i1 = cmbAp1->currentIndex();
  const QString text = cmbAp1->currentText();
  for (int i = 0; i < cmbAp2->count(); ++i) {
    if (i != i1 && cmbAp2->itemText(i) == text) {
      cmbAp2->setCurrentIndex(i);
      cmbAp2Change();
      return;
    }
  }
  char buf[160];
  std::snprintf(buf, sizeof buf, "Nincs több ilyen pontszámú álláspont: %s", S(text).c_str());
  MsgInfo(buf);
}

// Merges the second station into the first once the stations differ, the differences are computed
// and their spread is within kMergeLimitDeg. All of these tests, and the question below, come
// before any change to WorkRec or the report.
void TfrmOsszeforgat::tbiTurnClick() {
  const int s1 = cmbAp1->currentIndex() + 1;
  const int s2 = cmbAp2->currentIndex() + 1;
  // With empty combo boxes both numbers are 0, so this test also stops a merge when there are no
  // stations to choose from.
  if (s1 == s2 || s1 < 1 || s2 < 1 || s1 > WorkRec.ApCount || s2 > WorkRec.ApCount) {
    MsgError("Azonos álláspontok. Válasszon másikat!");
    return;
  }
  if (!DiffComputed) {
    MsgError("Nincs számítva az eltérés a két iránysorozat között");
    return;
  }
  if (stats_.Spread() > kMergeLimitDeg) {
    MsgError(kMergeLimitMessage);
    return;
  }
  int checked = 0;
  std::unordered_set<std::string> paired;
  std::vector<TMergeReportRow> rows;
  for (int r = 0; r < lstMp1->topLevelItemCount(); ++r) {
    const QTreeWidgetItem* it = lstMp1->topLevelItem(r);
    if (it->checkState(0) == Qt::Checked) {
      ++checked;
      paired.insert(S(it->text(0)));
    }
    // The report receives unticked rows as well, while the rotation gets just the point numbers of
    // the ticked ones.
    rows.push_back({S(it->text(0)), S(it->text(1)), S(it->text(2)), S(it->text(3))});
  }
  // One common direction between differently numbered stations leaves no second direction to check
  // the match, so the user has to confirm.
  if (checked == 1 && WorkRec.Ap[s1].Psz != WorkRec.Ap[s2].Psz &&
      !MsgQuestion("Csak egy közös irány van és az álláspontok pontszáma sem egyezik meg. "
                   "Folytatja az iránysorozatok összeforgatását?"))
    return;
  // The report must be built before the rotation and the reload, because it uses both stations as
  // they were and the texts still on screen.
  for (std::string& line :
       MergeReportLines(Now(), WorkRec.Ap[s1], WorkRec.Ap[s2], rows, S(tbeMax->text()), S(tbeAvg->text())))
    pendingReport_.push_back(std::move(line));
  // The mean comes from stats_, not from the formatted field. FormShow then clears DiffComputed,
  // so the next merge needs new pairs.
  const int merged = RotateIntoStation(WorkRec, s1, s2, paired, stats_.Mean);
  FormShow();
  // The returned number is used as a 1-based station: 3 selects index 2. The range test covers a
  // reload that left the combo box empty or shorter.
  if (merged >= 1 && merged <= cmbAp1->count()) {
    cmbAp1->setCurrentIndex(merged - 1);
    cmbAp1Change();
  }
  ++MergeCount;
}

void TfrmOsszeforgat::tbiOKClick() {
  // OK without a merge still closes the window, but counts as no change: nothing is logged and the
  // caller's record is left alone.
  MergeAccepted = MergeCount > 0;
  if (MergeAccepted) Naplo().AddLines(npApt, pendingReport_);
  pendingReport_.clear();
  accept();
}

void TfrmOsszeforgat::tbiCloseClick() {
  MergeAccepted = false;
  pendingReport_.clear();
  reject();
}

// Works on a copy, so leaving by any way other than OK after a merge keeps rec as it was;
// MergeAccepted starts false, which covers closing the window by its frame.
bool TfrmOsszeforgat::MergeDirectionSets(TJkv& rec, QWidget* parent) {
  TfrmOsszeforgat dlg(parent);
  // Must come before exec, as showing the window reads WorkRec.
  dlg.WorkRec = rec;
  dlg.exec();
  if (!dlg.MergeAccepted) return false;
  rec = dlg.WorkRec;
  return true;
}

}  // namespace kv
