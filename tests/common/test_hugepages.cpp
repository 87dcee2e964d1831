// Faulting memory in ahead of its writers must never change what it holds.
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/hugepages.h"

namespace kv {
namespace {

// Pieces that start and end off page and huge-page boundaries.
TEST(HugePages, FaultingInKeepsContents) {
  std::vector<unsigned char> buf((size_t(70) << 20) + 12345);
  for (size_t i = 0; i < buf.size(); ++i) buf[i] = static_cast<unsigned char>(i * 131 + (i >> 12));
  const std::vector<unsigned char> before = buf;
  const struct {
    size_t from, bytes;
  } cases[] = {{0, buf.size()}, {1, buf.size() - 1}, {4095, size_t(17) << 20}, {333, size_t(3) << 20}, {7, 0}};
  for (const auto& c : cases) {
    FaultInForWrite(buf.data() + c.from, c.bytes);
    HintHugePages(buf.data() + c.from, c.bytes);
    ASSERT_TRUE(buf == before) << "from " << c.from << " bytes " << c.bytes;
  }
}

// Fresh anonymous memory faulted in reads as zeros and is resident afterwards, all of it.
TEST(HugePages, FreshMemoryFaultedInWhole) {
  const size_t bytes = size_t(40) << 20;
  void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(m, MAP_FAILED);
  auto* p = static_cast<unsigned char*>(m);
  const bool faulted = FaultInForWrite(p, bytes);
  std::vector<unsigned char> vec(bytes / 4096);
  ASSERT_EQ(mincore(p, bytes, vec.data()), 0);
  size_t resident = 0;
  for (unsigned char v : vec) resident += v & 1;
  if (faulted) EXPECT_EQ(resident, vec.size());
  for (size_t i = 0; i < bytes; i += 4093) ASSERT_EQ(p[i], 0) << i;
  munmap(m, bytes);
}

}  // namespace
}  // namespace kv
