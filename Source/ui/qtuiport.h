// The user-interface port of the Qt program: message boxes, the status panel, event pumping,
// progress and the dialogs that core operations ask by name. The program makes one after its
// QApplication and installs it with SetUiPort(&port); the input box and the list viewer are
// registered from the start, other dialogs register themselves with RegisterDialog.
#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/uiport.h"

class QLabel;
class QProgressDialog;
class QStatusBar;
class QWidget;

namespace kv {

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }

class QtUiPort : public UiPort {
 public:
  using DialogHandler = std::function<std::any(const std::any&)>;

  QtUiPort();
  ~QtUiPort() override;

  void Message(MsgKind kind, const std::string& text, const std::string& caption) override;
  bool Question(const std::string& text, const std::string& caption) override;
  void SetStatusText(const std::string& text) override;
  std::string StatusText() const override { return status_; }
  bool PumpMessages() override;
  void ProgressBegin(const std::string& caption, int64_t max) override;
  bool ProgressStep(int64_t position) override;
  void ProgressEnd() override;
  std::any RunDialog(const std::string& name, const std::any& request) override;

  // Where the status text goes: a label (the main window's first panel) or a status bar.
  void SetStatusTarget(QLabel* label);
  void SetStatusTarget(QStatusBar* bar);
  // Set when the program is closing; PumpMessages then answers true. The application's
  // aboutToQuit sets it as well.
  void SetQuitting(bool quitting) { quitting_ = quitting; }
  bool Quitting() const { return quitting_; }

  // Dialogs register themselves under the name core operations ask for.
  void RegisterDialog(const std::string& name, DialogHandler handler);
  void UnregisterDialog(const std::string& name);

 private:
  std::string status_;
  QPointer<QLabel> statusLabel_;
  QPointer<QStatusBar> statusBar_;
  bool quitting_ = false;
  std::map<std::string, DialogHandler> dialogs_;
  QPointer<QProgressDialog> progress_;
  int64_t progressMax_ = 0;
  QMetaObject::Connection quitConnection_;
};

// The window boxes and dialogs are modal to: the active window, else none.
QWidget* ActiveParent();

}  // namespace kv
