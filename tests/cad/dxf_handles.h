// What a CAD program's audit checks first in a written DXF: no two records share a handle, every
// handle lies below $HANDSEED (the next handle the reader hands out to what it numbers), and
// there is no handle at all when the header gives no seed.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <unordered_set>

namespace kvtest {

// An empty text when the handles are sound, else what is wrong with them.
inline std::string DxfHandleFaults(const std::string& dxf) {
  std::istringstream in(dxf);
  std::string code, value, var;
  std::unordered_set<uint64_t> seen;
  uint64_t seed = 0, largest = 0;
  std::string faults;
  while (std::getline(in, code) && std::getline(in, value)) {
    if (!value.empty() && value.back() == '\r') value.pop_back();
    const int c = std::stoi(code);
    if (c == 9) var = value;
    if (var == "$HANDSEED" && c == 5) {
      seed = std::stoull(value, nullptr, 16);
      var.clear();
      continue;
    }
    if (c != 5 && c != 105) continue;
    const uint64_t h = std::stoull(value, nullptr, 16);
    if (!seen.insert(h).second) faults += "handle " + value + " twice\n";
    if (h > largest) largest = h;
  }
  if (seed != 0 && largest >= seed) faults += "a handle at or above $HANDSEED\n";
  // Handles on some records and no seed: a reader numbering the others starts where it likes.
  if (seed == 0 && !seen.empty()) faults += "handles without $HANDSEED\n";
  return faults;
}

}  // namespace kvtest
