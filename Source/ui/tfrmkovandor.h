// The main window "Kovandor": the MDI frame with the menu bar, the six toolbars, the status bar
// and the workspace commands. Menu items are bound to commands by name; an item whose window
// does not exist yet has no command and stays disabled.
#pragma once

#include <QMainWindow>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/mainwindowhooks.h"

class QAction;
class QIcon;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;

namespace kv {

class TfrmNaplo;
class TfrmOptions;
class TPlacementKeeper;
struct TJkv;

// What the workspace dialogs and the chooser provide to the main window. Every member may be
// empty; the commands of the empty ones stay disabled.
struct TWorkspaceOps {
  // The chooser: true with name set when the user chose one (mode 1 open, 2 delete, 3 archive).
  std::function<bool(const std::string& caption, std::string& name, int mode)> choose;
  // Reads the .mkt file into Munkater and sets Options.WorkspaceDir; false after its message.
  std::function<bool(const std::string& name)> open;
  std::function<void()> newWorkspace, modify, info, archive, restore, remove;
};

// What the plan view provides (all optional).
struct TPlanViewOps {
  std::function<void()> redraw, zoomAll, clear, importKvsvFiles, importTerFile, setupLayers;
  std::function<void(double scale)> setScale;
};

// Imports field books into rec, one after the other; a file that fails shows one message (the
// reader's note when it left one, the generic one otherwise) and the next follows. Returns the
// summary: the header line, DashLine and one line per imported file.
std::vector<std::string> ImportRecordFiles(const std::vector<std::string>& files, int32_t filterIndex,
                                           bool mapCodes, TJkv& rec);
// The program's picture (window icon).
QIcon AppIcon();
// The summary's column header.
extern const char* const kImportSummaryHeader;

// Opens the workspace `name` after saving and closing the one that is open (the same steps as the
// open command after its chooser). With no main window the callbacks are not called.
class TfrmKovandor : public QMainWindow, public IMainWindowHooks {
  Q_OBJECT
 public:
  explicit TfrmKovandor(QWidget* parent = nullptr);
  ~TfrmKovandor() override;

  // Binds a menu item (by name) to a command and enables it.
  void SetCommand(const std::string& item, std::function<void()> command);
  bool HasCommand(const std::string& item) const { return commands_.count(item) != 0; }
  QAction* Item(const std::string& name) const;
  QMenu* Menu(const std::string& name) const;
  QToolBar* Toolbar(const std::string& name) const;
  QMdiArea* MdiArea() const { return mdi_; }
  QLabel* StatusPanel(int i) const { return panels_[i]; }

  void SetWorkspaceOps(TWorkspaceOps ops);
  void SetPlanViewOps(TPlanViewOps ops) { plan_ = std::move(ops); }
  const TPlanViewOps& PlanView() const { return plan_; }
  void SetOptionsDialog(TfrmOptions* dlg) { options_ = dlg; }
  TfrmOptions* OptionsDialog() const { return options_; }
  // Hosts the log window as an MDI child and ties its toolbar toggle.
  void HostNaplo(TfrmNaplo* naplo);
  TfrmNaplo* NaploWindow() const { return naplo_; }
  // Hosts another long-lived child (the plan view) and ties its toolbars to "Grafika"; gives
  // the child's frame, on which the child puts its placement.
  QMdiSubWindow* HostChild(QWidget* child, const std::vector<QToolBar*>& toolbars = {});

  // IMainWindowHooks: what the workspace dialogs tell the main window.
  void WorkspaceOpened() override;
  void WorkspaceClosed() override;
  void SaveAll() override;
  void RedrawPlanView() override;
  void ShowAllInPlanView() override;

  // Placement from Kovandor.ini, section Main: Windowstate 0 normal at Left, Top, Width, Height,
  // 1 minimised, 2 maximised, anything else the designed placement.
  void ApplyPlacementFromIni();
  void SetMaintainerItems(bool on);

  // The auto-save timer: none when off or when the interval is 0.
  void SetAutoSave(bool on, int minutes);
  QTimer* AutoSaveTimer() const { return tmrAutoSave_; }

  // The workspace state: menus, toolbars, caption.
  void ShowWorkspaceMenus(bool visible);
  void UpdateCaption();
  void ApplyClosedState();
  // The toolbar theme: the menu's check follows at once, the application style (only when it
  // really changes) from the event loop.
  void ApplyTheme(const std::string& theme);
  void SaveToolbarPositions();
  void LoadToolbarPositions();

