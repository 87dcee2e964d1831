// The storage of large point arrays: huge pages and the faulting in of fresh memory ahead of the
// writes that fill it.
#include "core/kvkjparts.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace kv {

void ReserveKoords(TKoords& v, size_t n) {
  if (v.capacity() < n) kjparts::Regrow(v, n);
}

struct TFillAhead::Worker {
  std::atomic<bool> stop{false};
  std::atomic<uintptr_t> limit{0};  // the helper faults in no further than this
  uintptr_t begin = 0, end = 0;
  size_t lead = 0;
  std::thread t;
};

TFillAhead::TFillAhead(const void* p, size_t bytes, size_t lead) {
  // Small arrays are not worth a thread.
  if (bytes < kjparts::kFillAheadMin) return;
  const auto a = reinterpret_cast<uintptr_t>(p), e = a + bytes;
  try {
    worker_ = std::make_unique<Worker>();
    worker_->begin = a;
    worker_->end = e;
    worker_->lead = lead;
    worker_->limit.store(lead >= bytes ? e : a + lead, std::memory_order_relaxed);
    worker_->t = std::thread([a, e, w = worker_.get()] {
      // In steps, front to back as the caller writes; the first refusal (a kernel without the
      // call) ends it, and the caller's own writes then fault the pages in as usual. A guard let
      // go early (a damaged file whose count promised far more records than came, a list that
      // stops growing) stops it at the next step: the rest of the room is never faulted in.
      constexpr uintptr_t kStep = uintptr_t(8) << 20;
      uintptr_t s = a;
      while (s < e && !w->stop.load(std::memory_order_relaxed)) {
        const uintptr_t lim = w->limit.load(std::memory_order_acquire);
        if (s >= lim) {
          w->limit.wait(lim, std::memory_order_acquire);
          continue;
        }
        const uintptr_t n = std::min(kStep, lim - s);
        if (!FaultInForWrite(reinterpret_cast<const void*>(s), n)) break;
        s += n;
      }
    });
  } catch (const std::system_error&) {
    // No thread to be had: the fill faults its pages itself.
    worker_.reset();
  }
}

TFillAhead::~TFillAhead() {
  if (!worker_ || !worker_->t.joinable()) return;
  worker_->stop.store(true, std::memory_order_relaxed);
  // Wakes a helper waiting for the caller; the limit no longer matters.
  worker_->limit.fetch_add(1, std::memory_order_release);
  worker_->limit.notify_one();
  worker_->t.join();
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
  w.limit.notify_one();
}

TFillAhead ReserveKoordsAhead(TKoords& v, size_t n) {
  if (v.capacity() >= n) return TFillAhead(nullptr, 0);
  kjparts::Regrow(v, n);
  return TFillAhead(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(TKoord));
}

}  // namespace kv
