// The observation editor "Mért pont": one observation with its faces and means, new observations
// of a station, or the code, signal height and base-point flag of several observations at once.
// It writes into the record it is given (the record window's working copy) and tells the window
// after every store.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <vector>

#include "common/kvmx_types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kv {

struct TMpEditInput;

class TfrmMjkMpEdit : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMjkMpEdit(QWidget* parent = nullptr);

  // Observation Index of Rec, modally; true when it was stored.
  bool EditObservation(TJkv& Rec, int32_t Index);
  // Code, signal height and base-point flag of several observations; true when stored.
  bool EditObservations(TJkv& Rec, const std::vector<int32_t>& Indexes);
  // New observations of station Station, one per OK until "Bezár"; true when any was stored.
  // Refused with a message when Rec holds no room for another observation.
  bool NewObservation(TJkv& Rec, int32_t Station);
  static void DeleteObservation(TJkv& Rec, int32_t Index);

  // Called after every store (the record window shows its station again).
  std::function<void()> onStored;

  uint8_t EditMode = 0;  // 1 one observation, 2 new observations, 3 several
  int32_t ObsIndex = 0;
  int32_t StationIndex = 0;
  std::vector<int32_t> ObsIndexes;

  QLineEdit* edtPsz;
  QComboBox* cmbJel;
  QLineEdit* edtJm;
  QCheckBox* cbApt;
  QLineEdit* edtApPsz;
  QLineEdit* edtApJel;
  QLineEdit* edtApH;
  QLineEdit *edtL1, *edtL2, *edtL;
  QComboBox* cmbVert;
  QLineEdit *edtZ1, *edtZ2, *edtZ;
  QComboBox* cmbDist;
  QLineEdit *edtT1, *edtT2, *edtTf;
  QToolButton *btnL12, *btnL21, *btnL, *btn12L;
  QToolButton *btnZ12, *btnZ21, *btnZ, *btn12Z;
  QToolButton *btnT12, *btnT21, *btnT, *btn12T;
  QPushButton* btnOK;
  QPushButton* btnClose;

  void btnOKClick();
  void btnL12Click();
  void btnL21Click();
  void btnLClick();
  void btn12LClick();
  void btnZ12Click();
  void btnZ21Click();
  void btnZClick();
  void btn12ZClick();
  void btnT12Click();
  void btnT21Click();
  void btnTClick();
  void btn12TClick();

 private:
  void Prepare();
  void ShowStation(const TJkv& rec, int32_t station, int decimals);
  void SetMeasurementsEnabled(bool on);
  TMpEditInput Input() const;
  void FocusField(int field);
  bool Elevation() const;

  TJkv* rec_ = nullptr;
  bool stored_ = false;
  std::vector<QWidget*> measurementWidgets_;
};

// The one observation editor of the program, made on first use.
TfrmMjkMpEdit& frmMjkMpEdit();

}  // namespace kv
