// The helper that faults in a growing list's spare room: it keeps within its lead of the writes,
// and it never changes the storage's contents.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <chrono>
#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "core/kvkj.h"

namespace kv {
namespace {

size_t ResidentBytes(const void* p, size_t bytes) {
  std::vector<unsigned char> vec((bytes + 4095) / 4096);
  if (mincore(const_cast<void*>(p), bytes, vec.data()) != 0) return 0;
  size_t n = 0;
  for (unsigned char v : vec) n += v & 1;
  return n * 4096;
}

// Waits until at least want bytes are resident (the helper runs on its own time), at most 5 s.
size_t ResidentAtLeast(const void* p, size_t bytes, size_t want) {
  size_t r = 0;
  for (int i = 0; i < 500 && (r = ResidentBytes(p, bytes)) < want; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return r;
}

TEST(FillAhead, KeepsWithinItsLead) {
#ifndef MADV_POPULATE_WRITE
  GTEST_SKIP() << "no MADV_POPULATE_WRITE";
#else
  constexpr size_t kMiB = size_t(1) << 20;
  const size_t bytes = 256 * kMiB, lead = 32 * kMiB;
  void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(m, MAP_FAILED);
  // Page-sized pieces only, so the count of resident bytes is exact.
  madvise(m, bytes, MADV_NOHUGEPAGE);
  auto* p = static_cast<unsigned char*>(m);
  {
    TFillAhead ahead(p, bytes, lead);
    const size_t first = ResidentAtLeast(p, bytes, lead);
    if (first == 0) GTEST_SKIP() << "the kernel refuses to fault in ahead";
    EXPECT_EQ(first, lead);
    std::memset(p, 7, 40 * kMiB);  // the caller writes ...
    ahead.Reached(40 * kMiB);       // ... and says so
    EXPECT_EQ(ResidentAtLeast(p, bytes, 72 * kMiB), 72 * kMiB);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ResidentBytes(p, bytes), 72 * kMiB) << "ran past its lead";
    // Told of less than before: nothing goes back.
    ahead.Reached(8 * kMiB);
    EXPECT_EQ(ResidentBytes(p, bytes), 72 * kMiB);
  }
  // The guard gone, the helper has stopped; what was written is unchanged, the rest zero.
  EXPECT_EQ(ResidentBytes(p, bytes), 72 * kMiB);
  for (size_t i = 0; i < 72 * kMiB; i += 4099) ASSERT_EQ(p[i], i < 40 * kMiB ? 7 : 0) << i;
  // Several helpers with a lead keep within it too, give or take the steps they hold.
  madvise(p, bytes, MADV_DONTNEED);
  {
    TFillAhead ahead(p, bytes, lead, 4);
    ResidentAtLeast(p, bytes, lead);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(ResidentBytes(p, bytes), lead);
  }
  // Without a lead, the whole room, on one helper or several.
  for (unsigned threads : {1u, 4u}) {
    madvise(p, bytes, MADV_DONTNEED);
    TFillAhead ahead(p, bytes, SIZE_MAX, threads);
    EXPECT_EQ(ResidentAtLeast(p, bytes, bytes), bytes) << threads;
  }
  munmap(m, bytes);
#endif
}

// A guard let go at once, and one over a room too small for a helper: nothing hangs or breaks.
TEST(FillAhead, ShortLivedAndSmall) {
  std::vector<char> small(1 << 20, 'x');
  { TFillAhead a(small.data(), small.size(), 4096); }
  std::vector<char> big(size_t(64) << 20, 'y');
  for (int i = 0; i < 20; ++i) {
    TFillAhead a(big.data(), big.size(), size_t(1) << 20, i % 2 ? 4 : 1);
    a.Reached(size_t(i) << 20);
  }
  EXPECT_EQ(std::count(big.begin(), big.end(), 'y'), static_cast<ptrdiff_t>(big.size()));
  EXPECT_EQ(std::count(small.begin(), small.end(), 'x'), static_cast<ptrdiff_t>(small.size()));
}

}  // namespace
}  // namespace kv
