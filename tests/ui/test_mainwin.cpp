#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

#include <any>
#include <cstdio>
#include <fstream>

#include <QThread>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/inifile.h"
#include "common/vsstring.h"
#include "core/kvkjfile.h"
#include "core/workspace.h"
#include "core/myinfolist.h"
#include "kvmx/kvmx_main.h"
#include "mainwin_fixture.h"
#include "ui/menutable.h"
#include "ui/companion.h"
#include "ui/tfrmsurface.h"
#include "ui/uitest_util.h"
#include "ui/startup.h"
#include "ui/tfrmnaplo.h"
#include "ui/tfrmkovandor.h"
#include "ui/tfrmmunkater.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

class MainWindow : public kvtest::ScratchSettings {
 protected:
  void SetUp() override {
    ScratchSettings::SetUp();
    SetMaintainerMode(false);
    win = std::make_unique<TfrmKovandor>();
    TWorkspaceOps ops;
    ops.choose = [this](const std::string&, std::string& name, int) {
      if (next.empty()) return false;
      name = next;
      return true;
    };
    win->SetWorkspaceOps(ops);
  }
  void TearDown() override {
    win.reset();
    ScratchSettings::TearDown();
  }
  void Open(const std::string& name) {
    next = name;
    win->mnuMegnyitMunkaterClick();
  }
  bool Visible(const char* menu) const { return win->Item(menu)->isVisible(); }
  bool ToolbarShown(const char* bar) const { return !win->Toolbar(bar)->isHidden(); }

  std::unique_ptr<TfrmKovandor> win;
  std::string next;
};

const char* const kWsMenus[] = {"mnuJkv", "mnuKoord", "mnuSzamitasok", "mnuVizsg"};
const char* const kWsBars[] = {"TBKoord", "TBMjk", "TBSzamitasok", "TBVizsgalatok"};

TEST_F(MainWindow, MenusFollowTheWorkspaceState) {
  // After creation: the workspace menus are there, their toolbars are not.
  for (const char* m : kWsMenus) EXPECT_TRUE(Visible(m)) << m;
  for (const char* t : kWsBars) EXPECT_FALSE(ToolbarShown(t)) << t;
  EXPECT_TRUE(ToolbarShown("TBMunkater"));
  EXPECT_EQ(win->windowTitle(), "Kovandor");
  // The commands on the open workspace wait for one, in the menu and on the toolbar alike; the
  // workspace dialog made on first use hides nothing.
  const char* const wsItems[] = {"mnuMunkaterModify", "mnuSave", "mnuMunkaterInfo", "mnuMunkaterClose"};
  for (const char* i : wsItems) EXPECT_FALSE(win->Item(i)->isEnabled()) << i;
  EXPECT_TRUE(win->Item("mnuMegnyitMunkater")->isEnabled());
  frmMunkater();
  for (const char* m : kWsMenus) EXPECT_TRUE(Visible(m)) << m;

  MakeWorkspace("A");
  Open("A");
  EXPECT_EQ(win->windowTitle(), "Kovandor - A");
  for (const char* m : kWsMenus) EXPECT_TRUE(Visible(m)) << m;
  for (const char* t : kWsBars) EXPECT_TRUE(ToolbarShown(t)) << t;
  for (const char* i : wsItems) EXPECT_TRUE(win->Item(i)->isEnabled()) << i;
  win->Item("mnuSave")->trigger();
  EXPECT_EQ(ui.status, "Mentve");

  win->mnuMunkaterCloseClick();
  for (const char* i : wsItems) EXPECT_FALSE(win->Item(i)->isEnabled()) << i;
  EXPECT_EQ(win->windowTitle(), "Kovandor");
  EXPECT_FALSE(Munkater.IsOpen());
  EXPECT_TRUE(Options.WorkspaceDir.empty());
  for (const char* m : kWsMenus) EXPECT_FALSE(Visible(m)) << m;
  for (const char* t : kWsBars) EXPECT_FALSE(ToolbarShown(t)) << t;

  Open("A");
  for (const char* m : kWsMenus) EXPECT_TRUE(Visible(m)) << m;
}

// Every item's and menu's enabled state, with the maintainer items shown, so that those hidden
// during a workspace command count too.
std::map<std::string, bool> EnabledStates(TfrmKovandor& w) {
  w.SetMaintainerItems(true);
  std::map<std::string, bool> states;
  for (const TMenuItemDef& d : MainMenuItems()) states[d.name] = w.Item(d.name)->isEnabled();
  w.SetMaintainerItems(false);
  return states;
}

