// Orders of the coordinate-list window: a permutation of point indexes sorted by one field, and
// the search by the beginning of a field. Keys are made once for each point and sorted beside
// its index, so a list of 10^6 points sorts without going back to the points in the comparison.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/kvkj_inc.h"

namespace kv {

// The window's columns that sort, in the window's column order.
enum class TKoordSortField { Kind, Psz, Y, X, Z, Jel, Vetulet, Forras, Datum, Mjk, Szjk, ErPsz };

// Order of numbers and codes as a surveyor reads them: runs of digits by their value, the rest
// byte by byte ("2" before "10", "A9" before "A10", "01" as "1").
int NaturalCompare(std::string_view a, std::string_view b);

// Appends a key whose plain byte order is NaturalCompare's order.
void AppendNaturalKey(std::string_view text, std::string& key);

// Sorts rows (indexes into points) by the field; points of equal keys keep their list order in
// both directions.
void SortPointRows(const TKoords& points, std::vector<int32_t>& rows, TKoordSortField field, bool descending);

// True when the field's text, upper-cased as point numbers are (UpperCaseKv), begins with
// upperPrefix (already upper-cased).
bool UpperStartsWith(std::string_view text, std::string_view upperPrefix);

}  // namespace kv
