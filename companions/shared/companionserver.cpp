#include "shared/companionserver.h"

#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace kv {

CompanionServer::CompanionServer(QWidget* window, const std::string& windowClass)
    : QObject(window), window_(window) {
  if (!listener_.Listen(windowClass)) return;
  notifier_ = new QSocketNotifier(listener_.Fd(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Incoming(); });
}

struct CompanionServer::Pending {
  TCompanionConnection connection;
  QSocketNotifier* notifier = nullptr;
  QTimer* timer = nullptr;
  explicit Pending(int fd) : connection(fd) {}
};

CompanionServer::~CompanionServer() {
  // Each notifier goes before the descriptor it watches is closed.
  for (const auto& p : pending_) {
    delete p->notifier;
    delete p->timer;
  }
  pending_.clear();
}

void CompanionServer::Incoming() {
  for (int fd; (fd = listener_.Accept()) >= 0;) {
    if (int(pending_.size()) >= kMaxPending) {
      ::close(fd);  // too many senders at once: this one is turned away
      continue;
    }
    auto p = std::make_unique<Pending>(fd);
    Pending* raw = p.get();
    raw->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(raw->notifier, &QSocketNotifier::activated, this, [this, raw] { Readable(raw); });
    raw->timer = new QTimer(this);
    raw->timer->setSingleShot(true);
    connect(raw->timer, &QTimer::timeout, this, [this, raw] { Drop(raw); });
    raw->timer->start(kCompanionReadTimeoutMs);
    pending_.push_back(std::move(p));
  }
}

void CompanionServer::Readable(Pending* p) {
  std::string command;
  if (!p->connection.Feed(command)) return;  // more is coming
  Drop(p);
  if (!command.empty() && window_) Apply(window_, command);
}

void CompanionServer::Drop(Pending* p) {
  const auto it = std::find_if(pending_.begin(), pending_.end(), [p](const auto& q) { return q.get() == p; });
  if (it == pending_.end()) return;
  // The notifier goes before its descriptor is closed; both Qt objects are deleted later, as a
  // signal of one of them may be what got here.
  p->notifier->setEnabled(false);
  p->notifier->deleteLater();
  p->timer->stop();
  p->timer->deleteLater();
  pending_.erase(it);
}

void CompanionServer::Apply(QWidget* window, const std::string& command) {
  if (command == kCompanionRaise) {
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
  } else if (command == kCompanionClose) {
    window->close();
  }
}

bool StartedByKovandor(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "-Kovandor") == 0) return true;
  QMessageBox box(QMessageBox::Warning, "Hiba", "Ez a program csak a Kovandorből indítható!", QMessageBox::Ok);
  box.exec();
  return false;
}

}  // namespace kv