TEST_F(MainWindow, AReopenedWorkspaceGivesEveryMenuItsStateOfAFreshStart) {
  MakeWorkspace("A");
  int made = 0;
  TWorkspaceOps ops;
  ops.choose = [this](const std::string&, std::string& name, int) {
    name = next;
    return !next.empty();
  };
  ops.newWorkspace = [this, &made] {  // the dialog as confirmed: the new workspace is open
    const std::string name = "Uj" + std::to_string(++made);
    MakeWorkspace(name);
    ASSERT_TRUE(OpenWorkspace(name));
  };
  win->SetWorkspaceOps(ops);
  const auto freshClosed = EnabledStates(*win);
  next = "A";
  win->Item("mnuMegnyitMunkater")->trigger();  // Ctrl+O and the chooser
  ASSERT_TRUE(Munkater.IsOpen());
  const auto freshOpen = EnabledStates(*win);
  for (const char* m : kWsMenus) EXPECT_TRUE(freshOpen.at(m)) << m;

  struct {
    const char* how;
    const char* item;
  } paths[] = {{"Ctrl+O", "mnuMegnyitMunkater"}, {"Ctrl+N", "mnuUjMunkater"}, {"Ctrl+O again", "mnuMegnyitMunkater"}};
  for (const auto& p : paths) {
    win->Item("mnuMunkaterClose")->trigger();
    ASSERT_FALSE(Munkater.IsOpen()) << p.how;
    // Closed, the job menus are hidden (a fresh start shows them); everything else is as it was.
    auto closed = EnabledStates(*win);
    for (const char* m : kWsMenus) {
      EXPECT_FALSE(Visible(m)) << p.how << ": " << m;
      closed.erase(m);
    }
    for (const auto& [name, on] : closed) EXPECT_EQ(freshClosed.at(name), on) << p.how << " closed: " << name;
    win->Item(p.item)->trigger();
    ASSERT_TRUE(Munkater.IsOpen()) << p.how;
    for (const char* m : kWsMenus) EXPECT_TRUE(Visible(m)) << p.how << ": " << m;
    const auto reopened = EnabledStates(*win);
    for (const auto& [name, on] : freshOpen) EXPECT_EQ(reopened.at(name), on) << p.how << ": " << name;
  }
}

TEST_F(MainWindow, MaintainerAndNeverShownItems) {
  for (const char* item : {"mnuJkvRepair", "mnu800x600", "mnu1024x768", "mnuErrLimEdit"}) {
    EXPECT_FALSE(win->Item(item)->isVisible()) << item;
  }
  win->SetMaintainerItems(true);
  for (const char* item : {"mnuJkvRepair", "mnu800x600", "mnu1024x768", "mnuErrLimEdit"})
    EXPECT_TRUE(win->Item(item)->isVisible()) << item;
  // Items the menu holds but never shows stay hidden in maintainer mode too, and on no toolbar.
  for (const TMenuItemDef& d : MainMenuItems()) {
    if (!(d.flags & mfNeverShown)) continue;
    EXPECT_FALSE(win->Item(d.name)->isVisible()) << d.name;
    for (const TToolbarDef& t : MainToolbars())
      EXPECT_FALSE(win->Toolbar(t.name)->actions().contains(win->Item(d.name))) << d.name;
  }
  EXPECT_FALSE(win->Item("mnuSugoUpdate")->isEnabled());
}

