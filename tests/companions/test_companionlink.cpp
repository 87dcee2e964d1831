#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <poll.h>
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

// What the waiting senders sent, each connection read as its bytes come.
std::vector<std::string> TakeCommands(TCompanionListener& l) {
  std::vector<std::string> out;
  for (int fd; (fd = l.Accept()) >= 0;) {
    TCompanionConnection c(fd);
    std::string command;
    for (int i = 0; i < 200 && !c.Feed(command); ++i) {
      pollfd p{c.Fd(), POLLIN, 0};
      poll(&p, 1, 10);
    }
    if (!command.empty()) out.push_back(command);
  }
  return out;
}

void Send(int fd, const std::string& bytes) {
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

TEST(CompanionLink, AConnectionGivesAWholeLineOrNothingAndNeverWaits) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;  // sent one after the other, each fed once
    bool closeAfter;
    std::string command;  // "" with done: nothing
    bool done;
  } cases[] = {
      {"a line in two pieces", {"cl", "ose\r\n"}, false, "CLOSE", true},
      {"blanks before the line end", {"raise  \n"}, false, "RAISE", true},
      {"only the first line counts", {"RAISE\nCLOSE\n"}, false, "RAISE", true},
      {"closed before the line end", {"CLOSE"}, true, "", true},
      {"a probe sends nothing", {}, true, "", true},
      {"half a line and silence", {"CLO"}, false, "", false},
      {"silence", {}, false, "", false},
      {"more than a command without a line end", {std::string(300, 'A')}, false, "", true},
  };
  for (const Case& c : cases) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    TCompanionConnection conn(pair[0]);
    std::string command = "x";
    bool done = false;
    for (const std::string& piece : c.pieces) {
      ASSERT_FALSE(done) << c.what;
      Send(pair[1], piece);
      done = conn.Feed(command);
    }
    if (c.closeAfter) {
      close(pair[1]);
      pair[1] = -1;
    }
    const auto start = std::chrono::steady_clock::now();
    if (!done) done = conn.Feed(command);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50)) << c.what;  // never waits
    EXPECT_EQ(done, c.done) << c.what;
    EXPECT_EQ(command, c.command) << c.what;
    if (pair[1] >= 0) close(pair[1]);
  }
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
    EXPECT_EQ(TakeCommands(l), (std::vector<std::string>{"RAISE", "CLOSE"}));  // the probe gave no line
    EXPECT_TRUE(TakeCommands(l).empty());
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

// A socket connected to the companion of windowClass, as a sender that has not written yet.
int Connect(const std::string& windowClass) {
  const std::string path = CompanionSocketPath(windowClass);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  QApplication::processEvents();  // the window takes it in
  return fd;
}

TEST(CompanionLink, SilentSlowAndMalformedSendersHoldNothingUp) {
  RuntimeFolder run;
  Closing w;
  auto* server = new CompanionServer(&w, "TfrmProba");
  ASSERT_TRUE(server->Listening());
  w.show();
  // Ten senders that connect and say nothing, one that drips a byte at a time, two that send
  // what is no command.
  std::vector<int> silent;
  for (int i = 0; i < 10; ++i) silent.push_back(Connect("TfrmProba"));
  const int drip = Connect("TfrmProba");
  Send(drip, "C");
  const int junk = Connect("TfrmProba");
  Send(junk, "HELLO\n");
  const int longJunk = Connect("TfrmProba");
  Send(longJunk, std::string(1000, 'x'));
  kvtest::WaitUntil([&] { return server->PendingConnections() == 11; });  // the two malformed are done
  EXPECT_EQ(w.closes, 0);
  EXPECT_TRUE(w.isVisible());
  QTest::qWait(400);
  Send(drip, "L");
  // Meanwhile CLOSE is obeyed at once.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(SendCompanionCommand("TfrmProba", kCompanionClose));
  kvtest::WaitUntil([&] { return w.closes == 1; });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
  // Those that never finished are dropped after the time a sender is given: their side sees the
  // end of the connection.
  kvtest::WaitUntil([&] { return server->PendingConnections() == 0; });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kCompanionReadTimeoutMs + 500));
  for (int fd : silent) {
    char c;
    EXPECT_EQ(recv(fd, &c, 1, MSG_DONTWAIT), 0);
    close(fd);
  }
  (void)!send(drip, "OSE\n", 4, MSG_NOSIGNAL);  // too late: the connection is gone
  QTest::qWait(50);
  EXPECT_EQ(w.closes, 1);
  close(drip);
  close(junk);
  close(longJunk);
  // More senders at once than are read are turned away, and the window still answers.
  w.show();
  std::vector<int> many;
  for (int i = 0; i < CompanionServer::kMaxPending + 5; ++i) many.push_back(Connect("TfrmProba"));
  kvtest::WaitUntil([&] { return server->PendingConnections() == CompanionServer::kMaxPending; });
  QTest::qWait(50);
  EXPECT_EQ(server->PendingConnections(), CompanionServer::kMaxPending);
  for (int fd : many) close(fd);
  kvtest::WaitUntil([&] { return server->PendingConnections() == 0; });
  ASSERT_TRUE(SendCompanionCommand("TfrmProba", kCompanionClose));
  kvtest::WaitUntil([&] { return w.closes == 2; });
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
