// The key filter of the numeric edit fields: only digits, "-" and "." get through, and a typed
// comma becomes a point.
#pragma once

#include <QObject>

class QEvent;
class QWidget;

namespace kv {

class NumericKeyFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override;
};

// Installs one filter (owned by the edit) on edit.
void InstallNumericKeyFilter(QWidget* edit);

}  // namespace kv
