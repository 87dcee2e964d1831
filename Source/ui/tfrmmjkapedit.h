// The station editor "Álláspont": changes a station of the record window's working copy, adds a
// new one to it, or collects a new station's data for a caller (the station manager); and the
// prism-constant dialog "Prizma állandó beállítása".
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

#include "common/kvmx_types.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace kv {

class TfrmMjkApEdit : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMjkApEdit(QWidget* parent = nullptr);

  // Station Index of Rec, modally; on OK the station is changed in Rec. True when accepted.
  bool EditStation(TJkv& Rec, int32_t Index);
  // A new station at ApCount + 1 of Rec, modally; refused with a message when Rec is full.
  bool NewStation(TJkv& Rec);
  // The data of a new station for a caller (texts as the editor last showed them).
  bool EnterStation(TJkvAp& Station);
  // Removes station Index of Rec (its observations stay, belonging to no station).
  static void DeleteStation(TJkv& Rec, int32_t Index);

  uint8_t EditMode = 0;  // 1 change, 2 new station, 3 entry for a caller
  int32_t TargetIndex = 0;
  bool Accepted = false;

  QLineEdit* edtPsz;
  QComboBox* cmbJel;
  QLineEdit* edtH;
  QDateEdit* dtpDatum;
  QLineEdit* edtMjk;
  QLineEdit* edtFn;
  QLineEdit* edtInstr;
  QLineEdit* edtAr;
  QCheckBox* cbRpCalculated;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  void btnOKClick();
  void btnCancelClick();

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void ClearTexts();
  // The fields into a station (number and code upper case and cut to 20, texts cut to 40).
  void ReadFields(TJkvAp& ap) const;

  TJkv* rec_ = nullptr;
  double shownDatum_ = 0;  // the stored date shown, kept with its time while the day is unchanged
};

// The one station editor of the program, made on first use.
TfrmMjkApEdit& frmMjkApEdit();

// The prism-constant dialog; apply is called with the two constants (m) once the user agreed.
class TfrmMjkPrism : public QDialog {
  Q_OBJECT
 public:
  TfrmMjkPrism(std::function<void(double Apt, double Rpt)> apply, QWidget* parent = nullptr);

  QLineEdit* edtPaApt;
  QLineEdit* edtPaRpt;
  QPushButton* btnOK;
  QPushButton* btnCancel;

  void btnOKClick();

 private:
  std::function<void(double, double)> apply_;
};

}  // namespace kv
