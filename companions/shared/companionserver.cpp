#include "shared/companionserver.h"

#include <QMessageBox>
#include <QSocketNotifier>

#include <cstring>

namespace kv {

CompanionServer::CompanionServer(QWidget* window, const std::string& windowClass)
    : QObject(window), window_(window) {
  if (!listener_.Listen(windowClass)) return;
  notifier_ = new QSocketNotifier(listener_.Fd(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Incoming(); });
}

void CompanionServer::Incoming() {
  for (const std::string& command : listener_.TakeCommands()) {
    if (!window_) return;
    Apply(window_, command);
  }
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
