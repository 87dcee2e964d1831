/*
 * Shows the pages of a TNaplo store in tabbed list views and turns menu, toolbar and shortcut
 * commands into calls on that store. The lines stay in the store: it reports changes through the
 * listener methods, which hand them to the page's NaploPageModel, and the model tells its view.
 * Commands work on the current page, and the selection is read back from the view's selection
 * model. An append also turns to its page, makes the new line current and brings the window
 * forward. The window registers as listener while it is built; its destructor gives that up and
 * writes the window placement to the settings file.
 */
#include "ui/tfrmnaplo.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "common/fileutils.h"
#include "common/inifile.h"
#include "common/uiport.h"
#include "core/munkater.h"
#include "core/myinputbox.h"
#include "core/options.h"
#include "core/textlines.h"
#include "ui/columnwidths.h"
#include "ui/printtextlist.h"
#include "ui/eventpump.h"
#include "ui/qtuiport.h"
#include "ui/windowplacement.h"

namespace kv {

namespace {

// Section of the settings file for the window placement; reading and writing must use the same
// name, or a saved placement is not found again.
constexpr const char* kSection = "Naplo";
// Beyond this many separate runs of removed rows a view is rebuilt instead of told run by run.
constexpr size_t kMaxRemoveRuns = 64;

// A file named in Options.IniFile wins over Kovandor.ini in the settings folder. The path is
// worked out at each call, so the constructor and SavePlacement both follow the option as it
// stands at that moment.
std::filesystem::path KovandorIni() {
  return Options.IniFile.empty() ? SettingsFolder() / "Kovandor.ini" : std::filesystem::path(Options.IniFile);
}

// A fixed-pitch font keeps columns made with spaces aligned. The families are tried in order, and
// the TypeWriter hint steers the choice when none of them is installed.
QFont LogFont() {
  QFont f;
  f.setFamilies({"Courier New", "DejaVu Sans Mono", "Liberation Mono", "Monospace"});
  f.setStyleHint(QFont::TypeWriter);
  f.setPixelSize(13);
  return f;
}

}  // namespace

NaploPageModel::NaploPageModel(const TNaplo& store, int page, QObject* parent)
    : QAbstractListModel(parent), store_(store), page_(page), rows_(store.Count(page)) {}

// Gives rows_ rather than the store's own count, because Qt expects the row count to change only
// between a begin and an end call. A valid parent has no children, as the list is flat.
int NaploPageModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

// The row is checked against the store and not against rows_, since the two can differ while a
// change is being told to the view. The text is read as UTF-8 with an explicit length, because a
// string_view need not end in a zero.
QVariant NaploPageModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const auto& lines = store_.Lines(page_);
  if (index.row() < 0 || index.row() >= static_cast<int>(lines.size())) return {};
  const std::string_view line = lines[static_cast<size_t>(index.row())];
  return QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
}

// Qt wants the last new row, not the count: first 5 and count 3 announce rows 5 to 7. The count
// must be at least 1, or the last row would lie before the first.
void NaploPageModel::Inserted(int first, int count) {
  beginInsertRows({}, first, first + count - 1);
  rows_ += count;
  endInsertRows();
}

// Needs the rows ascending and without repeats, as SelectedRows delivers them. Rows 2, 3, 4, 9
// become the runs 2-4 and 9-9; 9 is told first and lowers rows_ by 1, then 2-4 lowers it by 3.
void NaploPageModel::Removed(const std::vector<int>& rows) {
  // Runs of neighbouring rows, told from the last so earlier rows keep their numbers.
  std::vector<std::pair<int, int>> runs;
  for (int r : rows) {
    if (!runs.empty() && runs.back().second + 1 == r)
      runs.back().second = r;
    else
      runs.push_back({r, r});
  }
  // Each run costs the view a separate update. 64 runs are still told one by one; from 65 on a
  // single reset takes their place, at the price of the view's selection and current line.
  if (runs.size() > kMaxRemoveRuns) {
    ResetRows();
    return;
  }
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    beginRemoveRows({}, it->first, it->second);
    rows_ -= it->second - it->first + 1;
    endRemoveRows();
  }
}

