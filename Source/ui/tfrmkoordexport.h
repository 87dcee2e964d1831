// "Koordináta export": a chosen part of the coordinate list written to a file in one of the
// eighteen formats, with the filter, the DXF and the SDR options.
#pragma once

#include <QDialog>

#include <string>

#include "exchange/koordexport.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace kv {

class TfrmKoordExport : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmKoordExport(QWidget* parent = nullptr);

  // Shows the dialog modally (the menu command).
  static void Execute(QWidget* parent = nullptr);

  // The filter as the controls give it.
  TKoordFelt ReadFilter() const;
  // "Mentés...": the checks, the save dialog, the export and the count message.
  void btnSaveClick();
  // The export into file after the checks; false when it was refused or failed (the message shown).
  bool ExportTo(const std::string& file);
  // Points written by the last export.
  int32_t LastWritten() const { return written_; }

  void cmbFormatChange();
  void cmbVetChange();

  QTabWidget* pcKoordExp;
  QWidget *tsFilter, *tsDXFOpt, *tsSDROpt;
  QLineEdit *edtPszMin, *edtPszMax, *edtYmin, *edtYMax, *edtXMin, *edtXMax, *edtZMin, *edtZMax;
  QLineEdit *edtKodMin, *edtKodMax;
  QComboBox* cmbVet;
  QComboBox* cmbSrc;
  QRadioButton *rbAlappont, *rbReszletpont, *rbMind;
  QCheckBox* cbDXF3D;
  QSpinBox* udDXFPrec;
  QRadioButton *cbUseAttrib, *RadioButton2;
  QCheckBox *cbDXFPsz, *cbDXFJel, *cbDXFMag;
  QSpinBox* udDXFMagPrec;
  QLineEdit* edtMa;
  QCheckBox* cbSDR3D;
  QSpinBox* udSDRPrec;
  QComboBox* cmbFormat;
  QProgressBar* pbStatus;
  QPushButton *btnSave, *btnClose;

 protected:
  void showEvent(QShowEvent* e) override;
  void reject() override;

 private:
  // The settings of the writers from the controls; false (message shown) when the scale is not a number.
  bool ReadSettings(TKoordExportSettings& s) const;
  KoordExportFormat Format() const;
  bool FormatNeedsW84() const;

  int32_t written_ = 0;
  bool busy_ = false;
};

}  // namespace kv
