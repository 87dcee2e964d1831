// Puts the plan view into the main window: an MDI child whose toolbars the "Grafika" toolbar
// switch governs, the main window's calls when workspaces open, close and are made, the settings
// dialog's OK and "Alkalmaz", and the log window's "Grafika >>".
#pragma once

namespace kv {

class TfrmGrafika;
class TfrmKovandor;
class TfrmNaplo;
class TfrmOptions;

// Creates frmGrafika (when there is none yet) and hosts it; options and naplo may be null.
TfrmGrafika* HostGrafika(TfrmKovandor& main, TfrmOptions* options, TfrmNaplo* naplo);

}  // namespace kv
