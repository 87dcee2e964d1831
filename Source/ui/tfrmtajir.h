// The oriented direction manager ("Tájékozott irányérték kezelő"): the stored oriented direction
// of every base-point observation, to type, replace or delete on a working copy kept on OK.
#pragma once

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/kvmx_types.h"

class QAction;
class QMenu;
class QPushButton;
class QTableView;

namespace kv {

class TajIrModel;

class TfrmTajIr : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmTajIr(QWidget* parent = nullptr);
  ~TfrmTajIr() override;

  // Rec := the working copy and true after OK.
  static bool ManageOrientedDirections(TJkv& rec, QWidget* parent = nullptr);

  int RowCount() const;
  int32_t RowObservation(int row) const;
  std::string CellText(int row, int column) const;
  void SelectRows(const std::vector<int>& rows);
  // Stores a typed text in the observation of row: an angle, or no value when empty.
  void SetRowValue(int row, const std::string& text);
  const TJkv& Work() const { return WorkRec; }

  void lvTajDblClick();
  void tbiDelTajClick();
  void tbiSelectAllClick();
  void lvTajColumnClick(int column);

  QTableView* lvTaj;
  QMenu* pmTaj;
  QAction* tbiEditTaj;
  QAction* tbiDelTaj;
  QAction* tbiSelectAll;
  QPushButton* btnOK;
  QPushButton* btnClose;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void FormShow();

  TJkv WorkRec;
  bool TajAccepted = false;
  int SortColumn = 0;
  bool SortAscending = false;
  std::unique_ptr<TajIrModel> model_;
};

}  // namespace kv
