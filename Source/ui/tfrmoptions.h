// The settings dialog "Program beállítások": ten pages of settings, the point-code table and the
// user's coordinate sources; OK and "Alkalmaz" copy the controls into Options and save them.
// The pages are built in tfrmoptionspages.cpp; the colour chooser "Szín kiválasztása" and the
// point-code editor "Pontjel szerkesztő" it opens have their own files.
#pragma once

#include <QDialog>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/tfrmcolorsel.h"
#include "ui/tfrmpontjeledit.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

namespace kv {

class TfrmOptions : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmOptions(QWidget* parent = nullptr);

  void CopyControlsToOptions();
  // Every number field holds a number of its range; else the first that does not is named and
  // focused, and false.
  bool NumbersOk();
  void CopyOptionsToControls();
  void btnOKClick();
  void btnApplyClick();
  void rptFeltTypeChange();
  void UpdateReductionInfo();
  void SetPage(int page);
  int Page() const;

  // Point-code files (*.kvpk): one code=sign line per row, CR LF, code page 1250.
  void SavePointCodes(const std::string& file) const;
  void LoadPointCodes(const std::string& file);
  std::vector<std::pair<std::string, std::string>> PointCodeRows() const;

  // The plan view's calls: its layers after OK and "Alkalmaz", its scale list and redraw.
  std::function<void()> setupLayers;
  std::function<double()> planScale;           // the plan view's current scale, 0 when none
  std::function<void(double)> setPlanScale;    // sets its scale list and redraws
  // The auto-save timer of the main window.
  std::function<void(bool on, int minutes)> setAutoSave;
  // The platform's file and folder dialogs (an empty answer is Cancel); a test puts its own in
  // their place.
  std::function<QString()> askSaveCodesFile;
  std::function<QString()> askOpenCodesFile;
  std::function<QString()> askLogoFile;
  std::function<QString()> askProjectsFolder;

  static const std::array<double, 9> kScales;

  QListWidget* lvOptMenu;
  QStackedWidget* pages;
  // Általános
  QSpinBox* udMaxtiz;
  QSpinBox* udMaxAng;
  QLineEdit* edtPageLen;
  QCheckBox* cbAutoSave;
  QLineEdit* edtAutoSave;
  QCheckBox* cbGwf;
  QCheckBox* cbCloseNotify;
  QCheckBox* cbLogo;
  QLineEdit* edtLogo;
  QLabel* imgLogo;
  QCheckBox* cbTips;
  QCheckBox* cbCalcRptZ;
  QLineEdit* edtProjects;
  QPushButton* btnSelectProjDir;
  // Hálózat jellemzői
  QCheckBox* cbRefCf;
  QLineEdit* edtRefCf;
  QCheckBox* cbTszVet;
  QLineEdit* edtTszVet;
  QCheckBox* cbLogRed;
  QLabel* lblVetredInfo;
  QRadioButton* rbNew;
  QRadioButton* rbOld;
  QRadioButton* rbSulyTav;
  QRadioButton* rbSulyEgyseg;
  QLineEdit* edtDistLimit;
  // Pontszámozás
  QLineEdit* edtStartPsz;
  QLineEdit* edtPszInc;
  QComboBox* cmbPontJel;
  // Grafika
  TColorShape* shpWin;
  TColorShape* shpSel;
  TColorShape* shpGrid;
  QCheckBox* cbAllowDrawing;
  std::array<QCheckBox*, 5> cbLay{};
  std::array<TColorShape*, 5> shp{};
  std::array<QComboBox*, 5> cmbLw{};
  std::array<QComboBox*, 5> cmbTh{};
  std::array<QComboBox*, 5> cmbStyle{};
  // Grafika2
  std::array<QRadioButton*, 3> rgTavGraphMode{};
  QComboBox* cmbGraphScale;
  QCheckBox* cbShowPointCode;
  // Jellegkódok
  QTableWidget* vlePontjel;
  QCheckBox* cbMjkPontjel;
  // Durva hibák
  QLineEdit* edtErrDistLimit;
  QCheckBox* cbErrShowMessage;
  QCheckBox* cbErrDistGraph;
  // Pont beállítások
  QLineEdit* rptPszMin;
  QLineEdit* rptPszMax;
  QLineEdit* rptKodMin;
  QLineEdit* rptKodMax;
  QComboBox* rptFelt;
  QComboBox* rptFeltType;
  QLabel* lblRptOther;
  QDoubleSpinBox* edtPointStoreDist;
  QComboBox* cmbPointStore;
  QComboBox* cmbPointSoreZ;
  QCheckBox* chkPointStoreAsk;
  // Koordináta források
  QTableWidget* vleUsrKrdSrc;
  QTableWidget* vleBuiltinKrdSrc;
  // Egyéb
  QCheckBox* cbAutoUpdate;

  QPushButton* btnOK;
  QPushButton* btnCancel;
  QPushButton* btnApply;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void BuildPages();
  void ChooseColor(TColorShape* s);
  void tbiNewClick();
  void tbiEditClick();
  void tbiDelClick();
  void SavePointCodesDialog();
  void LoadPointCodesDialog();
  void imgLogoDblClick();
  void btnSelectProjDirClick();
  bool LoadLogoPicture(const QString& file);
};

extern TfrmOptions* frmOptions;

}  // namespace kv
