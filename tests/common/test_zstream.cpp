#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <stdexcept>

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

// zlib's own one-call inflate, which knows nothing of how the stream was made.
std::string Uncompress(const std::string& z, size_t size) {
  std::string out(size + 1, '\0');
  uLongf got = uLongf(out.size());
  const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &got, reinterpret_cast<const Bytef*>(z.data()),
                            uLong(z.size()));
  if (rc != Z_OK) throw std::runtime_error("uncompress: " + std::to_string(rc));
  out.resize(got);
  return out;
}

std::string Parallel(std::string_view data, unsigned threads, size_t piece, size_t write = 65521,
                     uint32_t* adler = nullptr) {
  std::string z;
  kv::ZParallelDeflater d(9, [&z](std::string_view b) { z.append(b); }, threads, piece);
  for (size_t i = 0; i < data.size(); i += write) d.Write(data.substr(i, write));
  d.Finish();
  if (adler) *adler = d.Adler();
  return z;
}

// Cut into pieces on any number of threads, the stream is still one zlib stream of the data:
// zlib's own uncompress() reads it and checks its Adler-32. Data that fits in one piece, and a
// single thread, give the plain stream byte for byte; the pieces do not depend on the threads.
TEST(ZStream, ParallelStreamIsOneZlibStream) {
  const std::string sample = Sample();
  constexpr size_t P = size_t(64) << 10;
  for (size_t piece : {P, size_t(1000)}) {
    for (size_t n : {size_t(0), size_t(1), piece - 1, piece, piece + 1, 2 * piece, 5 * piece + 17, sample.size()}) {
      const std::string_view data = std::string_view(sample).substr(0, n);
      const std::string plain = kv::ZCompress(data, 9);
      std::string two;
      for (unsigned threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(std::to_string(piece) + " " + std::to_string(n) + " " + std::to_string(threads));
        uint32_t adler = 0;
        // Written in odd lengths, and in one go.
        const std::string z = Parallel(data, threads, piece, 4093, &adler);
        EXPECT_EQ(Parallel(data, threads, piece, n + 1), z);
        EXPECT_EQ(Uncompress(z, n), data);
        EXPECT_EQ(adler, kv::Adler32(data.data(), data.size()));
        EXPECT_EQ(z.substr(0, 2), plain.substr(0, 2));
        if (threads == 1 || n <= piece) {
          EXPECT_EQ(z, plain);
        } else if (threads == 2) {
          two = z;
        } else {
          EXPECT_EQ(z, two);
        }
      }
    }
  }
  // Each piece starts from the window before it: it costs only its block's end and its own codes,
  // a few bytes a piece (a piece that started afresh would spell out the text anew, kilobytes).
  const size_t pieces = (sample.size() + P - 1) / P;
  EXPECT_LT(Parallel(sample, 4, P).size(), kv::ZCompress(sample, 9).size() + 64 * pieces);
  // The header is the one zlib writes for the level: 78 DA at 9, 78 9C at the default.
  EXPECT_EQ(Parallel(sample.substr(0, 3 * P), 2, P).substr(0, 2), std::string("\x78\xDA"));
  std::string def;
  kv::ZParallelDeflater d(-1, [&def](std::string_view b) { def.append(b); }, 2, P);
  d.Write(std::string_view(sample).substr(0, 3 * P));
  d.Finish();
  EXPECT_EQ(def.substr(0, 2), kv::ZCompress("x").substr(0, 2));
  EXPECT_EQ(kv::ZDecompress(def), sample.substr(0, 3 * P));
}

// A parallel stream cut anywhere, at the end of a piece too, fails as a cut plain stream does.
TEST(ZStream, CutParallelStreamIsRefusedAsCut) {
  const std::string data = Sample();
  const std::string z = Parallel(data, 4, size_t(64) << 10);
  const size_t marker = z.find(std::string("\x00\x00\xFF\xFF", 4));
  ASSERT_NE(marker, std::string::npos);
  std::string plainWhy;
  try {
    kv::ZDecompress(kv::ZCompress(data, 9).substr(0, 1000));
  } catch (const kv::FormatError& e) {
    plainWhy = e.what();
  }
  ASSERT_FALSE(plainWhy.empty());
  for (size_t cut : {marker + 4, z.size() / 2, z.size() - 4, z.size() - 1}) {
    SCOPED_TRACE(cut);
    try {
      kv::ZDecompress(z.substr(0, cut));
      ADD_FAILURE() << "read";
    } catch (const kv::FormatError& e) {
      EXPECT_EQ(std::string(e.what()), plainWhy);
    }
  }
  std::string badAdler = z;
  badAdler.back() ^= 1;
  EXPECT_THROW(kv::ZDecompress(badAdler), kv::FormatError);
}

// A sink that fails (a full disk) stops the stream with its error, with pieces still in work.
TEST(ZStream, ParallelSinkFailureComesThrough) {
  const std::string data = Sample();
  for (unsigned threads : {2u, 8u}) {
    int calls = 0;
    auto run = [&] {
      kv::ZParallelDeflater d(9, [&calls](std::string_view) {
        if (++calls == 3) throw std::runtime_error("disk full");
      }, threads, 4096);
      d.Write(data);
      d.Finish();
    };
    EXPECT_THROW(run(), std::runtime_error) << threads;
    EXPECT_EQ(calls, 3);
  }
}

}  // namespace
