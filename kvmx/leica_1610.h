// Leica 1610 GSI field books: GSI words with 8-character data, stations (41-42-43 code blocks or
// 11-84-85 blocks), measurements (11-21-22 blocks) and lone point-code words on lines of their
// own. Reached through import_mjk_by_type, filter index 10 (kv::ImportLeica1610Mjk in
// kvmx/kvmx_main.h).
#pragma once

#include <cstdint>
#include <vector>

#include "kvmx/leica_gsi.h"

namespace kv {

enum class TLeica1610Line { Ignored, Station, Measurement, Code };

TLeica1610Line GetLeica1610LineType(const std::vector<TGsiWord>& words);

}  // namespace kv
