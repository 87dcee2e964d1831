// The plan view inside the main window: drawn when a workspace opens, emptied when it closes,
// restyled and redrawn by the settings dialog, reachable from the log window.
#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include "common/inifile.h"
#include "core/kvkjfile.h"
#include "core/mainwindowhooks.h"
#include "mainwin_fixture.h"
#include "ui/grafikahost.h"
#include "ui/tfrmgrafika.h"
#include "ui/tfrmkovandor.h"
#include "ui/tfrmnaplo.h"
#include "ui/tfrmoptions.h"
#include "ui/uitest_util.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

class PlanViewHost : public kvtest::ScratchSettings {
 protected:
  void SetUp() override {
    ScratchSettings::SetUp();
    win = std::make_unique<TfrmKovandor>();
    TWorkspaceOps ops;
    ops.choose = [this](const std::string&, std::string& name, int) {
      name = next;
      return !next.empty();
    };
    win->SetWorkspaceOps(ops);
    options = new TfrmOptions(win.get());
    win->SetOptionsDialog(options);
    naplo = new TfrmNaplo(Naplo());
    HostGrafika(*win, options, naplo);
    win->HostNaplo(naplo);
    ASSERT_NE(frmGrafika, nullptr);
  }
  void TearDown() override {
    win.reset();  // the hosted windows go with it
    ScratchSettings::TearDown();
  }
  // A workspace with three points and an older area file.
  void MakeProba() {
    MakeWorkspace("proba");
    TKoordList list;
    list.Assign({Point("101", 650000, 240000), Point("102", 650100, 240000), Point("103", 650100, 240100)});
    SaveKoordListTo(projects() / "proba" / "proba.kvkj", list);
    kv::WriteFileAtomic(projects() / "proba" / "proba.ter", "[Kert]\r\n1=101\r\n2=102\r\n3=103\r\n");
  }

  std::unique_ptr<TfrmKovandor> win;
  TfrmOptions* options = nullptr;
  TfrmNaplo* naplo = nullptr;
  std::string next;
};

}  // namespace

TEST_F(PlanViewHost, OpenDrawsCloseEmpties) {
  MakeProba();
  ui.answers = {false};  // keep the older area file
  next = "proba";
  win->mnuMegnyitMunkaterClick();
  ASSERT_EQ(Munkater.Nev, "proba");
  // The older area file was converted (its question asked) and drawn with the points.
  ASSERT_FALSE(ui.shown.empty());
  EXPECT_NE(ui.shown.back().text.find("alakzat importálása"), std::string::npos);
  int polygons = 0, symbols = 0;
  for (const auto& o : frmGrafika->CAD.Objects()) {
    polygons += o.Kind == cad::TObjKind::Polygon;
    symbols += o.Kind == cad::TObjKind::Block;
  }
  EXPECT_EQ(polygons, 1);
  EXPECT_EQ(symbols, 3);
  // Zoomed to the whole drawing.
  EXPECT_TRUE(frmGrafika->VP->View.Visible().Contains({650050, 240050}));

  win->mnuMunkaterCloseClick();
  EXPECT_EQ(frmGrafika->CAD.ObjectsCount(), 0);
}

TEST_F(PlanViewHost, SettingsOkRedrawsOnlyWhenTheScaleChanged) {
  MakeProba();
  next = "proba";
  win->mnuMegnyitMunkaterClick();
  const int objects = frmGrafika->CAD.ObjectsCount();
  ASSERT_GT(objects, 0);
  auto aptHeight = [] {
    for (const auto& o : frmGrafika->CAD.Objects())
      if (o.Kind == cad::TObjKind::Block) return o.Box.Height();
    return 0.0;
  };
  const double before = aptHeight();

  // OK with the same scale restyles the layers but keeps the drawing.
  frmGrafika->CAD.Layers[5].Visible = false;
  options->CopyOptionsToControls();
  options->btnOKClick();
  EXPECT_TRUE(frmGrafika->CAD.Layers[5].Visible);
  EXPECT_NEAR(aptHeight(), before, 1e-12);

  // OK with 1:2 000 shows it in the window's list and redraws twice as large.
  options->CopyOptionsToControls();
  options->findChild<QComboBox*>("cmbGraphScale")->setCurrentIndex(3);
  options->btnOKClick();
  EXPECT_DOUBLE_EQ(Options.GraphScale, 2);
  EXPECT_EQ(frmGrafika->cmbScale->currentIndex(), 3);
  EXPECT_NEAR(aptHeight(), 2 * before, 1e-9);
}

TEST_F(PlanViewHost, LogAndPlanViewShowEachOther) {
  QAction* toGraphics = naplo->findChild<QAction*>("TBXItem6");
  ASSERT_NE(toGraphics, nullptr);
  EXPECT_TRUE(toGraphics->isEnabled());
  toGraphics->trigger();
  ASSERT_NE(win->MdiArea()->activeSubWindow(), nullptr);
  EXPECT_EQ(win->MdiArea()->activeSubWindow()->widget(), frmGrafika);
  frmGrafika->TBXItem17->trigger();
  EXPECT_EQ(win->MdiArea()->activeSubWindow()->widget(), naplo);
}

// The view shows every point: after opening (also when the window gets its size only later) and
// after points are added far away; a zoom by the user is then kept.
TEST_F(PlanViewHost, EveryPointInViewAfterOpenAndAfterAnImport) {
  MakeProba();
  next = "proba";
  ui.answers = {false};
  win->mnuMegnyitMunkaterClick();
  ASSERT_EQ(Munkater.Nev, "proba");
  win->resize(1200, 800);
  win->show();
  kvtest::WaitExposed(win.get());
  auto shows = [](std::initializer_list<cad::TPoint2D> pts) {
    const cad::TRect2D v = frmGrafika->VP->View.Visible();
    for (cad::TPoint2D p : pts)
      if (!v.Contains(p)) return false;
    return true;
  };
  EXPECT_TRUE(shows({{650000, 240000}, {650100, 240000}, {650100, 240100}}));
  KoordList.Append(Point("9001", 655000, 236000));
  ASSERT_NE(MainWindowHooks(), nullptr);
  MainWindowHooks()->ShowAllInPlanView();
  EXPECT_TRUE(shows({{650000, 240000}, {650100, 240100}, {655000, 236000}}));
  // The user's zoom stays through a resize.
  frmGrafika->actZoomIn->trigger();
  const double ppu = frmGrafika->VP->View.PixelsPerUnit;
  frmGrafika->VP->resize(frmGrafika->VP->width() - 40, frmGrafika->VP->height());
  EXPECT_DOUBLE_EQ(frmGrafika->VP->View.PixelsPerUnit, ppu);
}
