/*
 * Runs the program's main window: it builds menus and toolbars from one item table, opens, saves
 * and closes the workspace, and controls the shutdown. A menu click looks its item name up in a
 * command map, so a command can be replaced without touching the menu. Work that saves or loads
 * the workspace runs with the job menus and the auto-save timer switched off, because it pumps
 * events and a second command could otherwise cut in. The workspace data sits in global stores,
 * which have to be saved before they are emptied and before the workspace name and folder are
 * cleared. Closing the window is put off while other work or a dialog is still on the stack, and
 * is retried by a timer.
 */
#include "ui/tfrmkovandor.h"

#include <sstream>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <algorithm>
#include <set>
#include <exception>
#include <filesystem>
#include <system_error>

#include "common/fileutils.h"
#include "common/gama_debug.h"
#include "common/importnote.h"
#include "common/inifile.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/kvkjfile.h"
#include "core/mjk.h"
#include "core/mjkmaint.h"
#include "core/munkater.h"
#include "core/myinfolist.h"
#include "core/naplo.h"
#include "core/options.h"
#include "core/workspace.h"
#include "kvmx/kvmx_main.h"
#include "ui/columnwidths.h"
#include "ui/companion.h"
#include "ui/tfrmsurface.h"
#include "ui/menutable.h"
#include "ui/eventpump.h"
#include "ui/qtuiport.h"
#include "ui/startup.h"
#include "ui/tfrmapsel.h"
#include "ui/tfrmcimlap.h"
#include "ui/tfrmkoordbevitel.h"
#include "ui/tfrmkjprint.h"
#include "ui/tfrmkoordexport.h"
#include "ui/tfrmkoordimport.h"
#include "ui/tfrmkoordjk3.h"
#include "ui/tfrmmjk.h"
#include "ui/tfrmmunkater.h"
#include "ui/tfrmmjkprintoptions.h"
#include "ui/tfrmosszeforgat.h"
#include "ui/tfrmnaplo.h"
#include "ui/tfrmoptions.h"
#include "ui/windowplacement.h"
#include "ui/tfrmrptatszam.h"
#include "ui/tfrmtajir.h"
#include "ui/tfrmegyenesmetsz.h"
#include "ui/tfrmegyir.h"
#include "ui/tfrmelometszes.h"
#include "ui/tfrmhatrametsz.h"
#include "ui/tfrmivmetszes.h"
#include "ui/tfrmjkvreclass.h"
#include "ui/tfrmkitmer.h"
#include "ui/tfrmmeresivonal.h"
#include "ui/tfrmoldalmetszes.h"
#include "ui/tfrmrmpolar.h"
#include "ui/tfrmszabadap3.h"
#include "ui/tfrmsokszogv2.h"
#include "ui/tfrmkiegy2.h"
#include "ui/tfrmmagaspont2.h"
#include "ui/tfrmszabadap2.h"
#include "ui/tfrmtrighalo2.h"
#include "ui/tfrmszelveny.h"
#include "ui/tfrmtajpol.h"
#include "ui/tfrmterszam.h"
#include "ui/tfrmtrighatra3.h"
#include "ui/tfrmtrigvonal.h"
#include "ui/tfrmvonalszint.h"
#include "ui/tfrmtranszf.h"
#include "ui/tfrmtrafo.h"
#include "ui/tfrmkoordaz.h"
#include "ui/vizsgalui.h"
#include "ui/tfrmwgseov.h"

namespace kv {

namespace fs = std::filesystem;

// Set at the start of the constructor and reset by the destructor, so it is null while no main
// window exists.
TfrmKovandor* frmKovandor = nullptr;

QWidget* GetMainComp() { return frmKovandor; }

// ImportRecordFiles begins its summary with this line and a dash line, so a summary of two lines
// means that no file was loaded.
const char* const kImportSummaryHeader = "Fájlnév              Típus                  Álláspont  Mért pont  Fájlméret";

namespace {

// Shared by SaveToolbarPositions and LoadToolbarPositions, which must use the same section.
const char* const kToolbarSection = "Eszköztárak";

// Below this a restored main window would cut its menu; a lost placement gets the fallback.
const QSize kUsableMainSize(480, 360);
const QSize kFallbackMainSize(1024, 768);

// The name is fixed at the first call. The constructor makes that call before ApplyTheme can have
// replaced the style, so "Default" keeps meaning the style the program started with.
QString DefaultStyleName() {
  static const QString name = QApplication::style() ? QApplication::style()->name() : QString("fusion");
  return name;
}

// The picture of a toolbar button without a stock one: its short text on a coloured tile.
QIcon GlyphIcon(const QString& text, const QColor& colour) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(colour.darker(140));
  p.setBrush(colour);
  // The half-pixel offset keeps the one-pixel outline sharp: centred on 1.5, it covers exactly the
  // pixel from 1 to 2.
  p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
  QFont f = p.font();
  f.setBold(true);
  // Longer texts get smaller letters to fit the 32-pixel tile: 18 pixels for one character, 14 for
  // two, 11 beyond that.
  f.setPixelSize(text.size() <= 1 ? 18 : text.size() == 2 ? 14 : 11);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, text);
  return QIcon(pm);
}

// The initials of the first two words of a caption.
QString AutoGlyph(const QString& caption) {
  // The ampersand is removed first, or a mnemonic at the start of a word would hide its letter.
  // Words that do not begin with a letter are passed over, so "3 Új ablak" gives "Úa". A caption
  // without such words gives an empty text.
  QString out;
  for (const QString& w : QString(caption).remove('&').split(' ', Qt::SkipEmptyParts)) {
    if (out.size() == 2) break;
    if (w[0].isLetter()) out += out.isEmpty() ? w[0].toUpper() : w[0].toLower();
  }
  return out;
}

// Expects a top menu name as TopMenuOf returns it, so that the tiles of one menu share a colour;
// other names get grey.
QColor MenuColour(const std::string& top) {
  if (top == "mnuMunkater") return QColor(0x3b, 0x6e, 0xa5);
  if (top == "mnuEszkozok") return QColor(0x5f, 0x6b, 0x7a);
  if (top == "mnuJkv") return QColor(0x2e, 0x8b, 0x57);
  if (top == "mnuKoord") return QColor(0xb3, 0x6b, 0x00);
  if (top == "mnuSzamitasok") return QColor(0x7b, 0x3f, 0x9e);
  if (top == "mnuVizsg") return QColor(0xa8, 0x32, 0x32);
  return QColor(0x55, 0x55, 0x55);
}

// Returns a null icon when the item has no stock picture, which BuildMenus takes as the sign to
// draw a glyph tile instead.
QIcon StockIcon(const std::string& name) {
  QStyle* s = QApplication::style();
  static const std::map<std::string, QStyle::StandardPixmap> stock = {
      {"mnuUjMunkater", QStyle::SP_FileIcon},          {"mnuMegnyitMunkater", QStyle::SP_DialogOpenButton},
      {"mnuSave", QStyle::SP_DialogSaveButton},        {"mnuMunkaterInfo", QStyle::SP_FileDialogInfoView},
      {"mnuMunkaterClose", QStyle::SP_DialogCloseButton}, {"mnuTorolMunkater", QStyle::SP_TrashIcon},
      {"mnuKilep", QStyle::SP_TitleBarCloseButton},     {"mnuSugoTartalom", QStyle::SP_DialogHelpButton},
      {"mnuOptions", QStyle::SP_FileDialogDetailedView}, {"mnuLoadKVdf", QStyle::SP_FileDialogContentsView},
      {"mnuJkvBetolt", QStyle::SP_ArrowDown},           {"mnuKoordImport", QStyle::SP_ArrowDown},
      {"mnuJkvExportMJK", QStyle::SP_ArrowUp},          {"mnuKoordExport", QStyle::SP_ArrowUp},
      {"mnuJkvInfo", QStyle::SP_MessageBoxInformation}, {"mnuSugoNevjegy", QStyle::SP_MessageBoxInformation},
      {"mnuCalculator", QStyle::SP_ComputerIcon},
  };
  auto it = stock.find(name);
  return it == stock.end() || !s ? QIcon() : s->standardIcon(it->second);
}

