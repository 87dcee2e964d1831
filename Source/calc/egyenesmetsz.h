// Intersection of two lines, each given by two known points. The point goes into the coordinate
// list (source 13, dated with the time of day) and onto the detail page of the log; the list file
// is left to the next workspace save.
#pragma once

#include <string>

#include "calc/tajpol.h"

namespace kv {

// Y and X of the intersection of A-B and C-D into P (nothing else of P is written). False, P
// untouched, when the lines are parallel or so nearly that the point is meaningless.
bool IntersectLines(const TKoord& A, const TKoord& B, const TKoord& C, const TKoord& D, TKoord& P);

struct TLinesInput {
  std::string Kp1, Vp1, Kp2, Vp2;  // line points
  std::string Psz, Jel;            // the new point
  bool Apt = false;
};

// Refuses with a message (false, nothing stored or logged) on shared or equal end points, a
// missing number, a line point not in the coordinate list, a line without length (its ends closer
// than a millimetre) or parallel lines. On success the next
// point number is advanced.
bool LinesIntersection(TTajPolEnv& env, const TLinesInput& in, TKoord* stored = nullptr);

// |den| below this share of the product of the lines' lengths counts as parallel.
inline constexpr double kLinesParallelShare = 1e-9;
inline constexpr const char* kLinesParallel = "A megdott egyenesek párhuzamosak!";
inline constexpr const char* kLine1NoLength =
    "Egyenes 1: Az egyenesnek nincs hossza, a kezdőpont és a végpont egy helyen van";
inline constexpr const char* kLine2NoLength =
    "Egyenes 2: Az egyenesnek nincs hossza, a kezdőpont és a végpont egy helyen van";

}  // namespace kv
