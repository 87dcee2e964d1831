// Storing one sighting of a reader that pairs faces: a face-I reading becomes an observation, or
// completes the face-II reading that came before it; a face-II reading completes the face-I
// observation it pairs with, or is stored as an observation that waits for its face I (through
// the shared TFacePairing). What never finds its other face stays an observation of its own.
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

// FaceOne: a new face-I observation. Paired: a face II given to the face I before it. Alone: a
// face II stored as a new observation, waiting for a face I after it. Completed: a face I given to
// the face II that came first.
enum class TFaceStored { FaceOne, Paired, Alone, Completed };

// Stores the reading of station ap (0: before the first station, stored as no station); obs, when
// given, receives the number of the observation it went into.
// Face I: a new observation, means set (and its face-I values too when faceOneValues). Face II
// with a partner: the partner's face-I values take its means and its face-II values the reading's,
// each only where the reading has that value. Face II without a partner: a new observation with
// the face-II values and means turned to face I (direction - 180, 360 - zenith), waiting. Face I
// that completes a waiting face II: the face-I values (and, where the face II has no value, the
// means) take the reading's, and so do the code (when the reading has one), the signal height and
// the base-point flag, as when the face I comes first. The point number is stored upper-cased;
// a zenith outside [0, 360) is stored as -99999 and noted.
TFaceStored StoreFaceReading(TJkv& rec, TFacePairing& pairing, int32_t ap, const TFaceReading& r,
                             bool faceOneValues, const std::string& file, size_t line, int32_t* obs = nullptr);

// One line in the import note for each face-II reading that found no face I in the whole file,
// kept as an observation of its own.
void NoteUnpairedFaceTwo(const TJkv& rec, const TFacePairing& pairing, const std::string& file);

}  // namespace kv
