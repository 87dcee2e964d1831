/*
 * Widens a message box through its own grid layout before running it modally, so the caption sets
 * a minimum width.
 */
#include "uilang/messagebox.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace kv {

void KeepCaptionWhole(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  QFont f = box.font();
  f.setBold(true);
  const int width = QFontMetrics(f).horizontalAdvance(box.windowTitle()) + 160;
  // A new last row of zero height spanning all columns; the grid takes ownership of the spacer.
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                grid->columnCount());
}

void ShowMessage(QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
  // Measures the caption, so it must follow the title being set.
  KeepCaptionWhole(box);
  box.exec();
}

}  // namespace kv