// Takes the count afresh from the store, so it also puts right a rows_ that no longer matches.
// Views drop their selection and current line on a reset.
void NaploPageModel::ResetRows() {
  beginResetModel();
  rows_ = store_.Count(page_);
  endResetModel();
}

// The order matters here. BuildActions needs the lists for their popup menus and makes the
// toolbars that the layout then takes in; ApplyPlacement needs placement_, and SetMaintainerMode
// needs the actions.
TfrmNaplo::TfrmNaplo(TNaplo& store, QWidget* parent) : QWidget(parent), store_(store) {
  setObjectName("frmNaplo");
  setWindowTitle("Napló");

  pcNaplo = new QTabWidget(this);
  pcNaplo->setObjectName("pcNaplo");
  pcNaplo->setUsesScrollButtons(false);  // all five tabs stay visible
  static const char* const kSheets[kNaploPages] = {"tsApt", "tsRpt", "tsKit", "tsTrf", "tsTer"};
  static const char* const kLists[kNaploPages] = {"lbApt", "lbRpt", "lbKit", "lbTrf", "lbTer"};
  const QFont font = LogFont();
  for (int p = 0; p < kNaploPages; ++p) {
    auto* sheet = new QWidget;
    sheet->setObjectName(kSheets[p]);
    auto* lay = new QVBoxLayout(sheet);
    lay->setContentsMargins(0, 0, 0, 0);
    models[p] = new NaploPageModel(store_, p, this);
    lists[p] = new QListView(sheet);
    lists[p]->setObjectName(kLists[p]);
    lists[p]->setModel(models[p]);
    lists[p]->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lists[p]->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With equal row heights the view need not measure each line, which matters for very long
    // pages.
    lists[p]->setUniformItemSizes(true);
    lists[p]->setFont(font);
    // With this policy the popup menu consists of the list's own actions, which BuildActions adds.
    lists[p]->setContextMenuPolicy(Qt::ActionsContextMenu);
    lay->addWidget(lists[p]);
    pcNaplo->addTab(sheet, NaploPageCaption(p));
  }

  sbNaplo = new QStatusBar(this);
  sbNaplo->setObjectName("sbNaplo");
  sbNaplo->setSizeGripEnabled(false);
  // Room for the counts of a large log; in a small log window the panels give way.
  const QStringList samples[3] = {{"Sorok száma: 0000000"}, {"Aktuális sor: 0000000"}, {"Kijelölve: 0000000"}};
  for (size_t i = 0; i < panels.size(); ++i) {
    panels[i] = NewStatusPanel(sbNaplo, samples[i], true);
    sbNaplo->addWidget(panels[i]);
  }

  BuildActions();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bars = new QHBoxLayout;
  bars->setSpacing(0);
  bars->addWidget(TBLog);
  bars->addWidget(tbNaploEdit);
  bars->addStretch();
  layout->addLayout(bars);
  layout->addWidget(pcNaplo, 1);
  layout->addWidget(sbNaplo);

  // Keeps the checked menu item in step when the tab is changed by a click or by SetCurrentPage.
  // setChecked does not emit triggered, so this does not call SetCurrentPage back.
  connect(pcNaplo, &QTabWidget::currentChanged, this, [this](int p) {
    if (p >= 0 && p < kNaploPages) pageActions[p]->setChecked(true);
  });

  // The status panels are refreshed by polling, so no command has to update them after changing
  // lines, selection or page.
  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, &TfrmNaplo::UpdateStatus);
  Timer1->start();

  // The placement of section Naplo; a missing or unreadable settings file gives the defaults.
  placement_ = new TPlacementKeeper(this);
  try {
    placement_->placement = ReadPlacement(TIniFile(KovandorIni()), kSection, "WindowState");
  } catch (const std::exception&) {
  }
  // Applied after the reading, so a tiny or zero size, whether read or left as the default, still
  // gives a window of at least 100 by 100.
  placement_->placement.width = std::max(placement_->placement.width, 100);
  placement_->placement.height = std::max(placement_->placement.height, 100);
  // Mirrors each reported change into Options; the order there is top, left, height, width.
  placement_->onChange = [](const TWinPlacement& p) { Options.NaploPlacement = {p.top, p.left, p.height, p.width}; };
  ApplyPlacement(this);

  SetMaintainerMode(false);
  store_.SetListener(this);
  // The models took their counts when they were built, before the listener was set. Counting again
  // now means that nothing can have been added unnoticed in between.
  Reset();
  UpdateStatus();
}