// Climbs from parent to parent until an item has none. For an item directly under mnuAblak the
// first round moves to mnuAblak and the second returns it. A name that is not in the table comes
// back unchanged.
std::string TopMenuOf(const std::string& name) {
  const auto& items = MainMenuItems();
  std::string cur = name;
  // The limit ends the climb even if the table's parents formed a circle.
  for (int guard = 0; guard < 8; ++guard) {
    auto it = std::find_if(items.begin(), items.end(), [&](const TMenuItemDef& d) { return cur == d.name; });
    if (it == items.end() || !*it->parent) return cur;
    cur = it->parent;
  }
  return cur;
}

// Delphi-style "text|pattern|text|pattern" filters as Qt name filters.
QStringList QtFilters(const std::string& filter) {
  // Turns "Text|*.txt;*.dat" into "Text (*.txt *.dat)". The order is kept, because
  // mnuJkvBetoltClick converts between a filter's position here and the index given to the import.
  // A last text without a pattern is dropped.
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList out;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString text = parts[i];
    const QString patterns = QString(parts[i + 1]).replace(';', ' ');
    // Qt reads the patterns from the parentheses, so a text that already has some gets them
    // replaced by the real pattern list.
    if (!text.contains('(')) text += " (" + patterns + ")";
    else text = text.left(text.indexOf('(')).trimmed() + " (" + patterns + ")";
    out << text;
  }
  return out;
}

// The workspace commands that act on the open workspace: without one they are disabled, in the
// menu and on the toolbar alike.
bool NeedsOpenWorkspace(const std::string& item) {
  // ShowWorkspaceItems lists the same four names, so the two places must change together.
  return item == "mnuMunkaterModify" || item == "mnuSave" || item == "mnuMunkaterInfo" || item == "mnuMunkaterClose";
}

}  // namespace

QIcon AppIcon() { return GlyphIcon("K", QColor(0x3b, 0x6e, 0xa5)); }

// Reads each file into a record of its own and appends that to rec only after a successful read,
// so a file that fails halfway adds nothing. A failure is shown at once and the loop goes on with
// the next file.
std::vector<std::string> ImportRecordFiles(const std::vector<std::string>& files, int32_t filterIndex,
                                           bool mapCodes, TJkv& rec) {
  std::vector<std::string> summary{kImportSummaryHeader, DashLine()};
  std::vector<std::string> notes;  // what the readers skipped or cut in the files they read
  for (const std::string& file : files) {
    TJkv local;
    bool ok = false;
    std::string error;
    // The note is shared between calls; without this, the text left by one file would be reported
    // for the next.
    ClearImportNote();
    try {
      ok = import_mjk_by_type(file, local, mapCodes, filterIndex);
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (ok && !AppendJkv(local, rec)) continue;  // the capacity message has been shown
    if (!ok) {
      std::string text = ImportNoteText();
      // The reader's own note comes first, then the exception text, and the general message is
      // used when both are empty.
      if (text.empty()) text = error;
      if (text.empty()) text = "Ismeretlen formátumú mérési jegyzőkönyv: " + file;
      // Of several files the user must see which one failed.
      const std::string name = fs::path(file).filename().string();
      if (text.find(name) == std::string::npos) text = name + ": " + text;
      MsgErrorCaption(text, "Mérési jegyzőkönyv betöltés");
      continue;
    }
    const std::string note = ImportNoteText();
    if (!note.empty()) {
      // Split into lines, because each summary entry stands for one line of the list.
      std::istringstream lines(note);
      for (std::string l; std::getline(lines, l);) notes.push_back(l);
    }
    std::string type;
    GetMjkType(type, file);
    std::string base = fs::path(file).filename().string();
    // A name wider than its column stands whole on a line of its own, the columns under it, so
    // that it never pushes the type and the counts out of line.
    if (Utf8Length(base) > 20) {
      summary.push_back(base);
      base.clear();
    }
    // A negative size, should GetFileSizeOf give one, is shown as 0.
    summary.push_back(PadRight(base, 20) + PadRight(type, 20) + PadLeft(std::to_string(local.ApCount), 10) +
                      PadLeft(std::to_string(local.MpCount), 10) +
                      PadLeft(std::to_string(std::max<int64_t>(0, GetFileSizeOf(file))), 10));
  }
  if (!notes.empty()) {
    summary.emplace_back();
    summary.insert(summary.end(), notes.begin(), notes.end());
  }
  return summary;
}

TfrmKovandor::TfrmKovandor(QWidget* parent) : QMainWindow(parent) {
  // Set before any child is built, so that code reaching for the main window during construction
  // already finds it.
  frmKovandor = this;
  SetMainWindowHooks(this);
  programFolder = ProgramFolder();
  // Called for its side effect: it records the name of the startup style.
  DefaultStyleName();
  setObjectName("frmKovandor");
  setWindowTitle(kAppTitle);
  setWindowIcon(AppIcon());
  setMinimumSize(320, 240);
  resize(640, 480);
  // The settings always hold where the window is, so that any save of them (a workspace being
  // opened, the settings dialog) writes the real place and a crash later loses nothing.
  placement_ = new TPlacementKeeper(this);
  placement_->onChange = [](const TWinPlacement& p) {
    Options.MainPlacement = {p.top, p.left, p.height, p.width};
    Options.MainWindowState = p.state;
  };
  mdi_ = new QMdiArea(this);
  mdi_->setObjectName("mdiArea");
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdi_);
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this] { UpdateShortcutOwners(); });

  auto* sb = new QStatusBar(this);
  sb->setObjectName("sbMain");
  for (int i = 0; i < 2; ++i) {
    panels_[i] = NewStatusPanel(sb, {"Munkaterület mentése...", "Automatikus mentés..."});
    panels_[i]->setObjectName(QString("sbMainPanel%1").arg(i));
    sb->addWidget(panels_[i]);
  }
  setStatusBar(sb);

  // The order matters. BuildToolbars copies from the finished menus, BuildWindowMenu looks up its
  // menus by name, and InstallCommands enables actions that must already exist.
  BuildMenus();
  BuildToolbars();
  BuildWindowMenu();
  InstallCommands();
  // The workspace toolbars appear when a workspace opens; their menus stay visible until then.
  for (const TToolbarDef& t : MainToolbars())
    if (t.workspace) toolbars_[t.name]->setVisible(false);
  SetMaintainerItems(MaintainerMode());
}

TfrmKovandor::~TfrmKovandor() {
  // The children close after this part of the window is gone: their activation must not reach it.
  disconnect(mdi_, nullptr, this, nullptr);
  // The comparison keeps the registration of another main window that may have taken over in the
  // meantime.
  if (frmKovandor == this) frmKovandor = nullptr;
  if (MainWindowHooks() == this) SetMainWindowHooks(nullptr);
}

// Returns null for an unknown name. Callers that use the result unchecked rely on the name being
// in the item table.
QAction* TfrmKovandor::Item(const std::string& name) const {
  auto it = actions_.find(name);
  return it == actions_.end() ? nullptr : it->second;
}
QMenu* TfrmKovandor::Menu(const std::string& name) const {
  auto it = menus_.find(name);
  return it == menus_.end() ? nullptr : it->second;
}
QToolBar* TfrmKovandor::Toolbar(const std::string& name) const {
  auto it = toolbars_.find(name);
  return it == toolbars_.end() ? nullptr : it->second;
}

