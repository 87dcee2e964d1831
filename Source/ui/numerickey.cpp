/*
 * Screens the key presses of numeric edits before the edit sees them, and reads number fields with
 * refusals shown through MsgError.
 */
#include "ui/numerickey.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "common/uiport.h"
#include "common/vsstring.h"

namespace kv {

namespace {

void ErrorBox(QWidget*, const QString& text) { MsgError(text.toStdString()); }

}  // namespace

bool NumericKeyFilter::eventFilter(QObject* o, QEvent* e) {
  if (e->type() != QEvent::KeyPress) return false;
  auto* k = static_cast<QKeyEvent*>(e);
  const QString t = k->text();
  // Keys without text, such as the arrows, and control characters such as Backspace and Enter go
  // on to the edit.
  if (t.size() != 1 || t[0].unicode() < 0x20) return false;
  char c = t[0].unicode() < 0x80 ? static_cast<char>(t[0].unicode()) : '\0';
  if (!FilterNumericKey(c)) {
    // Never dropped without a word.
    if (auto* w = qobject_cast<QWidget*>(o)) ShowFieldNote(w, RefusedKeyNote(w, t));
    return true;
  }
  // The filter changed the character, so the replacement is inserted here and the original key is
  // held back; otherwise both would appear.
  if (c != t[0].unicode()) {
    if (auto* edit = qobject_cast<QLineEdit*>(o)) edit->insert(QString(QChar(c)));
    return true;
  }
  return false;
}

void InstallNumericKeyFilter(QWidget* edit) { edit->installEventFilter(new NumericKeyFilter(edit)); }

bool ReadNumber(QLineEdit* edit, const NumberRange& range, double& value) {
  return ReadNumberField(edit, range, value, ErrorBox);
}

bool ReadNumber(QLineEdit* edit, const NumberRange& range, int32_t& value) {
  return ReadNumberField(edit, range, value, ErrorBox);
}

}  // namespace kv
