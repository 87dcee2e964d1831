// One QApplication for the whole test program (offscreen platform), made before the first test.
#include <gtest/gtest.h>

#include <QApplication>

#include <memory>

#include "ui/uitest_util.h"

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!QApplication::instance()) {
      static int argc = 1;
      static char name[] = "test_kvrt";
      static char* argv[] = {name, nullptr};
      qputenv("QT_QPA_PLATFORM", "offscreen");
      app_ = std::make_unique<QApplication>(argc, argv);
    }
    // No test here may wait on a modal window that it does not answer.
    guard_ = std::make_unique<kvtest::ModalGuard>();
  }
  void TearDown() override {
    guard_.reset();
    app_.reset();
  }

 private:
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<kvtest::ModalGuard> guard_;
};

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
