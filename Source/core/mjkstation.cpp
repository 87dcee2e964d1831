/*
 * Looks up a station's Mjk by its 1-based index, checking the range before the array is touched.
 */
#include "core/mjkstation.h"

#include "core/mjk.h"

namespace kv {

std::string GetStationMjk(int32_t index, const TJkv& rec) {
  if (index < 1 || index > rec.ApCount) return {};
  return rec.Ap[index].Mjk;
}

void GetStationMjk(int32_t index, std::string& name) { name = GetStationMjk(index, Jkv); }

}  // namespace kv
