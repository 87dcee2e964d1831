#include "common/workspacefiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <utility>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/errors.h"
#include "common/gama_debug.h"
#include "common/switchjournal.h"
#include "common/vsstring.h"
#include "common/zlbarchive.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxNameChars = 100;

// The characters mkdtemp puts in place of "XXXXXX".
bool IsMkdtempSuffix(std::string_view s) {
  if (s.size() != 6) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

// The entries of a folder, without following links; empty when it cannot be read.
std::vector<fs::directory_entry> Entries(const fs::path& folder) {
  std::vector<fs::directory_entry> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.push_back(*it);
  return out;
}

void TempsIn(const fs::path& folder, std::vector<fs::path>& found, int depth) {
  if (depth > 64) return;
  for (const fs::directory_entry& e : Entries(folder)) {
    std::error_code ec;
    const fs::file_status st = e.symlink_status(ec);
    if (ec) continue;
    if (fs::is_directory(st)) {
      TempsIn(e.path(), found, depth + 1);
    } else if (fs::is_regular_file(st) && IsSiblingTempName(e.path().filename().string())) {
      found.push_back(e.path());
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The lock.

TWorkspaceLock::TWorkspaceLock(TWorkspaceLock&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), file_(std::move(o.file_)) {}

TWorkspaceLock& TWorkspaceLock::operator=(TWorkspaceLock&& o) noexcept {
  if (this != &o) {
    Release();
    fd_ = std::exchange(o.fd_, -1);
    file_ = std::move(o.file_);
  }
  return *this;
}

bool TWorkspaceLock::Acquire(const fs::path& file) {
  Release();
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    const int err = errno;
    // Something else has the lock file's name, most likely the folder of a workspace whose name
    // ends in ".lock" (made before such names were refused).
    struct stat st{};
    if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      throw FileError("A munkaterület nem zárolható, mert a zárolófájlja helyén " +
                      std::string(S_ISDIR(st.st_mode) ? "egy mappa" : "egy nem közönséges fájl") + " áll: " +
                      file.string() + "\nEz valószínűleg egy „" + file.filename().string() +
                      "” nevű munkaterületé. A munkaterületek neve nem végződhet így: .lock; nevezze át azt a "
                      "munkaterületet (a mappáját és a .mkt fájlját), majd próbálja újra.");
    throw FileError("A munkaterület zárolása nem sikerült: " + file.string() + " (" + ErrnoText(err) + ")");
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return false;
    throw FileError("A munkaterület zárolása nem sikerült: " + file.string() + " (" + ErrnoText(err) + ")");
  }
  fd_ = fd;
  file_ = file;
  return true;
}

void TWorkspaceLock::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  file_.clear();
}

fs::path WorkspaceLockFile(const fs::path& projects, const std::string& name) { return projects / (name + ".lock"); }

std::string WorkspaceHeldMessage(const std::string& name) {
  return "A(z) " + name + " munkaterület már meg van nyitva egy másik Kovandor ablakban.";
}

std::string WorkspaceNameRefusal(std::string_view name) {
  if (name.empty()) return "Adjon nevet a munkaterületnek!";
  size_t chars = 0;
  for (size_t pos = 0; pos < name.size();) {
    const char32_t cp = Utf8Next(name, pos);
    ++chars;
    if (cp < 0x20 || cp == 0x7F || std::u32string_view(U"/\\:*?\"<>|").find(cp) != std::u32string_view::npos)
      return "A munkaterület neve nem tartalmazhat vezérlőkaraktert, sem a következő jelek egyikét:\n"
             "/ \\ : * ? \" < > |";
    if (cp == 0xFFFD || UnicodeToCp1250(cp) < 0)
      return "A munkaterület neve csak olyan betűket tartalmazhat, amelyeket a magyar (1250-es) kódlap ismer.";
  }
  if (name.find("..") != std::string_view::npos) return "A munkaterület neve nem tartalmazhat két egymást követő pontot (..).";
  if (name == "." || name.back() == '.' || name.back() == ' ')
    return "A munkaterület neve nem végződhet pontra vagy szóközre.";
  if (chars > kMaxNameChars) return "A munkaterület neve legfeljebb " + std::to_string(kMaxNameChars) + " karakter lehet.";
  return {};
}

std::string WorkspaceNewNameRefusal(std::string_view name) {
  if (std::string why = WorkspaceNameRefusal(name); !why.empty()) return why;
  // Beside <name>.mkt and <name>/ the workspaces folder holds the program's own <name>.lock, the
  // backups <name>.kvbk and their work folders: a workspace named like one of them would take
  // another's place (the folder of "W.lock" where W's lock goes).
  const auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
  };
  const std::string low = lower(name);
  for (const char* suffix : kWorkspaceOwnSuffixes)
    if (low.ends_with(suffix))
      return std::string("A munkaterület neve nem végződhet így: ") + suffix +
             "\nEzekre végződnek a Kovandor saját fájljai a munkaterületek mellett (.mkt, .lock, .kvbk), és egy "
             "ilyen nevű munkaterület egy másikéval ütközne.";
  if (low.starts_with(kBackupWorkPrefix))
    return std::string("A munkaterület neve nem kezdődhet így: ") + kBackupWorkPrefix +
           "\nÍgy kezdődnek a Kovandor biztonsági mentéseinek munkamappái.";
  return {};
}

// ---------------------------------------------------------------------------------------------
// What killed runs left behind.

std::vector<fs::path> WaitingTempFiles(const fs::path& projects, const std::string& name) {
  std::vector<fs::path> found;
  if (!WorkspaceNameRefusal(name).empty()) return found;
  // The .mkt's own, beside the folder: ".<name>.mkt.<hex>.tmp" and nothing of another workspace.
  const std::string mktPrefix = "." + name + ".mkt.";
  for (const fs::directory_entry& e : Entries(projects)) {
    const std::string f = e.path().filename().string();
    if (!f.starts_with(mktPrefix) || !IsSiblingTempName(f) || f.size() != mktPrefix.size() + 12 + 4) continue;
    std::error_code ec;
    if (fs::is_regular_file(e.symlink_status(ec))) found.push_back(e.path());
  }
  const fs::path folder = projects / name;
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(folder, ec)) || fs::is_directory(fs::status(folder, ec)))
    TempsIn(folder, found, 0);
  return found;
}

