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
#include <set>
#include <utility>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/errors.h"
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

void RemoveTempsIn(const fs::path& folder, std::vector<fs::path>& removed, int depth) {
  if (depth > 64) return;
  for (const fs::directory_entry& e : Entries(folder)) {
    std::error_code ec;
    const fs::file_status st = e.symlink_status(ec);
    if (ec) continue;
    if (fs::is_directory(st)) {
      RemoveTempsIn(e.path(), removed, depth + 1);
    } else if (fs::is_regular_file(st) && IsSiblingTempName(e.path().filename().string())) {
      if (::unlink(e.path().c_str()) == 0) removed.push_back(e.path());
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
    throw FileError("A munkaterület zárolása nem sikerült: " + file.string() + " (" + std::strerror(err) + ")");
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return false;
    throw FileError("A munkaterület zárolása nem sikerült: " + file.string() + " (" + std::strerror(err) + ")");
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

std::vector<fs::path> RemoveStaleTempFiles(const fs::path& projects, const std::string& name) {
  std::vector<fs::path> removed;
  if (!WorkspaceNameRefusal(name).empty()) return removed;
  // The .mkt's own, beside the folder: ".<name>.mkt.<hex>.tmp" and nothing of another workspace.
  const std::string mktPrefix = "." + name + ".mkt.";
  for (const fs::directory_entry& e : Entries(projects)) {
    const std::string f = e.path().filename().string();
    if (!f.starts_with(mktPrefix) || !IsSiblingTempName(f) || f.size() != mktPrefix.size() + 12 + 4) continue;
    std::error_code ec;
    if (fs::is_regular_file(e.symlink_status(ec)) && ::unlink(e.path().c_str()) == 0) removed.push_back(e.path());
  }
  const fs::path folder = projects / name;
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(folder, ec)) || fs::is_directory(fs::status(folder, ec)))
    RemoveTempsIn(folder, removed, 0);
  return removed;
}

TPrivateFolder::TPrivateFolder(const fs::path& parent, const std::string& prefix) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data()))
      throw FileError("Nem hozható létre munkakönyvtár: " + pattern + " (" + std::strerror(errno) + ")");
    const int fd = ::open(buf.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A run clearing away stale folders may hold this one for a moment and then remove it: the
    // lock is waited for, and a folder that is gone meanwhile is made anew.
    struct stat a{}, b{};
    if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &a) == 0 && ::stat(buf.data(), &b) == 0 &&
        a.st_ino == b.st_ino && a.st_dev == b.st_dev) {
      path_ = buf.data();
      fd_ = fd;
      return;
    }
    if (fd >= 0) ::close(fd);
  }
  throw FileError("Nem hozható létre munkakönyvtár: " + (parent / prefix).string());
}

TPrivateFolder::~TPrivateFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
  if (fd_ >= 0) ::close(fd_);
}

int RemoveStalePrivateFolders(const fs::path& parent, const std::string& prefix, const std::string& fileName) {
  int removed = 0;
  for (const fs::directory_entry& e : Entries(parent)) {
    const std::string f = e.path().filename().string();
    if (!f.starts_with(prefix) || !IsMkdtempSuffix(std::string_view(f).substr(prefix.size()))) continue;
    std::error_code ec;
    if (!fs::is_directory(e.symlink_status(ec))) continue;
    const int fd = ::open(e.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // Only the user's own: a folder of that name made by someone else is none of ours.
    struct stat st{};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);  // another's, or a run is using it
      continue;
    }
    const std::string tempPrefix = "." + fileName + ".";
    bool ours = true;
    const std::vector<fs::directory_entry> inside = Entries(e.path());
    for (const fs::directory_entry& i : inside) {
      const std::string n = i.path().filename().string();
      std::error_code e2;
      const bool named = fileName.empty() || n == fileName ||
                         (n.starts_with(tempPrefix) && IsSiblingTempName(n) && n.size() == tempPrefix.size() + 12 + 4);
      if (!named || !fs::is_regular_file(i.symlink_status(e2))) {
        ours = false;
        break;
      }
    }
    if (ours) {
      for (const fs::directory_entry& i : inside) ::unlink(i.path().c_str());
      if (::rmdir(e.path().c_str()) == 0) ++removed;
    }
    ::close(fd);
  }
  return removed;
}

int RemoveStaleBackupFolders(const fs::path& folder) {
  return folder.empty() ? 0 : RemoveStalePrivateFolders(folder, kBackupWorkPrefix, "");
}

namespace {

constexpr const char* kRecordPrefix = "mentes-";

}  // namespace

TBackupRecord::TBackupRecord(const fs::path& settings, const fs::path& folder) {
  const fs::path records = settings / kBackupRecordsFolder;
  std::error_code ec;
  fs::create_directories(settings, ec);
  if (::mkdir(records.c_str(), 0700) != 0 && errno != EEXIST) return;
  const std::string text = folder.native() + "\n";
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::string pattern = (records / (std::string(kRecordPrefix) + "XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return;
    // A start clearing records may take this one before it is locked, find it empty and remove
    // it: the lock is waited for, and a record gone meanwhile is made anew.
    struct stat a{}, b{};
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &a) == 0 && ::stat(pattern.c_str(), &b) == 0 &&
        a.st_ino == b.st_ino && a.st_dev == b.st_dev) {
      if (::write(fd, text.data(), text.size()) != ssize_t(text.size())) {
        ::unlink(pattern.c_str());
        ::close(fd);
        return;
      }
      file_ = pattern;
      fd_ = fd;
      return;
    }
    ::close(fd);
  }
}

TBackupRecord::~TBackupRecord() {
  if (fd_ < 0) return;
  ::unlink(file_.c_str());
  ::close(fd_);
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
    bool done = true;  // an empty record is one whose backup ended before it was written
    if (!text.empty() && text.back() == '\n') {
      text.pop_back();
      std::error_code ec;
      const fs::path folder(text);
      if (folder.is_absolute() && fs::is_directory(folder, ec))
        removed += RemoveStaleBackupFolders(folder);
      else if (folder.is_absolute())
        done = false;  // not there now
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

std::vector<std::string> RestoreWorkspaceBackup(TZLBArchive& z, const fs::path& projects,
                                                const std::function<bool(int64_t, int64_t)>& progress) {
  z.ExtractWithPath = true;
  z.VerifyFileCRC = true;
  BackupWorkspaceNames(z);
  struct Restore {
    TZLBArchive& z;
    std::function<bool(int64_t, int64_t)> was;
    ~Restore() { z.OnExtractStep = std::move(was); }
  } restore{z, z.OnExtractStep};
  z.OnExtractStep = progress;
  try {
    z.ExtractAll(projects.string());
  } catch (const Cancelled&) {
    throw Cancelled("A visszaállítás megszakítva: a munkaterület fájljai nem változtak.");
  } catch (const std::exception& e) {
    std::string text = e.what();
    if (text.find("A kibontás elmaradt") == std::string::npos && text.find("A visszaállítás elmaradt") == std::string::npos)
      text += "\nA visszaállítás elmaradt: a munkaterület fájljai nem változtak.";
    throw FormatError(text);
  }
  std::vector<std::string> list;
  z.GetFileList(list);
  return list;
}

}  // namespace kv
