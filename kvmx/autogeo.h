// AutoGEO measurement files (*.mj): comma-separated lines, a station or an observation each,
// told apart by their numbers. Entry point import_autogeo_mj: kvmx/kvmx_main.h.
#pragma once

#include <string>
#include <vector>

namespace kv {

// 0: ignored (fewer than six fields), 1: station (fields 4-6 sum below 0.001), 2: observation.
// Fields 4-6 that are no numbers make no line of the format: 0.
int AutoGeoLineKind(const std::vector<std::string>& fields);

}  // namespace kv