std::vector<fs::path> RemoveStaleTempFiles(const fs::path& projects, const std::string& name) {
  std::vector<fs::path> removed;
  for (const fs::path& f : WaitingTempFiles(projects, name))
    if (::unlink(f.c_str()) == 0) removed.push_back(f);
  return removed;
}

std::vector<fs::path> KeepWaitingFiles(const std::vector<fs::path>& files) {
  std::vector<fs::path> kept;
  for (const fs::path& f : files) {
    // ".<name>.<12 digits>.tmp" -> "<name>.megmaradt-<12 digits>", cut to fit as the temporary
    // name was.
    const std::string n = f.filename().string();
    if (!IsSiblingTempName(n)) continue;
    const std::string digits = n.substr(n.size() - 16, 12);
    std::string inner = n.substr(1, n.size() - 1 - 17);
    const std::string tail = ".megmaradt-" + digits;
    if (inner.size() + tail.size() > 255) {
      size_t cut = 255 - tail.size();
      while (cut > 0 && (static_cast<unsigned char>(inner[cut]) & 0xC0) == 0x80) --cut;
      inner.resize(cut);
    }
    const fs::path to = f.parent_path() / (inner + tail);
    struct stat st{};
    if (::lstat(to.c_str(), &st) == 0 || ::rename(f.c_str(), to.c_str()) != 0) continue;
    kept.push_back(to);
  }
  return kept;
}

