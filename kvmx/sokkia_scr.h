// Sokkia SCR field books of the SET instruments: comma-separated lines, an "A" line naming the
// instrument, an "M" line for each station and an "Ea", "Ee" or "Eh" line for each reading.
// Entry points: kvmx/kvmx_main.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The fields of a line: separated by commas, blanks around a field dropped, double quotes
// grouping a field that holds commas ("" inside them stands for one quote). A blank inside a
// field stays in it.
std::vector<std::string> SplitScrFields(std::string_view line);

}  // namespace kv
