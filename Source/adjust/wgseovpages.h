// What the pages of the WGS84-EOV window do besides showing: the set in use for a conversion,
// the common-point file of the user page and its report, and the conversion of coordinate-list
// points with its report. GUI-free; ui/tfrmwgseov calls these.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "adjust/wgseov.h"

namespace kv {

class TKoordList;
class TOptions;
class TNaplo;

// The set a conversion uses: the 7-parameter set, an automatic set for every point, or the
// current set.
struct TWgsEovInUse {
  bool Seven = false;
  bool Auto = false;
  const TSevenPrm* SevenPrm = nullptr;
  const TWgsEovPrm* Current = nullptr;
  const TWgsEovTable* Table = nullptr;
};
// False when an automatic set cannot be fitted for the position (the result untouched). A
// conversion of many points passes the automatic sets of its run (made on use.Table). An EOV
// height within kWgsEovNoHeightBand of 0 comes out as 0 (no height).
bool EovToWgsInUse(jengine::TJDLLServer& j, const TWgsEovInUse& use, double y, double x, double h, double& xw,
                   double& yw, double& zw, TWgsEovAutoSets* sets = nullptr);
bool WgsToEovInUse(jengine::TJDLLServer& j, const TWgsEovInUse& use, double xw, double yw, double zw, double& y,
                   double& x, double& h, TWgsEovAutoSets* sets = nullptr);
// The automatic sets for a run of conversions with use, when it needs them.
std::unique_ptr<TWgsEovAutoSets> AutoSetsFor(const TWgsEovInUse& use);

// Where a conversion of the window gives a usable position: inside the EOV range (that of the
// map sheets), and with automatic sets also within kWgsEovTableReach of a point of the national
// table; farther out the set of the nearest table points is an extrapolation that gives numbers
// far from any truth. The table must not change while this lives.
class TWgsEovArea {
 public:
  explicit TWgsEovArea(const TWgsEovInUse& use);
  // Why the EOV position (y, x) is outside (empty when inside): a phrase to follow the point.
  std::string Refusal(double y, double x) const;

 private:
  std::vector<const TWgsEovBuiltinPoint*> Near(double y, double x) const;
  bool byTable_ = false;
  std::vector<std::pair<int64_t, const TWgsEovBuiltinPoint*>> cells_;  // sorted by cell
};
inline constexpr double kWgsEovTableReach = 20000;
// How far (metres) the EOV position (y, x) lies outside Hungary's border (Natural Earth's 1:10m
// border, good to a few hundred metres): 0 inside; exact within kOutlineExactReach of the border,
// kOutlineExactReach for any position farther out. The national tables cover the country, so an
// automatic set is refused farther than kWgsEovTableReach outside it, however the table is laid out.
double OutsideHungary(double y, double x);
inline constexpr double kOutlineExactReach = 60000;
// The outline's vertices (Y, X), the border closing from the last back to the first.
std::span<const std::array<double, 2>> HungaryOutline();
// A height that a conversion gives within this band of 0 (metres) is no height: a point without
// height (Z = 0) goes to WGS84 at height 0 and comes back within the sets' disagreement of 0, and no
// ground of Hungary or its border zone lies anywhere near sea level (the lowest is above 75 m).
inline constexpr double kWgsEovNoHeightBand = 1.0;
// "A(z) Y=..., X=... pont " + the refusal + ", nem számítható át."
std::string WgsEovOutsideText(double y, double x, const std::string& refusal);

// The common-point file of the user page: number, EOV Y X H, then WGS84 X Y Z or latitude,
// longitude, height. Lines of fewer than seven fields are skipped; at most 20 points are read
// (then the warning). askDegrees is asked once, at the first geographic line: true for decimal
// degrees, false for packed DDD.MMSS. Each point's Dist is its distance from the mean of all.
// Throws FileError when the file cannot be read.
TWgsEovPoints ReadWgsKkjFile(const std::filesystem::path& file, const std::function<bool()>& askDegrees);
inline constexpr size_t kWgsKkjMax = 20;
extern const char* const kWgsKkjQuestion;
// The lines of a saved common-point file (WGS84 always geocentric).
std::vector<std::string> WgsKkjLines(const TWgsEovPoints& points);
// Sets each point's Dist to its plane distance from the mean EOV position of all.
void DistFromMean(TWgsEovPoints& points);

// The user set's report on the transformation page.
std::vector<std::string> WgsEovParamReport(const TWgsEovPrm& prm, const TWgsEovPoints& points,
                                           const std::string& timeText);

// Converting coordinate-list points.
struct TWgsListEnv {
  TKoordList& Koord;
  TOptions& Opt;
  TNaplo& Log;
  std::function<void()> SaveKoord;  // may be empty
  std::function<double()> Now;      // report time (default: now)
};
TWgsListEnv GlobalWgsListEnv();
// Converts the named points of EOV (fromEov) or W84 into the other system, stores and reports
// them and saves the list (also with nothing to convert; an empty list writes no report).
// Numbers no longer in the list are skipped silently; points for which no automatic set can be
// fitted and points outside the area of the conversion (TWgsEovArea, the source position of an
// EOV point, the result of a W84 one) are skipped and named in one message at the end.
void ConvertListPoints(TWgsListEnv& env, jengine::TJDLLServer& j, const TWgsEovInUse& use, bool fromEov,
                       const std::vector<std::string>& names);
// "47-05-03.250000": whole degrees, minutes and seconds with six decimals.
std::string DegMinSecText(double degrees);
// The same appended to out.
void AppendDegMinSec(std::string& out, double degrees);

}  // namespace kv
