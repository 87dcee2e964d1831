/*
 * Scans and rebuilds the 1-based arrays of a measurement record: stations in Ap and observations
 * in Mp, tied together by Mp[j].Ap, which holds the station's index. The queries are linear passes
 * that leave the record unchanged. A deletion builds a second record and moves it over the old
 * one, so a station index kept from before it may name another station afterwards.
 */
#include "core/mjkquery.h"

#include <algorithm>
#include <vector>
#include <unordered_set>

#include "common/angmean.h"

namespace kv {

void GetStationNames(std::vector<std::string>& names, const TJkv& rec) {
  names.clear();
  for (int32_t i = 1; i <= rec.ApCount; ++i) names.push_back(rec.Ap[i].Psz);
}

bool IsIdInList(int32_t id, const TApIDList& ids) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

bool HasDetailObservations(const TJkv& rec) {
  for (int32_t j = 1; j <= rec.MpCount; ++j)
    if (rec.Mp[j].Apt == 0) return true;
  return false;
}

int32_t CountDetailObservations(const TJkv& rec, int32_t id) {
  int32_t n = 0;
  for (int32_t j = 1; j <= rec.MpCount; ++j)
    if (rec.Mp[j].Ap == id && rec.Mp[j].Apt == 0) ++n;
  return n;
}

void DeleteStations(TJkv& rec, const TApIDList& ids) {
  // As a set, the list may hold repeats, and indexes that match no station have no effect.
  const std::unordered_set<int32_t> gone(ids.begin(), ids.end());
  // The observations of each station in record order, gathered in one pass.
  std::vector<std::vector<int32_t>> byStation(static_cast<size_t>(rec.ApCount) + 1);
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    const int32_t ap = rec.Mp[j].Ap;
    if (ap >= 1 && ap <= rec.ApCount) byStation[static_cast<size_t>(ap)].push_back(j);
  }
  TJkv out;
  out.Header = rec.Header;
  for (int32_t i = 1; i <= rec.ApCount; ++i) {
    if (gone.count(i)) continue;
    const int32_t id = ++out.ApCount;
    out.Ap[id] = rec.Ap[i];
    // The Id follows the new position: when station 2 of 3 is deleted, the old station 3 becomes 2
    // and its observations get Ap = 2.
    out.Ap[id].Id = id;
    for (int32_t j : byStation[static_cast<size_t>(i)]) {
      const int32_t k = ++out.MpCount;
      out.Mp[k] = rec.Mp[j];
      out.Mp[k].Ap = id;
    }
  }
  rec = std::move(out);
}

void GetJkvPointCode(const std::string& psz, std::string& jel, const TJkv& rec) {
  jel.clear();
  for (int32_t i = 1; i <= rec.ApCount; ++i)
    if (rec.Ap[i].Psz == psz && !rec.Ap[i].Jel.empty()) {
      jel = rec.Ap[i].Jel;
      return;
    }
  for (int32_t j = 1; j <= rec.MpCount; ++j)
    if (rec.Mp[j].Psz == psz && !rec.Mp[j].Jel.empty()) {
      jel = rec.Mp[j].Jel;
      return;
    }
}

bool GetOrientedDirection(const std::string& station, const std::string& target, double& value,
                          const TJkv& rec) {
  std::vector<double> dirs;
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    const TJkvMp& m = rec.Mp[j];
    // The range test on Ap must come before the next line, which uses it as an index.
    if (m.Psz != target || m.Tir == kJkvNoValue || m.Ap < 1 || m.Ap > rec.ApCount) continue;
    if (rec.Ap[m.Ap].Psz != station) continue;
    dirs.push_back(m.Tir);
  }
  // Without a match, value keeps what the caller had in it.
  if (dirs.empty()) return false;
  // Sets oriented on either side of north are one direction, not its reverse.
  value = MeanDirection(dirs);
  return true;
}

}  // namespace kv
