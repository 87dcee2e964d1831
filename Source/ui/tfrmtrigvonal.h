// "Trigonometriai magassági vonal számítás": the sections of a trigonometric height traverse,
// assembled by hand (section editor), from the record or from a saved traverse, kept in *.kvth
// files; computed as a closed or free line and accepted into the log and the coordinate list.
// One long-lived window (frmTrigVonal()), hidden on close. The work is calc/trigvonal.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "calc/trigvonal.h"

class QAction;
class QComboBox;
class QLineEdit;
class QTabWidget;
class QTreeWidget;
class QLabel;
class QPushButton;

namespace kv {

class TfrmTrigVonal : public QDialog {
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
  bool LoadLine(const std::string& file);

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
  TTajPolEnv& Env() { return env_; }

 private:
  TTajPolEnv env_;
};

// The section editor "Trigonometriai vonal - Szakasz módosítás (2)".
class TfrmTrigVonalEdit : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmTrigVonalEdit(TfrmTrigVonal& owner);
  void ShowAdd();
  void ShowModify(int index);
  void cmbP1Change();
  void cmbP2Change();
  void btnAddClick();
  // a twin of the window's: the same computation
  double MeasuredHeightDiff(const std::string& p1, const std::string& p2);

  QComboBox* cmbP1;
  QComboBox* cmbP2;
  QLineEdit *edtDmOda, *edtDmVissza, *edtDmElt, *edtT;
  QPushButton* btnAdd;
  QPushButton* btnClose;

 private:
  void Open(int index);
  TfrmTrigVonal& owner_;
  int index_ = -1;
};

TfrmTrigVonal& frmTrigVonal();
void ExecuteTrigVonal();

}  // namespace kv
