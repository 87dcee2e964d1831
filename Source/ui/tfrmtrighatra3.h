// "Trigonometriai hátramteszés" (a station's height from its zenith angles to points of known
// height) and "Trigonometriai előmetszés" (a point's height from the stations that sighted it):
// one dialog, the roles of station and sighted point exchanged. The work is calc/trigvonal.
#pragma once

#include <QDialog>

#include <vector>

#include "calc/trigvonal.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;

namespace kv {

class TfrmTrigHatra3 : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmTrigHatra3(TTajPolEnv env, QWidget* parent = nullptr) : TfrmTrigHatra3(std::move(env), true, parent) {}

  void FormShow();
  void ChoiceChange();     // cmbAPChange / cmbMPChange
  void lvPntDblClick();
  void btnOKClick();
  void ComputeMean();

  QComboBox* cmbChoice;  // cmbAP, or cmbMP of the intersection
  QTreeWidget* lvPnt;
  QLineEdit* edtMag;
  QLineEdit* edtOldMag;
  QLabel* lblDiff;
  QLabel* lblDm;
  QLabel* lblMaxHiba;
  QLabel* lblInfo;
  QPushButton* btnOK;
  QPushButton* btnClose;
  QMenu* pmPnt;  // the list's popup: "Pont kivétele", which does nothing
  std::vector<TTrigDir> Dirs;
  TTrigMean Mean;

 protected:
  TfrmTrigHatra3(TTajPolEnv env, bool resection, QWidget* parent);
  void showEvent(QShowEvent* e) override;

 private:
  void ShowDirections();
  std::string Chosen() const;
  TTajPolEnv env_;
  bool resection_;
  bool shown_ = false;
  std::vector<int32_t> stations_;  // lstApID
  double oldZ_ = 0;
};

class TfrmTrigElom : public TfrmTrigHatra3 {
  Q_OBJECT
 public:
  explicit TfrmTrigElom(TTajPolEnv env, QWidget* parent = nullptr) : TfrmTrigHatra3(std::move(env), false, parent) {}
};

void ExecuteTrigHatra3(QWidget* parent);
void ExecuteTrigElom(QWidget* parent);

}  // namespace kv
