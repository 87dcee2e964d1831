#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <fstream>
#include <sstream>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/fileutils.h"
#include "common/switchjournal.h"
#include "common/inifile.h"
#include "common/uiport.h"
#include "common/zlb_raw.h"
#include "common/zlbarchive.h"
#include "common/zstream.h"
#include "core/filedialog.h"
#include "core/kvkj.h"
#include "core/kvkjfile.h"
#include "core/mainwindowhooks.h"
#include "core/mjk.h"
#include "core/munkater.h"
#include "core/myinfolist.h"
#include "core/naplo.h"
#include "core/options.h"
#include "core/workspace.h"

namespace fs = std::filesystem;
using kv::MsgKind;

namespace {

void WriteFile(const fs::path& f, const std::string& data) {
  fs::create_directories(f.parent_path());
  std::ofstream(f, std::ios::binary) << data;
}

std::string ReadFile(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> Tree(const fs::path& folder) {
  std::vector<std::string> out;
  if (!fs::exists(folder)) return out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    out.push_back(fs::relative(e.path(), folder).generic_string() + (e.is_directory() ? "/" : ""));
  std::sort(out.begin(), out.end());
  return out;
}

kv::TKoord Point(const std::string& psz, uint8_t apt) {
  kv::TKoord p;
  p.Psz = psz;
  p.Apt = apt;
  return p;
}

class Workspace : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    root = fs::path(tmp ? tmp : "/tmp") /
           ("ws-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root);
    projects = root / "Munkak";
    fs::create_directories(projects);
    Options.Projects = projects.string();
    Options.WorkspaceDir.clear();
    kv::Munkater.Clear();
    kv::KoordList.Clear();
    kv::Jkv.Clear();
    kv::Naplo().ClearNaplo();
    port.dialogHandlers[kv::kDlgMunkaterValaszt] = [this](const std::any& r) -> std::any {
      requests.push_back(std::any_cast<kv::MunkaterValasztRequest>(r));
      return kv::MunkaterValasztAnswer{!choice.empty(), choice};
    };
    port.dialogHandlers[kv::kDlgFileSave] = [this](const std::any& r) -> std::any {
      fileRequests.push_back(std::any_cast<kv::FileDialogRequest>(r));
      return kv::FileDialogAnswer{!fileChoice.empty(), fileChoice};
    };
    port.dialogHandlers[kv::kDlgFileOpen] = port.dialogHandlers[kv::kDlgFileSave];
    port.dialogHandlers[kv::kDlgInfoList] = [this](const std::any& r) -> std::any {
      infoLists.push_back(std::any_cast<kv::InfoListRequest>(r));
      return {};
    };
  }
  void TearDown() override {
    kv::SetMainWindowHooks(nullptr);
    kv::ReleaseWorkspaceLock();
    kv::Munkater.Clear();
    Options.WorkspaceDir.clear();
    kv::KoordList.Clear();
    kv::Jkv.Clear();
    kv::Naplo().ClearNaplo();
    fs::remove_all(root);
  }

  bool Create(const std::string& name, const std::string& munkaszam = "12/2024") {
    return kv::CreateWorkspace(name, munkaszam, kv::EncodeDate(2024, 3, 15), {"Első sor", "árvíztűrő"}, 2, "Adriai");
  }
  // Closes the open workspace the way the main window does, without saving.
  void Close() {
    kv::Munkater.Clear();
    Options.WorkspaceDir.clear();
    kv::ReleaseWorkspaceLock();
  }

  kv::TOptions& Options = kv::Options;
  fs::path root, projects;
  kv::ScriptedUiPort port;
  kv::UiPortScope scope{port};
  std::string choice, fileChoice;
  std::vector<kv::MunkaterValasztRequest> requests;
  std::vector<kv::FileDialogRequest> fileRequests;
  std::vector<kv::InfoListRequest> infoLists;
};

TEST_F(Workspace, CreateWritesTheMktKeyByKeyAndOpensTheEmptyJob) {
  kv::KoordList = kv::TKoordList(kv::TKoords{Point("1", 0)});
  kv::Jkv.ApCount = 1;
  kv::Naplo().AddApt("régi sor");
  ASSERT_TRUE(Create("K1"));
  EXPECT_TRUE(port.shown.empty());

  const std::string raw = ReadFile(projects / "K1.mkt");
  std::vector<std::string> lines;
  for (size_t s = 0, e; s < raw.size(); s = e + 2) {
    e = raw.find("\r\n", s);
    ASSERT_NE(e, std::string::npos) << "CR LF line ends";
    lines.push_back(raw.substr(s, e - s));
  }
  const std::string hex = kv::BytesToHex(kv::Utf8ToCp1250("Első sor\r\nárvíztűrő\r\n"));
  const std::vector<std::string> expect = {
      "[Munkater]",
      kv::Utf8ToCp1250("Név=K1"),
      kv::Utf8ToCp1250("Munkaszám=12/2024"),
      kv::Utf8ToCp1250("Vetület=2"),
      "Alapszint=Adriai",
      kv::Utf8ToCp1250("Dátum=2024.03.15."),
      kv::Utf8ToCp1250("Leírás=") + hex,
      "StartPsz=2001",
      "PszInc=1",
      kv::Utf8ToCp1250("UjPontJel=CÖVEK"),
      "PointStore=3",
  };
  EXPECT_EQ(lines, expect);

  EXPECT_TRUE(fs::is_directory(projects / "K1"));
  EXPECT_TRUE(fs::exists(projects / "K1/K1.kvlg"));  // the empty log is saved at once
  EXPECT_EQ(Options.WorkspaceDir, (projects / "K1").string() + "/");
  EXPECT_EQ(kv::Munkater.Nev, "K1");
  EXPECT_EQ(kv::Munkater.Vetulet, 2);
  EXPECT_EQ(kv::Munkater.Alapszint, "Adriai");
  EXPECT_EQ(kv::Munkater.Leiras, (std::vector<std::string>{"Első sor", "árvíztűrő"}));
  EXPECT_EQ(kv::Munkater.Datum, kv::EncodeDate(2024, 3, 15));
  EXPECT_EQ(Options.StartPsz, "2001");
  EXPECT_EQ(Options.PszInc, 1);
  EXPECT_EQ(Options.UjPontJel, "CÖVEK");
  EXPECT_EQ(Options.PointStore, 3);
  EXPECT_EQ(int(kv::KoordCount), 0);
  EXPECT_EQ(kv::Jkv.ApCount, 0);
  EXPECT_EQ(kv::Naplo().Count(0), 0);

  // The settings read back from it: PointStoreZ and PointStoreAsk keep their defaults.
  kv::TIniFile mkt(projects / "K1.mkt");
  Options.LoadMktPart(mkt);
  EXPECT_EQ(Options.PointStoreZ, 3);
  EXPECT_TRUE(Options.PointStoreAsk);
}

TEST_F(Workspace, CreateRefusesTakenAndUnsafeNamesWithoutTouchingTheFolder) {
  ASSERT_TRUE(Create("K1"));
  Close();
  WriteFile(projects / "K2.mkt", "[Munkater]\r\n");
  WriteFile(projects / "Maradek/adat.kvkj", "x");
  const std::vector<std::string> before = Tree(root);

  struct Case {
    std::string name, text;
  } cases[] = {
      {"K2", "Ilyen nevű munkaterület már létezik"},
      {"Maradek", "Nem sikerült a könyvtárat létrehozni"},
      {"", "Adjon nevet"},
      {"../kint", "nem tartalmazhat"},
      {"..", "nem tartalmazhat két egymást követő pontot"},
      {"a\\b", "nem tartalmazhat"},
      {"ügy:1", "nem tartalmazhat"},
      {"kérdés?", "nem tartalmazhat"},
      {std::string("a\tb"), "vezérlőkaraktert"},
      {"pont.", "nem végződhet"},
      {"szóköz ", "nem végződhet"},
      {"日本", "kódlap"},
      {std::string(101, 'a'), "legfeljebb 100"},
  };
  for (const Case& c : cases) {
    port.shown.clear();
    EXPECT_FALSE(Create(c.name)) << c.name;
    ASSERT_EQ(port.shown.size(), 1u) << c.name;
    EXPECT_EQ(port.shown[0].kind, MsgKind::Error);
    EXPECT_NE(port.shown[0].text.find(c.text), std::string::npos) << c.name << ": " << port.shown[0].text;
    EXPECT_EQ(Tree(root), before) << c.name;
    EXPECT_FALSE(kv::Munkater.IsOpen());
  }
  EXPECT_TRUE(kv::WorkspaceNameRefusal("Gödöllő 2024-03 (Kovács) #1").empty());
}

// A workspaces folder that cannot be made is refused in Hungarian, naming the folder and the
// reason; the system's English text never reaches the box. (Root may write anywhere, so the
// folder is blocked by a file in its path.)
TEST_F(Workspace, AWorkspacesFolderThatCannotBeMadeIsReportedInHungarian) {
  WriteFile(root / "fajl", "x");
  Options.Projects = (root / "fajl" / "Munkák").string();
  EXPECT_FALSE(Create("K1"));
  ASSERT_EQ(port.shown.size(), 1u);
  EXPECT_EQ(port.shown[0].kind, MsgKind::Error);
  EXPECT_EQ(port.shown[0].text, "Nem sikerült a könyvtárat létrehozni: " + Options.Projects +
                                    "\nAz útvonal egyik tagja fájl, nem könyvtár.");
  EXPECT_FALSE(kv::Munkater.IsOpen());
  Options.Projects = projects.string();
}

TEST_F(Workspace, OpenReadsByTheFileNameAndMendsMissingKeys) {
  // Név differs from the file; no Dátum, no Vetület, no Leírás.
  WriteFile(projects / "K3.mkt", kv::Utf8ToCp1250("[Munkater]\r\nNév=Régi név\r\nMunkaszám=7\r\nAlapszint=EOMA\r\n"));
  EXPECT_FALSE(kv::OpenWorkspace("K4"));
  EXPECT_EQ(port.Texts(MsgKind::Error), std::vector<std::string>{"Érvénytelen munkaterület"});
  EXPECT_FALSE(kv::Munkater.IsOpen());

  kv::Munkater.Leiras = {"előző"};
  ASSERT_TRUE(kv::OpenWorkspace("K3"));
  EXPECT_EQ(kv::Munkater.Nev, "K3");
  EXPECT_EQ(kv::Munkater.Munkaszam, "7");
  EXPECT_EQ(kv::Munkater.Vetulet, 1);  // HDR
  EXPECT_EQ(kv::Munkater.Alapszint, "EOMA");
  EXPECT_EQ(kv::Munkater.Datum, kv::Today());
  EXPECT_TRUE(kv::Munkater.Leiras.empty());
  EXPECT_EQ(Options.WorkspaceDir, (projects / "K3").string() + "/");
  kv::TIniFile mkt(projects / "K3.mkt");
  EXPECT_EQ(mkt.ReadString("Munkater", "Dátum", ""), kv::FormatShortDate(kv::Today()));
  EXPECT_EQ(mkt.ReadString("Munkater", "Név", ""), "Régi név");
}

TEST_F(Workspace, ModifyStoresTheFieldsButNotTheDate) {
  ASSERT_TRUE(Create("K1"));
  ASSERT_TRUE(kv::ModifyOpenWorkspace("99", "EOMA", 5, {"új leírás"}));
  kv::TIniFile mkt(projects / "K1.mkt");
  EXPECT_EQ(mkt.ReadString("Munkater", "Munkaszám", ""), "99");
  EXPECT_EQ(mkt.ReadString("Munkater", "Alapszint", ""), "EOMA");
  EXPECT_EQ(mkt.ReadInteger("Munkater", "Vetület", 0), 5);
  EXPECT_EQ(mkt.ReadStreamLines("Munkater", "Leírás"), std::vector<std::string>{"új leírás"});
  EXPECT_EQ(mkt.ReadString("Munkater", "StartPsz", ""), "2001");  // the settings part stays
  EXPECT_EQ(kv::Munkater.Vetulet, 5);
  EXPECT_EQ(mkt.ReadString("Munkater", "Dátum", ""), "2024.03.15.");  // the date chosen at creation stays

  // A date in a form we cannot read is left as the user wrote it.
  Close();
  WriteFile(projects / "K5.mkt", kv::Utf8ToCp1250("[Munkater]\r\nDátum=tavaly nyáron\r\n"));
  ASSERT_TRUE(kv::OpenWorkspace("K5"));
  ASSERT_TRUE(kv::ModifyOpenWorkspace("1", "Balti", 0, {}));
  kv::TIniFile k5(projects / "K5.mkt");
  EXPECT_EQ(k5.ReadString("Munkater", "Dátum", ""), "tavaly nyáron");
  EXPECT_EQ(k5.ReadString("Munkater", "Név", ""), "K5");
}

TEST_F(Workspace, DeleteAsksRefusesTheOpenOneAndRemovesTheTreeDepthFirst) {
  ASSERT_TRUE(Create("K1"));
  Close();
  ASSERT_TRUE(Create("K2"));  // K2 stays open
  WriteFile(projects / "K1/K1.kvkj", "koordináták");
  WriteFile(projects / "K1/al/mély/.rejtett", "x");
  WriteFile(projects / "K1/al/csakolvas.txt", "r");
  ::chmod((projects / "K1/al/csakolvas.txt").c_str(), S_IRUSR);
  WriteFile(root / "kint/fontos.txt", "maradjon");
  fs::create_directory_symlink(root / "kint", projects / "K1/al/link");

  choice = "K2";
  kv::DeleteWorkspace();
  EXPECT_EQ(requests.back().caption, "Munkaterület törlés");
  EXPECT_EQ(requests.back().mode, kv::kMunkaterDelete);
  EXPECT_FALSE(requests.back().preselect);
  ASSERT_EQ(port.shown.size(), 1u);  // refused before any question
  EXPECT_EQ(port.shown[0].kind, MsgKind::Info);
  EXPECT_EQ(port.shown[0].text, "Az aktuális munkaterület nem törölhető!");

  port.shown.clear();
  choice = "K1";
  port.answers = {false};
  kv::DeleteWorkspace();
  EXPECT_EQ(port.Texts(MsgKind::Question), std::vector<std::string>{"Törölhetem a munkaterületet: K1"});
  EXPECT_TRUE(fs::exists(projects / "K1.mkt"));

  port.shown.clear();
  port.answers = {true};
  kv::DeleteWorkspace();
  EXPECT_EQ(port.Texts(MsgKind::Info), std::vector<std::string>{"A munkaterület törlése kész: K1"});
  EXPECT_FALSE(fs::exists(projects / "K1.mkt"));
  EXPECT_FALSE(fs::exists(projects / "K1"));
  EXPECT_FALSE(fs::exists(projects / "K1.lock"));
  EXPECT_EQ(ReadFile(root / "kint/fontos.txt"), "maradjon");  // the link was removed, not followed
  EXPECT_TRUE(fs::exists(projects / "K2.mkt"));

  port.shown.clear();
  choice.clear();
  kv::DeleteWorkspace();  // cancelled chooser
  EXPECT_TRUE(port.shown.empty());
}

// Runs fn in a child process, which is another copy of the program as far as the workspace locks
// go (the lock it inherits is given up first); fn's result is the exit code.
int InAnotherCopy(const std::function<int()>& fn) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    kv::ReleaseWorkspaceLock();  // only closes the child's copy of the descriptor
    kv::Munkater.Clear();
    kv::Options.WorkspaceDir.clear();
    ::_exit(fn());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Workspace, ASecondCopyIsRefusedTheOpenWorkspaceAndWritesNothing) {
  ASSERT_TRUE(Create("K1"));
  WriteFile(projects / "K1/K1.kvkj", "első ablak");
  // The .mkt without its date: an open would write today's date into it.
  {
    kv::TIniFile mkt(projects / "K1.mkt");
    mkt.DeleteKey("Munkater", "Dátum");
    mkt.UpdateFile();
  }
  const std::string mktBefore = ReadFile(projects / "K1.mkt");
  const std::vector<std::string> treeBefore = Tree(projects);
  const fs::path backup = root / "K1.kvbk";
  kv::BackupWorkspace("K1", backup);

  const std::string held = "A(z) K1 munkaterület már meg van nyitva egy másik Kovandor ablakban.";
  const int refused = InAnotherCopy([&] {
    int fails = 0;
    if (!kv::WorkspaceHeldElsewhere("K1")) fails |= 1;
    port.shown.clear();
    if (kv::OpenWorkspace("K1") || port.Texts(MsgKind::Error) != std::vector<std::string>{held} ||
        !Options.WorkspaceDir.empty() || kv::Munkater.IsOpen())
      fails |= 2;
    port.shown.clear();
    choice = "K1";
    port.answers = {true};
    kv::DeleteWorkspace();  // refused before the question
    if (port.Texts(MsgKind::Error) != std::vector<std::string>{held} || !port.Texts(MsgKind::Question).empty())
      fails |= 4;
    port.shown.clear();
    fileChoice = backup.string();
    port.answers = {true};
    kv::RestoreWorkspace();
    if (port.Texts(MsgKind::Error) != std::vector<std::string>{held}) fails |= 8;
    return fails;
  });
  EXPECT_EQ(refused, 0) << "bits: 1 not seen held, 2 opened, 4 deleted, 8 restored";
  EXPECT_EQ(ReadFile(projects / "K1.mkt"), mktBefore);
  EXPECT_EQ(Tree(projects), treeBefore);

  // The first copy works on as before.
  EXPECT_FALSE(kv::WorkspaceHeldElsewhere("K1"));
  kv::KoordList.Append(Point("101", 1));
  kv::SaveKoordList();
  EXPECT_TRUE(fs::exists(projects / "K1/K1.kvkj"));
  EXPECT_NE(ReadFile(projects / "K1/K1.kvkj"), "első ablak");
}

