// The inner parts of the coordinate list (core/kvkj.h), shared by its source files only: the
// storage growth, the hash index on (number, projection) and the spatial grids.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/hugepages.h"
#include "core/kvkj.h"

namespace kv {

namespace kjparts {

inline uint64_t Mix64(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  return h ^ (h >> 33);
}

// The key's hash; its low bits are the key's home slot. Numbers mostly come in runs (1001,
// 1002, ... or K-1, K-2, ...), and a list that grows by such runs would reach a random place of
// a table of many megabytes for every point. So a number that ends in digits keeps the last
// three bits of their value as the lowest bits of its hash: eight neighbours of a run share one
// cache line of slots, and the rest of the number, the count of its digits and the other bits of
// the value choose the line. Any other key is hashed whole.
struct TKeyParts {
  uint64_t rest;   // the hash of the number without its closing digits, and of the projection
  uint32_t value;  // the value of the closing digits (at most nine)
  bool digits;     // the number ends in digits
};
inline TKeyParts SplitKey(std::string_view psz, int32_t vetulet) {
  size_t b = psz.size();
  uint32_t value = 0, scale = 1;
  while (b > 0 && psz[b - 1] >= '0' && psz[b - 1] <= '9' && psz.size() - b < 9) {
    --b;
    value += static_cast<uint32_t>(psz[b] - '0') * scale;
    scale *= 10;
  }
  const size_t digits = psz.size() - b;
  uint64_t h = std::hash<std::string_view>{}(psz.substr(0, b));
  h ^= static_cast<uint64_t>(static_cast<uint32_t>(vetulet)) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<uint64_t>(digits) << 56;
  return {h, value, digits != 0};
}
// The hash of the key k with value in place of its own (the same count of digits).
inline uint32_t KeyHashOf(const TKeyParts& k, uint32_t value) {
  uint32_t r;
  if (!k.digits)
    r = static_cast<uint32_t>(Mix64(k.rest));
  else
    r = static_cast<uint32_t>(Mix64(k.rest + (value >> 3))) << 3 | (value & 7);
  // The top bit is always set, so 0 can mark a free slot (no table holds 2^31 slots).
  return r | 0x80000000u;
}
inline uint32_t KeyHash(std::string_view psz, int32_t vetulet) {
  const TKeyParts k = SplitKey(psz, vetulet);
  return KeyHashOf(k, k.value);
}


// Arrays smaller than this are faulted in by their writer: not worth a helper thread.
inline constexpr size_t kFillAheadMin = size_t(16) << 20;

// Allocator of the index's arrays: cache-line aligned, so a line of slots is one line of memory,
// and a large array on a 2 MiB boundary and taken in whole 2 MiB, so huge pages cover all of it
// and none of its pages, not even the last, is faulted in 4 KiB at a time.
template <class T>
struct TLineAlloc {
  using value_type = T;
  TLineAlloc() = default;
  template <class U>
  TLineAlloc(const TLineAlloc<U>&) noexcept {}
  static constexpr size_t kHuge = size_t(2) << 20;
  static bool Large(size_t n) { return n * sizeof(T) >= kFillAheadMin / 4; }
  static std::align_val_t Align(size_t n) { return std::align_val_t(Large(n) ? kHuge : size_t(64)); }
  static size_t Bytes(size_t n) {
    const size_t b = n * sizeof(T);
    return Large(n) ? (b + kHuge - 1) & ~(kHuge - 1) : b;
  }
  // A large array is given the hint over all it takes, not only over what its capacity covers:
  // otherwise the last, partial 2 MiB is left to 4 KiB pages.
  T* allocate(size_t n) {
    T* p = static_cast<T*>(::operator new(Bytes(n), Align(n)));
    if (Large(n)) HintHugePages(p, Bytes(n));
    return p;
  }
  void deallocate(T* p, size_t n) noexcept { ::operator delete(p, Align(n)); }
  // An element made without a value is left as the memory holds it: the table's owner clears a
  // fresh table itself, a large one on several threads (see Index::Grow).
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  friend bool operator==(const TLineAlloc&, const TLineAlloc&) noexcept { return true; }
};

// Moves v into w (empty, capacity >= v's size) and puts w in v's place.
template <class V>
void MoveInto(V& v, V& w) {
  static_assert(std::is_nothrow_move_constructible_v<typename V::value_type>);
  w.insert(w.end(), std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
  v.swap(w);
}

// Allocators that give the hint themselves (TLineAlloc): a second one would only wait again for
// the memory lock that the fault-ahead helpers hold.
template <class A>
inline constexpr bool kHintsItself = false;
template <class T>
inline constexpr bool kHintsItself<TLineAlloc<T>> = true;

// An empty array of capacity cap that got the hint before any write.
template <class V>
V Reserved(size_t cap) {
  V w;
  w.reserve(cap);
  if constexpr (!kHintsItself<typename V::allocator_type>)
    HintHugePages(w.data(), w.capacity() * sizeof(typename V::value_type));
  return w;
}

// Helpers for faulting in at once the fresh storage a large array is moved into.
unsigned MoveHelpers();
// False once SetKoordHelperThreads(false) was called: no helper thread is started.
bool HelpersAllowed();

// Moves v into a new buffer of capacity cap (>= size) that got the hint before any write. The part
// a large array is copied into is first faulted in on several threads: the kernel's zeroing of
// tens of megabytes is then shared instead of done page by page by the copy.
template <class V>
void Regrow(V& v, size_t cap) {
  V w = Reserved<V>(cap);
  const size_t bytes = v.size() * sizeof(typename V::value_type);
  if (bytes >= kFillAheadMin) TFillAhead(w.data(), bytes, MoveHelpers()).Wait();
  MoveInto(v, w);
}

// Room for one more element. The factor is four, not two: every regrowth writes the whole array
// again into fresh pages, while capacity not yet reached costs address space only.
template <class V>
void RoomForOne(V& v) {
  if (v.size() == v.capacity()) Regrow(v, std::max<size_t>(16, v.capacity() * 4));
}

// Room for the appends that follow when v is full. A small array grows fourfold. A large one is
// given room for many times its records at once (AppendRoomBytes): room not written to costs
// address space only, while every regrowth copies the whole array into fresh pages that the
// kernel has to clear first. Where the system refuses that much, fourfold it is.
inline constexpr size_t kAppendRoomFrom = size_t(8) << 20;
// A quarter of the machine's memory, at most 2 GiB: no system that overcommits refuses it.
size_t AppendRoomBytes();
template <class V>
void RegrowForAppends(V& v) {
  using T = typename V::value_type;
  const size_t four = std::max<size_t>(16, v.capacity() * 4);
  const size_t room = AppendRoomBytes() / sizeof(T);
  if (v.capacity() * sizeof(T) >= kAppendRoomFrom && room > four) {
    try {
      Regrow(v, room);
      return;
    } catch (const std::bad_alloc&) {
    }
  }
  Regrow(v, four);
}

// One piece of the doubling of a linear-probing table whose slots are S (hash 0: free; a key's
// home is its hash masked by the table's size). old is the table of m slots, fresh the new one of
// 2m, and [lo, hi) the piece, at most m long and aligned to its length: its keys come from one
// stretch of the old table, since a key's old home is its new home without the top bit. The
// piece is cleared and given every key whose new home is in it; a key whose probe would run past
// the piece's end goes to over instead, for the caller to place once every piece is done. Slots
// are only ever filled, so whatever the order of placing, each key is found from its home.
// Returns the keys placed.
template <class S>
size_t FillGrownPiece(const S* old, size_t m, S* fresh, size_t lo, size_t hi, std::vector<S>& over) {
  const size_t mask = 2 * m - 1, oldMask = m - 1, len = hi - lo;
  std::fill(fresh + lo, fresh + hi, S{});
  size_t placed = 0;
  // The keys are in the old table from the start of their stretch on to the end of the run of
  // filled slots that goes past the stretch's end, wrapping round; no slot is looked at twice
  // (a piece as long as the old table takes all of it).
  size_t p = lo & oldMask;
  for (size_t step = 0; step < m; ++step, p = (p + 1) & oldMask) {
    const S& sl = old[p];
    if (sl.hash == 0) {
      if (step >= len) break;
      continue;
    }
    const size_t home = sl.hash & mask;
    if (home < lo || home >= hi) continue;
    size_t s = home;
    while (s < hi && fresh[s].hash != 0) ++s;
    if (s == hi) {
      over.push_back(sl);
    } else {
      fresh[s] = sl;
      ++placed;
    }
  }
  return placed;
}

// A number or code that NormalizePsz leaves as it is: ASCII without lower case, short enough.
inline bool AsStored(std::string_view t) {
  return t.size() <= kPszLen && std::all_of(t.begin(), t.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x80 && !(c >= 'a' && c <= 'z');
         });
}

// The record add-or-merge stores for p: number and code in their stored form, a negative
// projection replaced by the workspace's.
TKoord Normalized(const TKoord& p, int32_t workspaceVetulet);
// What is stored when n meets the stored s, by the policies for the position (yx) and the height (zp).
TKoord MergeRecords(const TKoord& s, TKoord n, int32_t yx, int32_t zp);

}  // namespace kjparts

// ---------------------------------------------------------------------------------------------
// Hash index on (number, projection): one slot of 8 bytes per key, and for every record the next
// record of the same key in list order. A key of one record (nearly every key) names that record
// in its slot. A key of several records names the last of them, marked, and its chain is closed
// into a ring: the last record's next is the first. So the first match in list order is found
// from the slot alone, or one step further, and a record is appended to its key's chain at once.

struct TKoordList::Index {
  // A free slot is all zero (Slot{}); a table is cleared by its owner (TLineAlloc leaves it).
  struct Slot {
    uint32_t hash;  // 0: free
    int32_t rec;    // >= 0: the key's only record; < 0: ~(the last of its records)
  };
  using Slots = std::vector<Slot, kjparts::TLineAlloc<Slot>>;
  Slots slots;
  size_t used = 0;
  // By record: the next record of its key (the last: the first). On the slots' allocator, so a
  // long list's chain array lies in huge pages as well and a list filled point by point does not
  // fault it in 4 KiB at a time.
  std::vector<int32_t, kjparts::TLineAlloc<int32_t>> next;

