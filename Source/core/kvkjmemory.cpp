// The storage of large point arrays: huge pages and the faulting in of fresh memory ahead of the
// writes that fill it.
#include "core/kvkjparts.h"

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace kv {

void ReserveKoords(TKoords& v, size_t n) {
  if (v.capacity() < n) kjparts::Regrow(v, n);
}

struct TFillAhead::Worker {
  std::atomic<bool> stop{false};
  std::atomic<uintptr_t> limit{0};  // the helpers fault in no further than this
  std::atomic<size_t> next{0};      // the next step a helper takes
  uintptr_t begin = 0, end = 0;
  size_t lead = 0;
  std::vector<std::thread> t;
};

namespace {
// A helper's step: a whole number of huge pages, so no huge page is faulted by two helpers.
constexpr uintptr_t kFillStep = uintptr_t(8) << 20;
}  // namespace

TFillAhead::TFillAhead(const void* p, size_t bytes, size_t lead, unsigned threads) {
  // Small arrays are not worth a thread.
  if (bytes < kjparts::kFillAheadMin) return;
  worker_ = std::make_unique<Worker>();
  Worker& w = *worker_;
  w.begin = reinterpret_cast<uintptr_t>(p);
  w.end = w.begin + bytes;
  w.lead = lead;
  w.limit.store(lead >= bytes ? w.end : w.begin + lead, std::memory_order_relaxed);
  // In steps, front to back as the caller writes, each helper taking the next step not yet taken;
  // the first refusal (a kernel without the call) ends a helper, and the caller's own writes then
  // fault the pages in as usual. A guard let go early (a damaged file whose count promised far more
  // records than came, a list that stops growing) stops them at their next step: the rest of the
  // room is never faulted in.
  auto run = [&w] {
    const uintptr_t base = w.begin & ~(kFillStep - 1);
    for (;;) {
      const size_t k = w.next.fetch_add(1, std::memory_order_relaxed);
      uintptr_t s = std::max(w.begin, base + k * kFillStep);
      const uintptr_t e = std::min(w.end, base + (k + 1) * kFillStep);
      if (s >= w.end) return;
      while (s < e) {
        if (w.stop.load(std::memory_order_relaxed)) return;
        const uintptr_t lim = w.limit.load(std::memory_order_acquire);
        if (s >= lim) {
          w.limit.wait(lim, std::memory_order_acquire);
          continue;
        }
        const uintptr_t to = std::min(e, lim);
        if (!FaultInForWrite(reinterpret_cast<const void*>(s), to - s)) return;
        s = to;
      }
    }
  };
  try {
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < std::clamp(threads, 1u, hw); ++i) w.t.emplace_back(run);
  } catch (const std::system_error&) {
    // No more threads to be had: the fill faults the pages no helper takes itself.
  }
}

TFillAhead::~TFillAhead() {
  if (!worker_) return;
  worker_->stop.store(true, std::memory_order_relaxed);
  // Wakes helpers waiting for the caller; the limit no longer matters.
  worker_->limit.fetch_add(1, std::memory_order_release);
  worker_->limit.notify_all();
  for (std::thread& t : worker_->t) t.join();
}
TFillAhead::TFillAhead(TFillAhead&&) noexcept = default;

void TFillAhead::Reached(size_t bytes) {
  if (!worker_) return;
  Worker& w = *worker_;
  const uintptr_t lim = w.lead >= w.end - w.begin - std::min(bytes, w.end - w.begin)
                            ? w.end
                            : w.begin + bytes + w.lead;
  if (lim <= w.limit.load(std::memory_order_relaxed)) return;
  w.limit.store(lim, std::memory_order_release);
  w.limit.notify_all();
}

TFillAhead ReserveKoordsAhead(TKoords& v, size_t n) {
  if (v.capacity() >= n) return TFillAhead(nullptr, 0);
  kjparts::Regrow(v, n);
  return TFillAhead(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(TKoord));
}

}  // namespace kv
