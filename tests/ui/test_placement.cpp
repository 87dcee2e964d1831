// Window placements: what a close writes is what the next start puts back, for the main window
// (normal and maximised) and the MDI children, and a lost or damaged placement never gives a
// window that cannot be used.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

#include <memory>
#include <string>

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

// One row of a geometry table; what is printed when the row fails.
struct GeometryCase {
  const char* what;
  QRect wanted, expected;
};

// A size under the minimum is replaced by the whole fallback size, and one over the screen is cut
// to it. A place that cannot be reached is centred on the first screen: for 800x600 on 1920x1040
// that is (1920-800)/2 = 560 and (1040-600)/2 = 220. A title only partly above the edge is just
// pushed down, so y = -20 becomes 0 and x stays.
TEST(UsableTopLevelGeometry, LostDamagedAndOffScreenPlacements) {
  const QSize minimum(480, 360), fallback(1024, 768);
  // The second screen begins at x = 1920, so a window at x = 2000 lies wholly on it and must not
  // be moved.
  const std::vector<QRect> screens = {QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
  const GeometryCase cases[] = {
      {"kept", QRect(100, 80, 900, 700), QRect(100, 80, 900, 700)},
      {"kept on the second screen", QRect(2000, 50, 800, 600), QRect(2000, 50, 800, 600)},
      {"all zero, as a lost placement reads", QRect(0, 0, 0, 0), QRect(0, 0, 1024, 768)},
      {"a sliver", QRect(0, 0, 320, 240), QRect(0, 0, 1024, 768)},
      {"off every screen: centred on the first", QRect(5000, 3000, 800, 600), QRect(560, 220, 800, 600)},
      {"title above the screen: centred", QRect(100, -200, 800, 600), QRect(560, 220, 800, 600)},
      {"title half on the screen's top", QRect(100, -20, 800, 600), QRect(100, 0, 800, 600)},
      {"larger than its screen", QRect(0, 0, 4000, 3000), QRect(0, 0, 1920, 1040)},
  };
  for (const GeometryCase& c : cases)
    EXPECT_EQ(UsableTopLevelGeometry(c.wanted, minimum, fallback, screens), c.expected) << c.what;
  // No screens known: only the size is checked.
  EXPECT_EQ(UsableTopLevelGeometry(QRect(7000, 7000, 10, 10), minimum, fallback, {}), QRect(7000, 7000, 1024, 768));
}

// Two limits apply in turn. Below a third of the designed size, here 200x150, on either side the
// whole designed size is taken: 900x140 becomes 600x450 for its height alone. Otherwise each side
// is raised to the minimum by itself, so 800x190 becomes 800x200.
TEST(UsableFrameSize, SliversTakeTheDesignedSizeAndNothingIsBelowTheMinimum) {
  const QSize minimum(300, 200), designed(600, 450);
  struct Case {
    const char* what;
    QSize wanted, expected;
  } cases[] = {
      {"kept", QSize(700, 500), QSize(700, 500)},
      {"kept: smaller than designed, above the minimum", QSize(320, 210), QSize(320, 210)},
      {"100x100: below a third of the designed", QSize(100, 100), QSize(600, 450)},
      {"only the height a sliver", QSize(900, 140), QSize(600, 450)},
      {"all zero", QSize(0, 0), QSize(600, 450)},
      {"above a third, below the minimum: grown to it", QSize(250, 160), QSize(300, 200)},
      {"one side below the minimum", QSize(800, 190), QSize(800, 200)},
  };
  for (const Case& c : cases) EXPECT_EQ(UsableFrameSize(c.wanted, minimum, designed), c.expected) << c.what;
}

// Only the position is mended; the size stays in all of these cases. A child wholly outside goes
// to 0,0: at x = -800 with width 500 it ends at -300. One reaching from 1000 to 1600 over the edge
// at 1280 is kept, as part of it can still be grabbed.
TEST(UsableChildGeometry, ChildrenOutOfReachComeToTheTopLeft) {
  const QSize reach(1280, 1000);
  const GeometryCase cases[] = {
      {"kept", QRect(300, 40, 500, 300), QRect(300, 40, 500, 300)},
      {"kept: partly out on the right", QRect(1000, 500, 600, 400), QRect(1000, 500, 600, 400)},
      {"beyond the right", QRect(9000, 40, 500, 300), QRect(0, 0, 500, 300)},
      {"beyond the bottom", QRect(40, 1200, 500, 300), QRect(0, 0, 500, 300)},
      {"left of the area", QRect(-800, 40, 500, 300), QRect(0, 0, 500, 300)},
      {"title above the top", QRect(200, -30, 500, 300), QRect(200, 0, 500, 300)},
  };
  for (const GeometryCase& c : cases) EXPECT_EQ(UsableChildGeometry(c.wanted, reach), c.expected) << c.what;
}

class Placement : public kvtest::ScratchSettings {
 protected:
  // The same file serves both ways: tests plant placements in it and read back what the windows
  // saved.
  fs::path Ini() const { return settings() / "Kovandor.ini"; }
  static QRect Screen() { return QGuiApplication::primaryScreen()->availableGeometry(); }
};

TEST_F(Placement, MainWindowNormalAndMaximisedComeBackAsTheyWere) {
  const QRect normal(40, 30, 700, 500);
  {
    TfrmKovandor w;
    // Placement is applied before show, in the order used for the second window below as well.
    w.ApplyPlacementFromIni();
    w.show();
    w.setGeometry(normal);
    // Any save of the settings (a workspace being opened) writes the real place, not zeros.
    Options.SaveToIni();
    // The default -1 stands for a missing key, which a stored 0 could not be told from otherwise.
    TIniFile ini(Ini());
    EXPECT_EQ(ini.ReadInteger("Main", "Left", -1), 40);
    EXPECT_EQ(ini.ReadInteger("Main", "Width", -1), 700);
    EXPECT_EQ(ini.ReadInteger("Main", "WindowState", -1), 0);
    w.showMaximized();
    // The window system may report the new state later, so the save waits until the window knows
    // that it is maximised.
    kvtest::WaitUntil([&] { return w.isMaximized(); });
    w.SaveAllForClose();
  }
  {
    TIniFile ini(Ini());
    // WindowState is 2 for maximised and 0 for normal. Top and Height still hold the normal
    // geometry, or the window could not return to its former place.
    EXPECT_EQ(ini.ReadInteger("Main", "WindowState", -1), 2);
    EXPECT_EQ(ini.ReadInteger("Main", "Top", -1), 30);  // the place it comes back to
    EXPECT_EQ(ini.ReadInteger("Main", "Height", -1), 500);
  }
  TfrmKovandor again;
  again.ApplyPlacementFromIni();
  EXPECT_TRUE(again.isMaximized());
  again.show();
  // Leaving the maximised state shows whether the normal geometry was restored underneath it.
  again.showNormal();
  kvtest::WaitUntil([&] { return !again.isMaximized(); });
  EXPECT_EQ(again.geometry(), normal);
  // A close from the normal state must overwrite the 2 with 0, or the next start would be
  // maximised again.
  again.SaveAllForClose();
  TIniFile ini(Ini());
  EXPECT_EQ(ini.ReadInteger("Main", "WindowState", -1), 0);
  EXPECT_EQ(ini.ReadInteger("Main", "Width", -1), 700);
}

TEST_F(Placement, AnEmptyOrOffScreenPlacementGivesAUsableWindow) {
  // The first text has no usable size, the second a good size at a place far off the screen.
  for (const char* text : {"[Main]\r\nTop=0\r\nLeft=0\r\nHeight=0\r\nWidth=0\r\nWindowState=0\r\n",
                           "[Main]\r\nTop=9000\r\nLeft=9000\r\nHeight=600\r\nWidth=800\r\nWindowState=0\r\n"}) {
    WriteFileAtomic(Ini(), text);
    TfrmKovandor w;
    w.ApplyPlacementFromIni();
    // The minimum is capped by the screen, since on a smaller screen the window may be no larger
    // than that.
    EXPECT_GE(w.width(), std::min(480, Screen().width())) << text;
    EXPECT_GE(w.height(), std::min(360, Screen().height())) << text;
    EXPECT_TRUE(Screen().intersects(w.geometry())) << text;
  }
}

TEST_F(Placement, SettingsSavedWithoutWindowsLeaveTheStoredPlacesAlone) {
  WriteFileAtomic(Ini(), "[Main]\r\nTop=10\r\nLeft=20\r\nHeight=500\r\nWidth=700\r\nWindowState=2\r\n"
                         "[Naplo]\r\nTop=1\r\nLeft=2\r\nHeight=300\r\nWidth=400\r\n");
  // No window is alive here, so the save has no geometry to ask for and must keep the values it
  // read.
  TOptions o(Ini());
  o.SaveToIni();
  TIniFile ini(Ini());
  EXPECT_EQ(ini.ReadInteger("Main", "Width", -1), 700);
  EXPECT_EQ(ini.ReadInteger("Main", "WindowState", -1), 2);
  EXPECT_EQ(ini.ReadInteger("Naplo", "Height", -1), 300);
  // A section that was not in the file must not appear with zeros either, as that would read as a
  // lost placement.
  EXPECT_FALSE(ini.ValueExists("Grafika", "Width"));
}

// The log saved as a sliver or off every screen comes back usable, on its own and in its MDI
// frame; a saved geometry that can be used comes back as it was.
TEST_F(Placement, TheLogSavedTooSmallOrOffScreenIsMended) {
  // Rewrites the whole file, so nothing that an earlier log stored can reach the next open().
  auto save = [&](const QRect& r) {
    WriteFileAtomic(Ini(), "[Naplo]\r\nTop=" + std::to_string(r.top()) + "\r\nLeft=" +
                               std::to_string(r.left()) + "\r\nHeight=" + std::to_string(r.height()) +
                               "\r\nWidth=" + std::to_string(r.width()) + "\r\nWindowState=0\r\n");
  };
  const QRect normal(50, 40, 500, 400);
  for (bool hosted : {false, true}) {
    SCOPED_TRACE(hosted ? "in an MDI frame" : "a window of its own");
    QMdiArea area;
    area.resize(780, 560);
    // The log's frame as a start makes it: the log itself, or the MDI frame that owns it.
    auto open = [&]() -> std::unique_ptr<QWidget> {
      // A log of its own gets no ApplyPlacement call, so it has to place itself while being built.
      // In a frame, the frame is placed, and the returned pointer owns the frame together with the
      // log inside it.
      auto* n = new TfrmNaplo(Naplo());
      if (!hosted) return std::unique_ptr<QWidget>(n);
      QMdiSubWindow* sub = area.addSubWindow(n);
      n->ApplyPlacement(sub);
      return std::unique_ptr<QWidget>(sub);
    };
    // A sliver comes back as a log with nothing saved does.
    WriteFileAtomic(Ini(), "[Naplo]\r\n");
    std::unique_ptr<QWidget> f = open();
    // Taken as the reference: the test asks for the same size after a sliver, without fixing the
    // exact numbers.
    const QSize unsaved = f->size();
    EXPECT_GE(unsaved.width(), 500);
    EXPECT_GE(unsaved.height(), 250);
    save(QRect(10, 10, 100, 100));
    f = open();
    EXPECT_EQ(f->size(), unsaved);

    save(QRect(9000, 9000, 500, 400));
    f = open();
    // The size was good and stays; only the place is mended.
    EXPECT_EQ(f->size(), QSize(500, 400));
    // A child's geometry is relative to the MDI area, that of a free window to the screen.
    EXPECT_TRUE((hosted ? QRect(0, 0, 780, 560) : Screen()).contains(f->geometry().topLeft()));

    save(normal);
    f = open();
    EXPECT_EQ(f->geometry(), normal);
  }
}

// The plan view and the log in their MDI frames: three closes and starts change nothing.
TEST_F(Placement, MdiChildrenKeepTheirFrameGeometryOverRestarts) {
  // Binds the global Options to the scratch file, so the windows restore from and save to it.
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
    // Only the first round sets the geometry. Rounds 1 and 2 must get it from what the round
    // before stored, so a drift by the frame's border would show.
    if (round == 0) {
      gs->setGeometry(grafika);
      ns->setGeometry(naplo);
    }
    EXPECT_EQ(gs->geometry(), grafika) << "round " << round;
    EXPECT_EQ(ns->geometry(), naplo) << "round " << round;
    // The stored height is the frame's 420, not that of the view inside it.
    EXPECT_EQ(Options.GrafikaPlacement.Height, grafika.height());
    // Deleting the frames ends the round as a close would; by then the geometry must be stored.
    delete gs;
    delete ns;
  }
  // Unbinds the global from the scratch file for the tests that follow.
  Options = TOptions();
}

}  // namespace
