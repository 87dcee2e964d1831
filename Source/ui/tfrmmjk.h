// The measurement record window "Mérési jegyzőkönyv": a private working copy of the record,
// walked station by station, edited through the station and observation editors, written back
// into the record only on OK. The same class exports chosen stations of the record to the
// instrument formats.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/kvmx_types.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace kv {

class TColumnWidths;

class TMjkApModel;
class TMjkMpModel;

class TfrmMjk : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmMjk(QWidget* parent = nullptr);
  ~TfrmMjk() override;

  // The window on a fresh copy of Jkv, showing station Index first (0: the first one); Jkv gets
  // the copy back only when the window closes with OK. True then.
  bool EditJkv(int32_t Index);
  // Chosen stations of Jkv into a field-book file of the export filter's formats.
  void ExportStations();
  // Adds the prism constants to the working copy's measured distances.
  void ApplyPrismConstants(double Apt, double Rpt);

  TJkv WorkRec;
  int32_t StartStation = 0;
  bool Accepted = false;

  // The station chooser of the export (tests replace it): ids of the chosen stations, true
  // when any was chosen.
  std::function<bool(const std::string& caption, const TJkv& rec, TApIDList& ids)> chooseStations;

  // Fills the station lists from WorkRec and shows the first station (or StartStation).
  void FormShow();
  // Shows the station of the combo: its data and its observations.
  void cmbApPszChange();
  // The station shown (1-based), 0 when none.
  int32_t CurrentStation() const;
  void GoToStation(int32_t station);
  // The observation of each selected row of the observation list, in list order.
  std::vector<int32_t> SelectedObservations() const;
  // The observation shown in a row of the observation list (0 outside).
  int32_t ObservationAt(int row) const;
  int ObservationRows() const;

  void pmApModifyClick();
  void pmApNewClick();
  void pmApDelClick();
  void pmIpModifyClick();
  void pmIpNewClick();
  void pmIpDelClick();
  void pmPropPrismClick();
  void tbiFirstClick();
  void tbiPrevClick();
  void tbiNextClick();
  void tbiLastClick();
  void tbiRewindClick();
  void tbiForwardClick();
  void btnOKClick();
  void btnCancelClick();
  void btnApplyClick();
  void Button1Click();  // FreeGeo project of the working copy

  QComboBox* cmbApPsz;
  QLineEdit* edtApJel;
  QLineEdit* edtApH;
  QLineEdit* edtApMjk;
  QLineEdit* edtApDate;
  QTableView* lvAP;
  QTableView* lvMp;
  QGroupBox* dpAP;
  QGroupBox* dpIp;
  QLabel* lblRpStatus;
  QCheckBox* cbShowRpt;
  QProgressBar* pbNav;
  QAction *pmApModify, *pmApNew, *pmApDel, *pmApList;
  QAction *pmIpModify, *pmIpNew, *pmIpDel, *pmIpList, *pmPropPrism;
  QAction *tbiFirst, *tbiPrev, *tbiRewind, *tbiForward, *tbiNext, *tbiLast;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QPushButton* btnApply;
  QPushButton* Button1;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void lvAPClick();
  bool ChooseStations(const std::string& caption, const TJkv& rec, TApIDList& ids);

  TMjkApModel* apModel_;
  TMjkMpModel* mpModel_;
  TColumnWidths* apWidths_;
  TColumnWidths* mpWidths_;
  void FitColumns();
};

// The one record window of the program, made on first use.
TfrmMjk& frmMjk();

}  // namespace kv
