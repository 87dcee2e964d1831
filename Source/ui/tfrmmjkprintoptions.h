// The field-book print: the options dialog ("Mérési jegyzőkönyv nyomtatás") and PrintJkv, which
// hands the listing of the chosen stations to the print preview.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

#include "common/kvmx_types.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace kv {

class TfrmMjkPrintOptions : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMjkPrintOptions(QWidget* parent = nullptr);

  // Shows the dialog modally; true and the answers after "Nyomtat".
  bool Execute(bool& fullListing, int32_t& startPage, std::string& surveyor, std::string& jobNumber);

  QRadioButton* rbFull;
  QRadioButton* rbExtract;
  QLineEdit* edtMjkName;
  QSpinBox* udStartPage;
  QLineEdit* edtFn;
  QLineEdit* edtMsz;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  bool FullListing = true;
  int32_t StartPage = 1;
  std::string Surveyor;
  std::string JobNumber;
  bool PrintAccepted = false;
};

// Builds the listing of the stations ids of rec and shows it in the print preview.
void PrintJkv(const TJkv& Rec, const TApIDList& Ids, bool FullListing, int32_t StartPage,
              const std::string& Surveyor, const std::string& JobNumber);

// The main-menu command: choose stations, ask the options, print.
void PrintJkvCommand(QWidget* parent);

}  // namespace kv