TEST_F(Workspace, TheLockIsFreeOnceItsHolderIsKilled) {
  ASSERT_TRUE(Create("K1"));
  Close();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    kv::TWorkspaceLock lock;
    const char ok = lock.Acquire(kv::WorkspaceLockPath("K1")) ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    for (;;) ::pause();  // killed, never ends by itself
  }
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  EXPECT_TRUE(kv::WorkspaceHeldElsewhere("K1"));
  EXPECT_FALSE(kv::OpenWorkspace("K1"));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_FALSE(kv::WorkspaceHeldElsewhere("K1"));
  EXPECT_TRUE(kv::OpenWorkspace("K1"));
  // Two holders in one process exclude each other as two processes do; freed, it is free.
  kv::TWorkspaceLock other;
  EXPECT_FALSE(other.Acquire(kv::WorkspaceLockPath("K1")));
  Close();
  EXPECT_TRUE(other.Acquire(kv::WorkspaceLockPath("K1")));
}

TEST_F(Workspace, DeleteFolderFilesHonoursTheMaskAndRecursion) {
  WriteFile(root / "d/a.kvkj", "");
  WriteFile(root / "d/b.txt", "");
  WriteFile(root / "d/sub/c.kvkj", "");
  kv::DeleteFolderFiles((root / "d").string() + "/", "*.kvkj", false);
  EXPECT_EQ(Tree(root / "d"), (std::vector<std::string>{"b.txt", "sub/", "sub/c.kvkj"}));
  kv::DeleteFolderFiles((root / "d").string() + "/", "*.*", true);
  EXPECT_TRUE(Tree(root / "d").empty());
  EXPECT_TRUE(fs::exists(root / "d"));
}

