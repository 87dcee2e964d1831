// EOTR map sheets: a position's sheet number and a sheet's corners, the polygon helpers, the
// area polygon read from a dat file or an area shape, and the generation of grid crosses and
// sheet frames (ork lines, sheet-drawing records) over an area. No window here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/kvsc.h"

namespace kv {

class TKoordList;

// Scale index 0-9: 1:100 000 ... 1:125. The list texts and the grid spacing of each.
extern const char* const kEotrScaleTexts[10];
double EotrGridSpacing(int scaleIndex);

inline constexpr double kEovEastEdge = 960000;   // Y
inline constexpr double kEovNorthEdge = 384000;  // X
// Within the EOV range of the position page (384 000 <= Y <= 960 000, 32 000 <= X <= 384 000).
bool InEovRange(double y, double x);
// East of Y 864 000 the rows 0, 1, 10 and 11 get bases that read back as other sheets: such
// positions have no sheet number of their own.
bool InRefusedEotrCell(double y, double x);
extern const char* const kNotEov;  // "Nem EOV koordináta"

// A position on the east or north edge gets the last sheet inside the system.
void EovToEotr(int digits, std::string& sheet, double y, double x);
std::string EovToEotr(int digits, double y, double x);
// 0 when valid; 1 for a bad base (not decimal digits, empty or longer than three), 2 for a
// quadrant digit outside 1-4. On an error the four corners are 0 and digits is 0.
int EotrToEov(const std::string& sheet, double& llY, double& llX, double& urY, double& urX, int& digits);
// "Érvénytelen szelvényszám [1]" / "[2]".
std::string EotrErrorText(int code);

// The eight neighbours in the order north, south, east, west, north-east, south-east, south-west,
// north-west; all empty for an invalid sheet, one empty where it falls in a refused cell.
std::vector<std::string> EotrNeighbours(const std::string& sheet, int* error = nullptr);

// Polygon helpers.
struct TPolyPoint {
  double X = 0, Y = 0;
};
using TPolygon = std::vector<TPolyPoint>;
struct TPolyBox {
  double MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
};
void SetBox(TPolyBox& b, double minX, double minY, double maxX, double maxY);
bool PointInBox(const TPolyBox& b, const TPolyPoint& p);
bool PolygonBoxContains(const TPolygon& poly, int high, const TPolyPoint& p, TPolyBox& b);
int Orientation(const TPolyPoint& p, const TPolyPoint& q, const TPolyPoint& r);
bool SegmentsCross(const TPolyPoint& p1, const TPolyPoint& p2, const TPolyPoint& p3, const TPolyPoint& p4);
bool PointInPolygon(const TPolygon& poly, int high, const TPolyPoint& p);

// A dat polygon: point number, Y and X separated by blanks or tabs. A line whose second or third
// field is missing or not a number gives no vertex and is counted in skipped. False when the file
// cannot be read.
bool LoadDatPolygon(const std::filesystem::path& file, TPolygon& poly, int& skipped);
// The shape's points found in the list (in the shape's order) as vertices; false (poly untouched)
// when there is no such shape or none of its points is found.
bool LoadAreaShape(const std::filesystem::path& kvdr, const std::string& name, const TKoordList& koord,
                   int32_t vetulet, TPolygon& poly);
// The ork file proposed for a shape: the folder + the name made safe + ".ork" (path separators,
// ".." and control characters become "_").
std::filesystem::path OrkNameForShape(const std::string& folder, const std::string& name);

struct TOrkParams {
  int ScaleIndex = 6;
  bool Ork = true;     // grid crosses
  bool Szh = false;    // sheet frames and numbers
  int Layer = 1;       // ork layer
  int Type = 1;        // cross type
  int Code = 0;        // cross code
  int LabelType = 1;   // sheet label type
};

struct TOrkResult {
  std::string Error;                 // a refusal (nothing to write)
  bool Cancelled = false;
  std::vector<std::string> OrkLines;  // header first
  std::vector<TKvscRecord> Records;   // sheet-drawing records, also the plan-view objects
  int Crosses = 0, Sheets = 0;
};

// The crosses a generation could write, counted from the polygon's box (for sheets the box widened
// to whole sheets): an upper bound known before the walk.
int64_t EstimatedCrosses(const TPolygon& poly, const TOrkParams& p);
// Above this many crosses the user is asked first (OrkLimitQuestion with the count).
inline constexpr int64_t kOrkAskLimit = 1000000;
std::string OrkLimitQuestion(int64_t crosses);

// The generation over the polygon. Every vertex must be an EOV position ("Nem EOV koordináta");
// with crosses on, more than kOrkAskLimit of them by the estimate are asked about first, and a No
// cancels before anything is made. progress(row, rows) is called once per grid row; false cancels.
TOrkResult GenerateOrk(const TPolygon& poly, const TOrkParams& p,
                       const std::function<bool(int64_t, int64_t)>& progress = {});
// The ork file whole (code page 1250, CR LF).
void WriteOrkFile(const std::filesystem::path& file, const std::vector<std::string>& lines);

}  // namespace kv