// The listener is cleared only if it is still this window, so another window that has registered
// since keeps its place. placement_ is a child object and is deleted only after this body, so
// SavePlacement can still use it.
TfrmNaplo::~TfrmNaplo() {
  if (store_.GetListener() == this) store_.SetListener(nullptr);
  SavePlacement();
}

void TfrmNaplo::BuildActions() {
  // Adding the action to the window is what makes its shortcut work. The context limits it to the
  // log and its child widgets, so Ctrl+C or Delete pressed elsewhere in the program does not reach
  // the log.
  auto make = [this](const char* name, const QString& text, const QKeySequence& key = {}) {
    auto* a = new QAction(text, this);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(a);
    return a;
  };
  TBXItem6 = make("TBXItem6", "Grafika >>", QKeySequence("Ctrl+F6"));
  TBXItem6->setEnabled(false);
  pageGroup = new QActionGroup(this);
  pageGroup->setExclusive(true);
  static const char* const kNames[kNaploPages] = {"fAlap", "fReszlet", "fKituz", "fTrafo", "fTer"};
  for (int p = 0; p < kNaploPages; ++p) {
    pageActions[p] = make(kNames[p], NaploPageCaption(p));
    pageActions[p]->setCheckable(true);
    pageGroup->addAction(pageActions[p]);
    connect(pageActions[p], &QAction::triggered, this, [this, p] { SetCurrentPage(p); });
  }
  pageActions[0]->setChecked(true);
  fSaveAs = make("fSaveAs", "Mentés másként...", QKeySequence("Ctrl+S"));
  fLoad = make("fLoad", "Betöltés fájlból...");
  PrintAll = make("PrintAll", "Teljes...");
  PrintSel = make("PrintSel", "Kijelölt rész...");
  pmCopy = make("pmCopy", "Másolás", QKeySequence("Ctrl+C"));
  pmPaste = make("pmPaste", "Beillesztés", QKeySequence("Ctrl+V"));
  pmCut = make("pmCut", "Kivágás", QKeySequence("Ctrl+X"));
  TBXItem7 = make("TBXItem7", "Keresés", QKeySequence("Ctrl+F"));
  TBXItem8 = make("TBXItem8", "Ugrás megadott sorra");
  pmDelSel = make("pmDelSel", "Törlés", QKeySequence(QKeySequence::Delete));
  TBXItem9 = make("TBXItem9", "Ürítés");
  pmSelAll = make("pmSelAll", "Az összes kijelölése", QKeySequence("Ctrl+A"));
  smTeszt = make("smTeszt", "Teszt");

  connect(TBXItem6, &QAction::triggered, this, [this] {
    if (showGraphics_) showGraphics_();
  });
  connect(fSaveAs, &QAction::triggered, this, &TfrmNaplo::fSaveAsClick);
  connect(fLoad, &QAction::triggered, this, &TfrmNaplo::fLoadClick);
  connect(PrintAll, &QAction::triggered, this, &TfrmNaplo::PrintAllClick);
  connect(PrintSel, &QAction::triggered, this, &TfrmNaplo::PrintSelClick);
  connect(pmCopy, &QAction::triggered, this, &TfrmNaplo::pmCopyClick);
  connect(pmPaste, &QAction::triggered, this, &TfrmNaplo::pmPasteClick);
  connect(pmCut, &QAction::triggered, this, &TfrmNaplo::pmCutClick);
  connect(TBXItem7, &QAction::triggered, this, &TfrmNaplo::TBXItem7Click);
  connect(TBXItem8, &QAction::triggered, this, &TfrmNaplo::TBXItem8Click);
  connect(pmDelSel, &QAction::triggered, this, &TfrmNaplo::pmDelSelClick);
  connect(TBXItem9, &QAction::triggered, this, &TfrmNaplo::TBXItem9Click);
  connect(pmSelAll, &QAction::triggered, this, &TfrmNaplo::pmSelAllClick);
  connect(smTeszt, &QAction::triggered, this, &TfrmNaplo::smTesztClick);

  // "Napló" and "Szerkesztés" as menus of TBLog; the editing items also as their own toolbar.
  auto* mainMenu = new QMenu("Napló", this);
  mainMenu->setObjectName("tnNaploMain");
  mainMenu->addAction(TBXItem6);
  mainMenu->addSeparator();
  for (QAction* a : pageActions) mainMenu->addAction(a);
  mainMenu->addSeparator();
  mainMenu->addAction(fSaveAs);
  mainMenu->addAction(fLoad);
  QMenu* print = mainMenu->addMenu("Nyomtatás");
  print->setObjectName("smPrint");
  print->addAction(PrintAll);
  print->addAction(PrintSel);
  mainMenu->addSeparator();
  mainMenu->addAction(TBXItem7);
  mainMenu->addAction(TBXItem8);
  mainMenu->addAction(smTeszt);

  // The one list feeds the menu, the toolbar and the popup menus, so their order stays the same;
  // nullptr stands for a separator.
  const std::vector<QAction*> edit = {pmCopy, pmPaste, pmCut, nullptr, pmDelSel, TBXItem9, nullptr, pmSelAll};
  auto* editMenu = new QMenu("Szerkesztés", this);
  editMenu->setObjectName("tbNaploEditMenu");
  for (QAction* a : edit) a ? (void)editMenu->addAction(a) : (void)editMenu->addSeparator();

  TBLog = new QToolBar("Napló", this);
  TBLog->setObjectName("TBLog");
  for (QMenu* m : {mainMenu, editMenu}) {
    auto* b = new QToolButton(TBLog);
    b->setText(m->title());
    b->setMenu(m);
    b->setPopupMode(QToolButton::InstantPopup);
    TBLog->addWidget(b);
  }
  TBLog->addAction(TBXItem6);
  TBLog->addAction(TBXItem7);

  tbNaploEdit = new QToolBar("Szerkesztés", this);
  tbNaploEdit->setObjectName("tbNaploEdit");
  tbNaploEdit->setToolButtonStyle(Qt::ToolButtonTextOnly);
  for (QAction* a : edit) a ? (void)tbNaploEdit->addAction(a) : (void)tbNaploEdit->addSeparator();

  // The popup menu pmEdit of every page.
  for (QListView* l : lists) {
    for (QAction* a : edit) {
      if (a) {
        l->addAction(a);
      } else {
        // A separator belongs to one list, so each list owns and later deletes its own, while the
        // real actions are shared and belong to the window.
        auto* sep = new QAction(l);
        sep->setSeparator(true);
        l->addAction(sep);
      }
    }
  }
}

