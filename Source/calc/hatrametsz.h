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
// targets, a target without coordinates, an angle of 0 or 180 degrees, the station on the circle
// through A, K and B, or so near it that one second of arc on a reading moves the point more than
// kResectionShiftLimit.
bool Resection(TTajPolEnv& env, int32_t st, int32_t mpA, int32_t mpK, int32_t mpB, TKoord* stored = nullptr);

// The station from the targets and the two angles (degrees), as the window's formula gives it.
// False on the circle through A, K and B (the formula's denominator vanishes); a result too large
// for a double is left to the caller.
bool ResectionSolve(const TKoord& A, const TKoord& K, const TKoord& B, double alfa, double beta, double& y,
                    double& x);
// How far the solved station moves, at most, when any one of the three readings changes by one
// second of arc either way (metres; infinite when a changed reading gives no point).
double ResectionShiftPerSecond(const TKoord& A, const TKoord& K, const TKoord& B, double alfa, double beta);
// No error limit of the settings applies to a resected point: this one does.
inline constexpr double kResectionShiftLimit = 0.1;
// The refusal near the dangerous circle, with the shift of one second.
std::string ResectionNearDangerText(double shift);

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