TEST_F(MainWindow, ItemsWithoutTheirWindowAreDisabledAndShortcutsAreTheMenusOwn) {
  EXPECT_TRUE(win->Item("mnuMegnyitMunkater")->isEnabled());
  EXPECT_TRUE(win->Item("mnuJkvBetolt")->isEnabled());
  EXPECT_TRUE(win->Item("mnuSzamSv")->isEnabled());
  EXPECT_TRUE(win->Item("mnuTer")->isEnabled());
  EXPECT_TRUE(win->Item("mnuCimlap")->isEnabled());
  // Every item a user sees has its window now: none is left disabled but the four that wait for
  // an open workspace (and the document loader, which the start-up binds, not the window).
  const std::set<std::string> notHere = {"mnuMunkaterModify", "mnuSave", "mnuMunkaterInfo",
                                         "mnuMunkaterClose", "mnuLoadKVdf"};
  for (const TMenuItemDef& d : MainMenuItems()) {
    if ((d.flags & (mfNeverShown | mfMaintainer | mfDisabled)) || notHere.count(d.name)) continue;
    EXPECT_TRUE(win->Item(d.name)->isEnabled()) << d.name;
  }
  struct {
    const char* item;
    const char* key;
  } keys[] = {{"mnuUjMunkater", "Ctrl+N"}, {"mnuMegnyitMunkater", "Ctrl+O"}, {"mnuSave", "Ctrl+S"},
              {"mnuTorolMunkater", "Ctrl+T"}, {"mnuKilep", "Alt+F4"},     {"mnuOptions", "Ctrl+B"},
              {"mnuJkvSzerk", "Ctrl+J"},   {"mnuJkvNyomtat", "Ctrl+P"},    {"mnuKoordSzerk", "Ctrl+K"},
              {"Kvetkezablak1", "Ctrl+F6"}, {"mnuSugoTartalom", "F1"},     {"mnuSugoTippek", "Alt+F1"},
              {"mnuSugoNevjegy", "Ctrl+F1"}};
  for (const auto& k : keys)
    EXPECT_EQ(win->Item(k.item)->shortcut(), QKeySequence(k.key, QKeySequence::PortableText)) << k.item;
  EXPECT_EQ(win->Item("mnuKilep")->statusTip(), QStringLiteral("Kilépés a Kovandorből"));
}

TEST_F(MainWindow, OpeningBSavesAFirst) {
  MakeWorkspace("A");
  MakeWorkspace("B");
  Open("A");
  AddOrMergePoint(Point("101", 650000, 240000));
  Naplo().AddApt("sor az A naplójában");
  Open("B");
  EXPECT_EQ(Munkater.Nev, "B");
  EXPECT_EQ(GetPointCount(), 0);
  EXPECT_EQ(Naplo().Count(0), 0);
  TKoordList a;
  EXPECT_EQ(LoadKoordListFrom(projects() / "A" / "A.kvkj", a), KvkjLoad::Loaded);
  ASSERT_EQ(a.Count(), 1);
  EXPECT_TRUE(fs::exists(projects() / "A" / "A.kvlg"));
  EXPECT_EQ(TIniFile(settings() / "Kovandor.ini").ReadString("Main", "Munkater", ""), "A");
}

TEST_F(MainWindow, AFailedOpenLeavesTheClosedStateAndNoSaveOverwritesA) {
  MakeWorkspace("A");
  Open("A");
  AddOrMergePoint(Point("101", 650000, 240000));
  AddOrMergePoint(Point("102", 650010, 240010));
  Open("nincs ilyen");
  ASSERT_EQ(ui.Texts(MsgKind::Error), std::vector<std::string>{"Érvénytelen munkaterület"});
  EXPECT_FALSE(Munkater.IsOpen());
  EXPECT_TRUE(Options.WorkspaceDir.empty());
  EXPECT_EQ(win->windowTitle(), "Kovandor");
  for (const char* m : kWsMenus) EXPECT_FALSE(Visible(m)) << m;
  // Later saves find no workspace: A keeps its two points.
  win->mnuSaveClick();
  win->tmrAutoSaveTimer();
  win->SaveAllForClose();
  TKoordList a;
  ASSERT_EQ(LoadKoordListFrom(projects() / "A" / "A.kvkj", a), KvkjLoad::Loaded);
  EXPECT_EQ(a.Count(), 2);
}

TEST_F(MainWindow, AnUnreadableFileOfBIsKeptAsideAndBStillOpens) {
  MakeWorkspace("B");
  const fs::path bad = projects() / "B" / "B.kvkj";
  WriteFileAtomic(bad, "this is not a coordinate list");
  Open("B");
  EXPECT_EQ(Munkater.Nev, "B");
  EXPECT_EQ(GetPointCount(), 0);
  bool asideFound = false;
  for (const auto& e : fs::directory_iterator(projects() / "B"))
    asideFound |= e.path().filename().string().rfind("B.kvkj.", 0) == 0;
  EXPECT_TRUE(asideFound);
  AddOrMergePoint(Point("7", 1, 2));
  win->mnuSaveClick();
  // The set-aside file still holds its bytes.
  for (const auto& e : fs::directory_iterator(projects() / "B"))
    if (e.path().filename().string().rfind("B.kvkj.", 0) == 0) {
      EXPECT_EQ(ReadFileBytes(e.path()), "this is not a coordinate list");
    }
}

