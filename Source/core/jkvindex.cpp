/*
 * Walks the record's stations and observations once and files their 1-based positions under
 * station, target number and station number; a lookup then returns a reference to one of these
 * lists, or to one shared empty list. The record is held by reference and its later changes are
 * not followed, so it must outlive the index and a changed record needs a new one.
 */
#include "core/jkvindex.h"

#include <algorithm>

namespace kv {

namespace {
const std::vector<int32_t> kNone;
}

// One slot more than there are stations, so a 1-based station number indexes directly and slot 0
// stays empty.
TJkvIndex::TJkvIndex(const TJkv& rec) : rec_(rec), byStation_(static_cast<size_t>(std::max(rec.ApCount, 0)) + 1) {
  for (int32_t i = 1; i <= rec.ApCount; ++i) stations_[rec.Ap[i].Psz].push_back(i);
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    const int32_t a = rec.Mp[j].Ap;
    // An observation whose station is outside 1..ApCount is left out here but is still found by
    // its target.
    if (a >= 1 && a <= rec.ApCount) byStation_[static_cast<size_t>(a)].push_back(j);
    byTarget_[rec.Mp[j].Psz].push_back(j);
  }
}

const std::vector<int32_t>& TJkvIndex::OfStation(int32_t st) const {
  return st >= 1 && static_cast<size_t>(st) < byStation_.size() ? byStation_[static_cast<size_t>(st)] : kNone;
}

const std::vector<int32_t>& TJkvIndex::OfTarget(const std::string& psz) const {
  const auto it = byTarget_.find(psz);
  return it == byTarget_.end() ? kNone : it->second;
}

const std::vector<int32_t>& TJkvIndex::StationsNamed(const std::string& psz) const {
  const auto it = stations_.find(psz);
  return it == stations_.end() ? kNone : it->second;
}

std::string TJkvIndex::Code(const std::string& psz) const {
  for (int32_t i : StationsNamed(psz))
    if (!rec_.Ap[i].Jel.empty()) return rec_.Ap[i].Jel;
  for (int32_t j : OfTarget(psz))
    if (!rec_.Mp[j].Jel.empty()) return rec_.Mp[j].Jel;
  return {};
}

}  // namespace kv
