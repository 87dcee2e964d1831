#include "core/kvkj.h"

#include <algorithm>
#include <any>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <iterator>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unordered_map>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "common/cp1250.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/munkater.h"
#include "core/options.h"
#include "core/pointstore.h"
#include "kvmath/kvmath.h"

namespace kv {

const std::array<std::string, 7> VetuletNames = {"EOV", "HDR", "HKR", "HÉR", "SZG", "VNR", "W84"};

std::array<std::string, 20> KrdSrcNames = {
    "Adott pont",       "Új pont",       "Poláris pont",        "Sokszögvonal",
    "Előmetszés",       "Hátrametszés",  "Ívmetszés",           "Oldalmetszés",
    "Szabad álláspont", "Kiegyenlítés",  "Transzformáció",      "Poláris részletpont",
    "Ortogonális részletpont", "Egyenesek metszéspontja", "Egyéb", "?",
    "?", "?", "?", "?"};

TKoordList KoordList;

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

std::string NormalizePsz(std::string_view text) {
  // Most numbers are plain ASCII: the same result without the three passes.
  if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string s(text.substr(0, std::min(text.size(), kPszLen)));
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
  }
  return Utf8Left(UpperCaseKv(SanitizeCp1250(text)), kPszLen);
}

namespace {

std::mt19937& Rng() {
  static std::mt19937 rng(static_cast<uint32_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count() ^ std::random_device{}()));
  return rng;
}

