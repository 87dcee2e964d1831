#include "common/hugepages.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kv {

namespace {

constexpr uintptr_t kHuge = uintptr_t(2) << 20;

// The whole pages within [p, p + bytes): [a, e), empty when there is none.
struct PageRange {
  uintptr_t a = 0, e = 0;
  PageRange(const void* p, size_t bytes) {
#if defined(__linux__)
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    a = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    e = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(page - 1);
    if (e < a) e = a;
#else
    (void)p;
    (void)bytes;
#endif
  }
  size_t size() const { return e - a; }
};

}  // namespace

void HintHugePages(const void* p, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (bytes < 2 * kHuge) return;
  const PageRange r(p, bytes);
  if (r.size() > 0) madvise(reinterpret_cast<void*>(r.a), r.size(), MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

bool FaultInForWrite(const void* p, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  const PageRange r(p, bytes);
  return r.size() == 0 || madvise(reinterpret_cast<void*>(r.a), r.size(), MADV_POPULATE_WRITE) == 0;
#else
  (void)p;
  (void)bytes;
  return false;
#endif
}

void FaultInParallel(const void* p, size_t bytes, unsigned threads) {
  constexpr size_t kMin = size_t(16) << 20;
  if (bytes < kMin) return;
  const PageRange r(p, bytes);
  // Pieces of at least 8 MiB: a thread is not worth less. The cuts fall on huge-page boundaries,
  // so no huge page is faulted by two threads.
  const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
  const size_t n = std::clamp<size_t>(r.size() / (size_t(8) << 20), 1, std::min(threads, hw));
  const uintptr_t step = r.size() / n;
  auto cut = [&](size_t i) { return i == 0 ? r.a : std::min(r.e, (r.a + i * step + kHuge - 1) & ~(kHuge - 1)); };
  std::vector<std::thread> helpers;
  size_t i = 1;
  try {
    for (; i < n; ++i) {
      const uintptr_t s = cut(i - 1), e = cut(i);
      if (e > s) helpers.emplace_back([s, e] { FaultInForWrite(reinterpret_cast<const void*>(s), e - s); });
    }
  } catch (const std::system_error&) {
    // No more threads to be had: the caller faults in what is left.
  }
  const uintptr_t s = cut(i - 1);
  FaultInForWrite(reinterpret_cast<const void*>(s), r.e - s);
  for (std::thread& t : helpers) t.join();
}

}  // namespace kv
