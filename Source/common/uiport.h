// The one way the core reaches the user: message boxes, the status panel, event pumping,
// progress and the few dialogs a core operation must ask in the middle of its work.
// The Qt program installs its own port; tests install a ScriptedUiPort.
#pragma once

#include <any>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kv {

enum class MsgKind { Error, Warning, Info, Question, Plain };

class UiPort {
 public:
  virtual ~UiPort() = default;
  // A modal box with one OK button (Error, Warning, Info, Plain).
  virtual void Message(MsgKind kind, const std::string& text, const std::string& caption) = 0;
  // A modal Yes/No box; true only for Yes (Esc and the close box answer No).
  virtual bool Question(const std::string& text, const std::string& caption) = 0;
  // Text of the main window's first status panel.
  virtual void SetStatusText(const std::string& text) = 0;
  virtual std::string StatusText() const = 0;
  // Dispatches waiting events; true when the program is quitting.
  virtual bool PumpMessages() = 0;
  // Progress of a long loop: Begin, then Step with the position (false = the user cancelled), End.
  virtual void ProgressBegin(const std::string& caption, int64_t max) = 0;
  virtual bool ProgressStep(int64_t position) = 0;
  virtual void ProgressEnd() = 0;
  // A dialog that a core operation asks mid-way (the point-store choice, the station chooser...).
  // name says which; request and answer are the dialog's own types. Unknown names throw.
  virtual std::any RunDialog(const std::string& name, const std::any& request) = 0;
};

// The installed port (a silent default that answers No and refuses dialogs until one is set).
UiPort& Ui();
// Installs port (not owned); nullptr puts the silent default back.
void SetUiPort(UiPort* port);

extern const char* const kCaptionError;     // "Kovandor - Hiba"
extern const char* const kCaptionWarning;   // "Kovandor - Figyelmeztetés"
extern const char* const kCaptionInfo;      // "Kovandor - Információ"
extern const char* const kCaptionQuestion;  // "Kovandor - Kérdés"
extern const char* const kAppTitle;         // "Kovandor"

void MsgError(const std::string& text);
void MsgErrorCaption(const std::string& text, const std::string& caption);
void MsgWarning(const std::string& text);
void MsgInfo(const std::string& text);
void MsgInfoCaption(const std::string& text, const std::string& caption);
bool MsgQuestion(const std::string& text);
bool MsgQuestionCaption(const std::string& text, const std::string& caption);
void ShowMessage(const std::string& text);

// Shows text in the status panel for as long as it lives and puts the previous text back.
class StatusText {
 public:
  explicit StatusText(const std::string& text);
  ~StatusText();
  StatusText(const StatusText&) = delete;
  StatusText& operator=(const StatusText&) = delete;

 private:
  std::string previous_;
};

// For tests: records everything shown and answers from queues.
class ScriptedUiPort : public UiPort {
 public:
  struct Shown {
    MsgKind kind;
    std::string text;
    std::string caption;
  };
  std::vector<Shown> shown;                  // every box, in order (questions too)
  std::deque<bool> answers;                  // answers to Question; No when empty
  std::deque<std::any> dialogAnswers;        // answers to RunDialog, in order
  std::map<std::string, std::function<std::any(const std::any&)>> dialogHandlers;  // tried first
  std::vector<std::string> dialogsAsked;     // names passed to RunDialog
  std::vector<std::string> statusHistory;    // every status text set
  std::string status;
  bool quitting = false;
  bool cancelProgress = false;
  int pumps = 0;

  void Message(MsgKind kind, const std::string& text, const std::string& caption) override;
  bool Question(const std::string& text, const std::string& caption) override;
  void SetStatusText(const std::string& text) override;
  std::string StatusText() const override { return status; }
  bool PumpMessages() override;
  void ProgressBegin(const std::string& caption, int64_t max) override;
  bool ProgressStep(int64_t position) override;
  void ProgressEnd() override;
  std::any RunDialog(const std::string& name, const std::any& request) override;

  // The texts of every box of that kind.
  std::vector<std::string> Texts(MsgKind kind) const;
};

// Installs a port for the lifetime of a scope (tests).
class UiPortScope {
 public:
  explicit UiPortScope(UiPort& port) { SetUiPort(&port); }
  ~UiPortScope() { SetUiPort(nullptr); }
};

}  // namespace kv
