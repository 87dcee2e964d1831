// "Pontok módosítása": several points of the list window's working copy changed at once
// (renumbering, other fields, shifts); the computation is core/koordpszcsere.
#pragma once

#include <QDialog>

#include <cstdint>
#include <vector>

#include "common/kvkj_inc.h"
#include "core/koordpszcsere.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace kv {

class TfrmKoordPszCsere3 : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmKoordPszCsere3(QWidget* owner = nullptr);

  // Changes list's points at indexes (rows top first) when the user presses OK; true then.
  bool Execute(TKoords& list, const std::vector<int32_t>& indexes);

  // The choices as the controls hold them.
  TPszCsereParams Params() const;
  void onPszChange();
  // OK: the checks, the question, the changes; the dialog closes only when they were made.
  void btnOkClick();

  QTabWidget* pages;
  QCheckBox* cbPszCsere;
  QLineEdit *edtPrefix, *edtStart, *edtPostfix;
  QSpinBox *udIncr, *udNumbers;
  QLabel* lblSample;
  QCheckBox* cbMjkPszCsere;
  QCheckBox *cbY, *cbX, *cbZ;
  QLineEdit *edtY, *edtX, *edtZ;
  QCheckBox *cbJel, *cbApt, *cbVet, *cbSrc, *cbDatum, *cbMjk, *cbSzjk, *cbErPsz;
  QComboBox* cmbJel;
  QRadioButton *rbAlappont, *rbReszletpont;
  QComboBox *cmbVet, *cmbSrc;
  QDateEdit* dtpDatum;
  QLineEdit *edtMjk, *edtSzjk, *edtErPsz;
  QPushButton *btnOk, *btnClose;

  // What the last OK did.
  TPszCsereResult LastResult;

 private:
  TKoords* list_ = nullptr;
  std::vector<int32_t> indexes_;
  bool result_ = false;
};

}  // namespace kv