namespace {

constexpr const char* kRecordPrefix = "mentes-";

// The characters of a private folder's name after kBackupWorkPrefix, as mkdtemp takes them.
std::string RandomSuffix() {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string s(6, 'x');
  for (char& c : s) c = kChars[rng() % (sizeof kChars - 1)];
  return s;
}

// truncate: the text replaces a shorter or longer one; without, it extends the one there, so a
// kill on the way never leaves the record without what it said before.
bool WriteRecord(int fd, const std::string& text, bool truncate) {
  if (truncate && ::ftruncate(fd, 0) != 0) return false;
  return ::pwrite(fd, text.data(), text.size(), 0) == ssize_t(text.size());
}

// Removes folder when it holds nothing but what a backup of archiveName writes there; with
// dev and ino (not both 0) only when it is that very folder. False, with the reason, when it
// stays for a reason the user should hear of; true when it went or was none of ours.
bool RemoveBackupFolder(const fs::path& folder, const std::string& archiveName, uint64_t dev, uint64_t ino,
                        std::string& why) {
  struct stat st{};
  if (::lstat(folder.c_str(), &st) != 0) return true;  // never made, or gone
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return true;
  if (dev == 0 && ino == 0) {
    // Killed between making it and recording it: nothing had been written in it yet.
    ::rmdir(folder.c_str());
    return true;
  }
  if (uint64_t(st.st_dev) != dev || uint64_t(st.st_ino) != ino) return true;  // another folder of that name
  const std::string tempPrefix = "." + archiveName + ".";
  const std::vector<fs::directory_entry> inside = Entries(folder);
  for (const fs::directory_entry& i : inside) {
    const std::string n = i.path().filename().string();
    std::error_code ec;
    const bool named = n == archiveName ||
                       (n.starts_with(tempPrefix) && IsSiblingTempName(n) && n.size() == tempPrefix.size() + 12 + 4);
    if (!named || !fs::is_regular_file(i.symlink_status(ec))) {
      why = n;
      return false;
    }
  }
  for (const fs::directory_entry& i : inside) ::unlink(i.path().c_str());
  if (::rmdir(folder.c_str()) != 0) {
    why = ErrnoText(errno);
    return false;
  }
  return true;
}

}  // namespace

TBackupWork::TBackupWork(const fs::path& settings, const fs::path& target) {
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  archiveName_ = target.filename().string();
  // The record first, held by its lock: a start clearing records may take it before it is
  // locked, find it empty and remove it, so the lock is waited for and a record gone meanwhile
  // is made anew.
  const fs::path records = settings / kBackupRecordsFolder;
  std::error_code ec;
  fs::create_directories(settings, ec);
  if (::mkdir(records.c_str(), 0700) == 0 || errno == EEXIST) {
    for (int attempt = 0; attempt < 10 && recordFd_ < 0; ++attempt) {
      std::string pattern = (records / (std::string(kRecordPrefix) + "XXXXXX")).string();
      const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
      if (fd < 0) break;
      struct stat a{}, b{};
      if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &a) == 0 && ::stat(pattern.c_str(), &b) == 0 &&
          a.st_ino == b.st_ino && a.st_dev == b.st_dev) {
        recordFd_ = fd;
        record_ = pattern;
      } else {
        ::close(fd);
      }
    }
  }
  // The folder's name is in the record before the folder is there, and its identity after.
  for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
    const fs::path folder = fs::absolute(parent, ec) / (std::string(kBackupWorkPrefix) + RandomSuffix());
    if (recordFd_ >= 0 && !WriteRecord(recordFd_, folder.native() + "\n" + archiveName_ + "\n", true)) {
      ::unlink(record_.c_str());
      ::close(recordFd_);
      recordFd_ = -1;
    }
    if (::mkdir(folder.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;  // someone's own folder of that name
      const int err = errno;
      Cleanup();
      throw FileError("Nem hozható létre munkakönyvtár: " + folder.string() + " (" + ErrnoText(err) + ")");
    }
    path_ = folder;
    struct stat st{};
    if (::lstat(folder.c_str(), &st) == 0) {
      dev_ = uint64_t(st.st_dev);
      ino_ = uint64_t(st.st_ino);
      if (recordFd_ >= 0)
        WriteRecord(recordFd_, folder.native() + "\n" + archiveName_ + "\n" + std::to_string(dev_) + " " +
                                   std::to_string(ino_) + "\n",
                    false);
    }
  }
  if (path_.empty()) {
    Cleanup();
    throw FileError("Nem hozható létre munkakönyvtár: " + (parent / kBackupWorkPrefix).string());
  }
}