// An empty function disables the item again.
void TfrmNaplo::SetShowGraphics(std::function<void()> show) {
  showGraphics_ = std::move(show);
  TBXItem6->setEnabled(static_cast<bool>(showGraphics_));
}

void TfrmNaplo::SetMaintainerMode(bool on) {
  smTeszt->setVisible(on);
  fLoad->setVisible(on);
}

// ---- listener ----

void TfrmNaplo::LinesInserted(int page, int first, int count) { models[page]->Inserted(first, count); }

void TfrmNaplo::LinesRemoved(int page, const std::vector<int>& rows) { models[page]->Removed(rows); }

// The page must be turned first, because SetCurrentRow works on the current page. Bringing the
// window forward is left to the hook if there is one; otherwise the MDI frame is restored and
// activated, and a log without a frame shows and raises itself.
void TfrmNaplo::Appended(int page, int row) {
  SetCurrentPage(page);
  SetCurrentRow(row);
  if (raiseHook_) {
    raiseHook_();
  } else if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    if (sub->isMinimized()) sub->showNormal();
    sub->show();
    if (QMdiArea* area = sub->mdiArea()) area->setActiveSubWindow(sub);
  } else {
    show();
    raise();
  }
}

void TfrmNaplo::closeEvent(QCloseEvent* e) {
  // The log lives as long as the program: closing its MDI frame only puts it aside.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
    // An MDI frame closes only if the widget inside it accepts the close, so ignoring the event
    // keeps the frame and the log alive.
    e->ignore();
    sub->showMinimized();
    return;
  }
  QWidget::closeEvent(e);
}

