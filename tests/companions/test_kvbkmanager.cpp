#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QItemSelectionModel>
#include <QMessageBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "KVBKManager/kvbkmanmain.h"
#include "common/atomicfile.h"
#include "common/fileutils.h"
#include "common/registry.h"
#include "common/switchjournal.h"
#include "common/workspacefiles.h"
#include "common/zlb_raw.h"
#include "ui/uitest_util.h"

using namespace kv;
using kvtest::BuildRaw;
using kvtest::Files;
using kvtest::ReadFile;
using kvtest::RawEntry;
namespace fs = std::filesystem;

namespace {

class Bkman : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kvbkXXXXXX";
    root_ = mkdtemp(tmpl);
    oldXdg_ = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", (root_ / "share").c_str(), 1);
    fs::create_directories(SettingsFolder());
    w = std::make_unique<TfrmKVBKManager>();
    w->chooseSaveFile = [this](const QString& name, const QString& filter, const QString& suffix) {
      saveAsked = {name.toStdString(), filter.toStdString(), suffix.toStdString()};
      return saveAnswer;
    };
    w->chooseFolder = [this] { return folderAnswer; };
    w->show();
  }
  void TearDown() override {
    w.reset();
    setenv("XDG_DATA_HOME", oldXdg_.c_str(), 1);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // A backup written the way the Windows program writes it, opened in the window.
  void Open(const std::vector<RawEntry>& entries) {
    WriteFileAtomic(root_ / "mentes.kvbk", BuildRaw(entries));
    w->LoadArchive((root_ / "mentes.kvbk").string());
  }
  QString Cell(int row, int col) const { return w->Model()->index(row, col).data().toString(); }
  void Select(std::initializer_list<int> rows) {
    w->List->clearSelection();
    for (int r : rows)
      w->List->selectionModel()->select(w->Model()->index(r, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  // Runs a command and gives the texts of the boxes it showed (caption: text).
  std::vector<std::string> Boxes(const std::function<void()>& command, int expected = 1) {
    std::vector<std::string> said;
    std::vector<kvtest::ModalAnswer> answers;
    for (int i = 0; i < expected; ++i)
      answers.push_back(kvtest::WhenModal<QMessageBox>([&](QMessageBox* b) {
        said.push_back(b->windowTitle().toStdString() + ": " + b->text().toStdString());
        b->accept();
      }));
    command();
    return said;
  }

  fs::path root_;
  std::string oldXdg_;
  std::unique_ptr<TfrmKVBKManager> w;
  std::vector<std::string> saveAsked;
  QString saveAnswer, folderAnswer;
};

const std::vector<RawEntry> kBackup = {
    {"K1.mkt", "", "", false},
    {"K1.kvkj", "\\Munka\\K1\\", std::string(5000, 'a'), false},
    {"jegyzet.txt", "\\Munka\\K1\\r\xE9gi\\", "pont\r\n", true},
};

// The same as the main program writes it: paths relative to the workspaces folder.
const std::vector<RawEntry> kWorkspace = {
    {"K1.mkt", "", "", false},
    {"K1.kvkj", "K1\\", std::string(5000, 'a'), false},
    {"jegyzet.txt", "K1\\r\xE9gi\\", "pont\r\n", true},
};

TEST_F(Bkman, TheListShowsTheDirectory) {
  EXPECT_EQ(w->windowTitle(), "Kovandor - Biztonsági Mentés Kezelő");
  Open(kBackup);
  ASSERT_EQ(w->Model()->rowCount(), 3);
  const char* const headers[] = {"Fájlnév", "Mappa", "Típus", "Eredeti méret", "Tömörített méret", "Arány", "CRC"};
  for (int c = 0; c < 7; ++c) EXPECT_EQ(w->Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), headers[c]);
  EXPECT_EQ(Cell(0, 0), "K1.mkt");
  EXPECT_EQ(Cell(0, 3), "0");
  EXPECT_EQ(Cell(0, 5), "100%");  // an empty entry
  // The folder as this system writes folders; the suite's own files by their names.
  EXPECT_EQ(Cell(1, 1), "/Munka/K1");
  EXPECT_EQ(Cell(0, 2), "Kovandor munkaterület");
  EXPECT_EQ(Cell(1, 2), "Kovandor koordináta állomány");
  EXPECT_EQ(Cell(1, 3), "5000");
  const int stored = Cell(1, 4).toInt();
  EXPECT_EQ(Cell(1, 5).toStdString(), std::to_string(stored * 100 / 5000) + "%");
  EXPECT_EQ(Cell(2, 0), "jegyzet.txt");
  EXPECT_EQ(Cell(2, 1), "/Munka/K1/régi");
  EXPECT_EQ(Cell(2, 5), "100%");
  EXPECT_EQ(Cell(2, 6), QString::asprintf("%08X", kvtest::Crc("pont\r\n")));
  EXPECT_NE(Cell(2, 2), "ismeretlen");  // a text file is known to the system
  EXPECT_EQ(w->Model()->index(2, 3).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight, Qt::AlignRight);
  EXPECT_EQ(w->StatusText().toStdString(), (root_ / "mentes.kvbk").string());

  EXPECT_EQ(GetFileTypeName(".KVLG"), "Kovandor számítási napló");
  EXPECT_EQ(GetFileTypeFilter(".kvkj"), "Kovandor koordináta állomány (*.kvkj)|*.kvkj");
  EXPECT_EQ(GetFileTypeName(".qqzx"), "ismeretlen");  // known neither to the suite nor to the system
  EXPECT_EQ(GetFileTypeFilter(".qqzx"), "*.qqzx|*.qqzx");
  EXPECT_EQ(QtFileFilter("*.kvkj|*.kvkj"), "*.kvkj (*.kvkj)");
  EXPECT_EQ(QtFileFilter("Szöveg (*.txt)|*.txt"), "Szöveg (*.txt)");
  EXPECT_EQ(RatioText(0, 0), "100%");
  EXPECT_EQ(RatioText(30000000, 30000000), "100%");  // would overflow 32 bits
  EXPECT_EQ(RatioText(25000000, 30000000), "83%");
}

// No column cuts its caption or a cell, the long type names of the suite's files among them.
TEST_F(Bkman, EveryColumnHoldsItsCaptionAndItsTexts) {
  w->resize(1024, 768);
  Open({{"K1.kvmva", "K1\\", "x", false},
        {"K1.kvth", "K1\\", "y", false},
        {"jegyzet.txt", "K1\\r\xE9gi\\", "pont", true}});
  const QFontMetrics cells(w->List->font()), captions(w->List->horizontalHeader()->font());
  const QStyle* style = w->List->style();
  const int cellMargins = 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w->List) + 1);
  const int captionMargins = 2 * style->pixelMetric(QStyle::PM_HeaderMargin, nullptr, w->List->horizontalHeader());
  for (int c = 0; c < w->Model()->columnCount(); ++c) {
    const QString caption = w->Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_LE(captions.horizontalAdvance(caption) + captionMargins, w->List->columnWidth(c)) << caption.toStdString();
    for (int r = 0; r < w->Model()->rowCount(); ++r)
      EXPECT_LE(cells.horizontalAdvance(Cell(r, c)) + cellMargins, w->List->columnWidth(c)) << Cell(r, c).toStdString();
  }
  EXPECT_EQ(Cell(0, 2), "Kovandor mérési vonalak (ASCII)");
}

