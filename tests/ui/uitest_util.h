// Helpers of the widget tests: answer the modal windows a call under test opens, and never let
// one wait forever.
//
//   auto box = kvtest::WhenModal<QMessageBox>([](QMessageBox* b) { b->accept(); });
//   w.DoSomething();  // shows the box with exec(); the answer runs inside its modal loop
//
// An answer runs once, on the first modal window that fits it (in the order the answers were
// made), however long the call takes to open it. While any answer or ModalGuard lives, a modal
// window that no answer expects fails the test and is closed, so the call returns. An answer
// whose window never opened fails the test, naming that window, when its handle ends.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <list>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace kvtest {

namespace detail {

// The one watch over modal windows of the test program: a timer polls the active modal window
// while anybody holds the watch. Answers run as queued calls, so one answer may open a nested
// window that another answer handles inside it.
class ModalHub : public QObject {
 public:
  static ModalHub& Get() {
    static ModalHub* hub = new ModalHub;  // lives as long as the program; its timer runs only while held
    return *hub;
  }

  void Hold() {
    if (holders_++ == 0) timer_.start();
  }
  void Release() {
    if (--holders_ == 0) timer_.stop();
  }

  int Add(std::string what, std::function<bool(QWidget*)> fits, std::function<void(QWidget*)> action) {
    pending_.push_back({++lastId_, std::move(what), std::move(fits), std::move(action), false});
    return lastId_;
  }
  // Ends an answer; true when it had found its window.
  bool Remove(int id, std::string* what) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if (it->id != id) continue;
      const bool answered = it->answered;
      if (what) *what = it->what;
      pending_.erase(it);
      return answered;
    }
    return false;
  }
  bool Answered(int id) const {
    for (const Answer& a : pending_)
      if (a.id == id) return a.answered;
    return false;
  }

  static std::string Describe(QWidget* w) {
    std::string s = w->metaObject()->className();
    if (!w->objectName().isEmpty()) s += " \"" + w->objectName().toStdString() + "\"";
    if (!w->windowTitle().isEmpty()) s += " titled \"" + w->windowTitle().toStdString() + "\"";
    if (auto* box = qobject_cast<QMessageBox*>(w)) s += " saying \"" + box->text().toStdString() + "\"";
    return s;
  }

 private:
  struct Answer {
    int id;
    std::string what;
    std::function<bool(QWidget*)> fits;
    std::function<void(QWidget*)> action;
    bool answered;
  };
  struct Claim {
    QPointer<QWidget> window;
    bool unexpected;
  };

  ModalHub() {
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
  }

  void Poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible()) return;
    for (const Claim& c : claims_) {
      if (c.window != w) continue;
      if (c.unexpected) Close(w);  // a window that refused to close is asked again, quietly
      return;
    }
    for (Answer& a : pending_) {
      if (a.answered || !a.fits(w)) continue;
      a.answered = true;
      ClaimWindow(w, false);
      QPointer<QWidget> window = w;
      QMetaObject::invokeMethod(
          this,
          [window, action = a.action, what = a.what] {
            if (!window || !window->isVisible()) {
              ADD_FAILURE() << what << " closed before the test could answer it";
              return;
            }
            action(window);
          },
          Qt::QueuedConnection);
      return;
    }
    // A progress window waits on nobody: the loop behind it ends by itself.
    if (qobject_cast<QProgressDialog*>(w)) return;
    ADD_FAILURE() << "unexpected modal window: " << Describe(w) << " (closed by the test)";
    ClaimWindow(w, true);
    Close(w);
  }

  static void Close(QWidget* w) {
    if (auto* d = qobject_cast<QDialog*>(w))
      d->reject();
    else
      w->close();
  }

  // A claimed window is passed over until it hides; shown again (a second exec) it is new.
  void ClaimWindow(QWidget* w, bool unexpected) {
    claims_.push_back({w, unexpected});
    w->installEventFilter(this);
  }

  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Hide) {
      std::erase_if(claims_, [o](const Claim& c) { return !c.window || c.window == o; });
      o->removeEventFilter(this);
    }
    return false;
  }

  QTimer timer_;
  std::list<Answer> pending_;
  std::vector<Claim> claims_;
  int holders_ = 0;
  int lastId_ = 0;
};

}  // namespace detail

// While one lives, a modal window that no answer expects fails the test and is closed.
class ModalGuard {
 public:
  ModalGuard() { detail::ModalHub::Get().Hold(); }
  ~ModalGuard() { detail::ModalHub::Get().Release(); }
  ModalGuard(const ModalGuard&) = delete;
  ModalGuard& operator=(const ModalGuard&) = delete;
};

// The handle of one answer: the answer waits as long as the handle lives.
class [[nodiscard]] ModalAnswer {
 public:
  ModalAnswer(std::string what, std::function<bool(QWidget*)> fits, std::function<void(QWidget*)> action) {
    detail::ModalHub::Get().Hold();
    id_ = detail::ModalHub::Get().Add(std::move(what), std::move(fits), std::move(action));
  }
  ModalAnswer(ModalAnswer&& o) noexcept : id_(std::exchange(o.id_, 0)) {}
  ModalAnswer(const ModalAnswer&) = delete;
  ModalAnswer& operator=(const ModalAnswer&) = delete;
  ModalAnswer& operator=(ModalAnswer&&) = delete;
  ~ModalAnswer() {
    if (id_ == 0) return;
    std::string what;
    if (!detail::ModalHub::Get().Remove(id_, &what)) ADD_FAILURE() << "the test waited for " << what << ", which never opened";
    detail::ModalHub::Get().Release();
  }

  bool answered() const { return id_ != 0 && detail::ModalHub::Get().Answered(id_); }

 private:
  int id_ = 0;
};

// Answers the first modal window of type T (any modal window for QWidget) once.
template <class T = QWidget>
[[nodiscard]] ModalAnswer WhenModal(std::type_identity_t<std::function<void(T*)>> action) {
  std::string what = std::is_same_v<T, QWidget> ? std::string("a modal window")
                                               : std::string("a ") + T::staticMetaObject.className();
  return ModalAnswer(
      std::move(what), [](QWidget* w) { return qobject_cast<T*>(w) != nullptr; },
      [action = std::move(action)](QWidget* w) { action(static_cast<T*>(w)); });
}

// Answers the first modal window whose object name is name once.
[[nodiscard]] inline ModalAnswer WhenModalNamed(const QString& name, std::function<void(QWidget*)> action) {
  return ModalAnswer(
      "the window \"" + name.toStdString() + "\"", [name](QWidget* w) { return w->objectName() == name; },
      std::move(action));
}

// Turns the event loop until done() holds, however long the machine takes; a condition that
// never comes ends in the test's time limit, which names the test.
template <class Pred>
void WaitUntil(Pred done) {
  while (!done()) QTest::qWait(5);
}

inline void WaitActive(QWidget* w) {
  WaitUntil([w] { return w->isActiveWindow(); });
}

inline void WaitExposed(QWidget* w) {
  WaitUntil([w] { return w->windowHandle() && w->windowHandle()->isExposed(); });
}

}  // namespace kvtest
