// The storage of large point arrays: huge pages and the faulting in of fresh memory ahead of the
// writes that fill it.
#include "core/kvkjparts.h"

#include "core/kvkjfile.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kv {

size_t kjparts::AppendRoomBytes() {
  static const size_t bytes = [] {
    size_t b = size_t(2) << 30;
#if defined(__linux__)
    const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) b = std::min(b, static_cast<size_t>(pages) / 4 * static_cast<size_t>(page));
#endif
    return b;
  }();
  return bytes;
}

namespace {
std::atomic<bool> g_helpers{true};
}  // namespace

void SetKoordHelperThreads(bool on) { g_helpers.store(on); }
bool kjparts::HelpersAllowed() { return g_helpers.load(std::memory_order_relaxed); }

unsigned kjparts::MoveHelpers() {
  static const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  return n;
}

void ReserveKoords(TKoords& v, size_t n) {
  if (v.capacity() < n) kjparts::Regrow(v, n);
}

struct TFillAhead::Worker {
  std::atomic<uintptr_t> next{0};  // the start of the next step to take
  std::atomic<uintptr_t> end{0};   // the faulting stops here
  std::atomic<bool> stop{false};
  std::atomic<unsigned> busy{0};    // steps taken and not yet done
  std::atomic<uint32_t> wake{0};    // moved on by every change a waiting helper or caller wants
  std::vector<std::thread> threads;

  void Notify() {
    wake.fetch_add(1);
    wake.notify_all();
  }
  // The helper's loop. The wake count is read before the tests and waited on, so a change made
  // after the tests is not missed.
  void Run() {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // In steps, front to back as the caller writes. The first refusal (a kernel without the call)
    // ends every helper, and the caller's own writes then fault the pages in as usual. A guard let
    // go early (a damaged file whose count promised far more records than came) stops them at the
    // next step: the rest of the room is never faulted in.
    constexpr uintptr_t kStep = uintptr_t(2) << 20;
    for (;;) {
      const uint32_t w = wake.load();
      if (stop.load()) return;
      uintptr_t s = next.load();
      const uintptr_t e = end.load();
      if (s >= e) {
        wake.wait(w);
        continue;
      }
      const uintptr_t n = std::min(kStep, e - s);
      // Counted as busy before it is taken, so that a waiter never sees the step gone and not
      // counted; told of a step missed as of one done, since it may have seen it counted.
      busy.fetch_add(1);
      if (!next.compare_exchange_weak(s, s + n)) {
        busy.fetch_sub(1);
        Notify();
        continue;
      }
      const bool ok = madvise(reinterpret_cast<void*>(s), n, MADV_POPULATE_WRITE) == 0;
      busy.fetch_sub(1);
      if (!ok) stop.store(true);
      Notify();
    }
#endif
  }
};

TFillAhead::TFillAhead(const void* p, size_t bytes, unsigned workers) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // Small arrays are not worth a thread.
  if (p == nullptr || bytes < kjparts::kFillAheadMin || !kjparts::HelpersAllowed()) return;
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  const uintptr_t a = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
  const uintptr_t e = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
  if (e <= a) return;
  worker_ = std::make_unique<Worker>();
  worker_->next.store(a);
  worker_->end.store(e);
  try {
    for (unsigned i = 0; i < std::max(1u, workers); ++i)
      worker_->threads.emplace_back([w = worker_.get()] { w->Run(); });
  } catch (const std::system_error&) {
    // Fewer threads to be had: those there are do the work; with none the fill faults its pages
    // itself.
    if (worker_->threads.empty()) {
      worker_.reset();
      return;
    }
  }
#else
  (void)p;
  (void)bytes;
  (void)workers;
#endif
}

bool TFillAhead::Active() const { return worker_ != nullptr; }

void TFillAhead::Wait() {
  if (!worker_) return;
  Worker& w = *worker_;
  for (;;) {
    const uint32_t k = w.wake.load();
    if (w.stop.load()) return;
    if (w.next.load() >= w.end.load() && w.busy.load() == 0) return;
    w.wake.wait(k);
  }
}

