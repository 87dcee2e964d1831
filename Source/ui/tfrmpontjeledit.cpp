/*
 * Edits a table of point signs and their short codes directly in the caller's QTableWidget, with
 * the code in column 0 and the sign in column 1. NewCode and EditCode set the mode and run the
 * window modally; btnOkClick then checks the fields and writes a row. Pressing OK does not close
 * the window in either mode, so several entries can follow one another.
 */
#include "ui/tfrmpontjeledit.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "common/uiport.h"
#include "ui/edithelpers.h"

namespace kv {

// Returns the first row whose code matches exactly, case included, or -1. Cells without an item
// are skipped.
int FindCodeRow(QTableWidget* t, const QString& code) {
  for (int r = 0; r < t->rowCount(); ++r)
    if (t->item(r, 0) && t->item(r, 0)->text() == code) return r;
  return -1;
}

// Row r must already exist. The table takes ownership of the new items and deletes those they
// replace.
void SetCodeRow(QTableWidget* t, int r, const QString& code, const QString& sign) {
  t->setItem(r, 0, new QTableWidgetItem(code));
  t->setItem(r, 1, new QTableWidgetItem(sign));
}

TfrmPontJelEdit::TfrmPontJelEdit(QTableWidget* table, QWidget* parent) : QDialog(parent), table_(table) {
  setWindowTitle("Pontjel szerkesztő");
  setObjectName("frmPontJelEdit");
  // With this attribute exec deletes the window when it ends, so it must be created with new and
  // not touched after NewCode or EditCode returns.
  setAttribute(Qt::WA_DeleteOnClose);
  edtPontjel = new QLineEdit(this);
  edtPontjel->setObjectName("edtPontjel");
  edtPontjel->setMaxLength(20);
  edtPontjel->setToolTip("max 20 karakter");
  edtShort = new QLineEdit(this);
  edtShort->setObjectName("edtShort");
  edtShort->setMaxLength(6);
  edtShort->setToolTip("max 3 karakter");
  for (QLineEdit* e : {edtPontjel, edtShort}) MakeUpperCaseEdit(e);
  auto* btnOk = new QPushButton("OK", this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  connect(btnOk, &QPushButton::clicked, this, &TfrmPontJelEdit::btnOkClick);
  auto* form = new QFormLayout(this);
  form->addRow("Pontjel:", edtPontjel);
  form->addRow("Rövidítés vagy Kód:", edtShort);
  form->addRow(btnOk);
}

void TfrmPontJelEdit::SetUpModeless(bool insert, const std::string& code, const std::string& sign) {
  insert_ = insert;
  edtShort->setText(QString::fromStdString(code));
  edtPontjel->setText(QString::fromStdString(sign));
}

void TfrmPontJelEdit::NewCode() {
  SetUpModeless(true, "", "");
  exec();
}

void TfrmPontJelEdit::EditCode(const std::string& Code, const std::string& Sign) {
  SetUpModeless(false, Code, Sign);
  exec();
}

void TfrmPontJelEdit::btnOkClick() {
  // Upper case is applied before the search, since FindCodeRow tells cases apart.
  const QString sign = UpperQ(edtPontjel->text()).left(20);
  const QString code = UpperQ(edtShort->text()).left(6);
  if (sign.isEmpty()) {
    MsgError("Nem adott meg pontjelet!");
    edtPontjel->setFocus();
    return;
  }
  if (code.isEmpty()) {
    MsgError("Nem adott meg rövid kódot!");
    edtShort->setFocus();
    return;
  }
  if (insert_) {
    if (FindCodeRow(table_, code) >= 0) {
      MsgError("Ilyen kódú pont már szerepel egyszer!");
      edtShort->selectAll();
      return;
    }
    const int r = table_->rowCount();
    table_->insertRow(r);
    SetCodeRow(table_, r, code, sign);
    edtPontjel->clear();
    edtShort->clear();
    edtPontjel->setFocus();
    return;
  }
  // The row is read before removeRow, which may move the table's current cell.
  int current = table_->currentRow();
  const int existing = FindCodeRow(table_, code);
  if (existing >= 0) {
    table_->removeRow(existing);
    // Removing a row above shifts the target up: with current 2 and the same code at row 0, the
    // target becomes 1. If the code is unchanged, both rows are equal and the entry returns to its
    // old place.
    if (existing < current) --current;
  }
  // With no current row the entry goes to the end.
  if (current < 0 || current > table_->rowCount()) current = table_->rowCount();
  table_->insertRow(current);
  SetCodeRow(table_, current, code, sign);
  table_->setCurrentCell(current, 0);
}

}  // namespace kv
