// Number fields and number boxes of every program of the suite. Numbers are typed with a decimal
// point whatever the locale, and nothing typed into a number field is changed or dropped without
// a word: a key that cannot go into the field is refused with a note beside it, and a field that
// does not hold a number of its range is refused, by name, when its dialog takes it.
#pragma once

#include <QLocale>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <limits>

class QLineEdit;
class QWidget;

namespace kv {

// What a number field may hold.
struct NumberRange {
  double Min = -std::numeric_limits<double>::max();
  double Max = std::numeric_limits<double>::max();
  bool Integer = false;
  // An empty field reads as 0 (the numeric edits' old rule) or is refused.
  bool EmptyIsZero = true;

  static NumberRange Real(double min = -std::numeric_limits<double>::max(),
                          double max = std::numeric_limits<double>::max()) {
    return {min, max, false, true};
  }
  static NumberRange Whole(double min = std::numeric_limits<int32_t>::min(),
                           double max = std::numeric_limits<int32_t>::max()) {
    return {min, max, true, true};
  }
  NumberRange& Required() {
    EmptyIsZero = false;
    return *this;
  }
};

// The name a message gives a field: its label's text without the colon and the accelerator
// (a form row's label, a buddy label, the label just before it in its row), else its tooltip.
QString FieldName(const QWidget* field);

// The one reading of a number field's text: true with value when text (blanks around it
// allowed) is a number of range; otherwise false with why, a Hungarian sentence naming the field.
bool ReadNumberText(const QString& text, const NumberRange& range, const QString& name, double& value,
                    QString& why);

// How a refusal is told: the main program shows its error box, a companion its own.
using NumberMessage = std::function<void(QWidget* field, const QString& text)>;
// The program-wide way (set once by the main program); without one, a warning box captioned
// with the field's window title.
void SetNumberMessage(NumberMessage message);

// Reads a number field. A refusal is told (message, else the program-wide way), the field is
// brought into view (its tab or page made current), focused and its text selected; false then
// and value unchanged.
bool ReadNumberField(QLineEdit* field, const NumberRange& range, double& value, const NumberMessage& message = {});
bool ReadNumberField(QLineEdit* field, const NumberRange& range, int32_t& value,
                     const NumberMessage& message = {});

// Makes the page or tab that holds field current, then focuses it.
void FocusField(QWidget* field);

// A short note beside a field (a refused key), where it covers no other field of the window; it
// takes no click and no focus, and goes with the next key, click or change of focus, or by itself
// after a few seconds.
void ShowFieldNote(QWidget* field, const QString& text);
// The note shown now and where it stands on the screen (empty when none is shown).
QString FieldNoteText();
QRect FieldNoteGeometry();
// The note a refused key gets in a number field.
QString RefusedKeyNote(const QWidget* field, const QString& key);
// Marks a number field that holds a whole number: the notes of its refused keys speak of whole
// numbers. (A point typed stays in the field, so that "12.5" is refused by name when the dialog
// takes it, never read as 125.)
void MarkWholeNumberField(QWidget* field);
bool IsWholeNumberField(const QWidget* field);

// The locale of every number box: "." as the decimal point and a thousands separator nobody
// types, so that a comma is never taken for one.
QLocale NumberBoxLocale();
// The one rule of the application's number boxes (QSpinBox, QDoubleSpinBox; not the date and
// time boxes): each shows and takes a decimal point whatever the default locale; a typed comma
// is taken as the decimal point; in a whole-number box a decimal point is refused with a note,
// and the digits typed right after it (the cursor not moved, nothing selected) are refused as
// well, so "2.5" never becomes 25; any other key
// the box refuses gets a note naming the box and its range. Installed once; later calls do
// nothing.
void InstallNumberBoxRule();

}  // namespace kv
