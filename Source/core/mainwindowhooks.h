// What the workspace commands need of the main window: its menus, toolbars and caption follow
// the open workspace, and its save command writes the job. The main window implements this and
// registers itself; while nothing is registered the commands work on the data alone.
#pragma once

namespace kv {

class IMainWindowHooks {
 public:
  virtual ~IMainWindowHooks() = default;
  // A workspace was created or opened (Munkater holds it): caption "Kovandor - " + name, the
  // workspace menus (mnuJkv, mnuKoord, mnuSzamitasok) and toolbars (TBMjk, TBKoord,
  // TBSzamitasok) shown.
  virtual void WorkspaceOpened() = 0;
  // No workspace is open: the workspace menus and toolbars hidden.
  virtual void WorkspaceClosed() = 0;
  // Writes the open workspace whole: record, log, coordinate list and settings.
  virtual void SaveAll() = 0;
  // Rebuilds the plan view from the open workspace.
  virtual void RedrawPlanView() = 0;
  // Rebuilds the plan view and shows the whole drawing (points were added to the list).
  virtual void ShowAllInPlanView() { RedrawPlanView(); }
};

// The registered main window (not owned); nullptr when none.
IMainWindowHooks* MainWindowHooks();
void SetMainWindowHooks(IMainWindowHooks* hooks);

}  // namespace kv
