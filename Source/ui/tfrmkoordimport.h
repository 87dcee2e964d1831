// "Koordináta betöltés": points from a file of one of the fourteen formats into the coordinate
// list, with the conditions and the kind, projection, source and date the points receive.
#pragma once

#include <QDialog>

#include <string>

#include "exchange/koordimport.h"

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace kv {

class TfrmKoordImport : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmKoordImport(QWidget* parent = nullptr);

  // Shows the dialog modally; when an import added points, the coordinate-list window follows.
  static void Execute(QWidget* parent = nullptr);

  // The conditions as they stand (TextToReal for the numbers: an empty edit is 0).
  TKoordFelt Filter;
  void FillFilter();
  // What every format receives from the controls (Filter included).
  TImportParams Params() const;

  // "Betölt...": the file dialog, then the import.
  void btnBetoltClick();
  // The import of one file in the chosen format, with the save and the summary.
  void ImportFile(const std::string& file);

  // Counts of the last import; Added() > 0 closes the dialog.
  const TImportCount& LastCount() const { return last_; }
  // Where the points go (the live list through add-or-merge; tests hand their own).
  TKoordSink sink = LiveListSink();

  QComboBox* cmbFormat;
  QLineEdit *edtPszMin, *edtPszMax, *edtYMin, *edtYMax, *edtXMin, *edtXMax, *edtZMin, *edtZMax;
  QLineEdit *edtJelMin, *edtJelMax;
  QRadioButton *rbAlappont, *rbReszletpont;
  QComboBox* cmbVet;
  QComboBox* cmbSrc;
  QDateEdit* dtpDate;
  QGroupBox* gbAngleFormat;
  QRadioButton *rbDeg, *rbDms;
  QProgressBar* pbStatus;
  QPushButton *btnBetolt, *btnMegsem;

 protected:
  void reject() override;

 private:
  void UpdateAngleFormat();
  void SetBusy(bool busy);

  TImportCount last_;
  bool busy_ = false;
};

// The coordinate-list window on the list as it stands after an import.
void OpenKoordListWindow(QWidget* parent);

}  // namespace kv
