// The base-line windows: "Kitűzési méretek számítása" (setting-out measures of stored points),
// "Irányszög és távolság számítás" and "Ortogonálisan bemért pontok számítása" (calc/kitmer).
#pragma once

#include <QDialog>

#include "calc/kitmer.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kv {

// Moves stored points between two lists and passes the chosen ones, together with Line, to the
// setting-out calculation.
class TfrmKituzesiMeret : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmKituzesiMeret(TTajPolEnv env = GlobalTajPolEnv(), QWidget* parent = nullptr);

  // The line in force for btnOKClick. Valid turns false when a lookup fails, while the other
  // members keep their last values.
  TBaseLine Line;

  void FormShow();
  void cmbKPChange();
  void btnAlapvonalClick();
  void btnAddSelClick();
  void btnAddAllClick();
  void btnRemSelClick();
  void btnRemAllClick();
  void btnOKClick();

  QComboBox *cmbKP, *cmbVP;
  QLabel *lblTsz, *lblDel;
  QPushButton *btnAlapvonal, *btnAddSel, *btnAddAll, *btnRemSel, *btnRemAll, *btnOK, *btnClose;
  QListWidget *lstKj, *lstKit;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void ShowLine();
  void KeepBaseLineOut();
  TTajPolEnv env_;
  // True only while FormShow fills the combo boxes; cmbKPChange returns at once then.
  bool filling_ = false;
};

// Keeps no line between clicks: each calculation starts from the current text of the two boxes.
class TfrmCalcIrTav : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmCalcIrTav(TTajPolEnv env = GlobalTajPolEnv(), QWidget* parent = nullptr);

  void FormShow();
  void btnSzamitClick();

  QComboBox *cmbKP, *cmbVP;
  QLineEdit *edtIr, *edtTav;
  QCheckBox* cbNaplo;
  QPushButton *btnSzamit, *btnClose;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TTajPolEnv env_;
};

class TfrmCalcOrto : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmCalcOrto(TTajPolEnv env = GlobalTajPolEnv(), QWidget* parent = nullptr);

  // Carries the state from step to step: cmbKPChange sets the line and withdraws Applied,
  // btnAlapvonalClick applies the end measure, and btnCalcClick computes points from the result.
  TOrthoLine Ortho;

  void FormShow();
  void cmbKPChange();
  void btnAlapvonalClick();
  void btnCalcClick();

  QComboBox *cmbKP, *cmbVP;
  QLabel* lblTsz;
  QLineEdit *edtTm, *edtA, *edtB, *edtPsz;
  QComboBox* cmbJel;
  QCheckBox* cbApt;
  QPushButton *btnAlapvonal, *btnCalc, *btnClose;

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  TTajPolEnv env_;
  // Has to be set around every programmatic refill of cmbKP and cmbVP, otherwise cmbKPChange would
  // replace the line.
  bool filling_ = false;
};

void ExecuteKituzesiMeret(QWidget* parent = nullptr);
void ExecuteCalcIrTav(QWidget* parent = nullptr);
void ExecuteCalcOrto(QWidget* parent = nullptr);

}  // namespace kv
