// "Koordináta betöltés szövegfájlból": a coordinate file of any delimited layout. The user picks
// the separator, the header lines and the fields of number, Y, X, Z and code (Z and code may take
// a typed default), sees the first lines split that way, and OK imports every data line.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include "exchange/koordimport.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;

namespace kv {

class TxtPreviewModel;

class TfrmKoordImportTxt : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmKoordImportTxt(QWidget* parent = nullptr);
  ~TfrmKoordImportTxt() override;

  // Loads the file, keeps what the points receive and shows the dialog modally. A file that
  // cannot be read shows no dialog (result Rejected); the import note says why.
  int Execute(const std::string& FileName, uint8_t Apt, uint8_t Vetulet, uint8_t Forras, double Datum,
              const TKoordFelt& Filter);
  // The counts of the summary: data lines read and points stored (0 after "Mégsem").
  int32_t LineCount = 0;
  int32_t AddedCount = 0;
  // Where the points go (the live list through add-or-merge; tests hand their own).
  TKoordSink sink = LiveListSink();

  // The five lists from the first data line (the stored columns selected again).
  void FillColumnLists();
  // The lists, the header box and count into the layout, then the lists filled again.
  void StoreChoices();
  void btnOKClick();
  // The choices as they stand (defaults included).
  TTxtLayout Layout() const;

  QTableView* grdPreview;
  QComboBox* cmbSeparator;
  QLineEdit* edtSeparator;
  QCheckBox* chkHeader;
  QSpinBox* spnHeader;
  QComboBox *cmbPsz, *cmbY, *cmbX, *cmbZ, *cmbJel;
  QLineEdit *edtZAlap, *edtJelAlap;
  QProgressBar* pbStatus;
  QPushButton *btnOK, *btnMegsem;

 protected:
  void reject() override;

 private:
  void SeparatorChanged();
  void SetBusy(bool busy);

  std::string fileName_;
  TTextLines lines_;
  TTxtLayout layout_;
  TImportParams params_;
  bool firstFill_ = false;
  bool busy_ = false;
  TxtPreviewModel* preview_;
};

}  // namespace kv
