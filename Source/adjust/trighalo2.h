// The trigonometric height network: sections between points (height differences measured forth,
// back or both, from the zenith angles of the record) adjusted by least squares with weights
// 1 / length, over the points of given height. The sections are the THalo of the height
// traverse and share its *.kvth file. No window here.
#pragma once

#include <string>
#include <vector>

#include "calc/trigvonal.h"

namespace kv {

// Sections of the record for the network (both ends in the list, at least one measured height
// difference, no duplicate); returns the number appended.
int AssembleNetworkSections(TTajPolEnv& env, THalo& halo);
// One section per consecutive pair of a saved traverse (types 0-3), also without a measured
// height difference; the difference is Dmo + Dmv where both exist.
THalo NetworkSectionsFromPoints(TTajPolEnv& env, const std::vector<std::string>& points, int type);

// The points of the sections, each once, sorted as text.
std::vector<std::string> NetworkPoints(const THalo& halo);

struct TTrigHaloResult {
  TKoords Stored;                     // the adjusted heights of points the list holds
  std::vector<std::string> NotStored; // adjusted points the list lacks (reported, not stored)
};

// The adjustment: fixed is rebuilt from the network's points that it names. Refusals show their
// message and give false (with showPoints set when the points page is to be shown). A success
// logs the report on page 1, stores the heights of the points the list holds and names the others.
bool AdjustHeightNetwork(TTajPolEnv& env, const THalo& halo, std::vector<std::string>& fixed,
                         TTrigHaloResult* out = nullptr, bool* showPoints = nullptr);

inline constexpr const char* kTrigHaloTitle = "Trigonometriai magassági hálózat számítása kiegyenlítéssel";

}  // namespace kv
