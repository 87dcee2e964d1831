// The high-point derivation: two stations that both sighted a known high point, placed by one
// adjustment of their directions and distances to known points. The network goes to the engine
// through a GNU Gama XML file, as a saved network would. No window here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calc/tajpol.h"

namespace kv {

class TJkvIndex;

// Targets of base-point observations that the whole record sights more than once, each once, in
// order of first appearance.
std::vector<std::string> HighPointCandidates(const TJkv& rec, const TJkvIndex& idx);
// Stations (1-based, ascending) with an observation of the high point.
std::vector<int32_t> HighPointStations(const TJkv& rec, const TJkvIndex& idx, const std::string& hp);

// The derivation of stations st1 and st2 (1-based) from high point hp; offered is the number of
// stations the window offers. The two points go into the list (Y, X) and the report onto page 1.
// Refusals and failures show their message and give false, storing nothing.
bool DeriveHighPoint(TTajPolEnv& env, const TJkvIndex& idx, const std::string& hp, int offered, int32_t st1,
                     int32_t st2, TKoords* stored = nullptr);

inline constexpr const char* kMagaspontTitle = "Magaspont levezetés számítása kiegyenlítéssel";

}  // namespace kv
