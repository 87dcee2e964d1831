// Small queries on the measurement record.
#pragma once

#include <cstdint>
#include <string>

#include "common/kvmx_types.h"

namespace kv {

// The record name (`TJkvAp.Mjk`) of station index (1-based) of rec; empty for an index outside
// the stations.
std::string GetStationMjk(int32_t index, const TJkv& rec);
void GetStationMjk(int32_t index, std::string& name);  // of Jkv

}  // namespace kv
