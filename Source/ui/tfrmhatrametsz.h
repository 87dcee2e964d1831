// "Hátrametszés számítás": a station from its directions to three known points (calc/hatrametsz).
#pragma once

#include <QDialog>

#include <vector>

#include "calc/hatrametsz.h"

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace kv {

class TfrmHatrametsz : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmHatrametsz(TTajPolEnv env = GlobalTajPolEnv(), QWidget* parent = nullptr);

  int32_t ApIndex = 0, MpA = 0, MpK = 0, MpB = 0;
  double Alfa = 0, Beta = 0;

  void FormShow();
  void cmbApPszChange();
  void cmbAChange();
  void cmbKChange();
  void cmbBChange();
  void edtAlfChange();
  void btnCalcClick();

  QComboBox* cmbApPsz;
  QLineEdit *edtApJel, *edtApH;
  QDateEdit* dtpAP;
  QGroupBox* gbHatram;
  QComboBox *cmbA, *cmbK, *cmbB;
  QLineEdit *edtA, *edtK, *edtB, *edtAlf, *edtBet;
  std::vector<int32_t> lstMpID;  // the observation of each direction item
  QPushButton *btnCalc, *btnClose;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void ShowAngles();
  // The observation chosen in cmb into mp and its direction into edt; false when none is chosen.
  bool PickDirection(QComboBox* cmb, QLineEdit* edt, int32_t& mp);
  TTajPolEnv env_;
};

void ExecuteHatrametsz(QWidget* parent = nullptr);

}  // namespace kv
