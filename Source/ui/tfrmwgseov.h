// "WGS84 - EOV transzformáció": chooses and keeps the parameter set (a user set from common
// points, a centroid set from the built-in national points, automatic sets, a 7-parameter set)
// and converts points typed in and coordinate-list points between WGS84 and EOV. The arithmetic
// is adjust/wgseov; the pages' reports and the list conversion adjust/wgseovpages.
#pragma once

#include <QDialog>

#include <filesystem>
#include <memory>
#include <string>

#include "adjust/wgseov.h"
#include "adjust/wgseovpages.h"
#include "jengine/jengine.h"

class QAction;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenuBar;
class QPushButton;
class QProgressBar;
class QRadioButton;
class QStackedWidget;
class QStatusBar;
class QTableWidget;
class QToolBar;

namespace kv {

class TfrmPrmInfo;
class TfrmPrmShow;
class TfrmWgsEov;

// The open transformation window (the info and plot windows reach it through this).
extern TfrmWgsEov* frmWgsEov;

class TfrmWgsEov : public QDialog {
  Q_OBJECT
 public:
  // dataFolder: where data1.zlb and data2.zlb are (the resource folder unless a test says).
  explicit TfrmWgsEov(QWidget* parent = nullptr, std::filesystem::path dataFolder = {});
  ~TfrmWgsEov() override;

  // The sets and the state of the window.
  TWgsEovPrm CurrentPrm, UserPrm, CentroidPrm;
  TSevenPrm SevenPrm;
  bool SevenLoaded = false;
  bool ParamsReady = false;
  bool AutoMode = false;
  bool SevenMode = false;
  std::string PrmFile;
  TWgsEovTable BuiltinPoints;
  TWgsEovPoints CommonPoints;
  int InCount = 0;
  bool EngineReady() const { return engineOk_; }
  jengine::TJDLLServer& Engine() { return *JServer; }

  void SetTitle(const std::string& text);
  void ShowParams(const TWgsEovPrm& prm, QTableWidget* grid) const;
  int LoadBuiltin(int frame);
  int Frame() const;
  TWgsEovInUse InUse() const;

  // Menu commands.
  void mP_OpenClick();
  void OpenWep(const std::string& file);  // the open command after its dialog
  void mP_SaveClick();
  void mP_AutoClick();
  void mP_7paramClick();
  void Load7PrmFile(const std::string& file);
  // The 7-parameter grid's labels, with the set's values or empty.
  void Load7PrmGrid(const TSevenPrm& prm, bool values);
  void mP_UserClick();
  void mP_BuiltinClick();
  void mP_InfoClick();
  void FrameClick(int frame);
  void mT_WEClick();
  void mT_SelClick();

  // The centroid page.
  void btnBuiltinCalcClick();
  void btnBuiltinOKClick();
  // The user page.
  void LoadCommonFile(const std::string& file);
  void btnUserOpenClick();
  void brnKPSelectClick();
  void AddCommonPoint(const TWgsEovPoint& p);
  void ToggleCommonPoint(int index);  // 0-based
  void btnSaveKKJClick();
  void btnUserOKClick();
  void btnUserCancelClick();
  void FitUser();
  // The keyboard page and the list page.
  void btnEWKeybClick();
  void btnWEKeybClick();
  void cmbSelSrcVetChange();
  void btnSelCalcClick();
  // The file page (maintainer only).
  void mT_EWClick();
  void btnWgsInClick();
  void btnEovOutClick();
  void btnEovInClick();
  void btnWgsOutClick();
  void btnWgsEovCalcClick();
  void btnEovWgsCalcClick();

  QMenuBar* menu;
  QAction *mP_Open, *mP_Save, *mExit, *mP_User, *mP_Builtin, *mP_Auto, *mP_7param, *mP_Info, *tbiOGPSH1991,
      *tbiOGPSH2007, *mT_WE, *mT_Sel, *mT_EW;
  QStackedWidget* pages;
  QStatusBar* status;
  QTableWidget *sgMainParams, *sgBuiltinParams, *sgUserParams, *sgUser, *sg7prm;
  QRadioButton *rbSpEov, *rbSpWgs;
  QLineEdit *edtSYeov, *edtSXeov, *edtSXwgs, *edtSYwgs, *edtSZwgs;
  QComboBox *cmbSpEov, *cmbSpWgs;
  QPushButton *btnBuiltinCalc, *btnBuiltinOK, *btnBuiltinCancel;
  QLineEdit* edtUserFile;
  QPushButton *btnUserOpen, *brnKPSelect, *btnSaveKKJ, *btnUserOK, *btnUserCancel, *btnGrafika;
  QLabel *lblUserPoints, *lblUserIn, *lblUserOut, *lblFn7prm;
  QPushButton* btn7prmOpen;
  QLineEdit *edtEWYeov, *edtEWXeov, *edtEWHeov, *edtEWX, *edtEWY, *edtEWZ, *edtEWFi, *edtEWLa, *edtEWh;
  QLineEdit *edtWEX, *edtWEY, *edtWEZ, *edtWEYeov, *edtWEXeov, *edtWEHeov;
  QComboBox *cmbEov, *cmbWgs;
  QPushButton *btnEWKeyb, *btnWEKeyb;
  QComboBox* cmbSelSrcVet;
  QLabel* lblSelDst;
  QListWidget *lstSelSrc, *lstSelDst;
  QPushButton* btnSelCalc;
  QLineEdit *edtWgsIn, *edtEovOut, *edtEovIn, *edtWgsOut;
  QComboBox *cmbWgsInFmt, *cmbEovOutFmt, *cmbEovInFmt, *cmbWgsOutFmt;
  QPushButton *btnWgsIn, *btnEovOut, *btnEovIn, *btnWgsOut, *btnWgsEovCalc, *btnEovWgsCalc, *btnWgsEovResult,
      *btnEovWgsResult;
  QProgressBar *pbWgsEov, *pbEovWgs;
  TfrmPrmInfo* frmPrmInfo = nullptr;
  TfrmPrmShow* frmPrmShow = nullptr;

  // Page indexes of the notebook.
  enum Page { pMain, pBuiltin, pUser, pAuto, p7prm, pEovWgs, pSel, pWgsEov };
  void ShowPage(Page p);
  Page CurrentPage() const;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void done(int r) override;

 private:
  void BuildPages();
  void BuildMenus();
  // True when a parameter set is loaded or computed; otherwise false, with the message saying so.
  bool RequireSet() const;
  void ReadSettings();
  void WriteSettings();
  void SetAutoMode(bool on);
  void ModesChanged();
  void ClearUser();
  void UpdateCounts();
  void FillPointCombos();
  void BackToMainWithCurrent();
  std::unique_ptr<jengine::TJDLLServer> JServer;
  std::filesystem::path dataFolder_;
  bool engineOk_ = false;
  bool settingsRead_ = false;
  bool closed_ = false;
  bool userFitted_ = false;
  std::string lastOpenName_;
};

// The menu command of the main window.
void ExecuteWgsEov(QWidget* parent);

}  // namespace kv
