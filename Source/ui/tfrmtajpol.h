// "Tájékozás/Poláris pont számítás": orients one station of the measurement record on its known
// targets and turns its observations into polar points, oriented directions, polar detail points
// and the eccentric station. The computations are those of calc/tajpol; the window shows their
// rows, keeps the choice lists and writes nothing of its own. Closing it saves the record.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QIcon>

#include <cstdint>
#include <functional>
#include <vector>

#include "calc/tajpol.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QModelIndex;
class QProgressBar;
class QRadioButton;
class QSortFilterProxyModel;
class QToolBar;
class QTreeView;

namespace kv {

// The orienting directions of the shown station (the rows of lvMP), with their state pictures.
class TOrientRowModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  void SetRows(std::vector<TOrientRow> rows);
  const std::vector<TOrientRow>& Rows() const { return rows_; }

 private:
  std::vector<TOrientRow> rows_;
};

// All stations of the record (lvAP): number, code and, under Qt::UserRole, the station index;
// read from the record when shown.
class TStationListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TStationListModel(const TJkv& jkv, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  void Reload();
  void StationChanged(int32_t station);

 private:
  const TJkv& jkv_;
  int rows_ = 0;
};

// The state pictures of the lists.
QIcon OrientStateIcon(TOrientState state);
QIcon DetailStateIcon(bool computed);

class TfrmTajPol : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmTajPol(TTajPolEnv env = GlobalTajPolEnv(), QWidget* parent = nullptr);

  // Sets StartStation and shows the window modally.
  int ShowStation(int32_t Station);

  int32_t StartStation = 0;   // 1-based station to open on; 0: the first
  bool PolHeaderDone = false;
  // What closing does with the record (the program: SaveJkv).
  std::function<void()> saveJkv;

  // The shown station (1-based), 0 when there is none.
  int32_t CurrentStation() const;
  const TOrientation& Orientation() const { return orientation_; }
  TTajPolEnv& Env() { return env_; }

  // Handlers.
  void FormShow();
  void cmbAPChange();
  void lvAPClick(const QModelIndex& index);
  void lvMPDblClick();
  void btnApplyZkXClick();
  void cmbSulyChange();
  void tbiFirstClick();
  void tbiPrevClick();
  void tbiRewindClick();
  void tbiForwardClick();
  void tbiNextClick();
  void tbiLastClick();
  void btnCalcPolClick();
  void tbiCalcPolClick();
  void tbiCalcTajClick();
  void btnCalcRptClick();
  void btnCalcKulpClick();
  // The weight dialog of the selected row; tests replace it (true: the weight changed).
  std::function<bool(int32_t station, int32_t observation)> editWeight;

  // Controls.
  QToolBar* tbNav;
  QAction *tbiFirst, *tbiPrev, *tbiRewind, *tbiForward, *tbiNext, *tbiLast;
  QComboBox* cmbAP;
  QProgressBar* pbNav;
  QLineEdit *edtApJel, *edtApH, *edtApDate;
  QToolBar* tbKulp;
  QComboBox* cmbKozp;
  QAction* btnCalcKulp;
  QToolBar* tbRpt;
  QLineEdit *edtMjkName, *edtRptNum;
  QAction* btnCalcRpt;
  QToolBar* tbTaj;
  QComboBox* cmbSuly;
  QLineEdit* edtZk;
  QAction* btnApplyZk;
  QToolBar* tbPol;
  QRadioButton *rbPol, *rbTaj;
  QComboBox* cmbPol;
  QAction* btnCalcPol;
  QGroupBox* gbMP;
  QTreeView* lvMP;
  TOrientRowModel* mpModel;
  QGroupBox* dpStn;
  QTreeView* lvAP;
  TStationListModel* apModel;
  QSortFilterProxyModel* apSorted;
  QMenu* pmTajPol;
  QAction *tbiCalcPol, *tbiCalcTaj, *tbiOnOff, *tbiApList;
  // Observation indexes beside the rows of lvMP, cmbKozp and cmbPol.
  std::vector<int32_t> lstMpID, lstKozpID, lstPolID;

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void done(int r) override;

 private:
  void SelectStation(int index);  // selects item index of cmbAP and runs cmbAPChange
  void ComputeOrientationOf(int32_t st);
  void AfterPolar(bool polar, int previousPolIndex);
  // Runs "Elfogad" when it has not run for the shown orientation; false, with the reason, when
  // the orientation cannot be accepted.
  bool EnsureAccepted();
  void RunPolar(int32_t mp, bool polar);
  int SelectedRow() const;
  void SelectRow(int row);

  TTajPolEnv env_;
  TOrientation orientation_;
  bool shown_ = false;
  bool busy_ = false;  // a computation that pumps events is running
};

// The main menu's "Tájékozás, poláris pont...": the window on the first station of Jkv.
void ExecuteTajPol(QWidget* parent = nullptr);

}  // namespace kv
