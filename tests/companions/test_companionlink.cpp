#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QThread>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/atomicfile.h"
#include "common/companionlink.h"
#include "common/inifile.h"
#include "shared/companionserver.h"
#include "ui/companion.h"
#include "ui/mainwin_fixture.h"
#include "ui/tfrmkovandor.h"
#include "ui/uitest_util.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

// Sockets in a runtime folder of the test's own, so tests side by side never meet.
class RuntimeFolder {
 public:
  RuntimeFolder() {
    char tmpl[] = "/tmp/kvrunXXXXXX";
    dir_ = mkdtemp(tmpl);  // mode 0700
    old_ = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  }
  ~RuntimeFolder() {
    setenv("XDG_RUNTIME_DIR", old_.c_str(), 1);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
  std::string old_;
};

std::string ReadAll(const fs::path& f) {
  std::ifstream in(f);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A socket file left behind by a companion that died.
void LeaveStaleSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);  // bound, never listened, never removed
}

TEST(CompanionLink, ListenerTakesCommandsAndReplacesOnlyAStaleSocket) {
  RuntimeFolder run;
  const std::string path = CompanionSocketPath("TfrmProba");
  EXPECT_EQ(path, (run.dir() / "TfrmProba.sock").string());
  EXPECT_FALSE(CompanionRunning("TfrmProba"));
  LeaveStaleSocket(path);
  EXPECT_FALSE(CompanionRunning("TfrmProba"));
  {
    TCompanionListener l;
    ASSERT_TRUE(l.Listen("TfrmProba"));  // the stale one is removed
    EXPECT_TRUE(CompanionRunning("TfrmProba"));
    EXPECT_TRUE(SendCompanionCommand("TfrmProba", kCompanionRaise));
    EXPECT_TRUE(SendCompanionCommand("TfrmProba", "close"));
    EXPECT_EQ(l.TakeCommands(), (std::vector<std::string>{"RAISE", "CLOSE"}));  // the probe gave no line
    EXPECT_TRUE(l.TakeCommands().empty());
    // A second copy does not take the socket of a running one.
    TCompanionListener second;
    EXPECT_FALSE(second.Listen("TfrmProba"));
    EXPECT_TRUE(CompanionRunning("TfrmProba"));
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));  // removed when the listener ends
  // A file of another kind is not a socket to remove.
  WriteFileAtomic(path, "x");
  TCompanionListener l;
  EXPECT_FALSE(l.Listen("TfrmProba"));
  EXPECT_EQ(ReadAll(path), "x");
}

TEST(CompanionLink, WithoutAPrivateRuntimeFolderAFolderOfTheUserIsMade) {
  RuntimeFolder run;
  fs::permissions(run.dir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const std::string path = CompanionSocketPath("TfrmProba");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(fs::path(path).parent_path(), fs::path("/tmp/kovandor-" + std::to_string(getuid())));
  struct stat st {};
  ASSERT_EQ(lstat(fs::path(path).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, getuid());
  EXPECT_EQ(st.st_mode & 077, 0u);
}

class Closing : public QWidget {
 public:
  int closes = 0;

 protected:
  void closeEvent(QCloseEvent* e) override {
    ++closes;
    QWidget::closeEvent(e);
  }
};

TEST(CompanionLink, TheWindowIsRaisedAndClosedOnCommand) {
  RuntimeFolder run;
  Closing w;
  auto* server = new CompanionServer(&w, "TfrmProba");
  ASSERT_TRUE(server->Listening());
  w.showMinimized();
  QApplication::processEvents();
  ASSERT_TRUE(SendCompanionCommand("TfrmProba", kCompanionRaise));
  kvtest::WaitUntil([&] { return !w.isMinimized(); });
  EXPECT_TRUE(w.isVisible());
  ASSERT_TRUE(SendCompanionCommand("TfrmProba", kCompanionClose));
  kvtest::WaitUntil([&] { return w.closes == 1; });
  EXPECT_FALSE(w.isVisible());
}

// The real calculator, as the main program starts, finds, raises and closes it.
class CalculatorFromMain : public kvtest::ScratchSettings {};

TEST_F(CalculatorFromMain, StartedRaisedAndClosedWithTheMainProgram) {
  RuntimeFolder run;
  // The program folder holds kvcalc; this one notes each start and the exit code.
  const fs::path prog = root_ / "prog";
  fs::create_directories(prog);
  const fs::path starts = root_ / "starts", rc = root_ / "rc";
  WriteFileAtomic(prog / "kvcalc", "#!/bin/sh\necho x >> '" + starts.string() + "'\nASAN_OPTIONS=detect_leaks=0 '" +
                                       KV_CALC_PROGRAM + "' \"$@\"\necho $? > '" + rc.string() + "'\n");
  fs::permissions(prog / "kvcalc", fs::perms::owner_all);
  auto win = std::make_unique<TfrmKovandor>();
  win->programFolder = prog.string();
  win->mnuCalculatorClick();
  kvtest::WaitUntil([] { return CompanionRunning("TfrmKovandorCalc"); });
  struct stat st {};
  ASSERT_EQ(lstat(fs::path(CompanionSocketPath("TfrmKovandorCalc")).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(st.st_uid, getuid());
  win->mnuCalculatorClick();  // running: raised, not started again
  win->close();               // closes the calculator, which saves its settings
  kvtest::WaitUntil([&] { return fs::exists(rc); });
  EXPECT_EQ(ReadAll(rc), "0\n");
  EXPECT_EQ(ReadAll(starts), "x\n");
  TIniFile ini(settings() / "KVCalc.ini");
  EXPECT_EQ(ini.ReadString("KVCalc", "RAD", ""), "1");
  EXPECT_TRUE(ini.ValueExists("KVCalc", "lst"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(CompanionSocketPath("TfrmKovandorCalc"))));
}

}  // namespace
