/*
 * Small builders for the rows that several windows have in common. Each creates or fills plain Qt
 * widgets; a new widget belongs to the parent it is given and carries an object name by which it
 * can be found. The caller keeps the returned pointers and later passes them to the functions that
 * fill them.
 */
#include "ui/pointrows.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "core/options.h"
#include "ui/edithelpers.h"
#include "ui/qtuiport.h"

namespace kv {

QComboBox* PointCombo(QWidget* parent, const char* name, const char* hint) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  if (hint) c->setToolTip(hint);
  return c;
}

QComboBox* AddPointRow(QFormLayout* form, QWidget* parent, const char* label, const char* name) {
  QComboBox* c = PointCombo(parent, name);
  form->addRow(label, c);
  return c;
}

void FillPointCombos(std::initializer_list<QComboBox*> combos, const std::vector<std::string>& names) {
  for (QComboBox* c : combos) {
    // Clearing drops the earlier choice, so every refill starts again at the first name. With no
    // names the list stays empty and nothing is chosen.
    c->clear();
    for (const std::string& n : names) c->addItem(Q(n));
    if (c->count()) c->setCurrentIndex(0);
  }
}

QLineEdit* ResultEdit(QWidget* parent, const char* name, const char* hint) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  e->setReadOnly(true);
  if (hint) e->setToolTip(hint);
  return e;
}

QLineEdit* NewPointNumberEdit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  MakeUpperCaseEdit(e);
  return e;
}

QComboBox* PointCodeCombo(QWidget* parent, const char* name) {
  QComboBox* c = PointCombo(parent, name);
  c->setEditable(true);
  return c;
}

// The code box should be editable, as PointCodeCombo makes it: there setCurrentText also accepts a
// code that the list does not contain, while a fixed list would ignore it.
void ShowNewPointDefaults(const TOptions& opt, QLineEdit* number, QComboBox* code) {
  std::string psz, jel;
  opt.GetNextPointNumber(psz);
  opt.GetNewPointCode(jel);
  number->setText(Q(psz));
  code->clear();
  for (const std::string& j : opt.PontjelLista) code->addItem(Q(j));
  // Comes last, because clear empties the text and the first item added to an empty list may
  // become the current one.
  code->setCurrentText(Q(jel));
}

void AddGridRow(QGridLayout* grid, int row, std::initializer_list<QWidget*> cells) {
  int column = 0;
  for (QWidget* w : cells) {
    if (w) grid->addWidget(w, row, column);
    // Counted for null cells too, so a widget, a null and a widget land in columns 0 and 2.
    ++column;
  }
}

QPushButton* NamedButton(QWidget* parent, const char* caption, const char* name) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(name);
  return b;
}

void AddCommandRow(QBoxLayout* layout, QPushButton* command, QPushButton* close, bool asDefault) {
  auto* h = new QHBoxLayout;
  // The stretch comes first and takes the free width, which pushes both buttons to the right.
  h->addStretch();
  if (asDefault) command->setDefault(true);
  h->addWidget(command);
  h->addWidget(close);
  layout->addLayout(h);
}

}  // namespace kv
