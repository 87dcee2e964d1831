// Helpers of the program's edits: the numeric and the upper-case edits, and the dates of the
// date pickers.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QLineEdit>
#include <QString>

#include "common/datetime.h"
#include "common/vsstring.h"

#include "ui/numerickey.h"  // NumericKeyFilter, the numeric edits' key filter

class QComboBox;

namespace kv {

// The one upper-casing of numbers and codes, for Qt text.
QString UpperQ(const QString& s);

// An edit (or editable combo box) whose typed text turns upper case as the program's point
// numbers and codes are.
void MakeUpperCaseEdit(QLineEdit* e);
void MakeUpperCase(QComboBox* combo);

// A TDateTime's day for a date picker, and back (midnight).
QDate ToQDate(double dt);
double FromQDate(const QDate& q);

// TDateTime (days since 1899-12-30, local time) to and from a date-and-time picker's value.
QDateTime ToQDateTime(double dt);
double FromQDateTime(const QDateTime& t);

}  // namespace kv