TBackupWork::~TBackupWork() { Cleanup(); }

void TBackupWork::Cleanup() {
  std::string why;
  if (!path_.empty() && !RemoveBackupFolder(path_, archiveName_, dev_, ino_, why))
    DebugLog("A biztonsági mentés munkamappája megmaradt: " + path_.string() + " (" + why + ")");
  path_.clear();
  if (recordFd_ >= 0) {
    ::unlink(record_.c_str());
    ::close(recordFd_);
    recordFd_ = -1;
  }
}

int ClearKilledBackups(const fs::path& settings) {
  int removed = 0;
  for (const fs::directory_entry& e : Entries(settings / kBackupRecordsFolder)) {
    const std::string f = e.path().filename().string();
    if (!f.starts_with(kRecordPrefix) || !IsMkdtempSuffix(std::string_view(f).substr(std::strlen(kRecordPrefix))))
      continue;
    const int fd = ::open(e.path().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st{}, now{};
    // A backup under way holds its record; one that is gone meanwhile is none to clear.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::stat(e.path().c_str(), &now) != 0 || now.st_ino != st.st_ino) {
      ::close(fd);
      continue;
    }
    std::string text(size_t(std::min<off_t>(st.st_size, 1 << 16)), '\0');
    const ssize_t got = ::pread(fd, text.data(), text.size(), 0);
    text.resize(got > 0 ? size_t(got) : 0);
    // "<folder>\n<archive name>\n" and, once the folder was made, "<dev> <ino>\n". An empty or
    // cut record is one whose backup ended or was killed before it named a folder.
    std::vector<std::string> lines;
    for (size_t pos = 0, nl; (nl = text.find('\n', pos)) != std::string::npos; pos = nl + 1)
      lines.push_back(text.substr(pos, nl - pos));
    bool done = true;
    const fs::path folder = lines.size() >= 2 ? fs::path(lines[0]) : fs::path();
    const std::string archiveName = lines.size() >= 2 ? lines[1] : std::string();
    const std::string dirName = folder.filename().string();
    if (folder.is_absolute() && dirName.starts_with(kBackupWorkPrefix) &&
        IsMkdtempSuffix(std::string_view(dirName).substr(std::strlen(kBackupWorkPrefix))) &&
        !archiveName.empty() && archiveName.find('/') == std::string::npos) {
      std::error_code ec;
      if (!fs::is_directory(folder.parent_path(), ec)) {
        done = false;  // not there now
      } else {
        unsigned long long dev = 0, ino = 0;
        if (lines.size() >= 3 && std::sscanf(lines[2].c_str(), "%llu %llu", &dev, &ino) != 2) dev = ino = 0;
        std::string why;
        const bool existed = fs::exists(fs::symlink_status(folder, ec));
        if (!RemoveBackupFolder(folder, archiveName, dev, ino, why))
          DebugLog("Egy megszakadt biztonsági mentés munkamappája megmarad, mert más is van benne: " +
                   folder.string() + " (" + why + ")");
        else if (existed && !fs::exists(fs::symlink_status(folder, ec)))
          ++removed;
      }
    }
    if (done) ::unlink(e.path().c_str());
    ::close(fd);
  }
  return removed;
}

// ---------------------------------------------------------------------------------------------
// Restore.

