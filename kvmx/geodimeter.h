// Geodimeter JOB files: one "label=value" pair per line. Entry points: kvmx/kvmx_main.h.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// The units of a file (label 23): four digits, the third the distance unit (1 metres, 2 US
// survey feet), the fourth the angle unit (1 gon, 2 packed DDD.MMSS, 3 decimal degrees, 4 mils).
inline constexpr const char* kJobDefaultUnits = "4112";

// A value in the file's units converted to degrees or metres. Throws FormatError with the reason
// (in Hungarian) for a value that is no number, a unit that cannot be converted, or a packed
// angle that is no DDD.MMSS (minutes or seconds of 60 or more, 360 degrees or more).
double JobAngleToDeg(std::string_view value, std::string_view units);
double JobDistanceToMetres(std::string_view value, std::string_view units);

// True when a line of the file is "2=" or "62=" followed by the point number.
bool IsJobBasePoint(const std::string& file, std::string_view point);

// The packed DDD.MMSS text of an angle with four decimals, seconds rounded and carried into
// the minutes and degrees (so never 60 seconds).
std::string FormatJobAngle(double deg, bool direction);

}  // namespace kv
