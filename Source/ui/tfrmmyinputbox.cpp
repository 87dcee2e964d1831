/*
 * Asks the user for one line of text or one number in a small modal box. Ask serves requests from
 * the port and can demand a whole or real number within limits; Execute takes free text and also
 * keeps its numeric readings. Both call Prepare, run exec() and then look at ok_ and entered_,
 * which the button handlers set. One shared box serves all calls made through frmMyInputBox, so
 * settings must not leak from one question to the next.
 */
#include "ui/tfrmmyinputbox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

#include "common/vsstring.h"
#include "ui/numerickey.h"
#include "ui/qtuiport.h"

namespace kv {

TfrmMyInputBox::TfrmMyInputBox(QWidget* parent) : QDialog(parent) {
  setObjectName("frmMyInputBox");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  lblPrompt = new QLabel(this);
  lblPrompt->setObjectName("lblPrompt");
  edtInput = new QLineEdit(this);
  edtInput->setObjectName("edtInput");
  lblPrompt->setBuddy(edtInput);
  btnOK = new QPushButton("&OK", this);
  btnOK->setObjectName("btnOK");
  btnOK->setDefault(true);
  btnCancel = new QPushButton("&Mégsem", this);
  btnCancel->setObjectName("btnCancel");

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblPrompt);
  layout->addWidget(edtInput);
  layout->addLayout(buttons);
  setMinimumWidth(360);

  connect(btnOK, &QPushButton::clicked, this, &TfrmMyInputBox::OkClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmMyInputBox::CancelClick);
  // Esc and the close box are Cancel.
  connect(this, &QDialog::rejected, this, [this] {
    entered_.clear();
    ok_ = false;
  });
}

// The kind's own range is intersected with the request's limits, so the tighter bound wins on each
// side. When ReadNumber fails, neither ok_ nor entered_ is touched. The answer is the text as it
// stands in the field, not the parsed number.
void TfrmMyInputBox::OkClick() {
  // A number asked for is a number when OK takes it: anything else is refused, the box stays.
  if (kind_ != InputBoxKind::Text) {
    NumberRange range = kind_ == InputBoxKind::Whole ? NumberRange::Whole().Required() : NumberRange::Real().Required();
    range.Min = std::max(range.Min, min_);
    range.Max = std::min(range.Max, max_);
    double v = 0;
    if (!ReadNumber(edtInput, range, v)) return;
  }
  entered_ = S(edtInput->text());
  ok_ = true;
  accept();
}

void TfrmMyInputBox::CancelClick() {
  entered_.clear();
  ok_ = false;
  reject();
}

void TfrmMyInputBox::Prepare(const std::string& caption, const std::string& prompt, const std::string& text) {
  setWindowTitle(Q(caption));
  lblPrompt->setText(Q(prompt));
  edtInput->setText(Q(text));
  edtInput->selectAll();
  edtInput->setFocus();
  ok_ = false;
  entered_.clear();
}

void TfrmMyInputBox::showEvent(QShowEvent* e) {
  // Centred on the main window (the active one), else on the screen.
  adjustSize();
  // Without a parent the active window may be this box itself, and centring it on its own frame
  // would be pointless; the screen is used then.
  QWidget* over = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
  QRect area = over && over != this ? over->frameGeometry()
                                    : (screen() ? screen()->availableGeometry() : QRect());
  if (area.isValid()) move(area.center() - rect().center());
  QDialog::showEvent(e);
  edtInput->setFocus();
}

// Kind and limits hold for this one question. They go back to free text afterwards because Execute
// does not set them and would otherwise inherit the last number check.
InputBoxAnswer TfrmMyInputBox::Ask(const InputBoxRequest& request) {
  Prepare(request.caption, request.prompt, request.text);
  kind_ = request.kind;
  min_ = request.min;
  max_ = request.max;
  exec();
  kind_ = InputBoxKind::Text;
  min_ = std::numeric_limits<double>::lowest();
  max_ = std::numeric_limits<double>::max();
  return InputBoxAnswer{ok_, ok_ ? entered_ : std::string()};
}

// The stored text and its numeric values change only after OK; a cancel leaves those of the
// previous successful call.
bool TfrmMyInputBox::Execute(const std::string& caption, const std::string& prompt, const std::string& def) {
  Prepare(caption, prompt, def);
  exec();
  if (!ok_) return false;
  executeText_ = entered_;
  realValue_ = TextToReal(executeText_);
  intValue_ = TextToInt(executeText_);
  return true;
}

TfrmMyInputBox& frmMyInputBox() {
  static QPointer<TfrmMyInputBox> box;
  if (!box) box = new TfrmMyInputBox(nullptr);
  return *box;
}

void RegisterInputBox(QtUiPort& port) {
  port.RegisterDialog(kDlgInputBox, [](const std::any& request) -> std::any {
    return frmMyInputBox().Ask(std::any_cast<const InputBoxRequest&>(request));
  });
}

}  // namespace kv
