/*
 * Runs the survey checks of the main window from their menu items, together with the window that
 * looks for identical points. The fixture fills the global record and point list with a small job
 * and scripts the input boxes and the report list. A check passes through an optional station
 * chooser, then its input boxes, then one report, and the tests look at what was asked and what
 * was reported. Handlers and answers have to be in place before an item is triggered, because the
 * trigger runs the whole check.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QToolBar>

#include <any>
#include <algorithm>
#include <deque>
#include <optional>

#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/mjk.h"
#include "core/myinfolist.h"
#include "core/myinputbox.h"
#include "ui/tfrmapsel.h"
#include "mainwin_fixture.h"
#include "ui/startup.h"
#include "ui/tfrmkoordaz.h"
#include "ui/tfrmkovandor.h"
#include "uitest_util.h"

using namespace kv;

namespace {

// The lambdas installed by OpenJob capture this and write to the members below, so a test clears
// those between checks to judge one run at a time.
class VizsgalMenu : public kvtest::ScratchSettings {
 protected:
  // A workspace with a station S and two orienting directions (faces I and II), a detail point
  // measured twice and a stored point that the record never mentions.
  void OpenJob(TfrmKovandor& win) {
    MakeWorkspace("W");
    ASSERT_TRUE(win.OpenWorkspaceByName("W"));
    Options.Maxang = 1;
    KoordList.Append(Point("S", 0, 0));
    KoordList.Append(Point("N", 0, 100));
    KoordList.Append(Point("E", 100, 0));
    KoordList.Append(Point("U", 50, 50));
    // Counts from 1, as the sightings do below. The index also serves as Id and as the link from a
    // sighting to its station.
    const int st = ++Jkv.ApCount;
    Jkv.Ap[st].Id = st;
    Jkv.Ap[st].Psz = "S";
    Jkv.Ap[st].Mjk = "terep";
    // Adds one sighting in both faces with fixed errors. Face II is 0.001 degrees off, half of
    // which is the 1.8 seconds in the collimation report. The zenith angles add up to 360.002, so
    // the index error is -0.001 degrees, or -3.6 seconds.
    auto obs = [&](const char* psz, double l, double t, uint8_t apt) {
      TJkvMp& m = Jkv.Mp[++Jkv.MpCount];
      m.Ap = st;
      m.Psz = psz;
      m.Apt = apt;
      m.L = m.L1 = l;
      m.L2 = l + 180.001;
      m.Z = m.Z1 = 90;
      m.Z2 = 270.002;
      m.T = t;
    };
    // The coordinates put N at 100 m, so this distance is 1 cm off and passes the limit of 0.05
    // used below.
    obs("N", 0, 100.01, 1);
    obs("E", 90, 100, 1);
    // Point 7 has no stored coordinates and occurs twice, so it feeds both the missing coordinates
    // report and the repeated points report.
    obs("7", 45, 20, 0);
    obs("7", 45, 20, 0);
    ui.dialogHandlers[kDlgInputBox] = [this](const std::any& r) {
      // Noted before the answer is chosen, so a box that gets Cancel is counted too.
      prompts.push_back(std::any_cast<InputBoxRequest>(r).prompt);
      if (boxes.empty()) return std::any(InputBoxAnswer{false, ""});  // Cancel
      InputBoxAnswer a{true, boxes.front()};
      boxes.pop_front();
      return std::any(a);
    };
    ui.dialogHandlers[kDlgInfoList] = [this](const std::any& r) {
      lists.push_back(std::any_cast<InfoListRequest>(r));
      return std::any();
    };
  }
  std::deque<std::string> boxes;  // answers of the input boxes in order; Cancel when none is left
  std::vector<std::string> prompts;
  std::vector<InfoListRequest> lists;
};

// The identity window, mnuVizsgKoordAz, is among these, but it opens a window of its own and so is
// tested apart from the report cases.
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
  // The point list is global, so it is emptied before and after this test.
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
  // Index 1 of the sorted list is B, although B was added first.
  w.SelectAll(true, {1});
  w.btnAddSelClick();
  EXPECT_EQ(w.CheckPoints(), std::vector<std::string>{"B"});
  EXPECT_EQ(w.AllPoints(), (std::vector<std::string>{"A", "C"}));
  // Replaces the fixture's port for the rest of the test, so its list of messages starts empty.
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
  // Exactly one message in all, so the first OK, with a limit filled in, raised none.
  ASSERT_EQ(port.shown.size(), 1u);
  EXPECT_EQ(port.shown[0].text, "Nem adott meg hibahatárt!");
  w.btnAddAllClick();
  EXPECT_TRUE(w.AllPoints().empty());
  w.btnRemAllClick();
  EXPECT_EQ(w.AllPoints().size(), 3u);
  KoordList.Clear();
}

TEST_F(VizsgalMenu, EveryCheckRunsFromItsMenuItemAndChangesNoJobData) {
  TfrmKovandor win;
  OpenJob(win);
  // Copies taken before any check runs, compared with the live data at the end.
  const TJkv jkv = Jkv;
  const TKoords koord = KoordList.Items();
  // The expected figures follow from the job. S has two orienting directions, so a required 3
  // makes it one faulty station. Both are 100 m long by coordinates, so both count as inside 100
  // to 10000. U is the stored point that nobody sighted. A null line means the header alone is
  // checked.
  struct Case {
    const char* item;
    bool chooser;
    std::deque<std::string> boxes;
    const char* header;  // of the list, or the text of the information box
    const char* line;    // a line the report holds
  } cases[] = {
      {"mnuVizsgTav", true, {"0.05"}, "Távmérési hibák", "    Hibás mérések száma:       0"},
      {"mnuVizsgTajekozas", true, {"20/sqrt({t})"}, "Tájékozás vizsgálata", "Zk= 0-00-00"},
      {"mnuVizsgTajirSzam", true, {"3"}, "Tájékozó irányok száma", "    Hibás álláspontok száma:       1"},
      {"mnuVizsgTajirHossz", true, {"100", "10000"}, "Tájékozó irányok hossza", "Megfelelő tájékozó irányok száma:       2"},
      {"mnuVizsgApKoord", true, {}, "Hiányzó álláspont koordináták", nullptr},
      {"mnuVizsgIpKoordApt", true, {}, "Hiányzó irányzott alapppont koordináták", nullptr},
      {"mnuVizsgIpKoordRpt", false, {}, "Hiányzó irányzott részletpont koordináták", "S              "},
      {"mnuVizsgSzabRpt", true, {"{t}"}, "Szabálytalan részetmérés", "Megfelelő részletmérések száma:       2"},
      {"mnuVizsgRpTobbszor", true, {}, "Többször előforduló részletpontok", "Többször előforduló pontszámok:       1"},
      {"mnuVizsgNemMertAP", false, {}, "Nem mért alappontok", "U  "},
      {"mnuVizsgNemMertRP", false, {}, "Nem mért részetpontok", nullptr},
      {"mnuVizsgKollimacio", true, {"30"}, "Kollimáció hiba vizsgálata", "        1.8  J"},
      {"mnuVizsgIndexhiba", true, {"3"}, "Indexhiba vizsgálata", "       -3.6  H"},
      {"mnuVizsgMjkKonziszt", false, {}, "Mérési jegyzkönyv vizsgálata", nullptr},
  };
  for (const Case& c : cases) {
    boxes = c.boxes;
    lists.clear();
    QString caption;
    // Optional, so the chooser is awaited just for the checks that show one. The reset after the
    // trigger drops it before the next case.
    std::optional<kvtest::ModalAnswer> chooser;
    if (c.chooser)
      chooser.emplace(kvtest::WhenModal<TfrmApSel>([&](TfrmApSel* d) {
        caption = d->windowTitle();
        // Accepted as it opens, which must already include the station, since the reports hold its
        // data.
        d->btnOKClick();
      }));
    win.Item(c.item)->trigger();
    chooser.reset();
    ASSERT_EQ(lists.size(), 1u) << c.item;
    EXPECT_EQ(lists[0].caption, "Vizsgálati jegyzőkönyv") << c.item;
    EXPECT_EQ(lists[0].header, c.header) << c.item;
    // Every scripted answer was used up, so the check asked for at least that many values.
    EXPECT_TRUE(boxes.empty()) << c.item;
    if (c.chooser) EXPECT_TRUE(caption.endsWith(QString::fromUtf8(" - Válassza ki a vizsgálandó álláspontokat"))) << c.item;
    if (c.line) {
      const auto& l = lists[0].lines;
      EXPECT_TRUE(std::any_of(l.begin(), l.end(), [&](const std::string& x) { return x.find(c.line) != std::string::npos; }))
          << c.item;
    }
  }
  EXPECT_TRUE(JkvEqual(Jkv, jkv));
  EXPECT_EQ(KoordList.Items(), koord);
  // Options may change where the job data may not: the limit typed into the first check is kept.
  EXPECT_EQ(Options.DistLimit, "0.05");

  auto identity = kvtest::WhenModal<TfrmKoordAz>([](TfrmKoordAz* w) { w->close(); });
  win.Item("mnuVizsgKoordAz")->trigger();
}

TEST_F(VizsgalMenu, ChecksEndWithoutReportOnCancelZeroOrNoStation) {
  TfrmKovandor win;
  OpenJob(win);
  struct Case {
    const char* item;
    std::deque<std::string> boxes;
    size_t prompts;  // boxes asked before the check ended
  } cases[] = {
      {"mnuVizsgTajirHossz", {}, 1},              // Cancel in the minimum: no maximum box
      {"mnuVizsgTajirHossz", {"0"}, 1},           // a minimum of 0
      {"mnuVizsgTajirHossz", {"x"}, 1},           // no number: its message, then the end
      {"mnuVizsgTajirHossz", {"100"}, 2},         // Cancel in the maximum
      {"mnuVizsgTajirHossz", {"100", "0"}, 2},
      {"mnuVizsgTav", {""}, 1},                   // an empty formula
      {"mnuVizsgTajirSzam", {"0"}, 1},
      {"mnuVizsgKollimacio", {}, 1},
  };
  // c.boxes stays intact while the handler empties the copy in boxes, so the later test for "x"
  // can still look at it.
  for (const Case& c : cases) {
    boxes = c.boxes;
    prompts.clear();
    lists.clear();
    ui.shown.clear();
    auto chooser = kvtest::WhenModal<TfrmApSel>([](TfrmApSel* d) { d->btnOKClick(); });
    win.Item(c.item)->trigger();
    EXPECT_TRUE(lists.empty()) << c.item << " " << c.prompts;
    // The number of boxes shows where the check stopped. With a minimum of 100 and no second
    // answer it is 2, with a minimum of 0 it is 1.
    EXPECT_EQ(prompts.size(), c.prompts) << c.item;
    if (!c.boxes.empty() && c.boxes.front() == "x")
      EXPECT_EQ(ui.Texts(MsgKind::Error), std::vector<std::string>{"'x' nem érvényes szám"});
    else
      EXPECT_TRUE(ui.shown.empty()) << c.item;
  }
  // The empty formula given above was not kept as the new limit.
  EXPECT_EQ(Options.DistLimit, "10*SQRT({T}/1000)/100");

  // Nothing ticked in the chooser ends the check like Cancel: no box, no report.
  prompts.clear();
  auto none = kvtest::WhenModal<TfrmApSel>([](TfrmApSel* d) {
    for (int r = 0; r < d->RowCount(); ++r) d->SetRowChecked(r, false);
    d->btnOKClick();
  });
  win.Item("mnuVizsgTav")->trigger();
  // No box was asked for, so the chooser comes before the input.
  EXPECT_TRUE(prompts.empty());
  EXPECT_TRUE(lists.empty());
}

}  // namespace
