/*
 * Runs the Qt implementation of the UI port on real widgets: message boxes, status text, the event
 * pump, the progress dialog and dialogs called by name. Tests of the free functions in kv put
 * their port in place with a UiPortScope, while the pump and progress tests call the port
 * directly. A modal call blocks until its box closes, so the answer is arranged before the call:
 * the handler given to WhenModal inspects the box and ends it, and only then does the call return
 * to the checks.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "common/uiport.h"
#include "core/myinputbox.h"
#include "ui/qtuiport.h"
#include "ui/uitest_util.h"

namespace {

// A copy taken while the box is open, because the checks run after the blocking call has returned
// and the box is closed.
struct SeenBox {
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
};

// Notes what the next box shows, then answers it with key (or closes it with the close box).
[[nodiscard]] kvtest::ModalAnswer AnswerBox(SeenBox& seen, int key) {
  // The handler keeps seen by reference, so the SeenBox has to be declared before the returned
  // answer and outlive it.
  return kvtest::WhenModal([&seen, key](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    // A failed ASSERT leaves only this handler, not the test; seen then keeps its defaults and the
    // checks after the call report it.
    ASSERT_NE(box, nullptr);
    seen = {box->windowTitle(), box->text(), box->icon(), static_cast<int>(box->buttons().size())};
    if (key == 0)
      box->close();
    else
      QTest::keyClick(box, static_cast<Qt::Key>(key));
  });
}

TEST(QtUiPort, BoxesHaveTheirCaptionsIconsAndPlainText) {
  kv::QtUiPort port;
  kv::UiPortScope scope(port);
  struct Case {
    std::function<void()> call;
    const char* caption;
    QMessageBox::Icon icon;
  };
  // The whole string is compared with the box's text, so the tags must be neither stripped nor
  // escaped, and the line break and the accented letters must survive the conversion to QString.
  const std::string text = "Első sor <b>nem vastag</b>\nmásodik sor";
  const std::vector<Case> cases = {
      {[&] { kv::MsgError(text); }, "Kovandor - Hiba", QMessageBox::Warning},
      {[&] { kv::MsgErrorCaption(text, "Saját hiba"); }, "Saját hiba", QMessageBox::Warning},
      {[&] { kv::MsgWarning(text); }, "Kovandor - Figyelmeztetés", QMessageBox::Warning},
      {[&] { kv::MsgInfo(text); }, "Kovandor - Információ", QMessageBox::Information},
      {[&] { kv::MsgInfoCaption(text, "Saját infó"); }, "Saját infó", QMessageBox::Information},
      {[&] { kv::ShowMessage(text); }, "Kovandor", QMessageBox::NoIcon},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    SeenBox seen;
    // Qt takes the button of a one-button box as its escape button, so Escape ends each of these
    // boxes.
    auto watch1 = AnswerBox(seen, Qt::Key_Escape);
    c.call();
    EXPECT_EQ(seen.caption, QString::fromUtf8(c.caption));
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.text, kv::Q(text));
    EXPECT_EQ(seen.buttons, 1);
  }
}

TEST(QtUiPort, QuestionIsYesOnlyForYes) {
  kv::QtUiPort port;
  kv::UiPortScope scope(port);
  struct Case {
    const char* what;
    int key;  // 0: the close box
    bool expected;
  };
  for (const Case& c : {Case{"Esc", Qt::Key_Escape, false}, Case{"close box", 0, false},
                        Case{"N", Qt::Key_N, false}, Case{"Enter on the default", Qt::Key_Return, true},
                        Case{"I", Qt::Key_I, true}}) {
    SCOPED_TRACE(c.what);
    SeenBox seen;
    auto watch2 = AnswerBox(seen, c.key);
    EXPECT_EQ(kv::MsgQuestion("Törölhetem?"), c.expected);
    EXPECT_EQ(seen.caption, "Kovandor - Kérdés");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
    EXPECT_EQ(seen.buttons, 2);
  }
  SeenBox seen;
  auto watch3 = AnswerBox(seen, Qt::Key_Escape);
  EXPECT_FALSE(kv::MsgQuestionCaption("Mehet?", "Saját kérdés"));
  EXPECT_EQ(seen.caption, "Saját kérdés");
}

TEST(QtUiPort, StatusTextGoesToTheTargetAndComesBack) {
  kv::QtUiPort port;
  kv::UiPortScope scope(port);
  QLabel panel;
  port.SetStatusTarget(&panel);
  // This is the text that the StatusText below must put back when its block ends.
  kv::Ui().SetStatusText("Kész");
  {
    kv::StatusText s("Napló mentése...");
    EXPECT_EQ(panel.text(), "Napló mentése...");
  }
  EXPECT_EQ(panel.text(), "Kész");

  QStatusBar bar;
  port.SetStatusTarget(&bar);
  // A new target gets the current text at once, without another SetStatusText.
  EXPECT_EQ(bar.currentMessage(), "Kész");
  kv::Ui().SetStatusText("");
  EXPECT_EQ(bar.currentMessage(), "");
  EXPECT_EQ(panel.text(), "Kész");  // the old target is left alone
  {
    auto* gone = new QLabel;
    port.SetStatusTarget(gone);
    delete gone;
    kv::Ui().SetStatusText("nincs cél");  // a destroyed target is no crash
    // The port keeps the text itself, so it can be read back with no widget left to show it.
    EXPECT_EQ(kv::Ui().StatusText(), "nincs cél");
  }
}

TEST(QtUiPort, PumpRunsWaitingEventsAndTellsQuitting) {
  kv::QtUiPort port;
  bool ran = false;
  // A zero timer fires only when events are processed, so ran proves that the pump did that.
  QTimer::singleShot(0, [&] { ran = true; });
  EXPECT_FALSE(port.PumpMessages());
  EXPECT_TRUE(ran);
  port.SetQuitting(true);
  EXPECT_TRUE(port.PumpMessages());
}

TEST(QtUiPort, ProgressStepsAndCancel) {
  kv::QtUiPort port;
  port.ProgressBegin("Számolás...", 10);
  EXPECT_TRUE(port.ProgressStep(5));
  // A progress dialog is created hidden and appears only after a delay, so it may not be the
  // active modal widget yet; the list of top-level widgets holds hidden ones as well.
  auto* dlg = QApplication::activeModalWidget() ? qobject_cast<QProgressDialog*>(QApplication::activeModalWidget())
                                                : nullptr;
  if (!dlg) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<QProgressDialog*>(w)) dlg = p;
  }
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->value(), 5);
  dlg->cancel();
  // The caller learns of the cancel from the return value of the next step: false means stop.
  EXPECT_FALSE(port.ProgressStep(6));
  port.ProgressEnd();
  EXPECT_TRUE(port.ProgressStep(7));  // no progress shown: nothing to cancel
  // Beyond the range of the dialog the steps are scaled, not wrapped.
  port.ProgressBegin("Sok", int64_t(1) << 40);
  // Half of 2^40. The dialog counts in int, and both numbers cut to 32 bits would be 0.
  EXPECT_TRUE(port.ProgressStep(int64_t(1) << 39));
  port.ProgressEnd();
}

// A run of unknown length (the placement of a large network): the busy progress shows once the
// run has lasted a while, and its cancel stops the run.
TEST(QtUiPort, BusyProgressShowsOnALongRunAndCancels) {
  kv::QtUiPort port;
  port.ProgressBegin("Hálózat kiegyenlítés...", 0);
  QProgressDialog* dlg = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* p = qobject_cast<QProgressDialog*>(w)) dlg = p;
  ASSERT_NE(dlg, nullptr);
  EXPECT_EQ(dlg->maximum(), 0);  // busy: no end to show
  QElapsedTimer t;
  t.start();
  // Polls every 50 ms for at most 5 seconds. Nothing else in the loop processes events, so the
  // dialog can appear only through ProgressStep.
  while (!dlg->isVisible() && t.elapsed() < 5000) {
    EXPECT_TRUE(port.ProgressStep(0));
    QThread::msleep(50);
  }
  EXPECT_TRUE(dlg->isVisible());
  dlg->cancel();
  EXPECT_FALSE(port.ProgressStep(0));
  port.ProgressEnd();
}

TEST(QtUiPort, DialogsByName) {
  kv::QtUiPort port;
  kv::UiPortScope scope(port);
  // Request and result travel as std::any, so handler and caller must agree on the type exactly:
  // here int in, int out.
  port.RegisterDialog("Kettőzés", [](const std::any& r) { return std::any(std::any_cast<int>(r) * 2); });
  EXPECT_EQ(std::any_cast<int>(kv::Ui().RunDialog("Kettőzés", 21)), 42);
  port.UnregisterDialog("Kettőzés");
  EXPECT_THROW(kv::Ui().RunDialog("Kettőzés", 1), std::logic_error);

  // The input box is there from the start.
  auto watch4 = kvtest::WhenModal([](QWidget* w) {
    auto* edit = w->findChild<QLineEdit*>("edtInput");
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, "7");  // the default is wholly selected: typing replaces it
    QTest::keyClick(edit, Qt::Key_Return);
  });
  // The default is 1, so 17 or 71 here would mean that the typed 7 was added to it instead of
  // replacing it.
  EXPECT_EQ(kv::InputInt("Ugrás a megadott sorra", "Sor száma:", 1), 7);
}

}  // namespace
