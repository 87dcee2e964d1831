// "Mért pontok újraosztályozása a részletpont feltételek alapján": every observation of a working
// copy of the record with its present class and the class proposed by the detail-point condition
// of the settings; the surveyor sets the new class of selected rows by hand, OK writes the new
// base-point flags back into the record.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>

#include <memory>
#include <vector>

#include "common/kvmx_types.h"

class QAction;
class QPushButton;
class QTableView;
class QToolBar;

namespace kv {

// The rows: position in the record, present and new class (1 base point, 0 detail point).
class TReclassModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  struct Row {
    int32_t Mp;
    uint8_t Orig, New;
  };
  TReclassModel(const TJkv& rec, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  void Fill();  // the condition's verdict for every observation
  void SetNew(const std::vector<int>& rows, int how);  // 0 condition, 1 base, 2 detail, 3 original
  std::vector<Row> Rows;

 private:
  const TJkv& rec_;
};

class TfrmJkvReclass : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmJkvReclass(const TJkv& rec, QWidget* parent = nullptr);
  ~TfrmJkvReclass() override;

  // The dialog on rec; rec changes only when it ends with OK.
  static bool Execute(TJkv& rec, QWidget* parent = nullptr);

  std::vector<int> SelectedRows() const;
  void TBXItem4Click();  // "Részletpont feltétel szerint"
  void TBXItem3Click();  // "Alappont"
  void TBXItem2Click();  // "Részletpont"
  void TBXItem1Click();  // "Eredeti"
  void btnOKClick();
  void btnCancelClick();

  std::unique_ptr<TJkv> Work;
  bool Ok = false;
  TReclassModel* model;
  QTableView* lvReclass;
  QToolBar* tbReclass;
  QAction *TBXItem4, *TBXItem3, *TBXItem2, *TBXItem1, *actSelectAll, *actSelectNone, *actInvert;
  QPushButton *btnOK, *btnCancel;
};

}  // namespace kv
