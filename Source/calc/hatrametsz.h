// Resection: the coordinates of a station from its directions to three known points A, K and B,
// K the middle one. The station goes into the coordinate list (source 5), the list file is saved
// and the computation is reported on the base-point page of the log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calc/tajpol.h"

namespace kv {

// The base-point observations of station st (1-based, record order).
std::vector<int32_t> ResectionObservations(const TJkv& rec, int32_t st);
// The angle from direction lFrom to direction lTo, clockwise, in [0, 360) for readings in range.
double ResectionAngle(double lFrom, double lTo);

// Resects station st on observations mpA, mpK, mpB. Refuses with a message (false, nothing stored
// or logged) when the directions are unusable: fewer than three base-point directions, two equal
// targets, a target without coordinates, an angle of 0 or 180 degrees, or the station on the
// circle through A, K and B.
bool Resection(TTajPolEnv& env, int32_t st, int32_t mpA, int32_t mpK, int32_t mpB, TKoord* stored = nullptr);

// Angles whose sine is below this count as 0 or 180 degrees.
inline constexpr double kResectionMinSin = 1e-6;
// The station counts as on the dangerous circle when the squared length (d1 + d3, d2 + d4) is
// below this share of the squared sizes of d1..d4 (the directions then fix no single point).
inline constexpr double kResectionDangerShare = 1e-12;

inline constexpr const char* kResectionBadChoice = "Nem megfelelő hátrametsző irány választás";
inline constexpr const char* kResectionTooFew = "Az álláspontról háromnál kevesebb alappontra mért irány van";
inline constexpr const char* kResectionBadAngle =
    "A hátrametszés nem számítható: a törésszög 0 vagy 180 fok";
inline constexpr const char* kResectionDanger =
    "A hátrametszés nem számítható: az álláspont a három pont körén (veszélyes körön) van";

}  // namespace kv
