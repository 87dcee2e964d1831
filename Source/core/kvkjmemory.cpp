// The storage of large point arrays: huge pages and the faulting in of fresh memory ahead of the
// writes that fill it.
#include "core/kvkjparts.h"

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

void ReserveKoords(TKoords& v, size_t n) {
  if (v.capacity() < n) kjparts::Regrow(v, n);
}

struct TFillAhead::Worker {
  std::atomic<bool> stop{false};
  std::thread t;
};

TFillAhead::TFillAhead(const void* p, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // Small arrays are not worth a thread.
  if (bytes < kjparts::kFillAheadMin) return;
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
  kjparts::Regrow(v, n);
  return TFillAhead(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(TKoord));
}

}  // namespace kv
