// KVKill name...: for each argument in order, every process of the user (real uid equal to
// ours) whose executable has that file name, or that whole path, is killed at once. Names are
// compared after upper-casing a-z only. Each process is held by a pidfd before it is checked,
// so a process id reused in between is never hit. Failures are silent; the exit code is 0.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The description and the version, kept in the program file.
extern "C" __attribute__((used, section(".kvversion"))) const char kVersionInfo[] =
    "FileDescription=" KV_KILL_DESCRIPTION "\0FileVersion=" KV_KILL_VERSION;

std::string UpperAscii(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

int PidfdOpen(pid_t pid) { return int(syscall(SYS_pidfd_open, pid, 0)); }
int PidfdKill(int fd) { return int(syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0)); }

// The real user id of the process, -1 when it cannot be read.
long RealUid(const std::string& proc) {
  std::ifstream in(proc + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("Uid:", 0) == 0) return std::strtol(line.c_str() + 4, nullptr, 10);
  return -1;
}

std::string Executable(const std::string& proc) {
  char buf[4096];
  const ssize_t n = readlink((proc + "/exe").c_str(), buf, sizeof buf);
  if (n <= 0 || size_t(n) >= sizeof buf) return {};
  std::string exe(buf, size_t(n));
  const std::string deleted = " (deleted)";
  if (exe.size() > deleted.size() && exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
    exe.resize(exe.size() - deleted.size());
  return exe;
}

bool Matches(const std::string& exe, const std::string& wanted) {
  if (exe.empty()) return false;
  const std::string name = exe.substr(exe.rfind('/') + 1);
  return UpperAscii(name) == wanted || UpperAscii(exe) == wanted;
}

void ProcessKiller(const std::string& argument) {
  const std::string wanted = UpperAscii(argument);
  DIR* dir = opendir("/proc");
  if (!dir) return;
  const pid_t self = getpid();
  while (dirent* d = readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(d->d_name, &end, 10);
    if (pid <= 0 || *end || pid == self) continue;  // our own process stays to do the rest
    const int fd = PidfdOpen(pid_t(pid));
    if (fd < 0) continue;
    const std::string proc = "/proc/" + std::to_string(pid);
    if (RealUid(proc) == long(getuid()) && Matches(Executable(proc), wanted)) PidfdKill(fd);
    close(fd);
  }
  closedir(dir);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) ProcessKiller(argv[i]);
  return 0;
}
