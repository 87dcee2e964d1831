// The log window over a store of its own, driven by keys under the offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QListView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>
#include <QTest>

#include <filesystem>

#include <unistd.h>

#include "common/atomicfile.h"
#include "common/fileutils.h"
#include "common/inifile.h"
#include "common/uiport.h"
#include "core/munkater.h"
#include "core/myinputbox.h"
#include "core/naplo.h"
#include "core/options.h"
#include "report/frpnyomtat.h"
#include "ui/printtextlist.h"
#include "ui/uitest_util.h"
#include "ui/tfrmnaplo.h"

namespace fs = std::filesystem;

namespace {

// Points the settings file at a private one for the life of a test, so that tests running
// side by side never write each other's window placement.
class PrivateIni {
 public:
  // Remembers the configured path before replacing it. The process id keeps parallel test
  // processes apart, but two instances alive in one process would share the same file, so a test
  // holds only one.
  PrivateIni() : saved_(kv::Options.IniFile) {
    const char* tmp = std::getenv("TMPDIR");
    file_ = fs::path(tmp ? tmp : "/tmp") / ("Kovandor_" + std::to_string(::getpid()) + ".ini");
    // A file left behind by an earlier process with the same id would supply a stale placement, so
    // each test starts with no settings file.
    fs::remove(file_);
    kv::Options.IniFile = file_.string();
  }
  ~PrivateIni() {
    kv::Options.IniFile = saved_;
    fs::remove(file_);
  }
  const fs::path& File() const { return file_; }

 private:
  std::string saved_;
  fs::path file_;
};

// Each test gets a fresh store and a shown, active window. The scripted port answers the window's
// questions and records its messages, so no real message box has to be clicked.
class NaploWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Counts the requests to bring the log forward, which lets a test tell an append that shows
    // the window from one that is ignored.
    w.SetRaiseHook([this] { ++raised; });
    w.show();
    w.activateWindow();
    // Key presses and focus changes depend on an active window, so the test body waits for that.
    kvtest::WaitActive(&w);
  }
  // clear() drops the current index as well as the selection, and select() sets no new one. After
  // this call the page has selected rows but no current line, which matters to a test that pastes
  // or searches next.
  void Select(std::initializer_list<int> rows) {
    QListView* l = w.CurrentList();
    l->selectionModel()->clear();
    for (int r : rows) l->selectionModel()->select(l->model()->index(r, 0), QItemSelectionModel::Select);
  }
  // The key goes to the list of the current page, so a test must switch pages before calling this,
  // not after.
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    w.CurrentList()->setFocus();
    QTest::keyClick(w.CurrentList(), static_cast<Qt::Key>(key), mods);
  }
  const kv::TNaploLines& Page(int p) { return store.Lines(p); }

  // Declaration order matters here. Members are destroyed in reverse, so the window goes before
  // the store it refers to and before the port, and the settings path is put back last of all.
  PrivateIni ini;
  kv::ScriptedUiPort port;
  kv::UiPortScope scope{port};
  kv::TNaplo store;
  kv::TfrmNaplo w{store};
  int raised = 0;
};

