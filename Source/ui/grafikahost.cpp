/*
 * Joins the plan view to the main window, the settings dialog and the log window by handing each
 * of them callbacks that act on it. The callbacks hold plain pointers and references, so the
 * windows they name must still exist whenever one is called.
 */
#include "ui/grafikahost.h"

#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <memory>

#include "core/options.h"
#include "ui/tfrmgrafika.h"
#include "ui/tfrmkovandor.h"
#include "ui/tfrmnaplo.h"
#include "ui/tfrmoptions.h"

namespace kv {

namespace {

// The MDI area works with sub-windows, so the one that wraps child is looked up first. Both are
// shown, since either may have been hidden by itself; a child that is not hosted is passed over
// silently.
void ShowChild(TfrmKovandor& main, QWidget* child) {
  for (QMdiSubWindow* sub : main.MdiArea()->subWindowList()) {
    if (sub->widget() != child) continue;
    sub->show();
    child->show();
    main.MdiArea()->setActiveSubWindow(sub);
    return;
  }
}

}  // namespace

TfrmGrafika* HostGrafika(TfrmKovandor& main, TfrmOptions* options, TfrmNaplo* naplo) {
  if (!frmGrafika) frmGrafika = new TfrmGrafika;
  TfrmGrafika* g = frmGrafika;
  g->AttachFrame(main.HostChild(g, {g->TBGraph, g->TBMeasure, g->TBLayers}));

  TPlanViewOps ops;
  ops.redraw = [g] { g->actRedraw->trigger(); };
  ops.zoomAll = [g] { g->actZoomAll->trigger(); };
  ops.clear = [g] {
    g->CAD.Clear();
    g->VP->repaint();
  };
  ops.importKvsvFiles = [g] { g->ImportKvsvFiles(); };
  ops.importTerFile = [g] { g->ImportTerFile(); };
  ops.setupLayers = [g] { g->SetupLayers(); };
  ops.setScale = [g](double scale) { g->cmbScale->setCurrentIndex(TfrmGrafika::ScaleIndex(scale)); };
  main.SetPlanViewOps(ops);

  if (options) {
    // "Alkalmaz" only restyles and shows the new scale in the list; OK redraws when the scale
    // differs from the one the drawing was made with.
    auto drawnScale = std::make_shared<double>(Options.GraphScale);
    // Both lambdas share drawnScale, which follows every trigger of actRedraw. Drawn at 500 and
    // set to 1000, OK triggers a redraw that stores 1000, so a second OK without a change does not
    // redraw.
    QObject::connect(g->actRedraw, &QAction::triggered, g, [drawnScale] { *drawnScale = Options.GraphScale; });
    options->setupLayers = [g] { g->SetupLayers(); };
    QObject::connect(options, &QDialog::accepted, g, [g, drawnScale] {
      if (Options.GraphScale != *drawnScale) g->actRedraw->trigger();
    });
  }
  if (naplo) {
    naplo->SetShowGraphics([&main, g] { ShowChild(main, g); });
    g->OnShowNaplo = [&main, naplo] { ShowChild(main, naplo); };
  }
  return g;
}

}  // namespace kv
