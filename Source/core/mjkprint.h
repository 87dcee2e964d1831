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
// distances and signal heights.
std::vector<std::string> JkvPrintLines(const TJkv& rec, const TApIDList& ids, bool full, int maxang,
                                       int maxtiz);

}  // namespace kv
