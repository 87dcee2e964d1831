// "Ívmetszés": a point from two known points and its distances to them (calc/ivmetszes).
#pragma once

#include <QDialog>

#include "calc/ivmetszes.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace kv {

class TfrmIvmetszes : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmIvmetszes(TTajPolEnv env = GlobalTajPolEnv(), QWidget* parent = nullptr);

  void FormShow();
  void btnOKClick();

  QComboBox *cmbA, *cmbB;
  QTabWidget* pcCalcMode;
  QWidget *tsPointSel, *tsDistSel;
  QComboBox* cmbP;
  QLineEdit *edtPsz, *edtTa, *edtTb;
  QComboBox* cmbPontJel;
  QCheckBox* cbApt;
  QPushButton *btnOK, *btnClose;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TTajPolEnv env_;
};

void ExecuteIvmetszes(QWidget* parent = nullptr);

}  // namespace kv
