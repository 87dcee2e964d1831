// The coordinate list: the numbered points of the open workspace.
//
// Behaviour is that of a plain list: numbers compare exactly (byte for byte, case-sensitive),
// the first match in list order wins and new points go to the end. Beside the records the list
// keeps a hash index on (number, projection) and a spatial grid, so no lookup scans the list; both
// are kept right across every change, deletion and reload.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/kvkj_inc.h"

namespace kv {

class TOptions;

// Two positions closer than this (metres) are one position, and a line between them has no
// length: its direction would come from the last digits of the coordinates. Ends typed a
// millimetre apart make a line, however their difference rounds (hence the nanometre).
inline constexpr double kMinLineLength = 0.001 - 1e-9;

// Projection names by `Vetulet`.
extern const std::array<std::string, 7> VetuletNames;  // "EOV" ... "W84"
// The projection's name, "?" outside 0-6.
std::string VetuletName(int32_t vetulet);
// Coordinate source names by `Forras`; 15-19 are the user's (filled from the settings).
extern std::array<std::string, 20> KrdSrcNames;
// The source's name, "?" outside 0-19 (a damaged record).
std::string KrdSrcName(int32_t forras);
// Puts the user names (empty = "?") into entries 15-19.
void SetUserKrdSrcNames(const std::array<std::string, 5>& names);

// Coordinate filter of the import and export; a negative Vetulet, Forras or Apt means "any".
struct TKoordFelt {
  std::string PszMin, PszMax;
  double YMin = 0, YMax = 0, XMin = 0, XMax = 0, ZMin = 0, ZMax = 0;
  std::string JelMin, JelMax;
  int32_t Vetulet = -1;
  int32_t Forras = -1;
  int32_t Apt = -1;
};

// What add-or-merge needs besides the list: the policies (and the switch of the question) and the
// workspace's projection for points given with a negative one.
struct TMergeSettings {
  int32_t PointStore = 3;
  int32_t PointStoreZ = 3;
  bool PointStoreAsk = false;
  int32_t WorkspaceVetulet = 0;
};

// The kernel zeroes fresh memory page by page as it is first written, and for the hundreds of
// megabytes of a large list that zeroing is a good part of a load. While this guard lives, helper
// threads have the kernel fault the given storage in ahead of the caller, front to back, so the
// zeroing runs beside the caller's work instead of inside it. The contents are not touched. When
// the guard goes the helpers stop at their next step and are waited for, so the guard must not
// outlive the storage. Where the kernel or a thread is not to be had, nothing changes.
class TFillAhead {
 public:
  // workers: the helper threads (at least one) that share the faulting.
  TFillAhead(const void* p, size_t bytes, unsigned workers = 1);
  ~TFillAhead();
  TFillAhead(TFillAhead&&) noexcept;
  TFillAhead& operator=(TFillAhead&&) = delete;
  // False when there are no helpers (a small array, no thread or kernel call to be had).
  bool Active() const;
  // Waits until the storage is faulted in (or a helper gave up).
  void Wait();

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
};

class TKoordList {
 public:
  TKoordList();
  ~TKoordList();
  TKoordList(const TKoordList& other);
  TKoordList& operator=(const TKoordList& other);
  TKoordList(TKoordList&&) noexcept;
  TKoordList& operator=(TKoordList&&) noexcept;
  explicit TKoordList(TKoords items);

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  bool Empty() const { return items_.empty(); }
  const TKoord& operator[](int32_t i) const { return items_[static_cast<size_t>(i)]; }
  const TKoords& Items() const { return items_; }
  TKoords::const_iterator begin() const { return items_.begin(); }
  TKoords::const_iterator end() const { return items_.end(); }

  // Replaces the whole content (load, the list window's OK).
  void Assign(TKoords items);
  // The same for a caller that holds items' number order (NumberOrder of a list whose copy it
  // changed in nothing but fields other than the numbers): the order is kept, not made again.
  void Assign(TKoords items, std::shared_ptr<const std::vector<int32_t>> numberOrder);
  // Assign for records whose NumberHash was taken as each was read (one a record, in order): the
  // index is built from those hashes, with no second pass over the records. Hashes of another
  // count are not used.
  void Assign(TKoords items, const std::vector<uint32_t>& keyHashes);
  // The hash the index files a record under (its number and projection).
  static uint32_t NumberHash(const TKoord& p);
  // Empties the list; its storage is kept for the next fill (ReleaseMemory gives it back).
  void Clear();
  void ReleaseMemory();
  // Empties the list and hands its record storage over (capacity kept) for a refill through
  // Assign.
  TKoords TakeStorage();
  // Room for n records without reallocating (imports that know their count).
  void Reserve(size_t n);
  // Replaces record i (index and grid follow).
  void Set(int32_t i, TKoord p);
  // Appends without looking for the number (loading, tests).
  void Append(const TKoord& p);
  void Append(TKoord&& p);