  // At most kLoad / 8 of a table is used: fuller, the lines taken by runs of numbers run into
  // each other and probes grow long; emptier, the table costs more than its records' texts.
  static constexpr size_t kLoad = 5;
  static bool Full(size_t keys, size_t cap) { return keys * 8 > cap * kLoad; }
  // Slots for n keys.
  static size_t SlotsFor(size_t n) {
    size_t cap = 16;
    while (Full(n + 1, cap)) cap <<= 1;
    return cap;
  }

  int32_t Head(const Slot& sl) const { return sl.rec >= 0 ? sl.rec : next[static_cast<size_t>(~sl.rec)]; }
  static int32_t Tail(const Slot& sl) { return sl.rec >= 0 ? sl.rec : ~sl.rec; }

  void Reset(size_t expected);
  // An empty table of cap slots.
  void FreshSlots(size_t cap);

  void Place(const Slot& slot) {
    const size_t mask = slots.size() - 1;
    size_t s = slot.hash & mask;
    while (slots[s].hash != 0) s = (s + 1) & mask;
    slots[s] = slot;
    ++used;
  }

  void Grow(size_t minSlots);
  // Grow of a large table to twice its size on several threads; false when it is not for this
  // table or machine (nothing is changed then).
  bool GrowInPieces(Slots& old, size_t cap);

