#include "common/switchjournal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/atomicfile.h"
#include "common/errors.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHeader = "KVBK-VISSZAALLITAS 1\n";
constexpr size_t kMaxJournal = size_t(64) << 20;

// Names may hold any byte but NUL and "/": tabs, line ends and "%" are written as %XX.
std::string Escape(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F || c == '%') {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out;
}

bool Unescape(const std::string& s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return false;
    const auto hex = [](char c) {
      return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    const int h = hex(s[i + 1]), l = hex(s[i + 2]);
    if (h < 0 || l < 0) return false;
    out += char(h * 16 + l);
    i += 2;
  }
  return true;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

std::string CheckLine(const std::string& before) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "T\t%08lx\n",
                crc32(0, reinterpret_cast<const Bytef*>(before.data()), uInt(before.size())));
  return buf;
}

bool PlainName(const std::string& n) { return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos; }

void SyncDir(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

TSwitchTestHooks& SwitchTestHooks() {
  static TSwitchTestHooks hooks;
  return hooks;
}

int SwitchRename(int dirfd, const char* from, const char* to) {
  TSwitchTestHooks& h = SwitchTestHooks();
  const int n = ++h.renames;
  if (h.failRename == n) {
    errno = h.failErrno;
    return -1;
  }
  const int rc = ::renameat(dirfd, from, dirfd, to);
  if (rc == 0 && h.killAfterRename == n) ::raise(SIGKILL);
  return rc;
}

// ---------------------------------------------------------------------------------------------

TSwitchJournal::~TSwitchJournal() {
  if (fd_ >= 0) ::close(fd_);
}

void TSwitchJournal::Append(const std::string& text) {
  const std::string check = CheckLine(written_ + text);
  const std::string out = text + check;
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::write(fd_, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw FileError("Nem sikerült a visszaállítás naplójának írása: " + file_.string() + " (" +
                      ErrnoText(n < 0 ? errno : ENOSPC) + ")");
    done += size_t(n);
  }
  if (::fsync(fd_) != 0)
    throw FileError("Nem sikerült a visszaállítás naplójának írása: " + file_.string() + " (" + ErrnoText(errno) + ")");
  written_ += out;
}

void TSwitchJournal::Begin(const fs::path& folder, const TSwitchPlan& plan) {
  // Held by a lock while the run lives, so a later one tells it from a journal a kill left. One
  // that a run clearing journals took before it was locked, found empty and removed, is made anew.
  for (int attempt = 0; attempt < 10 && fd_ < 0; ++attempt) {
    std::string pattern = (folder / (std::string(kSwitchJournalPrefix) + "XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
      throw FileError("Nem hozható létre a visszaállítás naplója: " + pattern + " (" + ErrnoText(errno) + ")");
    struct stat a{}, b{};
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &a) == 0 && ::stat(pattern.c_str(), &b) == 0 &&
        a.st_ino == b.st_ino && a.st_dev == b.st_dev) {
      fd_ = fd;
      file_ = pattern;
    } else {
      ::close(fd);
    }
  }
  if (fd_ < 0) throw FileError("Nem hozható létre a visszaállítás naplója: " + folder.string());
  std::string text = kHeader;
  for (const std::string& o : plan.owners) text += "M\t" + Escape(o) + "\n";
  for (const TSwitchFolder& d : plan.dirs) text += std::string("D\t") + (d.made ? "1" : "0") + "\t" + Escape(d.path.native()) + "\n";
  for (const TSwitchFile& f : plan.files)
    text += "F\t" + std::to_string(f.dir) + "\t" + f.kind + "\t" + Escape(f.name) + "\t" + Escape(f.temp) + "\t" +
            Escape(f.old) + "\n";
  try {
    Append(text);
  } catch (...) {
    Remove();
    throw;
  }
  SyncDir(folder);  // the journal's name is on the disk before anything it covers changes
}

void TSwitchJournal::MarkSwitching() { Append("S\n"); }
void TSwitchJournal::MarkDone() { Append("K\n"); }

void TSwitchJournal::Remove() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(file_.c_str());
  SyncDir(file_.parent_path());
}

// ---------------------------------------------------------------------------------------------

