// "Szabad álláspont v3": the free station by a Helmert fit of its polar measurements onto the
// known points (calc/szabadap). Double-clicking a row excludes or includes it.
#pragma once

#include <QDialog>

#include <vector>

#include "calc/szabadap.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolBar;
class QTreeWidget;

namespace kv {

class TfrmSzabadAP3 : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSzabadAP3(TTajPolEnv env = GlobalTajPolEnv(), QWidget* parent = nullptr);

  std::vector<int32_t> ApIndexes;
  TFreeStation Station;  // rows (with MpIndexes, LocalPoints, KnownPoints) and the results

  void FormShow();
  void FillStations();
  void cmbApChange();
  void LoadStation(int32_t st);
  void Compute();
  void lvMpDblClick();
  void Label2DblClick();
  void tbiCalcFreeStationClick();

  QToolBar *tbFreeStation, *tbResults;
  QComboBox* cmbAp;
  QAction* tbiCalcFreeStation;
  QLabel* Label2;
  QTreeWidget* lvMp;
  QPlainTextEdit* Memo1;
  QLineEdit *edtNum, *edtY, *edtX, *edtSy, *edtSx;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void ShowRows();
  TTajPolEnv env_;
};

void ExecuteSzabadAP3(QWidget* parent = nullptr);

}  // namespace kv