TEST_F(NaploWindow, AppendShowsThePageAndTheLine) {
  EXPECT_EQ(w.windowTitle(), "Napló");
  ASSERT_EQ(w.pcNaplo->count(), 5);
  EXPECT_EQ(w.pcNaplo->tabText(4), "Területszámítás");
  w.AddApt("első");
  w.AddTrf("Transzformáció 1");
  w.AddTrf("Transzformáció 2");
  EXPECT_EQ(w.CurrentPage(), 3);
  EXPECT_EQ(w.CurrentRow(), 1);
  EXPECT_EQ(w.SelectedRows(), (std::vector<int>{1}));
  EXPECT_TRUE(w.pageActions[3]->isChecked());
  // One raise for each of the three appends, whichever page they went to.
  EXPECT_EQ(raised, 3);
  EXPECT_EQ(w.lists[3]->model()->data(w.lists[3]->model()->index(1, 0)).toString(), "Transzformáció 2");
  // A code that is no page adds nothing and shows nothing.
  w.AddByPage(3, "x");
  // The code is not the tab index: 0 and 3 are both valid tabs here, yet neither call adds a line,
  // raises the window or changes the page.
  w.AddByPage(0, "x");
  EXPECT_EQ(raised, 3);
  EXPECT_EQ(w.CurrentPage(), 3);
  w.UpdateStatus();
  EXPECT_EQ(w.panels[0]->text(), "Sorok száma: 2");
  EXPECT_EQ(w.panels[1]->text(), "Aktuális sor: 2");
  EXPECT_EQ(w.panels[2]->text(), "Kijelölve: 1");
}

TEST_F(NaploWindow, CopyAndPasteWithTheirKeys) {
  w.AddLines(kv::npRpt, {"a", "b", "c", "d"});
  Select({1, 2});
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(w.Buffer(), (std::vector<std::string>{"b", "c"}));
  // Before the current line...
  w.SetCurrentRow(0);
  // Select left no current line, so row 0 was set first; the two copied lines land above "a" and
  // the page grows from 4 lines to 6.
  Key(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Page(1), (std::vector<std::string>{"b", "c", "a", "b", "c", "d"}));
  // ...and at the end, twice, when there is no current line.
  w.CurrentList()->selectionModel()->clear();
  // With no current row a paste appends. Both pastes must do so: if the first made its last line
  // current, the second would go in before it and leave b, b, c, c instead of b, c, b, c.
  w.CurrentList()->setCurrentIndex({});
  ASSERT_EQ(w.CurrentRow(), -1);
  w.pmPasteClick();
  w.pmPasteClick();
  EXPECT_EQ(Page(1), (std::vector<std::string>{"b", "c", "a", "b", "c", "d", "b", "c", "b", "c"}));
  // The list's model has to follow the store: 6 lines plus two pastes of 2.
  EXPECT_EQ(w.lists[1]->model()->rowCount(), 10);
  // The system clipboard is not used: another page pastes the same private buffer.
  w.SetCurrentPage(4);
  w.pmPasteClick();
  EXPECT_EQ(Page(4), (std::vector<std::string>{"b", "c"}));
}

