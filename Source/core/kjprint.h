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
// One point's line.
std::string KjPrintLine(const TKoord& p, bool mkj, int maxtiz);
// The list header of the print.
std::string KjPrintHeader(bool mkj);
// The lines of the chosen points, sorted, a blank line after each for a base-point list.
std::vector<std::string> KjPrintLines(const TKoords& items, const TKjPrintParams& par);

}  // namespace kv