TEST_F(Workspace, BackupHoldsRelativeEntriesAndReplacesAnOlderOneWhole) {
  ASSERT_TRUE(Create("K1"));
  WriteFile(projects / "K1/K1.kvkj", std::string(5000, 'k'));
  WriteFile(projects / "K1/régi/őrlés.txt", "ő");
  kv::KoordList = kv::TKoordList(kv::TKoords{Point("100", 1)});

  struct Hooks : kv::IMainWindowHooks {
    int saves = 0;
    void WorkspaceOpened() override {}
    void WorkspaceClosed() override {}
    void SaveAll() override { ++saves; }
    void RedrawPlanView() override {}
  } hooks;
  kv::SetMainWindowHooks(&hooks);

  const fs::path out = root / "mentes/K1.kvbk";
  WriteFile(out, "egy régebbi mentés");
  choice = "K1";
  fileChoice = out.string();
  kv::ArchiveWorkspace();
  EXPECT_TRUE(port.shown.empty()) << port.shown[0].text;
  EXPECT_EQ(hooks.saves, 1);  // the open workspace is written first
  EXPECT_EQ(requests.back().caption, "Munkaterület archiválás");
  EXPECT_EQ(requests.back().mode, kv::kMunkaterArchive);
  const kv::FileDialogRequest& fr = fileRequests.back();
  EXPECT_EQ(fr.title, "Biztonsági mentés");
  EXPECT_EQ(fr.filter, "Kovandor biztonsági mentés (*.kvbk)|*.kvbk");
  EXPECT_EQ(fr.defaultExt, ".kvbk");
  EXPECT_EQ(fr.folder, projects.string());
  EXPECT_EQ(fr.fileName, "K1.kvbk");
  EXPECT_TRUE(fr.overwritePrompt);

  kv::TZLBArchive z;
  ASSERT_TRUE(z.OpenArchive(out.string()));
  std::vector<std::string> names;
  z.GetFileList(names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"K1.mkt", "K1\\K1.kvkj", "K1\\K1.kvlg", "K1\\régi\\őrlés.txt"}));
  kv::TZLBEntry e;
  z.GetEntry(z.IndexOfEntry("K1\\K1.kvkj"), e);
  EXPECT_EQ(e.Path, "K1\\");
  EXPECT_EQ(e.Level, uint8_t(kv::TFileCompressionLevel::fcMaximum));
  EXPECT_EQ(Tree(root / "mentes"), std::vector<std::string>{"K1.kvbk"});  // nothing left beside it

  // A backup that cannot be completed keeps the older file.
  const std::string good = ReadFile(out);
  ::chmod((projects / "K1/K1.kvkj").c_str(), 0);
  if (::access((projects / "K1/K1.kvkj").c_str(), R_OK) != 0) {  // not as root
    kv::ArchiveWorkspace();
    EXPECT_EQ(port.Texts(MsgKind::Error).size(), 1u);
    EXPECT_EQ(ReadFile(out), good);
  }
  ::chmod((projects / "K1/K1.kvkj").c_str(), S_IRUSR | S_IWUSR);
  WriteFile(projects / "K1/K1.kvkj", "");
  fs::create_directory(root / "mentes/K1.kvbk.dir");
  fileChoice = (root / "mentes/K1.kvbk.dir").string();  // a folder: the rename fails
  kv::ArchiveWorkspace();
  EXPECT_EQ(port.Texts(MsgKind::Error).size() >= 1, true);
  EXPECT_EQ(ReadFile(out), good);
}

TEST_F(Workspace, RestoreRecreatesTheWorkspaceAndAsksWhenItExists) {
  ASSERT_TRUE(Create("K1"));
  WriteFile(projects / "K1/K1.kvkj", "eredeti");
  const fs::path backup = root / "atvitt/barmi.kvbk";  // any file name
  fs::create_directories(backup.parent_path());
  kv::BackupWorkspace("K1", backup);
  Close();

  // Another installation: an empty workspaces folder.
  const fs::path other = root / "Masik";
  Options.Projects = other.string();
  fileChoice = backup.string();
  kv::RestoreWorkspace();
  EXPECT_TRUE(port.Texts(MsgKind::Question).empty());
  EXPECT_EQ(ReadFile(other / "K1/K1.kvkj"), "eredeti");
  EXPECT_TRUE(fs::exists(other / "K1.mkt"));
  ASSERT_EQ(infoLists.size(), 1u);
  EXPECT_EQ(infoLists[0].caption, "Munkaterület visszaállítás");
  EXPECT_EQ(infoLists[0].header, other.string());
  EXPECT_EQ(infoLists[0].info, backup.string());
  EXPECT_EQ(fileRequests.back().title, "Biztonsági másolat megnyitás");

  // Now it exists: the question comes although the archive is not called K1.kvbk.
  WriteFile(other / "K1/K1.kvkj", "módosított");
  port.answers = {false};
  kv::RestoreWorkspace();
  ASSERT_EQ(port.Texts(MsgKind::Question).size(), 1u);
  EXPECT_EQ(port.Texts(MsgKind::Question)[0],
            "A visszaállítani kívánt munkaterület már létezik.\n\n"
            "Ha folytatja a visszaállítást akkor munkaterületben tárolt adatok felül lesznek írva a biztonsági "
            "másolat adataival.\n\nKívánja folytatni a visszaállítást?");
  EXPECT_EQ(ReadFile(other / "K1/K1.kvkj"), "módosított");
  port.answers = {true};
  kv::RestoreWorkspace();
  EXPECT_EQ(ReadFile(other / "K1/K1.kvkj"), "eredeti");

  // The open workspace is never restored over.
  ASSERT_TRUE(kv::OpenWorkspace("K1"));
  WriteFile(other / "K1/K1.kvkj", "munka közben");
  port.shown.clear();
  port.answers = {true};
  kv::RestoreWorkspace();
  ASSERT_EQ(port.Texts(MsgKind::Error).size(), 1u);
  EXPECT_NE(port.Texts(MsgKind::Error)[0].find("nem állítható vissza"), std::string::npos);
  EXPECT_TRUE(port.Texts(MsgKind::Question).empty());
  EXPECT_EQ(ReadFile(other / "K1/K1.kvkj"), "munka közben");
}

TEST_F(Workspace, RestoreOfACraftedBackupWritesNothing) {
  // Two entries laid out by hand: a harmless .mkt and one whose path climbs out.
  std::string data = "[Munkater]\r\nrossz", dir;
  kv::TZLBEntry a, b;
  a.Name = "K9.mkt";
  a.Size = a.Stored = 12;
  a.Crc = kv::Crc32(data.data(), 12);
  a.IsStored = 1;
  b.Name = "kivul.txt";
  b.Path = "K9\\..\\..\\";
  b.Size = b.Stored = 5;
  b.Offset = 12;
  b.Crc = kv::Crc32(data.data() + 12, 5);
  b.IsStored = 1;
  dir = kv::EncodeZLBEntry(a) + kv::EncodeZLBEntry(b);
  kv::TZLBTrailer t;
  t.Count = 2;
  t.Version = 1;
  t.DirOffset = int32_t(data.size());
  t.DirSize = int32_t(dir.size());
  std::string file = data + dir;
  t.Crc = kv::Crc32(file.data(), file.size());
  WriteFile(root / "rossz.kvbk", file + kv::EncodeZLBTrailer(t));
  fileChoice = (root / "rossz.kvbk").string();
  kv::RestoreWorkspace();
  ASSERT_EQ(port.Texts(MsgKind::Error).size(), 1u);
  EXPECT_NE(port.Texts(MsgKind::Error)[0].find("célkönyvtáron kívülre"), std::string::npos);
  EXPECT_TRUE(Tree(projects).empty());
  EXPECT_FALSE(fs::exists(root / "kivul.txt"));
}