bool ReadSwitchJournal(const fs::path& file, TSwitchPlan& plan) {
  plan = {};
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && size_t(st.st_size) <= kMaxJournal) {
    text.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::pread(fd, text.data() + done, text.size() - done, off_t(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    text.resize(done);
  }
  ::close(fd);
  if (!text.starts_with(kHeader)) return false;
  // Lines count only up to the last check sum that holds: what follows it was being written.
  int section = 0;  // 0 the plan, 1 after it, 2 switching, 3 done
  std::vector<std::string> pending;
  bool whole = false;
  for (size_t pos = std::strlen(kHeader); pos < text.size();) {
    const size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) break;
    const std::string line = text.substr(pos, nl - pos);
    if (line.starts_with("T\t")) {
      if (CheckLine(text.substr(0, pos)) != line + "\n") break;
      for (const std::string& l : pending) {
        const std::vector<std::string> f = Split(l);
        if (section == 0) {
          std::string a, b, c;
          if (f[0] == "M" && f.size() == 2 && Unescape(f[1], a)) {
            plan.owners.push_back(a);
          } else if (f[0] == "D" && f.size() == 3 && Unescape(f[2], a) && (f[1] == "0" || f[1] == "1")) {
            const fs::path p(a);
            // Only folders inside the journal's own.
            if (p.is_absolute()) return false;
            for (const fs::path& part : p)
              if (part == "..") return false;
            plan.dirs.push_back({p, f[1] == "1"});
          } else if (f[0] == "F" && f.size() == 6 && f[2].size() == 1 && Unescape(f[3], a) && Unescape(f[4], b) &&
                     Unescape(f[5], c)) {
            TSwitchFile sf;
            char* end = nullptr;
            const unsigned long dir = std::strtoul(f[1].c_str(), &end, 10);
            if (f[1].empty() || *end || dir >= plan.dirs.size()) return false;
            sf.dir = dir;
            sf.kind = f[2][0];
            sf.name = a, sf.temp = b, sf.old = c;
            if (!PlainName(sf.name)) return false;
            if (sf.kind == 'R' && !(IsSiblingTempName(sf.temp) && IsSiblingTempName(sf.old))) return false;
            if (sf.kind == 'N' && !(IsSiblingTempName(sf.temp) && sf.old.empty())) return false;
            if (sf.kind == 'D' && !(sf.temp.empty() && sf.old.empty())) return false;
            if (sf.kind != 'R' && sf.kind != 'N' && sf.kind != 'D') return false;
            plan.files.push_back(std::move(sf));
          } else {
            return false;
          }
        } else if (l == "S") {
          plan.switching = true;
        } else if (l == "K") {
          plan.done = true;
        }
      }
      pending.clear();
      if (section == 0) whole = true;
      ++section;
    } else {
      pending.push_back(line);
    }
    pos = nl + 1;
  }
  return whole;
}