uint64_t Mix64(uint64_t h) {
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
uint32_t KeyHash(std::string_view psz, int32_t vetulet) {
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
  uint32_t r;
  if (digits == 0)
    r = static_cast<uint32_t>(Mix64(h));
  else
    r = static_cast<uint32_t>(Mix64(h + (value >> 3))) << 3 | (value & 7);
  // The top bit is always set, so 0 can mark a free slot (no table holds 2^31 slots).
  return r | 0x80000000u;
}

// Fresh memory costs one fault per page when it is first written, and for the hundreds of
// megabytes of a large list those faults, not our code, set the time. Large arrays are therefore
// allocated first, marked for huge pages, and only then written, so a 2 MiB page takes one fault.
// A hint only: where the kernel does not take it nothing changes.
void AdviseHugePages(const void* p, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr size_t kHuge = size_t(2) << 20;
  if (bytes < 2 * kHuge) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t a = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t e = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
  if (e > a) madvise(reinterpret_cast<void*>(a), e - a, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

// Moves v into a new buffer of capacity cap (>= size) that got the hint before any write.
template <class T>
void Regrow(std::vector<T>& v, size_t cap) {
  static_assert(std::is_nothrow_move_constructible_v<T>);
  std::vector<T> w;
  w.reserve(cap);
  AdviseHugePages(w.data(), w.capacity() * sizeof(T));
  w.insert(w.end(), std::make_move_iterator(v.begin()), std::make_move_iterator(v.end()));
  v.swap(w);
}

// Room for one more element. The factor is four, not two: every regrowth writes the whole array
// again into fresh pages, while capacity not yet reached costs address space only.
template <class T>
void RoomForOne(std::vector<T>& v) {
  if (v.size() == v.capacity()) Regrow(v, std::max<size_t>(16, v.capacity() * 4));
}

double Dist(double ay, double ax, double by, double bx) {
  double d, b;
  kvmath::pol_yx(ay, ax, by, bx, d, b);
  return d;
}

}  // namespace

void ReserveKoords(TKoords& v, size_t n) {
  if (v.capacity() < n) Regrow(v, n);
}

struct TFillAhead::Worker {
  std::atomic<bool> stop{false};
  std::thread t;
};

TFillAhead::TFillAhead(const void* p, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // Small arrays are not worth a thread.
  if (bytes < (size_t(16) << 20)) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t a = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t e = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
  if (e <= a) return;
  try {
    worker_ = std::make_unique<Worker>();
    worker_->t = std::thread([a, e, stop = &worker_->stop] {
      // In steps, front to back as the caller writes; the first refusal (a kernel without the
      // call) ends it, and the caller's own writes then fault the pages in as usual. A guard let
      // go early (a damaged file whose count promised far more records than came) stops it at
      // the next step: the rest of the room is never faulted in.
      constexpr uintptr_t kStep = uintptr_t(8) << 20;
      for (uintptr_t s = a; s < e && !stop->load(std::memory_order_relaxed); s += kStep)
        if (madvise(reinterpret_cast<void*>(s), std::min(kStep, e - s), MADV_POPULATE_WRITE) != 0) break;
    });
  } catch (const std::system_error&) {
    // No thread to be had: the fill faults its pages itself.
    worker_.reset();
  }
#else
  (void)p;
  (void)bytes;
#endif
}

TFillAhead::~TFillAhead() {
  if (!worker_ || !worker_->t.joinable()) return;
  worker_->stop.store(true, std::memory_order_relaxed);
  worker_->t.join();
}
TFillAhead::TFillAhead(TFillAhead&&) noexcept = default;

TFillAhead ReserveKoordsAhead(TKoords& v, size_t n) {
  if (v.capacity() >= n) return TFillAhead(nullptr, 0);
  Regrow(v, n);
  return TFillAhead(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(TKoord));
}

std::string GeneratePsz() {
  std::uniform_int_distribution<int32_t> dist(0, 2147483646);
  return "???" + std::to_string(dist(Rng())) + "???";
}

// ---------------------------------------------------------------------------------------------
// Hash index on (number, projection): one slot of 8 bytes per key, and for every record the next
// record of the same key in list order. A key of one record (nearly every key) names that record
// in its slot. A key of several records names the last of them, marked, and its chain is closed
// into a ring: the last record's next is the first. So the first match in list order is found
// from the slot alone, or one step further, and a record is appended to its key's chain at once.

struct TKoordList::Index {
  struct Slot {
    uint32_t hash = 0;  // 0: free
    int32_t rec = -1;   // >= 0: the key's only record; < 0: ~(the last of its records)
  };
  std::vector<Slot> slots;
  size_t used = 0;
  std::vector<int32_t> next;  // by record: the next record of its key (the last: the first)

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

  void Reset(size_t expected) {
    FreshSlots(SlotsFor(expected));
    next.clear();
    if (next.capacity() < expected) Regrow(next, expected);
    next.resize(expected, -1);
  }

  // An empty table of cap slots.
  void FreshSlots(size_t cap) {
    if (slots.capacity() >= cap) {
      slots.assign(cap, Slot{});
    } else {
      std::vector<Slot> fresh;
      Regrow(fresh, cap);
      fresh.resize(cap);
      slots.swap(fresh);
    }
    used = 0;
  }

  void Place(const Slot& slot) {
    const size_t mask = slots.size() - 1;
    size_t s = slot.hash & mask;
    while (slots[s].hash != 0) s = (s + 1) & mask;
    slots[s] = slot;
    ++used;
  }

  void Grow(size_t minSlots) {
    size_t cap = std::max<size_t>(16, slots.size());
    while (cap < minSlots) cap <<= 1;
    std::vector<Slot> old;
    old.swap(slots);
    FreshSlots(cap);
    for (const Slot& sl : old)
      if (sl.hash != 0) Place(sl);
  }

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
    return Seek(items, psz, vetulet, KeyHash(psz, vetulet));
  }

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
    const size_t s = Lookup(items, psz, vetulet, KeyHash(psz, vetulet));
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
  void Link(const TKoords& items, int32_t idx) {
    const TKoord& p = items[static_cast<size_t>(idx)];
    const Probe pr = Seek(items, p.Psz, p.Vetulet);
    if (!pr.found) {
      Insert(pr, idx);
      return;
    }
    Slot& sl = slots[pr.slot];
    const int32_t head = Head(sl), tail = Tail(sl);
    if (idx > tail) {  // the usual case: appended at the end
      LinkLast(sl, idx);
    } else if (idx < head) {
      next[static_cast<size_t>(idx)] = head;
      next[static_cast<size_t>(tail)] = idx;
      sl.rec = ~tail;
    } else {
      // Between the first and the last: the walk ends before the last.
      int32_t q = head;
      while (next[static_cast<size_t>(q)] < idx) q = next[static_cast<size_t>(q)];
      next[static_cast<size_t>(idx)] = next[static_cast<size_t>(q)];
      next[static_cast<size_t>(q)] = idx;
    }
  }

  // Links every record of items, in order, into a table just Reset for them. The same as Link
  // for each, but the slots are random places in a table of many megabytes: their cache lines
  // are fetched some records ahead, so the pass does not wait on the memory for each one.
  void LinkAll(const TKoords& items) {
    constexpr size_t kAhead = 16;
    const size_t n = items.size();
    const size_t mask = slots.size() - 1;
    uint32_t ahead[kAhead];
    auto fetch = [&](size_t i) {
      const TKoord& p = items[i];
      const uint32_t h = KeyHash(p.Psz, p.Vetulet);
      ahead[i % kAhead] = h;
      __builtin_prefetch(&slots[h & mask], 1);
    };
    for (size_t i = 0; i < std::min(n, kAhead); ++i) fetch(i);
    for (size_t i = 0; i < n; ++i) {
      const uint32_t h = ahead[i % kAhead];
      if (i + kAhead < n) fetch(i + kAhead);
      const TKoord& p = items[i];
      const int32_t idx = static_cast<int32_t>(i);
      const Probe pr = Seek(items, p.Psz, p.Vetulet, h);
      // Records come in list order: each one goes to the end of its chain.
      if (!pr.found)
        Insert(pr, idx);
      else
        LinkLast(slots[pr.slot], idx);
    }
  }

  // Find for each of names, in out. The slots of numbers some places ahead are fetched first,
  // and the records those slots name a little later, so a long list of numbers waits on the
  // memory of a batch at a time rather than of each number in turn.
  void FindAll(const TKoords& items, std::span<const std::string> names, int32_t vetulet,
               std::vector<int32_t>& out) const {
    constexpr size_t kAhead = 16, kRing = 2 * kAhead;
    const size_t n = names.size();
    const size_t mask = slots.size() - 1;
    uint32_t ahead[kRing];
    out.resize(n);
    // Step i looks up number i - 2 * kAhead, whose hash place the fetch of number i takes next.
    for (size_t i = 0; i < n + 2 * kAhead; ++i) {
      if (i >= 2 * kAhead) {
        const size_t k = i - 2 * kAhead;
        const size_t s = Lookup(items, names[k], vetulet, ahead[k % kRing]);
        out[k] = s == std::string::npos ? -1 : Head(slots[s]);
      }
      if (i >= kAhead && i - kAhead < n) {
        const Slot& sl = slots[ahead[(i - kAhead) % kRing] & mask];
        // The number and, a line further on, the projection; a key of several records (rare)
        // is left to the lookup itself.
        if (sl.hash != 0 && sl.rec >= 0) {
          const TKoord& p = items[static_cast<size_t>(sl.rec)];
          __builtin_prefetch(&p.Psz);
          __builtin_prefetch(&p.Vetulet);
        }
      }
      if (i < n) {
        const uint32_t h = KeyHash(names[i], vetulet);
        ahead[i % kRing] = h;
        __builtin_prefetch(&slots[h & mask]);
      }
    }
  }

  // Takes record idx, whose key is (psz, vetulet), out of its chain.
  void Unlink(const TKoords& items, std::string_view psz, int32_t vetulet, int32_t idx) {
    const size_t s = Lookup(items, psz, vetulet, KeyHash(psz, vetulet));
    if (s == std::string::npos) return;
    Slot& sl = slots[s];
    if (sl.rec >= 0) {
      if (sl.rec == idx) {
        next[static_cast<size_t>(idx)] = -1;
        RemoveSlot(s);
      }
      return;
    }
    const int32_t tail = Tail(sl);
    // q: the record before idx in the ring.
    int32_t q = tail;
    while (next[static_cast<size_t>(q)] != idx) {
      q = next[static_cast<size_t>(q)];
      if (q == tail) return;  // not in the chain
    }
    const int32_t after = next[static_cast<size_t>(idx)];
    next[static_cast<size_t>(idx)] = -1;
    if (after == q) {  // two records: the other one stays alone
      next[static_cast<size_t>(q)] = -1;
      sl.rec = q;
      return;
    }
    next[static_cast<size_t>(q)] = after;
    if (idx == tail) sl.rec = ~q;
  }

  // Backward-shift deletion of slot s.
  void RemoveSlot(size_t s) {
    const size_t mask = slots.size() - 1;
    slots[s] = Slot{};
    --used;
    size_t hole = s;
    for (size_t j = (s + 1) & mask; slots[j].hash != 0; j = (j + 1) & mask) {
      const size_t home = slots[j].hash & mask;
      // The slot at j may move into the hole when its home is not cyclically in (hole, j].
      const bool inRange = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
      if (!inRange) {
        slots[hole] = slots[j];
        slots[j] = Slot{};
        hole = j;
      }
    }
  }

  // Record idx (already unlinked) was erased from the array: every later record moved down.
  void EraseRecord(int32_t idx) {
    next.erase(next.begin() + idx);
    for (int32_t& n : next)
      if (n > idx) --n;
    for (Slot& sl : slots)
      if (sl.hash != 0) {
        if (sl.rec > idx) --sl.rec;
        else if (sl.rec < 0 && ~sl.rec > idx) ++sl.rec;  // ~(t - 1) == ~t + 1
      }
  }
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

  explicit Grid(const TKoords& items) {
    // About four points a cell over the middle 90 % of each projection's extent.
    std::unordered_map<int32_t, std::pair<std::vector<double>, std::vector<double>>> coords;
    for (const TKoord& p : items)
      if (Gridded(p.Y, p.X)) {
        auto& c = coords[p.Vetulet];
        c.first.push_back(p.Y);
        c.second.push_back(p.X);
      }
    for (auto& [vet, c] : coords) {
      const size_t n = c.first.size();
      double cell = 1.0;
      if (n >= 16) {
        auto span = [](std::vector<double>& v) {
          const size_t lo = v.size() / 20, hi = v.size() - 1 - v.size() / 20;
          std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(lo), v.end());
          const double a = v[lo];
          std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(hi), v.end());
          return v[hi] - a;
        };
        const double area = std::max(span(c.first), 0.01) * std::max(span(c.second), 0.01);
        cell = std::clamp(2.0 * std::sqrt(area * 0.81 / static_cast<double>(n)), 0.1, 1e5);
      }
      byVet[vet].cell = cell;
    }
    for (size_t i = 0; i < items.size(); ++i) Add(items[i], static_cast<int32_t>(i));
  }

  void Add(const TKoord& p, int32_t idx) {
    if (!Gridded(p.Y, p.X)) {
      odd.push_back(idx);
      return;
    }
    Cells& c = byVet[p.Vetulet];
    c.map[Key{c.CellOf(p.Y), c.CellOf(p.X)}].push_back(Entry{idx, p.Y, p.X});
  }

  template <class V, class Match>
  static void Erase(V& v, Match match) {
    auto f = std::find_if(v.begin(), v.end(), match);
    if (f != v.end()) {
      *f = v.back();
      v.pop_back();
    }
  }

  void Remove(const TKoord& p, int32_t idx) {
    if (!Gridded(p.Y, p.X)) {
      Erase(odd, [idx](int32_t i) { return i == idx; });
      return;
    }
    auto g = byVet.find(p.Vetulet);
    if (g == byVet.end()) return;
    auto it = g->second.map.find(Key{g->second.CellOf(p.Y), g->second.CellOf(p.X)});
    if (it == g->second.map.end()) return;
    Erase(it->second, [idx](const Entry& e) { return e.idx == idx; });
    if (it->second.empty()) g->second.map.erase(it);
  }
};

