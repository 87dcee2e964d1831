// Whole text files of points converted between WGS84 and EOV with the set in use: WGS84 to EOV
// in four output forms with a conversion report (<input>.trjkv.txt), EOV to WGS84 in two.
// GUI-free; the WGS84-EOV window's file page calls these.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "adjust/wgseovpages.h"

namespace kv {

// Input formats: WGS84 1 "Psz X Y Z vagy Psz Fi La H", 2 "Spectrum Survey 3.xx"; EOV 1 "Psz X Y H",
// 2 "GeoProfi", 3 "AutoCAD DXF". Output formats: EOV 1 "Psz Y X H", 2 "Psz;X;Y;H", 3 "GeoProfi",
// 4 "AutoCAD R12"; WGS84 1 "Psz X Y Z", 2 "Psz Lat Lon h", 3 "G7TOWIN", 4 "Garmin PCX5 Plotfile".
struct TWgsFileJob {
  std::filesystem::path In, Out;
  int InFormat = 1, OutFormat = 1;
  // Called once per line of each of the two passes (the window's progress and events).
  std::function<void()> Step;
};

struct TWgsFileResult {
  bool Ran = false;             // false: no names, or both name one file (nothing done)
  int64_t Points = 0;           // points converted
  std::string NotProvided;      // "Még nem kész..." / "Még nincs kész...": no success to report
  std::vector<std::string> NoSet;  // numbers for which no automatic set could be fitted (skipped)
  // Points outside the area of the conversion (TWgsEovArea: the EOV range, with automatic sets the
  // national tables' area), skipped: "number (line. sor): why" each.
  std::vector<std::string> Outside;
  // Points with a coordinate field that holds no usable number, skipped: "number (line. sor): why".
  std::vector<std::string> Unreadable;
};
// The message of the skipped points outside the area (empty when there are none): the first
// kWgsFileOutsideShown of them by name, then their count.
std::string WgsFileOutsideText(const std::vector<std::string>& outside);
inline constexpr size_t kWgsFileOutsideShown = 30;
// The same for the points left out for a field that is no number.
std::string WgsFileUnreadableText(const std::vector<std::string>& unreadable);

// Empty names, or two names of one file (also through another spelling or a link).
bool SameOrEmptyFileNames(const std::filesystem::path& a, const std::filesystem::path& b);
// The report of a WGS84 input: its extension replaced by ".trjkv.txt".
std::filesystem::path WgsReportFileName(const std::filesystem::path& in);
// The number of input lines the progress counts (each pass once).
int64_t WgsFileLineCount(const std::filesystem::path& in);

// Both write their files whole (atomically). The second pass converts the first pass's values
// rounded to 3 decimals. Throw FileError (also for a WGS84 output named as its report), and
// FormatError naming the file and line of a coordinate or result that is no finite number (nothing
// is written then); the engine's errors pass through.
TWgsFileResult ConvertWgsFileToEov(jengine::TJDLLServer& j, const TWgsEovInUse& use, const TWgsFileJob& job);
TWgsFileResult ConvertEovFileToWgs(jengine::TJDLLServer& j, const TWgsEovInUse& use, const TWgsFileJob& job);

inline constexpr const char* kWgsFileDoneEov = " db pont kovertálása kész.";
inline constexpr const char* kWgsFileDoneWgs = " db pont transzformálása kész.";

}  // namespace kv