std::vector<fs::path> ListSwitchJournals(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string n = it->path().filename().string();
    if (n.starts_with(kSwitchJournalPrefix) && n.size() == std::strlen(kSwitchJournalPrefix) + 6)
      out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

namespace {

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The plan's folder "." (the journal's own), where the workspaces' .mkt files lie.
bool IsTop(const fs::path& p) {
  for (const fs::path& part : p)
    if (part != "." && !part.empty()) return false;
  return true;
}

// The workspace folder of owner may be a link (the program opens, saves and restores through
// it) when the workspace is there: its .mkt in place, or aside under the plan's name for it.
bool OwnerFolderMayBeLink(int baseFd, const std::string& owner, const TSwitchPlan& plan) {
  const std::string mkt = owner + ".mkt";
  const auto regular = [&](const std::string& n) {
    struct stat st{};
    return !n.empty() && ::fstatat(baseFd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
  };
  if (regular(mkt)) return true;
  for (const TSwitchFile& f : plan.files)
    if (f.name == mkt && f.dir < plan.dirs.size() && IsTop(plan.dirs[f.dir].path) && regular(f.old)) return true;
  return false;
}

struct DirFds {
  std::vector<int> fds;
  std::vector<int> errs;  // why a folder could not be opened
  ~DirFds() {
    for (int fd : fds)
      if (fd >= 0) ::close(fd);
  }
};

void OpenDirs(const fs::path& base, const TSwitchPlan& plan, DirFds& d) {
  const Fd baseFd(::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (const TSwitchFolder& f : plan.dirs) {
    errno = 0;
    // Without a journal's folder the plan names the folders as the extraction opened them.
    const int fd = base.empty()     ? ::open(f.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                   : baseFd.fd < 0 ? -1
                                   : OpenPlanFolder(baseFd.fd, f.path, plan);
    d.fds.push_back(fd);
    d.errs.push_back(fd < 0 ? (baseFd.fd < 0 ? ENOENT : errno) : 0);
  }
}

}  // namespace

int OpenPlanFolder(int baseFd, const fs::path& rel, const TSwitchPlan& plan) {
  int cur = ::fcntl(baseFd, F_DUPFD_CLOEXEC, 0);
  bool first = true;
  for (const fs::path& part : rel) {
    if (cur < 0) return -1;
    const std::string c = part.native();
    if (c.empty() || c == ".") continue;
    if (c == ".." || c == "/") {
      ::close(cur);
      errno = EXDEV;
      return -1;
    }
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW;
    if (first) {
      // Every folder of a plan lies in one of its workspaces.
      if (std::find(plan.owners.begin(), plan.owners.end(), c) == plan.owners.end()) {
        ::close(cur);
        errno = EXDEV;
        return -1;
      }
      if (OwnerFolderMayBeLink(cur, c, plan)) flags &= ~O_NOFOLLOW;
      first = false;
    }
    const int next = ::openat(cur, c.c_str(), flags);
    const int err = errno;
    ::close(cur);
    cur = next;
    errno = err;
  }
  return cur;
}

std::string SwitchFoldersRefusal(const fs::path& base, const TSwitchPlan& plan) {
  DirFds d;
  OpenDirs(base, plan, d);
  for (size_t i = 0; i < plan.dirs.size(); ++i) {
    const int err = d.errs[i];
    // A folder that is not there holds nothing (a made one not made yet, or one removed).
    if (d.fds[i] >= 0 || err == ENOENT) continue;
    const std::string shown = plan.dirs[i].path.string();
    if (err == ELOOP || err == ENOTDIR)
      return "a(z) " + shown + " mappa útján hivatkozás (link) vagy fájl áll, és a napló azon át nem követhető";
    if (err == EXDEV) return "a(z) " + shown + " mappa nem a napló munkaterületeinek egyikében van";
    return "a(z) " + shown + " mappa nem nyitható meg (" + std::strerror(err) + ")";
  }
  return {};
}

std::vector<std::string> RollBackSwitch(const fs::path& base, const TSwitchPlan& plan) {
  std::vector<std::string> notBack;
  DirFds d;
  OpenDirs(base, plan, d);
  // Whether something went aside under a name: a name that is not there (or could never be)
  // holds nothing, and the file it was chosen for never left its place.
  const auto there = [](int dirfd, const std::string& n, int& err) {
    struct stat st{};
    if (::fstatat(dirfd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return true;
    err = errno;
    return !(err == ENOENT || err == ENAMETOOLONG);
  };
  for (size_t i = plan.files.size(); i-- > 0;) {
    const TSwitchFile& f = plan.files[i];
    const int dirfd = d.fds[f.dir];
    const std::string shown = (plan.dirs[f.dir].path / f.name).string();
    const std::string aside = shown + " (" + (plan.dirs[f.dir].path / f.old).string() + ")";
    if (dirfd < 0) {
      // A folder that is not there holds nothing to put back; one that cannot be opened may hold
      // a replaced file that went aside once the switch began.
      if (f.kind == 'R' && plan.switching && d.errs[f.dir] != ENOENT) notBack.push_back(aside);
      continue;
    }
    switch (f.kind) {
      case 'R': {
        // Before the switch nothing went aside. After it began, the replaced file waits under
        // its other name once it went: back over whatever stands in its place (the new file, or
        // nothing).
        int err = 0;
        if (plan.switching && there(dirfd, f.old, err)) {
          if (err != 0 || ::renameat(dirfd, f.old.c_str(), dirfd, f.name.c_str()) != 0) {
            notBack.push_back(aside);
            continue;
          }
        }
        ::unlinkat(dirfd, f.temp.c_str(), 0);
        break;
      }
      case 'N':
        // Still under its temporary name, or renamed in once the switch began.
        if (::unlinkat(dirfd, f.temp.c_str(), 0) != 0 && errno == ENOENT && plan.switching)
          ::unlinkat(dirfd, f.name.c_str(), 0);
        break;
      case 'D':
        ::unlinkat(dirfd, f.name.c_str(), 0);
        break;
    }
  }
  for (size_t i = 0; i < d.fds.size(); ++i)
    if (d.fds[i] >= 0) ::fsync(d.fds[i]);
  // The folders made for the run, the deepest first; one that holds anything else stays. Each
  // is removed from its parent as the plan resolves it, never through a link.
  std::vector<size_t> made;
  for (size_t i = 0; i < plan.dirs.size(); ++i)
    if (plan.dirs[i].made && !IsTop(plan.dirs[i].path)) made.push_back(i);
  std::sort(made.begin(), made.end(), [&](size_t a, size_t b) { return plan.dirs[a].path < plan.dirs[b].path; });
  const Fd baseFd(::open(base.empty() ? "." : base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (auto it = made.rbegin(); it != made.rend() && baseFd.fd >= 0; ++it) {
    if (base.empty()) {
      ::rmdir(plan.dirs[*it].path.c_str());
      continue;
    }
    const fs::path p = plan.dirs[*it].path.lexically_normal();
    fs::path rel = p.filename().empty() ? p.parent_path() : p;
    const Fd parent(OpenPlanFolder(baseFd.fd, rel.parent_path(), plan));
    if (parent.fd >= 0 && ::unlinkat(parent.fd, rel.filename().c_str(), AT_REMOVEDIR) == 0) ::fsync(parent.fd);
  }
  return notBack;
}

void FinishSwitch(const fs::path& base, const TSwitchPlan& plan) {
  DirFds d;
  OpenDirs(base, plan, d);
  for (const TSwitchFile& f : plan.files) {
    const int dirfd = d.fds[f.dir];
    if (dirfd < 0) continue;
    if (!f.old.empty()) ::unlinkat(dirfd, f.old.c_str(), 0);
    if (!f.temp.empty()) ::unlinkat(dirfd, f.temp.c_str(), 0);
  }
  for (int fd : d.fds)
    if (fd >= 0) ::fsync(fd);
}

}  // namespace kv
