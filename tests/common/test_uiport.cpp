/*
 * Drives the message boxes, status text and dialogs against a ScriptedUiPort, which a UiPortScope
 * puts behind the kv calls for the length of a test. Answers are queued on the port beforehand and
 * the shown boxes are read back from it afterwards.
 */
#include <gtest/gtest.h>

#include "common/uiport.h"

namespace {

TEST(UiPort, BoxesCarryTheirCaptionsAndQuestionsDefaultToNo) {
  kv::ScriptedUiPort port;
  kv::UiPortScope scope(port);
  kv::MsgError("e");
  kv::MsgWarning("w");
  kv::MsgInfo("i");
  kv::MsgErrorCaption("ec", "Saját");
  // One answer for two questions: q1 takes it, q2 finds the queue empty and gets false.
  port.answers.push_back(true);
  EXPECT_TRUE(kv::MsgQuestion("q1"));
  EXPECT_FALSE(kv::MsgQuestion("q2"));
  ASSERT_EQ(port.shown.size(), 6u);
  EXPECT_EQ(port.shown[0].caption, "Kovandor - Hiba");
  EXPECT_EQ(port.shown[1].caption, "Kovandor - Figyelmeztetés");
  EXPECT_EQ(port.shown[2].caption, "Kovandor - Információ");
  EXPECT_EQ(port.shown[3].caption, "Saját");
  EXPECT_EQ(port.shown[4].caption, "Kovandor - Kérdés");
}

TEST(UiPort, StatusTextPutsThePreviousTextBack) {
  kv::ScriptedUiPort port;
  kv::UiPortScope scope(port);
  kv::Ui().SetStatusText("előző");
  {
    kv::StatusText s("Napló mentése...");
    EXPECT_EQ(kv::Ui().StatusText(), "Napló mentése...");
  }
  EXPECT_EQ(kv::Ui().StatusText(), "előző");
}

TEST(UiPort, DialogsAnswerFromHandlersThenQueue) {
  kv::ScriptedUiPort port;
  kv::UiPortScope scope(port);
  port.dialogHandlers["a"] = [](const std::any& r) { return std::any(std::any_cast<int>(r) * 2); };
  // The handler for "a" leaves this queued answer alone, so "b" still gets it.
  port.dialogAnswers.push_back(std::string("x"));
  EXPECT_EQ(std::any_cast<int>(kv::Ui().RunDialog("a", 21)), 42);
  EXPECT_EQ(std::any_cast<std::string>(kv::Ui().RunDialog("b", {})), "x");
  EXPECT_THROW(kv::Ui().RunDialog("c", {}), std::logic_error);
}

}  // namespace
