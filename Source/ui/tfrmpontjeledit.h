// The point-code editor "Pontjel szerkesztő" of the settings dialog's code table (two columns:
// code, sign; the codes unique).
#pragma once

#include <QDialog>
#include <QString>

#include <string>

class QLineEdit;
class QTableWidget;

namespace kv {

// The row of code in the table, -1 when it has none.
int FindCodeRow(QTableWidget* t, const QString& code);
// Row r holds code and sign.
void SetCodeRow(QTableWidget* t, int r, const QString& code, const QString& sign);

// The point-code editor; NewCode appends rows, EditCode replaces the row of the code.
class TfrmPontJelEdit : public QDialog {
  Q_OBJECT
 public:
  TfrmPontJelEdit(QTableWidget* table, QWidget* parent = nullptr);
  void NewCode();
  void EditCode(const std::string& Code, const std::string& Sign);
  void SetUpModeless(bool insert, const std::string& code, const std::string& sign);  // for tests
  void btnOkClick();
  QLineEdit* edtPontjel;
  QLineEdit* edtShort;

 private:
  QTableWidget* table_;
  bool insert_ = true;
};

}  // namespace kv
