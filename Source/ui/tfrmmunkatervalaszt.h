// The workspace chooser ("Munkaterület választás"): the workspaces of the workspaces folder,
// one to open, delete or archive, and "Új" to create one on the spot.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include "core/workspace.h"

class QAction;
class QStatusBar;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class TColumnWidths;

class QtUiPort;

class TfrmMunkaterValaszt : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMunkaterValaszt(QWidget* parent = nullptr);

  // Shows the chooser with Name preselected; true and Name := the chosen workspace on OK.
  bool Execute(const std::string& Caption, std::string& Name, uint8_t Mode);
  // The same without preselection; Name is empty when cancelled.
  void PickWorkspace(const std::string& Caption, uint8_t Mode, std::string& Name);

  // The workspace (file stem) of a row.
  std::string RowName(const QTreeWidgetItem* item) const;
  int SortColumn() const { return sortColumn_; }
  bool SortAscending() const { return ascending_; }

  QToolBar* toolbar;
  QAction* btnNew;
  QAction* btnOK;
  QAction* btnCancel;
  QTreeWidget* lvMunkater;
  QStatusBar* sbMunkater;

  void btnOKClick();
  void btnCancelClick();
  void btnNewClick();
  void lvMunkaterClick();
  void lvMunkaterColumnClick(int column);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void SetMode(uint8_t mode);
  void FillList();
  void SortList();

  std::vector<TMunkaterItem> rows_;
  int sortColumn_ = 0;
  bool ascending_ = true;
  std::string preselect_;
  uint8_t mode_ = kMunkaterOpen;
  TColumnWidths* widths_ = nullptr;
  std::string chosen_;
  bool ok_ = false;
};

// The one chooser of the program, made on first use.
TfrmMunkaterValaszt& frmMunkaterValaszt();

// Registers the chooser and the file dialogs that the workspace commands ask for.
void RegisterWorkspaceDialogs(QtUiPort& port);

}  // namespace kv