std::vector<std::string> BackupWorkspaceNames(const TZLBArchive& z) {
  const int count = z.GetCount();
  std::vector<fs::path> rel(static_cast<size_t>(count));
  std::vector<std::string> names;
  std::set<std::string> known;
  for (int i = 0; i < count; ++i) {
    TZLBEntry e;
    z.GetEntry(i, e);
    rel[size_t(i)] = ZLBEntryTarget(e, true);  // throws for a name that would leave the folder
    const fs::path& r = rel[size_t(i)];
    if (std::next(r.begin()) != r.end()) continue;
    // A workspace is named by its .mkt file, as the program writes it.
    const std::string file = r.string();
    if (file.size() > 4 && file.ends_with(".mkt")) {
      const std::string stem = file.substr(0, file.size() - 4);
      if (WorkspaceNewNameRefusal(stem).empty() && known.insert(stem).second) names.push_back(stem);
    }
  }
  if (names.empty())
    throw FormatError("A fájl nem munkaterület biztonsági mentése: nincs benne munkaterület (.mkt) fájl.\n"
                      "A visszaállítás elmaradt, semmi sem változott.");
  for (int i = 0; i < count; ++i) {
    const fs::path& r = rel[size_t(i)];
    const std::string first = r.begin()->string();
    const bool top = std::next(r.begin()) == r.end();
    const bool belongs = top ? first.ends_with(".mkt") && known.count(first.substr(0, first.size() - 4)) > 0
                             : known.count(first) > 0;
    if (!belongs) {
      TZLBEntry e;
      z.GetEntry(i, e);
      throw FormatError("A biztonsági mentés olyan bejegyzést tartalmaz, amely nem a benne mentett munkaterület "
                        "fájlja: " + e.Path + e.Name + "\nA visszaállítás elmaradt, semmi sem változott.");
    }
  }
  return names;
}

bool TWorkspaceLocks::Acquire(const fs::path& projects, const std::vector<std::string>& names, std::string& held) {
  projects_ = projects;
  names_ = names;
  locks_.clear();
  locks_.resize(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (!locks_[i].Acquire(WorkspaceLockFile(projects, names[i]))) {
      held = names[i];
      for (size_t k = 0; k < i; ++k) {
        std::error_code ec;
        if (!fs::exists(projects / (names[k] + ".mkt"), ec)) fs::remove(locks_[k].File(), ec);
        locks_[k].Release();
      }
      locks_.clear();
      return false;
    }
  }
  return true;
}

TWorkspaceLocks::~TWorkspaceLocks() {
  std::error_code ec;
  for (size_t i = 0; i < locks_.size(); ++i)
    if (locks_[i].Held() && !fs::exists(projects_ / (names_[i] + ".mkt"), ec)) fs::remove(locks_[i].File(), ec);
}

namespace {

std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

}  // namespace

namespace {

// The workspaces of projects: the stems of its .mkt files, and of the .mkt files aside under a
// temporary name.
std::vector<std::string> WorkspacesIn(const fs::path& projects) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : Entries(projects)) {
    std::string f = e.path().filename().string();
    std::error_code ec;
    if (!fs::is_regular_file(e.symlink_status(ec))) continue;
    if (IsSiblingTempName(f)) f = f.substr(1, f.size() - 1 - 17);
    if (f.size() > 4 && f.ends_with(".mkt") && WorkspaceNameRefusal(f.substr(0, f.size() - 4)).empty())
      names.insert(f.substr(0, f.size() - 4));
  }
  return {names.begin(), names.end()};
}

}  // namespace

