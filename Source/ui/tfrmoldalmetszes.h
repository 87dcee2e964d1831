// "Oldalmetszés": a station from two known points and the angles of the triangle
// (calc/oldalmetszes).
#pragma once

#include <QDialog>

#include <functional>

#include "calc/oldalmetszes.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kv {

class TfrmOldalmetszes : public QDialog {
  Q_OBJECT
 public:
  // randomIndex(n) picks the first A and B among n items (the clock-seeded generator when empty).
  explicit TfrmOldalmetszes(TTajPolEnv env = GlobalTajPolEnv(), QWidget* parent = nullptr,
                            std::function<int(int n)> randomIndex = {});

  TSideAngles Angles;  // Alfa, Beta, Gamma and BadAngles

  void FormShow();
  void cmbPChange();
  void btnCalcClick();

  QComboBox *cmbP, *cmbA, *cmbB;
  QRadioButton *rbA, *rbB;
  QLineEdit *edtA, *edtB, *edtG;
  QPushButton *btnCalc, *btnClose;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TTajPolEnv env_;
  std::function<int(int)> random_;
  bool filling_ = false;
};

void ExecuteOldalmetszes(QWidget* parent = nullptr);

}  // namespace kv
