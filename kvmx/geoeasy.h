// GeoEasy field books (*.geo): one record a line as {code value} pairs; code 2 opens a station,
// code 5 an observation. Entry points import_geo_mjk and export_geo_mjk: kvmx/kvmx_main.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// One {code value ...} pair of a line: its words, read as the elements of a Tcl list.
using TGeoPair = std::vector<std::string>;

// The pairs of a line, in order, read as GeoEasy reads its lines: a Tcl list of lists. Blanks
// and tabs around the code and the value separate them ("{ 5 P1 }" is the pair 5, P1); a word
// in braces or double quotes is one word with its blanks ("{5 {P 1}}" is the pair 5, "P 1");
// nested braces count; a word that does not begin with a brace or a quote runs to the next blank,
// braces inside it being ordinary ("P{1}"); outside braces Tcl's backslash sequences are
// substituted (\t, \r, \v, \f, octal, \x, \u ...). A pair may follow the one before without a
// blank. Words outside braces are no pair. complete, when given, is false when a brace or a
// quote is not closed by the end of the line; the open pair then holds the rest of the line.
std::vector<TGeoPair> SplitGeoPairs(std::string_view line, bool* complete = nullptr);

}  // namespace kv
