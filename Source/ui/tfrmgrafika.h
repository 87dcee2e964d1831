// The plan-view window "Grafika": the drawing of the open workspace with its toolbars, status
// bar, scale list, layer switches, measuring and the point pick that other dialogs borrow. One
// instance, `frmGrafika`, lives for the whole run as an MDI child of the main window.
#pragma once

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cad/cadview.h"
#include "cad/grafika_dxf.h"
#include "cad/planview.h"
#include "common/kvkj_inc.h"

class QAction;
class QComboBox;
class QLabel;
class QToolBar;

namespace kv {

class TPlacementKeeper;

class TfrmGrafika : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfrmGrafika(QWidget* parent = nullptr);
  ~TfrmGrafika() override;

  TPlanView Plan;
  cad::TDrawing& CAD;          // the drawing
  cad::TCadView* VP = nullptr;  // its view

  // Form state other windows use.
  int32_t& ObjectCounter;
  int32_t PickMode = 0;  // 1 point info, 2 point choice
  TKoord PickedPoint;
  bool PointPicked = false;
  QPointer<QWidget> PickCaller;  // shown again after a successful point choice
  std::vector<std::string> BackgroundFiles;
  // The drawing layers of each background file (its own first), kept for the run.
  std::vector<std::vector<uint8_t>> BackgroundLayers;
  TBackgroundLayers FreeBackgroundLayers;
  // Where the KML export's WGS84-EOV window finds its national tables (empty: the program's folder).
  std::filesystem::path WgsEovDataFolder;

  QToolBar *TBGraph = nullptr, *TBMeasure = nullptr, *TBLayers = nullptr, *TBScale = nullptr;
  QAction *actRedraw = nullptr, *actClear = nullptr, *actZoomAll = nullptr, *actZoomIn = nullptr,
          *actZoomOut = nullptr, *actZoomWin = nullptr, *actZoomPan = nullptr, *actSave = nullptr,
          *actLoadDxf = nullptr, *actPoinInfo = nullptr, *actDistance = nullptr, *actArea = nullptr,
          *actGetPoint = nullptr, *TBXItem17 = nullptr, *TBXItem21 = nullptr, *TBXItem27 = nullptr,
          *TBXItem29 = nullptr;
  QAction *actLay0 = nullptr, *actLay1 = nullptr, *actLay2 = nullptr, *actLay3 = nullptr, *actLay4 = nullptr,
          *actLay5 = nullptr, *actLay6 = nullptr, *actLay32 = nullptr, *actLay48 = nullptr;
  QComboBox* cmbScale = nullptr;
  std::array<QLabel*, 5> SB{};

  // The main window shows the log through this ("Napló >>").
  std::function<void()> OnShowNaplo;

  // Primitives for other windows (positions from coordinate-list points).
  void AddLine(const TKoord& a, const TKoord& b, uint8_t layer) { Plan.AddLine(a, b, layer); }
  void AddBlock(const std::string& name, const TKoord& p, double rotation, uint8_t layer) {
    Plan.AddBlock(name, p, rotation, layer);
  }
  void AddText(const std::string& text, uint8_t layer, const TKoord& p, int height, const std::string& font) {
    Plan.AddText(text, layer, p, height, font);
  }

  void actRedrawExecute();
  // "DXF mentés", "DXF betöltés", "KML mentés", "ITR ASCII mentés", "Háttér állományok".
  void actSaveExecute();
  void actLoadDxfExecute();
  void TBXItem29Click();
  void TBXItem27Click();
  void TBXItem21Click();
  // The writers and the reader behind them (no dialogs): false after a message.
  bool ExportDxf(const std::string& file, TDxfLeftOut* left = nullptr);
  bool LoadBackground(const std::string& file);
  void SetupLayers();
  void DrawTraversesAndAreas() { Plan.DrawTraversesAndAreas(); }
  // Centres the point and, when the view is zoomed out further, zooms to the drawing scale.
  void ShowPoint(const std::string& psz);
  // Pixels per metre at which the drawing appears at its drawing scale (M = 1:GraphScale x 1000)
  // on this screen: symbols and texts are never drawn smaller than at this scale.
  double PaperPixelsPerUnit() const;
  void CenterOn(double y, double x);

  // The workspace drawing file.
  void SaveTraverse(const std::string& name, int32_t travType, int32_t order1, int32_t order2,
                    const std::vector<std::string>& points);
  void SaveArea(const std::string& name, const std::vector<std::string>& points);
  void ImportKvsvFiles();
  void ImportTerFile();

  // Index of the scale list for a symbol scale (-1 when it is none of the nine).
  static int ScaleIndex(double graphScale);
  static const std::array<double, 9> kScales;

  // The second status panel for a cursor position: the map sheet inside the EOV sheet system,
  // otherwise the open workspace's projection.
  static std::string SheetPanelText(double easting, double northing);

  // Shows developer items.
  void SetMaintainerMode(bool on);
  // The MDI frame that hosts the window: the saved placement goes on it and is taken from it.
  void AttachFrame(QWidget* frame);

 protected:
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void BuildActions();
  void LoadPlacement();
  void SavePlacement();
  TPlacementKeeper* placement_ = nullptr;  // where the window (or its frame) is
  void ScaleChanged(int index);
  void EndTask(cad::TTask task, bool finished);
  void ObjectPicked(int32_t index);
  void MouseMove2D(cad::TPoint2D p);
  void Wheel(int delta);
  void ResetCursor();
  void SetPanel(int i, const std::string& text);

  bool settingScale_ = false;
};

extern TfrmGrafika* frmGrafika;

// Scale list items, shared with the settings dialog.
extern const std::array<const char*, 9> kGraphScaleItems;

}  // namespace kv