// Walks the item table once from top to bottom. A menu must therefore stand before its items, as
// the lookup of an unknown parent throws, and an item that is not a menu must have a parent.
void TfrmKovandor::BuildMenus() {
  menuBar()->setObjectName("TBMenu");
  for (const TMenuItemDef& d : MainMenuItems()) {
    QMenu* parentMenu = *d.parent ? menus_.at(d.parent) : nullptr;
    if (parentMenu && (d.flags & mfSeparator)) parentMenu->addSeparator();
    if (d.flags & mfSubmenu) {
      auto* m = new QMenu(QString::fromUtf8(d.caption), this);
      m->setObjectName(d.name);
      menus_[d.name] = m;
      QAction* a = parentMenu ? parentMenu->addMenu(m) : menuBar()->addMenu(m);
      // The action of a submenu gets a suffix in its object name but is stored under the plain
      // name. Item thus finds menus and commands alike, while BuildToolbars asks the menu itself
      // for its name.
      a->setObjectName(QString(d.name) + "Action");
      actions_[d.name] = a;
      if (*d.parent) {
        QIcon icon = StockIcon(d.name);
        if (icon.isNull() && *d.glyph) icon = GlyphIcon(QString::fromUtf8(d.glyph), MenuColour(TopMenuOf(d.name)));
        a->setIcon(icon);
      }
      if (d.flags & mfNeverShown) a->setVisible(false);
      continue;
    }
    auto* a = new QAction(QString::fromUtf8(d.caption), this);
    a->setObjectName(d.name);
    if (*d.shortcut) {
      a->setShortcut(QKeySequence(QString::fromUtf8(d.shortcut), QKeySequence::PortableText));
      // Keeps the designed key, since UpdateShortcutOwners takes it off the action for a time and
      // needs the original to put back.
      shortcuts_[a] = a->shortcut();
    }
    if (*d.hint) {
      a->setStatusTip(QString::fromUtf8(d.hint));
      a->setToolTip(QString::fromUtf8(d.hint));
    }
    // These items start ticked. Setting the tick from code does not emit triggered, so no command
    // runs here.
    if (d.flags & mfChecked) {
      a->setCheckable(true);
      a->setChecked(true);
    }
    QIcon icon = StockIcon(d.name);
    // Items that get no toolbar button, and those under mnuAblak and mnuSugo, go without a drawn
    // tile.
    if (icon.isNull() && *d.parent && !(d.flags & (mfNeverShown | mfMaintainer | mfNoToolbar)) &&
        TopMenuOf(d.name) != "mnuAblak" && TopMenuOf(d.name) != "mnuSugo")
      icon = GlyphIcon(*d.glyph ? QString::fromUtf8(d.glyph) : AutoGlyph(QString::fromUtf8(d.caption)),
                       MenuColour(TopMenuOf(d.name)));
    a->setIcon(icon);
    // An item stays grey until SetCommand gives it something to do.
    a->setEnabled(false);
    if (d.flags & mfNeverShown) a->setVisible(false);
    const std::string name = d.name;
    // The command is looked up at the click, not bound now, so SetWorkspaceOps can still exchange
    // it later. Exceptions stop here and become a message, because they must not travel through
    // Qt's event loop.
    connect(a, &QAction::triggered, this, [this, name] {
      auto it = commands_.find(name);
      if (it == commands_.end()) return;
      try {
        it->second();
      } catch (const std::exception& e) {
        MsgError(e.what());
      }
    });
    actions_[d.name] = a;
    parentMenu->addAction(a);
  }
}

// Fills each toolbar from the direct entries of its menu. Plain commands share the same QAction,
// so their enabled state and icon follow the menu without further code.
void TfrmKovandor::BuildToolbars() {
  for (const TToolbarDef& t : MainToolbars()) {
    auto* tb = new QToolBar(QString::fromUtf8(t.caption), this);
    tb->setObjectName(t.name);
    tb->setIconSize(QSize(24, 24));
    tb->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolbars_[t.name] = tb;
    // Starts a second row of toolbars at this one.
    if (std::string(t.name) == "TBKoord") addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, tb);
    QMenu* menu = menus_.at(t.menu);
    for (QAction* a : menu->actions()) {
      const std::string name = a->objectName().toStdString();
      if (a->isSeparator()) {
        // Since some items are skipped, a separator is added only behind a button. This prevents
        // one at the front and two in a row.
        if (!tb->actions().isEmpty() && !tb->actions().last()->isSeparator()) tb->addSeparator();
        continue;
      }
      const std::string key = a->menu() ? a->menu()->objectName().toStdString() : name;
      auto it = std::find_if(MainMenuItems().begin(), MainMenuItems().end(),
                             [&](const TMenuItemDef& d) { return key == d.name; });
      // Entries that are not in the table, or are flagged as hidden, maintainer or without a
      // button, get no place on the bar.
      if (it == MainMenuItems().end() || (it->flags & (mfNeverShown | mfMaintainer | mfNoToolbar))) continue;
      if (a->menu()) {
        // A submenu becomes a button that opens its menu at the first click.
        auto* button = new QToolButton(tb);
        button->setMenu(a->menu());
        button->setPopupMode(QToolButton::InstantPopup);
        button->setIcon(a->icon());
        button->setToolTip(a->text().remove('&'));
        tb->addWidget(button);
      } else {
        tb->addAction(a);
        // Replaces the hint that BuildMenus set as tooltip with the caption; the hint remains as
        // the status tip.
        a->setToolTip(a->text().remove('&'));
      }
    }
  }
  // The toolbars' popup menu: the six toggles only.
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    QMenu popup(this);
    // The toggle actions belong to the toolbars. The popup merely borrows them and can be
    // destroyed after use.
    for (const TToolbarDef& t : MainToolbars()) popup.addAction(toolbars_[t.name]->toggleViewAction());
    popup.exec(mapToGlobal(pos));
  });
}

void TfrmKovandor::BuildWindowMenu() {
  QMenu* ablak = menus_.at("mnuAblak");
  // This separator marks the place of the window list: the entries are inserted in front of it
  // each time the menu opens.
  windowListSep_ = ablak->insertSeparator(Item("mnu800x600"));
  connect(ablak, &QMenu::aboutToShow, this, [this, ablak] {
    // The old entries are thrown away and the list is made anew, so titles, the active window and
    // hidden windows are right at the moment of opening.
    for (QAction* a : windowListItems_) {
      ablak->removeAction(a);
      a->deleteLater();
    }
    windowListItems_.clear();
    int n = 1;
    for (QMdiSubWindow* w : mdi_->subWindowList()) {
      // Hosted windows are only hidden when closed, so they are still in the list and must be left
      // out here.
      if (!w->isVisible()) continue;
      // The running number doubles as the access key and counts only the windows shown.
      auto* a = new QAction(QString("&%1 %2").arg(n++).arg(w->windowTitle()), ablak);
      a->setCheckable(true);
      a->setChecked(w == mdi_->activeSubWindow());
      connect(a, &QAction::triggered, this, [this, w] { mdi_->setActiveSubWindow(w); });
      ablak->insertAction(windowListSep_, a);
      windowListItems_.push_back(a);
    }
  });
  // Themes: the styles of this system, "Default" the one the program started with.
  QMenu* temak = menus_.at("mnuTemak");
  // The group is exclusive, so a click leaves a single theme ticked.
  auto* group = new QActionGroup(this);
  QStringList themes{"Default"};
  themes << QStyleFactory::keys();
  for (const QString& t : themes) {
    QAction* a = temak->addAction(t);
    a->setCheckable(true);
    a->setObjectName("theme_" + t);
    group->addAction(a);
    // Applies the theme and puts it into the options in memory; the settings file gets it when the
    // options are next saved.
    connect(a, &QAction::triggered, this, [this, t] {
      ApplyTheme(t.toStdString());
      Options.Theme = t.toStdString();
    });
  }
}

