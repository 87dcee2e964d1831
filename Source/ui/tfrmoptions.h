// The settings dialog "Program beállítások": ten pages of settings, the point-code table and the
// user's coordinate sources; OK and "Alkalmaz" copy the controls into Options and save them.
// Also the colour chooser "Szín kiválasztása" and the point-code editor "Pontjel szerkesztő".
#pragma once

#include <QColor>
#include <QDialog>
#include <QFrame>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

// Colours are kept as in the settings files: 0x00BBGGRR.
QColor ColorRefToQColor(int32_t colorref);
int32_t QColorToColorRef(const QColor& c);
// The 256 colours of the drawing colour index (0 white, 1 red, 2 yellow, 3 green ...), as 0x00BBGGRR.
int32_t AciColorRef(int index);

// A colour swatch that opens the colour chooser when the mouse is released on it.
class TColorShape : public QFrame {
  Q_OBJECT
 public:
  explicit TColorShape(QWidget* parent = nullptr);
  int32_t Color() const { return color_; }
  void SetColor(int32_t colorref);
  std::function<void(TColorShape*)> onRelease;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  int32_t color_ = 0;
};

class TfrmColorSel : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmColorSel(QWidget* parent = nullptr);
  // Shows the old colour; true with Color := the new one when closed with OK.
  bool Execute(int32_t& Color);
  int32_t NewColor() const { return new_; }
  void Pick(int index);   // what a press on a swatch does
  void Hover(int index);  // what moving onto a swatch does
  QLabel* lblInfo;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QWidget* palette_;
  TColorShape* shpSel;
  TColorShape* shpNew;
  TColorShape* shpAct;
  int32_t new_ = 0;
  int focus_ = -1;
};

// The point-code editor; NewCode appends rows, EditCode replaces the row of the code.
class TfrmPontJelEdit : public QDialog {
  Q_OBJECT
 public:
  TfrmPontJelEdit(QTableWidget* table, QWidget* parent = nullptr);
  void NewCode();
  void EditCode(const std::string& Code, const std::string& Sign);
  void SetUpModeless(bool insert, const std::string& code, const std::string& sign);  // for tests
  void btnOkClick();
  QLineEdit* edtPontjel;
  QLineEdit* edtShort;

 private:
  QTableWidget* table_;
  bool insert_ = true;
};

class TfrmOptions : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmOptions(QWidget* parent = nullptr);

  void CopyControlsToOptions();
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
