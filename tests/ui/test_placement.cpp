// Window placements: what a close writes is what the next start puts back, for the main window
// (normal and maximised) and the MDI children, and a lost or damaged placement never gives a
// window that cannot be used.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

#include "common/atomicfile.h"
#include "common/inifile.h"
#include "core/options.h"
#include "mainwin_fixture.h"
#include "ui/tfrmgrafika.h"
#include "ui/tfrmkovandor.h"
#include "ui/tfrmnaplo.h"
#include "ui/uitest_util.h"
#include "ui/windowplacement.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

TEST(UsableTopLevelGeometry, LostDamagedAndOffScreenPlacements) {
  const QSize minimum(480, 360), fallback(1024, 768);
  const std::vector<QRect> screens = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
  struct Case {
    const char* what;
    QRect wanted, expected;
  } cases[] = {
      {"kept", QRect(100, 80, 900, 700), QRect(100, 80, 900, 700)},
      {"kept on the second screen", QRect(2000, 50, 800, 600), QRect(2000, 50, 800, 600)},
      {"all zero, as a lost placement reads", QRect(0, 0, 0, 0), QRect(0, 0, 1024, 768)},
      {"a sliver", QRect(0, 0, 320, 240), QRect(0, 0, 1024, 768)},
      {"off every screen: centred on the first", QRect(5000, 3000, 800, 600), QRect(560, 220, 800, 600)},
      {"title above the screen: centred", QRect(100, -200, 800, 600), QRect(560, 220, 800, 600)},
      {"title half on the screen's top", QRect(100, -20, 800, 600), QRect(100, 0, 800, 600)},
      {"larger than its screen", QRect(0, 0, 4000, 3000), QRect(0, 0, 1920, 1040)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UsableTopLevelGeometry(c.wanted, minimum, fallback, screens), c.expected) << c.what;
  // No screens known: only the size is checked.
  EXPECT_EQ(UsableTopLevelGeometry(QRect(7000, 7000, 10, 10), minimum, fallback, {}), QRect(7000, 7000, 1024, 768));
}

class Placement : public kvtest::ScratchSettings {
 protected:
  fs::path Ini() const { return settings() / "Kovandor.ini"; }
  static QRect Screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(Placement, MainWindowNormalAndMaximisedComeBackAsTheyWere) {
  const QRect normal(40, 30, 700, 500);
  {
    TfrmKovandor w;
    w.ApplyPlacementFromIni();
    w.show();
    w.setGeometry(normal);
    // Any save of the settings (a workspace being opened) writes the real place, not zeros.
    Options.SaveToIni();
    TIniFile ini(Ini());
    EXPECT_EQ(ini.ReadInteger("Main", "Left", -1), 40);
    EXPECT_EQ(ini.ReadInteger("Main", "Width", -1), 700);
    EXPECT_EQ(ini.ReadInteger("Main", "WindowState", -1), 0);
    w.showMaximized();
    kvtest::WaitUntil([&] { return w.isMaximized(); });
    w.SaveAllForClose();
  }
  {
    TIniFile ini(Ini());
    EXPECT_EQ(ini.ReadInteger("Main", "WindowState", -1), 2);
    EXPECT_EQ(ini.ReadInteger("Main", "Top", -1), 30);  // the place it comes back to
    EXPECT_EQ(ini.ReadInteger("Main", "Height", -1), 500);
  }
  TfrmKovandor again;
  again.ApplyPlacementFromIni();
  EXPECT_TRUE(again.isMaximized());
  again.show();
  again.showNormal();
  kvtest::WaitUntil([&] { return !again.isMaximized(); });
  EXPECT_EQ(again.geometry(), normal);
  again.SaveAllForClose();
  TIniFile ini(Ini());
  EXPECT_EQ(ini.ReadInteger("Main", "WindowState", -1), 0);
  EXPECT_EQ(ini.ReadInteger("Main", "Width", -1), 700);
}

TEST_F(Placement, AnEmptyOrOffScreenPlacementGivesAUsableWindow) {
  for (const char* text : {"[Main]\r\nTop=0\r\nLeft=0\r\nHeight=0\r\nWidth=0\r\nWindowState=0\r\n",
                           "[Main]\r\nTop=9000\r\nLeft=9000\r\nHeight=600\r\nWidth=800\r\nWindowState=0\r\n"}) {
    WriteFileAtomic(Ini(), text);
    TfrmKovandor w;
    w.ApplyPlacementFromIni();
    EXPECT_GE(w.width(), std::min(480, Screen().width())) << text;
    EXPECT_GE(w.height(), std::min(360, Screen().height())) << text;
    EXPECT_TRUE(Screen().intersects(w.geometry())) << text;
  }
}

TEST_F(Placement, SettingsSavedWithoutWindowsLeaveTheStoredPlacesAlone) {
  WriteFileAtomic(Ini(), "[Main]\r\nTop=10\r\nLeft=20\r\nHeight=500\r\nWidth=700\r\nWindowState=2\r\n"
                         "[Naplo]\r\nTop=1\r\nLeft=2\r\nHeight=300\r\nWidth=400\r\n");
  TOptions o(Ini());
  o.SaveToIni();
  TIniFile ini(Ini());
  EXPECT_EQ(ini.ReadInteger("Main", "Width", -1), 700);
  EXPECT_EQ(ini.ReadInteger("Main", "WindowState", -1), 2);
  EXPECT_EQ(ini.ReadInteger("Naplo", "Height", -1), 300);
  EXPECT_FALSE(ini.ValueExists("Grafika", "Width"));
}

// The plan view and the log in their MDI frames: three closes and starts change nothing.
TEST_F(Placement, MdiChildrenKeepTheirFrameGeometryOverRestarts) {
  Options = TOptions(Ini());
  const QRect grafika(15, 25, 600, 420), naplo(300, 40, 500, 300);
  for (int round = 0; round < 3; ++round) {
    QMdiArea area;
    area.resize(1000, 800);
    auto* g = new TfrmGrafika;
    QMdiSubWindow* gs = area.addSubWindow(g);
    g->AttachFrame(gs);
    TNaplo store;
    auto* n = new TfrmNaplo(store);
    QMdiSubWindow* ns = area.addSubWindow(n);
    n->ApplyPlacement(ns);
    area.show();
    if (round == 0) {
      gs->setGeometry(grafika);
      ns->setGeometry(naplo);
    }
    EXPECT_EQ(gs->geometry(), grafika) << "round " << round;
    EXPECT_EQ(ns->geometry(), naplo) << "round " << round;
    EXPECT_EQ(Options.GrafikaPlacement.Height, grafika.height());
    delete gs;
    delete ns;
  }
  Options = TOptions();
}

}  // namespace