// Ties the item names to their code. Binding also enables an item, so a table entry that gets no
// command stays grey. The lambdas hold this window, which owns the actions that call them.
void TfrmKovandor::InstallCommands() {
  // Munkaterület
  SetCommand("mnuMegnyitMunkater", [this] { mnuMegnyitMunkaterClick(); });
  SetCommand("mnuSave", [this] {
    mnuSaveClick();
    // The user asked for the save: the status line says that it is done.
    if (Munkater.IsOpen()) Ui().SetStatusText("Mentve");
  });
  SetCommand("mnuMunkaterClose", [this] { mnuMunkaterCloseClick(); });
  SetCommand("mnuKilep", [this] { mnuKilepClick(); });
  // Eszközök
  SetCommand("mnuGeoCode", [this] { mnuGeoCodeClick(); });
  SetCommand("mnuCalculator", [this] { mnuCalculatorClick(); });
  SetCommand("mnuOptions", [this] { mnuOptionsClick(); });
  SetCommand("mnuSzelv", [this] { ExecuteSzelveny(this); });
  SetCommand("mnuCimlap", [this] { ExecuteCimlap(this); });
  SetCommand("mnuErrLimEdit", [] {});  // a maintainer item that does nothing
  // Mérési jegyzőkönyv
  SetCommand("mnuJkvBetolt", [this] { mnuJkvBetoltClick(); });
  SetCommand("mnuJkvApManager", [this] { TfrmApSel::ManageStations(Jkv, this); });
  SetCommand("mnuJkvOsszeforgat", [this] { TfrmOsszeforgat::MergeDirectionSets(Jkv, this); });
  SetCommand("mnuJkvTajir", [this] { TfrmTajIr::ManageOrientedDirections(Jkv, this); });
  SetCommand("mnuJkvNyomtat", [this] { PrintJkvCommand(this); });
  SetCommand("mnuJkvSzerk", [] { frmMjk().EditJkv(0); });
  SetCommand("mnuJkvExportMJK", [] { frmMjk().ExportStations(); });
  SetCommand("mnuJkvInfo", [] { ShowJkvInfo(); });
  SetCommand("mnuJkvKizartMegsz", [] { ResetExcludedAndOrientedDirections(); });
  SetCommand("mnuJkvRepair", [] { RepairJkv(); });
  SetCommand("mnuJkvChangeRptSz", [this] { ExecuteRptAtszam(this); });
  SetCommand("TBXItem3", [this] { TfrmJkvReclass::Execute(Jkv, this); });
  SetCommand("mnuRandErr", [] { RandomDistanceErrorsCommand(); });
  // Számítások
  SetCommand("mnuSzamTajek", [this] { ExecuteTajPol(this); });
  SetCommand("mnuSzamDDM", [this] { mnuSzamDDMClick(); });
  // Calculations wrapped like this one keep the job menus, the workspace commands and the
  // auto-save off until they return.
  SetCommand("mnuSzamRmpolar", [this] { RunWithJobCommandsLocked([this] { ExecutePolarDetailSurvey(this); }); });
  SetCommand("mnuSzamMetszElo", [this] { ExecuteElometszes(this); });
  SetCommand("mnuSzamMetszHatra", [this] { ExecuteHatrametsz(this); });
  SetCommand("mnuSzamMetszIv", [this] { ExecuteIvmetszes(this); });
  SetCommand("mnuSzamMetszOldal", [this] { ExecuteOldalmetszes(this); });
  SetCommand("mnuSzamEgyIr", [this] { ExecuteEgyIr(this); });
  SetCommand("mnuSzamEgymetsz", [this] { ShowEgyenesMetsz(this); });
  SetCommand("mnuSzamSzabadAP3", [this] { ExecuteSzabadAP3(this); });
  SetCommand("mnuKitmer", [this] { ExecuteKituzesiMeret(this); });
  SetCommand("mnuSzamOrto", [this] { ExecuteCalcOrto(this); });
  SetCommand("mnuSzamIrtav", [this] { ExecuteCalcIrTav(this); });
  SetCommand("mnuSzamMvonal", [] { frmMeresivonal().exec(); });
  SetCommand("mnuSzamSv", [this] { ExecuteSokszog(this); });
  SetCommand("mnuTer", [this] { ExecuteTerszam(this); });
  SetCommand("mnuSzamKiegy", [this] { RunWithJobCommandsLocked([this] { ExecuteKiegy2(this); }); });
  SetCommand("mnuSzamEgypontKiegy", [this] { RunWithJobCommandsLocked([this] { ExecuteSzabadAp2(this); }); });
  SetCommand("mnuSzamMagaspont", [this] { RunWithJobCommandsLocked([this] { ExecuteMagaspont2(this); }); });
  SetCommand("mnuTrigHalo", [this] { RunWithJobCommandsLocked([this] { ExecuteTrigHalo2(this); }); });
  SetCommand("TBXItem1", [this] { RunWithJobCommandsLocked([this] { ExecuteTrigHatra3(this); }); });
  SetCommand("mnuTrigElom", [this] { RunWithJobCommandsLocked([this] { ExecuteTrigElom(this); }); });
  SetCommand("mnuTrigVon", [] { ExecuteTrigVonal(); });
  SetCommand("mnuSzamVonalszint", [this] { ExecuteVonalszint(this); });  // the item stays hidden
  SetCommand("mnuTranszfCalcPrm", [this] { ExecuteTrafo(this); });
  SetCommand("mnuTranszfCalcPnt", [this] { ExecuteTranszf(this); });
  // Vizsgálatok
  SetCommand("mnuVizsgTav", [this] { CheckDistances(this); });
  SetCommand("mnuVizsgTajekozas", [this] { CheckOrientation(this); });
  SetCommand("mnuVizsgTajirSzam", [this] { CheckOrientationCount(this); });
  SetCommand("mnuVizsgTajirHossz", [this] { CheckOrientationLength(this); });
  SetCommand("mnuVizsgApKoord", [this] { CheckStationCoords(this); });
  SetCommand("mnuVizsgIpKoordApt", [this] { CheckSightedPointCoords(this); });
  SetCommand("mnuVizsgIpKoordRpt", [this] { CheckSightedDetailCoords(this); });
  SetCommand("mnuVizsgKoordAz", [this] { TfrmKoordAz::CheckCoordIdentity(this); });
  SetCommand("mnuVizsgSzabRpt", [this] { CheckIrregularDetailSurvey(this); });
  SetCommand("mnuVizsgRpTobbszor", [this] { CheckRepeatedDetailPoints(this); });
  SetCommand("mnuVizsgNemMertAP", [this] { CheckUnmeasuredPoints(true, this); });
  SetCommand("mnuVizsgNemMertRP", [this] { CheckUnmeasuredPoints(false, this); });
  SetCommand("mnuVizsgKollimacio", [this] { CheckCollimation(this); });
  SetCommand("mnuVizsgIndexhiba", [this] { CheckIndexError(this); });
  SetCommand("mnuVizsgMjkKonziszt", [this] { CheckJkvConsistency(this); });
  SetCommand("mnuSzamWgsEov", [this] { ExecuteWgsEov(this); });
  // Koordináták
  SetCommand("mnuKoordSzerk", [this] { TfrmKoordJk3::Execute(this); });
  SetCommand("mnuKoordKezi", [] {
    TfrmKoordBevitel dlg;
    dlg.CheckAgainst(&KoordList);
    TKoord p;
    if (dlg.NewPoint(p)) AddOrMergePoint(p);  // the list file follows with the next save
  });
  SetCommand("mnuKoordImport", [this] { TfrmKoordImport::Execute(this); });
  SetCommand("mnuKoordExport", [this] { TfrmKoordExport::Execute(this); });
  SetCommand("mnuKoordNyomtat", [this] { TfrmKjPrint::Execute(this); });
  // Ablak
  SetCommand("mnuTbFoablak", [this] {
    // Qt flips the tick before it emits triggered, so this reads the new state.
    const bool on = Item("mnuTbFoablak")->isChecked();
    for (const TToolbarDef& t : MainToolbars())
      toolbars_[t.name]->setVisible(on && (!t.workspace || Munkater.IsOpen()));
  });
  SetCommand("mnuTbNaplo", [this] {
    for (QToolBar* tb : naploBars_) tb->setVisible(Item("mnuTbNaplo")->isChecked());
  });
  SetCommand("mnuTbGrafika", [this] {
    for (QToolBar* tb : grafikaBars_) tb->setVisible(Item("mnuTbGrafika")->isChecked());
  });
  SetCommand("valami1", [this] { mdi_->cascadeSubWindows(); });
  SetCommand("Vzszintesmozaikelrendezs1", [this] {
    // Side by side rows: each child the full width, stacked from the top.
    const auto list = mdi_->subWindowList();
    // Counts first, for the share of each window; with no window to arrange it must leave before
    // the division.
    int visible = 0;
    for (auto* w : list) visible += w->isVisible() && !w->isMinimized();
    if (!visible) return;
    const int h = mdi_->viewport()->height() / visible;
    int y = 0;
    for (auto* w : list) {
      if (!w->isVisible() || w->isMinimized()) continue;
      // A maximised window has to return to normal before it is given a new geometry.
      w->showNormal();
      w->setGeometry(0, y, mdi_->viewport()->width(), h);
      // With 3 windows in a viewport 600 pixels high, each gets 200 and they start at 0, 200 and
      // 400. Pixels left over by the division stay free at the bottom.
      y += h;
    }
  });
  SetCommand("Fgglegesmozaikelrendezs1", [this] {
    const auto list = mdi_->subWindowList();
    int visible = 0;
    for (auto* w : list) visible += w->isVisible() && !w->isMinimized();
    if (!visible) return;
    // The same division by width: 2 windows in 900 pixels get 450 each, at 0 and 450.
    const int wd = mdi_->viewport()->width() / visible;
    int x = 0;
    for (auto* w : list) {
      if (!w->isVisible() || w->isMinimized()) continue;
      w->showNormal();
      w->setGeometry(x, 0, wd, mdi_->viewport()->height());
      x += wd;
    }
  });
  // Lines the minimised windows up along the lower edge from left to right, each starting where
  // the one before ends.
  SetCommand("Ikonokelrendezse1", [this] {
    int x = 0;
    for (auto* w : mdi_->subWindowList()) {
      if (!w->isMinimized()) continue;
      w->move(x, mdi_->viewport()->height() - w->height());
      x += w->width();
    }
  });
  SetCommand("Kvetkezablak1", [this] { mdi_->activateNextSubWindow(); });
  SetCommand("mnu800x600", [this] {
    showNormal();
    resize(800, 600);
  });
  SetCommand("mnu1024x768", [this] {
    showNormal();
    resize(1024, 768);
  });
  // Súgó
  SetCommand("mnuSugoTartalom", [this] { mnuSugoTartalomClick(); });
  SetCommand("mnuSugoTippek", [this] { mnuSugoTippekClick(); });
  SetCommand("mnuSugoNevjegy", [this] { mnuSugoNevjegyClick(); });
  // An empty set makes the workspace commands start with their standard functions.
  SetWorkspaceOps({});
}

