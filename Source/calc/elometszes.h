// Forward intersection: points sighted from two known stations A and B, from the interior angles
// of the triangle A-B-P or from the oriented directions already computed at A and B. Each point
// goes into the coordinate list (source 4), the list file is saved after each, and the run is
// reported on the base-point page of the log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calc/tajpol.h"

namespace kv {

enum class TForwardType { InteriorAngles = 0, OrientedDirections = 1 };

// Stations of the record whose number is in the coordinate list (1-based, record order).
std::vector<int32_t> ForwardStations(const TTajPolEnv& env);
// Targets observed from station a and from station b with the base-point flag apt (sorted,
// each once).
std::vector<std::string> ForwardCandidates(const TJkv& rec, int32_t a, int32_t b, bool apt);

// Computes targets in order from the stations numbered aPsz and bPsz. The first failure shows
// its message and ends the run (false); points computed before stay stored.
bool ForwardIntersection(TTajPolEnv& env, const std::string& aPsz, const std::string& bPsz,
                         const std::vector<std::string>& targets, TForwardType type, bool apt,
                         std::vector<TKoord>* stored = nullptr);

// The refusal of rays whose lines cross behind a station (interior angles adding to more than
// 180°, or oriented directions pointing away from each other).
inline constexpr const char* kForwardBehindText = "A két irány nem metszi egymást a mért oldalon";

// Below this |sin γ| the three points are taken to lie on one line.
inline constexpr double kForwardMinSinGamma = 1e-6;

}  // namespace kv