TEST_F(NaploWindow, CutDeleteClearAndSelectAll) {
  w.AddLines(kv::npKit, {"0", "1", "2", "3", "4", "5"});
  // Rows with a gap between them: removing row 0 shifts the rest up, so row 3 must still mean "3"
  // and not the line that moved into its place.
  Select({0, 3});
  Key(Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Page(2), (std::vector<std::string>{"1", "2", "4", "5"}));
  EXPECT_EQ(w.Buffer(), (std::vector<std::string>{"0", "3"}));
  EXPECT_TRUE(port.shown.empty());  // cut asks nothing

  Select({1});
  // The scripted answer is a refusal, so the question is asked but the page keeps its 4 lines.
  port.answers = {false};
  Key(Qt::Key_Delete);
  EXPECT_EQ(Page(2).size(), 4u);
  ASSERT_EQ(port.shown.size(), 1u);
  EXPECT_EQ(port.shown[0].text, "Törölhetem a napló kijelölt tartalmát?");
  EXPECT_EQ(port.shown[0].kind, kv::MsgKind::Question);
  port.answers = {true};
  // Rows 1 and 2 of 1, 2, 4, 5 hold "2" and "4", which leaves "1" and "5".
  Select({1, 2});
  w.pmDelSelClick();
  EXPECT_EQ(Page(2), (std::vector<std::string>{"1", "5"}));
  EXPECT_TRUE(w.SelectedRows().empty());  // a second Delete takes nothing unasked for
  // The current line stays where the deletion began, at row 1, which now holds "5".
  EXPECT_EQ(w.CurrentRow(), 1);

  Key(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(w.SelectedRows(), (std::vector<int>{0, 1}));
  port.answers = {false};
  w.TBXItem9Click();
  EXPECT_EQ(Page(2).size(), 2u);
  EXPECT_EQ(port.shown.back().text, "Törölhetem a napló TELJES tartalmát?");
  port.answers = {true};
  w.AddApt("marad");
  // AddApt brought page 0 to the front, so page 2 has to be chosen again before it is emptied.
  w.SetCurrentPage(2);
  w.TBXItem9Click();
  EXPECT_TRUE(Page(2).empty());
  EXPECT_EQ(Page(0).size(), 1u);  // only the current page is emptied
  EXPECT_EQ(w.lists[2]->model()->rowCount(), 0);
}

TEST_F(NaploWindow, ManyScatteredDeletionsKeepTheViewInStep) {
  std::vector<std::string> lines;
  for (int i = 0; i < 1000; ++i) lines.push_back(std::to_string(i));
  // The lines go straight into the store, not through the window, so the view must pick up the
  // change by itself.
  store.Insert(0, -1, lines);
  QListView* l = w.lists[0];
  // Selecting every even row gives 500 separate ranges, the hardest case for keeping row numbers
  // right during removal.
  for (int r = 0; r < 1000; r += 2) l->selectionModel()->select(l->model()->index(r, 0), QItemSelectionModel::Select);
  w.SetCurrentPage(0);
  w.pmCutClick();
  ASSERT_EQ(Page(0).size(), 500u);
  EXPECT_EQ(Page(0)[0], "1");
  EXPECT_EQ(l->model()->rowCount(), 500);
  // Only odd numbers remain, so row r holds 2r + 1 and row 499 holds 999.
  EXPECT_EQ(l->model()->data(l->model()->index(499, 0)).toString(), "999");
}

TEST_F(NaploWindow, SearchGoesForwardAndStops) {
  w.AddLines(kv::npApt, {"ab", "semmi", "xAby", "árvíztűrő", "vége AB", "utolsó"});
  w.SetCurrentRow(0);
  // The search starts after the current line, so the match on row 0 is passed over, and it ignores
  // case: "ab" is found in "xAby" on row 2 and then in "vége AB" on row 4.
  EXPECT_TRUE(w.FindNext("ab"));
  EXPECT_EQ(w.CurrentRow(), 2);
  EXPECT_EQ(w.SelectedRows(), (std::vector<int>{2}));
  EXPECT_TRUE(w.FindNext("ab"));
  EXPECT_EQ(w.CurrentRow(), 4);
  EXPECT_FALSE(w.FindNext("ab"));  // line 0 matches too, but the search never wraps
  EXPECT_EQ(port.Texts(kv::MsgKind::Info), (std::vector<std::string>{"Nincs több ilyen előfordulás"}));
  EXPECT_TRUE(w.SelectedRows().empty());
  // Without a current line the search begins at row 0. Row 3 lies above the last hit on row 4, so
  // it could not be reached otherwise. Case is ignored for accented letters too.
  w.CurrentList()->setCurrentIndex({});
  EXPECT_TRUE(w.FindNext("ÁRVÍZ"));
  EXPECT_EQ(w.CurrentRow(), 3);

  // The search window: a hit keeps it open, the end closes it.
  kv::TfrmNaploKeres dlg(w);
  EXPECT_EQ(dlg.windowTitle(), "Keresés");
  dlg.show();
  dlg.edtFind->setText("utolsó");
  QTest::mouseClick(dlg.btnFind, Qt::LeftButton);
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_EQ(w.CurrentRow(), 5);
  // The only match, on row 5, is already current, so this second click finds nothing more and the
  // window closes.
  QTest::mouseClick(dlg.btnFind, Qt::LeftButton);
  EXPECT_FALSE(dlg.isVisible());
}

TEST_F(NaploWindow, SearchScrollsTheHitToTheFourthLine) {
  std::vector<std::string> lines(300, "sor");
  lines[200] = "keresett";
  store.Insert(0, -1, lines);
  w.resize(640, 480);
  w.SetCurrentPage(0);
  w.CurrentList()->setCurrentIndex({});
  // Pending layout and scroll events are handled first, so that the positions measured below are
  // settled.
  QApplication::processEvents();
  ASSERT_TRUE(w.FindNext("KERESETT"));
  QApplication::processEvents();
  QListView* l = w.CurrentList();
  // The point lies in the top visible row. With the hit on row 200 shown fourth, three rows stand
  // above it and the top one is 197.
  EXPECT_EQ(l->indexAt(QPoint(2, 2)).row(), 197);
}

TEST_F(NaploWindow, GoToLineAsksTheLineNumber) {
  w.AddLines(kv::npApt, {"a", "b", "c"});
  kv::InputBoxRequest asked;
  port.dialogHandlers[kv::kDlgInputBox] = [&](const std::any& r) {
    asked = std::any_cast<kv::InputBoxRequest>(r);
    // The typed number counts from 1, so "2" leads to row 1.
    return std::any(kv::InputBoxAnswer{true, "2"});
  };
  w.TBXItem8Click();
  EXPECT_EQ(asked.caption, "Ugrás a megadott sorra");
  EXPECT_EQ(asked.prompt, "Sor száma:");
  EXPECT_EQ(asked.text, "1");
  EXPECT_EQ(w.CurrentRow(), 1);
}

TEST_F(NaploWindow, PrintNeedsThreeLines) {
  std::vector<kv::TextListPrint> printed;
  // A recorder takes the place of the real printer, so the test can inspect what would have been
  // printed.
  kv::SetTextListPrinter([&](const kv::TextListPrint& p) { printed.push_back(p); });
  kv::TNaplo store2;
  kv::TfrmNaplo w2(store2);
  std::vector<std::string> asked;
  port.dialogHandlers[kv::kDlgInputBox] = [&](const std::any& r) {
    const auto& q = std::any_cast<const kv::InputBoxRequest&>(r);
    asked.push_back(q.caption + "|" + q.prompt + "|" + q.text);
    // Chooses the answer by the prompt: the subtitle box gets a text, the start page box gets "3",
    // which must arrive as the number 3.
    return std::any(kv::InputBoxAnswer{true, q.prompt == "Alcím:" ? "Próba alcím" : "3"});
  };
  w2.AddLines(kv::npTrf, {"1", "2"});
  w2.PrintAllClick();
  EXPECT_EQ(port.Texts(kv::MsgKind::Error), (std::vector<std::string>{"Túl kevés a nyomtatandó szöveg."}));
  EXPECT_TRUE(printed.empty());
  w2.AddTrf("3");
  w2.PrintAllClick();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].lines, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(printed[0].title, "Transzformáció számítási jegyzőkönyv");
  EXPECT_EQ(printed[0].subtitle, "Próba alcím");
  EXPECT_EQ(printed[0].startPage, 3);
  EXPECT_EQ(printed[0].info, "");
  EXPECT_EQ(printed[0].listHeader, "");
  // Exactly two questions in all: the first attempt, with two lines, was refused before anything
  // was asked.
  EXPECT_EQ(asked, (std::vector<std::string>{"Számítási jegyzőkönyv|Alcím:|", "Számítási jegyzőkönyv|Kezdő oldalszám:|1"}));
  // Two selected lines are too few, whatever the page holds.
  w2.CurrentList()->selectionModel()->clear();
  for (int r : {0, 2})
    w2.CurrentList()->selectionModel()->select(w2.CurrentList()->model()->index(r, 0), QItemSelectionModel::Select);
  w2.PrintSelClick();
  EXPECT_EQ(port.Texts(kv::MsgKind::Error).size(), 2u);
  EXPECT_EQ(printed.size(), 1u);
  // The recorder refers to a local vector of this test, so it must not stay installed afterwards;
  // the preview test also relies on the normal route.
  kv::SetTextListPrinter(nullptr);
}

