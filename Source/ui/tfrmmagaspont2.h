// "Magaspont levezetés": two stations placed from a high point both sighted (adjust/magaspont2).
#pragma once

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

#include "adjust/magaspont2.h"

class QComboBox;
class QPushButton;

namespace kv {

class TJkvIndex;

class TfrmMagaspont2 : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMagaspont2(TTajPolEnv env = GlobalTajPolEnv(), QWidget* parent = nullptr);
  ~TfrmMagaspont2() override;

  void FormShow();
  void cmbMpChange();
  void cmbL1Change();
  void btnOKClick();

  std::vector<std::string> Candidates;  // the high points, as the record holds them
  QComboBox *cmbMp, *cmbL1, *cmbL2;
  QComboBox *cmbL1id, *cmbL2id;  // hidden: the station index of each entry, as text
  QPushButton *btnOK, *btnClose;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TTajPolEnv env_;
  std::unique_ptr<TJkvIndex> idx_;
};

void ExecuteMagaspont2(QWidget* parent = nullptr);

}  // namespace kv