  // Exact lookups; -1 / false when absent (p then untouched).
  int32_t IndexOfPoint(std::string_view psz, int32_t vetulet) const;
  // IndexOfPoint of each number, in out (resized to names); faster than one call each on long
  // lists.
  void IndexOfPoints(std::span<const std::string> names, int32_t vetulet, std::vector<int32_t>& out) const;
  bool FindPointVet(std::string_view psz, int32_t vetulet, TKoord& p) const;

  // Add-or-merge without the dialog, with the given policies. Returns the record's index.
  int32_t AddOrMergePoint(const TKoord& p, const TMergeSettings& s);
  // Add-or-merge that asks the point-store dialog through the user-interface port when
  // options.PointStoreAsk is set (the dialog's choice goes into options).
  int32_t AddOrMergePoint(const TKoord& p, TOptions& options, int32_t workspaceVetulet);
  // Stores a whole list by mode (0/3 coordinates and height, 1 height, 2 coordinates, 4+ nothing).
  void ApplyPointList(const TKoords& items, uint8_t mode, TOptions& options, int32_t workspaceVetulet);

  // Removes the first record of that number and projection; false when there is none.
  bool DeletePoint(std::string_view psz, int32_t vetulet);
  // Removes, for each entry, the first record with its number and projection.
  void DeletePoints(const TKoords& items);

  int32_t CountPointsByKind(uint8_t kind) const;
  // Record indexes in the natural order of their numbers (NaturalCompare of core/kvkjsort.h;
  // records of one number in list order). Made on the first call after a change and kept until
  // the next one, shared with copies of the list: opening the list window again costs no sort.
  // User-interface thread only, as every change of the list is.
  std::shared_ptr<const std::vector<int32_t>> NumberOrder() const;
  // Means over the records of the projection (0 when there is none); Z only over heights > 0.
  double GetMeanY(int32_t vetulet) const;
  double GetMeanX(int32_t vetulet) const;
  double GetMeanZ(int32_t vetulet) const;
  // The first record, any projection, closer than 0.05 m.
  bool FindPointNear(TKoord& p, double x, double y) const;
  // The nearest record of the projection (ties: the earlier); p keeps just the position when none.
  void FindNearestPoint(TKoord& p, double y, double x, int32_t vetulet) const;
  // Numbers of the projection in list order (the list cleared first).
  void GetPointNamesVet(std::vector<std::string>& names, int32_t vetulet) const;

  // Brings every record to the form the file holds (numbers and codes normalised, texts cut to
  // their fields) and gives empty numbers a generated one (the file save).
  void Normalize();

 private:
  struct Index;
  struct Grid;
  struct AppendAhead;
  // keyHashes: NumberHash of each record, or nullptr.
  void Rebuild(const uint32_t* keyHashes = nullptr);
  void MoveInNumberOrder(int32_t i);
  // Appends a record whose key the index does not hold; slot and hash come from the probe that
  // missed it. Returns its index.
  int32_t AppendNewKey(TKoord&& p, size_t slot, uint32_t hash);
  int32_t NearIndex(double x, double y) const;
  int32_t NearestIndex(double y, double x, int32_t vetulet) const;

  // Room for one more record at the end.
  void RoomForAppend();
  // Before the record at the end is written: the part of the storage it lies in is no longer
  // one the appends' helpers may be faulting in.
  void ClaimForAppend() {
    const auto e = reinterpret_cast<uintptr_t>(items_.data() + items_.size() + 1);
    if (e > okTo_) ClaimSlow(e);
  }
  void ClaimSlow(uintptr_t e);
  // Stops and waits for the helpers faulting in storage grown for appends: before items_ moves or
  // goes.
  void Settle();