// Stores or replaces the command of an item; names without an action are ignored. The item is
// enabled unless the table marks it as disabled or it needs an open workspace and there is none.
void TfrmKovandor::SetCommand(const std::string& item, std::function<void()> command) {
  QAction* a = Item(item);
  if (!a) return;
  commands_[item] = std::move(command);
  const auto it = std::find_if(MainMenuItems().begin(), MainMenuItems().end(),
                               [&](const TMenuItemDef& d) { return item == d.name; });
  a->setEnabled((it == MainMenuItems().end() || !(it->flags & mfDisabled)) &&
                (!NeedsOpenWorkspace(item) || Munkater.IsOpen()));
}

// Works out the state an item should have once no lock is on. RunWithJobCommandsLocked relies on
// it when it gives the items back.
bool TfrmKovandor::WantedEnabled(const std::string& name) const {
  if (menus_.count(name)) return true;  // a menu is switched by its visibility only
  // Collected at the first call and kept, which relies on the item table staying the same while
  // the program runs.
  static const std::set<std::string> offInTable = [] {
    std::set<std::string> names;
    for (const TMenuItemDef& d : MainMenuItems())
      if (d.flags & mfDisabled) names.insert(d.name);
    return names;
  }();
  return commands_.count(name) > 0 && !offInTable.count(name) && (!NeedsOpenWorkspace(name) || workspaceShown_);
}

