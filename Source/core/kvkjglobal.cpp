// The live coordinate list of the program and the operations on a caller's list or array.
#include "core/kvkjparts.h"

#include <limits>

#include "common/vsstring.h"
#include "core/munkater.h"
#include "core/options.h"

namespace kv {

using kjparts::MergeRecords;
using kjparts::Normalized;

// Owns the program's single live coordinate list and offers free functions over it, along with the
// same operations on a list or plain vector passed in by the caller. The live forms mostly forward
// to the list's own methods, supplying the open workspace's Vetulet and the global options where
// the caller gives none. Vector forms search linearly, so they keep no index in step. The filter
// half reduces point names to hexadecimal keys for range tests, and the last functions expose the
// live list to loaded modules.
TKoordList KoordList;

// ---------------------------------------------------------------------------------------------
// The live list and the caller's lists.

bool FindPoint(std::string_view psz, TKoord& p) { return KoordList.FindPointVet(psz, Munkater.Vetulet, p); }
bool FindPointVet(std::string_view psz, int32_t vetulet, TKoord& p) {
  return KoordList.FindPointVet(psz, vetulet, p);
}
int32_t IndexOfPoint(std::string_view psz, int32_t vetulet) { return KoordList.IndexOfPoint(psz, vetulet); }
bool FindPointNear(TKoord& p, double x, double y) { return KoordList.FindPointNear(p, x, y); }
void FindNearestPoint(TKoord& p, double y, double x) { KoordList.FindNearestPoint(p, y, x, Munkater.Vetulet); }
void GetPointNames(std::vector<std::string>& names) { KoordList.GetPointNamesVet(names, Munkater.Vetulet); }
void GetPointNamesVet(std::vector<std::string>& names, int32_t vetulet) {
  KoordList.GetPointNamesVet(names, vetulet);
}
double GetMeanY() { return KoordList.GetMeanY(Munkater.Vetulet); }
double GetMeanX() { return KoordList.GetMeanX(Munkater.Vetulet); }
// Answers 0 without asking the list when no workspace is open or there are no points.
double GetMeanZ() {
  if (!Munkater.IsOpen() || KoordList.Empty()) return 0.0;
  return KoordList.GetMeanZ(Munkater.Vetulet);
}

// Hands over Options itself, whereas the forms for a caller's list go through SettingsNoAsk.
void AddOrMergePoint(const TKoord& p) { KoordList.AddOrMergePoint(p, Options, Munkater.Vetulet); }
void ApplyPointList(const TKoords& items, uint8_t mode) {
  KoordList.ApplyPointList(items, mode, Options, Munkater.Vetulet);
}
void ClearKoordList() {
  KoordList.Clear();
  KoordList.ReleaseMemory();
}

// Returns the first match in list order, or -1. Names are compared byte for byte, so psz must
// already be in the form the records carry.
int32_t IndexOfPointIn(const TKoords& items, std::string_view psz, int32_t vetulet) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].Vetulet == vetulet && items[i].Psz == psz) return static_cast<int32_t>(i);
  return -1;
}
// Leaves p untouched when nothing matches.
bool FindPointIn(const TKoords& items, std::string_view psz, int32_t vetulet, TKoord& p) {
  const int32_t i = IndexOfPointIn(items, psz, vetulet);
  if (i < 0) return false;
  p = items[static_cast<size_t>(i)];
  return true;
}
bool FindPointIn(const TKoordList& items, std::string_view psz, int32_t vetulet, TKoord& p) {
  return items.FindPointVet(psz, vetulet, p);
}
int32_t IndexOfPointIn(const TKoordList& items, std::string_view psz, int32_t vetulet) {
  return items.IndexOfPoint(psz, vetulet);
}

namespace {
// Reads the options afresh on each call, with PointStoreAsk forced off.
TMergeSettings SettingsNoAsk() {
  TMergeSettings s;
  s.PointStore = Options.PointStore;
  s.PointStoreZ = Options.PointStoreZ;
  s.PointStoreAsk = false;
  s.WorkspaceVetulet = Munkater.Vetulet;
  return s;
}
}  // namespace

