// Helpers of the widget tests: act on the modal window a call is about to open.
#pragma once

#include <QApplication>
#include <QPointer>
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

// Watches for a modal window of type T (the list window stays modal underneath while its entry
// dialog is open) and runs action on it once; the watch ends with the scope of its handle.
class Watch {
 public:
  explicit Watch(QTimer* t) : t_(t) {}
  Watch(Watch&& o) noexcept : t_(o.t_) { o.t_ = nullptr; }
  ~Watch() { delete t_.data(); }

 private:
  QPointer<QTimer> t_;
};

template <class T>
[[nodiscard]] Watch WhenShown(std::function<void(T*)> action) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
      timer->stop();
      timer->deleteLater();
      action(w);
    }
  });
  timer->start();
  return Watch(timer);
}

}  // namespace kvtest
