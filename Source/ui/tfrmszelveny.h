// "Szelvény műveletek": the map sheet of a position, the corners of a sheet, the neighbours of a
// sheet, and the grid crosses and sheet frames of an area (adjust/szelveny), drawn into the plan
// view and written to the ork file and the workspace's sheet drawing.
#pragma once

#include <QDialog>

#include <filesystem>
#include <functional>
#include <string>

#include "adjust/szelveny.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class QToolButton;

namespace kv {

class TfrmGrafika;
class TKoordList;
class TOptions;

class TfrmSzelveny : public QDialog {
  Q_OBJECT
 public:
  // The stores: the coordinate list and settings of the workspace, its projection, its drawing
  // file and sheet drawing, and the plan view (may be null).
  TfrmSzelveny(TKoordList& koord, TOptions& opt, int32_t vetulet, std::filesystem::path kvdr,
               std::filesystem::path kvsc, TfrmGrafika* grafika, QWidget* parent = nullptr);

  TPolygon Polygon;
  // Seam: the shape chooser (default: TfrmTerSelect); false when cancelled.
  std::function<bool(std::string&)> chooseShape;
  // Seam: a beep before an error box.
  std::function<void()> beep;

  void FormShow();
  void cmbPontChange();
  void btnCalcSzelvClick();
  void btnCalcCoordsClick();
  void btnCalcConnectedClick();
  void NeighbourClicked(int i);
  void btnOpenKjClick();
  void btnOpenTerClick();
  void btnSaveOrkClick();
  void cbtOrkCalcClick();
  void btnDelKVscClick();
  bool LoadDatPolygonFile(const std::string& file);
  bool LoadAreaShapeNamed(const std::string& name);

  QTabWidget* Pages;
  // EOV -> EOTR
  QLineEdit *eY, *eX, *eS;
  QComboBox *cbM, *cmbPont;
  QPushButton* btnCalcSzelv;
  // EOTR -> EOV
  QLineEdit *edS, *eBAY, *eBAX, *eJFY, *eJFX;
  QPushButton* btnCalcCoords;
  // neighbours
  QLineEdit* edtCBase;
  QPushButton* btnCalcConnected;
  QLabel *lblCNorth, *lblCSouth, *lblCEast, *lblCWest, *lblCNorthEast, *lblCSouthEast, *lblCSouthWest,
      *lblCNorthWest;
  // grid crosses and sheets
  QLineEdit *edtKj, *edtOrk;
  QToolButton *SpeedButton1, *btnOpenTer, *SpeedButton2, *SpeedButton3;
  QLabel* lblOrkStatus;
  QPushButton* btnDelKVsc;
  QComboBox *cmbOrkLayer, *cmbOrkMA, *cmbOrkType, *cmbOrkCode, *cmbSzhFtip;
  QCheckBox *cbOrk, *cbSzh;
  QWidget *pnlOrk, *pnlSzh;
  QPushButton *cbtOrkCalc, *btnClose;

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Error(const std::string& text);
  void SetBusy(bool busy);
  TKoordList& koord_;
  TOptions& opt_;
  int32_t vetulet_;
  std::filesystem::path kvdr_, kvsc_;
  TfrmGrafika* grafika_;
  bool busy_ = false;
};

// The menu command: the window over the open workspace, modal.
void ExecuteSzelveny(QWidget* parent);

}  // namespace kv
