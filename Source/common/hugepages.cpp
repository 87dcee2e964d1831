#include "common/hugepages.h"

#include <cstdint>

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

}  // namespace kv
