// Topcon GTS-7 raw observation files (*.gts7, *.700, *.asc): a record name in columns 1-8, then
// comma-separated fields. Entry point import_gts_mjk: kvmx/kvmx_main.h.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// An angle of the file in degrees: packed DDD.MMSS when degrees is set, gon otherwise.
double GtsAngleToDeg(bool degrees, double value);

// A DATE value "dd/mm/yy" or "dd/mm/yyyy" (two-digit years in this century); false when it is no
// such date.
bool GtsDate(std::string_view text, double& date);

}  // namespace kv
