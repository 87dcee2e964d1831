// Leica/Wild GSI field books: lines ("blocks") of words, each word a two-digit word index, four
// characters of word information (the sixth character the unit of the value), a sign and 8
// (GSI-8) or 16 (GSI-16, lines beginning with "*") data characters. Entry point import_gsi_mjk:
// kvmx/kvmx_main.h. The word helpers here are shared with the Leica 1610 reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/kvmx_types.h"
#include "kvmx/face_reading.h"
#include "kvmx/kvmx_utils.h"

namespace kv {

struct TGsiWord {
  int32_t index = -1;  // characters 1-2
  char unit = '.';     // character 6: the unit of a measured value ("." when not given)
  int32_t sign = 0;    // character 7: +1 for "+", -1 for "-", 0 for anything else
  std::string_view raw;   // the data characters as written (from character 8)
  std::string_view data;  // raw without its leading zeros, trimmed; empty for zeros only
};
// The words refer to the text they were split from: it must outlive them.

// False when the text is no GSI word (shorter than 7 characters, or no two-digit index).
bool ParseGsiWord(std::string_view word, TGsiWord& w);

// The words of a block, separated by blanks and commas. A word's data is dataWidth characters
// (8, or 16 in a line that begins with "*"), blanks included, so a point number "STNC (1)" is
// one word; a word written shorter ends at the next separator. A piece that is no GSI word is
// left out and the rest is still read; false when there was one, bad then holds the first.
bool SplitGsiBlock(std::string_view line, size_t dataWidth, std::vector<TGsiWord>& words, std::string& bad);
// The data width of a line as the file has it: 16 when it begins with "*", else 8.
inline size_t GsiDataWidth(std::string_view rawLine) { return !rawLine.empty() && rawLine[0] == '*' ? 16 : 8; }

// The first word of the block with that index, or nullptr.
const TGsiWord* FindGsiWord(const std::vector<TGsiWord>& words, int32_t index);

// The data read as a decimal number (empty data is 0). FormatError when it is not a number.
double GsiNumber(const TGsiWord& w);
// A direction or zenith angle in degrees by the word's unit digit: 2 gon, 3 decimal degrees,
// 4 (or none given) DDDMMSSs, 5 mil. FormatError for another unit or an impossible DMS value.
double GsiAngleToDeg(const TGsiWord& w);
// A length in metres by the unit digit, sign not applied: 0 (or none given) mm, 1 0.001 ft,
// 6 0.1 mm, 7 0.0001 ft, 8 0.01 mm. FormatError for another unit.
double GsiLengthToMetres(const TGsiWord& w);

// 16 when the first line of the file begins with "*", else 8; a leading UTF-8 byte-order mark is
// passed over.
int32_t GetGsiWordLength(const std::string& file);

// A face-II direction pairs with a face-I direction within this many degrees of its reverse.
inline constexpr double kGsiFaceTolerance = 1.0;

// "<file> <line>. sor: <why>" into the import note's skipped list.
void NoteGsiSkipped(const std::string& file, size_t line, const std::string& why);

}  // namespace kv
