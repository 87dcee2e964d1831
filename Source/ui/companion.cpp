#include "ui/companion.h"

#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "common/uiport.h"

namespace kv {

namespace fs = std::filesystem;

const TCompanion kCalculator{"kvcalc", "TfrmKovandorCalc", "A Számológép nincs telepítve!"};
const TCompanion kKiolvas{"kvkiolvas", "TfrmKVKiolvas", "A PSION/GeoCode kiolvasó program nincs telepítve!"};

namespace {

// A folder that belongs to the user and that no one else may enter.
bool PrivateFolder(const std::string& dir) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

std::string RuntimeFolder() {
  if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg && PrivateFolder(xdg)) return xdg;
  const std::string dir = "/tmp/kovandor-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);  // an existing one is checked below
  return PrivateFolder(dir) ? dir : std::string();
}

}  // namespace

std::string CompanionSocketPath(const std::string& windowClass) {
  const std::string dir = RuntimeFolder();
  if (dir.empty()) return {};
  return dir + "/" + windowClass + ".sock";
}

bool SendCompanionCommand(const std::string& windowClass, const std::string& command) {
  const std::string path = CompanionSocketPath(windowClass);
  sockaddr_un addr{};
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (ok && !command.empty()) {
    const std::string line = command + "\n";
    ok = send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size());
  }
  close(fd);
  return ok;
}

bool CompanionRunning(const std::string& windowClass) { return SendCompanionCommand(windowClass, ""); }

void StartOrRaiseCompanion(const TCompanion& c, const std::string& programFolder,
                           const std::vector<std::string>& args) {
  const fs::path file = fs::path(programFolder) / c.file;
  std::error_code ec;
  if (!fs::exists(file, ec)) {
    MsgError(c.missing);
    return;
  }
  if (SendCompanionCommand(c.windowClass, "RAISE")) return;
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  QProcess::startDetached(QString::fromStdString(file.string()), list);
}

}  // namespace kv