  TKoords items_;
  std::unique_ptr<Index> index_;
  mutable std::unique_ptr<Grid> grid_;  // built on the first spatial query
  mutable std::shared_ptr<const std::vector<int32_t>> byNumber_;  // NumberOrder, once asked for
  mutable int orderMoves_ = 0;  // renumbers moved in byNumber_ since it was made
  // Declared after items_, so that it is done with items_ before items_ goes.
  std::unique_ptr<AppendAhead> ahead_;
  uintptr_t okTo_ = UINTPTR_MAX;  // the appends write below this address without asking ahead_
  size_t reserved_ = 0;           // records the last Reserve asked room for
  size_t faultedTo_ = 0;  // records of items_'s storage the appends' helpers were asked for
};

// The live list of the program. KoordCount reads as its count.
extern TKoordList KoordList;
struct TKoordCount {
  operator int32_t() const { return KoordList.Count(); }
};
inline constexpr TKoordCount KoordCount{};

// Room for n records in v without reallocating. A large array gets its memory in the form that
// is cheapest to fill (the list's own storage is grown the same way).
void ReserveKoords(TKoords& v, size_t n);

// ReserveKoords for a fill that follows at once: the fresh storage is faulted in ahead of it.
[[nodiscard]] TFillAhead ReserveKoordsAhead(TKoords& v, size_t n);

// Normalised number or code: what code page 1250 cannot hold as "?", the one upper-casing, cut to
// 20 characters.
std::string NormalizePsz(std::string_view text);
// "???" + a random integer + "???", for points without a number.
std::string GeneratePsz();

// Lookups in the live list, in the open workspace's projection (Munkater.Vetulet).
bool FindPoint(std::string_view psz, TKoord& p);
bool FindPointVet(std::string_view psz, int32_t vetulet, TKoord& p);
int32_t IndexOfPoint(std::string_view psz, int32_t vetulet);
bool FindPointNear(TKoord& p, double x, double y);
void FindNearestPoint(TKoord& p, double y, double x);
void GetPointNames(std::vector<std::string>& names);
void GetPointNamesVet(std::vector<std::string>& names, int32_t vetulet);
double GetMeanY();
double GetMeanX();
double GetMeanZ();  // 0 also when no workspace is open

// Storing into the live list, with Options and Munkater.
void AddOrMergePoint(const TKoord& p);
void ApplyPointList(const TKoords& items, uint8_t mode);
// Empties the live list and gives its memory back (workspace close).
void ClearKoordList();

// Operations on a caller's list. The TKoordList forms use its index; the TKoords forms scan.
bool FindPointIn(const TKoords& items, std::string_view psz, int32_t vetulet, TKoord& p);
int32_t IndexOfPointIn(const TKoords& items, std::string_view psz, int32_t vetulet);
bool FindPointIn(const TKoordList& items, std::string_view psz, int32_t vetulet, TKoord& p);
int32_t IndexOfPointIn(const TKoordList& items, std::string_view psz, int32_t vetulet);
// Add-or-merge into that list with Options' policies, never asking; a negative projection
// becomes Munkater's.
void AddOrMergePointIn(TKoordList& list, const TKoord& p);
void AddOrMergePointIn(TKoords& list, const TKoord& p);
void DeletePoint(TKoordList& list, std::string_view psz, int32_t vetulet);
void DeletePoint(TKoords& list, std::string_view psz, int32_t vetulet);
void DeletePoints(TKoordList& list, const TKoords& items);
void DeletePoints(TKoords& list, const TKoords& items);
int32_t CountPointsByKind(const TKoords& items, uint8_t kind);
int32_t CountPointsByKind(const TKoordList& items, uint8_t kind);

bool MatchKoordFilter(const TKoordFelt& filter, const TKoord& p);
// Order key of numbers and codes: upper-cased, only 0-9 and A-F kept, read as hexadecimal.
// Eight digits are read as the bits of a signed 32-bit integer (FFFFFFFF is -1); a key of more
// than eight significant digits does not fit and gives the largest value, 2147483647.
int32_t HexKeyValue(std::string_view text);

// Entry points for modules loaded into the program (the main program exports them).
void GetPointVEx(const std::string& name, TKoord& point, bool& notFound);
void GetPointEx(const std::string& name, int32_t projection, TKoord& point, bool& notFound);
void AddPointEx(const TKoord& point);
int32_t GetPointCount();
// Read access to the live list; changes go through AddPointEx.
const TKoordList& GetKj();

}  // namespace kv
