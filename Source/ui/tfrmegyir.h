// "Egyenes metszése irányokkal": detail points where oriented directions cut a line between two
// known points (calc/egyir).
#pragma once

#include <QDialog>

#include <vector>

#include "calc/egyir.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kv {

class TfrmEgyIr : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmEgyIr(TTajPolEnv env = GlobalTajPolEnv(), QWidget* parent = nullptr);

  void FormShow();
  void cmbVpChange();
  void cmbApChange();
  void btnOkClick();

  QComboBox *cmbKp, *cmbVp, *cmbAp;
  QLineEdit *edtDkv, *edtTkv, *edtZk;
  QTreeWidget* lvIp;  // the sixth, hidden column holds the observation index
  QPushButton *btnOk, *btnCancel;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TTajPolEnv env_;
};

void ExecuteEgyIr(QWidget* parent = nullptr);

}  // namespace kv
