// A companion program's side of the local socket: the window answers the main program's
// "RAISE" (restored, raised and activated as far as the desktop allows) and "CLOSE" (closed as
// by its close box, so it saves what it saves there). Connections are read as their bytes
// arrive, never waited for: a command acts once its whole line is in, a sender that has not sent
// one within kCompanionReadTimeoutMs is dropped, and no sender holds up the window or another.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "common/companionlink.h"

class QSocketNotifier;

namespace kv {

class CompanionServer : public QObject {
  Q_OBJECT
 public:
  // Listens under windowClass for window; the server lives as long as the window.
  CompanionServer(QWidget* window, const std::string& windowClass);
  ~CompanionServer() override;
  bool Listening() const { return listener_.Listening(); }
  const std::string& SocketPath() const { return listener_.Path(); }

  // What a command does to the window; unknown words are ignored.
  static void Apply(QWidget* window, const std::string& command);
  // Connections accepted and not yet over.
  int PendingConnections() const { return int(pending_.size()); }
  // At most this many senders are read at a time; one more is turned away at once.
  static constexpr int kMaxPending = 32;

 private:
  struct Pending;
  void Incoming();
  void Readable(Pending* p);
  void Drop(Pending* p);

  QPointer<QWidget> window_;
  TCompanionListener listener_;
  QSocketNotifier* notifier_ = nullptr;
  std::vector<std::unique_ptr<Pending>> pending_;
};

// The start check of the companions the main program starts: the first argument must be
// exactly "-Kovandor". Otherwise the box "Ez a program csak a Kovandorből indítható!" (caption
// "Hiba", warning icon, no owner) is shown and false returned; the program then ends with 0.
bool StartedByKovandor(int argc, char** argv);

}  // namespace kv
