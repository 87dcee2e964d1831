// The field-book listing: fixed-width text lines of chosen stations, full or as an extract.
#pragma once

#include <string>
#include <vector>

#include "common/kvmx_types.h"

namespace kv {

extern const char* const kJkvPrintListHeader;  // the column header of the listing

// The listing of the stations ids (list order) of rec. Full: every observation, both faces and
// their means where face II exists; extract: base-point directions in full and one summary
// line of each station's detail points. maxang: second decimals of angles, maxtiz: decimals of
// distances and signal heights. The columns are those of the header (10, 10, 11, 11, 10, 10),
// widened to the longest text of the stations printed, so that every value keeps a blank before
// it and stays under its header; header (when given) receives the header of those widths.
std::vector<std::string> JkvPrintLines(const TJkv& rec, const TApIDList& ids, bool full, int maxang,
                                       int maxtiz, std::string* header = nullptr);

}  // namespace kv
