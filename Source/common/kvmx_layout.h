// The packed byte layout of the measurement record: the form that record files store station by
// station and observation by observation, and that the exported whole-record copy uses.
// Little-endian, texts as string[n] in code page 1250, TDateTime as a double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/binio.h"
#include "common/kvmx_types.h"

namespace kv {

inline constexpr size_t kJkvApBytes = 277;
inline constexpr size_t kJkvMpBytes = 151;
inline constexpr size_t kJkvHeaderBytes = 81;
// Offsets inside the packed record.
inline constexpr size_t kJkvApCountOffset = 4 * kJkvHeaderBytes;                       // 324
inline constexpr size_t kJkvApOffset = kJkvApCountOffset + 4;                           // 328
inline constexpr size_t kJkvMpCountOffset = kJkvApOffset + kJkvMaxAp * kJkvApBytes;    // 554328
inline constexpr size_t kJkvMpOffset = kJkvMpCountOffset + 4;                           // 554332
inline constexpr size_t kJkvBytes = kJkvMpOffset + size_t(kJkvMaxMp) * kJkvMpBytes;    // 8104332

// One station, 277 bytes.
void WriteJkvAp(BinWriter& w, const TJkvAp& ap);
TJkvAp ReadJkvAp(BinReader& r);
// One observation, 151 bytes.
void WriteJkvMp(BinWriter& w, const TJkvMp& mp);
TJkvMp ReadJkvMp(BinReader& r);

// Throws FormatError when a count lies outside 0..capacity (nothing sound can be written then).
void CheckJkvCounts(int32_t apCount, int32_t mpCount);

// The whole record, 8,104,332 bytes; slots beyond the counts are zero.
std::string PackJkv(const TJkv& rec);
// Fills dest (which must hold kJkvBytes bytes) with PackJkv(rec) without a second copy.
void PackJkvInto(const TJkv& rec, unsigned char* dest);
// Reads a packed record (at least kJkvBytes bytes). Throws FormatError on counts outside the
// capacities; rec is replaced only when the whole block reads.
void UnpackJkv(std::string_view data, TJkv& rec);

}  // namespace kv
