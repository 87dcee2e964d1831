// The free station by adjustment: a station the coordinate list lacks, placed by least squares
// from its directions and distances to known points (the engine kvkiegy2). No window here: the
// window lists the stations and rows and calls these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calc/tajpol.h"

namespace kv {

// One observation row of the chosen station.
struct TSzabadAp2Row {
  int32_t Mp = 0;     // 1-based observation index
  std::string Psz;    // "Irányzott pont"
  std::string Irany;  // "Irányérték", empty without a mean direction
  std::string Tav;    // "Távolság", empty without a usable distance
  bool Included = true;
};

// Stations (1-based, record order) whose number the list does not hold; a number occupied twice
// comes twice.
std::vector<int32_t> FreeStations(TTajPolEnv& env);
// The base-point observations of station s to points of the list.
std::vector<TSzabadAp2Row> FreeStationRows(TTajPolEnv& env, int32_t s);
// Effective observations of the included rows: directions - 1 + distances (with no direction,
// the distances).
int CountObservations(const std::vector<TSzabadAp2Row>& rows);
std::string FreeStationStatus(const std::vector<TSzabadAp2Row>& rows);

// The adjustment of station s over the included rows: the station stored (source 8) and the
// report on page 1. Refusals and failures show their message and give false.
bool AdjustFreeStation(TTajPolEnv& env, int32_t s, const std::vector<TSzabadAp2Row>& rows, TKoord* stored = nullptr);

inline constexpr const char* kSzabadAp2Title = "Egy pont kiegyenlítése";

}  // namespace kv
