// "Hálózat kiegyenlítés": composes a 2D or 3D network from the stations and base-point
// observations of (a copy of) the measurement record, lets the surveyor mark each point given,
// new, preliminary or off, and adjusts it through the engine or saves it as a gkf file. The
// work itself is adjust/kiegy2; this window shows its rows and settings.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

#include "adjust/kiegy2.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class TKoordList;
class TOptions;
class TNaplo;

class TfrmKiegy2 : public QDialog {
  Q_OBJECT
 public:
  TfrmKiegy2(TKoordList& koord, TOptions& options, TNaplo& log, const TJkv& codes, int32_t workspaceVetulet,
             QWidget* parent = nullptr);

  // Copies rec, keeps vetulet, shows the window modally; true after an accepted adjustment.
  bool Execute(const TJkv& rec, int32_t vetulet);

  void FillPointList();
  void UpdateStatus();
  void SetSelectedState(TKiegyState s);
  void lvKiegyDblClick();
  void RunAdjustment(bool saveOnly);
  // Escape and the close box wait while a run is under way (its progress pumps the events).
  void reject() override;

  int CountGiven() const { return pts_.Count(TKiegyState::Given); }
  int CountNew() const { return pts_.Count(TKiegyState::New); }
  int CountPreliminary() const { return pts_.Count(TKiegyState::Prelim); }
  int CountOff() const { return pts_.Count(TKiegyState::Off); }
  int IndexOfPoint(const std::string& psz) const { return pts_.IndexOfPoint(psz); }
  bool IsPointOff(const std::string& psz) const { return pts_.IsPointOff(psz); }
  TKiegyState GetPointState(const std::string& psz) const;
  bool CheckNetwork();
  // The settings page as the run reads it.
  TKiegySettings Settings() const;

  // The results window (tests replace it).
  std::function<bool(const TKoords&, const TYXZArray&)> showResults;

  QTabWidget* pages;
  QTreeWidget* lvKiegy;
  QToolBar* toolbar;
  QAction *tbiFix, *tbiNew, *tbiPrev, *tbiOff, *tbiAdj, *tbiSave, *tbiExit, *tbiSelectAll;
  QRadioButton *rb2D, *rb3D, *rbDirAndDist, *rbDirOnly, *rbDistOnly;
  QCheckBox* cbAddExcluded;
  QLineEdit *edtSigmaApr, *edtConfPr, *edtTolAbs;
  QComboBox* cmbSigmaAct;
  QCheckBox* cbDistStdev;
  QLineEdit* edtDistStdev;
  QCheckBox* cbDirStdev;
  QLineEdit* edtDirStdev;
  QLineEdit* edtTitle;
  QCheckBox *cbNps, *cbCRD, *cbORI, *cbOBS, *cbErrEll;
  QComboBox* cmbAlgorithm;
  QStatusBar* sbKiegy;
  QLabel* panel0;
  QLabel* panel1;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  TKiegyEnv Env() const;
  void SetRowState(int row, TKiegyState s);
  QTreeWidgetItem* ItemOf(int row) const;

  TKoordList& koord_;
  TOptions& options_;
  TNaplo& log_;
  const TJkv& codes_;
  int32_t workspaceVetulet_;
  TJkv rec_;
  int32_t vetulet_ = 0;
  bool result_ = false;
  bool filled_ = false;
  bool busy_ = false;  // a run is under way: the list and the toolbar wait
  TKiegyPoints pts_;
};

// The menu command: the window over parent with the live stores.
void ExecuteKiegy2(QWidget* parent);

}  // namespace kv