// The progress the open shows, with the points in the list at each step.
struct ProgressRecorder : ScriptedUiPort {
  std::vector<std::string> begun;
  std::vector<std::pair<int64_t, int>> steps;
  int ended = 0;
  bool cancelAtFirst = false;
  void ProgressBegin(const std::string& caption, int64_t) override { begun.push_back(caption); }
  bool ProgressStep(int64_t position) override {
    steps.emplace_back(position, GetPointCount());
    return !cancelAtFirst;
  }
  void ProgressEnd() override { ++ended; }
};

// A list of n points spread over some km, so that its file is read in many pieces.
TKoords SpreadPoints(int n) {
  TKoords v;
  for (int i = 0; i < n; ++i) {
    TKoord p;
    p.Psz = std::to_string(1000 + i);
    p.Y = 650000 + static_cast<double>(int64_t{i} * 7919 % 100003) * 0.0371;
    p.X = 240000 + static_cast<double>(int64_t{i} * 104729 % 99991) * 0.0443;
    p.Z = 100 + (i % 977) * 0.013;
    p.Jel = i % 3 ? "CÖVEK" : "KŐ";
    v.push_back(p);
  }
  return v;
}

TEST_F(MainWindow, OpeningShowsProgressWhileTheListIsRead) {
  MakeWorkspace("A");
  TKoordList saved(SpreadPoints(40000));
  SaveKoordListTo(projects() / "A" / "A.kvkj", saved);
  ASSERT_GT(fs::file_size(projects() / "A" / "A.kvkj"), 4u * 65536);
  ProgressRecorder rec;
  SetUiPort(&rec);
  Open("A");
  SetUiPort(&ui);
  EXPECT_EQ(Munkater.Nev, "A");
  EXPECT_EQ(rec.begun, std::vector<std::string>{"Munkaterület megnyitása..."});
  EXPECT_EQ(rec.ended, 1);
  ASSERT_FALSE(rec.steps.empty());
  EXPECT_EQ(rec.steps.back(), std::make_pair(int64_t{100}, 40000));
  // Steps rise, and several come while the list is still being read (it is empty until then).
  int during = 0;
  for (size_t i = 0; i < rec.steps.size(); ++i) {
    if (i) EXPECT_GT(rec.steps[i].first, rec.steps[i - 1].first);
    if (rec.steps[i].second == 0 && rec.steps[i].first > 5 && rec.steps[i].first < 75) ++during;
  }
  EXPECT_GE(during, 2);
  ASSERT_EQ(GetPointCount(), 40000);
  TKoord p;
  ASSERT_TRUE(KoordList.FindPointVet("1777", 0, p));
  EXPECT_EQ(p.Y, saved.Items()[777].Y);
  EXPECT_EQ(p.Jel, saved.Items()[777].Jel);
}

TEST_F(MainWindow, ACancelledOpenSavesAAndLeavesBClosedAndUnwritten) {
  MakeWorkspace("A");
  MakeWorkspace("B");
  TKoordList b(SpreadPoints(3));
  SaveKoordListTo(projects() / "B" / "B.kvkj", b);
  Open("A");
  AddOrMergePoint(Point("101", 650000, 240000));
  // B's files as they were, with their times.
  std::map<fs::path, fs::file_time_type> before;
  for (const auto& e : fs::directory_iterator(projects() / "B")) before[e.path()] = e.last_write_time();
  ProgressRecorder rec;
  rec.cancelAtFirst = true;
  SetUiPort(&rec);
  Open("B");
  SetUiPort(&ui);
  EXPECT_EQ(rec.ended, 1);
  EXPECT_FALSE(Munkater.IsOpen());
  EXPECT_TRUE(Options.WorkspaceDir.empty());
  EXPECT_EQ(GetPointCount(), 0);
  EXPECT_EQ(win->windowTitle(), "Kovandor");
  for (const char* m : kWsMenus) EXPECT_FALSE(Visible(m)) << m;
  // A was saved before B was read; the later saves find no workspace and B is untouched.
  win->mnuSaveClick();
  win->SaveAllForClose();
  std::map<fs::path, fs::file_time_type> after;
  for (const auto& e : fs::directory_iterator(projects() / "B")) after[e.path()] = e.last_write_time();
  EXPECT_EQ(after, before);
  TKoordList a;
  ASSERT_EQ(LoadKoordListFrom(projects() / "A" / "A.kvkj", a), KvkjLoad::Loaded);
  EXPECT_EQ(a.Count(), 1);
  // B opens again in full.
  Open("B");
  EXPECT_EQ(Munkater.Nev, "B");
  EXPECT_EQ(GetPointCount(), 3);
}