TEST_F(Bkman, ThirtyMegabytesGiveTheirRatio) {
  std::string big(30u << 20, '\0');
  std::mt19937 rng(5);
  for (size_t i = 0; i < big.size(); i += 4) {
    const uint32_t r = rng();
    std::memcpy(&big[i], &r, 4);
  }
  Open({{"nagy.bin", "", big, true}});
  EXPECT_EQ(Cell(0, 3).toStdString(), std::to_string(30u << 20));
  EXPECT_EQ(Cell(0, 5), "100%");
}

TEST_F(Bkman, OneEntryIsSavedThroughTheDialogSeveralIntoTheirFolders) {
  Open(kBackup);
  // Nothing selected.
  EXPECT_EQ(Boxes([&] { w->tiExtractClick(); }), (std::vector<std::string>{"Hiba: Nincsenek kijelölt fájlok!"}));
  // One row: the save dialog with the entry's name and its type's filter.
  Select({1});
  saveAnswer = QString::fromStdString((root_ / "ki.kvkj").string());
  w->Action("tiExtract")->trigger();
  EXPECT_EQ(saveAsked, (std::vector<std::string>{"K1.kvkj", "Kovandor koordináta állomány (*.kvkj)", ".kvkj"}));
  EXPECT_EQ(ReadFile(root_ / "ki.kvkj"), std::string(5000, 'a'));
  // A double click with that row alone does the same; Cancel writes nothing.
  saveAnswer.clear();
  saveAsked.clear();
  emit w->List->doubleClicked(w->Model()->index(1, 0));
  EXPECT_EQ(saveAsked.size(), 3u);
  // Several rows: below the chosen folder, each under its path; the rows are deselected.
  Select({1, 2});
  folderAnswer = QString::fromStdString((root_ / "mappa").string());
  fs::create_directories(root_ / "mappa");
  w->tiExtractClick();
  EXPECT_EQ(Files(root_ / "mappa"), (std::vector<std::string>{"Munka/K1/K1.kvkj", "Munka/K1/régi/jegyzet.txt"}));
  EXPECT_TRUE(w->List->selectionModel()->selectedRows().isEmpty());
}

