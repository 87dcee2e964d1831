#include "ui/tfrmkoordjk3.h"

#include <QCloseEvent>

#include "core/kvkj.h"

namespace kv {

TfrmKoordJk3::TfrmKoordJk3(QWidget* owner, TKoordList* list)
    : QDialog(owner), list_(list ? list : &KoordList) {
  setWindowTitle(QStringLiteral("Koordináta jegyzék"));
}

TfrmKoordJk3::~TfrmKoordJk3() = default;

bool TfrmKoordJk3::Execute(QWidget* owner, TKoordList* list) {
  TfrmKoordJk3 w(owner, list);
  return w.ShowModalOnList();
}

bool TfrmKoordJk3::ShowModalOnList() {
  Points = list_->Items();
  accepted_ = false;
  exec();
  return accepted_;
}

void TfrmKoordJk3::showEvent(QShowEvent* e) { QDialog::showEvent(e); }
void TfrmKoordJk3::closeEvent(QCloseEvent* e) { QDialog::closeEvent(e); }
bool TfrmKoordJk3::eventFilter(QObject* obj, QEvent* e) { return QDialog::eventFilter(obj, e); }

}  // namespace kv
