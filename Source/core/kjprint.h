// The printed coordinate list: base points, detail points or the points of one 1:4000 EOV map
// sheet, as fixed-width lines. Numbers compare as texts in one ordinal (byte) order, which the
// number lists, the range test and the sort of the lines share ("10" before "9").
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/kvkj_inc.h"

namespace kv {

struct TKjPrintParams {
  int Type = 0;              // 0 base points, 1 detail points, 2 one 1:4000 sheet
  std::string Sheet;         // type 2
  std::string StartPsz, EndPsz;
  int32_t Vetulet = -1;      // -1 every projection (types 0, 1)
  double StartDate = 0, EndDate = 0;
  int32_t Forras = -1;       // -1 every source (types 0, 1)
  bool Mkj = false;          // working list: the page and previous-number columns
  int Maxtiz = 3;
};

// 1:4000 sheet codes of the points that lie in the EOV range, once each, sorted.
std::vector<std::string> KjSheetList(const TKoords& items);
// The numbers the start and end lists offer for a type (and sheet), once each, sorted.
std::vector<std::string> KjNumberList(const TKoords& items, int type, const std::string& sheet);
// The widths of the number, code, Y, X and Z columns: those of the layout (10, 10, 12, 12, 9),
// widened to the longest text of the points printed, so that every column keeps a blank before
// the next at its full width (a 20-character number beside a 20-character code) and Y, X and Z
// stay in their columns on every line.
// The working list's page and previous-number columns (8 each) widen the same way.
struct TKjPrintWidths {
  int Psz = 10, Jel = 10, Y = 12, X = 12, Z = 9;
  int Mjk = 8, Szjk = 8, ErPsz = 8;
};
TKjPrintWidths KjPrintWidthsOf(const std::vector<const TKoord*>& points, int maxtiz);
// One point's line.
std::string KjPrintLine(const TKoord& p, bool mkj, int maxtiz, const TKjPrintWidths& w = {});
// The list header of the print; a widened column moves the headers after it with it, each
// header keeping its place over its own column.
std::string KjPrintHeader(bool mkj, const TKjPrintWidths& w = {});
// The lines of the chosen points, sorted, a blank line after each for a base-point list; the
// header that goes with their widths in header when given.
std::vector<std::string> KjPrintLines(const TKoords& items, const TKjPrintParams& par, std::string* header = nullptr);

}  // namespace kv