TEST_F(MainWindow, ClosingWithoutAWorkspaceWritesOnlyTheSettings) {
  win->SaveAllForClose();
  EXPECT_TRUE(fs::exists(settings() / "Kovandor.ini"));
  EXPECT_TRUE(fs::is_empty(projects()));
}

TEST_F(MainWindow, AutoSaveTimerOnlyWithAPositiveInterval) {
  win->SetAutoSave(true, 0);
  EXPECT_EQ(win->AutoSaveTimer(), nullptr);
  win->SetAutoSave(false, 5);
  EXPECT_EQ(win->AutoSaveTimer(), nullptr);
  win->SetAutoSave(true, 3);
  ASSERT_NE(win->AutoSaveTimer(), nullptr);
  EXPECT_EQ(win->AutoSaveTimer()->interval(), 3 * 60000);
  EXPECT_TRUE(win->AutoSaveTimer()->isActive());
}

TEST_F(MainWindow, AutoSaveShowsItsStatusAndSaves) {
  MakeWorkspace("A");
  Open("A");
  AddOrMergePoint(Point("1", 10, 20));
  ui.statusHistory.clear();
  win->tmrAutoSaveTimer();
  ASSERT_FALSE(ui.statusHistory.empty());
  EXPECT_EQ(ui.statusHistory.front(), "Automatikus mentés...");
  EXPECT_TRUE(fs::exists(projects() / "A" / "A.kvkj"));
}

TEST_F(MainWindow, PlacementFromTheSettingsFile) {
  struct {
    const char* ini;
    Qt::WindowStates state;
    QRect geometry;  // checked only for the normal state
  } cases[] = {
      {"[Main]\r\nWindowstate=0\r\n", Qt::WindowNoState, QRect(0, 0, 640, 480)},
      {"[Main]\r\nWindowstate=0\r\nLeft=10\r\nTop=20\r\nWidth=700\r\nHeight=500\r\n", Qt::WindowNoState,
       QRect(10, 20, 700, 500)},
      {"[Main]\r\nWindowstate=2\r\n", Qt::WindowMaximized, {}},
  };
  for (const auto& c : cases) {
    WriteFileAtomic(settings() / "Kovandor.ini", c.ini);
    TfrmKovandor w;
    w.ApplyPlacementFromIni();
    EXPECT_EQ(w.windowState(), c.state) << c.ini;
    if (!c.geometry.isNull()) {
      EXPECT_EQ(w.geometry(), c.geometry) << c.ini;
    }
  }
  // Any other state keeps the designed placement.
  WriteFileAtomic(settings() / "Kovandor.ini", "[Main]\r\nWindowstate=7\r\nLeft=300\r\nWidth=900\r\n");
  TfrmKovandor w;
  const QRect designed = w.geometry();
  w.ApplyPlacementFromIni();
  EXPECT_EQ(w.geometry(), designed);
  EXPECT_EQ(w.windowState(), Qt::WindowNoState);
}

TEST_F(MainWindow, ToolbarPositionsSurviveARestart) {
  win->Toolbar("TBTools")->setVisible(false);
  win->SaveToolbarPositions();
  TfrmKovandor again;
  again.LoadToolbarPositions();
  EXPECT_TRUE(again.Toolbar("TBTools")->isHidden());
}

// ---- field-book import

const std::string kData = KV_TEST_DATA;

