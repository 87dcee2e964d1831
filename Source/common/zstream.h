// zlib streams (RFC 1950 framing) and CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kv {

// A zlib stream built from pieces, so large data never has to be held whole beside its stream.
// ZCompress(data, level) gives the same bytes as Finish(data) on a fresh ZDeflater(level).
class ZDeflater {
 public:
  // level: 0-9 or -1. expectedInput: the total that will be handed over, when known, so the
  // stream's buffer is sized once.
  explicit ZDeflater(int level = -1, size_t expectedInput = 0);
  ~ZDeflater();
  ZDeflater(const ZDeflater&) = delete;
  ZDeflater& operator=(const ZDeflater&) = delete;

  void Write(std::string_view data);
  // The last piece (may be empty); returns the whole stream. Nothing may be written afterwards.
  std::string Finish(std::string_view last = {});

 private:
  struct Stream;
  void Run(std::string_view data, bool finish);
  std::unique_ptr<Stream> s_;
  std::string out_;
};

// Reads a zlib stream in pieces, so the inflated data never has to be held whole.
class ZInflater {
 public:
  // data must outlive the reader. max_size guards against decompression bombs.
  explicit ZInflater(std::string_view data, size_t max_size = size_t(1) << 31);
  ~ZInflater();
  ZInflater(const ZInflater&) = delete;
  ZInflater& operator=(const ZInflater&) = delete;

  // Fills buf with up to n bytes; fewer only at the end of the stream, 0 once it is over. Throws
  // FormatError on damaged or truncated data or when more than max_size would come out.
  size_t Read(char* buf, size_t n);
  bool AtEnd() const { return ended_; }

 private:
  struct Stream;
  std::unique_ptr<Stream> s_;
  std::string_view data_;
  size_t fed_ = 0;
  size_t total_ = 0;
  size_t max_;
  bool ended_ = false;
};

// level: 0-9 or -1 for zlib's default.
std::string ZCompress(std::string_view data, int level = -1);
// Throws FormatError on damaged or truncated data. max_size guards against decompression bombs.
std::string ZDecompress(std::string_view data, size_t max_size = size_t(1) << 31);
uint32_t Crc32(const void* data, size_t length, uint32_t crc = 0);
// Adler-32, continued from adler (1 for a start).
uint32_t Adler32(const void* data, size_t length, uint32_t adler = 1);

}  // namespace kv
