// The main program's windows as its start-up makes them, so that a test on a real display builds
// exactly what a user gets.
#pragma once

#include <functional>
#include <memory>

namespace kv {

class QtUiPort;
class TfrmKovandor;
class TfrmSurface;

// The dialogs the core asks for through the port (lists, input boxes, workspace dialogs, the
// point-store question, the station-height warning) and the printer of text lists.
void RegisterProgramDialogs(QtUiPort& port);

// The long-lived windows in their order: the main window with its placement, the volume window
// (into surface; splashGone runs right after it), the background-file window, the settings
// dialog, the log and the plan view in the order of the setting GWF. The main window deletes
// itself on close; it is not shown yet.
TfrmKovandor* CreateMainWindows(QtUiPort& port, std::unique_ptr<TfrmSurface>& surface,
                                const std::function<void()>& splashGone = {});

}  // namespace kv
