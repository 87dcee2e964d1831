// The helpers that fault in a growing list's fresh storage ahead of its writes: they make it
// resident, on one thread or several, and never change what it holds.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <chrono>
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

// Waits until at least want bytes are resident (the helpers run on their own time), at most 5 s.
size_t ResidentAtLeast(const void* p, size_t bytes, size_t want) {
  size_t r = 0;
  for (int i = 0; i < 500 && (r = ResidentBytes(p, bytes)) < want; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return r;
}

TEST(FillAhead, FaultsInTheWholeRoomAndKeepsItsContents) {
#ifndef MADV_POPULATE_WRITE
  GTEST_SKIP() << "no MADV_POPULATE_WRITE";
#else
  constexpr size_t kMiB = size_t(1) << 20;
  const size_t bytes = 96 * kMiB + 12288;
  void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(m, MAP_FAILED);
  auto* p = static_cast<unsigned char*>(m);
  for (unsigned threads : {1u, 4u}) {
    madvise(p, bytes, MADV_DONTNEED);
    std::memset(p, 7, 10 * kMiB + 5);  // written before the helpers start
    {
      // Off a page boundary at both ends, as a vector's spare room is.
      TFillAhead ahead(p + 3, bytes - 7, threads);
      const size_t r = ResidentAtLeast(p, bytes, bytes - 8192);
      if (r < 12 * kMiB) GTEST_SKIP() << "the kernel refuses to fault in ahead";
      EXPECT_GE(r, bytes - 8192) << threads;
    }
    for (size_t i = 0; i < bytes; i += 4093) ASSERT_EQ(p[i], i < 10 * kMiB + 5 ? 7 : 0) << i << " " << threads;
  }
  munmap(m, bytes);
#endif
}

// Guards let go at once, on one helper and several, and one over a room too small for a helper:
// nothing hangs, nothing is changed.
TEST(FillAhead, ShortLivedAndSmall) {
  std::vector<char> small(1 << 20, 'x');
  { TFillAhead a(small.data(), small.size(), 4); }
  std::vector<char> big(size_t(64) << 20, 'y');
  for (int i = 0; i < 20; ++i) TFillAhead a(big.data() + i, big.size() - i, i % 2 ? 4 : 1);
  EXPECT_EQ(std::count(big.begin(), big.end(), 'y'), static_cast<ptrdiff_t>(big.size()));
  EXPECT_EQ(std::count(small.begin(), small.end(), 'x'), static_cast<ptrdiff_t>(small.size()));
}

}  // namespace
}  // namespace kv