// ---------------------------------------------------------------------------------------------

TKoordList::TKoordList() : index_(std::make_unique<Index>()) { index_->Reset(0); }
TKoordList::~TKoordList() = default;
TKoordList::TKoordList(const TKoordList& other)
    : items_(other.items_), index_(std::make_unique<Index>(*other.index_)) {}
TKoordList& TKoordList::operator=(const TKoordList& other) {
  if (this != &other) {
    Settle();
    items_ = other.items_;
    index_ = std::make_unique<Index>(*other.index_);
    grid_.reset();
  }
  return *this;
}
TKoordList::TKoordList(TKoordList&& other) noexcept
    : items_((other.Settle(), std::move(other.items_))), index_(std::move(other.index_)), grid_(std::move(other.grid_)) {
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
    other.items_.clear();
    other.index_ = std::make_unique<Index>();
    other.index_->Reset(0);
  }
  return *this;
}
TKoordList::TKoordList(TKoords items) : index_(std::make_unique<Index>()) { Assign(std::move(items)); }

void TKoordList::Rebuild() {
  index_->Reset(items_.size());
  index_->LinkAll(items_);
  grid_.reset();
  faultedTo_ = items_.size();
}

void TKoordList::Assign(TKoords items) {
  Settle();
  items_ = std::move(items);
  Rebuild();
}