TEST_F(MainWindow, ImportSummaryHasOneLinePerReadFileAndOneBoxPerFailedFile) {
  const fs::path junk = root_ / "szemet.txt";
  WriteFileAtomic(junk, "ez nem mérési jegyzőkönyv\r\n");
  const std::vector<std::string> files = {kData + "/kvmx/geoprofi/konyv.mjk", junk.string(),
                                          kData + "/kvmx/kvjk/minta.kvjk"};
  TJkv rec;
  const std::vector<std::string> summary = ImportRecordFiles(files, 1, false, rec);
  ASSERT_EQ(summary.size(), 4u);
  EXPECT_EQ(summary[0], kImportSummaryHeader);
  EXPECT_EQ(summary[1], DashLine());
  EXPECT_EQ(ui.Texts(MsgKind::Error).size(), 1u);
  EXPECT_EQ(ui.shown.at(0).caption, "Mérési jegyzőkönyv betöltés");
  // Columns: name 21, type 21, stations, observations and size 11 each, right-aligned.
  TJkv one;
  ASSERT_TRUE(import_mjk_by_type(files[0], one, false, 1));
  std::string type;
  GetMjkType(type, files[0]);
  const std::string expected = PadRight("konyv.mjk", 20) + PadRight(type, 20) + PadLeft(IntToText(one.ApCount), 10) +
                               PadLeft(IntToText(one.MpCount), 10) +
                               PadLeft(IntToText(static_cast<int32_t>(fs::file_size(files[0]))), 10);
  EXPECT_EQ(summary[2], expected);
  EXPECT_EQ(summary[2].substr(0, 21), "konyv.mjk            ");
  EXPECT_EQ(summary[2].substr(42, 11), std::string(10 - IntToText(one.ApCount).size(), ' ') + " " +
                                           IntToText(one.ApCount));
  EXPECT_EQ(rec.ApCount, one.ApCount + [&] {
    TJkv k;
    import_mjk_by_type(files[2], k, false, 1);
    return k.ApCount;
  }());
}

TEST_F(MainWindow, ImportSummaryPutsALongFileNameOnALineOfItsOwn) {
  const fs::path longName = root_ / "Budapest_XI_kerület_felmérés_2026.mjk";
  fs::copy_file(kData + "/kvmx/geoprofi/konyv.mjk", longName);
  TJkv rec;
  const std::vector<std::string> summary = ImportRecordFiles({longName.string()}, 1, false, rec);
  ASSERT_EQ(summary.size(), 4u);
  EXPECT_EQ(summary[2], longName.filename().string());
  std::string type;
  GetMjkType(type, longName.string());
  // The columns stay where the header has them.
  EXPECT_EQ(summary[3].substr(0, 21), std::string(21, ' '));
  EXPECT_EQ(summary[3].substr(21, type.size()), type);
  EXPECT_EQ(Utf8Length(summary[3]), 75u);  // 21 + 21 + 11 + 11 + 11
}

// Of several files, the box of a failed one names it, and what a reader skipped in a file it read
// follows the table.
TEST_F(MainWindow, ImportMessagesNameTheirFiles) {
  const std::vector<std::string> files = {kData + "/kvmx/gsi/allas_nelkul16.gsi", kData + "/kvmx/gsi/koord_blokk16.gsi"};
  TJkv rec;
  const std::vector<std::string> summary = ImportRecordFiles(files, 1, false, rec);
  const std::vector<std::string> errors = ui.Texts(MsgKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("allas_nelkul16.gsi"), std::string::npos) << errors[0];
  ASSERT_GE(summary.size(), 5u);
  EXPECT_EQ(summary[2].substr(0, 21), "koord_blokk16.gsi    ");
  EXPECT_EQ(summary[3], "");
  bool counted = false;
  for (size_t i = 4; i < summary.size(); ++i)
    counted = counted || summary[i].find("koord_blokk16.gsi: 1 db csak pontszámot") != std::string::npos;
  EXPECT_TRUE(counted);
}

// A line read with an assumption (a face II that found no face I, read as an observation of its
// own) is in the record: the summary lists it under its own heading, not as skipped.
TEST_F(MainWindow, ImportSummaryListsLinesReadWithAnAssumptionApart) {
  TJkv rec;
  const std::vector<std::string> summary = ImportRecordFiles({kData + "/kvmx/rw5/parnelkul.rw5"}, 1, false, rec);
  EXPECT_EQ(rec.MpCount, 2);
  const auto heading = std::find(summary.begin(), summary.end(), "Feltételezéssel olvasva:");
  ASSERT_NE(heading, summary.end());
  ASSERT_NE(heading + 1, summary.end());
  EXPECT_NE(heading[1].find("parnelkul.rw5 4. sor: a(z) 3 pont II. távcsőállású mérése nem párosítható, önálló mérésként olvasva"),
            std::string::npos)
      << heading[1];
  EXPECT_EQ(std::find(summary.begin(), summary.end(), "Kihagyva:"), summary.end());
}

