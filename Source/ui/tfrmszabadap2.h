// "Egy pont kiegyenlítése": a station the coordinate list lacks, placed by adjustment of its
// directions and distances (adjust/szabadap2). Double-clicking a row excludes or includes it.
#pragma once

#include <QDialog>

#include <vector>

#include "adjust/szabadap2.h"

class QAction;
class QComboBox;
class QStatusBar;
class QTreeWidget;

namespace kv {

class TfrmSzabadAp2 : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmSzabadAp2(TTajPolEnv env = GlobalTajPolEnv(), QWidget* parent = nullptr);

  void FormShow();  // FillStations
  void cmbApChange();
  void lvMpDblClick();
  void tbiCalcFreeStationClick();

  std::vector<int32_t> ApIndexes;
  std::vector<TSzabadAp2Row> Rows;
  QComboBox* cmbAp;
  QTreeWidget* lvMp;
  QStatusBar* sbFree;
  QAction* tbiCalcFreeStation;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void ShowRows();
  TTajPolEnv env_;
};

void ExecuteSzabadAp2(QWidget* parent = nullptr);

}  // namespace kv
