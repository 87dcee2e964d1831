// GeoEasy field books (*.geo): one record a line as {code value} pairs; code 2 opens a station,
// code 5 an observation. Entry points import_geo_mjk and export_geo_mjk: kvmx/kvmx_main.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// One {code value ...} pair of a line: its words split at blanks.
using TGeoPair = std::vector<std::string>;

// The pairs of a line, in order; text outside braces is no pair.
std::vector<TGeoPair> SplitGeoPairs(std::string_view line);

}  // namespace kv
