// What many edits share: upper-case typing and the date pickers' values.
#pragma once

#include <QDateTime>
#include <QString>

class QLineEdit;
class QComboBox;

namespace kv {

// The one upper-casing of numbers and codes, for Qt text.
QString UpperQ(const QString& s);

// What the user types into the edit (or the editable combo box) is upper-cased as typed.
void MakeUpperCase(QLineEdit* edit);
void MakeUpperCase(QComboBox* combo);

// TDateTime (days since 1899-12-30, local time) to and from the date pickers' value.
QDateTime ToQDateTime(double dt);
double FromQDateTime(const QDateTime& t);

}  // namespace kv