void TKoordList::Clear() {
  items_.clear();
  Rebuild();
}

TKoords TKoordList::TakeStorage() {
  Settle();
  items_.clear();
  TKoords storage;
  storage.swap(items_);
  Rebuild();
  return storage;
}

void TKoordList::ReleaseMemory() {
  Settle();
  TKoords().swap(items_);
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
}

void TKoordList::Append(const TKoord& p) { Append(TKoord(p)); }

// The array grows fourfold (see RoomForOne). The appends that follow would wait on the kernel
// for every fresh page, so the storage just ahead of them is faulted in beside them, a window at
// a time, the next window started while half of the last is still ahead: never much more of the
// spare room is made resident than the appends are about to fill.
void TKoordList::RoomForAppend() {
  constexpr size_t kWindow = (size_t(32) << 20) / sizeof(TKoord);
  if (items_.size() == items_.capacity()) {
    Settle();
    Regrow(items_, std::max<size_t>(16, items_.capacity() * 4));
    faultedTo_ = items_.size();
  }
  if (items_.size() + kWindow / 2 < faultedTo_ || faultedTo_ >= items_.capacity()) return;
  Settle();
  const size_t from = std::max(faultedTo_, items_.size());
  const size_t n = std::min(kWindow, items_.capacity() - from);
  ahead_.emplace(items_.data() + from, n * sizeof(TKoord));
  faultedTo_ = from + n;
}

