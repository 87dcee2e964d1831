// The measurement record (field book) shared by the main program and the exchange library:
// stations, observations, their value markers, the file table of merged records.
//
// In memory these are ordinary C++ types with UTF-8 texts. The packed byte layout that record
// files and the exported copy use (277-byte stations, 151-byte observations, an 8,104,332-byte
// record) is produced and read by common/kvmx_layout.h, never by casting these structs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv {

// Capacities of a record; every path that adds to a record checks them.
inline constexpr int32_t kJkvMaxAp = 2000;
inline constexpr int32_t kJkvMaxMp = 50000;
inline constexpr int32_t kJkvMaxFiles = 200;

// Value markers in the doubles of an observation.
inline constexpr double kJkvNoValue = -99999.0;   // not measured / not computed / not set
inline constexpr double kJkvExcluded = -99998.0;  // Suly: direction excluded from the orientation
inline constexpr double kJkvReincluded = 123.0;   // Suly: switched back to included, weight follows
// Markers of records written by the oldest program versions (converted on load).
inline constexpr double kJkvOldNoAngle = 999.0;
inline constexpr double kJkvOldNoDist = -999.0;
// TJkvMp.Ap of an observation that belongs to no station.
inline constexpr int32_t kJkvNoStation = -1;

// Widths (characters) of the text fields.
inline constexpr size_t kJkvHeaderLen = 80;
inline constexpr size_t kJkvPszLen = 20;
inline constexpr size_t kJkvJelLen = 20;
inline constexpr size_t kJkvApTextLen = 40;  // Mjk, Fn, Ar, Instr, Info

// One station.
struct TJkvAp {
  int32_t Id = 0;       // equals the station's 1-based position in TJkv::Ap
  std::string Psz;      // point number (upper case)
  std::string Jel;      // point code
  double Zk = 0.0;      // orientation angle, degrees
  double H = 0.0;       // instrument height, m
  double Datum = 0.0;   // TDateTime: days since 1899-12-30
  std::string Mjk;      // name of the field book the station came from
  std::string Fn;       // surveyor
  std::string Ar;       // data recorder
  std::string Instr;    // instrument
  std::string Info;     // fifth station text
  uint8_t Tag = 0;      // 1 when an instrument-file reader made the station
  uint8_t RpCalc = 0;   // 1: the station's detail points have been computed

  bool operator==(const TJkvAp&) const = default;
};

// One observation.
struct TJkvMp {
  int32_t Ap = 0;       // Id of its station, or kJkvNoStation
  std::string Psz;      // sighted point number
  std::string Jel;      // sighted point code
  uint8_t Apt = 0;      // non-zero: base-point (orienting) observation
  double L1 = 0.0;      // horizontal direction face I / face II / mean, degrees
  double L2 = 0.0;
  double L = 0.0;
  double Z1 = 0.0;      // zenith angle face I / face II / mean, degrees
  double Z2 = 0.0;
  double Z = 0.0;
  double T1 = 0.0;      // slope distance face I / face II / mean, m (not above 0: not measured)
  double T2 = 0.0;
  double T = 0.0;
  double Suly = 0.0;    // weight in the orientation (kJkvExcluded, kJkvReincluded)
  double Tir = 0.0;     // orientation angle or oriented direction
  double Jm = 0.0;      // signal height, m
  int32_t Elt = 0;      // deviation from the orientation angle, arc seconds
  int32_t EltCm = 0;    // the same at the target, centimetres

  bool operator==(const TJkvMp&) const = default;
};

// 1-based slots 1..Cap of a record. Storage grows to the highest slot written, so a copy of a
// small record stays small; an index outside 1..Cap throws instead of touching other memory.
// Slots beyond the record's count carry no meaning.
template <typename T, int32_t Cap>
class TJkvSlots {
 public:
  static constexpr int32_t Capacity = Cap;

