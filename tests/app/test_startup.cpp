#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/atomicfile.h"
#include "common/fileutils.h"
#include "common/inifile.h"
#include "common/workspacefiles.h"
#include "core/hibahatar.h"
#include "ui/startup.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

class Startup : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kvstartXXXXXX";
    root_ = mkdtemp(tmpl);
    old_ = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", (root_ / "share").c_str(), 1);
    fs::create_directories(folder());
  }
  void TearDown() override {
    setenv("XDG_DATA_HOME", old_.c_str(), 1);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path folder() const { return root_ / "share" / "Kovandor"; }
  fs::path root_;
  std::string old_;
};

TEST_F(Startup, InstallerWritesOnlyMissingFilesAndNeverOverwrites) {
  EXPECT_EQ(InstallDefaultSettings(folder(), KV_INSTALLER, "vumpa"), InstallStep::Installed);
  ASSERT_TRUE(fs::exists(folder() / "Kovandor.ini"));
  ASSERT_TRUE(fs::exists(folder() / "hibahatarok.ini"));
  // The limits file holds the built-in formulas under the default set.
  TIniFile limits(folder() / "hibahatarok.ini");
  EXPECT_EQ(limits.ReadString("Hibahatarok", "Set", ""), "A5");
  EXPECT_EQ(limits.ReadString("A5", "szh_szf", ""), "40+2*{n}");
  EXPECT_EQ(limits.ReadString("A5", "mzh_trigvon", ""), "16*{t}/sqrt({n})");
  EXPECT_EQ(limits.ReadSection("A5").size(), 27u);
  EXPECT_TRUE(TIniFile(folder() / "Kovandor.ini").ReadBool("Main", "Tips", false));
  // The plan view's layers carry the names the exports' default mapping knows.
  EXPECT_EQ(TIniFile(folder() / "Kovandor.ini").ReadString("Fólia 1", "Név", ""), "Alappontok");
  EXPECT_EQ(TIniFile(folder() / "Kovandor.ini").ReadString("Fólia 5", "Név", ""), "Reszletmeres");

  // Both present: nothing to do.
  EXPECT_EQ(InstallDefaultSettings(folder(), KV_INSTALLER, "vumpa"), InstallStep::NotNeeded);

  // One missing: only that one is written; the user's Kovandor.ini stays byte for byte.
  WriteFileAtomic(folder() / "Kovandor.ini", "[Main]\r\nTips=0\r\nSajat=1\r\n");
  fs::remove(folder() / "hibahatarok.ini");
  EXPECT_EQ(InstallDefaultSettings(folder(), KV_INSTALLER, "vumpa"), InstallStep::Installed);
  EXPECT_EQ(ReadFileBytes(folder() / "Kovandor.ini"), "[Main]\r\nTips=0\r\nSajat=1\r\n");
  EXPECT_TRUE(fs::exists(folder() / "hibahatarok.ini"));
  EXPECT_FALSE(TipsAtStart());
}

TEST_F(Startup, InstallerRefusesAWrongPasswordAndAMissingProgramIsReported) {
  uint32_t code = 0;
  ASSERT_TRUE(RunAndWait(KV_INSTALLER, InstallerArguments("rossz"), code));
  EXPECT_EQ(code, 2u);
  EXPECT_FALSE(fs::exists(folder() / "Kovandor.ini"));
  EXPECT_EQ(InstallDefaultSettings(folder(), (root_ / "nincs-ilyen").string(), "vumpa"), InstallStep::CannotStart);
  EXPECT_FALSE(RunAndWait((root_ / "nincs-ilyen").string(), {}, code));
  EXPECT_EQ(code, 1u);
}

