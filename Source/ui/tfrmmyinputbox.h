// The input box: a prompt, one edit, OK and Mégsem. One shared instance serves the input
// functions of core/myinputbox.h; callers may also make their own and call Execute.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "core/myinputbox.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kv {

class QtUiPort;

class TfrmMyInputBox : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMyInputBox(QWidget* parent = nullptr);

  // Shows the box modally; true after OK, when the instance keeps the text and its integer and
  // real values.
  bool Execute(const std::string& caption, const std::string& prompt, const std::string& def);
  // The box as the input functions use it: OK flag and text.
  InputBoxAnswer Ask(const InputBoxRequest& request);

  const std::string& EnteredText() const { return entered_; }
  const std::string& ExecuteText() const { return executeText_; }
  int32_t IntValue() const { return intValue_; }
  double RealValue() const { return realValue_; }
  bool Ok() const { return ok_; }

  QLabel* lblPrompt;
  QLineEdit* edtInput;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Prepare(const std::string& caption, const std::string& prompt, const std::string& text);
  void OkClick();
  void CancelClick();

  std::string entered_;
  std::string executeText_;
  int32_t intValue_ = 0;
  double realValue_ = 0;
  bool ok_ = false;
  InputBoxKind kind_ = InputBoxKind::Text;  // what the shown request asks for
  double min_ = std::numeric_limits<double>::lowest(), max_ = std::numeric_limits<double>::max();
};

// The shared instance (made on first use).
TfrmMyInputBox& frmMyInputBox();
// Lets core operations ask through the port (kDlgInputBox).
void RegisterInputBox(QtUiPort& port);

}  // namespace kv
