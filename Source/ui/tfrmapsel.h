// The station chooser and station manager ("Álláspont választó"): the stations of a measurement
// record with check boxes, returning the ids of the checked ones; or, as the manager, batch edits
// of the station data of a working copy written back on OK.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/kvmx_types.h"
#include "core/apsel.h"

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class QToolBar;

namespace kv {

class ApSelModel;
class TColumnWidths;

class TfrmApSel : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmApSel(QWidget* parent = nullptr);
  ~TfrmApSel() override;

  // The chooser: Mode 0 checks every station at the start, Mode 1 those whose detail points are
  // not yet computed, any other value none. Ids := the checked stations in list order after OK
  // (empty otherwise); true when Ids is not empty. Rec is only read.
  static bool Choose(const std::string& caption, const TJkv& rec, TApIDList& ids, uint8_t mode,
                     QWidget* parent = nullptr);
  // The manager on a working copy of Rec; Rec := the copy and true after OK.
  static bool ManageStations(TJkv& rec, QWidget* parent = nullptr);

  // The editor "Új" asks the new station's data with: true and the data after OK. Empty: the
  // record window's station editor in its entry mode.
  using NewStationEditor = std::function<bool(TJkvAp& entered, QWidget* parent)>;
  static void SetNewStationEditor(NewStationEditor editor);

  // The list as shown: station id of a row, its check mark, the selected rows' ids (list order).
  int RowCount() const;
  int32_t RowId(int row) const;
  bool IsRowChecked(int row) const;
  void SetRowChecked(int row, bool on);
  TApIDList SelectedIds() const;
  void SelectRows(const std::vector<int>& rows);
  const TJkv& Work() const { return WorkRec; }

  // Commands (also on the toolbar and the popup menus).
  void btnOKClick();
  void btnCancelClick();
  void lvApClick();
  void lvApColumnClick(int column);
  void CheckSelected(bool on);  // "Kijelöl" / "Mellőz"
  void InvertChecks();          // "Változtat"
  void SelectAllRows();
  void NewStation();
  void EditField(TApField field);
  void SetRpCalc(int how);
  void PrismConstant();
  void DeleteSelected();
  // The two hidden items: the record window on Jkv, and the orientation window, each at the
  // first selected station; nothing when no row is selected.
  void EditRecordAtSelected();
  void OrientAtSelected();

  QTableView* lvAp;
  QToolBar* tbAP;
  QMenu* pmApSel;
  QMenu* pmApMan;
  QLabel* lblInfo;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QAction* actId;  // "ID...": developer mode only
  QAction* actMjkEdit;  // "Mérési jegyzőkönyv szerkesztés...", hidden
  QAction* actTajPol;   // "Tájékozás és poláris pontok számítása...", hidden

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void SetMode(int selMode);
  void FillList();
  void ApplySort();

  TJkv WorkRec;
  int SelMode = 1;
  uint8_t CheckMode = 0;
  int SortColumn = 0;
  bool SortAscending = false;
  TApIDList ResultIds;
  TApIDList SelIds;
  bool Accepted = false;
  std::unique_ptr<ApSelModel> model_;
  TColumnWidths* widths_ = nullptr;  // each column as wide as its caption and its widest text
  std::vector<QAction*> chooserActions_;
  std::vector<QAction*> managerActions_;
};

}  // namespace kv