void TKoordList::Append(TKoord&& p) {
  RoomForAppend();
  items_.push_back(std::move(p));
  const int32_t idx = static_cast<int32_t>(items_.size() - 1);
  RoomForOne(index_->next);
  index_->next.push_back(-1);
  index_->Link(items_, idx);
  if (grid_) grid_->Add(items_.back(), idx);
}

int32_t TKoordList::AppendNewKey(TKoord&& p, size_t slot, uint32_t hash) {
  RoomForAppend();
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
  if (keyChanged) index_->Unlink(items_, cur.Psz, cur.Vetulet, i);
  if (grid_ && posChanged) grid_->Remove(cur, i);
  cur = std::move(p);
  if (keyChanged) index_->Link(items_, i);
  if (grid_ && posChanged) grid_->Add(cur, i);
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

namespace {

// Steps 6 and 7 of the merge: what is stored when N meets the stored S.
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

// A number or code that NormalizePsz leaves as it is: ASCII without lower case, short enough.
bool AsStored(std::string_view t) {
  return t.size() <= kPszLen && std::all_of(t.begin(), t.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x80 && !(c >= 'a' && c <= 'z');
         });
}

TKoord Normalized(const TKoord& p, int32_t workspaceVetulet) {
  TKoord n = p;
  if (!AsStored(n.Psz)) n.Psz = NormalizePsz(n.Psz);
  if (!AsStored(n.Jel)) {
    // A job uses a handful of codes, point after point: the last few worked out are remembered.
    struct Memo {
      std::array<std::string, 8> code, normal;
      size_t next = 0;
    };
    thread_local Memo memo;
    size_t k = 0;
    while (k < memo.code.size() && !(n.Jel == memo.code[k] && !memo.normal[k].empty())) ++k;
    if (k == memo.code.size()) {
      k = memo.next++ % memo.code.size();
      memo.code[k] = n.Jel;
      memo.normal[k] = NormalizePsz(n.Jel);
    }
    n.Jel = memo.normal[k];
  }
  if (n.Vetulet < 0) n.Vetulet = workspaceVetulet;
  return n;
}

}  // namespace

