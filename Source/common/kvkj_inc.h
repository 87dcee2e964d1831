// One point of the coordinate list, shared by every deliverable.
//
// In memory the texts are UTF-8; on disk (the kvkj file, 107 bytes a record) they are code page
// 1250 short strings, so each text holds at most the number of characters given below and is cut
// to it where it is stored. The byte layout is written and read field by field (core/kvkjfile.h),
// never by copying this struct. The texts are TKoordText (common/koordtext.h): a list holds
// millions of points, and a point then takes 120 bytes in place of over 200 with std::string.
//
// Projection index `Vetulet`: 0 EOV, 1 HDR, 2 HKR, 3 HÉR, 4 SZG, 5 VNR, 6 W84. A workspace uses 0-5.
// Points of projection 6 (W84) hold WGS84 geocentric coordinates: X in `X`, Y in `Y`, Z in `Z`
// (metres, the geocentric axes, not easting/northing), as the transformations write and read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/koordtext.h"

namespace kv {

inline constexpr size_t kPszLen = 20;    // `Psz`, `Jel`
inline constexpr size_t kJelLen = 20;
inline constexpr size_t kKoordTextLen = 8;  // `Mjk`, `Szjk`, `ErPsz`
inline constexpr size_t kKoordRecordSize = 107;
inline constexpr int32_t kVetW84 = 6;

struct TKoord {
  TKoordText Psz;       // point number, upper case once stored (at most 20 characters)
  double Y = 0;         // easting, metres (W84: geocentric Y)
  double X = 0;         // northing, metres (W84: geocentric X)
  double Z = 0;         // height, metres; 0 = no height (W84: geocentric Z)
  uint8_t Apt = 0;      // kind: 0 detail point, otherwise base point
  TKoordText Jel;       // point code (at most 20 characters)
  int32_t Vetulet = 0;  // projection index 0-6
  double Datum = 0;     // TDateTime: days since 1899-12-30
  uint8_t Forras = 0;   // source index 0-19 (KrdSrcNames)
  TKoordText Mjk;       // measurement-record page (at most 8 characters)
  TKoordText Szjk;      // calculation-log page (at most 8 characters)
  TKoordText ErPsz;     // earlier number of the point (at most 8 characters)

  bool operator==(const TKoord&) const = default;
};
// The texts fill the gaps the numbers leave: no padding but the tail.
static_assert(sizeof(TKoord) == 120);

// A plain array of points (file contents, lists handed to ApplyPointList and DeletePoints).
// The live coordinate list itself is a TKoordList (core/kvkj.h), which keeps its index.
using TKoords = std::vector<TKoord>;

}  // namespace kv
