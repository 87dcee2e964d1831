/*
 * Drives the workspace chooser and the workspace editor against a temporary projects folder
 * holding hand-written .mkt files. A test writes the files, sets up a handler for the modal
 * window, and then makes the blocking call that shows it; inside the handler it works the widgets
 * and closes the window. Results are checked in the returned name, the global workspace, the files
 * on disk, the recorded messages and the counters of the main window hooks. The fixture points the
 * global options at the folder and puts the shared state back after each test. A last test covers
 * the conversion of file filters for Qt.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <functional>

#include "common/cp1250.h"
#include "common/inifile.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/mainwindowhooks.h"
#include "core/munkater.h"
#include "core/naplo.h"
#include "core/options.h"
#include "core/workspace.h"
#include "ui/filedialogs.h"
#include "ui/tfrmmunkater.h"
#include "ui/tfrmmunkatervalaszt.h"
#include "ui/uitest_util.h"

namespace fs = std::filesystem;

namespace {

// Adds the section header, so callers give only the key lines. The text is stored in code page
// 1250, and binary mode keeps the \r\n as written. The stream is a temporary, so the file is
// closed when the function returns.
void WriteMkt(const fs::path& f, const std::string& utf8) {
  std::ofstream(f, std::ios::binary) << kv::Utf8ToCp1250("[Munkater]\r\n" + utf8);
}

// Stands in for the main window and only counts the calls, so a test can tell how often a command
// saved, redrew or opened something, and by reading a counter inside a handler, at what moment.
struct Hooks : kv::IMainWindowHooks {
  int opened = 0, closed = 0, saves = 0, redraws = 0;
  void WorkspaceOpened() override { ++opened; }
  void WorkspaceClosed() override { ++closed; }
  void SaveAll() override { ++saves; }
  void RedrawPlanView() override { ++redraws; }
};

class MunkaterUi : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    // The folder is named after the running test, so tests do not see each other's workspaces. It
    // is removed before use as well, in case an interrupted run left files behind.
    projects = fs::path(tmp ? tmp : "/tmp") /
               ("wsui-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(projects);
    fs::create_directories(projects);
    kv::Options.Projects = projects.string();
    kv::Options.LastMunkater = "*";
    kv::Munkater.Clear();
    kv::SetMainWindowHooks(&hooks);
  }
  void TearDown() override {
    // The hooks object is a member of the fixture and dies with it, so the global pointer to it is
    // cleared first. The lock is released before the folder is deleted.
    kv::SetMainWindowHooks(nullptr);
    kv::ReleaseWorkspaceLock();
    kv::Munkater.Clear();
    kv::Options.WorkspaceDir.clear();
    kv::Naplo().ClearNaplo();
    fs::remove_all(projects);
  }

  // Gives the texts in the order the rows are displayed, so comparing them checks the sorting
  // together with the contents.
  std::vector<std::string> Column(kv::TfrmMunkaterValaszt& dlg, int column) {
    std::vector<std::string> out;
    for (int i = 0; i < dlg.lvMunkater->topLevelItemCount(); ++i)
      out.push_back(dlg.lvMunkater->topLevelItem(i)->text(column).toStdString());
    return out;
  }
  void ClickHeader(kv::TfrmMunkaterValaszt& dlg, int column) {
    QHeaderView* h = dlg.lvMunkater->header();
    // The click goes to the header's viewport, which receives the mouse events. Four pixels in
    // from the left edge puts it inside the wanted section, even if the list is scrolled sideways.
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 4, h->height() / 2));
  }

  fs::path projects;
  Hooks hooks;
  kv::ScriptedUiPort port;
  // Declared after `port` because it refers to it. Members are destroyed in reverse order, so the
  // scope ends while the port still exists.
  kv::UiPortScope scope{port};
};

// Shows one chooser three times, for opening, deleting and archiving. The display names differ
// from the file names on purpose: the list shows "Cecil", but the caller must get "c", the name of
// the .mkt file.
TEST_F(MunkaterUi, ChooserListsSortsAndReturnsTheFileName) {
  WriteMkt(projects / "a.mkt", "Név=alfa\r\nMunkaszám=20\r\nVetület=1\r\nDátum=2024.01.05.\r\n");
  WriteMkt(projects / "b.mkt", "Név=Béla\r\nMunkaszám=3\r\nAlapszint=EOMA\r\n");
  WriteMkt(projects / "c.mkt", "Név=Cecil\r\nMunkaszám=100\r\n");
  kv::TfrmMunkaterValaszt dlg;
  std::string name = "b";
  bool seen = false;
  auto watch1 = kvtest::WhenModal<kv::TfrmMunkaterValaszt>([&](kv::TfrmMunkaterValaszt* w) {
    seen = true;
    EXPECT_EQ(w, &dlg);
    EXPECT_EQ(dlg.windowTitle(), "Munkaterület megnyitás");
    EXPECT_EQ(dlg.btnOK->text(), "Megnyitás");
    EXPECT_EQ(dlg.btnOK->toolTip(), "A kiválaszott munkaterület megnyitása");
    EXPECT_EQ(dlg.btnOK->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(dlg.btnNew->shortcut(), QKeySequence(Qt::Key_F2));
    QStringList headers;
    for (int c = 0; c < 5; ++c) headers << dlg.lvMunkater->headerItem()->text(c);
    EXPECT_EQ(headers, QStringList({"Név", "Munkaszám", "Vetület", "Alapszint", "Dátum"}));
    // Upper and lower case do not matter for the order. Compared by character codes "Béla" would
    // come before "alfa", as 'B' is less than 'a'.
    EXPECT_EQ(Column(dlg, 0), (std::vector<std::string>{"alfa", "Béla", "Cecil"}));
    // Only a.mkt has a Vetület key, and its 1 is shown as "HDR". A file without the key is listed
    // as "EOV".
    EXPECT_EQ(Column(dlg, 2), (std::vector<std::string>{"HDR", "EOV", "EOV"}));
    EXPECT_EQ(Column(dlg, 4), (std::vector<std::string>{"2024.01.05.", "", ""}));
    ASSERT_EQ(dlg.lvMunkater->selectedItems().size(), 1);
    EXPECT_EQ(dlg.RowName(dlg.lvMunkater->selectedItems().first()), "b");

    ClickHeader(dlg, 1);
    EXPECT_EQ(Column(dlg, 1), (std::vector<std::string>{"100", "20", "3"}));  // texts, not numbers
    // A second click on the same column turns the order round. Going to another column afterwards
    // starts ascending again, although this one was left descending.
    ClickHeader(dlg, 1);
    EXPECT_EQ(Column(dlg, 1), (std::vector<std::string>{"3", "20", "100"}));
    ClickHeader(dlg, 0);
    EXPECT_EQ(Column(dlg, 0), (std::vector<std::string>{"alfa", "Béla", "Cecil"}));
    EXPECT_TRUE(dlg.SortAscending());

    dlg.lvMunkater->setCurrentItem(dlg.lvMunkater->topLevelItem(2));
    EXPECT_EQ(dlg.sbMunkater->currentMessage(), "Cecil");
    dlg.btnOK->trigger();
  });
  EXPECT_TRUE(dlg.Execute("Munkaterület megnyitás", name, kv::kMunkaterOpen));
  EXPECT_TRUE(seen);
  EXPECT_EQ(name, "c");

  // Delete mode, then a second showing that is cancelled: no name left over from the first.
  auto watch2 = kvtest::WhenModal<kv::TfrmMunkaterValaszt>([&](kv::TfrmMunkaterValaszt*) {
    EXPECT_EQ(dlg.btnOK->text(), "Törlés");
    EXPECT_EQ(dlg.btnOK->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    EXPECT_EQ(dlg.RowName(dlg.lvMunkater->selectedItems().value(0)), "a");  // no preselection: the first
    dlg.btnOK->trigger();
  });
  // `name` still holds "c" from the first showing, but PickWorkspace does not preselect by it: the
  // first row is selected. The value is only an output here.
  dlg.PickWorkspace("Munkaterület törlés", kv::kMunkaterDelete, name);
  EXPECT_EQ(name, "a");
  auto watch3 = kvtest::WhenModal<kv::TfrmMunkaterValaszt>([&](kv::TfrmMunkaterValaszt*) {
    EXPECT_EQ(dlg.btnOK->text(), "Archiválás");
    dlg.btnCancel->trigger();
  });
  dlg.PickWorkspace("Munkaterület archiválás", kv::kMunkaterArchive, name);
  // When cancelled, PickWorkspace clears the name, so the earlier "a" cannot be taken for a
  // choice. Execute differs: it returns false and leaves the caller's name alone.
  EXPECT_EQ(name, "");
}

// A workspace that another copy of the program holds is not opened: the chooser says so and
// stays open for another choice.
TEST_F(MunkaterUi, ChooserRefusesAWorkspaceAnotherCopyHolds) {
  WriteMkt(projects / "a.mkt", "Név=alfa\r\n");
  WriteMkt(projects / "b.mkt", "Név=Béla\r\n");
  // A second lock object in this process plays the other copy, so the lock has to conflict even
  // between two holders in one process.
  kv::TWorkspaceLock otherCopy;
  ASSERT_TRUE(otherCopy.Acquire(kv::WorkspaceLockPath("a")));
  kv::TfrmMunkaterValaszt dlg;
  std::string name = "a";
  bool stayedOpen = false;
  auto watch = kvtest::WhenModal<kv::TfrmMunkaterValaszt>([&](kv::TfrmMunkaterValaszt*) {
    // The refused OK must return with the chooser still open, which `stayedOpen` records, because
    // the handler goes on to choose "b" in the same showing.
    dlg.btnOK->trigger();  // "a" is preselected
    stayedOpen = dlg.isVisible();
    dlg.lvMunkater->setCurrentItem(dlg.lvMunkater->topLevelItem(1));
    dlg.btnOK->trigger();
  });
  EXPECT_TRUE(dlg.Execute("Munkaterület megnyitás", name, kv::kMunkaterOpen));
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(name, "b");
  EXPECT_EQ(port.Texts(kv::MsgKind::Error),
            std::vector<std::string>{"A(z) a munkaterület már meg van nyitva egy másik Kovandor ablakban."});
  // Once the other copy lets it go, it opens.
  otherCopy.Release();
  // The refusal from the first part is cleared, so the empty list at the end proves that the
  // second opening showed no message.
  port.shown.clear();
  auto again = kvtest::WhenModal<kv::TfrmMunkaterValaszt>([&](kv::TfrmMunkaterValaszt*) {
    dlg.lvMunkater->setCurrentItem(dlg.lvMunkater->topLevelItem(0));
    dlg.btnOK->trigger();
  });
  EXPECT_TRUE(dlg.Execute("Munkaterület megnyitás", name, kv::kMunkaterOpen));
  EXPECT_EQ(name, "a");
  EXPECT_TRUE(port.shown.empty());
}

TEST_F(MunkaterUi, EmptyFolderOkDoesNothingAndCancelKeepsTheName) {
  kv::TfrmMunkaterValaszt dlg;
  std::string name = "K1";
  bool stillOpen = false;
  auto watch4 = kvtest::WhenModal<kv::TfrmMunkaterValaszt>([&](kv::TfrmMunkaterValaszt*) {
    EXPECT_EQ(dlg.lvMunkater->topLevelItemCount(), 0);
    // With no rows there is no selection, and OK must neither close the window nor report a
    // choice. The test then cancels, and the name passed in has to come back unchanged.
    dlg.btnOK->trigger();
    stillOpen = dlg.isVisible();
    dlg.btnCancel->trigger();
  });
  EXPECT_FALSE(dlg.Execute("Munkaterület megnyitás", name, kv::kMunkaterOpen));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(name, "K1");
}

// Creates a workspace with the editor and then modifies it in the same shared form. The second
// part reads what the first one stored, so the expected values carry over from one to the other.
TEST_F(MunkaterUi, NewModeChecksTheNameAndCreatesTheWorkspace) {
  kv::TfrmMunkater& dlg = kv::frmMunkater();
  bool created = false;
  auto watch5 = kvtest::WhenModal<kv::TfrmMunkater>([&](kv::TfrmMunkater*) {
    EXPECT_EQ(dlg.windowTitle(), "Új munkaterület létrehozása");
    EXPECT_TRUE(dlg.edtNev->isEnabled());
    EXPECT_EQ(dlg.cmbAlapszint->currentText(), "Balti");
    EXPECT_EQ(dlg.cmbVetulet->currentText(), "EOV");
    QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
    EXPECT_EQ(port.Texts(kv::MsgKind::Warning), std::vector<std::string>{"Adjon nevet a munkaterületnek!"});
    dlg.edtNev->setText("a/b");
    QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
    // The recorded messages add up, so this is one warning for the empty name and one for "a/b",
    // whose slash would point into another folder. The empty projects folder below shows that
    // neither attempt created anything.
    EXPECT_EQ(port.Texts(kv::MsgKind::Warning).size(), 2u);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(fs::is_empty(projects));

    dlg.edtNev->setText("Gödöllő");
    dlg.edtMunkaszam->setText("12/2024");
    dlg.cmbVetulet->setCurrentIndex(3);
    dlg.cmbAlapszint->setCurrentText("EOMA");
    dlg.dtpDate->setDate(QDate(2024, 3, 15));
    dlg.mmoDesc->setPlainText("első sor\nmásodik sor\n");
    QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
  });
  created = dlg.NewWorkspace();
  EXPECT_TRUE(created);
  EXPECT_EQ(hooks.opened, 1);
  EXPECT_EQ(kv::Munkater.Nev, "Gödöllő");
  kv::TIniFile mkt(projects / "Gödöllő.mkt");
  EXPECT_EQ(mkt.ReadString("Munkater", "Vetület", ""), "3");
  EXPECT_EQ(mkt.ReadString("Munkater", "Alapszint", ""), "EOMA");
  EXPECT_EQ(mkt.ReadString("Munkater", "Dátum", ""), "2024.03.15.");
  // The description was typed with a line break at the end, yet it is stored as two lines, with no
  // empty third one.
  EXPECT_EQ(mkt.ReadStreamLines("Munkater", "Leírás"), (std::vector<std::string>{"első sor", "második sor"}));

  // Modify mode: the name cannot change, the date is shown and kept.
  auto watch6 = kvtest::WhenModal<kv::TfrmMunkater>([&](kv::TfrmMunkater*) {
    EXPECT_EQ(dlg.windowTitle(), "Munkaterület módosítása");
    EXPECT_FALSE(dlg.edtNev->isEnabled());
    EXPECT_EQ(dlg.edtNev->text(), "Gödöllő");
    EXPECT_EQ(dlg.edtNev->toolTip(), "A nevet nem lehet megváltoztatni!");
    EXPECT_EQ(dlg.cmbVetulet->currentIndex(), 3);
    EXPECT_EQ(dlg.dtpDate->date(), QDate(2024, 3, 15));
    EXPECT_EQ(dlg.mmoDesc->toPlainText(), "első sor\nmásodik sor");
    dlg.edtMunkaszam->setText("99");
    dlg.cmbAlapszint->setCurrentText("Nadapi");
    QTest::mouseClick(dlg.btnOK, Qt::LeftButton);
  });
  EXPECT_TRUE(dlg.ModifyWorkspace());
  // Read with a new object, so the values come from the file as it is after the change.
  kv::TIniFile again(projects / "Gödöllő.mkt");
  EXPECT_EQ(again.ReadString("Munkater", "Munkaszám", ""), "99");
  EXPECT_EQ(again.ReadString("Munkater", "Alapszint", ""), "Nadapi");
  EXPECT_EQ(again.ReadString("Munkater", "Dátum", ""), "2024.03.15.");
  // Modifying must not count as opening: the counter stays at the 1 that creating the workspace
  // gave.
  EXPECT_EQ(hooks.opened, 1);
}

// "Új" saves the open workspace first. A chooser asked to open a workspace closes once the new
// one is open (and answers no name, so nothing is opened twice); in the other modes it stays,
// listing the new workspace.
TEST_F(MunkaterUi, NewFromTheChooserSavesTheOpenWorkspaceFirst) {
  // One mode closes the chooser after "Új" and the other leaves it open. The folder and the
  // counters are reset on each pass, since both passes use the same fixture.
  for (uint8_t mode : {kv::kMunkaterOpen, kv::kMunkaterArchive}) {
    // Without the cast a uint8_t would be printed as a character, not as a number.
    SCOPED_TRACE(int(mode));
    fs::remove_all(projects);
    fs::create_directories(projects);
    hooks.saves = hooks.redraws = 0;
    WriteMkt(projects / "K1.mkt", "Név=K1\r\n");
    ASSERT_TRUE(kv::OpenWorkspace("K1"));
    kv::TfrmMunkaterValaszt dlg;
    int savesWhenAsked = -1;
    bool stillShown = true;
    std::vector<std::string> after;
    auto watch7 = kvtest::WhenModal<kv::TfrmMunkaterValaszt>([&](kv::TfrmMunkaterValaszt*) {
      // Set up inside the handler of the chooser, because btnNew->trigger() blocks until the
      // editor has closed.
      auto watch8 = kvtest::WhenModal<kv::TfrmMunkater>([&](kv::TfrmMunkater* m) {
        // Read while the editor is open and before a name is given. A count of 1 here proves that
        // the save came before the question, which a check after the call could not show.
        savesWhenAsked = hooks.saves;
        m->edtNev->setText("K2");
        QTest::mouseClick(m->btnOK, Qt::LeftButton);
      });
      dlg.btnNew->trigger();
      stillShown = dlg.isVisible();
      after = Column(dlg, 0);
      // In open mode the chooser has already closed by itself, so only the other mode needs Cancel
      // to end the showing.
      if (stillShown) dlg.btnCancel->trigger();
    });
    std::string name;
    dlg.PickWorkspace("Munkaterület", mode, name);
    EXPECT_EQ(savesWhenAsked, 1);
    EXPECT_EQ(hooks.redraws, 1);
    EXPECT_EQ(stillShown, mode != kv::kMunkaterOpen);
    if (stillShown) {
      EXPECT_EQ(after, (std::vector<std::string>{"K1", "K2"}));
    }
    EXPECT_EQ(kv::Munkater.Nev, "K2");
    EXPECT_EQ(name, "");
  }
}

// The input holds pairs of text and pattern separated by '|', while Qt wants single entries joined
// by ";;" with the patterns in brackets. A text that already ends with its pattern is kept as it
// is; "Szöveg" has none, so "*.txt;*.prn" is added as "(*.txt *.prn)".
TEST(FileDialogs, FiltersBecomeQtFilters) {
  EXPECT_EQ(kv::QtFileFilter("Kovandor biztonsági mentés (*.kvbk)|*.kvbk"), "Kovandor biztonsági mentés (*.kvbk)");
  EXPECT_EQ(kv::QtFileFilter("Szöveg|*.txt;*.prn|Minden (*.*)|*.*"), "Szöveg (*.txt *.prn);;Minden (*.*)");
}

}  // namespace