TEST_F(Workspace, InfoListsTheJobInFixedColumns) {
  ASSERT_TRUE(Create("K1"));
  kv::KoordList = kv::TKoordList(
      kv::TKoords{Point("1", 1), Point("2", 2), Point("3", 0)});
  kv::Jkv.ApCount = 1;
  kv::Jkv.MpCount = 3;
  kv::Jkv.Mp[1].Apt = 1;
  kv::Jkv.Mp[2].Apt = 0;
  kv::Jkv.Mp[3].Apt = 1;
  kv::Munkater.Datum = kv::EncodeDate(2024, 3, 15);
  kv::ShowInfo();
  ASSERT_EQ(infoLists.size(), 1u);
  EXPECT_EQ(infoLists[0].caption, "Munkaterület");
  EXPECT_EQ(infoLists[0].header, "Információk");
  EXPECT_EQ(infoLists[0].info, "A munkaterület jellemző adatai");
  const std::vector<std::string> expect = {
      "Munkaterület neve: K1",
      std::string(80, '='),
      "  Munkaszám: 12/2024",
      "  Vetület:   HKR",
      "  Alapszint: Adriai",
      "  Dátum:     2024.03.15.",
      "",
      "Koordináta jegyzék",
      std::string(80, '-'),
      "  Pontok száma:                          3",
      "  Alappont:                              2",
      "  Részletpont:                           1",
      "",
      "Mérési jegyzőkönyv",
      std::string(80, '-'),
      "  Álláspontok száma:                     1",
      "  Irányzott pontok száma:                3",
      "  Alappontokra menő irányok:             2",
      "  Részletpontokra menő irányok:          1",
      "",
      "Leírás:",
      std::string(80, '-'),
      "Első sor",
      "árvíztűrő",
  };
  EXPECT_EQ(infoLists[0].lines, expect);

  kv::KoordList.Clear();
  const auto lines = kv::WorkspaceInfoLines();
  EXPECT_EQ(lines[9], "  Pontok száma:                          0");
  EXPECT_EQ(lines[10], "");  // no split of an empty list
}

TEST_F(Workspace, ChooserRowsShowNevButCarryTheFileName) {
  WriteFile(projects / "b.mkt", kv::Utf8ToCp1250("[Munkater]\r\nNév=Ágnes\r\nMunkaszám=10\r\nVetület=3\r\nDátum=2024.01.02.\r\n"));
  WriteFile(projects / "a.MKT", kv::Utf8ToCp1250("[Munkater]\r\nMunkaszám=9\r\nAlapszint=Balti\r\n"));
  WriteFile(projects / "c.mkt", kv::Utf8ToCp1250("[Munkater]\r\nNév=zoltán\r\nMunkaszám=10\r\n"));
  WriteFile(projects / "..mkt", "[Munkater]\r\n");  // stem "." names no workspace
  WriteFile(projects / "nem.txt", "");
  fs::create_directory(projects / "mappa.mkt");
  const auto items = kv::ListWorkspaces(projects);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Name, "a");
  EXPECT_EQ(items[0].Nev, "a");
  EXPECT_EQ(items[0].Vetulet, "EOV");  // default 0 here
  EXPECT_EQ(items[0].Alapszint, "Balti");
  EXPECT_EQ(items[1].Name, "b");
  EXPECT_EQ(items[1].Nev, "Ágnes");
  EXPECT_EQ(items[1].Vetulet, "HÉR");
  EXPECT_EQ(items[1].Datum, "2024.01.02.");

  // Names without regard to case; other columns by character codes.
  EXPECT_LT(kv::CompareMunkaterItems(items[1], items[2], 0), 0);  // Ágnes < zoltán
  EXPECT_LT(kv::CompareMunkaterItems(items[0], items[2], 0), 0);  // a < zoltán
  kv::TMunkaterItem upper = items[2], accent = items[0];
  upper.Nev = "ZOLTÁN";
  accent.Nev = "Ákos";
  EXPECT_EQ(kv::CompareMunkaterItems(upper, items[2], 0), 0);
  EXPECT_LT(kv::CompareMunkaterItems(items[0], accent, 0), 0);   // a < Ákos
  EXPECT_GT(kv::CompareMunkaterItems(accent, items[1], 0), 0);   // Ákos after Ágnes, before zoltán
  EXPECT_LT(kv::CompareMunkaterItems(accent, items[2], 0), 0);

  EXPECT_GT(kv::CompareMunkaterItems(items[0], items[1], 1), 0);  // "9" > "10"
  EXPECT_EQ(kv::CompareMunkaterItems(items[1], items[2], 1), 0);
  EXPECT_TRUE(kv::ListWorkspaces(root / "nincs").empty());
}

}  // namespace

namespace {

// The inode of a file: a file replaced by a new one has another.
ino_t Inode(const fs::path& f) {
  struct stat st{};
  return ::lstat(f.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(Workspace, RestoreWritesOnlyTheWorkspacesOfTheBackupAndAllOrNothing) {
  ASSERT_TRUE(Create("K1"));
  WriteFile(projects / "K1/K1.kvkj", "a mostani lista");
  WriteFile(projects / "K1/K1.kvlg", "a mostani napló");
  Close();
  ASSERT_TRUE(Create("K2"));
  Close();
  kv::TWorkspaceLock otherCopy;  // K2 is open in another copy
  ASSERT_TRUE(otherCopy.Acquire(projects / "K2.lock"));
  const ino_t heldLock = Inode(projects / "K2.lock");
  const std::vector<std::string> tree = Tree(projects);
  const std::string kvkj = ReadFile(projects / "K1/K1.kvkj"), mkt = ReadFile(projects / "K1.mkt");

  struct Case {
    const char* what;
    std::vector<kvtest::RawEntry> entries;
    const char* says;
  } cases[] = {
      {"another workspace's lock file",
       {{"K1.mkt", "", "[Munkater]", true}, {"K1.kvkj", "K1\\", "visszaállított", false}, {"K2.lock", "", "", true}},
       "nem a benne mentett munkaterület fájlja: K2.lock"},
      {"another workspace's files",
       {{"K1.mkt", "", "[Munkater]", true}, {"K2.kvkj", "K2\\", "idegen", false}},
       "nem a benne mentett munkaterület fájlja: K2\\K2.kvkj"},
      {"files of no workspace",
       {{"K1.kvkj", "K1\\", "visszaállított", false}},
       "nincs benne munkaterület"},
      {"a damaged last entry",
       {{"K1.mkt", "", "[Munkater]", true}, {"K1.kvkj", "K1\\", "visszaállított", false},
        {"K1.kvlg", "K1\\", "rossz napló", false, -1, true}},
       "K1.kvlg hibás CRC ellenőrzés\nA visszaállítás elmaradt: a munkaterület fájljai nem változtak."},
      {"a name that ends in a dot",
       {{"K1.mkt", "", "[Munkater]", true}, {"K1.kvkj", "K1\\", "visszaállított", false}, {".", "K1\\uj\\", "", true}},
       "mappát nevez meg"},
  };
  for (const Case& c : cases) {
    WriteFile(root / "rossz.kvbk", kvtest::BuildRaw(c.entries));
    fileChoice = (root / "rossz.kvbk").string();
    port.shown.clear();
    port.answers = {true};  // K1 exists: go on
    kv::RestoreWorkspace();
    const std::vector<std::string> errors = port.Texts(MsgKind::Error);
    ASSERT_EQ(errors.size(), 1u) << c.what;
    EXPECT_NE(errors[0].find(c.says), std::string::npos) << c.what << ": " << errors[0];
    EXPECT_EQ(Tree(projects), tree) << c.what;
    EXPECT_EQ(ReadFile(projects / "K1/K1.kvkj"), kvkj) << c.what;
    EXPECT_EQ(ReadFile(projects / "K1.mkt"), mkt) << c.what;
    EXPECT_EQ(Inode(projects / "K2.lock"), heldLock) << c.what;
  }
  // The other copy still holds K2: a third one is refused it.
  kv::TWorkspaceLock third;
  EXPECT_FALSE(third.Acquire(projects / "K2.lock"));
  EXPECT_TRUE(infoLists.empty());

  // A good backup of K1 goes in whole.
  WriteFile(root / "jo.kvbk", kvtest::BuildRaw({{"K1.mkt", "", "[Munkater]", true},
                                                {"K1.kvkj", "K1\\", "visszaállított", false},
                                                {"jegyzet.txt", "K1\\r\xE9gi\\", "ő", true}}));
  fileChoice = (root / "jo.kvbk").string();
  port.shown.clear();
  port.answers = {true};
  kv::RestoreWorkspace();
  EXPECT_TRUE(port.Texts(MsgKind::Error).empty());
  EXPECT_EQ(ReadFile(projects / "K1/K1.kvkj"), "visszaállított");
  EXPECT_EQ(ReadFile(projects / "K1/régi/jegyzet.txt"), "ő");
  EXPECT_EQ(ReadFile(projects / "K1/K1.kvlg"), "a mostani napló");  // not in the backup: kept
}

TEST_F(Workspace, ABackupThatIsNoRegularFileIsRefusedAtOnce) {
  ASSERT_EQ(::mkfifo((root / "cso.kvbk").c_str(), 0600), 0);
  ::alarm(60);  // a restore that waits in open() ends the test instead of hanging it
  fileChoice = (root / "cso.kvbk").string();
  kv::RestoreWorkspace();
  ::alarm(0);
  EXPECT_EQ(port.Texts(MsgKind::Error), std::vector<std::string>{"Az archívum nem nyitható meg: " + fileChoice});
  EXPECT_TRUE(Tree(projects).empty());
}

TEST_F(Workspace, ABackupTakesRegularFilesOnlyAndNamesTheLinksItSkipped) {
  ASSERT_TRUE(Create("K1"));
  WriteFile(projects / "K1/K1.kvkj", "lista");
  WriteFile(root / "kint/titok.txt", "nem a munkaterületé");
  fs::create_directory_symlink(root / "kint", projects / "K1/kulso_mappa");
  fs::create_symlink(root / "kint/titok.txt", projects / "K1/kulso.kvkj");
  fs::create_symlink(root / "nincs/ilyen", projects / "K1/halott");
  ASSERT_EQ(::mkfifo((projects / "K1/cso").c_str(), 0600), 0);
  // What killed saves left: never taken in.
  WriteFile(projects / "K1/.K1.kvkj.0123456789ab.tmp", "félig mentett");

  const fs::path out = root / "K1.kvbk";
  choice = "K1";
  fileChoice = out.string();
  ::alarm(60);
  kv::ArchiveWorkspace();
  ::alarm(0);
  EXPECT_TRUE(port.Texts(MsgKind::Error).empty()) << port.Texts(MsgKind::Error)[0];
  const std::vector<std::string> warnings = port.Texts(MsgKind::Warning);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("elkészült"), std::string::npos);
  for (const char* skipped : {"K1/cso", "K1/halott", "K1/kulso.kvkj", "K1/kulso_mappa"})
    EXPECT_NE(warnings[0].find(std::string("\n") + skipped), std::string::npos) << skipped;

  kv::TZLBArchive z;
  ASSERT_TRUE(z.OpenArchive(out.string()));
  std::vector<std::string> names;
  z.GetFileList(names);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"K1.mkt", "K1\\K1.kvkj", "K1\\K1.kvlg"}));
}

