// Helpers of the program's edits: the numeric and the upper-case edits, and the dates of the
// date pickers.
#pragma once

#include <QDate>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>
#include <QString>

#include "common/datetime.h"
#include "common/vsstring.h"

namespace kv {

// Every key of a numeric edit goes through the numeric key filter (digits, "-" and "."; a comma
// becomes a point). Install one on each edit: edit->installEventFilter(filter).
class NumericKeyFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    const QString t = k->text();
    if (t.size() != 1 || t[0].unicode() < 0x20) return false;
    char c = t[0].unicode() < 0x80 ? static_cast<char>(t[0].unicode()) : '\0';
    if (!FilterNumericKey(c)) return true;
    if (c != t[0].unicode()) {
      if (auto* edit = qobject_cast<QLineEdit*>(o)) edit->insert(QString(QChar(c)));
      return true;
    }
    return false;
  }
};

// An edit whose typed text turns upper case as the program's point numbers and codes are.
inline void MakeUpperCaseEdit(QLineEdit* e) {
  QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString& s) {
    const int pos = e->cursorPosition();
    e->setText(QString::fromStdString(UpperCaseKv(s.toStdString())));
    e->setCursorPosition(pos);
  });
}

// A TDateTime's day for a date picker, and back (midnight).
inline QDate ToQDate(double dt) {
  int y, m, d;
  DecodeDate(dt, y, m, d);
  return QDate(y, m, d);
}
inline double FromQDate(const QDate& q) { return EncodeDate(q.year(), q.month(), q.day()); }

}  // namespace kv
