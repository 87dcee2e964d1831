/*
 * Builds shared dialog widgets and turns the coordinate filter's edits into a TKoordFelt.
 * AddKoordFilterRows creates the edits and hands them back through the dialog's own pointers. The
 * dialog then passes them as an array of ten, which KoordFilterNumbersOk checks and
 * KoordFilterRanges converts.
 */
#include "ui/dialogparts.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include "common/vsstring.h"
#include "ui/numerickey.h"
#include "ui/qtuiport.h"

namespace kv {

// Takes two grid cells, so the caller must leave col + 1 free.
void AddLabelled(QGridLayout* grid, int row, int col, const QString& label, QWidget* w) {
  grid->addWidget(new QLabel(label), row, col);
  grid->addWidget(w, row, col + 1);
}

QProgressBar* AddStatusBar(QBoxLayout* top) {
  auto* bar = new QProgressBar;
  bar->setObjectName(QStringLiteral("pbStatus"));
  bar->setValue(0);
  top->addWidget(bar);
  return bar;
}

void AddKoordFilterRows(QGridLayout* grid, const TRangeRow (&rows)[5]) {
  static const char* const kLabels[5] = {"<= Pontszám <=", "<=       Y        <=", "<=       X        <=",
                                         "<=       Z        <=", "<=     Kód      <="};
  for (int r = 0; r < 5; ++r) {
    const TRangeRow& row = rows[r];
    // lo and hi are references to pointers, so these assignments set the dialog's members although
    // row is const.
    row.lo = new QLineEdit;
    row.hi = new QLineEdit;
    row.lo->setObjectName(QString::fromLatin1(row.loName));
    row.hi->setObjectName(QString::fromLatin1(row.hiName));
    // The first and last rows hold free text and take any key. The axis name is at r - 1, so row 1
    // gives "Y alsó határa" and "Y felső határa".
    if (r >= 1 && r <= 3) {  // Y, X and Z
      InstallNumericKeyFilter(row.lo);
      InstallNumericKeyFilter(row.hi);
      static const char* const kAxes[3] = {"Y", "X", "Z"};
      row.lo->setProperty("kvFieldName", QString::fromLatin1(kAxes[r - 1]) + " alsó határa");
      row.hi->setProperty("kvFieldName", QString::fromLatin1(kAxes[r - 1]) + " felső határa");
    }
    auto* l = new QLabel(QString::fromUtf8(kLabels[r]));
    l->setAlignment(Qt::AlignCenter);
    grid->addWidget(row.lo, r, 0);
    grid->addWidget(l, r, 1);
    grid->addWidget(row.hi, r, 2);
  }
}

bool KoordFilterNumbersOk(QLineEdit* const (&edits)[10]) {
  double v = 0;
  // Indices 2 to 7 are the low and high edits of Y, X and Z; the value read into v is not used.
  for (int i = 2; i < 8; ++i)
    if (!ReadNumber(edits[i], NumberRange::Real(), v)) return false;
  return true;
}

// Row r has its low edit at 2 * r and its high edit at 2 * r + 1, so the Z maximum, in row 3, is
// edits[7]. Another order in the array would silently swap the limits.
TKoordFelt KoordFilterRanges(const QLineEdit* const (&edits)[10]) {
  auto text = [&](int i) { return S(edits[i]->text()); };
  TKoordFelt f;
  f.PszMin = text(0);
  f.PszMax = text(1);
  f.YMin = TextToReal(text(2));
  f.YMax = TextToReal(text(3));
  f.XMin = TextToReal(text(4));
  f.XMax = TextToReal(text(5));
  f.ZMin = TextToReal(text(6));
  f.ZMax = TextToReal(text(7));
  f.JelMin = text(8);
  f.JelMax = text(9);
  return f;
}

}  // namespace kv