  // Runs fn with the commands that change job data disabled (the workspace commands and the job
  // menus, with their toolbar buttons and shortcuts, and the auto-save); their states come back
  // afterwards, also when fn throws. Long runs that pump events use it against re-entry.
  void RunWithJobCommandsLocked(const std::function<void()>& fn);
  bool JobCommandsLocked() const { return lockDepth_ > 0; }

  // Menu handlers.
  void mnuMegnyitMunkaterClick();
  bool OpenWorkspaceByName(const std::string& name);
  void mnuSaveClick();
  void tmrAutoSaveTimer();
  void mnuMunkaterCloseClick();
  void mnuUjMunkaterClick();
  void mnuJkvBetoltClick();
  void mnuCalculatorClick();
  void mnuGeoCodeClick();
  void mnuSzamDDMClick();  // a new volume window, modal
  void mnuSugoTartalomClick();
  void mnuSugoTippekClick();
  void mnuSugoNevjegyClick();
  void mnuOptionsClick();
  void mnuKilepClick() { close(); }

  // The close of the window ("Kilépés", the close box, Alt+F4), made safe: while long work pumps
  // events or a loop of another window runs, the window must not go (the work would go on in
  // freed objects). Such a close is refused for now, the work is told to stop (PumpEvents
  // answers true) and the close is done again as soon as nothing of the kind is on the stack.
  // dismissDialogs: modal dialogs still open are cancelled so that the close can come (a close
  // the user did not ask for in the window, such as the session's signal to end).
  void RequestClose(bool dismissDialogs = false);
  // True between a close that had to wait and the close that follows it.
  bool CloseWaitingForWork() const { return closeRetry_ != nullptr; }
  // Called when a close was refused in the end (a save failed and the user stayed).
  std::function<void()> onCloseRefused;

  // The saves of the close query (asks nothing).
  void SaveAllForClose();

  // Called with the chosen files when the import dialog is confirmed (tests replace the dialog).
  std::function<bool(std::vector<std::string>& files, int32_t& filterIndex)> chooseRecordFiles;
  // Where the companion programs and the manual are looked for: the program's folder.
  std::string programFolder;
  // The about and tips windows are made by the program (they need the start-up's state).
  std::function<void()> showAbout, showTips;

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildMenus();
  void BuildToolbars();
  void BuildWindowMenu();
  void InstallCommands();
  void UpdateShortcutOwners();
  void CloseCurrentWorkspaceData();
  bool OpenWorkspaceLocked(const std::string& name);
  void CloseWorkspaceLocked();
  void NewWorkspaceLocked();
  void ShowWorkspaceItems();
  // The state an item has when no run locks it: from its command, the menu table and the
  // workspace state.
  bool WantedEnabled(const std::string& name) const;
  // Long work of the window itself runs with the job commands locked.
  void RunWorkspaceCommand(const std::function<void()>& fn);
  bool CloseMustWait() const;
  void WaitWithClose();
  void RetryClose();

  QMdiArea* mdi_;
  std::map<std::string, QAction*> actions_;
  std::map<std::string, QMenu*> menus_;
  std::map<std::string, QToolBar*> toolbars_;
  std::map<std::string, std::function<void()>> commands_;
  std::map<QAction*, QKeySequence> shortcuts_;
  QLabel* panels_[2];
  QTimer* tmrAutoSave_ = nullptr;
  TPlacementKeeper* placement_ = nullptr;  // where the window is, kept in Options
  QString pendingStyle_;       // the style the queued change sets
  bool styleQueued_ = false;
  TWorkspaceOps ws_;
  TPlanViewOps plan_;
  TfrmOptions* options_ = nullptr;
  TfrmNaplo* naplo_ = nullptr;
  std::vector<QToolBar*> naploBars_, grafikaBars_;
  QAction* windowListSep_ = nullptr;
  std::vector<QAction*> windowListItems_;
  bool closing_ = false;
  bool inClose_ = false;         // the close's own saves and questions are running
  bool dismissDialogs_ = false;  // the waiting close cancels the dialogs in its way
  QTimer* closeRetry_ = nullptr;
  bool workspaceShown_ = false;  // the workspace items' state, as ShowWorkspaceMenus set it
  int lockDepth_ = 0;
};

extern TfrmKovandor* frmKovandor;

// Exported to modules loaded into the program: the main window.
QWidget* GetMainComp();

}  // namespace kv