TEST_F(Workspace, OpeningClearsAwayTheTemporaryFilesOfKilledSavesOnly) {
  ASSERT_TRUE(Create("K1"));
  Close();
  ASSERT_TRUE(Create("K2"));
  Close();
  const std::vector<std::string> ours = {"K1/.K1.kvkj.0123456789ab.tmp", "K1/al/.régi.txt.00000000000f.tmp",
                                         ".K1.mkt.fedcba987654.tmp"};
  const std::vector<std::string> foreign = {
      "K1/jegyzet.tmp",                    // the user's
      "K1/.K1.kvkj.0123456789AB.tmp",      // not our digits
      "K1/.K1.kvkj.0123456789ab.tmp.txt",  // not our ending
      "K1/K1.kvkj.0123456789ab.tmp",       // no leading dot
      ".K2.mkt.fedcba987654.tmp",          // another workspace's
      "K2/.K2.kvkj.0123456789ab.tmp",      // of a workspace another copy holds
  };
  for (const std::string& f : ours) WriteFile(projects / f, "");
  for (const std::string& f : foreign) WriteFile(projects / f, "x");
  fs::create_symlink(root / "nincs", projects / "K1/.link.000000000000.tmp");  // a link is never ours
  kv::TWorkspaceLock otherCopy;
  ASSERT_TRUE(otherCopy.Acquire(projects / "K2.lock"));

  EXPECT_FALSE(kv::OpenWorkspace("K2"));
  ASSERT_TRUE(kv::OpenWorkspace("K1"));
  for (const std::string& f : ours) EXPECT_FALSE(fs::exists(projects / f)) << f;
  for (const std::string& f : foreign) EXPECT_EQ(ReadFile(projects / f), "x") << f;
  EXPECT_TRUE(fs::is_symlink(projects / "K1/.link.000000000000.tmp"));
  EXPECT_TRUE(fs::is_directory(projects / "K1/al"));
}

TEST_F(Workspace, NothingTheUserMadeIsTakenForWhatAKilledBackupLeft) {
  ASSERT_TRUE(Create("K1"));
  WriteFile(projects / "K1/K1.kvkj", "lista");
  Close();
  const fs::path folder = root / "mentes";
  // The user's own folders, named as a backup's work folder is: beside the workspaces, inside
  // one, beside a backup; one even holding what looks like a half backup, one nothing at all.
  const std::vector<std::string> users = {"Munkak/.kvbk-ABC123/jegyzet.txt", "Munkak/K1/.kvbk-ABC123/jegyzet.txt",
                                          "mentes/.kvbk-ABC123/jegyzet.txt", "mentes/.kvbk-AbC123/K1.kvbk",
                                          "mentes/.kvbk-AbC123/.K1.kvbk.0123456789ab.tmp"};
  for (const std::string& u : users) WriteFile(root / u, "x");
  fs::create_directories(folder / ".kvbk-Ures00");
  ASSERT_TRUE(kv::OpenWorkspace("K1"));
  kv::BackupWorkspace("K1", folder / "K1.kvbk");
  Close();
  ASSERT_TRUE(kv::OpenWorkspace("K1"));
  for (const std::string& u : users) EXPECT_EQ(ReadFile(root / u), "x") << u;
  EXPECT_TRUE(fs::is_directory(folder / ".kvbk-Ures00"));
  // And the backup took in the user's folder inside the workspace.
  kv::TZLBArchive z;
  ASSERT_TRUE(z.OpenArchive((folder / "K1.kvbk").string()));
  EXPECT_GE(z.IndexOfEntry("K1\\.kvbk-ABC123\\jegyzet.txt"), 0);
}

}  // namespace

namespace {

// A run of the program's, in a process of its own, that has made its private folder beside a
// backup it writes (with the half-written backup in it) and waits; kill it to make it a killed
// backup.
struct BackupRun {
  pid_t pid = -1;
  fs::path folder;
  explicit BackupRun(const fs::path& beside) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      kv::TBackupWork work(kv::SettingsFolder(), beside / "K1.kvbk");
      std::ofstream(work.Archive(), std::ios::binary) << "félig";
      const std::string p = work.Path().string() + "\n";
      (void)!::write(ready[1], p.data(), p.size());
      for (;;) ::pause();
    }
    std::string p;
    for (char c; ::read(ready[0], &c, 1) == 1 && c != '\n';) p += c;
    folder = p;
    ::close(ready[0]);
    ::close(ready[1]);
  }
  void Kill() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  ~BackupRun() { Kill(); }
};

TEST_F(Workspace, OpeningClearsAwayWhatKilledBackupsLeftAndNothingElse) {
  ASSERT_TRUE(Create("K1"));
  Close();
  BackupRun killedBeside(projects), killedInside(projects / "K1"), running(projects), touched(projects);
  ASSERT_TRUE(fs::is_directory(killedBeside.folder));
  ASSERT_TRUE(fs::is_directory(killedInside.folder));
  killedBeside.Kill();
  killedInside.Kill();
  touched.Kill();
  EXPECT_TRUE(fs::exists(killedBeside.folder / "K1.kvbk"));  // a killed run leaves its folder behind
  WriteFile(touched.folder / "jegyzet.txt", "a felhasználóé");  // put there after the kill
  // Not to be touched: the name form, the owner, a folder inside, a link.
  WriteFile(projects / ".kvbk-rovid/K1.kvbk", "");           // five letters: not mkdtemp's
  WriteFile(projects / ".kvbk-Mappa1/al/K1.kvbk", "");       // holds a folder: not a backup's
  WriteFile(projects / ".kvbk-Masik2/K1.kvbk", "");          // another user's
  ASSERT_EQ(::chown((projects / ".kvbk-Masik2").c_str(), 4242, 4242), 0) << "the tests run as root";
  WriteFile(root / "kint/fontos.txt", "marad");
  fs::create_directory_symlink(root / "kint", projects / ".kvbk-Link01");
  WriteFile(projects / "K1/sajat.txt", "marad");

  ASSERT_TRUE(kv::OpenWorkspace("K1"));
  EXPECT_FALSE(fs::exists(killedBeside.folder));
  EXPECT_FALSE(fs::exists(killedInside.folder));
  EXPECT_TRUE(fs::exists(running.folder / "K1.kvbk"));  // a backup under way keeps its folder
  // A killed backup's folder that holds another file stays whole, and the trace names it.
  EXPECT_EQ(ReadFile(touched.folder / "jegyzet.txt"), "a felhasználóé");
  EXPECT_TRUE(fs::exists(touched.folder / "K1.kvbk"));
  EXPECT_NE(ReadFile(kv::SettingsFolder() / "debug.txt").find(touched.folder.string()), std::string::npos);
  for (const char* kept : {".kvbk-rovid/K1.kvbk", ".kvbk-Mappa1/al/K1.kvbk", ".kvbk-Masik2/K1.kvbk",
                           ".kvbk-Link01/fontos.txt", "K1/sajat.txt"})
    EXPECT_TRUE(fs::exists(projects / kept)) << kept;
  running.Kill();
  Close();
  ASSERT_TRUE(kv::OpenWorkspace("K1"));  // the next open finds that one killed too
  EXPECT_FALSE(fs::exists(running.folder));
}