// Switches off the job menus, the workspace commands and the auto-save while fn runs, then sets
// them to the state that fits the situation fn left behind. Runs may be nested: an inner one just
// calls fn, and the outermost does the unlocking.
void TfrmKovandor::RunWithJobCommandsLocked(const std::function<void()>& fn) {
  if (lockDepth_ > 0) {  // already locked by an outer run
    fn();
    return;
  }
  // The top menu of every item, so whole job menus can be switched.
  std::map<std::string, std::string> parent;
  for (const TMenuItemDef& d : MainMenuItems()) parent[d.name] = d.parent;
  auto top = [&](std::string name) {
    // An unknown name gets an empty parent from the map, which ends the climb just as a top menu
    // does.
    for (int guard = 0; guard < 16 && !parent[name].empty(); ++guard) name = parent[name];
    return name;
  };
  static const std::set<std::string> jobMenus = {"mnuJkv", "mnuKoord", "mnuSzamitasok", "mnuVizsg"};
  static const std::set<std::string> workspaceItems = {"mnuUjMunkater",   "mnuMegnyitMunkater", "mnuMunkaterModify",
                                                       "mnuSave",         "mnuMunkaterClose",   "mnuArcive",
                                                       "mnuRestore",      "mnuTorolMunkater",   "mnuBiztMentes"};
  std::vector<std::string> locked;
  for (const auto& [name, action] : actions_) {
    if (!jobMenus.count(top(name)) && !workspaceItems.count(name) && !jobMenus.count(name)) continue;
    locked.push_back(name);
    action->setEnabled(false);
  }
  // Remembers whether the timer was running, so that a switched-off auto-save is not started by
  // the unlocking.
  const bool autoSave = tmrAutoSave_ && tmrAutoSave_->isActive();
  if (autoSave) tmrAutoSave_->stop();
  ++lockDepth_;
  auto restore = [&] {
    // Must come first: ShowWorkspaceItems enables its items only at depth 0.
    --lockDepth_;
    // The states the run leaves, not those of before: a hidden menu reads as disabled, so a state
    // saved while the workspace was closed would grey its menu for good once it is shown again.
    for (const std::string& name : locked) Item(name)->setEnabled(WantedEnabled(name));
    ShowWorkspaceItems();
    // The pointer is tested again because SetAutoSave may have removed or replaced the timer
    // during the run. The interval starts from the beginning.
    if (autoSave && tmrAutoSave_) tmrAutoSave_->start();
  };
  // The unlocking has to happen on failure too, or the menus would stay grey; the exception then
  // goes on to the caller.
  try {
    fn();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

// The caller may supply just some of the operations. Those left empty get the standard function,
// so choose and open can be called later without a test.
void TfrmKovandor::SetWorkspaceOps(TWorkspaceOps ops) {
  ws_ = std::move(ops);
  if (!ws_.choose)
    ws_.choose = [](const std::string& caption, std::string& name, int mode) {
      return ExecuteMunkaterValaszt(caption, name, static_cast<uint8_t>(mode));
    };
  if (!ws_.open) ws_.open = [](const std::string& name) { return OpenWorkspace(name); };
  if (!ws_.newWorkspace) ws_.newWorkspace = [] { frmMunkater().NewWorkspace(); };
  if (!ws_.modify) ws_.modify = [] { frmMunkater().ModifyWorkspace(); };
  if (!ws_.info) ws_.info = [] { ShowInfo(); };
  if (!ws_.archive) ws_.archive = [] { ArchiveWorkspace(); };
  if (!ws_.restore) ws_.restore = [] { RestoreWorkspace(); };
  if (!ws_.remove) ws_.remove = [] { DeleteWorkspace(); };
  auto bind = [this](const char* item, const std::function<void()>& fn, std::function<void()> cmd) {
    if (fn) {
      SetCommand(item, std::move(cmd));
    } else if (QAction* a = Item(item)) {
      commands_.erase(item);
      a->setEnabled(false);
    }
  };
  // The commands call through ws_ at the click, so they use the operations set last.
  bind("mnuUjMunkater", ws_.newWorkspace, [this] { mnuUjMunkaterClick(); });
  bind("mnuMunkaterModify", ws_.modify, [this] { ws_.modify(); });
  bind("mnuMunkaterInfo", ws_.info, [this] { ws_.info(); });
  bind("mnuArcive", ws_.archive, [this] { ws_.archive(); });
  bind("mnuRestore", ws_.restore, [this] { ws_.restore(); });
  bind("mnuTorolMunkater", ws_.remove, [this] { ws_.remove(); });
}

void TfrmKovandor::HostNaplo(TfrmNaplo* naplo) {
  naplo_ = naplo;
  QMdiSubWindow* sub = mdi_->addSubWindow(naplo);
  sub->setWindowTitle(naplo->windowTitle().isEmpty() ? QString("Napló") : naplo->windowTitle());
  // Closing then only hides the log window, and the raise hook below can show the same window
  // again.
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  naplo->SetRaiseHook([this, sub] {
    sub->show();
    mdi_->setActiveSubWindow(sub);
  });
  // These are the bars that the mnuTbNaplo command shows and hides.
  naploBars_ = {naplo->TBLog, naplo->tbNaploEdit};
  sub->show();
  naplo->ApplyPlacement(sub);
}

QMdiSubWindow* TfrmKovandor::HostChild(QWidget* child, const std::vector<QToolBar*>& toolbars) {
  QMdiSubWindow* sub = mdi_->addSubWindow(child);
  sub->setWindowTitle(child->windowTitle());
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  // Replaces the earlier set, so mnuTbGrafika acts on the bars of the child hosted last.
  grafikaBars_ = toolbars;
  sub->show();
  return sub;
}

void TfrmKovandor::WorkspaceOpened() {
  UpdateCaption();
  ShowWorkspaceMenus(true);
}

void TfrmKovandor::WorkspaceClosed() {
  CloseEgyenesMetszWindows();
  UpdateCaption();
  ShowWorkspaceMenus(false);
}

// The save command covers the record, the log and the coordinates but not the settings, which are
// therefore written here.
void TfrmKovandor::SaveAll() {
  mnuSaveClick();
  Options.SaveToIni();
}

void TfrmKovandor::RedrawPlanView() {
  // The plan view is reached through callbacks that may be unset; without them such calls do
  // nothing.
  if (plan_.redraw) plan_.redraw();
}

void TfrmKovandor::ShowAllInPlanView() {
  if (plan_.redraw) plan_.redraw();
  if (plan_.zoomAll) plan_.zoomAll();
}

// Qt treats a key held by two active actions as ambiguous and runs neither, so the main window
// gives its own key up. It is called on each change of the active child, and the keys no longer in
// conflict come back from shortcuts_.
void TfrmKovandor::UpdateShortcutOwners() {
  // A shortcut that the active child uses as well is that child's while it is active.
  QList<QAction*> childActions;
  // Without an active child the list stays empty, and all keys return to the main window.
  if (QMdiSubWindow* sub = mdi_->activeSubWindow(); sub && sub->widget())
    childActions = sub->widget()->findChildren<QAction*>();
  for (auto& entry : shortcuts_) {
    const QKeySequence& key = entry.second;
    const bool taken = std::any_of(childActions.begin(), childActions.end(),
                                   [&](QAction* c) { return c->isEnabled() && c->shortcuts().contains(key); });
    entry.first->setShortcut(taken ? QKeySequence() : key);
  }
}

void TfrmKovandor::ApplyPlacementFromIni() {
  TIniFile ini{fs::path(GetIniFileName())};
  TWinPlacement p = ReadPlacement(ini, "Main", "Windowstate");
  // Only the states 0 to 2 are taken as valid. The same test decides below whether Attach is told
  // to use the placement.
  if (p.state >= 0 && p.state <= 2) {
    // A lost or damaged placement (no size, or a place on no screen) never gives a window
    // that cannot be used; a maximised one comes back to its saved normal place.
    const QRect r = UsableTopLevelGeometry(p.Rect(), kUsableMainSize, kFallbackMainSize);
    p.left = r.left();
    p.top = r.top();
    p.width = r.width();
    p.height = r.height();
  }
  placement_->placement = p;
  // Any other state keeps the designed placement.
  placement_->Attach(this, p.state >= 0 && p.state <= 2);
}

void TfrmKovandor::SetMaintainerItems(bool on) {
  for (const TMenuItemDef& d : MainMenuItems())
    if (d.flags & mfMaintainer) Item(d.name)->setVisible(on);
}

void TfrmKovandor::SetAutoSave(bool on, int minutes) {
  // Starting from scratch makes repeated calls harmless: the old timer is gone before another is
  // made, and deleting a null pointer does nothing.
  delete tmrAutoSave_;
  tmrAutoSave_ = nullptr;
  if (!on || minutes <= 0) return;  // a zero interval would save without pause
  tmrAutoSave_ = new QTimer(this);
  tmrAutoSave_->setObjectName("tmrAutoSave");
  // Minutes to milliseconds: 5 minutes give 300000.
  tmrAutoSave_->setInterval(minutes * 60000);
  connect(tmrAutoSave_, &QTimer::timeout, this, [this] { tmrAutoSaveTimer(); });
  tmrAutoSave_->start();
}

void TfrmKovandor::ShowWorkspaceItems() {
  // Locked, they stay disabled; the lock's end sets them.
  for (const char* item : {"mnuMunkaterModify", "mnuSave", "mnuMunkaterInfo", "mnuMunkaterClose"})
    Item(item)->setEnabled(workspaceShown_ && commands_.count(item) > 0 && lockDepth_ == 0);
}

void TfrmKovandor::ShowWorkspaceMenus(bool visible) {
  // Set before the items are refreshed, because ShowWorkspaceItems and WantedEnabled both read it.
  workspaceShown_ = visible;
  ShowWorkspaceItems();
  // Opening a workspace does not bring back toolbars that the user has switched off with
  // mnuTbFoablak.
  const bool bars = Item("mnuTbFoablak")->isChecked();
  for (const TToolbarDef& t : MainToolbars())
    if (t.workspace) {
      Item(t.menu)->setVisible(visible);
      toolbars_[t.name]->setVisible(visible && bars);
    }
}

void TfrmKovandor::UpdateCaption() {
  setWindowTitle(Munkater.IsOpen() ? QString::fromStdString(std::string(kAppTitle) + " - " + Munkater.Nev)
                                   : QString(kAppTitle));
}

// Puts the window into the state without a workspace. It neither saves nor empties the record, the
// coordinates or the log, so callers must have dealt with these first; afterwards the name and
// folder that the saves use are gone.
void TfrmKovandor::ApplyClosedState() {
  CloseEgyenesMetszWindows();  // its lists name points of the closed workspace
  Munkater.Clear();
  Options.WorkspaceDir.clear();
  ReleaseWorkspaceLock();  // another copy may open it now
  if (plan_.clear) plan_.clear();
  ShowWorkspaceMenus(false);
  UpdateCaption();
}

// Moves the tick in the theme menu at once but leaves the style change to the event loop. An empty
// name and "Default" both stand for the startup style, and a style that this system lacks is not
// applied.
void TfrmKovandor::ApplyTheme(const std::string& theme) {
  for (QAction* a : menus_.at("mnuTemak")->actions())
    a->setChecked(a->text() == QString::fromStdString(theme.empty() ? "Default" : theme));
  const QString name = theme.empty() || theme == "Default" ? DefaultStyleName() : QString::fromStdString(theme);
  if (!QStyleFactory::keys().contains(name, Qt::CaseInsensitive)) return;
  // If several calls come before the event loop runs, one change is queued and the last name wins.
  pendingStyle_ = name;
  if (styleQueued_) return;
  // A new style re-lays out every widget, the MDI children's frames among them. Set inside a
  // handler (a menu click, a workspace being opened) it can free layout items that the handler's
  // own widgets still walk; from the event loop nothing else is on the stack. The same style
  // again is no change at all: it is not set twice.
  styleQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    styleQueued_ = false;
    if (QApplication::style() && QApplication::style()->name().compare(pendingStyle_, Qt::CaseInsensitive) == 0)
      return;
    QApplication::setStyle(pendingStyle_);
  });
}