  // The slot of the key, or (found false) the free slot where its probe ended and a new key goes.
  struct Probe {
    size_t slot;
    uint32_t hash;
    bool found;
  };
  Probe Seek(const TKoords& items, std::string_view psz, int32_t vetulet, uint32_t h) const {
    const size_t mask = slots.size() - 1;
    size_t s = h & mask;
    for (; slots[s].hash != 0; s = (s + 1) & mask) {
      if (slots[s].hash != h) continue;
      const TKoord& p = items[static_cast<size_t>(Head(slots[s]))];
      if (p.Vetulet == vetulet && p.Psz == psz) return {s, h, true};
    }
    return {s, h, false};
  }
  Probe Seek(const TKoords& items, std::string_view psz, int32_t vetulet) const {
    return Seek(items, psz, vetulet, kjparts::KeyHash(psz, vetulet));
  }
  // Seek for add-or-merge, which mostly takes a run of numbers in turn. The eight numbers of a
  // line come one after the other, but the next line is a random place of the table: at the first
  // number of a line the line two lines on (sixteen numbers) is fetched, so it is there when its
  // turn comes instead of being waited for; one line on is not early enough.
  // In a table of many megabytes a random line is mostly on a page whose address the processor
  // has to look up as well, and a fetch waits for that lookup before the work after it can end:
  // one such wait every eight numbers was the better part of a long run's time. So at every
  // 64th number the eight lines of the 64 numbers after the next 64 are fetched together: their
  // lookups overlap and are waited for once, and the fetch of the single line finds its page
  // known. Each fetch takes the line after as well: a line that a colliding run filled pushes
  // the probes of its own numbers on into the next one.
  Probe SeekInRun(const TKoords& items, std::string_view psz, int32_t vetulet) const {
    const kjparts::TKeyParts k = kjparts::SplitKey(psz, vetulet);
    if (k.digits && (k.value & 7) == 0) {
      if ((k.value & 63) == 0) FetchNextLines(k);
      const size_t mask = slots.size() - 1, s = kjparts::KeyHashOf(k, k.value + 16) & mask;
      __builtin_prefetch(&slots[s], 1);
      __builtin_prefetch(&slots[(s + 8) & mask], 1);
    }
    return Seek(items, psz, vetulet, kjparts::KeyHashOf(k, k.value));
  }

