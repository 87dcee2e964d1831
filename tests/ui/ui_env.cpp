// The one QApplication of the widget tests. Every test file of this folder shares it: the
// environment makes it before the first test and ends it after the last, so any test here may
// create widgets. Keep this file free of anything that belongs to one window's tests.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

#include "ui/uitest_util.h"

namespace {

class QtApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Headless unless the caller chose a platform (ctest sets offscreen as well).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QApplication>(argc_, argv_);
    // No test here may wait on a modal window that it does not answer.
    guard_ = std::make_unique<kvtest::ModalGuard>();
  }
  void TearDown() override {
    guard_.reset();
    app_.reset();
  }

 private:
  int argc_ = 1;
  char name_[8] = "test_ui";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<kvtest::ModalGuard> guard_;
};

[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

}  // namespace
