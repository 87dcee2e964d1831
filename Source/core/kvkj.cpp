// The coordinate list itself: its records, appends, changes, add-or-merge, deletions and the
// scans over its records. The index, the grids, the stored form and the storage are in the other
// kvkj*.cpp files (core/kvkjparts.h).
#include "core/kvkj.h"

#include <any>
#include <numeric>

#include "common/uiport.h"
#include "core/kvkjparts.h"
#include "core/kvkjsort.h"
#include "core/options.h"
#include "core/pointstore.h"

namespace kv {

using kjparts::MergeRecords;
using kjparts::Normalized;
using kjparts::Regrow;
using kjparts::RoomForOne;

const std::array<std::string, 7> VetuletNames = {"EOV", "HDR", "HKR", "HÉR", "SZG", "VNR", "W84"};

std::array<std::string, 20> KrdSrcNames = {
    "Adott pont",       "Új pont",       "Poláris pont",        "Sokszögvonal",
    "Előmetszés",       "Hátrametszés",  "Ívmetszés",           "Oldalmetszés",
    "Szabad álláspont", "Kiegyenlítés",  "Transzformáció",      "Poláris részletpont",
    "Ortogonális részletpont", "Egyenesek metszéspontja", "Egyéb", "?",
    "?", "?", "?", "?"};

std::string KrdSrcName(int32_t forras) {
  return forras >= 0 && forras < static_cast<int32_t>(KrdSrcNames.size()) ? KrdSrcNames[static_cast<size_t>(forras)]
                                                                        : std::string("?");
}

std::string VetuletName(int32_t vetulet) {
  if (vetulet < 0 || vetulet >= static_cast<int32_t>(VetuletNames.size())) return "?";
  return VetuletNames[static_cast<size_t>(vetulet)];
}

void SetUserKrdSrcNames(const std::array<std::string, 5>& names) {
  for (size_t i = 0; i < names.size(); ++i) KrdSrcNames[15 + i] = names[i].empty() ? "?" : names[i];
}

// ---------------------------------------------------------------------------------------------

TKoordList::TKoordList() : index_(std::make_unique<Index>()) { index_->Reset(0); }
TKoordList::~TKoordList() = default;
TKoordList::TKoordList(const TKoordList& other)
    : items_(other.items_), index_(std::make_unique<Index>(*other.index_)), byNumber_(other.byNumber_) {}
TKoordList& TKoordList::operator=(const TKoordList& other) {
  if (this != &other) {
    Settle();
    items_ = other.items_;
    index_ = std::make_unique<Index>(*other.index_);
    grid_.reset();
    byNumber_ = other.byNumber_;
  }
  return *this;
}
TKoordList::TKoordList(TKoordList&& other) noexcept
    : items_((other.Settle(), std::move(other.items_))),
      index_(std::move(other.index_)),
      grid_(std::move(other.grid_)),
      byNumber_(std::move(other.byNumber_)) {
  other.items_.clear();
  other.index_ = std::make_unique<Index>();
  other.index_->Reset(0);
}
TKoordList& TKoordList::operator=(TKoordList&& other) noexcept {
  if (this != &other) {
    Settle();
    other.Settle();
    items_ = std::move(other.items_);
    index_ = std::move(other.index_);
    grid_ = std::move(other.grid_);
    byNumber_ = std::move(other.byNumber_);
    other.byNumber_.reset();
    other.items_.clear();
    other.index_ = std::make_unique<Index>();
    other.index_->Reset(0);
  }
  return *this;
}
TKoordList::TKoordList(TKoords items) : index_(std::make_unique<Index>()) { Assign(std::move(items)); }

void TKoordList::Rebuild(const uint32_t* keyHashes) {
  index_->Reset(items_.size());
  index_->LinkAll(items_, keyHashes);
  grid_.reset();
  byNumber_.reset();
  faultedTo_ = items_.size();
}

void TKoordList::Assign(TKoords items) {
  Settle();
  items_ = std::move(items);
  Rebuild();
}

void TKoordList::Assign(TKoords items, std::shared_ptr<const std::vector<int32_t>> numberOrder) {
  Assign(std::move(items));
  if (numberOrder && numberOrder->size() == items_.size()) {
    byNumber_ = std::move(numberOrder);
    orderMoves_ = 0;
  }
}

std::shared_ptr<const std::vector<int32_t>> TKoordList::NumberOrder() const {
  if (!byNumber_) {
    auto order = std::make_shared<std::vector<int32_t>>(items_.size());
    std::iota(order->begin(), order->end(), 0);
    SortPointRows(items_, *order, TKoordSortField::Psz, false);
    byNumber_ = std::move(order);
    orderMoves_ = 0;
  } else if (byNumber_->size() < items_.size()) {
    // Points appended since the order was made (an import) are sorted on their own and merged
    // in; being the later records, they follow the earlier ones of the same number.
    const size_t had = byNumber_->size();
    std::vector<int32_t> added(items_.size() - had);
    std::iota(added.begin(), added.end(), static_cast<int32_t>(had));
    SortPointRows(items_, added, TKoordSortField::Psz, false);
    auto order = std::make_shared<std::vector<int32_t>>();
    order->reserve(items_.size());
    std::merge(byNumber_->begin(), byNumber_->end(), added.begin(), added.end(), std::back_inserter(*order),
               [this](int32_t a, int32_t b) {
                 const int c = NaturalCompare(items_[static_cast<size_t>(a)].Psz.view(),
                                              items_[static_cast<size_t>(b)].Psz.view());
                 return c != 0 ? c < 0 : a < b;
               });
    byNumber_ = std::move(order);
  }
  return byNumber_;
}

void TKoordList::Assign(TKoords items, const std::vector<uint32_t>& keyHashes) {
  Settle();
  items_ = std::move(items);
  Rebuild(keyHashes.size() == items_.size() ? keyHashes.data() : nullptr);
}

uint32_t TKoordList::NumberHash(const TKoord& p) { return kjparts::KeyHash(p.Psz, p.Vetulet); }

void TKoordList::Clear() {
  items_.clear();
  Rebuild();
}

TKoords TKoordList::TakeStorage() {
  Settle();
  items_.clear();
  TKoords storage;
  storage.swap(items_);
  reserved_ = 0;
  Rebuild();
  return storage;
}

void TKoordList::ReleaseMemory() {
  Settle();
  TKoords().swap(items_);
  reserved_ = 0;
  index_ = std::make_unique<Index>();
  Rebuild();
}

void TKoordList::Reserve(size_t n) {
  if (items_.capacity() < n) {
    Settle();
    Regrow(items_, n);
    faultedTo_ = items_.size();
  }
  if (index_->slots.size() < Index::SlotsFor(n)) index_->Grow(Index::SlotsFor(n));
  if (index_->next.capacity() < n) Regrow(index_->next, n);
  // The caller means to fill the room: its first window is faulted in from now on, not from
  // the first append.
  reserved_ = std::max(reserved_, n);
  if (items_.size() < items_.capacity()) RoomForAppend();
}

void TKoordList::Append(const TKoord& p) { Append(TKoord(p)); }

// The array grows by RegrowForAppends: once large, into room for many more. The appends that
// follow would wait on the kernel for every fresh page, so the storage just ahead of them is
// faulted in beside them, a window at a time, the next window started while half of the last is
// still ahead: never much more of the spare room is made resident than the appends are about to
// fill. Nor more than a fourfold growth would have had: the windows stop at the capacity it would
// have given (16, 64, 256, ...), so a list that stops growing there holds no more of it; room the
// caller asked for (Reserve) is filled up to its end.
void TKoordList::RoomForAppend() {
  constexpr size_t kWindow = (size_t(32) << 20) / sizeof(TKoord);
  if (items_.size() == items_.capacity()) {
    Settle();
    kjparts::RegrowForAppends(items_);
    faultedTo_ = items_.size();
  }
  if (items_.size() + kWindow / 2 < faultedTo_ || faultedTo_ >= items_.capacity()) return;
  size_t fourfold = 16;
  while (fourfold <= items_.size()) fourfold *= 4;
  const size_t limit = std::min(items_.capacity(), std::max(fourfold, reserved_));
  const size_t from = std::max(faultedTo_, items_.size());
  if (from >= limit) return;
  const size_t to = from + std::min(kWindow, limit - from);
  if (ahead_ && ahead_->Active()) {
    // The helpers already there go on from where they were asked to stop; room the list reached
    // first it took from them (Claim), so they never go back to it.
    ahead_->Extend(items_.data() + to);
  } else {
    Settle();
    // A small window is not worth a thread: its pages are faulted in by the appends.
    if ((to - from) * sizeof(TKoord) >= kjparts::kFillAheadMin) {
      // As many helpers as for a move: where the host backs fresh memory slowly, one or two
      // threads fault it in no faster than the appends write it.
      ahead_ = std::make_unique<AppendAhead>(items_.data() + from, items_.data() + items_.capacity(),
                                             kjparts::MoveHelpers());
      ahead_->Extend(items_.data() + to);
      okTo_ = reinterpret_cast<uintptr_t>(items_.data() + from);
    }
  }
  faultedTo_ = to;
}

void TKoordList::ClaimSlow(uintptr_t e) { okTo_ = ahead_ ? ahead_->Claim(e) : UINTPTR_MAX; }

void TKoordList::Settle() {
  ahead_.reset();
  okTo_ = UINTPTR_MAX;
}

void TKoordList::Append(TKoord&& p) {
  RoomForAppend();
  ClaimForAppend();
  items_.push_back(std::move(p));
  const int32_t idx = static_cast<int32_t>(items_.size() - 1);
  RoomForOne(index_->next);
  index_->next.push_back(-1);
  index_->Link(items_, idx);
  if (grid_) grid_->Add(items_.back(), idx);
}

int32_t TKoordList::AppendNewKey(TKoord&& p, size_t slot, uint32_t hash) {
  RoomForAppend();
  ClaimForAppend();
  items_.push_back(std::move(p));
  const int32_t idx = static_cast<int32_t>(items_.size() - 1);
  RoomForOne(index_->next);
  index_->next.push_back(-1);
  index_->Insert(Index::Probe{slot, hash, false}, idx);
  if (grid_) grid_->Add(items_.back(), idx);
  return idx;
}

void TKoordList::Set(int32_t i, TKoord p) {
  TKoord& cur = items_[static_cast<size_t>(i)];
  const bool keyChanged = cur.Psz != p.Psz || cur.Vetulet != p.Vetulet;
  const bool posChanged = !(cur.Y == p.Y && cur.X == p.X) || cur.Vetulet != p.Vetulet;
  const bool renumbered = cur.Psz != p.Psz;
  if (keyChanged) index_->Unlink(items_, cur.Psz, cur.Vetulet, i);
  if (grid_ && posChanged) grid_->Remove(cur, i);
  cur = std::move(p);
  if (keyChanged) index_->Link(items_, i);
  if (grid_ && posChanged) grid_->Add(cur, i);
  if (renumbered) MoveInNumberOrder(i);
}

void TKoordList::MoveInNumberOrder(int32_t i) {
  // A point renumbered now and then moves in the order (a pass over 4 bytes a point); many
  // renumbers in a row are left to one sort when the order is next asked for.
  constexpr int kMovesBeforeSort = 64;
  if (!byNumber_ || ++orderMoves_ > kMovesBeforeSort) {
    byNumber_.reset();
    return;
  }
  auto order = byNumber_.use_count() == 1 ? std::const_pointer_cast<std::vector<int32_t>>(byNumber_)
                                          : std::make_shared<std::vector<int32_t>>(*byNumber_);
  byNumber_.reset();
  const auto at = std::find(order->begin(), order->end(), i);
  if (at == order->end()) {  // appended since: it is sorted in when the order is asked for
    byNumber_ = std::move(order);
    return;
  }
  order->erase(at);
  // Records of one number stay in list order, as the sort leaves them.
  const auto before = [this](int32_t a, int32_t b) {
    const int c = NaturalCompare(items_[static_cast<size_t>(a)].Psz.view(), items_[static_cast<size_t>(b)].Psz.view());
    return c != 0 ? c < 0 : a < b;
  };
  order->insert(std::lower_bound(order->begin(), order->end(), i, before), i);
  byNumber_ = std::move(order);
}

int32_t TKoordList::IndexOfPoint(std::string_view psz, int32_t vetulet) const {
  return index_->Find(items_, psz, vetulet);
}

void TKoordList::IndexOfPoints(std::span<const std::string> names, int32_t vetulet,
                               std::vector<int32_t>& out) const {
  index_->FindAll(items_, names, vetulet, out);
}

bool TKoordList::FindPointVet(std::string_view psz, int32_t vetulet, TKoord& p) const {
  const int32_t i = IndexOfPoint(psz, vetulet);
  if (i < 0) return false;
  p = items_[static_cast<size_t>(i)];
  return true;
}

namespace kjparts {

TKoord MergeRecords(const TKoord& s, TKoord n, int32_t yx, int32_t zp) {
  if (yx == 0) {
    n = s;
  } else if (yx == 2) {
    n.Y = (n.Y + s.Y) / 2;
    n.X = (n.X + s.X) / 2;
  }
  if (zp == 0) {
    n.Z = s.Z;
  } else if (zp == 2) {
    if (n.Z != 0 && s.Z != 0)
      n.Z = (n.Z + s.Z) / 2;
    else if (n.Z == 0)
      n.Z = s.Z;
  }
  return n;
}

}  // namespace kjparts

int32_t TKoordList::AddOrMergePoint(const TKoord& p, const TMergeSettings& s) {
  TKoord n = Normalized(p, s.WorkspaceVetulet);
  // One probe serves both outcomes: a miss leaves the free slot where the new key goes.
  const Index::Probe pr = index_->SeekInRun(items_, n.Psz, n.Vetulet);
  if (!pr.found) return AppendNewKey(std::move(n), pr.slot, pr.hash);
  const int32_t i = index_->Head(index_->slots[pr.slot]);
  Set(i, MergeRecords(items_[static_cast<size_t>(i)], std::move(n), s.PointStore, s.PointStoreZ));
  return i;
}

int32_t TKoordList::AddOrMergePoint(const TKoord& p, TOptions& options, int32_t workspaceVetulet) {
  TKoord n = Normalized(p, workspaceVetulet);
  const Index::Probe pr = index_->SeekInRun(items_, n.Psz, n.Vetulet);
  if (!pr.found) return AppendNewKey(std::move(n), pr.slot, pr.hash);
  int32_t i = index_->Head(index_->slots[pr.slot]);
  int32_t yx = options.PointStore;
  int32_t zp = options.PointStoreZ;
  if (options.PointStoreAsk) {
    TPointStoreRequest req;
    req.Old = items_[static_cast<size_t>(i)];
    req.New = n;
    req.Maxtiz = options.Maxtiz;
    const std::any a = Ui().RunDialog(kPointStoreDialog, req);
    const auto& ans = std::any_cast<const TPointStoreAnswer&>(a);
    if (ans.Ok) {
      yx = ans.YXPolicy;
      zp = ans.ZPolicy;
      options.PointStore = yx;
      options.PointStoreZ = zp;
      options.PointStoreAsk = !ans.DontAskAgain;
    } else {
      yx = 0;
      zp = 0;
    }
    // The dialog ran an event loop: the list may have changed under it, so the record is
    // looked up again rather than trusting the index taken before.
    i = IndexOfPoint(n.Psz, n.Vetulet);
    if (i < 0) {
      Append(n);
      return Count() - 1;
    }
  }
  Set(i, MergeRecords(items_[static_cast<size_t>(i)], std::move(n), yx, zp));
  return i;
}

void TKoordList::ApplyPointList(const TKoords& items, uint8_t mode, TOptions& options,
                                int32_t workspaceVetulet) {
  if (mode >= 4) return;
  for (const TKoord& e : items) {
    TKoord s;
    if (FindPointVet(e.Psz, workspaceVetulet, s)) {
      if (mode == 0 || mode == 3) {
        s.Y = e.Y;
        s.X = e.X;
        s.Z = e.Z;
      } else if (mode == 1) {
        s.Z = e.Z;
      } else {
        s.Y = e.Y;
        s.X = e.X;
      }
      AddOrMergePoint(s, options, workspaceVetulet);
    } else {
      AddOrMergePoint(e, options, workspaceVetulet);
    }
  }
}

bool TKoordList::DeletePoint(std::string_view psz, int32_t vetulet) {
  const int32_t i = IndexOfPoint(psz, vetulet);
  if (i < 0) return false;
  index_->Unlink(items_, psz, vetulet, i);
  items_.erase(items_.begin() + i);
  index_->EraseRecord(i);
  grid_.reset();
  byNumber_.reset();
  return true;
}

void TKoordList::DeletePoints(const TKoords& items) {
  if (items.empty()) return;
  std::vector<char> gone(items_.size(), 0);
  bool any = false;
  for (const TKoord& e : items) {
    const int32_t i = IndexOfPoint(e.Psz, e.Vetulet);
    if (i < 0) continue;
    // Out of the index at once, so the next entry of the same number finds the next record.
    index_->Unlink(items_, e.Psz, e.Vetulet, i);
    gone[static_cast<size_t>(i)] = 1;
    any = true;
  }
  if (!any) return;
  size_t w = 0;
  for (size_t r = 0; r < items_.size(); ++r) {
    if (gone[r]) continue;
    if (w != r) items_[w] = std::move(items_[r]);
    ++w;
  }
  items_.resize(w);
  Rebuild();
}

int32_t TKoordList::CountPointsByKind(uint8_t kind) const { return kv::CountPointsByKind(items_, kind); }

namespace {

// The mean of one coordinate over the records of the projection; heightsOnly takes only the
// values above 0 (heights, where 0 means none).
double Mean(const TKoords& items, int32_t vetulet, double TKoord::*coord, bool heightsOnly) {
  double sum = 0;
  int64_t n = 0;
  for (const TKoord& p : items)
    if (p.Vetulet == vetulet && (!heightsOnly || p.*coord > 0)) sum += p.*coord, ++n;
  return n ? sum / static_cast<double>(n) : 0.0;
}

}  // namespace

double TKoordList::GetMeanY(int32_t vetulet) const { return Mean(items_, vetulet, &TKoord::Y, false); }
double TKoordList::GetMeanX(int32_t vetulet) const { return Mean(items_, vetulet, &TKoord::X, false); }
double TKoordList::GetMeanZ(int32_t vetulet) const { return Mean(items_, vetulet, &TKoord::Z, true); }

void TKoordList::GetPointNamesVet(std::vector<std::string>& names, int32_t vetulet) const {
  names.clear();
  for (const TKoord& p : items_)
    if (p.Vetulet == vetulet) names.push_back(p.Psz);
}

}  // namespace kv
