// Indexes of the measurement record by station, by target and by station number, built once per
// window or run, so that what a computation asks inside its loops over the record is a lookup.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/kvmx_types.h"

namespace kv {

class TJkvIndex {
 public:
  explicit TJkvIndex(const TJkv& rec);

  // Observations (1-based, record order) of station st, of target psz; stations (1-based, record
  // order) numbered psz. Empty when there are none.
  const std::vector<int32_t>& OfStation(int32_t st) const;
  const std::vector<int32_t>& OfTarget(const std::string& psz) const;
  const std::vector<int32_t>& StationsNamed(const std::string& psz) const;
  // The first non-empty code of a station, else of an observation, with that number.
  std::string Code(const std::string& psz) const;

 private:
  const TJkv& rec_;
  std::vector<std::vector<int32_t>> byStation_;
  std::unordered_map<std::string, std::vector<int32_t>> byTarget_, stations_;
};

}  // namespace kv
