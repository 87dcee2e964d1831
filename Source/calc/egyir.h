// Line cut by oriented directions: detail points on the straight line between two known points,
// each where an oriented direction of a station cuts the line. The points go into the coordinate
// list (source 2, detail points) and onto the detail page of the log; the list file is left to
// the next workspace save.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "calc/tajpol.h"

namespace kv {

// The detail observations of station st (1-based, record order).
std::vector<int32_t> LineCutObservations(const TJkv& rec, int32_t st);

// The cut angle as the log shows it (the line's bearing minus the direction, in [0, 360)) and
// whether it is poor: the mark is decided on the angle folded into [0, 180), so a station on
// either side of the line is judged alike.
double LineCutAngle(double lineBearingDeg, double direction);
bool LineCutPoor(double kappa);

// A cut closer to an end of the line than this share of its length lies on the end (outside), and
// a cut this close to the station or behind it is no cut of the sighted direction.
inline constexpr double kLineCutEndTolerance = 1e-9;
inline constexpr const char* kLineCutNoLength =
    "Az egyenesnek nincs hossza: a kezdőpont és a végpont egy helyen van!";

// Computes the ticked observations mps of station st onto the line kp-vp. Refuses with a message
// (false) on the window's checks and on a line without length (ends closer than a millimetre);
// per-point problems go to an error list shown at the end. rows
// gets, for each of mps, the stored point or nothing.
bool LineCut(TTajPolEnv& env, const std::string& kp, const std::string& vp, int32_t st,
             const std::vector<int32_t>& mps, std::vector<std::optional<TKoord>>* rows = nullptr,
             std::vector<std::string>* errorsOut = nullptr);

}  // namespace kv
