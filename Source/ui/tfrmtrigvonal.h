// "Trigonometriai magassági vonal számítás": the sections of a trigonometric height traverse,
// assembled by hand (section editor), from the record or from a saved traverse, kept in *.kvth
// files; computed as a closed or free line and accepted into the log and the coordinate list.
// One long-lived window (frmTrigVonal()), hidden on close. The work is calc/trigvonal.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "calc/trigvonal.h"
#include "ui/trigsections.h"

class QAction;
class QComboBox;
class QLineEdit;
class QTabWidget;
class QTreeWidget;
class QLabel;
class QPushButton;

namespace kv {

class TfrmTrigVonal : public QDialog, public TTrigSectionHost {
  Q_OBJECT
 public:
  explicit TfrmTrigVonal(TTajPolEnv env, QWidget* parent = nullptr);

  void ShowSections();
  void ShowPoints();  // tsPointsShow
  void tbiNewClick();
  void tbiSaveClick();
  void tbiOpenClick();
  void tbiAutoClick();
  void tbiKVSVImportClick();
  void tbiCalcClick();
  void tbiAcceptClick();
  void tbiAddClick();
  void tbiPropClick();
  void tbiDelClick();
  void lvPointsDblClick();
  bool SaveLine();

  THalo Halo;
  std::vector<std::string> Given;
  TTrigLineResult Result;
  bool Computed = false;

  QAction *tbiNew, *tbiSave, *tbiOpen, *tbiKVSVImport, *tbiAuto, *tbiCalc, *tbiAccept, *tbiAdd, *tbiProp, *tbiDel;
  QComboBox* cmbVonaltip;
  QComboBox* cmbSulytip;
  QTabWidget* pctHalo;
  QTreeWidget* lvHalo;
  QTreeWidget* lvPoints;
  QLineEdit *edtSumDm, *edtSzamDm, *edtHiba, *edtHibaHat;
  TTajPolEnv& Env() override { return env_; }
  const THalo& Sections() const override { return Halo; }
  void AddSection(const THaloSzakasz& s) override;
  void UpdateSection(int index, const THaloSzakasz& s) override;

 private:
  // Offers to save the sections there are, then empties the line (sections, given points).
  void StartAnew();
  TTajPolEnv env_;
};

// The section editor of the traverse.
class TfrmTrigVonalEdit : public TfrmTrigSectionEdit {
  Q_OBJECT
 public:
  explicit TfrmTrigVonalEdit(TfrmTrigVonal& owner);
};

TfrmTrigVonal& frmTrigVonal();
void ExecuteTrigVonal();

}  // namespace kv