  // Fetches the eight lines of the 64 numbers after the next 64 from k's, and the line after
  // each (SeekInRun); out of line, so the seek it is rarely called from stays small enough to be
  // inlined.
  void FetchNextLines(const kjparts::TKeyParts& k) const;

  // The slot of the key, or npos.
  size_t Lookup(const TKoords& items, std::string_view psz, int32_t vetulet, uint32_t h) const {
    const Probe pr = Seek(items, psz, vetulet, h);
    return pr.found ? pr.slot : std::string::npos;
  }

  // Record idx is the only one of a key not in the table; pr is the probe that missed it, taken
  // with no change of the table since.
  void Insert(const Probe& pr, int32_t idx) {
    next[static_cast<size_t>(idx)] = -1;
    if (Full(used + 1, slots.size())) {
      Grow(slots.size() * 2);
      Place(Slot{pr.hash, idx});
      return;
    }
    slots[pr.slot] = Slot{pr.hash, idx};
    ++used;
  }

  int32_t Find(const TKoords& items, std::string_view psz, int32_t vetulet) const {
    const size_t s = Lookup(items, psz, vetulet, kjparts::KeyHash(psz, vetulet));
    return s == std::string::npos ? -1 : Head(slots[s]);
  }

  // Puts idx, later in the list than every record of the key, at the end of the key's chain.
  void LinkLast(Slot& sl, int32_t idx) {
    const int32_t tail = Tail(sl);
    next[static_cast<size_t>(idx)] = Head(sl);
    next[static_cast<size_t>(tail)] = idx;
    sl.rec = ~idx;
  }

  // Links record idx (next[idx] exists) into the chain of its key at its place in list order.
  void Link(const TKoords& items, int32_t idx);

  // Links every record of items, in order, into a table just Reset for them. The same as Link
  // for each, but the slots are random places in a table of many megabytes: their cache lines
  // are fetched some records ahead, so the pass does not wait on the memory for each one.
  // keyHashes: the KeyHash of each record when known (a load takes them as it reads), or nullptr:
  // then the records are read only where a hash meets its equal.
  void LinkAll(const TKoords& items, const uint32_t* keyHashes = nullptr);

