// The coordinate list's hash index on (number, projection): the parts that are not on the path of
// a single lookup (see core/kvkjparts.h).
#include "core/kvkjparts.h"

#include <system_error>
#include <thread>

namespace kv {

using kjparts::KeyHash;
using kjparts::Regrow;

void TKoordList::Index::Reset(size_t expected) {
  FreshSlots(SlotsFor(expected));
  next.clear();
  if (next.capacity() < expected) Regrow(next, expected);
  next.resize(expected, -1);
}

void TKoordList::Index::FreshSlots(size_t cap) {
  if (slots.capacity() < cap) {
    Slots fresh = kjparts::Reserved<Slots>(cap);
    slots.swap(fresh);
  }
  slots.assign(cap, Slot{});
  used = 0;
}

// Slots from which a doubling is done in pieces (GrowInPieces): 32 MiB. A smaller table is
// better filled by the thread that goes on to use it, whose caches then hold it.
constexpr size_t kGrowInPiecesFrom = size_t(4) << 20;

// The new table is cut into pieces, two, four or eight, each cleared and filled by a thread of
// its own (kjparts::FillGrownPiece); the keys whose probes ran past their piece's end are placed
// at the end. The clearing, the page faults of the fresh table and the copy all share the work.
bool TKoordList::Index::GrowInPieces(Slots& old, size_t cap) {
  const size_t m = old.size();
  if (cap != 2 * m || cap < kGrowInPiecesFrom) return false;
  static const unsigned cores = std::thread::hardware_concurrency();
  if (cores < 2 || !kjparts::HelpersAllowed()) return false;
  const size_t pieces = cores >= 8 ? 8 : cores >= 4 ? 4 : 2;
  const size_t len = cap / pieces;
  Slots fresh = kjparts::Reserved<Slots>(cap);
  fresh.resize(cap);
  struct Piece {
    size_t placed = 0;
    std::vector<Slot> over;
  };
  std::vector<Piece> done(pieces);
  for (Piece& d : done) d.over.reserve(1024);
  auto fill = [&fresh, &old, &done, m, len](size_t t) {
    done[t].placed = kjparts::FillGrownPiece(old.data(), m, fresh.data(), t * len, (t + 1) * len, done[t].over);
  };
  std::vector<std::thread> helpers;
  size_t t = 1;
  try {
    for (; t < pieces; ++t) helpers.emplace_back(fill, t);
  } catch (const std::system_error&) {
    // No more threads to be had: this thread fills the rest.
  }
  for (size_t u = t; u < pieces; ++u) fill(u);
  fill(0);
  for (std::thread& h : helpers) h.join();
  slots.swap(fresh);
  used = 0;
  for (const Piece& d : done) used += d.placed;
  for (const Piece& d : done)
    for (const Slot& sl : d.over) Place(sl);
  return true;
}

void TKoordList::Index::Grow(size_t minSlots) {
  size_t cap = std::max<size_t>(16, slots.size());
  while (cap < minSlots) cap <<= 1;
  Slots old;
  old.swap(slots);
  if (GrowInPieces(old, cap)) return;
  FreshSlots(cap);
  for (const Slot& sl : old)
    if (sl.hash != 0) Place(sl);
}

void TKoordList::Index::Link(const TKoords& items, int32_t idx) {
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

void TKoordList::Index::FetchNextLines(const kjparts::TKeyParts& k) const {
  const size_t mask = slots.size() - 1;
  for (uint32_t j = 64; j < 128; j += 8) {
    const size_t s = kjparts::KeyHashOf(k, k.value + j) & mask;
    __builtin_prefetch(&slots[s], 1);
    __builtin_prefetch(&slots[(s + 8) & mask], 1);
  }
}

void TKoordList::Index::LinkAll(const TKoords& items, const uint32_t* keyHashes) {
  constexpr size_t kAhead = 16;
  const size_t n = items.size();
  const size_t mask = slots.size() - 1;
  uint32_t ahead[kAhead];
  auto fetch = [&](size_t i) {
    const uint32_t h = keyHashes ? keyHashes[i] : KeyHash(items[i].Psz, items[i].Vetulet);
    ahead[i % kAhead] = h;
    __builtin_prefetch(&slots[h & mask], 1);
  };
  for (size_t i = 0; i < std::min(n, kAhead); ++i) fetch(i);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t h = ahead[i % kAhead];
    if (i + kAhead < n) fetch(i + kAhead);
    const int32_t idx = static_cast<int32_t>(i);
    // Seek, with the record read only for a slot of the same hash.
    const size_t m = slots.size() - 1;
    Probe pr{h & m, h, false};
    for (; slots[pr.slot].hash != 0; pr.slot = (pr.slot + 1) & m) {
      if (slots[pr.slot].hash != h) continue;
      const TKoord &p = items[i], &q = items[static_cast<size_t>(Head(slots[pr.slot]))];
      if (q.Vetulet == p.Vetulet && q.Psz == p.Psz) {
        pr.found = true;
        break;
      }
    }
    // Records come in list order: each one goes to the end of its chain.
    if (!pr.found)
      Insert(pr, idx);
    else
      LinkLast(slots[pr.slot], idx);
  }
}

void TKoordList::Index::FindAll(const TKoords& items, std::span<const std::string> names, int32_t vetulet,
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

void TKoordList::Index::Unlink(const TKoords& items, std::string_view psz, int32_t vetulet, int32_t idx) {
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

void TKoordList::Index::RemoveSlot(size_t s) {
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

void TKoordList::Index::EraseRecord(int32_t idx) {
  next.erase(next.begin() + idx);
  for (int32_t& n : next)
    if (n > idx) --n;
  for (Slot& sl : slots)
    if (sl.hash != 0) {
      if (sl.rec > idx) --sl.rec;
      else if (sl.rec < 0 && ~sl.rec > idx) ++sl.rec;  // ~(t - 1) == ~t + 1
    }
}

}  // namespace kv
