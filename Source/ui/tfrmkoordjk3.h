// "Koordináta jegyzék": the coordinate list in a grid, to look at and edit points by hand.
//
// The window works on a private working copy of the list; OK writes the whole copy back, Cancel
// or closing the window throws it away. Neither the window nor its caller saves the file: the
// changed list reaches it with the next workspace save.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include "common/kvkj_inc.h"
#include "core/naplo.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QStatusBar;
class QTableView;
class QToolBar;

namespace kv {

class TKoordList;
class TKoordGridModel;
class TColumnWidths;

class TfrmKoordJk3 : public QDialog {
  Q_OBJECT

 public:
  // list: the list the window opens on and writes back into on OK (the live KoordList when null).
  explicit TfrmKoordJk3(QWidget* owner = nullptr, TKoordList* list = nullptr);
  ~TfrmKoordJk3() override;

  // Makes the window on the live list (or `list`), copies the list into the working copy, shows
  // it modally and returns true when it was closed with OK; the list is then already written
  // back. The window is gone when this returns.
  static bool Execute(QWidget* owner = nullptr, TKoordList* list = nullptr);

  // The same on a window the caller made (tests drive it so); copies the list and shows it.
  bool ShowModalOnList();
  // Shows the window on a copy of the list without waiting for it to close (the benchmark).
  void ShowOnList();

  // The working copy; every grid row refers to one element by index.
  TKoords Points;

  // The index in Points of a grid row (0-based data rows as the view shows them), -1 outside.
  int32_t RowToIndex(int row) const;
  // Shown data rows.
  int RowCount() const;
  // Indexes of the selected rows, top row first.
  std::vector<int32_t> SelectedIndexes() const;

  // Commands (also reached by their toolbar buttons, the pop-up menu and the shortcuts).
  void RefreshGrid();
  void EditSelected();
  void NewPoint();
  void DeleteSelected();
  void CopySelected();
  void SelectAll();
  void PrintSelected();
  void JumpToPlanView();
  // "AutoCAD®": the options, then the selected points into the running AutoCAD's drawing.
  void DrawIntoAcad();
  void SearchLogPages();
  void Search();
  void Accept();
  void Cancel();

  // Lines of the print command for the selected rows, or every shown row when none is selected
  // (what PrintSelected hands to the preview).
  std::vector<std::string> PrintLines(std::string* header = nullptr) const;
  // The projections of the printed points ("EOV", or "EOV, HKR" for a mix).
  std::string PrintProjection() const;
  std::vector<int32_t> PrintIndexes() const;
  // The text of a cell as the grid shows it.
  QString CellText(int row, int column) const;
  // The grid's current sort column.
  int SortColumn() const;

  QTableView* sgPoints;
  QComboBox *tcApt, *tcVet, *tcSrc;
  QCheckBox* cbDatum;
  QDateTimeEdit *dtpKezd, *dtpZar;
  QLineEdit* edtSearch;
  QStatusBar* sbKj;
  QLabel* panels[5];
  QToolBar *tbFilter, *tbModify, *tbId, *tbSearch, *tbBottom;
  QAction *actEdit, *actNew, *actPrint, *actGrafika, *actAcad, *actSzjk, *actCopy, *actDelete,
      *actSelectAll, *actIdPlus, *actIdMinus, *actOK, *actCancel;
  QMenu* pmGrid;
  QMainWindow* frame;  // holds the movable toolbars and the status bar

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void reject() override;

 private:
  void LoadSettings();
  void SaveSettings();
  struct TSummary;
  void UpdateStatus();
  void UpdateStatus(const TSummary& sum);
  void UpdateDateEnabled();
  struct TFilter;
  std::vector<int> SelectedRows() const;
  void SelectOnly(int row);

  TKoordList* list_;
  // The list is copied into Points by the first refresh, in its pass over the points.
  bool copyPending_ = false;
  TKoordGridModel* model_ = nullptr;
  TColumnWidths* widths_ = nullptr;
  void FitColumns(const TSummary& sum);
  bool accepted_ = false;
};

// The log-page search on a list: for each point of `indexes`, the last line of its page (the
// base-point page for base points, the detail-survey page for detail points) that holds the
// point's number followed by a blank within its first nine characters and the leading digits of
// its Y and X; the page of that line (line div pageLen + 1) goes into the point's Szjk. Returns
// the indexes whose Szjk was set.
std::vector<int32_t> SearchLogPagesIn(TKoords& points, const std::vector<int32_t>& indexes,
                                      const TNaploLines& aptLines, const TNaploLines& rptLines,
                                      int32_t pageLen);

}  // namespace kv
