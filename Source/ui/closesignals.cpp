/*
 * Carries close signals out of the signal handler and into ordinary code on the event loop. The
 * constructor opens the socket pair, watches its reading end and only then installs the handlers;
 * the destructor undoes this in reverse. The descriptors and previous handlers are file globals
 * because a plain C handler receives nothing but the signal number.
 */
#include "ui/closesignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kv {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
int g_fds[2] = {-1, -1};  // [0] the handler writes, [1] the event loop reads
struct sigaction g_previous[3];

extern "C" void OnCloseSignal(int sig) {
  // The handler may interrupt code between a failed call and its look at errno, so write must not
  // leave its own value there.
  const int saved = errno;
  const unsigned char c = static_cast<unsigned char>(sig);
  // A full socket already holds signals enough to close the program: nothing is lost.
  [[maybe_unused]] const ssize_t n = ::write(g_fds[0], &c, 1);
  errno = saved;
}

}  // namespace

TCloseSignals::TCloseSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  // A second instance would overwrite the shared descriptors and save our own handler as the
  // previous one.
  if (g_fds[0] >= 0) throw std::logic_error("TCloseSignals: már telepítve");
  // Non-blocking at both ends: the handler can't hang in write, and Read's loop ends once the
  // socket is empty.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0)
    throw std::runtime_error("A jelzések fogadása nem indítható: " + std::string(std::strerror(errno)));
  notifier_ = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Read(); });
  for (size_t i = 0; i < std::size(kSignals); ++i) {
    struct sigaction sa {};
    sa.sa_handler = OnCloseSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(kSignals[i], &sa, &g_previous[i]);
  }
}

TCloseSignals::~TCloseSignals() {
  // Handlers go back first, so none can write to a descriptor closed below.
  for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
  delete notifier_;
  ::close(g_fds[0]);
  ::close(g_fds[1]);
  g_fds[0] = g_fds[1] = -1;
}

void TCloseSignals::Read() {
  unsigned char buf[16];
  for (;;) {
    const ssize_t n = ::read(g_fds[1], buf, sizeof buf);
    if (n <= 0) break;
    for (ssize_t i = 0; i < n; ++i)
      if (onSignal_) onSignal_(buf[i]);
  }
}

void ExitWithSignalStatus(int sig) {
  std::signal(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  // A blocked signal would stay pending and raise would return without ending the process.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(sig);
  // SIGTERM, 15, would give status 143.
  std::_Exit(128 + sig);  // a signal whose default action does not end the process
}

}  // namespace kv