// A backup to a folder of its own (a stick), killed while it writes the archive: the kernel ends
// it with SIGXFSZ at its first write past the limit, half way through the real backup.
TEST_F(Workspace, ABackupKilledHalfWayElsewhereIsClearedAtTheNextOpen) {
  const fs::path records = kv::SettingsFolder() / kv::kBackupRecordsFolder;
  fs::remove_all(records);
  ASSERT_TRUE(Create("K1"));
  std::string noise(256 * 1024, '\0');
  uint32_t x = 12345;
  for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);  // does not compress
  WriteFile(projects / "K1/nagy.bin", noise);
  Close();
  const fs::path stick = root / "pendrive", gone = root / "kihuzott";
  fs::create_directories(stick);
  fs::create_directories(gone);
  const auto killedBackup = [&](const fs::path& target) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const rlimit none{0, 0}, small{64 * 1024, 64 * 1024};
      ::setrlimit(RLIMIT_CORE, &none);
      ::setrlimit(RLIMIT_FSIZE, &small);
      try {
        kv::BackupWorkspace("K1", target);
      } catch (...) {
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
  };
  // The second stick is not plugged in when the next backup starts, nor at the next open.
  ASSERT_TRUE(killedBackup(gone / "K1.kvbk"));
  fs::rename(gone, root / "fiokban");
  ASSERT_TRUE(killedBackup(stick / "K1.kvbk"));
  const std::vector<std::string> left = Tree(stick);
  ASSERT_GE(left.size(), 2u);  // its private folder with the archive half written in it
  for (const std::string& l : left) EXPECT_TRUE(l.starts_with(left[0]) && left[0].starts_with(".kvbk-")) << l;
  EXPECT_EQ(Tree(records).size(), 2u);
  // One writing right now elsewhere keeps its folder and its record.
  const fs::path busy = root / "masik";
  fs::create_directories(busy);
  BackupRun running(busy);
  ASSERT_TRUE(fs::is_directory(running.folder));

  ASSERT_TRUE(kv::OpenWorkspace("K1"));
  EXPECT_TRUE(Tree(stick).empty());
  EXPECT_EQ(Tree(busy).size(), 2u);
  EXPECT_EQ(Tree(records).size(), 2u);  // the running one's and the absent stick's
  Close();
  fs::rename(root / "fiokban", gone);
  running.Kill();
  ASSERT_TRUE(kv::OpenWorkspace("K1"));
  EXPECT_TRUE(Tree(gone).empty());
  EXPECT_TRUE(Tree(busy).empty());
  EXPECT_TRUE(Tree(records).empty());

  // A backup that ends, well or not, takes its record with it.
  kv::BackupWorkspace("K1", stick / "K1.kvbk");
  EXPECT_EQ(Tree(stick), std::vector<std::string>{"K1.kvbk"});
  fs::create_directory(stick / "K2.kvbk");  // a folder there: the rename fails
  EXPECT_THROW(kv::BackupWorkspace("K1", stick / "K2.kvbk"), std::exception);
  EXPECT_TRUE(Tree(records).empty());
}

TEST_F(Workspace, ANameEndingInTheProgramsOwnSuffixIsRefusedInEitherOrder) {
  ASSERT_TRUE(Create("W"));
  Close();
  const std::vector<std::string> before = Tree(root);
  // W first: a workspace named after W's lock, description or backup is refused, whatever the case.
  for (const std::string name : {"W.lock", "W.LOCK", "W.mkt", "Mentes.Kvbk", ".kvbk-AbC123"}) {
    port.shown.clear();
    EXPECT_FALSE(Create(name)) << name;
    ASSERT_EQ(port.Texts(MsgKind::Error).size(), 1u) << name;
    const std::string said = port.Texts(MsgKind::Error)[0];
    EXPECT_TRUE(said.starts_with("A munkaterület neve nem végződhet így: ") ||
                said.starts_with("A munkaterület neve nem kezdődhet így: .kvbk-"))
        << name << ": " << said;
    EXPECT_EQ(Tree(root), before) << name;
  }
  EXPECT_TRUE(kv::OpenWorkspace("W"));  // its lock untouched
  Close();
  EXPECT_TRUE(kv::WorkspaceNewNameRefusal("Lockos utca").empty());
  EXPECT_TRUE(kv::WorkspaceNewNameRefusal("mkt").empty());

  // The other order: a "V.lock" made before such names were refused is in V's lock's place. V is
  // refused with a message that says why, nothing is made, and V.lock itself still opens.
  WriteFile(projects / "V.lock.mkt", "[Munkater]\r\n");
  WriteFile(projects / "V.lock/V.lock.kvkj", "x");
  const std::vector<std::string> withOld = Tree(root);
  port.shown.clear();
  EXPECT_FALSE(Create("V"));
  ASSERT_EQ(port.Texts(MsgKind::Error).size(), 1u);
  const std::string said = port.Texts(MsgKind::Error)[0];
  EXPECT_NE(said.find("zárolófájlja helyén egy mappa áll: " + (projects / "V.lock").string()), std::string::npos)
      << said;
  EXPECT_NE(said.find("nem végződhet így: .lock"), std::string::npos) << said;
  EXPECT_EQ(Tree(root), withOld);
  EXPECT_TRUE(kv::OpenWorkspace("V.lock"));
  Close();

  // A backup that would make such a workspace is refused before anything is written.
  WriteFile(root / "z.kvbk", kvtest::BuildRaw({{"X.lock.mkt", "", "[Munkater]", true},
                                               {"X.lock.kvkj", "X.lock\\", "x", true}}));
  fileChoice = (root / "z.kvbk").string();
  port.shown.clear();
  kv::RestoreWorkspace();
  ASSERT_EQ(port.Texts(MsgKind::Error).size(), 1u);
  EXPECT_NE(port.Texts(MsgKind::Error)[0].find("nincs benne munkaterület"), std::string::npos);
  EXPECT_FALSE(fs::exists(projects / "X.lock.mkt"));
}

TEST_F(Workspace, ACancelledRestoreLeavesEveryFileAsItWas) {
  ASSERT_TRUE(Create("K1"));
  WriteFile(projects / "K1/K1.kvkj", "eredeti");
  const fs::path backup = root / "k1.kvbk";
  kv::BackupWorkspace("K1", backup);
  WriteFile(projects / "K1/K1.kvkj", "módosított");
  Close();
  const std::vector<std::string> tree = Tree(projects);
  fileChoice = backup.string();
  port.answers = {true};
  port.cancelProgress = true;  // Mégsem on the progress bar
  kv::RestoreWorkspace();
  EXPECT_TRUE(port.Texts(MsgKind::Error).empty());
  ASSERT_EQ(port.Texts(MsgKind::Info).size(), 1u);
  EXPECT_EQ(port.Texts(MsgKind::Info)[0], "A visszaállítás megszakítva: a munkaterület fájljai nem változtak.");
  EXPECT_EQ(ReadFile(projects / "K1/K1.kvkj"), "módosított");
  EXPECT_EQ(Tree(projects), tree);
  EXPECT_TRUE(infoLists.empty());
  // Not cancelled, it goes in.
  port.cancelProgress = false;
  port.answers = {true};
  kv::RestoreWorkspace();
  EXPECT_EQ(ReadFile(projects / "K1/K1.kvkj"), "eredeti");
  EXPECT_EQ(infoLists.size(), 1u);
}

TEST_F(Workspace, ABackupReportsItsProgressAndACancelLeavesNoArchiveAndTheOlderOneWhole) {
  ASSERT_TRUE(Create("K1"));
  WriteFile(projects / "K1/K1.kvkj", "lista");
  WriteFile(projects / "K1/rajz/K1.kvdr", "rajz");
  Close();
  // Reported from none to every file of the backup.
  const fs::path out = root / "mentes/K1.kvbk";
  fs::create_directories(out.parent_path());
  std::vector<std::pair<int64_t, int64_t>> steps;
  kv::BackupWorkspace("K1", out, [&](int64_t done, int64_t total) {
    steps.emplace_back(done, total);
    return true;
  });
  kv::TZLBArchive z;
  ASSERT_TRUE(z.OpenArchive(out.string()));
  const int64_t count = z.GetCount();
  z.CloseArchive();
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(steps.front(), std::make_pair(int64_t(0), count));
  EXPECT_EQ(steps.back(), std::make_pair(count, count));

  // Mégse on the progress window: the older backup stays byte for byte, nothing is left beside
  // it; without an older one, no file at all.
  const std::string older = ReadFile(out);
  WriteFile(projects / "K1/K1.kvkj", "módosított lista");
  choice = "K1";
  port.cancelProgress = true;
  for (const fs::path& target : {out, root / "mentes/uj.kvbk"}) {
    port.shown.clear();
    fileChoice = target.string();
    kv::ArchiveWorkspace();
    EXPECT_TRUE(port.Texts(MsgKind::Error).empty());
    EXPECT_EQ(port.Texts(MsgKind::Info),
              std::vector<std::string>{"A biztonsági mentés megszakítva: új mentés nem készült, a korábbi nem változott."});
    EXPECT_EQ(ReadFile(out), older);
    EXPECT_EQ(Tree(root / "mentes"), std::vector<std::string>{"K1.kvbk"});
  }
  EXPECT_TRUE(Tree(kv::SettingsFolder() / kv::kBackupRecordsFolder).empty());
}

}  // namespace

