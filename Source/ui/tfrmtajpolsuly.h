// "Súly módosítása": includes or excludes one orienting direction of a station.
#pragma once

#include <QDialog>

#include <cstdint>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace kv {

struct TJkv;
class TOptions;

class TfrmTajPolSuly : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmTajPolSuly(TJkv& jkv, const TOptions& options, QWidget* parent = nullptr);

  // Shows the dialog modally for observation Observation of station Station (both 1-based);
  // true when it was closed with OK (the weight then changed in the record).
  bool EditWeight(int32_t Station, int32_t Observation);

  void btnOkClick();
  void btnCancelClick();

  int32_t ApIndex = 0;
  int32_t MpIndex = 0;
  QLabel* lblAP;
  QLabel* lblMP;
  QGroupBox* rgSuly;
  QRadioButton* rbSuly0;  // included, by the weighting in force
  QRadioButton* rbSuly1;  // "Kizárt (nem szerepel a tájékozásban)"
  QPushButton* btnOk;
  QPushButton* btnCancel;

 private:
  TJkv& jkv_;
  const TOptions& options_;
};

}  // namespace kv
