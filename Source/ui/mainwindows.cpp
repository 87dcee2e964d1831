/*
 * Builds the program's long-lived windows and connects them, and registers the dialogs that the
 * core asks for through the port. CreateMainWindows works in a fixed order, since later steps use
 * what earlier ones made: the settings dialog and the log must exist before the plan view is
 * hosted with them. The main window is returned to the caller without being shown.
 */
#include "ui/mainwindows.h"

#include "common/fileutils.h"
#include "common/registry.h"
#include "core/options.h"
#include "core/pointstore.h"
#include "report/frpnyomtat.h"
#include "ui/grafikahost.h"
#include "ui/printtextlist.h"
#include "ui/qtuiport.h"
#include "ui/startup.h"
#include "ui/tfrmabout.h"
#include "ui/tfrmgrafika.h"
#include "ui/tfrmhatter.h"
#include "ui/tfrmkovandor.h"
#include "ui/tfrmmunkatervalaszt.h"
#include "ui/tfrmmyinfolist.h"
#include "ui/tfrmmyinputbox.h"
#include "ui/tfrmnaplo.h"
#include "ui/tfrmoptions.h"
#include "ui/tfrmpointstore.h"
#include "ui/tfrmrmpolar.h"
#include "ui/tfrmsurface.h"
#include "ui/tfrmtips.h"

namespace kv {

void RegisterProgramDialogs(QtUiPort& port) {
  RegisterInfoList(port);
  RegisterInputBox(port);
  RegisterWorkspaceDialogs(port);
  port.RegisterDialog(kPointStoreDialog, [](const std::any& r) { return RunPointStoreDialog(r); });
  RegisterApMagWarnDialog(port);
  // Copies of the list's fields go straight to PrintTextList, so the code that asks for a printout
  // needs to know only the registered printer.
  SetTextListPrinter([](const TextListPrint& p) {
    PrintTextList(p.lines, p.info, p.listHeader, p.title, p.subtitle, p.startPage, p.jobNumber);
  });
}

TfrmKovandor* CreateMainWindows(QtUiPort& port, std::unique_ptr<TfrmSurface>& surface,
                                const std::function<void()>& splashGone) {
  auto* main = new TfrmKovandor;
  // Qt deletes the window once it has closed, so the caller must not delete it or use the pointer
  // afterwards.
  main->setAttribute(Qt::WA_DeleteOnClose);
  main->LoadToolbarPositions();
  main->ShowWorkspaceMenus(false);
  for (const char* m : {"mnuJkv", "mnuKoord", "mnuSzamitasok", "mnuVizsg"}) main->Item(m)->setVisible(true);
  WriteRegString("InstallDir", ProgramFolder());
  main->ApplyPlacementFromIni();
  port.SetStatusTarget(main->StatusPanel(0));
  // The volume window of the application, then the splash goes.
  surface = std::make_unique<TfrmSurface>();
  // The caller's surface owns the window; frmSurface is a plain pointer to it and is valid only as
  // long as surface holds it.
  frmSurface = surface.get();
  if (splashGone) splashGone();

  // The result is not kept here: main, passed as the parent, is what owns it.
  new TfrmHatter(main);  // frmHatter, for the plan view's background files

  auto* options = new TfrmOptions(main);
  options->setAutoSave = [main](bool on, int minutes) { main->SetAutoSave(on, minutes); };
  main->SetOptionsDialog(options);
  // The controls take over the current options before the dialog can be opened.
  options->CopyOptionsToControls();
  main->ApplyTheme(Options.Theme);

  auto* naplo = new TfrmNaplo(Naplo());
  naplo->SetMaintainerMode(MaintainerMode());
  // GWF set: the log first, then the plan view, which so comes out in front; otherwise the
  // other way round.
  auto hostGrafika = [&] { HostGrafika(*main, options, naplo)->SetMaintainerMode(MaintainerMode()); };
  // Exactly one of the two GWF tests holds, so the plan view is hosted once.
  if (!Options.GWF) hostGrafika();
  main->HostNaplo(naplo);
  if (Options.GWF) hostGrafika();

  // The callbacks stored in main outlive this call, so they capture the pointer main by value.
  main->showAbout = [main] {
    TfrmAbout about(main);
    about.exec();
  };
  main->showTips = [main] {
    auto* tips = new TfrmTips(main);
    tips->exec();
  };
  main->SetCommand("mnuLoadKVdf", [] { OpenKvdfDocument(); });
  return main;
}

}  // namespace kv