namespace {

// K1 before a restore (the old set) and as its backup holds it (the new set): four files
// replaced, one new beside them and one in a folder the restore makes. The .mkt shows only
// which set it is, since an open may add its missing date.
using FileSet = std::map<std::string, std::string>;
const FileSet kOldSet = {{"K1.mkt", "régi"}, {"K1/K1.kvkj", "régi lista"}, {"K1/K1.kvlg", "régi napló"},
                         {"K1/K1.kvmx", "régi jegyzőkönyv"}};
const FileSet kNewSet = {{"K1.mkt", "új"},           {"K1/K1.kvkj", "új lista"},
                         {"K1/K1.kvlg", "új napló"}, {"K1/K1.kvmx", "új jegyzőkönyv"},
                         {"K1/uj.txt", "új fájl"},   {"K1/rajz/K1.kvdr", "új rajz"}};
// Renames in the switch: two for each file replaced, one for the new one beside them.
constexpr int kSwitchRenames = 4 * 2 + 1;

class Restore : public Workspace {
 protected:
  void SetUp() override {
    Workspace::SetUp();
    kv::SwitchTestHooks() = {};
    ASSERT_TRUE(Create("K1"));
    Close();
    WriteFile(projects / "K1.mkt", "[Munkater]\r\nJel=regi\r\n");
    for (const auto& [f, data] : kOldSet)
      if (f != "K1.mkt") WriteFile(projects / f, data);
    for (const auto& f : Tree(projects / "K1"))
      if (!kOldSet.count("K1/" + f)) fs::remove_all(projects / "K1" / f);
    backup = root / "k1.kvbk";
    WriteFile(backup, kvtest::BuildRaw({{"K1.mkt", "", "[Munkater]\r\nJel=uj\r\n", true},
                                        {"K1.kvkj", "K1\\", "új lista", false},
                                        {"K1.kvlg", "K1\\", "új napló", true},
                                        {"K1.kvmx", "K1\\", "új jegyzőkönyv", false},
                                        {"uj.txt", "K1\\", "új fájl", true},
                                        {"K1.kvdr", "K1\\rajz\\", "új rajz", false}}));
    ASSERT_EQ(Snapshot(), kOldSet);
  }
  void TearDown() override {
    kv::SwitchTestHooks() = {};
    Workspace::TearDown();
  }
  // Every file of the workspaces folder but the locks, with its content.
  FileSet Snapshot() const {
    FileSet out;
    for (const auto& e : fs::recursive_directory_iterator(projects)) {
      const std::string rel = fs::relative(e.path(), projects).generic_string();
      if (e.is_directory() || rel.ends_with(".lock")) continue;
      const std::string data = ReadFile(e.path());
      out[rel] = rel != "K1.mkt"                          ? data
                 : data.find("Jel=regi") != std::string::npos ? "régi"
                 : data.find("Jel=uj") != std::string::npos   ? "új"
                                                            : data;
    }
    return out;
  }
  fs::path backup;
};

TEST_F(Restore, RenamesThatFailAnywhereLeaveEveryOldFile) {
  // Every rename of the switch in turn fails (the third file's are the fifth and sixth).
  for (int n = 1; n <= kSwitchRenames; ++n) {
    kv::SwitchTestHooks() = {};
    kv::SwitchTestHooks().failRename = n;
    port.shown.clear();
    fileChoice = backup.string();
    port.answers = {true};  // K1 exists: go on
    kv::RestoreWorkspace();
    const std::vector<std::string> errors = port.Texts(MsgKind::Error);
    ASSERT_EQ(errors.size(), 1u) << n;
    EXPECT_NE(errors[0].find("adatátviteli (be- és kimeneti) hiba"), std::string::npos) << n << ": " << errors[0];
    EXPECT_TRUE(errors[0].ends_with("A visszaállítás elmaradt: a munkaterület fájljai nem változtak.")) << errors[0];
    EXPECT_EQ(Snapshot(), kOldSet) << n;  // nothing new, nothing temporary, no journal
    EXPECT_TRUE(infoLists.empty());
  }
  kv::SwitchTestHooks() = {};
  port.answers = {true};
  kv::RestoreWorkspace();
  EXPECT_EQ(Snapshot(), kNewSet);
}

TEST_F(Restore, ARestoreKilledAtAnyRenameIsRolledBackByTheNextOpenAndOneKilledAfterItsSwitchIsFinished) {
  for (int n = 1; n <= kSwitchRenames + 1; ++n) {
    const bool afterSwitch = n > kSwitchRenames;
    const pid_t pid = ::fork();
    if (pid == 0) {
      kv::SwitchTestHooks() = {};  // counted from here
      if (afterSwitch)
        kv::SwitchTestHooks().killWhenDone = true;
      else
        kv::SwitchTestHooks().killAfterRename = n;
      kv::TWorkspaceLocks locks;
      std::string held;
      if (locks.Acquire(projects, {"K1"}, held)) {
        try {
          kv::RestoreBackup(backup);
        } catch (...) {
        }
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << n;
    ASSERT_EQ(kv::ListSwitchJournals(projects).size(), 1u) << n;
    EXPECT_NE(Snapshot(), kOldSet) << n;  // a half switch, temporary files beside it

    port.shown.clear();
    ASSERT_TRUE(kv::OpenWorkspace("K1")) << n;
    Close();
    EXPECT_EQ(Snapshot(), afterSwitch ? kNewSet : kOldSet) << n;
    const std::vector<std::string> said = port.Texts(MsgKind::Info);
    ASSERT_EQ(said.size(), 1u) << n;
    EXPECT_EQ(said[0], afterSwitch ? "Egy megszakadt visszaállítás befejeződött: a(z) K1 munkaterület fájljai a "
                                     "biztonsági mentésből valók."
                                   : "Egy megszakadt visszaállítás visszavonva: a(z) K1 munkaterület fájljai a "
                                     "visszaállítás előtti állapotukban vannak.")
        << n;
  }
}

// Every file's content in the workspaces folder, under whatever name, the .mkt files by their mark.
std::multiset<std::string> Contents(const fs::path& projects) {
  std::multiset<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(projects)) {
    if (!e.is_regular_file() || e.path().extension() == ".lock") continue;
    const std::string data = ReadFile(e.path());
    out.insert(data.find("Jel=regi") != std::string::npos ? "régi"
               : data.find("Jel=uj") != std::string::npos ? "új"
                                                          : data);
  }
  return out;
}

// A restore killed after any rename of its switch, its journal then damaged: the next open
// follows nothing, clears nothing away, refuses the workspace naming the journal and every file
// that waits; a restore of the backup again makes it whole and keeps what waited under names of
// its own.
TEST_F(Restore, AJournalThatCannotBeFollowedCostsNoFileAndTheWorkspaceWaitsForTheUser) {
  const auto reset = [&] {
    fs::remove_all(projects);
    fs::create_directories(projects);
    WriteFile(projects / "K1.mkt", "[Munkater]\r\nJel=regi\r\n");
    for (const auto& [f, data] : kOldSet)
      if (f != "K1.mkt") WriteFile(projects / f, data);
  };
  const std::multiset<std::string> oldContents = [] {
    std::multiset<std::string> out;
    for (const auto& [f, data] : kOldSet) out.insert(data);
    return out;
  }();
  const std::vector<std::string> damages = {"cut", "byte", "empty", "link", "owner"};
  for (int n = 1; n <= kSwitchRenames; ++n) {
    for (const std::string& damage : damages) {
      if (damage == "owner" && ::geteuid() != 0) continue;  // only root can give a file away
      SCOPED_TRACE("rename " + std::to_string(n) + ", " + damage);
      reset();
      const pid_t pid = ::fork();
      if (pid == 0) {
        // The child draws its temporary names from the parent's random state: it moves on, so
        // that the parent's restore below draws others.
        for (int k = 0; k < 1000; ++k) kv::NewSiblingTempName("x");
        kv::SwitchTestHooks() = {};
        kv::SwitchTestHooks().killAfterRename = n;
        kv::TWorkspaceLocks locks;
        std::string held;
        if (locks.Acquire(projects, {"K1"}, held)) {
          try {
            kv::RestoreBackup(backup);
          } catch (...) {
          }
        }
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
      const std::vector<fs::path> journals = kv::ListSwitchJournals(projects);
      ASSERT_EQ(journals.size(), 1u);
      const fs::path journal = journals[0];
      std::string text = ReadFile(journal);
      const size_t planEnd = text.find("\nT\t");
      ASSERT_NE(planEnd, std::string::npos);
      if (damage == "cut") {
        WriteFile(journal, text.substr(0, planEnd / 2));
      } else if (damage == "byte") {
        text[planEnd - 3] ^= 0x01;  // inside the last file's line of the plan
        WriteFile(journal, text);
      } else if (damage == "empty") {
        WriteFile(journal, "");
      } else if (damage == "link") {
        fs::rename(journal, root / "naplo");
        fs::create_symlink(root / "naplo", journal);
      } else {
        ASSERT_EQ(::chown(journal.c_str(), 65534, 65534), 0);
      }
      const FileSet half = Snapshot();
      const std::vector<fs::path> waiting = kv::WaitingTempFiles(projects, "K1");
      ASSERT_FALSE(waiting.empty());

      port.shown.clear();
      EXPECT_FALSE(kv::OpenWorkspace("K1"));
      const std::vector<std::string> errors = port.Texts(MsgKind::Error);
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find("A(z) K1 munkaterületet egy megszakadt visszaállítás érintheti"), std::string::npos)
          << errors[0];
      EXPECT_NE(errors[0].find(journal.filename().string()), std::string::npos) << errors[0];
      for (const fs::path& w : waiting)
        EXPECT_NE(errors[0].find(w.lexically_relative(projects).string()), std::string::npos) << w;
      EXPECT_TRUE(errors[0].ends_with("A(z) K1 munkaterület addig nem nyitható meg.")) << errors[0];
      EXPECT_EQ(Snapshot(), half);  // nothing renamed, nothing cleared away
      EXPECT_FALSE(kv::Munkater.IsOpen());
      const std::multiset<std::string> now = Contents(projects);
      for (const std::string& c : oldContents) EXPECT_TRUE(now.count(c)) << c;

      // The user restores it again: whole from the backup, what waited kept, the journal gone.
      port.shown.clear();
      fileChoice = backup.string();
      port.answers = {true};
      kv::RestoreWorkspace();
      EXPECT_TRUE(port.Texts(MsgKind::Error).empty()) << port.Texts(MsgKind::Error)[0];
      const std::vector<std::string> warnings = port.Texts(MsgKind::Warning);
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find("megmaradtak a következő neveken"), std::string::npos);
      FileSet restored, kept;
      for (const auto& [f, data] : Snapshot()) (f.find(".megmaradt-") != std::string::npos ? kept : restored)[f] = data;
      EXPECT_EQ(restored, kNewSet);
      EXPECT_EQ(kept.size(), waiting.size());
      for (const auto& [f, data] : kept) EXPECT_NE(warnings[0].find(f), std::string::npos) << f;
      EXPECT_TRUE(kv::ListSwitchJournals(projects).empty());
      ASSERT_TRUE(kv::OpenWorkspace("K1"));
      Close();
      EXPECT_EQ(Snapshot().size(), kNewSet.size() + kept.size());
    }
  }
}

// Restores that fail where the file system refuses them: a 240-byte file name (valid on ext4,
// its temporary names must fit), a workspace folder that is a link (opened the same way by the
// restore and its roll-back) and a subfolder on a read-only mount (it fails before its switch).
// Each leaves every file as it was, no journal, and the workspace opens; the first two restore
// once nothing fails.
TEST_F(Restore, AFailedRestoreNeverLocksTheWorkspaceOut) {
  const std::string longName = std::string(236, 'h') + ".txt";
  ASSERT_EQ(longName.size(), 240u);
  const auto restoreFails = [&](int failRename, const std::string& why) {
    kv::SwitchTestHooks() = {};
    kv::SwitchTestHooks().failRename = failRename;
    port.shown.clear();
    fileChoice = backup.string();
    port.answers = {true};
    kv::RestoreWorkspace();
    kv::SwitchTestHooks() = {};
    const std::vector<std::string> errors = port.Texts(MsgKind::Error);
    ASSERT_EQ(errors.size(), 1u) << why;
    EXPECT_NE(errors[0].find("A visszaállítás elmaradt"), std::string::npos) << why << ": " << errors[0];
    EXPECT_EQ(errors[0].find("nem került vissza"), std::string::npos) << why << ": " << errors[0];
    EXPECT_TRUE(kv::ListSwitchJournals(projects).empty()) << why;
    port.shown.clear();
    EXPECT_TRUE(kv::OpenWorkspace("K1")) << why << ": " << (port.shown.empty() ? "" : port.shown[0].text);
    Close();
  };
  const auto same = [&](const FileSet& set, const std::string& why) {
    for (const auto& [f, data] : set)
      if (f != "K1.mkt") EXPECT_EQ(ReadFile(projects / f), data) << why << ": " << f;
  };

  {  // A long name: the third file's second rename fails, then all goes in.
    WriteFile(projects / "K1" / longName, "régi hosszú");
    WriteFile(backup, kvtest::BuildRaw({{"K1.mkt", "", "[Munkater]\r\nJel=uj\r\n", true},
                                        {"K1.kvkj", "K1\\", "új lista", false},
                                        {longName, "K1\\", "új hosszú", true}}));
    restoreFails(6, "long name");
    EXPECT_EQ(ReadFile(projects / "K1" / longName), "régi hosszú");
    same(kOldSet, "long name");
    port.answers = {true};
    kv::RestoreWorkspace();
    EXPECT_TRUE(port.Texts(MsgKind::Error).empty());
    EXPECT_EQ(ReadFile(projects / "K1" / longName), "új hosszú");
    EXPECT_TRUE(kv::WaitingTempFiles(projects, "K1").empty());
    fs::remove(projects / "K1" / longName);
  }
  {  // The workspace folder is a link: the third rename fails, then all goes in through it.
    WriteFile(projects / "K1/K1.kvkj", "régi lista");
    fs::create_directories(root / "masutt");
    fs::rename(projects / "K1", root / "masutt/K1");
    fs::create_symlink(root / "masutt/K1", projects / "K1");
    WriteFile(backup, kvtest::BuildRaw({{"K1.mkt", "", "[Munkater]\r\nJel=uj\r\n", true},
                                        {"K1.kvkj", "K1\\", "új lista", false},
                                        {"K1.kvlg", "K1\\", "új napló", true}}));
    restoreFails(3, "linked folder");
    same(kOldSet, "linked folder");
    EXPECT_TRUE(fs::is_symlink(projects / "K1"));
    port.answers = {true};
    kv::RestoreWorkspace();
    EXPECT_TRUE(port.Texts(MsgKind::Error).empty());
    EXPECT_EQ(ReadFile(root / "masutt/K1/K1.kvkj"), "új lista");
    EXPECT_EQ(ReadFile(root / "masutt/K1/K1.kvlg"), "új napló");
    fs::remove(projects / "K1");
    fs::rename(root / "masutt/K1", projects / "K1");
    for (const auto& [f, data] : kOldSet)
      if (f != "K1.mkt") WriteFile(projects / f, data);
  }
  {  // A subfolder on a read-only mount (as root, whom a folder's mode does not stop), else a
     // folder without write permission.
    const fs::path ro = projects / "K1/ro";
    WriteFile(ro / "f.txt", "régi ro");
    bool mounted = false;
    if (::geteuid() == 0) {
      fs::remove_all(ro);
      fs::create_directories(ro);
      if (::mount("tmpfs", ro.c_str(), "tmpfs", 0, "size=64k") == 0) {
        WriteFile(ro / "f.txt", "régi ro");
        mounted = ::mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        if (!mounted) ::umount2(ro.c_str(), MNT_DETACH);
      }
      if (!mounted) GTEST_SKIP() << "no read-only mount can be made here";
    } else {
      fs::permissions(ro, fs::perms::owner_read | fs::perms::owner_exec);
    }
    struct Undo {
      fs::path ro;
      bool mounted;
      ~Undo() {
        if (mounted) ::umount2(ro.c_str(), MNT_DETACH);
        std::error_code ec;
        fs::permissions(ro, fs::perms::owner_all, ec);
      }
    } undo{ro, mounted};
    WriteFile(backup, kvtest::BuildRaw({{"K1.mkt", "", "[Munkater]\r\nJel=uj\r\n", true},
                                        {"K1.kvkj", "K1\\", "új lista", false},
                                        {"f.txt", "K1\\ro\\", "új ro", true}}));
    restoreFails(0, "read-only subfolder");
    same(kOldSet, "read-only subfolder");
    EXPECT_EQ(ReadFile(ro / "f.txt"), "régi ro");
  }
}

// A killed restore of two workspaces is put right only by one who holds both; until then the
// one opened is refused and nothing of it is cleared away.
TEST_F(Restore, AKilledRestoreWaitsWhileAnotherCopyHoldsOneOfItsWorkspaces) {
  ASSERT_TRUE(Create("K2"));
  Close();
  WriteFile(projects / "K2/K2.kvkj", "K2 régi");
  WriteFile(backup, kvtest::BuildRaw({{"K1.mkt", "", "[Munkater]\r\nJel=uj\r\n", true},
                                      {"K1.kvkj", "K1\\", "új lista", false},
                                      {"K2.mkt", "", "[Munkater]\r\n", true},
                                      {"K2.kvkj", "K2\\", "K2 új", false}}));
  const FileSet before = Snapshot();
  const pid_t pid = ::fork();
  if (pid == 0) {
    kv::SwitchTestHooks() = {};
    kv::SwitchTestHooks().killAfterRename = 3;
    kv::TWorkspaceLocks locks;
    std::string held;
    if (locks.Acquire(projects, {"K1", "K2"}, held)) kv::RestoreBackup(backup);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  const FileSet half = Snapshot();
  ASSERT_NE(half, before);
  kv::TWorkspaceLock otherCopy;
  ASSERT_TRUE(otherCopy.Acquire(projects / "K2.lock"));
  EXPECT_FALSE(kv::OpenWorkspace("K1"));
  const std::vector<std::string> errors = port.Texts(MsgKind::Error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("a(z) K2 munkaterület meg van nyitva egy másik Kovandor ablakban"), std::string::npos)
      << errors[0];
  EXPECT_EQ(Snapshot(), half);
  otherCopy.Release();
  ASSERT_TRUE(kv::OpenWorkspace("K1"));
  Close();
  EXPECT_EQ(Snapshot(), before);
}

}  // namespace
