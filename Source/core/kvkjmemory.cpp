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
  std::atomic<size_t> next{0};  // the next step a helper takes
  uintptr_t begin = 0, end = 0;
  std::vector<std::thread> t;
};

namespace {
// A helper's step: a whole number of huge pages, so no huge page is faulted by two helpers.
constexpr uintptr_t kFillStep = uintptr_t(8) << 20;
}  // namespace

TFillAhead::TFillAhead(const void* p, size_t bytes, unsigned threads) {
  // Small arrays are not worth a thread.
  if (bytes < kjparts::kFillAheadMin) return;
  worker_ = std::make_unique<Worker>();
  Worker& w = *worker_;
  w.begin = reinterpret_cast<uintptr_t>(p);
  w.end = w.begin + bytes;
  // In steps, front to back as the caller writes, each helper taking the next step not yet taken;
  // the first refusal (a kernel without the call) ends a helper, and the caller's own writes then
  // fault the pages in as usual. A guard let go early (a damaged file whose count promised far more
  // records than came) stops them at their next step: the rest of the room is never faulted in.
  auto run = [&w] {
    const uintptr_t base = w.begin & ~(kFillStep - 1);
    while (!w.stop.load(std::memory_order_relaxed)) {
      const size_t k = w.next.fetch_add(1, std::memory_order_relaxed);
      const uintptr_t s = std::max(w.begin, base + k * kFillStep);
      const uintptr_t e = std::min(w.end, base + (k + 1) * kFillStep);
      if (s >= w.end || !FaultInForWrite(reinterpret_cast<const void*>(s), e - s)) return;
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
  for (std::thread& t : worker_->t) t.join();
}
TFillAhead::TFillAhead(TFillAhead&&) noexcept = default;

TFillAhead ReserveKoordsAhead(TKoords& v, size_t n) {
  if (v.capacity() >= n) return TFillAhead(nullptr, 0);
  kjparts::Regrow(v, n);
  return TFillAhead(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(TKoord));
}

}  // namespace kv