void TfrmNaplo::Reset() {
  for (auto* m : models) m->ResetRows();
}

// ---- page state ----

int TfrmNaplo::CurrentPage() const { return pcNaplo->currentIndex(); }

void TfrmNaplo::SetCurrentPage(int page) {
  if (page >= 0 && page < kNaploPages) pcNaplo->setCurrentIndex(page);
}

QListView* TfrmNaplo::CurrentList() const { return lists[static_cast<size_t>(CurrentPage())]; }

int TfrmNaplo::CurrentRow() const {
  const QModelIndex i = CurrentList()->currentIndex();
  return i.isValid() ? i.row() : -1;
}

// A row outside the page, such as -1, gives an invalid index; then both selection and current line
// are dropped and CurrentRow returns -1. Otherwise the row becomes the only selected one and is
// scrolled into view.
void TfrmNaplo::SetCurrentRow(int row) {
  QListView* l = CurrentList();
  const QModelIndex i = l->model()->index(row, 0);
  if (!i.isValid()) {
    l->selectionModel()->clear();
    return;
  }
  l->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
  l->scrollTo(i);
}

// Ranges come in the order they were selected and may overlap, hence the sort and the removal of
// repeats. Ranges 7-8 and 2-3 give 2, 3, 7, 8.
std::vector<int> TfrmNaplo::SelectedRows() const {
  // From the selection's ranges: a page of a million selected lines gives no million indexes.
  std::vector<int> rows;
  for (const QItemSelectionRange& r : CurrentList()->selectionModel()->selection())
    for (int row = r.top(); row <= r.bottom(); ++row) rows.push_back(row);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

// Rows count from 0 but are shown from 1, so having no current line, -1, appears as 0.
void TfrmNaplo::UpdateStatus() {
  const QListView* l = CurrentList();
  qsizetype selected = 0;
  for (const QItemSelectionRange& r : l->selectionModel()->selection()) selected += r.height();
  panels[0]->setText(QString("Sorok száma: %1").arg(l->model()->rowCount()));
  panels[1]->setText(QString("Aktuális sor: %1").arg(CurrentRow() + 1));
  panels[2]->setText(QString("Kijelölve: %1").arg(selected));
}

// ---- workspace ----

void TfrmNaplo::SaveNaplo() { store_.SaveNaplo(Options.WorkspaceDir, Munkater.Nev); }

// SetCurrentRow works on the current page, so each page is turned to in order to put it on its
// last line. Counting down leaves the first page in front. An empty page gives row -1, which
// clears its current line.
void TfrmNaplo::LoadNaplo() {
  if (!Munkater.IsOpen()) return;
  store_.LoadNaplo(Options.WorkspaceDir, Munkater.Nev);
  for (int p = kNaploPages - 1; p >= 0; --p) {
    SetCurrentPage(p);
    SetCurrentRow(store_.Count(p) - 1);
  }
}

// ---- editing ----

void TfrmNaplo::pmCopyClick() {
  const auto& lines = store_.Lines(CurrentPage());
  buffer_.clear();
  for (int r : SelectedRows()) buffer_.emplace_back(lines[static_cast<size_t>(r)]);
}

// Without a current line the position is -1, the same value AppendTextFile uses to add at the end
// of the page.
void TfrmNaplo::pmPasteClick() {
  if (buffer_.empty()) return;
  const int at = CurrentRow();
  store_.Insert(CurrentPage(), at, buffer_);
}

// Asks nothing, so callers that want a confirmation must get it first. The rows are read before
// the removal, because the view's selection changes with it.
void TfrmNaplo::DeleteSelected() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  store_.Remove(CurrentPage(), rows);
  // The line after the removed ones becomes current but is not selected, so a second Delete
  // does not take it unasked for.
  QListView* l = CurrentList();
  l->selectionModel()->clearSelection();
  // The first removed row number now belongs to the line that followed. Removing 3 and 4 of 10
  // lines gives min(3, 7) = 3; removing 8 and 9 gives min(8, 7) = 7, the new last line. An emptied
  // page gives -1, an invalid index, and no line becomes current.
  const QModelIndex next = l->model()->index(std::min(rows.front(), store_.Count(CurrentPage()) - 1), 0);
  if (next.isValid()) l->selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
}

