// "Koordináta jegyzék nyomtatás": base-point, detail-point or 1:4000 sheet lists of the
// coordinate list, printed through the text-list preview. The lines come from core/kjprint.
#pragma once

#include <QDialog>

#include "core/kjprint.h"

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStringListModel;

namespace kv {

class TfrmKjPrint : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmKjPrint(QWidget* parent = nullptr);
  static void Execute(QWidget* parent = nullptr);

  void FillSheetList();
  void FillNumberLists();
  int ListType() const;
  // The choices as the controls hold them.
  TKjPrintParams Params() const;
  // "Nyomtat...": the checks and the print.
  void btnPrintClick();

  QRadioButton *rbAlap, *rbReszlet, *rb4000;
  QComboBox *cmb4000, *cmbStartPsz, *cmbEndPsz, *cmbVet, *cmbSrc;
  QDateTimeEdit *dtpStartDate, *dtpEndDate;
  QCheckBox* cbMkj;
  QLineEdit* edtAlcim;
  QSpinBox* udStartPage;
  QPushButton *btnPrint, *btnClose;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void TypeChanged();
  QStringListModel *sheets_, *numbers_;
};

}  // namespace kv
