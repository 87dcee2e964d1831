#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A copy of sleep under another name, running until it is killed.
class Sleeper {
 public:
  explicit Sleeper(const fs::path& file, uid_t asUser = uid_t(-1)) {
    pid_ = fork();
    if (pid_ == 0) {
      if (asUser != uid_t(-1) && setresuid(asUser, asUser, asUser) != 0) _exit(2);
      execl(file.c_str(), file.c_str(), "60", static_cast<char*>(nullptr));
      _exit(3);
    }
  }
  ~Sleeper() {
    if (!ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Whether it was killed, waiting for the signal a little while.
  bool Killed() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!ended_ && std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        killedBySignal_ = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return ended_ && killedBySignal_;
  }
  bool Alive() {
    int status = 0;
    if (!ended_ && waitpid(pid_, &status, WNOHANG) == pid_) ended_ = true;
    return !ended_;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false, killedBySignal_ = false;
};

// Runs KVKill with the arguments; its exit code.
int KvKill(const std::vector<std::string>& args, std::string* output = nullptr) {
  std::vector<char*> argv{const_cast<char*>(KV_KILL_PROGRAM)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int out[2];
  if (pipe(out) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, out[1], 2);
  pid_t pid;
  const int rc = posix_spawn(&pid, KV_KILL_PROGRAM, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  if (rc != 0) return -1;
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// One test: the copies are killed by name, and a second test running beside it would be hit.
TEST(KVKill, EndsTheUsersOwnProcessesByFileNameOrWholePath) {
  char tmpl[] = "/tmp/kvkillXXXXXX";
  const fs::path root = mkdtemp(tmpl);
  fs::create_directories(root / "a");
  fs::create_directories(root / "b");
  const fs::path sleep = "/bin/sleep";
  auto copy = [&](const fs::path& to) {
    fs::copy_file(sleep, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    return to;
  };
  const fs::path k1 = copy(root / "a/kvteszt.exe"), k2 = copy(root / "b/KVTESZT2"), k3 = copy(root / "b/kvteszt.exe");
  const fs::path acc = copy(root / "a/kvtesztő");

  std::string out;
  EXPECT_EQ(KvKill({}, &out), 0);
  {
    Sleeper a(k1), b(k2);
    EXPECT_EQ(KvKill({"kvteszt"}, &out), 0);  // without the extension: nothing
    EXPECT_TRUE(a.Alive() && b.Alive());
    EXPECT_EQ(KvKill({"KVTESZT.EXE"}, &out), 0);
    EXPECT_TRUE(a.Killed());
    EXPECT_TRUE(b.Alive());
    EXPECT_EQ(out, "");  // no output at all
  }
  {
    Sleeper a(k1);
    EXPECT_EQ(KvKill({"kvteszt.exe"}), 0);
    EXPECT_TRUE(a.Killed());
  }
  {
    // A whole path ends only the copy there, in any letter case; a relative one nothing.
    Sleeper a(k1), c(k3);
    EXPECT_EQ(KvKill({"b/kvteszt.exe", "./kvteszt.exe"}), 0);
    EXPECT_TRUE(a.Alive() && c.Alive());
    std::string upper = k3.string();
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(KvKill({upper}), 0);
    EXPECT_TRUE(c.Killed());
    EXPECT_TRUE(a.Alive());
  }
  {
    // Several arguments, each in turn; a name of several processes ends them all.
    Sleeper a(k1), c(k3), b(k2), b2(k2);
    EXPECT_EQ(KvKill({"kvteszt2", "KVTESZT2", "Kvteszt.Exe"}), 0);
    EXPECT_TRUE(a.Killed() && c.Killed() && b.Killed() && b2.Killed());
  }
  {
    // Accented letters are compared as they are.
    Sleeper a(acc);
    EXPECT_EQ(KvKill({"KVTESZTŐ"}), 0);
    EXPECT_TRUE(a.Alive());
    EXPECT_EQ(KvKill({"KVTESZTő"}), 0);
    EXPECT_TRUE(a.Killed());
  }
  {
    // A copy whose file was deleted is still known by its name.
    const fs::path gone = copy(root / "a/torolt.exe");
    Sleeper a(gone);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // started from the file
    fs::remove(gone);
    EXPECT_EQ(KvKill({"TOROLT.EXE"}), 0);
    EXPECT_TRUE(a.Killed());
  }
  if (geteuid() == 0) {
    // Another user's copy survives, even when root runs KVKill.
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    fs::permissions(root, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    fs::permissions(root / "a", fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    Sleeper theirs(k1, nobody->pw_uid), ours(k1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(KvKill({"kvteszt.exe"}), 0);
    EXPECT_TRUE(ours.Killed());
    EXPECT_TRUE(theirs.Alive());
  }
  fs::remove_all(root);
}

}  // namespace
