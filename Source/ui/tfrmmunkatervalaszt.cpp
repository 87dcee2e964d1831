/*
 * Lists the workspaces of the projects folder in a sortable table and returns the one the user
 * picks. Execute and PickWorkspace set the mode and reset chosen_ and ok_, then exec() triggers
 * showEvent, which fills, sorts and sizes the list; the button handlers leave their result in
 * chosen_ and ok_. Each tree item carries an index into rows_, which ties the sorted view to the
 * unsorted data. The chooser does not open, delete or archive anything itself: the mode changes
 * the look of the OK button and a few checks, and the caller acts on the returned name.
 */
#include "ui/tfrmmunkatervalaszt.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QPointer>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "common/uiport.h"
#include "core/mainwindowhooks.h"
#include "core/options.h"
#include "ui/columnwidths.h"
#include "ui/filedialogs.h"
#include "ui/qtuiport.h"
#include "ui/tfrmmunkater.h"

namespace kv {

TfrmMunkaterValaszt::TfrmMunkaterValaszt(QWidget* parent) : QDialog(parent) {
  setObjectName("frmMunkaterValaszt");
  setWindowTitle("Munkaterület választás");
  toolbar = new QToolBar(this);
  toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  btnNew = toolbar->addAction(style()->standardIcon(QStyle::SP_FileDialogNewFolder), "Új");
  btnNew->setObjectName("btnNew");
  btnNew->setShortcut(QKeySequence(Qt::Key_F2));
  btnNew->setToolTip("Új munkaterület létrehozása");
  btnOK = toolbar->addAction("Megnyitás");
  btnOK->setObjectName("btnOK");
  btnCancel = toolbar->addAction(style()->standardIcon(QStyle::SP_DialogCancelButton), "Mégsem");
  btnCancel->setObjectName("btnCancel");
  btnCancel->setShortcut(QKeySequence(Qt::Key_Escape));

  lvMunkater = new QTreeWidget(this);
  lvMunkater->setObjectName("lvMunkater");
  lvMunkater->setRootIsDecorated(false);
  lvMunkater->setUniformRowHeights(true);
  lvMunkater->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvMunkater->setSelectionMode(QAbstractItemView::SingleSelection);
  lvMunkater->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvMunkater->setHeaderLabels({"Név", "Munkaszám", "Vetület", "Alapszint", "Dátum"});
  lvMunkater->header()->setSectionsClickable(true);
  lvMunkater->header()->setSortIndicatorShown(true);
  lvMunkater->header()->setStretchLastSection(true);
  widths_ = new TColumnWidths(lvMunkater->header(), "MunkaterValaszt");
  sbMunkater = new QStatusBar(this);
  sbMunkater->setObjectName("sbMunkater");
  sbMunkater->setSizeGripEnabled(false);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(toolbar);
  layout->addWidget(lvMunkater);
  layout->addWidget(sbMunkater);
  resize(560, 360);

  connect(btnNew, &QAction::triggered, this, &TfrmMunkaterValaszt::btnNewClick);
  connect(btnOK, &QAction::triggered, this, &TfrmMunkaterValaszt::btnOKClick);
  connect(btnCancel, &QAction::triggered, this, &TfrmMunkaterValaszt::btnCancelClick);
  connect(lvMunkater, &QTreeWidget::itemDoubleClicked, this, [this] { btnOKClick(); });
  connect(lvMunkater, &QTreeWidget::itemSelectionChanged, this, &TfrmMunkaterValaszt::lvMunkaterClick);
  connect(lvMunkater->header(), &QHeaderView::sectionClicked, this, &TfrmMunkaterValaszt::lvMunkaterColumnClick);
  // The close box is Cancel.
  connect(this, &QDialog::rejected, this, [this] { ok_ = false; });
}

// Text, tip, shortcut and icon are all replaced on each call because the same dialog is reused for
// different modes. A mode other than delete or archive gets the look of opening.
void TfrmMunkaterValaszt::SetMode(uint8_t mode) {
  mode_ = mode;
  switch (mode) {
    case kMunkaterDelete:
      btnOK->setText("Törlés");
      btnOK->setToolTip("A kiválaszott munkaterület törlése");
      btnOK->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
      btnOK->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
      break;
    case kMunkaterArchive:
      btnOK->setText("Archiválás");
      btnOK->setToolTip("A kiválaszott munkaterület archiválása");
      btnOK->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
      btnOK->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
      break;
    default:
      btnOK->setText("Megnyitás");
      btnOK->setToolTip("A kiválaszott munkaterület megnyitása");
      btnOK->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
      btnOK->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
      break;
  }
}

// Name goes in as the row to preselect and is overwritten only after OK; on cancel it keeps the
// caller's value. ok_ and chosen_ are reset before exec() so that nothing is left over from an
// earlier use.
bool TfrmMunkaterValaszt::Execute(const std::string& Caption, std::string& Name, uint8_t Mode) {
  setWindowTitle(Q(Caption));
  preselect_ = Name;
  SetMode(Mode);
  chosen_.clear();
  ok_ = false;
  exec();
  if (!ok_) return false;
  Name = chosen_;
  return true;
}

// Unlike Execute, this overwrites Name on cancel too. An empty result can stand for "cancelled"
// because btnOKClick refuses to accept an empty choice.
void TfrmMunkaterValaszt::PickWorkspace(const std::string& Caption, uint8_t Mode, std::string& Name) {
  setWindowTitle(Q(Caption));
  preselect_.clear();
  SetMode(Mode);
  chosen_.clear();
  ok_ = false;
  exec();
  Name = ok_ ? chosen_ : std::string();
}

// The stored number is the index into rows_, not the visible position, so the lookup still holds
// after sorting. A null item or an index out of range gives an empty string.
std::string TfrmMunkaterValaszt::RowName(const QTreeWidgetItem* item) const {
  if (!item) return {};
  const int row = item->data(0, Qt::UserRole).toInt();
  return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)].Name : std::string();
}

