/*
 * Shows a list of text lines in a modal window where the user can delete, save and print them. The
 * string list model is the single working copy: DeleteSelected rewrites it, and saving and
 * printing both read it through CurrentLines, so they leave out what was deleted. The caller's own
 * lines are not changed, and the registered dialog returns nothing about the deletions.
 */
#include "ui/tfrmmyinfolist.h"

#include <QAction>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QListView>
#include <QScreen>
#include <QStringListModel>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "common/uiport.h"
#include "core/myinfolist.h"
#include "core/myinputbox.h"
#include "core/textlines.h"
#include "ui/printtextlist.h"
#include "ui/qtuiport.h"

namespace kv {

TfrmMyInfoList::TfrmMyInfoList(const std::vector<std::string>& lines, const std::string& caption,
                               const std::string& header, const std::string& info, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint) {
  setObjectName("frmMyInfoList");
  setWindowTitle(Q(caption));
  setSizeGripEnabled(true);

  lblHeader = new QLabel(Q(header), this);
  lblHeader->setObjectName("lblHeader");
  QFont bold = lblHeader->font();
  bold.setBold(true);
  lblHeader->setFont(bold);
  lblInfo = new QLabel(Q(info), this);
  lblInfo->setObjectName("lblInfo");

  QStringList list;
  list.reserve(static_cast<qsizetype>(lines.size()));
  for (const auto& l : lines) list.append(Q(l));
  model = new QStringListModel(list, this);
  mmoInfo = new QListView(this);
  mmoInfo->setObjectName("mmoInfo");
  mmoInfo->setModel(model);
  mmoInfo->setSelectionMode(QAbstractItemView::ExtendedSelection);
  mmoInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
  mmoInfo->setUniformItemSizes(true);  // thousands of lines stay fast
  mmoInfo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  mmoInfo->setContextMenuPolicy(Qt::ActionsContextMenu);

  toolbar = new QToolBar("Eszközök", this);
  toolbar->setObjectName("tbEszkozok");
  toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  tbiSave = new QAction("Mentés fájlba...", this);
  tbiSave->setObjectName("tbiSave");
  tbiSave->setShortcut(QKeySequence("Ctrl+S"));
  tbiPrint = new QAction("Nyomtatás...", this);
  tbiPrint->setObjectName("tbiPrint");
  tbiPrint->setShortcut(QKeySequence("Ctrl+P"));
  tbiClose = new QAction("Bezár", this);
  tbiClose->setObjectName("tbiClose");
  tbiClose->setShortcut(QKeySequence(Qt::Key_Escape));
  // Each action goes to the toolbar and to the list as well, because ActionsContextMenu builds the
  // list's right-click menu from the actions added to it. The window-wide context lets the
  // shortcuts work wherever the focus is inside the window.
  for (QAction* a : {tbiSave, tbiPrint, tbiClose}) {
    a->setShortcutContext(Qt::WindowShortcut);
    toolbar->addAction(a);
    mmoInfo->addAction(a);
  }
  actDelete = new QAction("Törlés", this);
  actDelete->setObjectName("actDelete");
  actDelete->setShortcut(QKeySequence(QKeySequence::Delete));
  // Delete works only while the list itself has the focus, unlike the three window-wide shortcuts
  // above.
  actDelete->setShortcutContext(Qt::WidgetShortcut);
  mmoInfo->addAction(actDelete);

  connect(tbiSave, &QAction::triggered, this, &TfrmMyInfoList::tbiSaveClick);
  connect(tbiPrint, &QAction::triggered, this, &TfrmMyInfoList::tbiPrintClick);
  connect(tbiClose, &QAction::triggered, this, &QDialog::reject);
  connect(actDelete, &QAction::triggered, this, &TfrmMyInfoList::DeleteSelected);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(toolbar);
  layout->addWidget(lblHeader);
  layout->addWidget(lblInfo);
  layout->addWidget(mmoInfo, 1);

  resize(720, 520);
  // Centres the window by subtracting its own centre from that of the free screen area. On a free
  // area of 1920 x 1040 at the origin, the 720 x 520 window goes to (959, 519) - (359, 259) =
  // (600, 260).
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

std::vector<std::string> TfrmMyInfoList::CurrentLines() const {
  const QStringList list = model->stringList();
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(list.size()));
  for (const auto& l : list) out.push_back(S(l));
  return out;
}

// Walks the list once beside the sorted row numbers and keeps each line whose number is not next
// in them. With rows 1 and 3 selected in a, b, c, d, e, the lines a, c, e remain.
void TfrmMyInfoList::DeleteSelected() {
  QModelIndexList sel = mmoInfo->selectionModel()->selectedRows();
  if (sel.isEmpty()) return;
  std::vector<int> rows;
  rows.reserve(static_cast<size_t>(sel.size()));
  for (const auto& i : sel) rows.push_back(i.row());
  // The selection need not come in row order, and the single pass below would miss rows if the
  // numbers were not ascending.
  std::sort(rows.begin(), rows.end());
  // Rebuild once instead of removing row by row: a selection of thousands stays fast.
  QStringList list = model->stringList();
  QStringList kept;
  kept.reserve(list.size() - static_cast<qsizetype>(rows.size()));
  size_t k = 0;
  for (qsizetype i = 0; i < list.size(); ++i) {
    if (k < rows.size() && rows[k] == i) {
      ++k;
      continue;
    }
    kept.append(list[i]);
  }
  const int first = rows.front();
  model->setStringList(kept);
  // The line that moved into the first deleted place becomes current, so Delete can be pressed
  // repeatedly. If rows 3 and 4 of five lines go, min(3, 2) picks the last remaining line.
  if (!kept.isEmpty()) mmoInfo->setCurrentIndex(model->index(std::min<int>(first, kept.size() - 1)));
}

std::string TfrmMyInfoList::ProposedFileName() const { return InfoListFileName(S(lblHeader->text())); }

void TfrmMyInfoList::SaveToFile(const std::string& file) const { SaveTextLines(file, CurrentLines()); }

// A write error arrives as an exception and is shown here, as it must not leave a slot called by
// Qt's event loop.
void TfrmMyInfoList::tbiSaveClick() {
  QFileDialog dlg(this, "Mentés fájlba", QString(), "Szövegfájlok (*.txt)");
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setDefaultSuffix("txt");
  dlg.selectFile(Q(ProposedFileName()));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  try {
    SaveToFile(S(dlg.selectedFiles().first()));
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

void TfrmMyInfoList::tbiPrintClick() {
  TextListPrint job;
  job.lines = CurrentLines();
  // Works on the job's own copy of the lines, so the list in the window stays as it is.
  job.listHeader = TakeListHeader(job.lines);
  job.startPage = InputInt("Nyomtatás: " + S(windowTitle()), "Kezdő oldalszám:", 1, 1);
  job.info = S(lblInfo->text());
  job.title = S(windowTitle());
  job.subtitle = S(lblHeader->text());
  GetTextListPrinter()(job);
}

// The window lives on the stack for the length of exec() and is gone when the handler returns, so
// each request starts with a new list. The empty std::any means there is no answer to read.
void RegisterInfoList(QtUiPort& port) {
  port.RegisterDialog(kDlgInfoList, [](const std::any& request) -> std::any {
    const auto& r = std::any_cast<const InfoListRequest&>(request);
    TfrmMyInfoList w(r.lines, r.caption, r.header, r.info, ActiveParent());
    w.exec();
    return {};
  });
}

}  // namespace kv
