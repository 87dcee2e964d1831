// The calculator window "Kovandor - Számológép": an expression edit over a history list, a
// memory, five text registers and the angle modes RAD, DEG and DMS. The arithmetic is the
// expression solver's; the window only builds the texts and shows the results. Its state
// survives between runs in KVCalc.ini of the settings folder.
#pragma once

#include <QWidget>

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "kvinterpreter/kvinterpreter.h"

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolBar;

namespace kv {

// Numbers as the calculator shows them: C's "%.15G" ("5", "0.333333333333333", "1E+20"),
// always with ".", which the solver and CalcTextToNumber read back.
std::string CalcNumberText(double v);
// The whole text (blanks around it allowed) as a number with "."; nothing for anything else.
std::optional<double> CalcTextToNumber(const std::string& text);

class TfrmKovandorCalc : public QWidget {
  Q_OBJECT
 public:
  // settingsFile: KVCalc.ini; empty = the one in the settings folder.
  explicit TfrmKovandorCalc(std::filesystem::path settingsFile = {}, QWidget* parent = nullptr);

  double Memory = 0;
  std::array<std::string, 5> Reg;  // A-E: copies of the edit's text
  std::string AngleSuffix;         // "", "deg" or "dms"
  kvinterpreter::Value CalcResult;

  void Evaluate();
  void CaretToEnd();
  void ShowMemory();
  void LoadSettings();
  void SaveSettings();

  // The button with this caption ("7", "x^y", "A->x"...), nullptr when there is none.
  QPushButton* Button(const QString& caption) const;
  QLineEdit* Edit() const { return edtCalc; }
  QListWidget* History() const { return lstCalc; }
  QLabel* MemoryLabel() const { return lblM; }
  QRadioButton* ModeButton(int mode) const;  // 0 RAD, 1 DEG, 2 DMS
  QTabWidget* Pages() const { return pages; }
  QAction* EditAction(const QString& caption) const;  // "Másol", "Kivág", "Töröl", "Mindent töröl"

 protected:
  void closeEvent(QCloseEvent* e) override;
  void changeEvent(QEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void BuildButtons();
  void Pressed(const QString& caption);
  void SetText(const QString& text, bool caretToEnd = true);
  void SelectBlank();  // the blank before the closing bracket, for typing the second argument
  void ModeChanged();
  void StoreInMemory(bool add);
  void HistoryDoubleClicked(int row);
  void CopySelected(bool cut);
  void DeleteSelected();
  void AppendResult(const std::string& text);

  std::filesystem::path settingsFile_;
  QToolBar* toolbar = nullptr;
  QListWidget* lstCalc = nullptr;
  QLineEdit* edtCalc = nullptr;
  QTabWidget* pages = nullptr;
  QLabel* lblM = nullptr;
  QRadioButton* cbRAD = nullptr;
  QRadioButton* cbDEG = nullptr;
  QRadioButton* cbDMS = nullptr;
  QAction* actCopy = nullptr;
  QAction* actCut = nullptr;
  QAction* actDelete = nullptr;
  QAction* actClear = nullptr;
  std::array<QPushButton*, 5> regToEdit{};
};

}  // namespace kv
