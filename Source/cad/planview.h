// The plan view of the open workspace, without a window: the fixed layers and symbol blocks, the
// four primitives other windows draw with, and the rebuild of the drawing from the job data
// (traverses and areas of the drawing file, the sights of the record, the measurement lines, the
// sheet drawing, then the points of the coordinate list, so points lie on top).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "cad/cadmodel.h"
#include "cad/cadpaint.h"
#include "common/kvkj_inc.h"
#include "core/kvsc.h"

namespace kv {

class TPlanView {
 public:
  TPlanView();

  cad::TDrawing CAD;
  cad::TPaintSettings Paint;       // background, grid and highlight colours
  cad::TColor SelectionColor = 255;  // rubber band
  cad::TColor CursorColor = 0xFFFFFF;
  cad::TFontTable Fonts;

  int32_t ObjectCounter = 0;
  // Above this many objects nothing more is added until the next rebuild.
  int32_t ObjectLimit = 19000;
  // Set when an add was refused for the limit since the last rebuild.
  bool LimitReached = false;
  // Gross distance errors of the last record pass (header lines not included).
  std::vector<std::string> DistanceErrors;

  // The window's progress panel (the third); empty text clears it.
  std::function<void(const std::string&)> OnProgress;

  // Blocks and fonts (once, at creation); layers and colours from the settings.
  void CreateBlocks();
  void LoadFonts();
  void SetupLayers();

  // Primitives: each applies the object limit, advances ObjectCounter, makes layer the current
  // one and adds the object there. Positions are coordinate-list points: drawing x = Y, y = X.
  void AddLine(const TKoord& a, const TKoord& b, uint8_t layer);
  void AddBlock(const std::string& name, const TKoord& p, double rotation, uint8_t layer);
  void AddText(const std::string& text, uint8_t layer, const TKoord& p, int height, const std::string& fontName);
  void AddVectText(const std::string& text, const TKoord& p, uint8_t fontNo, double height, double rotation,
                   uint8_t horzJust, uint8_t vertJust, uint8_t layer);

  // The whole rebuild. A call while one runs (events are pumped inside) does nothing and
  // returns false.
  bool Redraw();
  bool Redrawing() const { return redrawing_; }

  void DrawTraversesAndAreas();
  void DrawTraverse(const std::string& name, const std::vector<std::string>& items);
  void DrawArea(const std::string& name, const std::vector<std::string>& items, uint8_t layer);
  void DrawMeasurementRecord();
  void DrawMeasurementLines();
  void DrawSheetRecords(const std::vector<TKvscRecord>& records);
  void DrawSheetFile();
  void DrawCoordinateList();
  void DrawPoint(const TKoord& p, uint8_t layer, const std::string& block);

  // The sight test: true (and a line in DistanceErrors) when the horizontal part of the measured
  // distance differs from the computed one by more than the limit.
  bool IsGrossDistanceError(double d, const TKoord& s, const TKoord& t, int32_t station, double z, double tm);

  // The status text for a drawing cut short by the object limit.
  std::string LimitMessage() const;

  // Readable rotation of a text along a sight of bearing b.
  static double FoldedRotation(double bearing);

 private:
  bool Full();  // the limit test; remembers a refusal
  void AnchorAt(int32_t index, const TKoord& p);  // a point's label grows about the point
  void DrawObservation(const TKoord& s, const TKoord& t, int32_t station, uint8_t layer, double z, double tm);
  void Progress(const std::string& text);

  bool redrawing_ = false;
  bool quitting_ = false;  // events pumped during the rebuild said the program is closing
  std::unordered_set<std::string> sights_;  // "station\ntarget" of the record being drawn
};

// The list shown after a redraw that found gross distance errors: the header lines first.
std::vector<std::string> DistanceErrorList(const std::vector<std::string>& errors);

}  // namespace kv