  T& operator[](int32_t i) {
    Check(i);
    if (static_cast<size_t>(i) > items_.size()) items_.resize(static_cast<size_t>(i));
    return items_[static_cast<size_t>(i) - 1];
  }
  const T& operator[](int32_t i) const {
    Check(i);
    static const T empty{};
    return static_cast<size_t>(i) <= items_.size() ? items_[static_cast<size_t>(i) - 1] : empty;
  }
  // Drops every slot above n (0 <= n <= Cap); used after a count shrinks.
  void Truncate(int32_t n) {
    if (n >= 0 && static_cast<size_t>(n) < items_.size()) items_.resize(static_cast<size_t>(n));
  }
  void Clear() { items_.clear(); }
  void Reserve(int32_t n) {
    if (n > 0) items_.reserve(static_cast<size_t>(n < Cap ? n : Cap));
  }
  // Slots that hold storage (at least the count once a record is filled).
  int32_t Stored() const { return static_cast<int32_t>(items_.size()); }

 private:
  static void Check(int32_t i) {
    if (i < 1 || i > Cap) throw std::out_of_range("Mérési jegyzőkönyv: érvénytelen sorszám (" + std::to_string(i) + ")");
  }
  std::vector<T> items_;
};

// The measurement record.
struct TJkv {
  std::array<std::string, 4> Header;   // four header texts (string[80] each)
  int32_t ApCount = 0;                 // stations in use, 0..kJkvMaxAp
  TJkvSlots<TJkvAp, kJkvMaxAp> Ap;     // Ap[1..ApCount]
  int32_t MpCount = 0;                 // observations in use, 0..kJkvMaxMp
  TJkvSlots<TJkvMp, kJkvMaxMp> Mp;     // Mp[1..MpCount]

  // Everything to zero: empty headers, no stations, no observations.
  void Clear() {
    Header = {};
    ApCount = 0;
    Ap.Clear();
    MpCount = 0;
    Mp.Clear();
  }
};

// Equal headers, counts, and stations and observations within the counts.
inline bool JkvEqual(const TJkv& a, const TJkv& b) {
  if (a.Header != b.Header || a.ApCount != b.ApCount || a.MpCount != b.MpCount) return false;
  for (int32_t i = 1; i <= a.ApCount; ++i)
    if (!(a.Ap[i] == b.Ap[i])) return false;
  for (int32_t j = 1; j <= a.MpCount; ++j)
    if (!(a.Mp[j] == b.Mp[j])) return false;
  return true;
}

// Station ids (positions in TJkv::Ap).
using TApIDList = std::vector<int32_t>;

// The observations of each station (index 1..ApCount, by the position its Ap names), each in
// record order, gathered in one pass so that no loop walks the record once per station;
// keep(ap) chooses the stations (the others stay empty).
template <typename Keep>
std::vector<std::vector<int32_t>> ObservationsByStation(const TJkv& rec, const Keep& keep) {
  std::vector<std::vector<int32_t>> by(static_cast<size_t>(rec.ApCount > 0 ? rec.ApCount : 0) + 1);
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    const int32_t ap = rec.Mp[j].Ap;
    if (ap >= 1 && ap <= rec.ApCount && keep(ap)) by[static_cast<size_t>(ap)].push_back(j);
  }
  return by;
}

inline std::vector<std::vector<int32_t>> ObservationsByStation(const TJkv& rec) {
  return ObservationsByStation(rec, [](int32_t) { return true; });
}

// The record files merged into the main program's record; entries 1..kJkvMaxFiles (slot 0 unused).
struct TJkvFileTable {
  int32_t Count = 0;
  std::array<std::array<std::string, kJkvMaxFiles + 1>, 4> Header;  // Header[h][k]
  std::array<int32_t, kJkvMaxFiles + 1> FirstStation{};
  std::array<int32_t, kJkvMaxFiles + 1> StationCount{};
  std::array<int32_t, kJkvMaxFiles + 1> ObsCount{};
  std::array<uint8_t, kJkvMaxFiles + 1> Active{};

  void Clear() { *this = TJkvFileTable{}; }
};

}  // namespace kv
