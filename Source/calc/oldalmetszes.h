// Side intersection: a station P from two known points A and B, the angle between them measured
// at P and a second angle of the triangle measured at A or at B; the third completes it to 180
// degrees. P goes into the coordinate list (source 7) and onto the base-point page of the log;
// the list file is left to the next workspace save.
#pragma once

#include <string>

#include "calc/tajpol.h"

namespace kv {

struct TSideAngles {
  double Alfa = 0, Beta = 0, Gamma = 0;  // at A, at B, at P (degrees)
  bool Bad = true;                       // no usable triangle yet
};

// The angles from the record's traverse angles: Gamma at P from B to A, and with atA the angle at
// A from P to B (Beta derived), otherwise the one at B from A to P (Alfa derived). An angle that
// cannot be found keeps its value and makes the triangle bad, as does a product not above 0.
void SideAngles(const TJkv& rec, const std::string& p, const std::string& a, const std::string& b, bool atA,
                TSideAngles& angles);

// Refuses with a message (false, nothing stored or logged) on bad angles or a point without
// coordinates.
bool SideIntersection(TTajPolEnv& env, const std::string& p, const std::string& a, const std::string& b,
                      const TSideAngles& angles, TKoord* stored = nullptr);

inline constexpr const char* kSideBadAngles = "Hibás törésszögek";

}  // namespace kv
