// Leica IDEX exchange files: named blocks (PROJECT, UNITS, POINTS, THEODOLITE, SETUP, SLOPE ...)
// opened by a keyword line and closed by "END" and the keyword, with comma-separated records
// inside, each ended by ";". Entry point import_idex_mjk: kvmx/kvmx_main.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// A record line split into its fields: the terminating ";" removed, then comma text.
std::vector<std::string> SplitIdexRecord(std::string_view line);

// The creation date of a PROJECT block: day, month, year separated by "-", "/", ":", "." or
// blanks (a time may follow). False when it is no date.
bool IdexDate(std::string_view text, double& date);

// Degrees from a value in the declared angular unit (DMS packed DDD.MMSS, DEGREE, GON, MIL,
// RADIAN), metres from a value in the declared linear unit (METRE, FEET, US FEET). FormatError
// for a unit that cannot be converted or a value that is no number.
double IdexAngleToDeg(std::string_view value, const std::string& unit);
double IdexLengthToMetres(std::string_view value, const std::string& unit);

}  // namespace kv