void AddOrMergePointIn(TKoordList& list, const TKoord& p) { list.AddOrMergePoint(p, SettingsNoAsk()); }
void AddOrMergePointIn(TKoords& list, const TKoord& p) {
  const TMergeSettings s = SettingsNoAsk();
  // Normalise before searching: the lookup is exact and must use the name and Vetulet that will be
  // stored, not those passed in.
  const TKoord n = Normalized(p, s.WorkspaceVetulet);
  const int32_t i = IndexOfPointIn(list, n.Psz, n.Vetulet);
  if (i < 0)
    list.push_back(n);
  else
    list[static_cast<size_t>(i)] = MergeRecords(list[static_cast<size_t>(i)], n, s.PointStore, s.PointStoreZ);
}
void DeletePoint(TKoordList& list, std::string_view psz, int32_t vetulet) { list.DeletePoint(psz, vetulet); }
// Removes only the first match and keeps the order of the rest; an unknown name changes nothing.
void DeletePoint(TKoords& list, std::string_view psz, int32_t vetulet) {
  const int32_t i = IndexOfPointIn(list, psz, vetulet);
  if (i >= 0) list.erase(list.begin() + i);
}
void DeletePoints(TKoordList& list, const TKoords& items) { list.DeletePoints(items); }
void DeletePoints(TKoords& list, const TKoords& items) {
  // The vector is handed to a temporary list and refilled by the last line, so items must not be
  // the same vector as list.
  TKoordList l(std::move(list));
  l.DeletePoints(items);
  list = l.Items();
}
int32_t CountPointsByKind(const TKoords& items, uint8_t kind) {
  return static_cast<int32_t>(std::count_if(items.begin(), items.end(), [&](const TKoord& p) { return p.Apt == kind; }));
}
int32_t CountPointsByKind(const TKoordList& items, uint8_t kind) { return CountPointsByKind(items.Items(), kind); }

// ---------------------------------------------------------------------------------------------

int32_t HexKeyValue(std::string_view text) {
  // Characters that are not hex digits are skipped: "12-AF" gives 0x12AF = 4783, and text without
  // any hex digit gives 0.
  const std::string up = UpperCaseKv(text);
  uint64_t v = 0;
  int digits = 0;
  for (char c : up) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      continue;
    if (digits == 0 && d == 0) continue;  // leading zeros do not count towards the width
    // A ninth significant digit ends the scan, so all longer names share the key 2147483647.
    if (++digits > 8) return std::numeric_limits<int32_t>::max();
    v = v * 16 + static_cast<uint64_t>(d);
  }
  // Eight digits with the top bit set come out negative: "FFFFFFFF" gives -1.
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

namespace {
bool InHexRange(const std::string& lo, const std::string& hi, const std::string& value) {
  // An empty bound on either side switches the test off, as does a reversed pair below.
  if (lo.empty() || hi.empty()) return true;
  const int32_t klo = HexKeyValue(lo), khi = HexKeyValue(hi);
  if (khi < klo) return true;
  const int32_t k = HexKeyValue(value);
  return klo <= k && k <= khi;
}
// Bounds are inclusive, but equal, reversed or NaN bounds disable the test: 0 and 0 let every
// value through.
bool InRange(double lo, double hi, double v) { return !(lo < hi) || (lo <= v && v <= hi); }
}  // namespace

bool MatchKoordFilter(const TKoordFelt& f, const TKoord& p) {
  if (!InHexRange(f.PszMin, f.PszMax, p.Psz)) return false;
  if (!InRange(f.YMin, f.YMax, p.Y) || !InRange(f.XMin, f.XMax, p.X) || !InRange(f.ZMin, f.ZMax, p.Z))
    return false;
  if (!InHexRange(f.JelMin, f.JelMax, p.Jel)) return false;
  // A negative Vetulet or Forras in the filter accepts any value.
  if (f.Vetulet >= 0 && f.Vetulet != p.Vetulet) return false;
  if (f.Forras >= 0 && f.Forras != p.Forras) return false;
  // Only 0 and 1 restrict Apt; any other filter value lets both kinds pass.
  if (f.Apt == 0 && p.Apt != 0) return false;
  if (f.Apt == 1 && p.Apt != 1) return false;
  return true;
}


// ---------------------------------------------------------------------------------------------
// Entry points for loaded modules.

void GetPointVEx(const std::string& name, TKoord& point, bool& notFound) { notFound = !FindPoint(name, point); }
void GetPointEx(const std::string& name, int32_t projection, TKoord& point, bool& notFound) {
  notFound = !FindPointVet(name, projection, point);
}
void AddPointEx(const TKoord& point) { AddOrMergePoint(point); }
int32_t GetPointCount() { return KoordCount; }
// Returns a reference to the live list, so later changes show through it.
const TKoordList& GetKj() { return KoordList; }


}  // namespace kv