void TfrmNaplo::pmCutClick() {
  pmCopyClick();
  DeleteSelected();
}

// The selection is tested first so that the question is not asked when there is nothing to delete.
void TfrmNaplo::pmDelSelClick() {
  if (SelectedRows().empty()) return;
  if (MsgQuestion("Törölhetem a napló kijelölt tartalmát?")) DeleteSelected();
}

void TfrmNaplo::TBXItem9Click() {
  if (MsgQuestion("Törölhetem a napló TELJES tartalmát?")) store_.ClearPage(CurrentPage());
}

void TfrmNaplo::pmSelAllClick() { CurrentList()->selectAll(); }

// On an empty page the upper limit is raised to 1 to keep the range valid. The answer is therefore
// tested against the real count: 1 is not <= 0, and nothing happens. The user counts lines from 1,
// the list from 0.
void TfrmNaplo::TBXItem8Click() {
  const int line = InputInt("Ugrás a megadott sorra", "Sor száma:", 1, 1, std::max(1, store_.Count(CurrentPage())));
  if (line >= 1 && line <= store_.Count(CurrentPage())) SetCurrentRow(line - 1);
}

void TfrmNaplo::TBXItem7Click() {
  TfrmNaploKeres dlg(*this);
  dlg.exec();
}

// The search gets the current row as its starting point, and the hit becomes the current line, so
// repeated calls move on through the page. A hit in row 10 puts row 7 at the top; hits in rows 0
// to 3 show the list from its start. On a miss the old line stays current but is no longer
// selected.
bool TfrmNaplo::FindNext(const std::string& text) {
  QListView* l = CurrentList();
  const int current = CurrentRow();
  if (current >= 0) l->selectionModel()->select(l->model()->index(current, 0), QItemSelectionModel::Deselect);
  const int hit = NaploFind(store_.Lines(CurrentPage()), current, text);
  if (hit < 0) {
    MsgInfo("Nincs több ilyen előfordulás");
    return false;
  }
  l->selectionModel()->setCurrentIndex(l->model()->index(hit, 0), QItemSelectionModel::ClearAndSelect);
  // The hit is shown as the fourth line of the list.
  if (hit > 3)
    l->scrollTo(l->model()->index(hit - 3, 0), QAbstractItemView::PositionAtTop);
  else
    l->scrollTo(l->model()->index(0, 0), QAbstractItemView::PositionAtTop);
  return true;
}

// ---- files ----

std::string TfrmNaplo::ProposedTextFileName() const {
  return "Kovandor_" + Munkater.Nev + "_" + NaploPageWord(CurrentPage()) + "_napló.txt";
}

void TfrmNaplo::SaveCurrentPageAs(const std::string& file) const { SaveTextLines(file, store_.Lines(CurrentPage()).Strings()); }

