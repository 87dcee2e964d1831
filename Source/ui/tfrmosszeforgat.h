// The merge of two direction sets ("Iránysorozatok összeforgatása"): the common directions of two
// stations are paired by drag and drop, the spread and mean of their differences shown, and the
// second set turned into the first on a working copy written back on OK.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "common/kvmx_types.h"
#include "core/osszeforgat.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class TfrmOsszeforgat : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmOsszeforgat(QWidget* parent = nullptr);

  // Rec := the working copy and true when OK closed the window after at least one merge.
  static bool MergeDirectionSets(TJkv& rec, QWidget* parent = nullptr);

  // Pairs the first list's row with the second list's row (what a drop does).
  void PairRows(int row1, int row2);
  void ComputeDifferences();
  void cmbAp1Change();
  void cmbAp2Change();
  void tbiFindAp2Click();
  void tbiTurnClick();
  void tbiOKClick();
  void tbiCloseClick();

  const TJkv& Work() const { return WorkRec; }
  int Merges() const { return MergeCount; }
  bool DiffIsComputed() const { return DiffComputed; }
  const TMergeStats& Stats() const { return stats_; }

  QComboBox* cmbAp1;
  QComboBox* cmbAp2;
  QLabel* tblAp1h;
  QLabel* tblAp2h;
  QAction* tbiFindAp2;
  QTreeWidget* lstMp1;
  QTreeWidget* lstMp2;
  QLineEdit* tbeMax;
  QLineEdit* tbeAvg;
  QAction* tbiTurn;
  QAction* tbiOK;
  QAction* tbiClose;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void FormShow();
  void FillList(QTreeWidget* list, int station, bool first);

  TJkv WorkRec;
  int MergeCount = 0;
  bool MergeAccepted = false;
  bool DiffComputed = false;
  TMergeStats stats_;
  std::vector<std::string> pendingReport_;  // written to the log only when OK keeps the merges
};

}  // namespace kv