TEST_F(Bkman, CraftedAndDamagedEntriesWriteNothing) {
  // Entries that would leave the folder: refused with the reason, nothing written anywhere.
  for (const RawEntry& bad : {RawEntry{"..\\x", "", "rossz", true}, RawEntry{"/etc/x", "", "rossz", true},
                              RawEntry{"x", "\\Munka\\..\\..\\", "rossz", true}}) {
    Open({{"jo.txt", "", "ok", true}, bad});
    fs::remove_all(root_ / "ki");
    fs::create_directories(root_ / "ki/mappa");
    Select({0, 1});
    folderAnswer = QString::fromStdString((root_ / "ki/mappa").string());
    const std::vector<std::string> said = Boxes([&] { w->Action("tiExtract")->trigger(); });
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("KVBK Manager: "), std::string::npos);
    EXPECT_NE(said[0].find("célkönyvtáron kívülre"), std::string::npos) << said[0];
    EXPECT_TRUE(Files(root_ / "ki").empty());  // not even the good one
    EXPECT_FALSE(fs::exists(root_ / "ki/x"));
    EXPECT_FALSE(fs::exists(root_ / "x"));
  }
  // A damaged entry leaves the file it would replace as it was.
  Open({{"adat.txt", "", "uj tartalom", true, -1, true}});
  WriteFileAtomic(root_ / "adat.txt", "regi");
  Select({0});
  saveAnswer = QString::fromStdString((root_ / "adat.txt").string());
  const std::vector<std::string> said = Boxes([&] { w->Action("tiExtract")->trigger(); });
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0], "KVBK Manager: adat.txt hibás CRC ellenőrzés");
  EXPECT_EQ(ReadFile(root_ / "adat.txt"), "regi");
  EXPECT_EQ(Files(root_), (std::vector<std::string>{"adat.txt", "mentes.kvbk"}));  // no temporary left
  // The window goes on: a good backup opens.
  Open(kBackup);
  EXPECT_EQ(w->Model()->rowCount(), 3);
  // A damaged archive is refused with its text and leaves an empty list.
  WriteFileAtomic(root_ / "rossz.kvbk", "nem archívum");
  const std::vector<std::string> bad = Boxes([&] { w->FormCreate({QString::fromStdString((root_ / "rossz.kvbk").string())}); });
  EXPECT_EQ(bad.size(), 1u);
  EXPECT_EQ(w->Model()->rowCount(), 0);
}