TEST_F(NaploWindow, PrintOpensThePreviewOfThePage) {
  port.dialogHandlers[kv::kDlgInputBox] = [](const std::any& r) {
    const auto& q = std::any_cast<const kv::InputBoxRequest&>(r);
    // Accepts whatever text each box proposes.
    return std::any(kv::InputBoxAnswer{true, q.text});
  };
  w.AddLines(kv::npTer, {"Terület 1", "Terület 2", "Terület 3"});
  QString title;
  // Must be set up before the trigger, which does not return until the modal preview is closed;
  // the reject() inside is what ends it.
  auto watch1 = kvtest::WhenModal([&](QWidget*) {
    ASSERT_NE(kv::frmFrpPrint, nullptr);
    title = kv::frmFrpPrint->ReportTitle();
    kv::frmFrpPrint->reject();
  });
  w.PrintAll->trigger();
  EXPECT_EQ(title, "Területszámítási jegyzőkönyv");
  EXPECT_EQ(kv::frmFrpPrint, nullptr);
}

TEST_F(NaploWindow, WorkspaceFilesAndTextFileName) {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path dir = fs::path(tmp ? tmp : "/tmp") / "naplo_window";
  fs::remove_all(dir);
  fs::create_directories(dir);
  kv::Options.WorkspaceDir = dir.string() + "/";
  kv::Munkater.Nev = "Proba";
  w.SetCurrentPage(3);
  EXPECT_EQ(w.ProposedTextFileName(), "Kovandor_Proba_trf_napló.txt");

  w.AddLines(kv::npApt, {"a1", "a2"});
  w.AddKit("k1");
  w.SaveNaplo();
  ASSERT_TRUE(fs::exists(dir / "Proba.kvlg"));
  // Added after the save, so loading must remove it again: the file replaces the pages and is not
  // merged into them.
  w.AddTer("mentés után");
  w.LoadNaplo();
  EXPECT_EQ(w.CurrentPage(), 0);
  EXPECT_EQ(w.CurrentRow(), 1);  // the last line of each page is current
  EXPECT_EQ(Page(0), (std::vector<std::string>{"a1", "a2"}));
  EXPECT_TRUE(Page(4).empty());
  EXPECT_EQ(w.lists[4]->model()->rowCount(), 0);
  w.SetCurrentPage(2);
  EXPECT_EQ(w.CurrentRow(), 0);
  w.SetCurrentPage(1);
  // Page 1 has no lines, so there is no last line to make current.
  EXPECT_EQ(w.CurrentRow(), -1);

  w.SetCurrentPage(0);
  w.SaveCurrentPageAs((dir / "apt.txt").string());
  EXPECT_EQ(kv::ReadFileBytes(dir / "apt.txt"), "a1\r\na2\r\n");
  w.SetCurrentPage(4);
  // In this file é is the single byte E9 and lines end in CR LF; the store must receive UTF-8 text
  // without the line ends.
  kv::WriteFileAtomic(dir / "be.txt", "T\xE9r 1\r\nT\xE9r 2\r\n");
  w.AppendTextFile((dir / "be.txt").string());
  w.AppendTextFile((dir / "be.txt").string());
  // Loading the same file twice appends twice, 2 + 2 lines, with no check for duplicates.
  EXPECT_EQ(Page(4), (std::vector<std::string>{"Tér 1", "Tér 2", "Tér 1", "Tér 2"}));
  EXPECT_EQ(w.lists[4]->model()->rowCount(), 4);

  // No workspace: nothing is written or read.
  kv::Munkater.Nev.clear();
  // The old file is removed and the name left empty, so a save that ignored the empty name would
  // show up as a file called just ".kvlg".
  fs::remove(dir / "Proba.kvlg");
  w.SaveNaplo();
  w.LoadNaplo();
  EXPECT_FALSE(fs::exists(dir / ".kvlg"));
  EXPECT_EQ(Page(0).size(), 2u);
  kv::Options.WorkspaceDir.clear();
}