int32_t TKoordList::AddOrMergePoint(const TKoord& p, const TMergeSettings& s) {
  TKoord n = Normalized(p, s.WorkspaceVetulet);
  // One probe serves both outcomes: a miss leaves the free slot where the new key goes.
  const Index::Probe pr = index_->Seek(items_, n.Psz, n.Vetulet);
  if (!pr.found) return AppendNewKey(std::move(n), pr.slot, pr.hash);
  const int32_t i = index_->Head(index_->slots[pr.slot]);
  Set(i, MergeRecords(items_[static_cast<size_t>(i)], std::move(n), s.PointStore, s.PointStoreZ));
  return i;
}

int32_t TKoordList::AddOrMergePoint(const TKoord& p, TOptions& options, int32_t workspaceVetulet) {
  TKoord n = Normalized(p, workspaceVetulet);
  const Index::Probe pr = index_->Seek(items_, n.Psz, n.Vetulet);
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

double TKoordList::GetMeanY(int32_t vetulet) const {
  double sum = 0;
  int64_t n = 0;
  for (const TKoord& p : items_)
    if (p.Vetulet == vetulet) sum += p.Y, ++n;
  return n ? sum / static_cast<double>(n) : 0.0;
}

double TKoordList::GetMeanX(int32_t vetulet) const {
  double sum = 0;
  int64_t n = 0;
  for (const TKoord& p : items_)
    if (p.Vetulet == vetulet) sum += p.X, ++n;
  return n ? sum / static_cast<double>(n) : 0.0;
}

double TKoordList::GetMeanZ(int32_t vetulet) const {
  double sum = 0;
  int64_t n = 0;
  for (const TKoord& p : items_)
    if (p.Vetulet == vetulet && p.Z > 0) sum += p.Z, ++n;
  return n ? sum / static_cast<double>(n) : 0.0;
}

int32_t TKoordList::NearIndex(double x, double y) const {
  constexpr double kNear = 0.05;
  if (!Grid::Gridded(y, x)) {
    for (size_t i = 0; i < items_.size(); ++i)
      if (Dist(y, x, items_[i].Y, items_[i].X) < kNear) return static_cast<int32_t>(i);
    return -1;
  }
  if (!grid_) grid_ = std::make_unique<Grid>(items_);
  int32_t best = -1;
  auto consider = [&](int32_t i, double py, double px) {
    if ((best < 0 || i < best) && Dist(y, x, py, px) < kNear) best = i;
  };
  const double m = kNear * 1.25;
  for (const auto& [vet, c] : grid_->byVet)
    for (int64_t a = c.CellOf(y - m); a <= c.CellOf(y + m); ++a)
      for (int64_t b = c.CellOf(x - m); b <= c.CellOf(x + m); ++b) {
        auto it = c.map.find(Grid::Key{a, b});
        if (it != c.map.end())
          for (const Grid::Entry& e : it->second) consider(e.idx, e.y, e.x);
      }
  for (int32_t i : grid_->odd) consider(i, items_[static_cast<size_t>(i)].Y, items_[static_cast<size_t>(i)].X);
  return best;
}

int32_t TKoordList::NearestIndex(double y, double x, int32_t vetulet) const {
  constexpr double kStart = 3.4e38;
  constexpr double kExact = 0.001;
  double bestD = kStart;
  int32_t best = -1;
  int32_t exact = -1;  // the first record closer than kExact ends the scan
  auto take = [&](int32_t i, double py, double px) {
    const double d = Dist(y, x, py, px);
    if (d < kExact && (exact < 0 || i < exact)) exact = i;
    if (d < bestD || (d == bestD && i < best)) {
      bestD = d;
      best = i;
    }
  };
  auto consider = [&](int32_t i) {
    const TKoord& p = items_[static_cast<size_t>(i)];
    if (p.Vetulet == vetulet) take(i, p.Y, p.X);
  };
  auto linear = [&]() {
    bestD = kStart;
    best = exact = -1;
    for (size_t i = 0; i < items_.size(); ++i) consider(static_cast<int32_t>(i));
    return exact >= 0 ? exact : best;
  };
  if (!Grid::Gridded(y, x)) return linear();
  if (!grid_) grid_ = std::make_unique<Grid>(items_);
  for (int32_t i : grid_->odd) consider(i);
  auto g = grid_->byVet.find(vetulet);
  if (g == grid_->byVet.end() || g->second.map.empty()) return exact >= 0 ? exact : best;
  const Grid::Cells& c = g->second;
  const int64_t qa = c.CellOf(y), qb = c.CellOf(x);
  size_t visited = 0;
  auto cell = [&](int64_t a, int64_t b) {
    ++visited;
    auto it = c.map.find(Grid::Key{a, b});
    if (it != c.map.end())
      for (const Grid::Entry& e : it->second) take(e.idx, e.y, e.x);
  };
  for (int64_t r = 0;; ++r) {
    if (r == 0) {
      cell(qa, qb);
    } else {
      for (int64_t k = -r; k <= r; ++k) {
        cell(qa - r, qb + k);
        cell(qa + r, qb + k);
      }
      for (int64_t k = -r + 1; k <= r - 1; ++k) {
        cell(qa + k, qb - r);
        cell(qa + k, qb + r);
      }
    }
    // Every record outside the rings seen so far is at least r cells away; a small margin keeps
    // rounding of the distances from hiding an equally near, earlier record.
    if (r >= 1 && exact >= 0) return exact;
    if (r >= 1 && best >= 0 && bestD < static_cast<double>(r) * c.cell * (1 - 1e-9) - 1e-6) return best;
    if (visited > c.map.size() + 16) return linear();  // far from everything: the plain scan is cheaper
  }
}

bool TKoordList::FindPointNear(TKoord& p, double x, double y) const {
  const int32_t i = NearIndex(x, y);
  if (i < 0) return false;
  p = items_[static_cast<size_t>(i)];
  return true;
}

void TKoordList::FindNearestPoint(TKoord& p, double y, double x, int32_t vetulet) const {
  p = TKoord{};
  p.Y = y;
  p.X = x;
  const int32_t i = NearestIndex(y, x, vetulet);
  if (i >= 0) p = items_[static_cast<size_t>(i)];
}

void TKoordList::GetPointNamesVet(std::vector<std::string>& names, int32_t vetulet) const {
  names.clear();
  for (const TKoord& p : items_)
    if (p.Vetulet == vetulet) names.push_back(p.Psz);
}

namespace {

bool PlainAscii(std::string_view t) {
  return std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Texts in their stored form, remembered per save: a job holds a handful of codes with accents
// over its 10^6 points, and each is worked out once.
class TNormalCache {
 public:
  template <class F>
  const std::string& Get(std::string_view text, F normal) {
    std::string key(text);
    auto it = known_.find(key);
    if (it != known_.end()) return it->second;
    if (known_.size() >= 4096) known_.clear();
    std::string value = normal(text);
    return known_.emplace(std::move(key), std::move(value)).first->second;
  }

 private:
  std::unordered_map<std::string, std::string> known_;
};

}  // namespace

void TKoordList::Normalize() {
  bool changed = false;
  std::vector<size_t> unnamed;
  TNormalCache codes, other;
  // A number or code: ASCII without lower case and short enough is already as stored. Numbers
  // are each their own, so only codes are remembered.
  auto store = [&](TKoordText& t, TNormalCache* cache) {
    if (AsStored(t)) return;
    std::string n = cache ? cache->Get(t, [](std::string_view x) { return NormalizePsz(x); }) : NormalizePsz(t);
    if (n != t) t = std::move(n), changed = true;
  };
  for (size_t i = 0; i < items_.size(); ++i) {
    TKoord& p = items_[i];
    store(p.Psz, nullptr);
    store(p.Jel, &codes);
    // The other texts as the file will hold them, so memory and file agree after the save.
    for (TKoordText* t : {&p.Mjk, &p.Szjk, &p.ErPsz}) {
      if (t->size() <= kKoordTextLen && PlainAscii(*t)) continue;
      const std::string& cut =
          other.Get(*t, [](std::string_view x) { return Utf8Left(SanitizeCp1250(x), kKoordTextLen); });
      if (cut != *t) *t = cut;
    }
    if (p.Psz.empty()) unnamed.push_back(i);
  }
  if (changed) Rebuild();
  // Generated numbers are drawn again until free in their projection, so two unnamed points
  // never end up sharing one number.
  for (size_t i : unnamed) {
    TKoord p = items_[i];
    do p.Psz = GeneratePsz();
    while (IndexOfPoint(p.Psz, p.Vetulet) >= 0);
    Set(static_cast<int32_t>(i), p);
  }
}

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
double GetMeanZ() {
  if (!Munkater.IsOpen() || KoordList.Empty()) return 0.0;
  return KoordList.GetMeanZ(Munkater.Vetulet);
}

void AddOrMergePoint(const TKoord& p) { KoordList.AddOrMergePoint(p, Options, Munkater.Vetulet); }
void ApplyPointList(const TKoords& items, uint8_t mode) {
  KoordList.ApplyPointList(items, mode, Options, Munkater.Vetulet);
}
void ClearKoordList() {
  KoordList.Clear();
  KoordList.ReleaseMemory();
}

int32_t IndexOfPointIn(const TKoords& items, std::string_view psz, int32_t vetulet) {
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].Vetulet == vetulet && items[i].Psz == psz) return static_cast<int32_t>(i);
  return -1;
}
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
  const TKoord n = Normalized(p, s.WorkspaceVetulet);
  const int32_t i = IndexOfPointIn(list, n.Psz, n.Vetulet);
  if (i < 0)
    list.push_back(n);
  else
    list[static_cast<size_t>(i)] = MergeRecords(list[static_cast<size_t>(i)], n, s.PointStore, s.PointStoreZ);
}
void DeletePoint(TKoordList& list, std::string_view psz, int32_t vetulet) { list.DeletePoint(psz, vetulet); }
void DeletePoint(TKoords& list, std::string_view psz, int32_t vetulet) {
  const int32_t i = IndexOfPointIn(list, psz, vetulet);
  if (i >= 0) list.erase(list.begin() + i);
}
void DeletePoints(TKoordList& list, const TKoords& items) { list.DeletePoints(items); }
void DeletePoints(TKoords& list, const TKoords& items) {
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
    if (++digits > 8) return std::numeric_limits<int32_t>::max();
    v = v * 16 + static_cast<uint64_t>(d);
  }
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

namespace {
bool InHexRange(const std::string& lo, const std::string& hi, const std::string& value) {
  if (lo.empty() || hi.empty()) return true;
  const int32_t klo = HexKeyValue(lo), khi = HexKeyValue(hi);
  if (khi < klo) return true;
  const int32_t k = HexKeyValue(value);
  return klo <= k && k <= khi;
}
bool InRange(double lo, double hi, double v) { return !(lo < hi) || (lo <= v && v <= hi); }
}  // namespace

bool MatchKoordFilter(const TKoordFelt& f, const TKoord& p) {
  if (!InHexRange(f.PszMin, f.PszMax, p.Psz)) return false;
  if (!InRange(f.YMin, f.YMax, p.Y) || !InRange(f.XMin, f.XMax, p.X) || !InRange(f.ZMin, f.ZMax, p.Z))
    return false;
  if (!InHexRange(f.JelMin, f.JelMax, p.Jel)) return false;
  if (f.Vetulet >= 0 && f.Vetulet != p.Vetulet) return false;
  if (f.Forras >= 0 && f.Forras != p.Forras) return false;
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
const TKoordList& GetKj() { return KoordList; }

}  // namespace kv