void TfrmNaplo::fSaveAsClick() {
  QFileDialog dlg(this, "Mentés másként", Q(Options.WorkspaceDir), "Szövegfájlok (*.txt)");
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setDefaultSuffix("txt");
  dlg.selectFile(Q(ProposedTextFileName()));
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  // A failed write is reported here, since exceptions must not travel through Qt's event loop.
  try {
    SaveCurrentPageAs(S(dlg.selectedFiles().first()));
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

void TfrmNaplo::fLoadClick() {
  QFileDialog dlg(this, "Betöltés fájlból", Q(Options.WorkspaceDir), "Szövegfájlok (*.txt)");
  dlg.setAcceptMode(QFileDialog::AcceptOpen);
  dlg.setFileMode(QFileDialog::ExistingFile);
  dlg.setDefaultSuffix("txt");
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  try {
    AppendTextFile(S(dlg.selectedFiles().first()));
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

// The file is read completely before Insert is called, so a failed read leaves the log unchanged
// and the exception goes to the caller.
void TfrmNaplo::AppendTextFile(const std::string& file) { store_.Insert(CurrentPage(), -1, LoadTextLines(file)); }

// ---- printing ----

void TfrmNaplo::PrintLines(std::vector<std::string> lines) {
  if (lines.size() < 3) {
    MsgError("Túl kevés a nyomtatandó szöveg.");
    return;
  }
  TextListPrint job;
  job.lines = std::move(lines);
  InputString("Számítási jegyzőkönyv", "Alcím:", "", job.subtitle);
  job.startPage = InputInt("Számítási jegyzőkönyv", "Kezdő oldalszám:", 1, 1);
  job.title = NaploPrintTitle(CurrentPage());
  GetTextListPrinter()(job);
}

void TfrmNaplo::PrintAllClick() { PrintLines(store_.Lines(CurrentPage()).Strings()); }

// SelectedRows is ascending, so the lines print in log order whatever order they were selected in.
void TfrmNaplo::PrintSelClick() {
  const auto& all = store_.Lines(CurrentPage());
  std::vector<std::string> lines;
  for (int r : SelectedRows()) lines.emplace_back(all[static_cast<size_t>(r)]);
  PrintLines(std::move(lines));
}

// Pumping events after each line lets the window repaint and react while the 2000 appends run.
void TfrmNaplo::smTesztClick() {
  for (int i = 1; i <= 2000; ++i) {
    store_.AddByPage(npTer, std::to_string(i) + ". sor");
    PumpEvents();
  }
}

// ---- placement ----

void TfrmNaplo::ApplyPlacement(QWidget* frame) { placement_->Attach(frame); }

// Called from the destructor, so failures must stay inside: they are written to stderr and go no
// further. UpdateFile comes last because it has to follow the values set by WritePlacement.
void TfrmNaplo::SavePlacement() {
  // A frame of its own may already be going (the log goes with it): its last place was kept.
  if (placement_->Frame() == this) placement_->Record();
  try {
    TIniFile ini(KovandorIni());
    WritePlacement(ini, kSection, "WindowState", placement_->placement);
    ini.UpdateFile();
  } catch (const std::exception& e) {
    // The window goes away either way; losing its placement is no reason to stop.
    std::fprintf(stderr, "Napló: az ablak helye nem menthető: %s\n", e.what());
  }
}

// ---- search window ----

TfrmNaploKeres::TfrmNaploKeres(TfrmNaplo& naplo) : QDialog(&naplo), naplo_(naplo) {
  setObjectName("frmNaploKeres");
  setWindowTitle("Keresés");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  lblFind = new QLabel("Keresendő szöveg:", this);
  edtFind = new QLineEdit(this);
  edtFind->setObjectName("edtFind");
  lblFind->setBuddy(edtFind);
  btnFind = new QPushButton("Keres...", this);
  btnFind->setObjectName("btnFind");
  btnFind->setDefault(true);
  btnClose = new QPushButton("Bezár", this);
  btnClose->setObjectName("btnClose");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnFind);
  buttons->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblFind);
  layout->addWidget(edtFind);
  layout->addLayout(buttons);
  connect(btnFind, &QPushButton::clicked, this, &TfrmNaploKeres::btnFindClick);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

// A hit leaves the window open for the next step. On a miss FindNext has already told the user,
// and the window closes.
void TfrmNaploKeres::btnFindClick() {
  if (!naplo_.FindNext(S(edtFind->text()))) accept();
}

}  // namespace kv