TEST_F(Bkman, RestoreWarnsInOrderThenExtractsIntoTheWorkspacesFolder) {
  const std::string caption = "Munkaterület visszaállítás: ";
  EXPECT_EQ(Boxes([&] { w->tiRestoreClick(); }), (std::vector<std::string>{"Hiba: Nincs mit visszaállítani"}));
  Open(kBackup);
  EXPECT_EQ(Boxes([&] { w->tiRestoreClick(); }), (std::vector<std::string>{caption + "Nem találtam telepített Kovandort"}));
  // InstallDir names the program's folder; a Kovandor.ini there is not the program's settings.
  const fs::path install = root_ / "program";
  fs::create_directories(install);
  ASSERT_TRUE(WriteRegString("InstallDir", install.string() + "/"));
  WriteFileAtomic(install / "Kovandor.ini", "[Main]\r\nProjects=" + (root_ / "rossz").string() + "\r\n");
  EXPECT_EQ(Boxes([&] { w->tiRestoreClick(); }), (std::vector<std::string>{caption + "Nem találom a Kovandor beállításait"}));
  const fs::path ini = SettingsFolder() / "Kovandor.ini";
  WriteFileAtomic(ini, "[Main]\r\nTips=0\r\n");
  EXPECT_EQ(Boxes([&] { w->tiRestoreClick(); }),
            (std::vector<std::string>{caption + "Nem találom a Kovandor munkakönyvtár beállítását"}));
  const fs::path projects = root_ / "Munkater";
  WriteFileAtomic(ini, "[Main]\r\nProjects=" + projects.string() + "\r\n");
  EXPECT_EQ(Boxes([&] { w->tiRestoreClick(); }), (std::vector<std::string>{caption + "Nem találom a Kovandor munkakönyvtárát"}));
  EXPECT_FALSE(fs::exists(root_ / "rossz"));
  fs::create_directories(projects);
  WriteFileAtomic(projects / "K1.mkt", "regi");
  // Files below another folder than the workspace's own are not a backup of that workspace.
  const std::vector<std::string> foreign = Boxes([&] { w->Action("tiRestore")->trigger(); });
  ASSERT_EQ(foreign.size(), 1u);
  EXPECT_NE(foreign[0].find("nem a benne mentett munkaterület fájlja: \\Munka\\K1\\K1.kvkj"), std::string::npos)
      << foreign[0];
  EXPECT_EQ(Files(projects), std::vector<std::string>{"K1.mkt"});
  Open(kWorkspace);
  EXPECT_EQ(Boxes([&] { w->Action("tiRestore")->trigger(); }),
            (std::vector<std::string>{caption + "Fájlok kibontva a(z) " + projects.string() + "/ mappába"}));
  EXPECT_EQ(Files(projects), (std::vector<std::string>{"K1.lock", "K1.mkt", "K1/K1.kvkj", "K1/régi/jegyzet.txt"}));
  EXPECT_EQ(ReadFile(projects / "K1.mkt"), "");  // overwritten
}

TEST_F(Bkman, RestoreLeavesAHeldOrDamagedWorkspaceAsItWas) {
  const fs::path projects = root_ / "Munkater";
  fs::create_directories(projects / "K1");
  ASSERT_TRUE(WriteRegString("InstallDir", (root_ / "program").string() + "/"));
  WriteFileAtomic(SettingsFolder() / "Kovandor.ini", "[Main]\r\nProjects=" + projects.string() + "\r\n");
  WriteFileAtomic(projects / "K1.mkt", "[Munkater]");
  WriteFileAtomic(projects / "K1/K1.kvkj", "a mostani lista");

  // The main program has K1 open: refused with its message, nothing written.
  {
    kv::TWorkspaceLock mainProgram;
    ASSERT_TRUE(mainProgram.Acquire(projects / "K1.lock"));
    Open(kWorkspace);
    EXPECT_EQ(Boxes([&] { w->Action("tiRestore")->trigger(); }),
              (std::vector<std::string>{"Munkaterület visszaállítás: A(z) K1 munkaterület már meg van nyitva egy "
                                        "másik Kovandor ablakban."}));
    EXPECT_EQ(ReadFile(projects / "K1/K1.kvkj"), "a mostani lista");
  }
  // A damaged last entry: nothing is written, and the message says so.
  const std::vector<std::string> before = Files(projects);
  std::vector<RawEntry> damaged = kWorkspace;
  damaged.back().wrongCrc = true;
  Open(damaged);
  const std::vector<std::string> said = Boxes([&] { w->Action("tiRestore")->trigger(); });
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("jegyzet.txt hibás CRC ellenőrzés"), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("nem változtak"), std::string::npos) << said[0];
  EXPECT_EQ(ReadFile(projects / "K1/K1.kvkj"), "a mostani lista");
  EXPECT_EQ(ReadFile(projects / "K1.mkt"), "[Munkater]");
  EXPECT_FALSE(fs::exists(projects / "K1/régi"));
  EXPECT_EQ(Files(projects), before);
}