// The installer is the part of the installation that each user runs: on a fresh home it makes
// the settings folder (and the folders above it) private to the user; a file in its place stays.
TEST_F(Startup, InstallerMakesAMissingSettingsFolderButNeverOverAFile) {
  const fs::path fresh = root_ / "uj" / "share";
  setenv("XDG_DATA_HOME", fresh.c_str(), 1);
  uint32_t code = 0;
  ASSERT_TRUE(RunAndWait(KV_INSTALLER, InstallerArguments("vumpa"), code));
  EXPECT_EQ(code, 0u);
  EXPECT_TRUE(fs::exists(fresh / "Kovandor" / "Kovandor.ini"));
  EXPECT_TRUE(fs::exists(fresh / "Kovandor" / "hibahatarok.ini"));
  for (const fs::path& made : {fresh.parent_path(), fresh, fresh / "Kovandor"})
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;

  const fs::path blocked = root_ / "fajl" / "share";
  fs::create_directories(blocked);
  WriteFileAtomic(blocked / "Kovandor", "x");
  setenv("XDG_DATA_HOME", blocked.c_str(), 1);
  ASSERT_TRUE(RunAndWait(KV_INSTALLER, InstallerArguments("vumpa"), code));
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(ReadFileBytes(blocked / "Kovandor"), "x");
}

TEST_F(Startup, RunAndWaitGivesTheExitCode) {
  uint32_t code = 0;
  ASSERT_TRUE(RunAndWait("/bin/sh", {"-c", "exit 7"}, code));
  EXPECT_EQ(code, 7u);
}

TEST_F(Startup, WriteTestOfTheSettingsFolder) {
  EXPECT_TRUE(SettingsFolderWritable(folder()));
  EXPECT_FALSE(fs::exists(folder() / "kovandor.io"));
  EXPECT_FALSE(SettingsFolderWritable(root_ / "nincs"));  // the program never makes the folder
  EXPECT_FALSE(SettingsFolderWritable("/proc"));
  EXPECT_EQ(GetIniFileName(), (folder() / "Kovandor.ini").string());
}

// A first start that fails the write test names the folder and says how to put it right.
TEST_F(Startup, TheFailedWriteTestNamesTheFolderAndTheRemedy) {
  const fs::path missing = root_ / "share" / "Nincs" / "Kovandor";
  const std::string a = SettingsFolderMessage(missing);
  EXPECT_NE(a.find("nem létezik"), std::string::npos) << a;
  EXPECT_NE(a.find(missing.string()), std::string::npos) << a;
  EXPECT_NE(a.find("mkdir -p '" + missing.string() + "'"), std::string::npos) << a;
  EXPECT_FALSE(fs::exists(missing));  // said, not made

  WriteFileAtomic(root_ / "share" / "Fajl", "x");
  const std::string b = SettingsFolderMessage(root_ / "share" / "Fajl");
  EXPECT_NE(b.find("helyén egy fájl áll"), std::string::npos) << b;

  const std::string c = SettingsFolderMessage("/proc");
  EXPECT_EQ(c.rfind("Írásvédett meghajtó", 0), 0u) << c;
  EXPECT_NE(c.find("/proc"), std::string::npos) << c;
  EXPECT_NE(c.find("chmod u+rwx '/proc'"), std::string::npos) << c;
}

TEST(MaintainerSwitch, AnyCaseAnyPositionOnlyWithTheDash) {
  struct {
    std::vector<std::string> args;
    bool on;
  } cases[] = {{{}, false},
               {{"-KARBANTARTO"}, true},
               {{"valami", "-karbantarto"}, true},
               {{"-KarbanTarto", "x"}, true},
               {{"karbantarto"}, false},
               {{"--karbantarto"}, false},
               {{"-karbantartok"}, false}};
  for (const auto& c : cases) EXPECT_EQ(HasMaintainerSwitch(c.args), c.on) << ::testing::PrintToString(c.args);
}

