// The one rule for numbers that come in from files: NaN, infinity and magnitudes beyond 10^9 are
// no coordinate, height or observation any computation can use. Loaders and readers leave such a
// value out where it enters (a point without a usable position is left out, a height or an
// observation's value becomes "no value"), and name what they left out, so no store holds one.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/kvkj_inc.h"
#include "common/kvmx_types.h"

namespace kv {

// The largest magnitude a coordinate (or any value of an observation) may have, in metres.
inline constexpr double kMaxUsableValue = 1e9;

// False for NaN, infinities and values beyond kMaxUsableValue.
inline bool UsableValue(double v) { return std::fabs(v) <= kMaxUsableValue; }

// The value as a message names it ("NaN", "+végtelen", "1e+308").
std::string UnusableValueText(double v);
// Why the value cannot be used: "nem véges szám (NaN)" or "túl nagy (1e+308; legfeljebb 10^9)".
std::string UnusableReason(double v);

// The texts of what was left out, the first kMaxListed of them with a count of the rest.
struct TLeftOut {
  static constexpr size_t kMaxListed = 20;
  std::vector<std::string> Texts;
  size_t Count = 0;
  size_t Points = 0;  // of them, whole points left out (the loader counts these)
  // When set, every text goes here instead of into Texts (the import note lists and counts them).
  std::function<void(const std::string&)> Sink;
  void Add(std::string text);
  bool Empty() const { return Count == 0; }
  // The listed texts one a line, and "... és további N" when there are more.
  std::string Text() const;
};

// A point as a loader takes it. False (and the reason in why) when its Y or X cannot be used: the
// point is then left out. A height that cannot be used becomes 0 (no height) with the reason in
// why and true; a date that is not finite becomes 0.
bool TakeUsableKoord(TKoord& p, std::string* why);

// Values of the record's stations from fromAp and observations from fromMp (1-based) that are not
// finite become "no value": angles, distances and the orientation -99999, heights 0, the weight
// -99999 (none given). Each one is named through note (station, target, field, value). Returns
// how many were left out. (Observations keep their size: a book may hold long distances in full.)
size_t ClearUnusableJkvValues(TJkv& rec, int32_t fromAp, int32_t fromMp,
                              const std::function<void(const std::string&)>& note);

}  // namespace kv