TEST_F(Bkman, AtStartOnlyWhatKilledBackupsAndRestoresLeftIsPutRight) {
  const fs::path projects = root_ / "Munkater", elsewhere = root_ / "mentesek", stick = root_ / "pendrive";
  WriteFileAtomic(SettingsFolder() / "Kovandor.ini", "[Main]\r\nProjects=" + projects.string() + "\r\n");
  // The user's own folders named as a backup's work folder is, beside the workspaces and beside
  // the backup this start opens; one holds what looks like a half backup.
  const std::vector<std::string> users = {"Munkater/.kvbk-ABC123/jegyzet.txt", "mentesek/.kvbk-ABC123/jegyzet.txt",
                                          "mentesek/.kvbk-Ab12Cd/K1.kvbk",
                                          "mentesek/.kvbk-xY9876/.K1.kvbk.0123456789ab.tmp"};
  for (const std::string& u : users) {
    fs::create_directories((root_ / u).parent_path());
    WriteFileAtomic(root_ / u, "x");
  }
  fs::create_directories(projects / "K1");
  fs::create_directories(stick);
  WriteFileAtomic(projects / "K1.mkt", "[Munkater]");
  WriteFileAtomic(projects / "K1/K1.kvkj", "a mostani lista");
  WriteFileAtomic(elsewhere / "K1.kvbk", BuildRaw(kWorkspace));
  // Runs of ours killed half way: a backup onto the stick, and a restore of K1 after its
  // second rename (the .mkt aside and the new one in).
  const auto killed = [&](const std::function<void()>& run) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      run();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  };
  ASSERT_TRUE(killed([&] {
    TBackupWork work(SettingsFolder(), stick / "K1.kvbk");
    std::ofstream(work.Archive(), std::ios::binary) << "félig";
    ::raise(SIGKILL);
  }));
  ASSERT_TRUE(killed([&] {
    SwitchTestHooks() = {};  // counted from here
    SwitchTestHooks().killAfterRename = 2;
    TZLBArchive z;
    z.OpenArchive((elsewhere / "K1.kvbk").string());
    TWorkspaceLocks locks;
    std::string held;
    if (locks.Acquire(projects, {"K1"}, held)) RestoreWorkspaceBackup(z, projects);
  }));
  ASSERT_EQ(Files(stick).size(), 1u);
  EXPECT_EQ(ReadFile(projects / "K1.mkt"), "");  // the backup's, for now

  TfrmKVBKManager started;
  const std::vector<std::string> said =
      Boxes([&] { started.FormCreate({QString::fromStdString((elsewhere / "K1.kvbk").string())}); });
  EXPECT_EQ(said, (std::vector<std::string>{"Munkaterület visszaállítás: Egy megszakadt visszaállítás visszavonva: "
                                            "a(z) K1 munkaterület fájljai a visszaállítás előtti állapotukban "
                                            "vannak."}));
  EXPECT_EQ(started.Model()->rowCount(), 3);
  for (const std::string& u : users) EXPECT_EQ(ReadFile(root_ / u), "x") << u;
  EXPECT_EQ(Files(projects), (std::vector<std::string>{".kvbk-ABC123/jegyzet.txt", "K1.lock", "K1.mkt", "K1/K1.kvkj"}));
  EXPECT_EQ(ReadFile(projects / "K1.mkt"), "[Munkater]");
  EXPECT_EQ(ReadFile(projects / "K1/K1.kvkj"), "a mostani lista");
  EXPECT_TRUE(fs::is_empty(stick));
  EXPECT_TRUE(fs::is_empty(SettingsFolder() / kBackupRecordsFolder));
}

