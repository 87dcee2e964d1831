// Pieces several dialogs build alike: a label beside the widget it names in a grid, the progress
// bar of a dialog that reads or writes a file, and the range rows of the coordinate filter. (The
// command row at a dialog's foot is AddCommandRow of ui/pointrows.h.)
#pragma once

#include <QString>

#include "core/kvkj.h"

class QBoxLayout;
class QGridLayout;
class QLineEdit;
class QProgressBar;
class QWidget;

namespace kv {

// A label at (row, col) and the widget it names at (row, col + 1).
void AddLabelled(QGridLayout* grid, int row, int col, const QString& label, QWidget* w);

// The progress bar of a dialog that reads or writes a file ("pbStatus", at 0), added to top.
QProgressBar* AddStatusBar(QBoxLayout* top);

// One range row of the coordinate filter: the object names of its low and high edits and the
// dialog's members that receive them.
struct TRangeRow {
  const char* loName;
  QLineEdit*& lo;
  const char* hiName;
  QLineEdit*& hi;
};
// The five rows "<= Pontszám <=", Y, X, Z and "<= Kód <=" in grid rows 0-4: the low edit, the
// centred label, the high edit; the coordinate edits take the numeric keys.
void AddKoordFilterRows(QGridLayout* grid, const TRangeRow (&rows)[5]);
// The ranges of those edits in row order (point number, Y, X, Z, code; low before high); the
// numbers through TextToReal, so an empty edit is 0. Projection, source and kind stay "any".
TKoordFelt KoordFilterRanges(const QLineEdit* const (&edits)[10]);
// The coordinate edits of those rows each hold a number or nothing; else the first that does not
// is named in the error box and focused, and false.
bool KoordFilterNumbersOk(QLineEdit* const (&edits)[10]);

}  // namespace kv