// The state is binary, so it is stored as hexadecimal text. Qt matches toolbars by object name
// when restoring, so renaming one in the table loses its saved place.
void TfrmKovandor::SaveToolbarPositions() {
  TIniFile ini{fs::path(GetIniFileName())};
  ini.WriteString(kToolbarSection, "State", saveState().toHex().toUpper().toStdString());
  ini.UpdateFile();
}

void TfrmKovandor::LoadToolbarPositions() {
  TIniFile ini{fs::path(GetIniFileName())};
  const std::string hex = ini.ReadString(kToolbarSection, "State", "");
  // With nothing saved yet, the layout made by BuildToolbars stays.
  if (!hex.empty()) restoreState(QByteArray::fromHex(QByteArray::fromStdString(hex)));
}

void TfrmKovandor::CloseCurrentWorkspaceData() {
  // The saves before another workspace is read, then the closed state: whatever happens to the
  // next one, no later save can write these emptied stores over this workspace's files.
  SaveKoordList();
  ClearKoordList();
  // The folder and name are still needed here, which is why ApplyClosedState comes last. Each
  // store is emptied only after its own save has returned, so a save that throws leaves its data
  // in memory.
  kv::Naplo().SaveNaplo(Options.WorkspaceDir, Munkater.Nev);
  kv::Naplo().ClearNaplo();
  SaveJkv();
  Jkv.Clear();
  JkvFiles.Clear();
  Options.SaveToIni();
  ApplyClosedState();
}

void TfrmKovandor::mnuMegnyitMunkaterClick() {
  // The chooser starts from the present name and replaces it through the reference; a refusal
  // changes nothing.
  std::string name = Munkater.Nev;
  if (!ws_.choose("Munkaterület megnyitás", name, 1)) return;
  OpenWorkspaceByName(name);
}

void TfrmKovandor::RunWorkspaceCommand(const std::function<void()>& fn) { RunWithJobCommandsLocked(fn); }

bool TfrmKovandor::OpenWorkspaceByName(const std::string& name) {
  // The saves, the loads and the redraw pump events: no second open, no close of the workspace
  // may come in between.
  bool ok = false;
  RunWorkspaceCommand([&] { ok = OpenWorkspaceLocked(name); });
  return ok;
}

// Must run under the lock that OpenWorkspaceByName takes. It first saves and closes the present
// workspace, then opens the new one, reads its settings, and loads log, coordinates, record and
// plan in that order. It returns false with no workspace open if the opening fails or the user
// cancels.
bool TfrmKovandor::OpenWorkspaceLocked(const std::string& name) {
  // If one of these saves throws, the new workspace is not touched at all.
  if (Munkater.IsOpen()) CloseCurrentWorkspaceData();
  if (!ws_.open(name)) {
    ApplyClosedState();
    return false;
  }
  UpdateCaption();
  ShowWorkspaceMenus(true);
  Options.LoadFromIni();
  ApplyTheme(Options.Theme);
  // Without an options window, the timer is set here straight from the loaded settings.
  if (options_) {
    options_->CopyOptionsToControls();
    options_->CopyControlsToOptions();
  } else {
    SetAutoSave(Options.AutoSave, Options.AutoSaveTime);
  }
  // The job's files load under a progress window, which keeps the main window drawn. A cancel is
  // taken between the files: the workspace is then closed again without a save, so none of its
  // files is written (the one open before was saved and closed above).
  Ui().ProgressBegin("Munkaterület megnyitása...", 100);
  Ui().PumpMessages();
  bool cancelled = false;
  int64_t shown = -1;
  // Passes on a percentage only when it grows, so a loader that reports often does not redraw the
  // progress window for nothing. A cancel is remembered: later steps still run, but the loads
  // behind the tests are skipped.
  const auto step = [&](int64_t percent) {
    if (percent <= shown) return;
    shown = percent;
    if (!Ui().ProgressStep(percent)) cancelled = true;
  };
  // When a log window is hosted, the loading goes through it; otherwise the store is filled
  // directly.
  if (naplo_) naplo_->LoadNaplo();
  else kv::Naplo().LoadNaplo(Options.WorkspaceDir, Munkater.Nev);
  step(5);
  if (!cancelled)
    LoadKoordList([&](uint64_t done, uint64_t size) {
      // Reading the coordinates fills the range from 5 to 75 percent: 500 of 1000 done gives 5 +
      // 35 = 40. A size of 0 counts as finished instead of dividing by zero, and the minimum keeps
      // the result at 75 or below.
      step(5 + (size ? static_cast<int64_t>(70 * std::min(done, size) / size) : 70));
    });
  step(75);
  if (!cancelled) LoadJkv();
  step(90);
  if (!cancelled) {
    if (plan_.importKvsvFiles) plan_.importKvsvFiles();
    if (plan_.importTerFile) plan_.importTerFile();
  }
  step(100);
  Ui().ProgressEnd();
  // The stores may be partly filled, so they are emptied before the workspace is given up.
  if (cancelled) {
    ClearKoordList();
    kv::Naplo().ClearNaplo();
    Jkv.Clear();
    JkvFiles.Clear();
    ApplyClosedState();
    return false;
  }
  if (plan_.redraw) plan_.redraw();
  if (plan_.zoomAll) plan_.zoomAll();
  // The coordinate list window opens through the list's order by number: made once the job is
  // drawn, while the surveyor looks at it, rather than when the window is first opened.
  QTimer::singleShot(0, this, [] { KoordList.NumberOrder(); });
  return true;
}

void TfrmKovandor::mnuSaveClick() {
  RunWorkspaceCommand([] {
    // A local object, so the status text is tied to the duration of the saves, even if one of them
    // throws.
    StatusText status("Munkaterület mentése...");
    SaveJkv();
    kv::Naplo().SaveNaplo(Options.WorkspaceDir, Munkater.Nev);
    SaveKoordList();
  });
}

// The timer calls this directly and not through the handler in BuildMenus, so it has to catch the
// exceptions itself. The lock stops the timer during the save, and the next interval counts from
// its end.
void TfrmKovandor::tmrAutoSaveTimer() {
  try {
    RunWorkspaceCommand([] {
      StatusText status("Automatikus mentés...");
      SaveJkv();
      kv::Naplo().SaveNaplo(Options.WorkspaceDir, Munkater.Nev);
      SaveKoordList();
    });
  } catch (const std::exception& e) {
    MsgError(e.what());
  }
}

void TfrmKovandor::mnuMunkaterCloseClick() {
  RunWorkspaceCommand([this] { CloseWorkspaceLocked(); });
}

// Saves the settings first, while the workspace folder is still set, and then empties each store
// after its save. ApplyClosedState ends the sequence because it clears the folder and name that
// the saves need.
void TfrmKovandor::CloseWorkspaceLocked() {
  Options.SaveToIni();
  kv::Naplo().SaveNaplo(Options.WorkspaceDir, Munkater.Nev);
  kv::Naplo().ClearNaplo();
  if (plan_.clear) plan_.clear();
  SaveJkv();
  Jkv.Clear();
  JkvFiles.Clear();
  SaveKoordList();
  ClearKoordList();
  ApplyClosedState();
}

void TfrmKovandor::mnuUjMunkaterClick() {
  RunWorkspaceCommand([this] { NewWorkspaceLocked(); });
}

// Saves the present workspace before the new one is made, since that step may replace it.
void TfrmKovandor::NewWorkspaceLocked() {
  SaveJkv();
  kv::Naplo().SaveNaplo(Options.WorkspaceDir, Munkater.Nev);
  SaveKoordList();
  Options.SaveToIni();
  if (ws_.newWorkspace) ws_.newWorkspace();
  UpdateCaption();
  // The outcome is read from Munkater: the menus are shown if a workspace is open afterwards,
  // whether it is a new one or the old one.
  ShowWorkspaceMenus(Munkater.IsOpen());
  if (plan_.redraw) plan_.redraw();
}

