// The watch the widget tests answer modal windows with: it must wait as long as the call takes,
// and it must never let a window nobody answers hold a test.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>

#include <string>

#include "ui/uitest_util.h"

namespace {

std::string Messages(const ::testing::TestPartResultArray& r) {
  std::string all;
  for (int i = 0; i < r.size(); ++i) all += std::string(r.GetTestPartResult(i).message()) + "\n";
  return all;
}

TEST(ModalWatch, AnswersADialogThatASlowCallOpensLate) {
  QDialog dlg;
  dlg.setObjectName("frmLassu");
  auto answer = kvtest::WhenModalNamed("frmLassu", [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
  // The stand-in for a slow call on a busy machine: eight seconds of work that keeps the event
  // loop turning (the watch sees no window all that time), then the dialog.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 8000) {
    QApplication::processEvents();
    QThread::msleep(5);
  }
  EXPECT_EQ(dlg.exec(), QDialog::Accepted);
  EXPECT_TRUE(answer.answered());
}

TEST(ModalWatch, NestedWindowsAndASecondShowingAreAnsweredInOrder) {
  QDialog outer, inner;
  std::string order;
  auto a = kvtest::WhenModal<QDialog>([&](QDialog* d) {
    EXPECT_EQ(d, &outer);
    order += "outer ";
    // Opened inside the outer window's loop; the answer below, made after this one, takes it.
    EXPECT_EQ(inner.exec(), QDialog::Rejected);
    order += "back ";
    d->accept();
  });
  auto b = kvtest::WhenModal<QDialog>([&](QDialog* d) {
    order += "inner ";
    d->reject();
  });
  EXPECT_EQ(outer.exec(), QDialog::Accepted);
  // The same window shown again is a new window to answer.
  auto c = kvtest::WhenModal<QDialog>([&](QDialog* d) {
    order += "again";
    d->done(7);
  });
  EXPECT_EQ(outer.exec(), 7);
  EXPECT_EQ(order, "outer inner back again");
}

TEST(ModalWatch, AWindowNobodyExpectsFailsTheTestAndIsClosed) {
  ::testing::TestPartResultArray failures;
  int result = -2;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    auto answer = kvtest::WhenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
    QMessageBox box(QMessageBox::Warning, "Kovandor - Hiba", "Váratlan üzenet", QMessageBox::Ok);
    result = box.exec();  // returns: the watch closes the box
  }
  EXPECT_NE(result, int(QMessageBox::Ok));
  ASSERT_EQ(failures.size(), 2) << Messages(failures);
  EXPECT_NE(Messages(failures).find("unexpected modal window: QMessageBox"), std::string::npos) << Messages(failures);
  EXPECT_NE(Messages(failures).find("Váratlan üzenet"), std::string::npos);
  // The answer whose window never came names that window.
  EXPECT_NE(Messages(failures).find("waited for a QFileDialog, which never opened"), std::string::npos)
      << Messages(failures);

  // A guard alone: any modal window fails the test and is closed.
  ::testing::TestPartResultArray guarded;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &guarded);
    kvtest::ModalGuard guard;
    QDialog d;
    d.setWindowTitle("Adatrögzítő");
    EXPECT_EQ(d.exec(), QDialog::Rejected);
  }
  ASSERT_EQ(guarded.size(), 1) << Messages(guarded);
  EXPECT_NE(Messages(guarded).find("titled \"Adatrögzítő\""), std::string::npos) << Messages(guarded);
}

}  // namespace
