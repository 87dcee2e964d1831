#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QToolBar>

#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/mjk.h"
#include "mainwin_fixture.h"
#include "ui/startup.h"
#include "ui/tfrmkoordaz.h"
#include "ui/tfrmkovandor.h"
#include "uitest_util.h"

using namespace kv;

namespace {

class VizsgalMenu : public kvtest::ScratchSettings {};

const char* const kItems[] = {"mnuVizsgTav",        "mnuVizsgTajekozas", "mnuVizsgTajirSzam", "mnuVizsgTajirHossz",
                              "mnuVizsgApKoord",    "mnuVizsgIpKoordApt", "mnuVizsgIpKoordRpt", "mnuVizsgKoordAz",
                              "mnuVizsgSzabRpt",    "mnuVizsgRpTobbszor", "mnuVizsgNemMertAP", "mnuVizsgNemMertRP",
                              "mnuVizsgKollimacio", "mnuVizsgIndexhiba",  "mnuVizsgMjkKonziszt"};

TEST_F(VizsgalMenu, EveryCheckIsBoundAndOnTheToolbar) {
  SetMaintainerMode(false);
  TfrmKovandor win;
  MakeWorkspace("W");
  ASSERT_TRUE(win.OpenWorkspaceByName("W"));
  for (const char* item : kItems) {
    EXPECT_TRUE(win.HasCommand(item)) << item;
    EXPECT_TRUE(win.Item(item)->isEnabled()) << item;
    EXPECT_TRUE(win.Toolbar("TBVizsgalatok")->actions().contains(win.Item(item))) << item;
  }
  EXPECT_EQ(win.Item("mnuVizsgTav")->statusTip(), QStringLiteral("Távmérés vizsgálat"));
}

TEST_F(VizsgalMenu, IdentityWindowMovesPointsAndStaysOpen) {
  KoordList.Clear();
  for (auto [psz, y] : {std::pair{"B", 100.0}, {"A", 100.05}, {"C", 300.0}}) {
    TKoord p;
    p.Psz = psz;
    p.Y = y;
    p.X = 50;
    p.Apt = 1;
    KoordList.Append(p);
  }
  TfrmKoordAz w;
  ASSERT_EQ(w.AllPoints(), (std::vector<std::string>{"A", "B", "C"}));  // sorted
  w.SelectAll(true, {1});
  w.btnAddSelClick();
  EXPECT_EQ(w.CheckPoints(), std::vector<std::string>{"B"});
  EXPECT_EQ(w.AllPoints(), (std::vector<std::string>{"A", "C"}));
  ScriptedUiPort port;
  UiPortScope scope(port);
  int lists = 0;
  port.dialogHandlers["ShowInfoList"] = [&](const std::any&) {
    ++lists;
    return std::any();
  };
  w.btnOkClick();
  EXPECT_EQ(lists, 1);
  w.edtLim->setText("");
  w.btnOkClick();  // "Nem adott meg hibahatárt!" and the window stays
  ASSERT_EQ(port.shown.size(), 1u);
  EXPECT_EQ(port.shown[0].text, "Nem adott meg hibahatárt!");
  w.btnAddAllClick();
  EXPECT_TRUE(w.AllPoints().empty());
  w.btnRemAllClick();
  EXPECT_EQ(w.AllPoints().size(), 3u);
  KoordList.Clear();
}

}  // namespace