TEST_F(NaploWindow, MaintainerItemsAndTestLines) {
  EXPECT_FALSE(w.smTeszt->isVisible());
  EXPECT_FALSE(w.fLoad->isVisible());
  EXPECT_FALSE(w.TBXItem6->isEnabled());  // no plan view yet
  w.SetMaintainerMode(true);
  EXPECT_TRUE(w.smTeszt->isVisible());
  w.hide();  // 2000 repaints would only slow the test down
  w.smTesztClick();
  ASSERT_EQ(Page(4).size(), 2000u);
  EXPECT_EQ(Page(4).front(), "1. sor");
  EXPECT_EQ(Page(4).back(), "2000. sor");
  EXPECT_EQ(w.CurrentPage(), 4);
  int shown = 0;
  w.SetShowGraphics([&] { ++shown; });
  // A disabled QAction ignores trigger(), so the count of 1 also shows that giving the window a
  // callback enabled the item.
  w.TBXItem6->trigger();
  EXPECT_EQ(shown, 1);
}

TEST(NaploWindowPlacement, SectionNaploIsReadAndWritten) {
  PrivateIni privateIni;
  const fs::path ini = privateIni.File();
  {
    kv::TIniFile f(ini);
    f.WriteString("Naplo", "Left", "30");
    f.WriteString("Naplo", "Top", "20");
    f.WriteString("Naplo", "Width", "500");
    f.WriteString("Naplo", "Height", "300");
    // An unrelated section, there to prove that saving the placement leaves the rest of the file
    // alone.
    f.WriteString("Egyeb", "Kulcs", "marad");
    f.UpdateFile();
  }
  {
    QMdiArea area;
    area.resize(1000, 800);
    kv::TNaplo store;
    auto* w = new kv::TfrmNaplo(store);
    QMdiSubWindow* sub = area.addSubWindow(w);
    w->ApplyPlacement(sub);
    area.show();
    EXPECT_EQ(sub->geometry(), QRect(30, 20, 500, 300));
    sub->setGeometry(40, 50, 600, 400);
    // Closing the frame only minimises the log; the next append brings it back to the front.
    sub->close();
    // Lets any events queued by the close run before the frame is examined.
    QApplication::processEvents();
    ASSERT_EQ(area.subWindowList().size(), 1);
    EXPECT_TRUE(sub->isMinimized());
    w->AddKit("új sor");
    EXPECT_FALSE(sub->isMinimized());
    EXPECT_EQ(area.activeSubWindow(), sub);
    EXPECT_EQ(w->CurrentPage(), 2);
    // The frame owns the log, so both go here. The store is declared after the area and would be
    // destroyed before it; leaving the frame to the area would let the log outlive the store it
    // refers to.
    delete sub;  // the log goes with its frame and writes where the frame was
  }
  kv::TIniFile f(ini);
  // The geometry set by hand is what gets saved, not the one first read from the file nor that of
  // the minimised frame.
  EXPECT_EQ(f.ReadInteger("Naplo", "Left", -1), 40);
  EXPECT_EQ(f.ReadInteger("Naplo", "Top", -1), 50);
  EXPECT_EQ(f.ReadInteger("Naplo", "Width", -1), 600);
  EXPECT_EQ(f.ReadInteger("Naplo", "Height", -1), 400);
  EXPECT_EQ(f.ReadInteger("Naplo", "WindowState", -1), 0);
  EXPECT_EQ(f.ReadString("Egyeb", "Kulcs", ""), "marad");
}

}  // namespace
