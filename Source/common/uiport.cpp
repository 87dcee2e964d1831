/*
 * Sends messages, questions, status texts and dialogs to one replaceable port, held in a global
 * pointer. The free functions add a message kind and a caption and pass the call to whichever port
 * is installed at that moment. Until one is installed, a silent port answers. The scripted port
 * records what it is shown and replies from queues and handlers filled beforehand.
 */
#include "common/uiport.h"

#include <cstdio>
#include <stdexcept>

namespace kv {

const char* const kCaptionError = "Kovandor - Hiba";
const char* const kCaptionWarning = "Kovandor - Figyelmeztetés";
const char* const kCaptionInfo = "Kovandor - Információ";
const char* const kCaptionQuestion = "Kovandor - Kérdés";
const char* const kAppTitle = "Kovandor";

namespace {

// Before the program installs its windows nothing can be shown: messages go to stderr,
// questions are answered No and no dialog can be asked.
class SilentPort : public UiPort {
 public:
  void Message(MsgKind, const std::string& text, const std::string& caption) override {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  }
  bool Question(const std::string& text, const std::string& caption) override {
    std::fprintf(stderr, "%s: %s (Nem)\n", caption.c_str(), text.c_str());
    return false;
  }
  void SetStatusText(const std::string& text) override { status_ = text; }
  std::string StatusText() const override { return status_; }
  bool PumpMessages() override { return false; }
  void ProgressBegin(const std::string&, int64_t) override {}
  // True lets the work go on; the scripted port returns false here to cancel.
  bool ProgressStep(int64_t) override { return true; }
  void ProgressEnd() override {}
  std::any RunDialog(const std::string& name, const std::any&) override {
    // There is no neutral std::any to return for a dialog, so asking for one throws.
    throw std::logic_error("A párbeszédablak nem nyitható meg: " + name);
  }

 private:
  std::string status_;
};

SilentPort g_silent;
// Never null, so Ui() can dereference it unchecked.
UiPort* g_port = &g_silent;

}  // namespace

UiPort& Ui() { return *g_port; }
// Null brings the silent port back. The port is not owned: it must outlive its use here, or be
// replaced before it is destroyed.
void SetUiPort(UiPort* port) { g_port = port ? port : &g_silent; }

void MsgError(const std::string& text) { Ui().Message(MsgKind::Error, text, kCaptionError); }
void MsgErrorCaption(const std::string& text, const std::string& caption) {
  Ui().Message(MsgKind::Error, text, caption);
}
void MsgWarning(const std::string& text) { Ui().Message(MsgKind::Warning, text, kCaptionWarning); }
void MsgInfo(const std::string& text) { Ui().Message(MsgKind::Info, text, kCaptionInfo); }
void MsgInfoCaption(const std::string& text, const std::string& caption) {
  Ui().Message(MsgKind::Info, text, caption);
}
bool MsgQuestion(const std::string& text) { return Ui().Question(text, kCaptionQuestion); }
bool MsgQuestionCaption(const std::string& text, const std::string& caption) {
  return Ui().Question(text, caption);
}
void ShowMessage(const std::string& text) { Ui().Message(MsgKind::Plain, text, kAppTitle); }

// The old text is read in the initializer list, before the body overwrites it. Nested objects
// therefore restore in reverse order: with "A" and then "B" set, leaving the inner scope shows "A"
// again.
StatusText::StatusText(const std::string& text) : previous_(Ui().StatusText()) {
  Ui().SetStatusText(text);
}
StatusText::~StatusText() { Ui().SetStatusText(previous_); }

void ScriptedUiPort::Message(MsgKind kind, const std::string& text, const std::string& caption) {
  shown.push_back({kind, text, caption});
}

bool ScriptedUiPort::Question(const std::string& text, const std::string& caption) {
  // Recorded before the answer is looked up, so a question without a scripted answer is still
  // listed.
  shown.push_back({MsgKind::Question, text, caption});
  // With the queue used up the answer is No, as from the silent port.
  if (answers.empty()) return false;
  const bool a = answers.front();
  answers.pop_front();
  return a;
}

void ScriptedUiPort::SetStatusText(const std::string& text) {
  status = text;
  // Restored texts are recorded too: one StatusText "A" over an empty status leaves "A" and then
  // "".
  statusHistory.push_back(text);
}

bool ScriptedUiPort::PumpMessages() {
  ++pumps;
  return quitting;
}

void ScriptedUiPort::ProgressBegin(const std::string&, int64_t) {}
bool ScriptedUiPort::ProgressStep(int64_t) { return !cancelProgress; }
void ScriptedUiPort::ProgressEnd() {}

std::any ScriptedUiPort::RunDialog(const std::string& name, const std::any& request) {
  dialogsAsked.push_back(name);
  auto h = dialogHandlers.find(name);
  // A handler for the name goes first and leaves the queued answers untouched for other dialogs.
  if (h != dialogHandlers.end()) return h->second(request);
  if (dialogAnswers.empty()) throw std::logic_error("no scripted answer for dialog " + name);
  std::any a = std::move(dialogAnswers.front());
  dialogAnswers.pop_front();
  return a;
}

// Gives the texts of one kind in the order shown; questions are found under MsgKind::Question.
std::vector<std::string> ScriptedUiPort::Texts(MsgKind kind) const {
  std::vector<std::string> out;
  for (const auto& s : shown)
    if (s.kind == kind) out.push_back(s.text);
  return out;
}

}  // namespace kv
