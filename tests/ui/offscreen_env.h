// One QApplication for a whole test program (offscreen platform), made before the first test,
// and a guard that fails any test waiting on a modal window it does not answer.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <string>
#include <utility>

#include "ui/uitest_util.h"

namespace kvtest {

class OffscreenAppEnvironment : public ::testing::Environment {
 public:
  explicit OffscreenAppEnvironment(std::string programName) : name_(std::move(programName)) {}

  void SetUp() override {
    if (!QApplication::instance()) {
      argv_[0] = name_.data();
      qputenv("QT_QPA_PLATFORM", "offscreen");
      app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    // No test here may wait on a modal window that it does not answer.
    guard_ = std::make_unique<ModalGuard>();
  }
  void TearDown() override {
    guard_.reset();
    app_.reset();
  }

 private:
  std::string name_;
  int argc_ = 1;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> app_;
  std::unique_ptr<ModalGuard> guard_;
};

}  // namespace kvtest
