// The sections of a trigonometric height traverse or network (THalo) and their *.kvth file, one
// type and one file for the traverse window and the height network.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/kvmx_types.h"

namespace kv {

// One section between two points; kJkvNoValue (-99999) marks a missing height difference.
struct THaloSzakasz {
  std::string P1, P2;        // string[20]
  double Dmo = kJkvNoValue;  // measured from P1 to P2 (m)
  double Dmv = kJkvNoValue;  // measured from P2 to P1 (m)
  double Dm = kJkvNoValue;   // Dmo + Dmv before a computation; the height difference used after it
  double HaloDm = 0;         // height network: its adjusted height difference
  double HaloV = 0;          // height network: its correction
  double T = 0;              // horizontal length, km
  double Suly = 0;           // weight, set by the computation
  uint8_t Flag1 = 0, Flag2 = 0;  // height network flags
};
using THalo = std::vector<THaloSzakasz>;

// Dmo + Dmv when both exist, else none.
double HaloDiscrepancy(const THaloSzakasz& s);

// A kvth file: the sections and the point numbers of given height.
struct TKvth {
  THalo Halo;
  std::vector<std::string> FixPont;
};

// Writes the file whole (atomically): numbers with "." as the shortest text that reads back the
// same double, "---" for a missing height difference. Throws FileError when it cannot be written.
void SaveKvth(const std::filesystem::path& file, const TKvth& data);
// Reads a file into data; false with a message naming the section and key of a damaged value
// (data is then untouched). A missing dmo or dmv reads "---", a missing t 0.
bool LoadKvth(const std::filesystem::path& file, TKvth& data, std::string& error);

}  // namespace kv