TEST_F(MainWindow, ImportOfOnlyUnreadableFilesShowsNoSummary) {
  const fs::path junk = root_ / "a.mjk";
  WriteFileAtomic(junk, "semmi");
  win->chooseRecordFiles = [&](std::vector<std::string>& files, int32_t& index) {
    files = {junk.string(), (root_ / "nincs.mjk").string()};
    index = 1;
    return true;
  };
  bool summaryShown = false;
  ui.dialogHandlers[kDlgInfoList] = [&](const std::any&) {
    summaryShown = true;
    return std::any();
  };
  win->mnuJkvBetoltClick();
  EXPECT_EQ(ui.Texts(MsgKind::Error).size(), 2u);
  EXPECT_FALSE(summaryShown);
  EXPECT_EQ(Jkv.ApCount, 0);
}

TEST_F(MainWindow, ImportShowsTheSummaryUnderItsCaptions) {
  win->chooseRecordFiles = [&](std::vector<std::string>& files, int32_t& index) {
    files = {kData + "/kvmx/kvjk/minta.kvjk"};
    index = 1;
    return true;
  };
  InfoListRequest shown;
  ui.dialogHandlers[kDlgInfoList] = [&](const std::any& r) {
    shown = std::any_cast<InfoListRequest>(r);
    return std::any();
  };
  win->mnuJkvBetoltClick();
  EXPECT_EQ(shown.caption, "Mérési jegyzőkönyvek");
  EXPECT_EQ(shown.header, "Betöltött mérési jegyzőkönyvek");
  EXPECT_EQ(shown.lines.size(), 3u);
  EXPECT_GT(Jkv.ApCount, 0);
}

TEST_F(MainWindow, TheNeverShownDdmItemOpensANewVolumeWindowModally) {
  TfrmSurface* before = frmSurface;
  QAction* ddm = win->Item("mnuSzamDDM");
  ASSERT_NE(ddm, nullptr);
  EXPECT_FALSE(ddm->isVisible());
  EXPECT_TRUE(win->HasCommand("mnuSzamDDM"));
  bool modal = false;
  auto shown = kvtest::WhenModal<TfrmSurface>([&](TfrmSurface* s) {
    modal = s->isModal() && s->parentWidget() == win.get() && s->windowTitle().isEmpty();
    s->reject();
  });
  ddm->trigger();
  EXPECT_TRUE(modal);
  ASSERT_NE(frmSurface, nullptr);
  EXPECT_NE(frmSurface, before);
  win.reset();  // the main window owns it
  EXPECT_EQ(frmSurface, nullptr);
}

TEST_F(MainWindow, MissingCompanionsAndManualSayWhatIsMissing) {
  win->programFolder = root_.string();
  win->mnuCalculatorClick();
  win->mnuGeoCodeClick();
  win->mnuSugoTartalomClick();
  EXPECT_EQ(ui.Texts(MsgKind::Error),
            (std::vector<std::string>{"A Számológép nincs telepítve!",
                                      "A PSION/GeoCode kiolvasó program nincs telepítve!",
                                      "A Felhasználói Kézikönyv nincs telepítve"}));
}

}  // namespace

