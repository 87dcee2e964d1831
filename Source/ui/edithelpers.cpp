/*
 * Upper-cases text as it is typed and converts day-count doubles to and from QDateTime.
 */
#include "ui/edithelpers.h"

#include <QComboBox>
#include <QLineEdit>

#include "common/datetime.h"
#include "common/vsstring.h"

namespace kv {

QString UpperQ(const QString& s) { return QString::fromStdString(UpperCaseKv(s.toStdString())); }

void MakeUpperCase(QLineEdit* edit) {
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& s) {
    const QString up = UpperQ(s);
    if (up == s) return;
    // setText moves the cursor to the end, so its place is saved first and put back. It does not
    // emit textEdited, so this slot is not entered again.
    const int pos = edit->cursorPosition();
    edit->setText(up);
    edit->setCursorPosition(pos);
  });
}

void MakeUpperCase(QComboBox* combo) {
  // A combo box that is not editable has no line edit and is left as it is.
  if (QLineEdit* e = combo->lineEdit()) MakeUpperCase(e);
}

QDateTime ToQDateTime(double dt) {
  int y, m, d, h, mi, sec, ms;
  DecodeDate(dt, y, m, d);
  DecodeTime(dt, h, mi, sec, ms);
  return QDateTime(QDate(y, m, d), QTime(h, mi, sec, ms));
}

double FromQDateTime(const QDateTime& t) {
  const QDate d = t.date();
  const QTime tm = t.time();
  // 1899-12-29 06:00 has day -1 and time 0.25, which gives -1.25.
  const double day = EncodeDate(d.year(), d.month(), d.day());
  const double time = EncodeTime(tm.hour(), tm.minute(), tm.second(), tm.msec());
  // Before the epoch the fraction still runs forward from midnight.
  return day < 0 ? day - time : day + time;
}

}  // namespace kv
