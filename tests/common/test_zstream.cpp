#include <gtest/gtest.h>

#include <algorithm>

#include "common/errors.h"
#include "common/zstream.h"

namespace {

std::string Sample() {
  std::string s;
  for (int i = 0; i < 200000; ++i) s += "Álláspont " + std::to_string(i % 977) + "\r\n";
  return s;
}

TEST(ZStream, RoundTripAtEveryLevelWithZlibFraming) {
  const std::string data = Sample();
  for (int level : {-1, 0, 1, 6, 9}) {
    const std::string z = kv::ZCompress(data, level);
    ASSERT_GE(z.size(), 2u);
    // RFC 1950 header: deflate method, 32K window, check bits make the first 16 bits divisible by 31.
    EXPECT_EQ(uint8_t(z[0]), 0x78) << level;
    EXPECT_EQ(((uint8_t(z[0]) << 8) | uint8_t(z[1])) % 31, 0) << level;
    EXPECT_EQ(kv::ZDecompress(z), data) << level;
  }
  EXPECT_LT(kv::ZCompress(data, 9).size(), kv::ZCompress(data, 0).size());
  EXPECT_EQ(kv::ZDecompress(kv::ZCompress("")), "");
}

TEST(ZStream, StoredStreamLaidOutByHand) {
  // Header 78 01, one final stored block of LEN 1 / NLEN FFFE holding "a", Adler-32 00620062.
  const std::string stored("\x78\x01\x01\x01\x00\xFE\xFF" "a" "\x00\x62\x00\x62", 12);
  EXPECT_EQ(kv::ZDecompress(stored), "a");
  EXPECT_EQ(kv::ZCompress("a", 0), stored);
}

TEST(ZStream, DamagedTruncatedAndOversizedStreamsFail) {
  const std::string data = Sample();
  const std::string z = kv::ZCompress(data, 6);

  std::string damaged = z;
  damaged[damaged.size() / 2] ^= 0x55;
  EXPECT_THROW(kv::ZDecompress(damaged), kv::FormatError);

  std::string badAdler = z;
  badAdler.back() ^= 1;
  EXPECT_THROW(kv::ZDecompress(badAdler), kv::FormatError);

  EXPECT_THROW(kv::ZDecompress(z.substr(0, z.size() - 10)), kv::FormatError);
  EXPECT_THROW(kv::ZDecompress(z.substr(0, 2)), kv::FormatError);
  EXPECT_THROW(kv::ZDecompress(""), kv::FormatError);
  EXPECT_THROW(kv::ZDecompress("not zlib at all"), kv::FormatError);

  EXPECT_THROW(kv::ZDecompress(z, data.size() - 1), kv::FormatError);
  EXPECT_EQ(kv::ZDecompress(z, data.size()), data);
}

TEST(ZStream, PiecesInAndOut) {
  const std::string data = Sample();
  kv::ZDeflater z(9);
  for (size_t i = 0; i < data.size(); i += 100003) z.Write(std::string_view(data).substr(i, 100003));
  const std::string stream = z.Finish();
  EXPECT_EQ(kv::ZDecompress(stream), data);

  // Read back in odd pieces: each full until the end, then nothing.
  kv::ZInflater in(stream);
  std::string back;
  char piece[777];
  size_t got;
  while ((got = in.Read(piece, sizeof piece)) == sizeof piece) back.append(piece, got);
  back.append(piece, got);
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(in.Read(piece, sizeof piece), 0u);
  EXPECT_EQ(back, data);

  // A cut stream fails where the data runs out, not sooner.
  kv::ZInflater cut(std::string_view(stream).substr(0, stream.size() / 2));
  EXPECT_EQ(cut.Read(piece, sizeof piece), sizeof piece);
  EXPECT_THROW(
      {
        while (cut.Read(piece, sizeof piece) > 0) {
        }
      },
      kv::FormatError);
}

TEST(ZStream, Crc32MatchesTheCheckValueAndChains) {
  const std::string s = "123456789";
  EXPECT_EQ(kv::Crc32(s.data(), s.size()), 0xCBF43926u);
  const uint32_t part = kv::Crc32(s.data(), 4);
  EXPECT_EQ(kv::Crc32(s.data() + 4, 5, part), 0xCBF43926u);
  EXPECT_EQ(kv::Crc32(nullptr, 0), 0u);
}

// The stream handed to a sink as it is made is the stream Finish would give; read back from a
// source of any piece size it is the data, and a source that runs dry early is a cut stream.
TEST(ZStream, SinkAndSource) {
  const std::string data = Sample();
  std::string sunk;
  kv::ZDeflater z(9, [&sunk](std::string_view b) { sunk.append(b); });
  for (size_t i = 0; i < data.size(); i += 65521) z.Write(std::string_view(data).substr(i, 65521));
  EXPECT_EQ(z.Finish(), "");
  EXPECT_EQ(sunk, kv::ZCompress(data, 9));

  for (size_t piece : {size_t(1), size_t(4093), size_t(1) << 20}) {
    SCOPED_TRACE(piece);
    auto from = [&](std::string_view stream) {
      return [stream, piece, at = size_t(0)](char* buf, size_t n) mutable {
        const size_t k = std::min({n, piece, stream.size() - at});
        std::copy_n(stream.data() + at, k, buf);
        at += k;
        return k;
      };
    };
    kv::ZInflater in(from(sunk));
    std::string back;
    char buf[9999];
    while (!in.AtEnd()) back.append(buf, in.Read(buf, sizeof buf));
    EXPECT_EQ(back, data);

    kv::ZInflater cut(from(std::string_view(sunk).substr(0, sunk.size() / 3)));
    EXPECT_THROW(
        {
          while (cut.Read(buf, sizeof buf) > 0) {
          }
        },
        kv::FormatError);
    EXPECT_THROW(kv::ZInflater(from("")).Read(buf, 1), kv::FormatError);
  }
}

}  // namespace
