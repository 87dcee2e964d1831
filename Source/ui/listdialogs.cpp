/*
 * Both dialogs get the same frame from Build, then fill their list, run modally and return
 * positions in the caller's list instead of texts. A position is stored in each row when the list
 * is filled and read back when OK is pressed. Execute refills the rows and resets result_ on each
 * call, so one dialog object can be run repeatedly. The overloads for std::string lists only
 * convert and pass on.
 */
#include "ui/listdialogs.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/qtuiport.h"

namespace kv {

namespace {

// Each row keeps its position in the caller's list, whatever the view does with the rows.
constexpr int kPositionRole = Qt::UserRole + 1;

QStringList ToQt(const std::vector<std::string>& list) {
  QStringList out;
  out.reserve(static_cast<qsizetype>(list.size()));
  for (const auto& s : list) out.append(Q(s));
  return out;
}

// Creates the shared widgets and hands them back through the reference parameters, so the public
// members of either dialog are set before its constructor uses them. Cancel is connected here
// because it means the same in both; OK is left to the caller, as each dialog collects its result
// differently.
void Build(QDialog* dlg, QLabel*& title, QListWidget*& lv, QPushButton*& ok, QPushButton*& cancel) {
  dlg->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  title = new QLabel(dlg);
  title->setObjectName("Title");
  lv = new QListWidget(dlg);
  lv->setObjectName("LV");
  lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lv->setUniformItemSizes(true);
  ok = new QPushButton("&OK", dlg);
  ok->setObjectName("btnOk");
  ok->setDefault(true);
  cancel = new QPushButton("&Mégsem", dlg);
  cancel->setObjectName("btnCancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(dlg);
  layout->addWidget(title);
  // The stretch of 1 gives the list all the spare height when the dialog is resized.
  layout->addWidget(lv, 1);
  layout->addLayout(buttons);
  dlg->resize(420, 360);
  QObject::connect(cancel, &QPushButton::clicked, dlg, &QDialog::reject);
}

}  // namespace

TSelListDialog::TSelListDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("SelListDialog");
  Build(this, Title, LV, btnOk, btnCancel);
  LV->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // With this policy the list's context menu is made of the actions added to it below, in the
  // order they are added.
  LV->setContextMenuPolicy(Qt::ActionsContextMenu);
  actTick = new QAction("Kiválaszt", this);
  actUntick = new QAction("Kihagy", this);
  actInvert = new QAction("Ellentétes kiválasztás", this);
  actSelectAll = new QAction("Mindent kijelöl", this);
  actSelectAll->setShortcut(QKeySequence("Ctrl+A"));
  // Ctrl+A works only while the list or a child of it has the focus.
  actSelectAll->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  for (QAction* a : {actTick, actUntick, actInvert, actSelectAll}) LV->addAction(a);
  connect(actTick, &QAction::triggered, this, &TSelListDialog::Tick);
  connect(actUntick, &QAction::triggered, this, &TSelListDialog::Untick);
  connect(actInvert, &QAction::triggered, this, &TSelListDialog::Invert);
  // This selects rows and leaves their ticks alone; the three commands above then work on the
  // selection.
  connect(actSelectAll, &QAction::triggered, LV, &QListWidget::selectAll);
  connect(btnOk, &QPushButton::clicked, this, [this] {
    // The rows are read from top to bottom, so the positions come out ascending: ticks on the
    // first and third of three rows give 0 and 2.
    result_.clear();
    for (int i = 0; i < LV->count(); ++i)
      if (LV->item(i)->checkState() == Qt::Checked) result_.push_back(LV->item(i)->data(kPositionRole).toInt());
    accept();
  });
}

void TSelListDialog::Fill(const QStringList& list) {
  LV->clear();
  for (qsizetype i = 0; i < list.size(); ++i) {
    auto* item = new QListWidgetItem(list[i]);
    item->setData(kPositionRole, static_cast<int>(i));
    // A row can be ticked only with ItemIsUserCheckable, and setting a check state is what makes
    // the box appear.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    LV->addItem(item);
  }
}

// Mode 0 clears the tick, 1 sets it and 2 flips each selected row by its own state, so a mixed
// selection stays mixed. Rows that are not selected keep their ticks.
void TSelListDialog::SetSelectedTicks(int mode) {
  for (QListWidgetItem* item : LV->selectedItems()) {
    Qt::CheckState s = Qt::Checked;
    if (mode == 0) s = Qt::Unchecked;
    if (mode == 2) s = item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    item->setCheckState(s);
  }
}

void TSelListDialog::Tick() { SetSelectedTicks(1); }
void TSelListDialog::Untick() { SetSelectedTicks(0); }
void TSelListDialog::Invert() { SetSelectedTicks(2); }

bool TSelListDialog::Execute(const QStringList& list, TIntArray& selected) {
  Fill(list);
  result_.clear();
  // Closing the window or pressing Escape also ends in a rejection, and then selected comes back
  // empty whatever it held before the call.
  if (exec() != QDialog::Accepted) result_.clear();
  selected = result_;
  // OK with no row ticked therefore returns false, just as Cancel does.
  return !selected.empty();
}

bool TSelListDialog::Execute(const std::vector<std::string>& list, TIntArray& selected) {
  return Execute(ToQt(list), selected);
}

TListDialog::TListDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("ListDialog");
  Build(this, Title, LV, btnOk, btnCancel);
  LV->setSelectionMode(QAbstractItemView::SingleSelection);
  connect(btnOk, &QPushButton::clicked, this, &TListDialog::Choose);
  connect(LV, &QListWidget::itemDoubleClicked, this, &TListDialog::Choose);
}

// Goes by the selection and not by the current row, because a row can be current without being
// selected. With nothing selected the dialog still closes as accepted, and the caller gets -1 as
// for Cancel.
void TListDialog::Choose() {
  const auto sel = LV->selectedItems();
  result_ = sel.isEmpty() ? -1 : sel.first()->data(kPositionRole).toInt();
  accept();
}

int32_t TListDialog::Execute(const QStringList& list) {
  LV->clear();
  for (qsizetype i = 0; i < list.size(); ++i) {
    auto* item = new QListWidgetItem(list[i]);
    item->setData(kPositionRole, static_cast<int>(i));
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    LV->addItem(item);
  }
  // Nothing is chosen in advance, so pressing OK at once returns -1 and not the first row.
  LV->clearSelection();
  LV->setCurrentRow(-1);
  result_ = -1;
  if (exec() != QDialog::Accepted) result_ = -1;
  return result_;
}

int32_t TListDialog::Execute(const std::vector<std::string>& list) { return Execute(ToQt(list)); }

}  // namespace kv
