// The key filter of the numeric edit fields: only digits, "-" and "." get through, and a typed
// comma becomes a point; a refused key gets a note under the field. And the program's reading of
// a number field: the suite's one rule, a refusal told in the program's error box.
#pragma once

#include <QObject>

#include <cstdint>

#include "uilang/numberfield.h"

class QEvent;
class QLineEdit;
class QWidget;

namespace kv {

class NumericKeyFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override;
};

// Installs one filter (owned by the edit) on edit.
void InstallNumericKeyFilter(QWidget* edit);

// ReadNumberField with the refusal in MsgError: the message names the field, which keeps the focus.
bool ReadNumber(QLineEdit* edit, const NumberRange& range, double& value);
bool ReadNumber(QLineEdit* edit, const NumberRange& range, int32_t& value);

}  // namespace kv
