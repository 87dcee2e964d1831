// GeoProfi MJK: the line-tagged field book of the GeoCode field program (AR, FN, DT, AP, JM, T1,
// T2, KE, RP, FV lines; blank-separated fields). Entry points: kvmx/kvmx_main.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv {

// The date of a DT line (UTF-8 text): "DT 2005.05.17", "DT 05-MAJ-17", "DT 99 12 31" and the like
// (Hungarian or English month names; two-digit years below 80 are 20xx, 80-99 are 19xx).
// Today when the line holds no readable date; nullopt when its numbers form no calendar date.
std::optional<double> ParseGeoProfiDate(std::string_view line);

}  // namespace kv
