// "Poláris részletmérés számítás": the chooser of stations, the height question TfrmApMagWarn
// and the run on a copy of the measurement record, of which only the computed-flags return.
#pragma once

#include <QDialog>

#include <string>

#include "calc/rmpolar.h"

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kv {

class QtUiPort;

// The height question for a station without height.
class TfrmApMagWarn : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmApMagWarn(QWidget* parent = nullptr);

  // Shows the question modally for station Psz with Z offered; returns the choice and Z.
  int AskStationHeight(const std::string& Psz, double& Z);

  std::string ApPsz;
  double ApZ = 0;
  int Choice = 0;

  void FormShow();
  void btnOKClick();
  void btnCancelClick();

  QLabel* lblWarn;
  QButtonGroup* rgWarn;
  QRadioButton* rgItems[5];
  QLineEdit* edtApZ;
  QPushButton *btnOK, *btnCancel;

 protected:
  void showEvent(QShowEvent* e) override;
};

// Answers the survey's height question in the program.
void RegisterApMagWarnDialog(QtUiPort& port);

// The chooser, then the survey on rec; returns false when nothing was chosen.
bool PolarDetailSurvey(TJkv& rec, QWidget* owner);
// The menu command: the survey on a copy of Jkv; only RpCalc comes back.
void ExecutePolarDetailSurvey(QWidget* owner);

}  // namespace kv
