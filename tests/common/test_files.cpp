/*
 * Exercises the file layer on a real file system: the private temporary folder, folder listing and
 * masks, and atomic writing. Small helpers build scratch folders, plant files and read back modes
 * and names, so that each case can compare the disk before and after a call. Behaviour tied to
 * process exit is observed from outside, by forking a child that reports its folder through a
 * pipe. Environment variables, resource limits and signal handlers belong to the whole process, so
 * the cases that change them put them back for those that follow.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "common/atomicfile.h"
#include "common/errors.h"
#include "common/fileutils.h"
#include "common/uiport.h"

namespace fs = std::filesystem;

namespace {

// A fresh folder of its own for each test, inside the private temporary folder.
fs::path Scratch() {
  // mkdtemp overwrites the six X's in place, so the pattern must be a writable string and holds
  // the real path afterwards.
  std::string pattern = kv::GetTempFolder() + "scratchXXXXXX";
  EXPECT_NE(mkdtemp(pattern.data()), nullptr);
  return pattern;
}

void Put(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // bytes are on file when Put returns.
  std::ofstream(file, std::ios::binary) << bytes;
}

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask drops the
// file type bits and keeps the permission bits.
mode_t ModeOf(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Directory order is unspecified, hence the sort. Hidden names are listed too, so a leftover
// temporary file would show up in the comparisons below.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Sets a variable for the length of a scope, or removes it when value is null, and restores the
// earlier state at the end. The name pointer is kept and not copied, so it must outlive the
// object; the callers pass literals.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    // The old value is copied before the change, since setenv may invalidate the pointer that
    // getenv returned.
    if (const char* old = std::getenv(name)) old_ = old, had_ = true;
    value ? ::setenv(name, value, 1) : ::unsetenv(name);
  }
  ~EnvVar() { had_ ? ::setenv(name_, old_.c_str(), 1) : ::unsetenv(name_); }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// Runs a child process that makes its own private folder (with TMPDIR as given), fills it and
// exits normally; returns the folder the child used.
std::string ChildTempFolder(const char* tmpdir) {
  int pipefd[2];
  EXPECT_EQ(pipe(pipefd), 0);
  pid_t pid = fork();
  EXPECT_GE(pid, 0);
  if (pid == 0) {
    close(pipefd[0]);
    tmpdir ? ::setenv("TMPDIR", tmpdir, 1) : ::unsetenv("TMPDIR");
    // The child is a run of its own, so it makes its own folder.
    std::string folder = kv::GetTempFolder();
    std::ofstream(folder + "inside.txt") << "x";
    fs::create_directories(folder + "sub/deeper");
    // to_string writes the mode in decimal, so 0700 travels as "448"; the parent formats its
    // expected value the same way.
    std::string report = folder + "|" + std::to_string(ModeOf(folder));
    (void)!write(pipefd[1], report.data(), report.size());
    close(pipefd[1]);
    // std::exit runs the exit handlers and static destructors, which _exit would skip. The callers
    // check the clean-up that happens at a normal exit.
    std::exit(0);
  }
  // The parent has to close its copy of the write end, or the read loop below would never see the
  // end of the data.
  close(pipefd[1]);
  std::string report;
  char buf[512];
  for (ssize_t n; (n = read(pipefd[0], buf, sizeof buf)) > 0;) report.append(buf, size_t(n));
  close(pipefd[0]);
  int status = 0;
  // Waiting here means the child has finished its exit work before a caller looks whether the
  // folder is gone.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const size_t bar = report.find('|');
  EXPECT_NE(bar, std::string::npos) << report;
  EXPECT_EQ(report.substr(bar + 1), std::to_string(0700)) << report;
  return report.substr(0, bar);
}

TEST(TempFiles, PrivateFolderOfTheRun) {
  const std::string folder = kv::GetTempFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(kv::GetTempFolder(), folder);  // made once
  EXPECT_EQ(ModeOf(folder), 0700u);
  EXPECT_NE(folder.find("/kovandor-"), std::string::npos) << folder;
}

TEST(TempFiles, FolderIsMadeInTmpdirAndRemovedWithItsContentAtExit) {
  const fs::path base = Scratch();
  const std::string inTmpdir = ChildTempFolder(base.c_str());
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(inTmpdir.rfind(base.string() + "/kovandor-", 0), 0u) << inTmpdir;
  EXPECT_FALSE(fs::exists(inTmpdir));
  EXPECT_TRUE(fs::is_empty(base));

  // TMPDIR naming no existing folder, or none at all: /tmp.
  const std::string missing = (base / "nincs").string();
  // A null pointer makes the child unset TMPDIR, while the other value names a folder that was
  // never made.
  for (const char* tmpdir : {missing.c_str(), static_cast<const char*>(nullptr)}) {
    const std::string inTmp = ChildTempFolder(tmpdir);
    EXPECT_EQ(inTmp.rfind("/tmp/kovandor-", 0), 0u) << inTmp;
    EXPECT_FALSE(fs::exists(inTmp));
  }
  // The parent's own folder is not touched by a child's exit.
  EXPECT_TRUE(fs::is_directory(kv::GetTempFolder()));
}

TEST(TempFiles, UnusedNameSkipsTakenNamesAndCreatesTheFileExclusively) {
  const std::string folder = kv::GetTempFolder();
  // Clears the first four numbered names, which earlier calls in this process may have left, so
  // that the numbers expected below are predictable.
  for (int n = 0; n < 4; ++n) fs::remove(folder + "kvd" + std::to_string(n) + ".tmp");
  Put(folder + "kvd0.tmp", "x");
  Put(folder + "kvd1.tmp", "y");

  const std::string name = kv::GetUnusedTempName();
  EXPECT_EQ(name, folder + "kvd2.tmp");
  ASSERT_TRUE(fs::is_regular_file(name));
  EXPECT_EQ(fs::file_size(name), 0u);
  EXPECT_EQ(ModeOf(name), 0600u);
  // The name is taken now: the next call does not hand it out again.
  EXPECT_EQ(kv::GetUnusedTempName(), folder + "kvd3.tmp");

  // A planted link is never followed: its name is skipped and its target stays unmade.
  for (int n = 0; n < 4; ++n) fs::remove(folder + "kvd" + std::to_string(n) + ".tmp");
  const fs::path target = Scratch() / "planted";
  // The link dangles: a check that follows links would report kvd0.tmp as free, and creating the
  // file through it would make the target.
  fs::create_symlink(target, folder + "kvd0.tmp");
  EXPECT_EQ(kv::GetUnusedTempName(), folder + "kvd1.tmp");
  EXPECT_FALSE(fs::exists(target));
  fs::remove(folder + "kvd0.tmp");
  fs::remove(folder + "kvd1.tmp");
}

TEST(TempFiles, MakeTempFileNameGivesNewEmptyFiles) {
  const std::string folder = kv::GetTempFolder();
  // Both files exist at the same time, so the second call has to find a name other than the first.
  const std::string a = kv::MakeTempFileName(), b = kv::MakeTempFileName();
  EXPECT_NE(a, b);
  for (const auto& n : {a, b}) {
    EXPECT_EQ(n.rfind(folder + "kvd", 0), 0u) << n;
    EXPECT_EQ(n.substr(n.size() - 4), ".tmp");
    EXPECT_TRUE(fs::is_regular_file(n));
    EXPECT_EQ(ModeOf(n), 0600u);
    fs::remove(n);
  }
}

TEST(Folders, SettingsFolderFollowsXdgDataHome) {
  {
    // Each block ends by restoring the variables, so no setting leaks into the next one.
    EnvVar xdg("XDG_DATA_HOME", "/srv/adat");
    EXPECT_EQ(kv::SettingsFolder(), fs::path("/srv/adat/Kovandor"));
    EXPECT_EQ(kv::SettingsFolderText(), "/srv/adat/Kovandor/");
  }
  {
    EnvVar xdg("XDG_DATA_HOME", nullptr);
    EnvVar home("HOME", "/home/geodeta");
    EXPECT_EQ(kv::SettingsFolder(), fs::path("/home/geodeta/.local/share/Kovandor"));
  }
  {
    EnvVar xdg("XDG_DATA_HOME", "relativ/ut");  // not absolute: ignored
    EnvVar home("HOME", "/home/geodeta");
    EXPECT_EQ(kv::SettingsFolder(), fs::path("/home/geodeta/.local/share/Kovandor"));
  }
}

// The separator added is "/", once at most, and an empty path stays empty instead of turning into
// the root.
TEST(Folders, AddBackslash) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"/home/munka", "/home/munka/"}, {"/home/munka/", "/home/munka/"},
      {"/", "/"}, {"Munkaterület", "Munkaterület/"}, {"a/Ő", "a/Ő/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(kv::AddBackslash(in), out) << in;
}

TEST(Folders, ListAndFindFiles) {
  const fs::path root = Scratch();
  Put(root / "a.txt", "1");
  Put(root / "ÁRVÍZ.TXT", "2");
  Put(root / "b.kvkj", "3");
  Put(root / "sub" / "c.txt", "4");
  Put(root / "sub" / "deep" / "d.Txt", "5");
  Put(root / ".rejtett" / "e.txt", "6");
  fs::create_directory(root / "empty");
  fs::create_directory_symlink(root, root / "sub" / "loop");  // must not be followed

  std::vector<std::string> flat;
  kv::ListFilesRecursive(root, flat, false);
  std::sort(flat.begin(), flat.end());
  // The sort goes by bytes, so the accented name, which starts with 0xC3 in UTF-8, comes after the
  // plain letters.
  EXPECT_EQ(flat, (std::vector<std::string>{(root / "a.txt").string(), (root / "b.kvkj").string(),
                                            (root / "ÁRVÍZ.TXT").string()}));

  std::vector<std::string> all;
  kv::ListFilesRecursive(root, all, true);
  EXPECT_EQ(all.size(), 6u);  // every file, those under folders beginning with "." too
  EXPECT_NE(std::find(all.begin(), all.end(), (root / ".rejtett" / "e.txt").string()), all.end());

  std::vector<std::string> found{"kept"};  // the list is added to, not cleared
  kv::FindFilesRecursive(root, "*.txt", found);
  const std::string r = kv::AddBackslash(root.string());
  // This result is not sorted first, so the order counts: a folder's own files come before those
  // of its subfolders. The file under .rejtett matches the mask but is left out, unlike in
  // ListFilesRecursive.
  EXPECT_EQ(found, (std::vector<std::string>{"kept", r + "a.txt", r + "ÁRVÍZ.TXT", (root / "sub").string() + "/c.txt",
                                             (root / "sub" / "deep").string() + "/d.Txt"}));

  std::vector<std::string> accented;
  kv::FindFilesRecursive(root, "árvíz.*", accented);
  EXPECT_EQ(accented, (std::vector<std::string>{r + "ÁRVÍZ.TXT"}));
}

// Case is ignored for accented letters too, and "*.*" also accepts a name without a dot. An empty
// mask does not match "x".
TEST(Folders, MatchesMask) {
  const struct {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"jegyzet.kvkj", "*.kvkj", true},  {"JEGYZET.KVKJ", "*.kvkj", true},  {"jegyzet.kvkjx", "*.kvkj", false},
      {"a.kvth", "?.kvth", true},        {"ab.kvth", "?.kvth", false},      {"readme", "*.*", true},
      {"Őrház.mkt", "ő*.MKT", true},     {"ŐRHÁZ.mkt", "őrház.mkt", true}, {"aXbXc", "a*b*c", true},
      {"abc", "a*b*c*d", false},         {"", "*", true},                   {"x", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(kv::MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST(Files, GetFileSizeOf) {
  const fs::path root = Scratch();
  Put(root / "f.bin", std::string(1234, '\0'));
  EXPECT_EQ(kv::GetFileSizeOf(root / "f.bin"), 1234);
  EXPECT_THROW(kv::GetFileSizeOf(root / "nincs.bin"), kv::FileError);
  EXPECT_THROW(kv::GetFileSizeOf(root), kv::FileError);
}

TEST(Files, CompareAsIntegersSortsNumbersByValue) {
  std::vector<std::string> items{"10", "9", "x"};
  std::sort(items.begin(), items.end(),
            [](const std::string& a, const std::string& b) { return kv::CompareAsIntegers(a, b) < 0; });
  // By value x is 0, so the order is 0, 9, 10; as plain text "10" would come before "9".
  EXPECT_EQ(items, (std::vector<std::string>{"x", "9", "10"}));
  EXPECT_EQ(kv::CompareAsIntegers("-5", "0"), -1);
  // A leading "$" marks hexadecimal, so $10 equals 16.
  EXPECT_EQ(kv::CompareAsIntegers("$10", "16"), 0);
  EXPECT_EQ(kv::CompareAsIntegers("12a", "0"), 0);  // not a number counts as 0
  // 3000000000 is beyond a signed 32-bit integer, where it would wrap to a negative number and
  // rank below 2.
  EXPECT_EQ(kv::CompareAsIntegers("3000000000", "2"), 1);
}

TEST(System, ShellErrorTextsVersionAndPump) {
  std::string text = "előtte";
  // Code 1 has no text of its own, so the caller's string stays as it was.
  kv::ShellExecErrorText(1, text);
  EXPECT_EQ(text, "előtte");
  kv::ShellExecErrorText(2, text);
  EXPECT_EQ(text, "A megadott fájl nem található.");
  kv::ShellExecErrorText(3, text);
  EXPECT_EQ(text, "A megdott útvonal nem található.");
  kv::ShellExecErrorText(32, text);
  EXPECT_EQ(text, "A megadott dinamikus szerkesztésű könyvtár nem létezik.");

  EXPECT_GE(kv::GetWinVersion(), 8);

  kv::ScriptedUiPort port;
  // While the scope lives, PumpMessages goes to this port: its result follows quitting, and pumps
  // counts both calls.
  kv::UiPortScope scope(port);
  EXPECT_FALSE(kv::PumpMessages());
  port.quitting = true;
  EXPECT_TRUE(kv::PumpMessages());
  EXPECT_EQ(port.pumps, 2);
}

TEST(AtomicFile, WritesReplacesAndKeepsPermissions) {
  const fs::path root = Scratch();
  const fs::path file = root / "lista.kvkj";
  // The explicit length keeps the zero in the middle. The 15 bytes are 5 for "első", where ő takes
  // two, 1 for the zero, 8 for "tartalom" and 1 for the literal's own ending zero.
  kv::WriteFileAtomic(file, std::string("első\0tartalom", 15));
  EXPECT_EQ(kv::ReadFileBytes(file), std::string("első\0tartalom", 15));
  fs::permissions(file, fs::perms(0640));
  kv::WriteFileAtomic(file, "második");
  EXPECT_EQ(kv::ReadFileBytes(file), "második");
  // Replacing the file must carry over the mode set above, although the content is new.
  EXPECT_EQ(ModeOf(file), 0640u);
  kv::WriteFileAtomic(file, "");
  EXPECT_EQ(kv::ReadFileBytes(file), "");
  EXPECT_EQ(Names(root), std::vector<std::string>{"lista.kvkj"});
  EXPECT_THROW(kv::ReadFileBytes(root / "nincs"), kv::FileError);
  EXPECT_THROW(kv::ReadFileBytes(root), kv::FileError);
}

TEST(AtomicFile, AWriteThatFailsMidwayLeavesTheOldFileAndNoTemporary) {
  const fs::path root = Scratch();
  const fs::path file = root / "munka.kvmx";
  kv::WriteFileAtomic(file, "régi tartalom");

  // The disk "fills up" after 4096 bytes of a 1 MB save.
  struct sigaction ignore{}, oldAction{};
  // Going over the file size limit raises SIGXFSZ, which kills the process by default. Once it is
  // ignored, the write fails with an error that the writer can report.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &oldAction);
  rlimit oldLimit{};
  getrlimit(RLIMIT_FSIZE, &oldLimit);
  rlimit small = oldLimit;
  // Only the soft limit is lowered; the hard limit stays, so an ordinary user can raise it again
  // afterwards.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  std::string message;
  try {
    kv::WriteFileAtomic(file, std::string(1 << 20, 'x'));
  } catch (const kv::FileError& e) {
    message = e.what();
  }
  // Restored before the checks, because the limit applies to every file this process writes.
  setrlimit(RLIMIT_FSIZE, &oldLimit);
  sigaction(SIGXFSZ, &oldAction, nullptr);

  // If nothing was thrown, message is still empty and this check fails, so the missing error does
  // not go unnoticed.
  EXPECT_NE(message.find(file.string()), std::string::npos) << message;
  EXPECT_EQ(kv::ReadFileBytes(file), "régi tartalom");
  EXPECT_EQ(Names(root), std::vector<std::string>{"munka.kvmx"});
}

TEST(AtomicFile, TargetThatCannotBeReplacedFailsCleanly) {
  const fs::path root = Scratch();
  fs::create_directory(root / "mappa");
  // The folder is not empty, so the next checks can show that its content survives the refused
  // replacement.
  Put(root / "mappa" / "benne.txt", "marad");
  EXPECT_THROW(kv::WriteFileAtomic(root / "mappa", "adat"), kv::FileError);
  EXPECT_EQ(kv::ReadFileBytes(root / "mappa" / "benne.txt"), "marad");
  EXPECT_EQ(Names(root), std::vector<std::string>{"mappa"});
  EXPECT_THROW(kv::WriteFileAtomic(root / "nincs" / "f.txt", "adat"), kv::FileError);
  // The reason in the user's language, not the system's English.
  try {
    kv::WriteFileAtomic(root / "nincs" / "f.txt", "adat");
  } catch (const kv::FileError& e) {
    const std::string said = e.what();
    EXPECT_NE(said.find("(nincs ilyen fájl vagy mappa)"), std::string::npos) << said;
  }
}

TEST(ErrnoText, TheCommonFileErrorsInHungarian) {
  const struct {
    int err;
    const char* text;
  } cases[] = {{EACCES, "hozzáférés megtagadva"},
               {EROFS, "a fájlrendszer csak olvasható"},
               {ENOSPC, "nincs több szabad hely az eszközön"},
               {ENOENT, "nincs ilyen fájl vagy mappa"},
               {12345, "rendszerhiba (12345)"}};
  // An error number outside the table falls back to a general text that carries the number.
  for (const auto& c : cases) EXPECT_EQ(kv::ErrnoText(c.err), c.text) << c.err;
}

// A large file in pieces of any size, through several of the writer's chunks: the same bytes back.
TEST(AtomicFile, StreamedWriteAndPieceByPieceRead) {
  const fs::path root = Scratch();
  const fs::path file = root / "nagy.kvkj";
  std::string data;
  for (int i = 0; data.size() < (size_t(3) << 20); ++i) data += "pont " + std::to_string(i) + '\0';
  {
    kv::AtomicFileWriter w(file);
    // Piece sizes run 1, 8, 57, 400, 2801 and so on, up to 960800 here. The + 1 keeps n above zero
    // so the loop always advances, and substr shortens the last piece to what is left.
    for (size_t at = 0, n = 1; at < data.size(); at += n, n = n * 7 % 1500007 + 1)
      w.Write(std::string_view(data).substr(at, n));
    w.Commit();
  }
  kv::FileReader in(file);
  EXPECT_EQ(in.Size(), data.size());
  // One byte more than 64 KiB, so that reads do not line up with power-of-two boundaries.
  std::string back, piece(65537, '\0');
  while (size_t got = in.Read(piece.data(), piece.size())) back.append(piece, 0, got);
  EXPECT_EQ(back, data);
  // Reading again at the end keeps returning 0 and does not throw.
  EXPECT_EQ(in.Read(piece.data(), piece.size()), 0u);
  EXPECT_THROW(kv::FileReader(root / "nincs"), kv::FileError);
  // The braces are needed: with parentheses this statement would declare a new variable called
  // root instead of opening the folder.
  EXPECT_THROW(kv::FileReader{root}, kv::FileError);
}

}  // namespace
