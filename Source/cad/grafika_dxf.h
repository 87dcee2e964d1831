// The plan view's drawing as a DXF file ("DXF mentés") and DXF files read into it as background
// drawings ("DXF betöltés"). The writer is ours, line for line; so is the reader
// (grafika_dxfin.cpp), which reports a damaged file by its line.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cad/cadmodel.h"
#include "common/kvkj_inc.h"

namespace kv {

// The AutoCAD colour palette, index 0-255, as 0xRRGGBB.
extern const std::array<uint32_t, 256> kAciPalette;
// The colour index of a layer's pen colour (0x00BBGGRR): the named colours first, then the
// highest palette index of exactly that colour, else 7.
int DxfColorIndex(cad::TColor color);
// The layer colour (0x00BBGGRR) of a colour index (7 for one outside 1-255).
cad::TColor DxfIndexColor(int index);

struct TDxfExportEnv {
  double GraphScale = 1;  // the symbol scale at export time (block scale factors)
  // The coordinate-list point nearest to a drawing position (drawing x = Y, y = X): p keeps the
  // position when there is none.
  std::function<void(TKoord& p, double y, double x)> Nearest;
};

// Where an exported block goes: the point symbols (apt, rpt, rptmer) on the coordinate-list point
// nearest to their insertion, every other block at its own.
cad::TPoint2D ExportedBlockPosition(const std::string& block, cad::TPoint2D at,
                                    const std::function<void(TKoord& p, double y, double x)>& nearest);

// Objects of background drawings on visible layers that the file has no entity for: curves and
// polylines are not written.
struct TDxfLeftOut {
  int64_t Arcs = 0, Circles = 0, Ellipses = 0, Polylines = 0;
  int64_t Total() const { return Arcs + Circles + Ellipses + Polylines; }
};
// "6 objektum nem került a fájlba: 2 ív, 1 kör, 3 vonallánc."; empty when nothing was left out.
std::string DxfLeftOutNote(const TDxfLeftOut& left);

// The whole file in code page 1250 with CR LF line ends; what it leaves out goes to left.
std::string BuildDxf(const cad::TDrawing& cad, const TDxfExportEnv& env, TDxfLeftOut* left = nullptr);
// Written whole (atomically). Throws FileError.
TDxfLeftOut ExportDxf(const std::filesystem::path& file, const cad::TDrawing& cad, const TDxfExportEnv& env);

// Background drawings take layers from 32 up, apart from the program's own; each file keeps
// its layers for the run.
inline constexpr int kFirstBackgroundLayer = 32;
class TBackgroundLayers {
 public:
  // The next free layer, or -1 when none is left.
  int Take();
  int Free() const { return 256 - next_; }

 private:
  int next_ = kFirstBackgroundLayer;
};

struct TDxfImportResult {
  std::string Error;             // empty when the file was read
  std::vector<uint8_t> Layers;   // the file's layer first, then its layer table's, in order
  int64_t Entities = 0;          // objects added to the drawing
  int64_t Skipped = 0;           // entities of kinds not read, or left out for the bounds
  bool Cancelled = false;        // the user cancelled the reading ("Mégse"); Error says so too
};

// Bounds on what a file may bring in.
inline constexpr int64_t kDxfMaxEntities = 2000000;
inline constexpr int kDxfMaxNesting = 16;
inline constexpr int64_t kDxfMaxBlockElems = 1000000;  // elements and inserts of one block, expanded
inline constexpr int64_t kDxfMaxTextBytes = 256000000;  // text the drawing and the inserts' copies hold

// Reads file into the drawing as a background: layer names up to 31 characters, the file layer
// named after the file. Objects get ids from nextId on. Model space only; every insert keeps its
// whole placement (uneven and mirrored scales, its extrusion), the texts of its block, its
// attributes (in each cell of a multiple insert) and its block's constant attribute definitions
// become texts of the drawing, and curves are cut into chords within kCurveTolerance. Lines may
// end in LF, CR LF or CR, and a leading UTF-8 byte order mark makes the texts UTF-8. Whatever
// follows the EOF record is not read; a binary DXF is refused. A file that cannot be read, is damaged or needs
// more than the bounds adds nothing and says why in Error, with the line where it can; no layer
// free refuses it too. Blocks of the file become source blocks (a name the drawing already has
// gets a suffix). The reading shows its progress through the UiPort; a cancelled one adds
// nothing either.
TDxfImportResult ImportDxf(const std::filesystem::path& file, cad::TDrawing& cad, TBackgroundLayers& layers,
                           int32_t& nextId);

}  // namespace kv
