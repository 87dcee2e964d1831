// "Előmetszés": points sighted from two known stations, by interior angles or by oriented
// directions (calc/elometszes).
#pragma once

#include <QDialog>

#include <vector>

#include "calc/elometszes.h"

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace kv {

class TfrmElometszes : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmElometszes(TTajPolEnv env = GlobalTajPolEnv(), QWidget* parent = nullptr);

  void FormShow();
  void cmbAChange();
  void btnOKClick();

  QRadioButton *rgType0, *rgType1;  // "Belső szögekkel", "Tájékozott irányértékekkel"
  QComboBox *cmbA, *cmbB;
  std::vector<int32_t> cmbAid, cmbBid;  // the station index of each item
  QCheckBox* cbApt;
  QListWidget* lstP;
  QPushButton *btnOK, *btnClose;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TTajPolEnv env_;
  bool filling_ = false;
};

void ExecuteElometszes(QWidget* parent = nullptr);

}  // namespace kv