// Reads the folder anew and replaces rows_ together with the items, as the indexes in the items
// are valid only for the rows_ they were made from. The rows come out in the order of
// ListWorkspaces, so callers run SortList afterwards.
void TfrmMunkaterValaszt::FillList() {
  lvMunkater->clear();
  rows_ = ListWorkspaces(Options.Projects);
  QTreeWidgetItem* select = nullptr;
  for (size_t i = 0; i < rows_.size(); ++i) {
    const TMunkaterItem& r = rows_[i];
    auto* item = new QTreeWidgetItem(lvMunkater, {Q(r.Nev), Q(r.Munkaszam), Q(r.Vetulet), Q(r.Alapszint), Q(r.Datum)});
    item->setData(0, Qt::UserRole, int(i));
    // The comparison uses Name, the value RowName returns, not the displayed Nev. A preselection
    // of "*" matches no row, and the first row is then selected.
    if (!select && preselect_ != "*" && r.Name == preselect_) select = item;
  }
  // On an empty list topLevelItem(0) is null, hence the second test.
  if (!select) select = lvMunkater->topLevelItem(0);
  if (select) {
    lvMunkater->setCurrentItem(select);
    lvMunkater->scrollToItem(select, QAbstractItemView::PositionAtTop);
  }
}

// Takes the items out, sorts the pointers and puts the same items back, so their stored indexes
// survive and rows_ stays untouched. The selected item is remembered first because taking items
// out of the tree loses the selection.
void TfrmMunkaterValaszt::SortList() {
  QTreeWidgetItem* selected = lvMunkater->selectedItems().isEmpty() ? nullptr : lvMunkater->selectedItems().first();
  std::vector<QTreeWidgetItem*> items;
  while (lvMunkater->topLevelItemCount() > 0) items.push_back(lvMunkater->takeTopLevelItem(0));
  const int col = sortColumn_;
  const bool asc = ascending_;
  // The sort is stable: rows that compare equal in the clicked column keep their previous order,
  // so sorting by name and then by projection leaves the names ordered within each projection.
  // Descending tests c > 0 instead of negating the ascending result, since equal rows must not
  // count as "before" each other.
  std::stable_sort(items.begin(), items.end(), [&](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    const int c = CompareMunkaterItems(rows_[size_t(a->data(0, Qt::UserRole).toInt())],
                                       rows_[size_t(b->data(0, Qt::UserRole).toInt())], col);
    return asc ? c < 0 : c > 0;
  });
  for (QTreeWidgetItem* item : items) lvMunkater->addTopLevelItem(item);
  if (selected) {
    lvMunkater->setCurrentItem(selected);
    lvMunkater->scrollToItem(selected);
  }
  lvMunkater->header()->setSortIndicator(col, asc ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Runs at each showing, so the list follows changes made in the folder since the last one. The
// widths are fitted only after filling, as they are computed from the texts of the items.
void TfrmMunkaterValaszt::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  chosen_.clear();
  FillList();
  SortList();
  for (int c = 0; c < lvMunkater->columnCount(); ++c) {
    QStringList texts;
    for (int i = 0; i < lvMunkater->topLevelItemCount(); ++i) texts << lvMunkater->topLevelItem(i)->text(c);
    widths_->Fit(c, texts);
  }
  lvMunkater->setFocus();
  if (QTreeWidgetItem* cur = lvMunkater->currentItem()) lvMunkater->scrollToItem(cur);
  // The workspace used last gets the focus mark.
  for (int i = 0; i < lvMunkater->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = lvMunkater->topLevelItem(i);
    if (RowName(item) == Options.LastMunkater) {
      lvMunkater->scrollToItem(item);
      // NoUpdate moves the current index without touching the selection. The preselected row thus
      // stays selected, and it is the selection that btnOKClick reads.
      lvMunkater->selectionModel()->setCurrentIndex(lvMunkater->indexFromItem(item), QItemSelectionModel::NoUpdate);
      break;
    }
  }
}

void TfrmMunkaterValaszt::btnOKClick() {
  const QList<QTreeWidgetItem*> sel = lvMunkater->selectedItems();
  if (!sel.isEmpty()) chosen_ = RowName(sel.first());
  if (chosen_.empty()) return;
  // A workspace another copy of the program has open is not opened twice: the user picks again.
  if (mode_ == kMunkaterOpen && WorkspaceHeldElsewhere(chosen_)) {
    MsgError(WorkspaceHeldMessage(chosen_));
    // Cleared so that a later OK with no row selected cannot fall back on the refused name.
    chosen_.clear();
    return;
  }
  ok_ = true;
  accept();
}

void TfrmMunkaterValaszt::btnCancelClick() {
  ok_ = false;
  reject();
}

void TfrmMunkaterValaszt::btnNewClick() {
  // The open workspace is written whole before the new one replaces it in memory.
  try {
    SaveWorkspaceData();
  } catch (const std::exception& e) {
    MsgError(e.what());
    return;
  }
  // Outside the open mode the chooser stays up after this, and the list is reloaded below so that
  // a new workspace shows in it.
  const bool created = frmMunkater().NewWorkspace();
  if (IMainWindowHooks* hooks = MainWindowHooks()) hooks->RedrawPlanView();
  // A chooser asked to open a workspace has done its work once the new one is open: it closes
  // as cancelled, so that the caller does not open the workspace a second time.
  if (created && mode_ == kMunkaterOpen) {
    ok_ = false;
    reject();
    return;
  }
  FillList();
  SortList();
}

void TfrmMunkaterValaszt::lvMunkaterClick() {
  const QList<QTreeWidgetItem*> sel = lvMunkater->selectedItems();
  if (!sel.isEmpty()) sbMunkater->showMessage(sel.first()->text(0));
}

// A click on the current sort column flips the direction; another column starts ascending. From
// the initial state, column 0 ascending, a click on 0 gives descending, and then a click on 2
// gives column 2 ascending.
void TfrmMunkaterValaszt::lvMunkaterColumnClick(int column) {
  if (column == sortColumn_) {
    ascending_ = !ascending_;
  } else {
    sortColumn_ = column;
    ascending_ = true;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  SortList();
  QApplication::restoreOverrideCursor();
}

TfrmMunkaterValaszt& frmMunkaterValaszt() {
  static QPointer<TfrmMunkaterValaszt> dlg;
  if (!dlg) dlg = new TfrmMunkaterValaszt(nullptr);
  return *dlg;
}

// The request must hold exactly a MunkaterValasztRequest, otherwise any_cast throws. After a
// cancel with preselection the answer still carries the requested name, so the caller has to look
// at ok and not at the name.
void RegisterWorkspaceDialogs(QtUiPort& port) {
  port.RegisterDialog(kDlgMunkaterValaszt, [](const std::any& request) -> std::any {
    const auto& r = std::any_cast<const MunkaterValasztRequest&>(request);
    MunkaterValasztAnswer a;
    if (r.preselect) {
      a.name = r.name;
      a.ok = frmMunkaterValaszt().Execute(r.caption, a.name, r.mode);
    } else {
      frmMunkaterValaszt().PickWorkspace(r.caption, r.mode, a.name);
      a.ok = !a.name.empty();
    }
    return a;
  });
  RegisterFileDialogs(port);
}

}  // namespace kv
