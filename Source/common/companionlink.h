// The line between the main program and its companion programs (calculator, read-out): each
// companion listens on a local socket named after its main window class, in a folder that only
// the user can reach; the main program finds a running one there and sends it one command line.
#pragma once

#include <string>
#include <vector>

namespace kv {

// The two commands a companion answers.
inline constexpr const char* kCompanionRaise = "RAISE";  // restore, raise and activate the window
inline constexpr const char* kCompanionClose = "CLOSE";  // close as by the close box

// <runtime folder>/<windowClass>.sock; the folder is $XDG_RUNTIME_DIR, else /tmp/kovandor-<uid>
// (made with mode 0700 and used only when it belongs to the user and no one else may enter).
// Empty when no safe folder exists.
std::string CompanionSocketPath(const std::string& windowClass);

// Sends one command line to a running companion; false when none listens. An empty command
// only probes.
bool SendCompanionCommand(const std::string& windowClass, const std::string& command);
bool CompanionRunning(const std::string& windowClass);

// The companion's side: listens on the socket of its window class. A socket left behind by a
// companion that ended without removing it (nobody answers there) is removed first; one that
// answers belongs to a running copy and is left alone.
class TCompanionListener {
 public:
  TCompanionListener() = default;
  ~TCompanionListener();
  TCompanionListener(const TCompanionListener&) = delete;
  TCompanionListener& operator=(const TCompanionListener&) = delete;

  // False when no private folder exists, another copy listens, or the socket cannot be made.
  bool Listen(const std::string& windowClass);
  void Stop();  // closes the socket and removes its file (only while it is still ours)
  bool Listening() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  // The listening descriptor (non-blocking); readable when a sender connects.
  int Fd() const { return fd_; }
  // The next waiting connection, non-blocking, for a TCompanionConnection; -1 when none waits.
  int Accept();

 private:
  int fd_ = -1;
  std::string path_;
  unsigned long long dev_ = 0, ino_ = 0;  // the socket file this listener made
};

// One sender's connection, read without ever waiting: the listener's owner watches Fd() and
// calls Feed whenever it is readable, and gives a connection that has not finished within
// kCompanionReadTimeoutMs up (a silent or dripping sender holds nothing up but itself).
inline constexpr int kCompanionReadTimeoutMs = 1000;
class TCompanionConnection {
 public:
  explicit TCompanionConnection(int fd);  // takes the descriptor over
  ~TCompanionConnection();
  TCompanionConnection(const TCompanionConnection&) = delete;
  TCompanionConnection& operator=(const TCompanionConnection&) = delete;
  int Fd() const { return fd_; }
  // Takes what has arrived. True once the connection is over: command then holds the line sent
  // (upper-cased, without its line end and trailing blanks) when a whole line came, and is empty
  // when the sender closed before its line end (a probe), sent more than a command's length
  // without one, or the connection failed. False while the line is still coming.
  bool Feed(std::string& command);

 private:
  int fd_ = -1;
  std::string line_;
};

}  // namespace kv
