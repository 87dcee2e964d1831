/*
 * Carries short text commands between programs of one user over a Unix stream socket. Both sides
 * derive the same path from the window class: the sender connects, writes one line and closes,
 * while the listener binds there, accepts without blocking and hands each descriptor to a
 * connection object that gathers the line. Connecting and closing without a byte serves as the
 * test for a running copy.
 */
#include "common/companionlink.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace kv {

namespace {

// A folder that belongs to the user and that no one else may enter.
bool PrivateFolder(const std::string& dir) {
  // lstat does not follow links, so a symbolic link fails the directory test even when it leads to
  // a private folder.
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

std::string RuntimeFolder() {
  // A variable that is unset, empty or names a folder others may enter falls through to the one
  // under /tmp.
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg && PrivateFolder(xdg)) return xdg;
  const std::string dir = "/tmp/kovandor-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);  // an existing one is checked below
  return PrivateFolder(dir) ? dir : std::string();
}

bool Address(const std::string& path, sockaddr_un& addr) {
  addr = sockaddr_un{};
  // The path and its closing zero must both fit in sun_path. A longer path is refused, not cut,
  // since a cut one would name another socket. The empty path from a missing folder ends here too.
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Whether someone accepts connections on the socket file at path.
bool Answers(const sockaddr_un& addr) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

}  // namespace

std::string CompanionSocketPath(const std::string& windowClass) {
  const std::string dir = RuntimeFolder();
  if (dir.empty()) return {};
  return dir + "/" + windowClass + ".sock";
}

bool SendCompanionCommand(const std::string& windowClass, const std::string& command) {
  sockaddr_un addr;
  if (!Address(CompanionSocketPath(windowClass), addr)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (ok && !command.empty()) {
    const std::string line = command + "\n";
    // MSG_NOSIGNAL turns a peer that has already closed into an error return instead of a SIGPIPE
    // that would end the program. Success means the whole line was handed to the socket, not that
    // the command was carried out.
    ok = send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  }
  close(fd);
  return ok;
}

bool CompanionRunning(const std::string& windowClass) { return SendCompanionCommand(windowClass, ""); }

TCompanionListener::~TCompanionListener() { Stop(); }

bool TCompanionListener::Listen(const std::string& windowClass) {
  Stop();
  const std::string path = CompanionSocketPath(windowClass);
  sockaddr_un addr;
  if (!Address(path, addr)) return false;
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    // Only a socket that refuses connections is removed; bind would fail while its file still
    // exists.
    if (!S_ISSOCK(st.st_mode) || Answers(addr)) return false;  // a running copy, or not ours to remove
    unlink(path.c_str());
  }
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // The second lstat records which file bind made, for Stop to compare.
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, SOMAXCONN) != 0 ||
      lstat(path.c_str(), &st) != 0) {
    close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  dev_ = st.st_dev;
  ino_ = st.st_ino;
  return true;
}

void TCompanionListener::Stop() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  struct stat st {};
  // Device and inode are compared because another copy may have put its own socket at the same
  // path since; that one must stay.
  if (lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) unlink(path_.c_str());
  path_.clear();
}

int TCompanionListener::Accept() {
  if (fd_ < 0) return -1;
  for (;;) {
    const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (c < 0 && errno == EINTR) continue;
    return c;  // -1 with EAGAIN: nobody else waits
  }
}

namespace {
constexpr size_t kMaxCommand = 256;
}  // namespace

TCompanionConnection::TCompanionConnection(int fd) : fd_(fd) {
  if (fd_ >= 0) fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
}

TCompanionConnection::~TCompanionConnection() {
  if (fd_ >= 0) close(fd_);
}

bool TCompanionConnection::Feed(std::string& command) {
  command.clear();
  if (fd_ < 0) return true;
  char buf[64];
  for (;;) {
    // Reads on until a line end, a close or an empty socket. Partial input stays in line_ between
    // calls, so a command may arrive in several pieces.
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;  // the rest is still coming
    if (n <= 0) return true;  // closed before a whole line, or failed: nothing
    line_.append(buf, size_t(n));
    // Only the first line counts; bytes after it are dropped.
    if (const size_t end = line_.find('\n'); end != std::string::npos) {
      std::string line = line_.substr(0, end);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      for (char& c : line) c = char(std::toupper(static_cast<unsigned char>(c)));
      command = std::move(line);
      return true;
    }
    // Checked after each read of up to 64 bytes, so line_ stops growing at 320 bytes at the
    // latest.
    if (line_.size() > kMaxCommand) return true;  // no command is this long
  }
}

}  // namespace kv