TRestoreRecovery RecoverInterruptedRestores(const fs::path& projects, const std::vector<std::string>& held, bool all) {
  TRestoreRecovery out;
  const std::set<std::string> mine(held.begin(), held.end());
  const auto block = [&](const std::vector<std::string>& names, const std::string& why) {
    out.problems.push_back(why);
    for (const std::string& n : names)
      if (std::find(out.blocked.begin(), out.blocked.end(), n) == out.blocked.end()) out.blocked.push_back(n);
  };
  std::vector<std::string> unfollowable;  // "<journal> (<why>)"
  const auto cannotFollow = [&](const fs::path& file, const std::string& why) {
    out.unfollowable.push_back(file);
    unfollowable.push_back(file.filename().string() + " (" + why + ")");
  };
  for (const fs::path& file : ListSwitchJournals(projects)) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      const int err = errno;
      if (err != ENOENT)
        cannotFollow(file, err == ELOOP ? "hivatkozás (link)" : "nem olvasható: " + std::string(std::strerror(err)));
      continue;
    }
    struct Close {
      int fd;
      ~Close() { ::close(fd); }
    } closeFd{fd};
    struct stat st{}, now{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      cannotFollow(file, "nem közönséges fájl");
      continue;
    }
    // A restore under way holds its journal (and the locks of its workspaces).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) continue;
    TSwitchPlan plan;
    if (::stat(file.c_str(), &now) != 0 || now.st_ino != st.st_ino) continue;  // resolved meanwhile
    if (st.st_uid != ::geteuid()) {
      cannotFollow(file, "egy másik felhasználóé");
      continue;
    }
    if (!ReadSwitchJournal(file, plan)) {
      // Cut while its plan was written (before any file was touched), or damaged since: the
      // two cannot be told apart.
      cannotFollow(file, st.st_size == 0 ? "üres" : "sérült vagy csonka");
      continue;
    }
    if (const std::string why = SwitchFoldersRefusal(projects, plan); !why.empty()) {
      cannotFollow(file, why);
      continue;
    }
    if (!all && std::none_of(plan.owners.begin(), plan.owners.end(),
                             [&](const std::string& o) { return mine.count(o) > 0; }))
      continue;
    // Nobody may open or restore one of its workspaces meanwhile.
    std::vector<std::string> others;
    for (const std::string& o : plan.owners)
      if (!mine.count(o) && WorkspaceNameRefusal(o).empty()) others.push_back(o);
    TWorkspaceLocks locks;
    std::string busy;
    try {
      if (!locks.Acquire(projects, others, busy)) {
        block(plan.owners, "A(z) " + JoinNames(plan.owners) +
                               " munkaterület egy megszakadt visszaállítása most nem zárható le, mert a(z) " + busy +
                               " munkaterület meg van nyitva egy másik Kovandor ablakban. Zárja be, majd próbálja "
                               "újra; addig a fájljai változatlanok maradnak.");
        continue;
      }
    } catch (const std::exception& e) {
      block(plan.owners, e.what());
      continue;
    }
    if (plan.done) {
      FinishSwitch(projects, plan);
      out.said.push_back("Egy megszakadt visszaállítás befejeződött: a(z) " + JoinNames(plan.owners) +
                         " munkaterület fájljai a biztonsági mentésből valók.");
      DebugLog("Megszakadt visszaállítás befejezve: " + file.string());
    } else {
      const std::vector<std::string> notBack = RollBackSwitch(projects, plan);
      if (!notBack.empty()) {
        std::string why = "A(z) " + JoinNames(plan.owners) +
                          " munkaterület egy megszakadt visszaállítása nem vonható vissza: a következő fájlok régi "
                          "változata nem került vissza a helyére (zárójelben a név, amelyen megvan):";
        for (const std::string& n : notBack) why += "\n" + n;
        block(plan.owners, why);
        continue;
      }
      out.said.push_back("Egy megszakadt visszaállítás visszavonva: a(z) " + JoinNames(plan.owners) +
                         " munkaterület fájljai a visszaállítás előtti állapotukban vannak.");
      DebugLog("Megszakadt visszaállítás visszavonva: " + file.string());
    }
    ::unlink(file.c_str());
    const int dfd = ::open(projects.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      ::fsync(dfd);
      ::close(dfd);
    }
  }
  if (out.unfollowable.empty()) return out;
  // Whose restore it was cannot be read: any temporary file of any workspace may be the only
  // copy of one of its files. Those workspaces wait; once none holds one, the journals are
  // worth nothing and go.
  bool anyWaiting = false;
  for (const std::string& w : WorkspacesIn(projects)) {
    std::vector<fs::path> files = WaitingTempFiles(projects, w);
    if (files.empty()) continue;
    anyWaiting = true;
    if (all || mine.count(w)) out.waiting.emplace_back(w, std::move(files));
  }
  // One being opened whose .mkt is aside and that has no other.
  for (const std::string& w : held)
    if (std::none_of(out.waiting.begin(), out.waiting.end(), [&](const auto& p) { return p.first == w; }))
      if (std::vector<fs::path> files = WaitingTempFiles(projects, w); !files.empty()) {
        anyWaiting = true;
        out.waiting.emplace_back(w, std::move(files));
      }
  if (!anyWaiting) {
    for (const fs::path& f : out.unfollowable) {
      ::unlink(f.c_str());
      DebugLog("Egy megszakadt visszaállítás követhetetlen naplója törölve (nincs várakozó ideiglenes fájl): " +
               f.string());
    }
    out.unfollowable.clear();
    return out;
  }
  for (const auto& [w, files] : out.waiting) {
    std::string why = "A(z) " + w + " munkaterületet egy megszakadt visszaállítás érintheti, de a naplója nem követhető:";
    for (const std::string& u : unfollowable) why += "\n" + (projects / u).string();
    why += "\nA munkaterület következő fájljai ideiglenes néven várakoznak; köztük lehetnek a fájljainak egyetlen "
           "példányai, ezért egyik sem törlődik:";
    for (const fs::path& f : files) why += "\n" + f.lexically_relative(projects).string();
    why += "\nÁllítsa vissza újra a munkaterületet a biztonsági mentéséből (Munkaterület > Visszaállítás..., vagy a "
           "KVBK Manager): a várakozó fájlok ekkor „.megmaradt-…” végű néven megmaradnak, és a munkaterület újra "
           "megnyitható.";
    block({w}, why);
  }
  return out;
}