// A journal that cannot be read beside a workspace with a file under a temporary name (maybe
// the only copy of its list): the start names both and clears nothing; restoring the backup
// again makes the workspace whole and keeps the waiting file under a name of its own.
TEST_F(Bkman, AJournalThatCannotBeReadWaitsForARestoreAgain) {
  const fs::path projects = root_ / "Munkater";
  ASSERT_TRUE(WriteRegString("InstallDir", (root_ / "program").string() + "/"));
  WriteFileAtomic(SettingsFolder() / "Kovandor.ini", "[Main]\r\nProjects=" + projects.string() + "\r\n");
  fs::create_directories(projects / "K1");
  WriteFileAtomic(projects / "K1.mkt", "[Munkater]");
  const fs::path waiting = projects / "K1/.K1.kvkj.0123456789ab.tmp";
  WriteFileAtomic(waiting, "a régi lista");
  const fs::path journal = projects / (std::string(kSwitchJournalPrefix) + "Ab12Cd");
  WriteFileAtomic(journal, "");

  TfrmKVBKManager started;
  const std::vector<std::string> said = Boxes([&] { started.FormCreate({}); });
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("A(z) K1 munkaterületet egy megszakadt visszaállítás érintheti"), std::string::npos) << said[0];
  EXPECT_NE(said[0].find(journal.string()), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("K1/.K1.kvkj.0123456789ab.tmp"), std::string::npos) << said[0];
  EXPECT_EQ(ReadFile(waiting), "a régi lista");
  EXPECT_TRUE(fs::exists(journal));

  Open(kWorkspace);
  const std::vector<std::string> restored = Boxes([&] { w->Action("tiRestore")->trigger(); });
  ASSERT_EQ(restored.size(), 1u);
  EXPECT_NE(restored[0].find("Fájlok kibontva"), std::string::npos) << restored[0];
  const fs::path kept = projects / "K1/K1.kvkj.megmaradt-0123456789ab";
  EXPECT_NE(restored[0].find(kept.string()), std::string::npos) << restored[0];
  EXPECT_EQ(ReadFile(kept), "a régi lista");
  EXPECT_EQ(ReadFile(projects / "K1/K1.kvkj"), std::string(5000, 'a'));
  EXPECT_FALSE(fs::exists(waiting));
  EXPECT_FALSE(fs::exists(fs::symlink_status(journal)));
}

TEST_F(Bkman, AFifoIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo((root_ / "cso.kvbk").c_str(), 0600), 0);
  ::alarm(60);  // an open that waits for a writer ends the test instead of hanging it
  w->chooseOpenFile = [this] { return QString::fromStdString((root_ / "cso.kvbk").string()); };
  const std::vector<std::string> said = Boxes([&] { w->Action("tiOpen")->trigger(); });
  ::alarm(0);
  EXPECT_EQ(said, std::vector<std::string>{"KVBK Manager: Az archívum nem nyitható meg: " + (root_ / "cso.kvbk").string()});
  EXPECT_EQ(w->Model()->rowCount(), 0);
}

TEST_F(Bkman, AboutAndMenus) {
  const std::vector<std::string> said = Boxes([&] { w->tiAboutClick(); });
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].rfind("Névjegy: KVBKManager - Kovandor Biztonsági Mentés Kezelés v1.1.0.5\n\n", 0), 0u);
  EXPECT_EQ(w->Action("tiOpen")->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_EQ(w->Action("tiExtract")->shortcut(), QKeySequence("Ctrl+E"));
  EXPECT_EQ(w->Action("tiRestore")->shortcut(), QKeySequence("Ctrl+R"));
  EXPECT_EQ(w->Action("tiExit")->text(), "Kilép");
  // The first argument opens a backup; a name that is no file is ignored.
  WriteFileAtomic(root_ / "m.kvbk", BuildRaw(kBackup));
  w->FormCreate({QString::fromStdString((root_ / "nincs.kvbk").string())});
  EXPECT_EQ(w->Model()->rowCount(), 0);
  w->FormCreate({QString::fromStdString((root_ / "m.kvbk").string())});
  EXPECT_EQ(w->Model()->rowCount(), 3);
}

}  // namespace
