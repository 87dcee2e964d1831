// Queries and edits on the measurement record that the computations and windows share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/koordtext.h"
#include "common/kvmx_types.h"

namespace kv {

// The numbers of every station of rec in record order (names cleared first).
void GetStationNames(std::vector<std::string>& names, const TJkv& rec);
bool IsIdInList(int32_t id, const TApIDList& ids);
// At least one observation with Apt = 0.
bool HasDetailObservations(const TJkv& rec);
// Observations of station id with Apt = 0.
int32_t CountDetailObservations(const TJkv& rec, int32_t id);
// Removes the listed stations and their observations; the rest is regrouped station by station
// (record order inside each), renumbered, and observations of no surviving station are dropped.
void DeleteStations(TJkv& rec, const TApIDList& ids);
// The first non-empty code of a station, else of an observation, with that exact number.
void GetJkvPointCode(const std::string& psz, std::string& jel, const TJkv& rec);
inline void GetJkvPointCode(const std::string& psz, TKoordText& jel, const TJkv& rec) {
  std::string code;
  GetJkvPointCode(psz, code, rec);
  jel = code;
}
// Mean stored oriented direction (Tir not -99999) from station number to target, averaged as
// directions (0/360 safe); false if none.
bool GetOrientedDirection(const std::string& station, const std::string& target, double& value,
                          const TJkv& rec);

}  // namespace kv
