// Storing one sighting of a reader that tells faces by the zenith angle: a face-I reading becomes
// an observation, a face-II reading completes the face-I observation it pairs with (through the
// shared TFacePairing), or is kept as an observation of its own when nothing pairs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/kvmx_types.h"
#include "kvmx/kvmx_utils.h"

namespace kv {

struct TFaceReading {
  std::string psz;
  std::string jel;
  double l = kJkvNoValue;  // direction, degrees
  double z = kJkvNoValue;  // zenith angle, degrees; above 180 (and below 360) a face-II reading
  double t = kJkvNoValue;  // slope distance, metres
  double jm = 0.0;         // signal height
  int32_t apt = -1;        // base-point flag; -1: by the detail-point condition
  // 0: face II when the zenith is above 180 (and below 360); 1 or 2: that face, whatever the
  // zenith (formats that tag their faces).
  int32_t face = 0;
};

enum class TFaceStored { FaceOne, Paired, Alone };

// Stores the reading of station ap (0: before the first station, stored as no station).
// Face I: a new observation, means set (and its face-I values too when faceOneValues). Face II
// with a partner: the partner's face-I values take its means and its face-II values the reading's,
// each only where the reading has that value. Face II without a partner: a new observation with
// the face-II values and means turned to face I (direction - 180, 360 - zenith). The point number
// is stored upper-cased; a zenith outside [0, 360) is stored as -99999 and noted.
TFaceStored StoreFaceReading(TJkv& rec, TFacePairing& pairing, int32_t ap, const TFaceReading& r,
                             bool faceOneValues, const std::string& file, size_t line);

}  // namespace kv