std::vector<std::string> RestoreWorkspaceBackup(TZLBArchive& z, const fs::path& projects,
                                                const std::function<bool(int64_t, int64_t)>& progress,
                                                std::vector<fs::path>* kept) {
  z.ExtractWithPath = true;
  z.VerifyFileCRC = true;
  const std::vector<std::string> names = BackupWorkspaceNames(z);
  // A restore of these workspaces killed before is put right first: its temporary files hold
  // the other halves of their files. One that waits for a journal that cannot be followed is
  // restored all the same, keeping what waited in it.
  const TRestoreRecovery before = RecoverInterruptedRestores(projects, names, false);
  // The problems of the waiting ones come last, one each.
  if (const size_t hard = before.problems.size() - before.waiting.size(); hard > 0) {
    std::string text;
    for (size_t i = 0; i < hard; ++i) text += before.problems[i] + "\n";
    throw FileError(text + "A visszaállítás elmaradt: a munkaterület fájljai nem változtak.");
  }
  struct Restore {
    TZLBArchive& z;
    std::function<bool(int64_t, int64_t)> was;
    ~Restore() {
      z.OnExtractStep = std::move(was);
      z.JournalFolder.clear();
      z.JournalOwners.clear();
    }
  } restore{z, z.OnExtractStep};
  z.OnExtractStep = progress;
  z.JournalFolder = projects;
  z.JournalOwners = names;
  try {
    z.ExtractAll(projects.string());
  } catch (const Cancelled&) {
    throw Cancelled("A visszaállítás megszakítva: a munkaterület fájljai nem változtak.");
  } catch (const std::exception& e) {
    std::string text = e.what();
    if (const size_t at = text.find("A kibontás elmaradt, de"); at != std::string::npos)
      text.replace(at, std::strlen("A kibontás elmaradt"), "A visszaállítás elmaradt");
    if (text.find("A kibontás elmaradt") == std::string::npos && text.find("A visszaállítás elmaradt") == std::string::npos)
      text += "\nA visszaállítás elmaradt: a munkaterület fájljai nem változtak.";
    throw FormatError(text);
  }
  if (!before.waiting.empty()) {
    for (const auto& [w, files] : before.waiting) {
      const std::vector<fs::path> k = KeepWaitingFiles(files);
      if (kept) kept->insert(kept->end(), k.begin(), k.end());
      DebugLog("A(z) " + w + " munkaterület visszaállítása után " + std::to_string(k.size()) +
               " várakozó ideiglenes fájl saját nevet kapott.");
    }
    // A journal that nothing waits for now goes.
    RecoverInterruptedRestores(projects, names, false);
  }
  std::vector<std::string> list;
  z.GetFileList(list);
  return list;
}

}  // namespace kv
