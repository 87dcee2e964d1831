/*
 * Keeps point names in two sorted vectors, all_ and chk_, and runs the identity check on those in
 * chk_. The vectors are the data, and the list views show text copies that Refresh rebuilds, so a
 * row number in a view is also the index in its vector. Each arrow button turns rows into a list
 * of indexes, lets Move carry the names across and then calls Refresh. OK hands both vectors and
 * the limit's text to CoordIdentityReport and shows the error or the report it returns.
 */
#include "ui/tfrmkoordaz.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>

#include "adjust/vizsgal.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/myinfolist.h"

namespace kv {

namespace {

QStringList ToList(const std::vector<std::string>& v) {
  QStringList l;
  l.reserve(static_cast<qsizetype>(v.size()));
  for (const std::string& s : v) l << QString::fromStdString(s);
  return l;
}

}  // namespace

TfrmKoordAz::TfrmKoordAz(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Koordináta azonosság vizsgálat");
  setObjectName("frmKoordAz");
  auto* top = new QVBoxLayout(this);
  auto* pick = new QGroupBox(" Vizsgálandó pontok kiválasztása ", this);
  auto* grid = new QGridLayout(pick);
  grid->addWidget(new QLabel("Tárolt pontok:", pick), 0, 0);
  grid->addWidget(new QLabel("Vizsgálandó:", pick), 0, 2);
  lstAll = new QListView(pick);
  lstChk = new QListView(pick);
  for (QListView* v : {lstAll, lstChk}) {
    v->setSelectionMode(QAbstractItemView::ExtendedSelection);
    v->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->setUniformItemSizes(true);  // 10^5 rows stay fast
  }
  allModel = new QStringListModel(this);
  chkModel = new QStringListModel(this);
  lstAll->setModel(allModel);
  lstChk->setModel(chkModel);
  grid->addWidget(lstAll, 1, 0);
  grid->addWidget(lstChk, 1, 2);
  auto* buttons = new QVBoxLayout;
  // Buttons appear in the column in the order of the calls below. The hint becomes the tooltip,
  // and the slot is a member function taking no arguments.
  auto button = [&](const char* name, const char* text, const char* hint, void (TfrmKoordAz::*slot)()) {
    auto* b = new QPushButton(text, pick);
    b->setObjectName(name);
    b->setToolTip(hint);
    connect(b, &QPushButton::clicked, this, slot);
    buttons->addWidget(b);
  };
  buttons->addStretch();
  button("btnAddSel", ">", "Kijelöltet hozzáad", &TfrmKoordAz::btnAddSelClick);
  button("btnAddAll", ">>", "Mindent hozzáad", &TfrmKoordAz::btnAddAllClick);
  button("btnRemAll", "<<", "Mindent eltávolít", &TfrmKoordAz::btnRemAllClick);
  button("btnRemSel", "<", "Kijelöltet eltávolít", &TfrmKoordAz::btnRemSelClick);
  buttons->addStretch();
  grid->addLayout(buttons, 1, 1);
  top->addWidget(pick);
  auto* lim = new QGroupBox(" Hibahatár megadása ", this);
  auto* limRow = new QHBoxLayout(lim);
  limRow->addWidget(new QLabel("Hibahatár:", lim));
  edtLim = new QLineEdit("0.05", lim);
  edtLim->setObjectName("edtLim");
  limRow->addWidget(edtLim);
  limRow->addWidget(new QLabel("m", lim));
  limRow->addStretch();
  top->addWidget(lim);
  pbChk = new QProgressBar(this);
  pbChk->setObjectName("pbChk");
  pbChk->setValue(0);
  top->addWidget(pbChk);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  btnOk = new QPushButton("OK", this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  btnCanel = new QPushButton("Bezár", this);
  btnCanel->setObjectName("btnCanel");
  connect(btnOk, &QPushButton::clicked, this, &TfrmKoordAz::btnOkClick);
  connect(btnCanel, &QPushButton::clicked, this, &QDialog::reject);
  bottom->addWidget(btnOk);
  bottom->addWidget(btnCanel);
  top->addLayout(bottom);
  // The window takes the size its layout asks for and the user cannot resize it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // The names are read once, here. This first sort sets up the order that Move then keeps in both
  // vectors.
  KoordList.GetPointNamesVet(all_, Munkater.Vetulet);
  std::sort(all_.begin(), all_.end());
  Refresh();
}

// The dialog lives only for this call, so every opening reads the point list again.
void TfrmKoordAz::CheckCoordIdentity(QWidget* parent) {
  TfrmKoordAz w(parent);
  w.exec();
}

// Must follow every change of all_ or chk_, otherwise the rows in the views stand for other names
// than the vectors hold. Replacing the list resets the model, which also drops the selection.
void TfrmKoordAz::Refresh() {
  allModel->setStringList(ToList(all_));
  chkModel->setStringList(ToList(chk_));
}

// Qt gives the selected rows in no promised order, so they are sorted to ascending here.
std::vector<int> TfrmKoordAz::Selected(QListView* view) const {
  std::vector<int> rows;
  for (const QModelIndex& i : view->selectionModel()->selectedRows()) rows.push_back(i.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

// Selects just the given rows of one list, left being the stored points. Select only adds to what
// is there, so the old selection has to be cleared first.
void TfrmKoordAz::SelectAll(bool left, const std::vector<int>& rows) {
  QListView* v = left ? lstAll : lstChk;
  v->clearSelection();
  for (int r : rows) v->selectionModel()->select(v->model()->index(r, 0), QItemSelectionModel::Select);
}

// Rows become flags first, so a duplicate row counts once and one out of range is ignored. With
// from = A, B, C, D and rows 1 and 3, B and D go over and A, C stay. The two vectors must be
// different objects.
void TfrmKoordAz::Move(std::vector<std::string>& from, std::vector<std::string>& to, const std::vector<int>& rows) {
  std::vector<bool> moved(from.size(), false);
  for (int r : rows)
    if (r >= 0 && static_cast<size_t>(r) < from.size()) moved[static_cast<size_t>(r)] = true;
  std::vector<std::string> keep;
  keep.reserve(from.size());
  // One pass in the old order leaves keep sorted without another sort. Only the receiving vector
  // needs sorting, since the moved names are appended at its end.
  for (size_t k = 0; k < from.size(); ++k) (moved[k] ? to : keep).push_back(std::move(from[k]));
  from = std::move(keep);
  std::sort(to.begin(), to.end());
}

void TfrmKoordAz::btnAddSelClick() {
  Move(all_, chk_, Selected(lstAll));
  Refresh();
}

void TfrmKoordAz::btnAddAllClick() {
  std::vector<int> rows(all_.size());
  for (size_t k = 0; k < rows.size(); ++k) rows[k] = static_cast<int>(k);
  Move(all_, chk_, rows);
  Refresh();
}

void TfrmKoordAz::btnRemAllClick() {
  std::vector<int> rows(chk_.size());
  for (size_t k = 0; k < rows.size(); ++k) rows[k] = static_cast<int>(k);
  Move(chk_, all_, rows);
  Refresh();
}

void TfrmKoordAz::btnRemSelClick() {
  Move(chk_, all_, Selected(lstChk));
  Refresh();
}

void TfrmKoordAz::btnOkClick() {
  TVizsgalEnv env = GlobalVizsgalEnv();
  // The bar ends at the last index of chk_: five points give 4, and an empty list gives 0 instead
  // of -1.
  pbChk->setMaximum(std::max<int>(static_cast<int>(chk_.size()) - 1, 0));
  // all_ holds only the points left on the other side, so the two lists passed never share an
  // entry. The limit goes over as text, and a failure comes back in r.Error.
  const TIdentityResult r = CoordIdentityReport(env, chk_, all_, edtLim->text().trimmed().toStdString(),
                                                [this](int k) { pbChk->setValue(k); });
  if (!r.Error.empty()) {
    MsgError(r.Error);
    return;
  }
  ShowInfoList(r.Report.Lines, kCheckCaption, r.Report.Header, r.Report.Info);
  pbChk->setValue(0);
}

}  // namespace kv