// The real program on a fresh machine: the defaults are installed, the main window comes up and
// its closing saves the settings.
TEST_F(Startup, TheProgramStartsOnAFreshSettingsFolder) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", QString::fromStdString((root_ / "share").string()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  env.remove("KOVANDOR_TRACE");
  p.setProcessEnvironment(env);
  const fs::path shot = root_ / "foablak.png";
  p.start(KV_PROGRAM, {"--screenshot", QString::fromStdString(shot.string())});
  ASSERT_TRUE(p.waitForFinished(-1));  // however long a busy machine takes; the test time limit ends a hang
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  const std::string err = p.readAllStandardError().toStdString();
  EXPECT_EQ(p.exitCode(), 0) << err;
  EXPECT_EQ(err.find(">>>KVDEBUG"), std::string::npos) << err;  // the trace goes to debug.txt only
  EXPECT_TRUE(fs::exists(folder() / "hibahatarok.ini"));
  EXPECT_TRUE(fs::exists(shot));
  TIniFile ini(folder() / "Kovandor.ini");
  EXPECT_EQ(ini.ReadString("Main", "Munkater", ""), "*");  // closed with no workspace open
  EXPECT_FALSE(ini.ReadString("Eszköztárak", "State", "").empty());
  EXPECT_FALSE(fs::exists(folder() / "kovandor.io"));
  // The volume window is made among the long-lived windows.
  std::ifstream trace(folder() / "debug.txt");
  const std::string log((std::istreambuf_iterator<char>(trace)), std::istreambuf_iterator<char>());
  EXPECT_NE(log.find("TfrmSurface.FormCreate"), std::string::npos);
}

// The session ends (logout, shutdown, `kill`): SIGTERM closes the program as "Kilépés" does.
// The close saves (the settings name the open workspace), frees the workspace's lock, and the
// program then ends with the signal's status, so the session sees that it ended on SIGTERM.
TEST_F(Startup, SigtermClosesTheProgramAsItsOwnCloseDoes) {
  ASSERT_EQ(InstallDefaultSettings(folder(), KV_INSTALLER, "vumpa"), InstallStep::Installed);
  const fs::path projects = root_ / "Munkater";
  fs::create_directories(projects / "Ejjel");
  WriteFileAtomic(projects / "Ejjel.mkt",
                  "[Munkater]\r\nMunkasz\xE1m=7\r\nVet\xFClet=0\r\nD\xE1tum=2026.12.16.\r\n");
  {
    TIniFile ini(folder() / "Kovandor.ini");
    ini.WriteString("Main", "Projects", projects.string());
    ini.WriteBool("Main", "Tips", false);
    ini.WriteString("Main", "Munkater", "*");
    ini.UpdateFile();
  }
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", QString::fromStdString((root_ / "share").string()));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ASAN_OPTIONS", "detect_leaks=0");
  env.remove("KOVANDOR_TRACE");
  p.setProcessEnvironment(env);
  p.start(KV_PROGRAM, {"--workspace", "Ejjel"});
  ASSERT_TRUE(p.waitForStarted(-1));
  // Up once it holds the workspace's lock.
  const fs::path lock = WorkspaceLockFile(projects, "Ejjel");
  for (;;) {
    ASSERT_EQ(p.state(), QProcess::Running) << p.readAllStandardError().toStdString();
    TWorkspaceLock probe;
    if (fs::exists(lock) && !probe.Acquire(lock)) break;
    p.waitForFinished(50);
  }
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(-1));
  EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);  // ended by the signal, as the session expects
  EXPECT_EQ(p.exitCode(), SIGTERM) << p.readAllStandardError().toStdString();
  TIniFile ini(folder() / "Kovandor.ini");
  EXPECT_EQ(ini.ReadString("Main", "Munkater", ""), "Ejjel");  // the close's save of the settings
  EXPECT_FALSE(ini.ReadString("Eszköztárak", "State", "").empty());
  TWorkspaceLock probe;
  EXPECT_TRUE(probe.Acquire(lock));
}

}  // namespace

#include <QTextBrowser>

#include "ui/tfrmtips.h"

namespace {

// The archive the build puts beside the programs holds our tips, and the window shows one.
TEST(InstalledTips, TheTipsArchiveBesideTheProgramShowsATip) {
  auto* w = new kv::TfrmTips;  // kovandor.tip of the program's folder
  EXPECT_GE(w->TipCount(), 8);
  w->ShowRandomTip();
  EXPECT_FALSE(w->TipName().empty());
  EXPECT_NE(w->Rtf->toPlainText(), "még nincsenek tippek...");
  EXPECT_GT(w->Rtf->toPlainText().size(), 40);
  delete w;
}

}  // namespace
