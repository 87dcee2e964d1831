// The rows the intersection windows build alike: named point lists filled from the job, the
// read-only fields of computed values, the new point's number and code, grid rows of a point
// and its values, and the row of a window's command beside its close button.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

class QBoxLayout;
class QComboBox;
class QFormLayout;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kv {

class TOptions;

// A point list named name (hint, when given, as its tooltip).
QComboBox* PointCombo(QWidget* parent, const char* name, const char* hint = nullptr);
// A point list named name in a row of its own, label before it.
QComboBox* AddPointRow(QFormLayout* form, QWidget* parent, const char* label, const char* name);
// Every list refilled with names, the first one chosen.
void FillPointCombos(std::initializer_list<QComboBox*> combos, const std::vector<std::string>& names);

// A read-only field that shows a computed value (hint, when given, as its tooltip).
QLineEdit* ResultEdit(QWidget* parent, const char* name, const char* hint = nullptr);

// The new point's number (typed upper case) and its code (an editable list).
QLineEdit* NewPointNumberEdit(QWidget* parent, const char* name);
QComboBox* PointCodeCombo(QWidget* parent, const char* name);
// The next free point number into number; the code list of the settings into code, with the
// code of new points in it.
void ShowNewPointDefaults(const TOptions& opt, QLineEdit* number, QComboBox* code);

// One row of a grid from its first column on; a null cell stays empty.
void AddGridRow(QGridLayout* grid, int row, std::initializer_list<QWidget*> cells);

// A push button named name.
QPushButton* NamedButton(QWidget* parent, const char* caption, const char* name);
// The row that ends a window, added to layout: command then close, at the right; the command is
// the default button unless asDefault is false.
void AddCommandRow(QBoxLayout* layout, QPushButton* command, QPushButton* close, bool asDefault = true);

}  // namespace kv
