// Helpers of the widget tests: act on the modal window a call is about to open.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace kvtest {

// Runs action on the first modal window that opens (polling the event loop), so a test can
// answer a box or dialog that a call shows with exec().
inline void WhenModal(std::function<void(QWidget*)> action) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (QWidget* w = QApplication::activeModalWidget(); w && w->isVisible()) {
      timer->stop();
      timer->deleteLater();
      action(w);
    }
  });
  timer->start();
}

}  // namespace kvtest