namespace {

// A companion that listens on its socket, as a running calculator does.
class FakeCompanion {
 public:
  explicit FakeCompanion(const std::string& cls) : path_(CompanionSocketPath(cls)) {
    fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
    unlink(path_.c_str());
    ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd_, 4) == 0;
  }
  ~FakeCompanion() {
    close(fd_);
    unlink(path_.c_str());
  }
  bool ok() const { return ok_; }
  // The command lines received so far (the probe connections send nothing).
  std::string Received() {
    std::string all;
    pollfd p{fd_, POLLIN, 0};
    while (poll(&p, 1, 0) > 0) {
      const int c = accept(fd_, nullptr, nullptr);
      if (c < 0) break;
      char buf[64];
      ssize_t n;
      while ((n = read(c, buf, sizeof buf)) > 0) all.append(buf, static_cast<size_t>(n));
      close(c);
    }
    return all;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool ok_ = false;
};

TEST_F(MainWindow, ARunningCalculatorIsRaisedNotStartedAgainAndClosedWithTheProgram) {
  // A stand-in program file that would leave a mark when started.
  const fs::path calc = root_ / "kvcalc";
  const fs::path mark = root_ / "elindult";
  WriteFileAtomic(calc, "#!/bin/sh\ntouch '" + mark.string() + "'\n");
  fs::permissions(calc, fs::perms::owner_all);
  win->programFolder = root_.string();
  {
    FakeCompanion running("TfrmKovandorCalc");
    ASSERT_TRUE(running.ok());
    win->mnuCalculatorClick();
    EXPECT_EQ(running.Received(), "RAISE\n");
    win->close();  // the close command reaches the running calculator
    EXPECT_NE(running.Received().find("CLOSE\n"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(mark));
  // None running: the program file is started with its argument.
  win->mnuCalculatorClick();
  // The started program leaves its mark whenever the machine gets to it; a program that never
  // starts ends in the test's time limit.
  while (!fs::exists(mark)) QThread::msleep(10);
}

TEST_F(MainWindow, TheActiveLogWindowOwnsTheShortcutsItShares) {
  auto* naplo = new TfrmNaplo(Naplo());
  win->HostNaplo(naplo);
  win->show();
  win->MdiArea()->setActiveSubWindow(win->MdiArea()->subWindowList().front());
  QApplication::processEvents();
  // Ctrl+S saves the log page as text while the log is active; its Ctrl+F6 ("Grafika >>") is
  // disabled without a plan view, so Ctrl+F6 still goes to the next window.
  EXPECT_TRUE(win->Item("mnuSave")->shortcut().isEmpty());
  EXPECT_EQ(win->Item("Kvetkezablak1")->shortcut(), QKeySequence("Ctrl+F6"));
  EXPECT_EQ(win->Item("mnuOptions")->shortcut(), QKeySequence("Ctrl+B"));
  win->MdiArea()->setActiveSubWindow(nullptr);
  QApplication::processEvents();
  EXPECT_EQ(win->Item("mnuSave")->shortcut(), QKeySequence("Ctrl+S"));
}

}  // namespace

// The table's text as an editor may leave it: trailing empty fields cut off, CRLF line ends,
// comments and blank lines, several flags in one field.
TEST(MenuTable, RowsInTheFormsAnEditorLeaves) {
  std::string store;
  const std::vector<TMenuItemDef> items = ParseMenuTable(
      "# top\r\n"
      "mnuA\t\t&A\t\tsubmenu  workspace\r\n"
      "\n"
      "mnuB\tmnuA\t&Bé...\tCtrl+B\tseparator\tBé\tA bé hint\n"
      "mnuC\tmnuA\tC",
      store);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_STREQ(items[0].name, "mnuA");
  EXPECT_STREQ(items[0].parent, "");
  EXPECT_STREQ(items[0].caption, "&A");
  EXPECT_EQ(items[0].flags, mfSubmenu | mfWorkspace);
  EXPECT_STREQ(items[0].glyph, "");
  EXPECT_STREQ(items[0].hint, "");
  EXPECT_STREQ(items[1].shortcut, "Ctrl+B");
  EXPECT_EQ(items[1].flags, unsigned(mfSeparator));
  EXPECT_STREQ(items[1].glyph, "Bé");
  EXPECT_STREQ(items[1].hint, "A bé hint");
  EXPECT_STREQ(items[2].caption, "C");
  EXPECT_EQ(items[2].flags, 0u);
}

TEST(MenuTableDeathTest, AMalformedRowStopsNamingItsLine) {
  std::string store;
  EXPECT_DEATH(ParseMenuTable("mnuA\t\t&A\n\nmnuB\t\t&B\t\tsubmenu sepparator\n", store), "line 3: sepparator");
  EXPECT_DEATH(ParseMenuTable("\t\t&A\n", store), "line 1: an item without a name");
  EXPECT_DEATH(ParseMenuTable("a\tb\tc\td\t\tf\tg\th\n", store), "line 1: more than seven fields");
}

// Every item the built-in table names as parent is a submenu of it.
TEST(MenuTable, BuiltInTableIsWhole) {
  std::set<std::string> submenus;
  for (const TMenuItemDef& d : MainMenuItems()) {
    if (*d.parent) {
      EXPECT_TRUE(submenus.count(d.parent)) << d.name;
    }
    if (d.flags & mfSubmenu) submenus.insert(d.name);
  }
  // Read to its last row.
  EXPECT_STREQ(MainMenuItems().back().name, "mnuSugoNevjegy");
}