TFillAhead::~TFillAhead() {
  if (!worker_) return;
  worker_->stop.store(true);
  worker_->Notify();
  for (std::thread& t : worker_->threads) t.join();
}
TFillAhead::TFillAhead(TFillAhead&&) noexcept = default;

TKoordList::AppendAhead::AppendAhead(const void* begin, const void* lim, unsigned workers) {
#if defined(__linux__)
  page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
#endif
  base = (reinterpret_cast<uintptr_t>(begin) + page - 1) & ~(page - 1);
  limit = reinterpret_cast<uintptr_t>(lim) & ~(page - 1);
  if (limit <= base) return;
  done = std::vector<std::atomic<uint64_t>>(((limit - base + kChunk - 1) / kChunk + 63) / 64);
  next.store(base);
  end.store(base);
  if (!kjparts::HelpersAllowed()) return;  // the appends fault their pages themselves
  try {
    for (unsigned i = 0; i < std::max(1u, workers); ++i) threads.emplace_back([this] { Run(); });
  } catch (const std::system_error&) {
    // Fewer threads to be had: those there are do the work; with none the appends fault their
    // pages themselves.
  }
}

TKoordList::AppendAhead::~AppendAhead() {
  stop.store(true);
  Notify();
  for (std::thread& t : threads) t.join();
}

void TKoordList::AppendAhead::Notify() {
  wake.fetch_add(1, std::memory_order_release);
  wake.notify_all();
}

void TKoordList::AppendAhead::Extend(const void* e) {
  const uintptr_t u = std::min(reinterpret_cast<uintptr_t>(e), limit);
  if (u <= end.load()) return;
  end.store(u);
  Notify();
}

void TKoordList::AppendAhead::Run() {
  // The wake count is read before the tests and waited on, so a change made after them is not
  // missed. A chunk that starts before the end is taken whole: at most one chunk more than asked
  // for is made resident.
  for (;;) {
    const uint32_t w = wake.load(std::memory_order_acquire);
    if (stop.load()) return;
    uintptr_t c = next.load();
    if (c >= end.load()) {
      wake.wait(w, std::memory_order_acquire);
      continue;
    }
    if (!next.compare_exchange_weak(c, c + kChunk)) continue;
    // Room no record has reached and none will before this chunk is marked done: one byte of
    // every page is written, which faults the page in (all 2 MiB of a huge one at the first).
    const uintptr_t ce = std::min(c + kChunk, limit);
    for (uintptr_t p = c; p < ce && !stop.load(std::memory_order_relaxed); p += page)
      *reinterpret_cast<volatile char*>(p) = 0;
    const size_t k = (c - base) / kChunk;
    done[k / 64].fetch_or(uint64_t(1) << (k % 64), std::memory_order_release);
    Notify();
  }
}

uintptr_t TKoordList::AppendAhead::Claim(uintptr_t e) {
  if (threads.empty()) return UINTPTR_MAX;
  if (e <= base) return base;
  const uintptr_t last = std::min(e, limit) - 1;
  const size_t k = (last - base) / kChunk;
  const uintptr_t cs = base + k * kChunk;
  for (;;) {
    const uint32_t w = wake.load(std::memory_order_acquire);
    if (Done(k)) break;
    uintptr_t c = next.load();
    // Not taken yet: the caller takes it, and any untaken before it (the list emptied and filled
    // again), and faults its pages in itself.
    if (c <= cs) {
      if (next.compare_exchange_weak(c, cs + kChunk)) break;
      continue;
    }
    // A helper is writing into it.
    wake.wait(w, std::memory_order_acquire);
  }
  // Every chunk before k was claimed on the way here, so all below the end of k is the caller's;
  // past the last chunk (the partial page at the end) no helper writes.
  return e > limit ? UINTPTR_MAX : std::min(cs + kChunk, limit);
}

TFillAhead ReserveKoordsAhead(TKoords& v, size_t n) {
  if (v.capacity() >= n) return TFillAhead(nullptr, 0);
  kjparts::Regrow(v, n);
  return TFillAhead(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(TKoord));
}

}  // namespace kv
