// The signals that ask a desktop program to end: SIGTERM (logout, shutdown, `kill`), SIGHUP (the
// session or terminal gone) and SIGINT (Ctrl+C). Each is taken in by a handler that only writes
// its number into a socket pair; the event loop reads it there and calls the program's own close,
// so the program ends as through "Kilépés", with what the close saves saved.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace kv {

class TCloseSignals : public QObject {
 public:
  // Installs the handlers; onSignal(sig) runs from the event loop, once for every signal that
  // arrives. One instance at a time.
  explicit TCloseSignals(std::function<void(int sig)> onSignal, QObject* parent = nullptr);
  // Puts the handlers that were there before back.
  ~TCloseSignals() override;
  TCloseSignals(const TCloseSignals&) = delete;
  TCloseSignals& operator=(const TCloseSignals&) = delete;

 private:
  void Read();
  std::function<void(int)> onSignal_;
  QSocketNotifier* notifier_ = nullptr;
};

// Ends the process the way sig itself would (its default action), so the parent sees that the
// program ended on that signal. Everything to keep must be saved before.
[[noreturn]] void ExitWithSignalStatus(int sig);

}  // namespace kv
