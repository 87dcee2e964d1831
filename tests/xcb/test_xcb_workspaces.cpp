// The main program's windows on a real X server (the xcb platform, under a window manager when
// one is there), driven the way a surveyor drives them: the workspace chooser's button clicked.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/munkater.h"
#include "core/options.h"
#include "ui/mainwindows.h"
#include "ui/qtuiport.h"
#include "ui/tfrmkovandor.h"
#include "ui/tfrmmunkatervalaszt.h"
#include "ui/tfrmsurface.h"
#include "ui/uitest_util.h"

namespace fs = std::filesystem;

namespace {

class RealDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (xvfb-run)";
    const fs::path home = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "/tmp";
    projects_ = home.parent_path() / "Munkater";
    fs::create_directories(home / "Kovandor");
    fs::create_directories(projects_);
    kv::Options = kv::TOptions();
    kv::Options.Projects = projects_.string();
    kv::Options.Tips = false;
    kv::Options.SaveToIni();
    for (const char* name : {"Elso", "Masodik"}) {
      fs::create_directories(projects_ / name);
      kv::WriteFileAtomic(projects_ / (std::string(name) + ".mkt"),
                          kv::Utf8ToCp1250(std::string("[Munkater]\r\nNév=") + name +
                                           "\r\nMunkaszám=1\r\nVetület=0\r\nAlapszint=Balti\r\nDátum=2026.01.05.\r\n"));
    }
    kv::SetUiPort(&port_);
    kv::RegisterProgramDialogs(port_);
  }
  void TearDown() override { kv::SetUiPort(nullptr); }

  // Opens name through the menu item and the chooser, whose "Megnyitás" button is clicked.
  void OpenThroughChooser(kv::TfrmKovandor& main, const std::string& name) {
    auto answer = kvtest::WhenModal<kv::TfrmMunkaterValaszt>([name](kv::TfrmMunkaterValaszt* dlg) {
      const auto rows = dlg->lvMunkater->findItems(QString::fromStdString(name), Qt::MatchExactly, 0);
      ASSERT_EQ(rows.size(), 1) << name;
      dlg->lvMunkater->setCurrentItem(rows.front());
      QWidget* button = dlg->toolbar->widgetForAction(dlg->btnOK);
      ASSERT_NE(button, nullptr);
      QTest::mouseClick(button, Qt::LeftButton);
    });
    main.Item("mnuMegnyitMunkater")->trigger();
  }

  fs::path projects_;
  kv::QtUiPort port_;
};

TEST_F(RealDisplay, AHundredWorkspaceOpensFromTheChooserLeaveTheProgramRunning) {
  std::unique_ptr<kv::TfrmSurface> surface;
  QPointer<kv::TfrmKovandor> main = kv::CreateMainWindows(port_, surface);
  main->show();
  kvtest::WaitExposed(main);
  ASSERT_GE(main->MdiArea()->subWindowList().size(), 2);  // the log and the plan view
  QMenu* themes = main->Menu("mnuTemak");
  ASSERT_NE(themes, nullptr);
  for (int i = 0; i < 100; ++i) {
    const std::string name = i % 2 ? "Masodik" : "Elso";
    OpenThroughChooser(*main, name);
    ASSERT_EQ(kv::Munkater.Nev, name) << "open " << i;
    QTest::qWait(1);  // the event loop runs, as between two clicks of the user
    if (i % 10 == 9) {
      // A change of theme with the MDI windows open, now and then, and the workspace closed.
      QAction* other = themes->actions().at(1 + (i / 10) % (themes->actions().size() - 1));
      other->trigger();
      kvtest::WaitUntil([&] { return QApplication::style()->name().compare(other->text(), Qt::CaseInsensitive) == 0; });
      main->Item("mnuMunkaterClose")->trigger();
      ASSERT_FALSE(kv::Munkater.IsOpen());
    }
  }
  ASSERT_FALSE(main.isNull());
  main->close();
  QApplication::processEvents();
}

TEST_F(RealDisplay, TheSameThemeAgainSetsNoNewStyle) {
  std::unique_ptr<kv::TfrmSurface> surface;
  QPointer<kv::TfrmKovandor> main = kv::CreateMainWindows(port_, surface);
  main->show();
  kvtest::WaitExposed(main);
  QTest::qWait(1);
  const QStyle* before = QApplication::style();
  main->ApplyTheme(kv::Options.Theme);
  OpenThroughChooser(*main, "Elso");
  QTest::qWait(10);
  EXPECT_EQ(QApplication::style(), before);
  main->close();
  QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  const kvtest::ModalGuard guard;  // a window no test answers fails the test instead of waiting
  return RUN_ALL_TESTS();
}