  // Find for each of names, in out. The slots of numbers some places ahead are fetched first,
  // and the records those slots name a little later, so a long list of numbers waits on the
  // memory of a batch at a time rather than of each number in turn.
  void FindAll(const TKoords& items, std::span<const std::string> names, int32_t vetulet,
               std::vector<int32_t>& out) const;

  // Takes record idx, whose key is (psz, vetulet), out of its chain.
  void Unlink(const TKoords& items, std::string_view psz, int32_t vetulet, int32_t idx);

  // Backward-shift deletion of slot s.
  void RemoveSlot(size_t s);

  // Record idx (already unlinked) was erased from the array: every later record moved down.
  void EraseRecord(int32_t idx);
};

// ---------------------------------------------------------------------------------------------
// The faulting in of the storage ahead of the appends. Helper threads write into the spare room a
// window ahead of the appends, so the kernel's zeroing of each fresh page happens on them. They
// fault the pages in by writing, not by asking the kernel to populate the range: a populating call
// holds the process's memory-map lock for every 2 MiB page it zeroes, and the appending thread,
// whose allocations, frees and huge-page hints need that lock for writing, then waited for it.
// A page fault takes only the lock of its own mapping.
// The room is cut into chunks of 2 MiB. A chunk is taken once, by a helper or by the appending
// thread (Claim), so a helper never writes where the list does: a helper writes only into room no
// record has reached, and the list writes into a chunk only once the helper that took it is done.

struct TKoordList::AppendAhead {
  static constexpr uintptr_t kChunk = uintptr_t(2) << 20;
  // The room [begin, limit) of the storage; the helpers start with nothing to do (Extend).
  AppendAhead(const void* begin, const void* limit, unsigned workers);
  ~AppendAhead();
  AppendAhead(const AppendAhead&) = delete;
  AppendAhead& operator=(const AppendAhead&) = delete;
  // False when no helper thread was to be had.
  bool Active() const { return !threads.empty(); }
  // The helpers may go on up to e (never less than before).
  void Extend(const void* e);
  // Bytes below e are for the caller to write: takes the chunks up to the one e - 1 lies in, or
  // waits for the helper that took it. Returns the address below which the caller may go on
  // writing without asking again.
  uintptr_t Claim(uintptr_t e);

 private:
  void Run();
  bool Done(size_t k) const { return (done[k / 64].load(std::memory_order_acquire) >> (k % 64)) & 1; }
  void Notify();

  uintptr_t base = 0, limit = 0, page = 4096;
  std::atomic<uintptr_t> next{0};  // the start of the first chunk nobody has taken
  std::atomic<uintptr_t> end{0};   // the helpers take no chunk that starts here or later
  std::vector<std::atomic<uint64_t>> done;  // by chunk: a helper has written into all its pages
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> wake{0};  // moved on by every change that a waiting thread waits for
  std::vector<std::thread> threads;
};

// ---------------------------------------------------------------------------------------------
// Spatial grids over (Y, X), one for each projection, with a cell size fitted to the density of
// that projection's points when the grid is built. Points with coordinates that are not finite or
// too large for a cell number are kept aside and always looked at.

struct TKoordList::Grid {
  static constexpr double kMaxCoord = 1e12;
  struct Key {
    int64_t a, b;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<int64_t>{}(k.a * 0x9E3779B97F4A7C15ll ^ (k.b + 0x632BE59BD9B4E019ll));
    }
  };
  // The position is kept beside the index, so a query does not have to visit the records.
  struct Entry {
    int32_t idx;
    double y, x;
  };
  struct Cells {
    double cell = 1.0;
    std::unordered_map<Key, std::vector<Entry>, KeyHash> map;
    int64_t CellOf(double v) const { return static_cast<int64_t>(std::floor(v / cell)); }
  };
  std::unordered_map<int32_t, Cells> byVet;
  std::vector<int32_t> odd;

  static bool Gridded(double y, double x) {
    return std::isfinite(y) && std::isfinite(x) && std::fabs(y) < kMaxCoord && std::fabs(x) < kMaxCoord;
  }

  explicit Grid(const TKoords& items);
  void Add(const TKoord& p, int32_t idx);
  void Remove(const TKoord& p, int32_t idx);
};

}  // namespace kv