void TfrmKovandor::mnuJkvBetoltClick() {
  std::vector<std::string> files;
  int32_t index = GetMjkFilterIndex();
  // A supplied chooser takes the place of the file dialog; it fills the files and may change the
  // filter index, and false means cancel.
  if (chooseRecordFiles) {
    if (!chooseRecordFiles(files, index)) return;
  } else {
    std::string filter;
    GetMjkFilter(filter);
    const QStringList filters = QtFilters(filter);
    QFileDialog dlg(this, "Mérési jegyzőkönyv betöltés", QString::fromStdString(Options.WorkspaceDir));
    dlg.setObjectName("dlgOpen");
    dlg.setFileMode(QFileDialog::ExistingFiles);
    dlg.setNameFilters(filters);
    if (index >= 1 && index <= filters.size()) dlg.selectNameFilter(filters[index - 1]);
    if (dlg.exec() != QDialog::Accepted) return;
    // The import counts filters from 1, the list from 0: the first filter gives 1, and one that is
    // not found gives 0.
    index = static_cast<int32_t>(filters.indexOf(dlg.selectedNameFilter())) + 1;
    for (const QString& f : dlg.selectedFiles()) files.push_back(f.toStdString());
  }
  const std::vector<std::string> summary = ImportRecordFiles(files, index, Options.MjkKodPontjel, Jkv);
  // The first two lines are the heading, so the list is shown only if at least one file was
  // loaded.
  if (summary.size() > 2) ShowInfoList(summary, "Mérési jegyzőkönyvek", "Betöltött mérési jegyzőkönyvek", "");
}

void TfrmKovandor::mnuCalculatorClick() { StartOrRaiseCompanion(kCalculator, programFolder, {"-Kovandor"}); }

void TfrmKovandor::mnuSzamDDMClick() {
  frmSurface = new TfrmSurface(this);
  frmSurface->exec();
}

void TfrmKovandor::mnuGeoCodeClick() {
  StartOrRaiseCompanion(kKiolvas, programFolder, {"-Kovandor", Options.WorkspaceDir});
}

void TfrmKovandor::mnuSugoTartalomClick() {
  const fs::path manual = fs::path(ResourceFolderOf(programFolder)) / "kovandor.pdf";
  // With an error code, exists reports a failed lookup as false instead of throwing.
  std::error_code ec;
  if (!fs::exists(manual, ec)) {
    MsgError("A Felhasználói Kézikönyv nincs telepítve");
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(manual.string())))) {
    std::string text;
    ShellExecErrorText(31, text);  // no program is associated with the file
    MsgError(text);
  }
}

void TfrmKovandor::mnuSugoTippekClick() {
  // The callback may be unset; the command then does nothing.
  if (showTips) showTips();
}

void TfrmKovandor::mnuSugoNevjegyClick() {
  if (showAbout) showAbout();
}

void TfrmKovandor::mnuOptionsClick() {
  if (options_) options_->exec();
}

// Writes everything that belongs to the workspace and then the settings. An exception leaves the
// remaining steps undone and goes to closeEvent, which asks the user what to do.
void TfrmKovandor::SaveAllForClose() {
  DebugLog("TfrmKovandor.FormCloseQuery");
  Options.CloseNotify = false;
  SaveJkv();
  kv::Naplo().SaveNaplo(Options.WorkspaceDir, Munkater.Nev);
  SaveKoordList();
  // The last window place has to be recorded before the settings are written, or the file would
  // hold an older one.
  placement_->Record();
  Options.SaveToIni();
  DebugLog("TfrmKovandor.FormCloseQuery OK");
}

bool TfrmKovandor::CloseMustWait() const {
  // Long work pumping events, a modal dialog or any loop but the program's own: each has this
  // window or its children on the stack.
  return EventPumpDepth() > 0 || QThread::currentThread()->loopLevel() > 1 ||
         QApplication::activeModalWidget() != nullptr;
}

// Asks for a close from outside the window's own close button. Once dismissal of dialogs has been
// requested, later calls without it do not take it back; a refused close does.
void TfrmKovandor::RequestClose(bool dismissDialogs) {
  dismissDialogs_ = dismissDialogs_ || dismissDialogs;
  if (inClose_) return;  // the close is under way; its question waits for the user
  if (CloseMustWait()) {
    WaitWithClose();
    return;
  }
  close();
}

void TfrmKovandor::WaitWithClose() {
  SetCloseWaiting(true);  // long work asking PumpEvents stops
  // One timer is enough, so repeated requests merely renew the waiting flag.
  if (closeRetry_) return;
  closeRetry_ = new QTimer(this);
  closeRetry_->setObjectName("tmrCloseRetry");
  closeRetry_->setInterval(10);
  connect(closeRetry_, &QTimer::timeout, this, [this] { RetryClose(); });
  closeRetry_->start();
}

// Runs on each tick until nothing is left on the stack. It closes at most one popup or dialog per
// tick and returns, so that the loop of that dialog can end before the next one is handled.
void TfrmKovandor::RetryClose() {
  if (inClose_ || EventPumpDepth() > 0) return;  // the work has not returned yet
  if (CloseMustWait()) {
    // Without permission to dismiss, it waits until the user has finished with the dialog.
    if (!dismissDialogs_) return;
    if (QWidget* popup = QApplication::activePopupWidget()) {
      popup->close();
    } else if (QWidget* modal = QApplication::activeModalWidget()) {
      // Rejecting ends a dialog the way its cancel does.
      if (auto* dlg = qobject_cast<QDialog*>(modal)) dlg->reject();
      else modal->close();
    }
    return;
  }
  closeRetry_->stop();
  // This code runs inside the timer's own signal, so the timer must not be deleted on the spot.
  closeRetry_->deleteLater();
  closeRetry_ = nullptr;
  close();
}

// Decides whether the window may close. The tests stand in order: already agreed, already being
// handled, something still running. Only after these come the saves, and a failed save leaves the
// choice to the user.
void TfrmKovandor::closeEvent(QCloseEvent* e) {
  // A further close event after the agreement is accepted without saving again.
  if (closing_) {
    e->accept();
    return;
  }
  if (inClose_) {  // a second close while the first one asks or saves
    e->ignore();
    return;
  }
  if (CloseMustWait()) {
    e->ignore();
    WaitWithClose();
    return;
  }
  inClose_ = true;
  // Clears the flag on each way out, the early returns included; left set, it would make the
  // window ignore all later close requests.
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{inClose_};
  // Takes back all that waiting has set up: the event, the retry timer, the permission to dismiss
  // dialogs and the flag that tells long work to stop. Without this the program would go on
  // running as if it were about to end.
  auto refuse = [&] {
    e->ignore();
    if (closeRetry_) {
      closeRetry_->stop();
      closeRetry_->deleteLater();
      closeRetry_ = nullptr;
    }
    dismissDialogs_ = false;
    SetCloseWaiting(false);
    if (onCloseRefused) onCloseRefused();
  };
  try {
    // The saves pump events: nothing may open or close a workspace in between.
    RunWithJobCommandsLocked([this] { SaveAllForClose(); });
  } catch (const std::exception& ex) {
    // A save that failed must not end the program silently: the data is still only in memory.
    MsgError(ex.what());
    // Refusing keeps the program open with the data in memory; agreeing carries on with the
    // shutdown below.
    if (!MsgQuestion("A mentés nem sikerült. Kilép mentés nélkül?")) {
      refuse();
      return;
    }
  }
  DebugLog("TfrmKovandor.FormClose");
  // The calculator started from the menu is told to close along with the program.
  SendCompanionCommand(kCalculator.windowClass, kCompanionClose);
  DebugLog("TfrmKovandor.FormClose OK");
  try {
    SaveToolbarPositions();
  } catch (const std::exception&) {
    // the positions are a convenience; a settings file that cannot be written was reported above
  }
  ReleaseWorkspaceLock();  // everything is saved: another copy may open the workspace now
  // Set once the close can no longer be refused, and not reset afterwards.
  closing_ = true;
  e->accept();
  DebugLog("TfrmKovandor.FormDestroy");
}

}  // namespace kv
