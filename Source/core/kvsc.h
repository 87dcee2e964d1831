// The sheet drawing <workspace folder><name>.kvsc: one record a line, fields separated by single
// blanks. "B name Y X rotation layer" (a block), "T text Y X height layer" (a sheet number),
// "L Y1 X1 Y2 X2 layer" (a line); Y is the easting, X the northing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kv {

struct TKvscRecord {
  char Kind = 0;       // 'B', 'T' or 'L'
  std::string Text;    // block name or text
  double Y1 = 0, X1 = 0, Y2 = 0, X2 = 0;  // position (B, T) or the two ends (L)
  double Value = 0;    // rotation (B), height field (T)
  uint8_t Layer = 0;
};

// The records of the file in order; lines of another kind, with too few fields or a layer
// outside 0-255 are skipped. A missing file gives none.
std::vector<TKvscRecord> ReadKvsc(const std::filesystem::path& file);
std::vector<TKvscRecord> ParseKvscLines(const std::vector<std::string>& lines);

// The line of a record as the map-sheet window writes it (three decimals, "." separator).
std::string FormatKvscRecord(const TKvscRecord& r);
// Appends records to the file, creating it when it does not exist.
void AppendKvsc(const std::filesystem::path& file, const std::vector<TKvscRecord>& records);

}  // namespace kv
