// Arc intersection: a point P from two known points A and B and the horizontal distances A-P
// and B-P, P to the left of the line from A to B. The distances come from the measurement record
// (both directions averaged and checked) or are typed in. P goes into the coordinate list
// (source 6), the list file is saved, and the report goes to the base-point page for a base
// point, the detail page otherwise.
#pragma once

#include <string>
#include <vector>

#include "calc/tajpol.h"

namespace kv {

// The numbers offered for A, B and P: every station number and every base-point target of the
// record, each once.
std::vector<std::string> ArcPointNames(const TJkv& rec);

struct TArcInput {
  std::string A, B, P;   // point numbers (P: the new point)
  bool FromRecord = false;  // distances from the record, else Da and Db
  double Da = 0, Db = 0;
  std::string Jel;       // code of the new point
  bool Apt = true;       // base point
};

// Refuses with a message (false, nothing stored or logged) on a bad base line, a point without
// coordinates, a missing distance or sides that make no triangle. Da and Db are set to the
// distances used.
bool ArcIntersection(TTajPolEnv& env, TArcInput& in, TKoord* stored = nullptr);

inline constexpr const char* kArcNoTriangle = "A megadott oldalakból nem szerkeszthető háromszög!";

}  // namespace kv
