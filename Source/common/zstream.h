// zlib streams (RFC 1950 framing) and CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
  // The stream goes to sink piece by piece as it is made (Finish then returns nothing), so it is
  // never held whole either.
  ZDeflater(int level, std::function<void(std::string_view)> sink);
  ~ZDeflater();
  ZDeflater(const ZDeflater&) = delete;
  ZDeflater& operator=(const ZDeflater&) = delete;

  void Write(std::string_view data);
  // The last piece (may be empty); returns the whole stream. Nothing may be written afterwards.
  std::string Finish(std::string_view last = {});
  // Adler-32 of everything written so far (zlib keeps it for the stream's end).
  uint32_t Adler() const;

 private:
  struct Stream;
  void Run(std::string_view data, bool finish);
  std::unique_ptr<Stream> s_;
  std::string out_;
  std::function<void(std::string_view)> sink_;
};

// Reads a zlib stream in pieces, so the inflated data never has to be held whole.
class ZInflater {
 public:
  // data must outlive the reader. max_size guards against decompression bombs.
  explicit ZInflater(std::string_view data, size_t max_size = size_t(1) << 31);
  // The stream comes from source a piece at a time: source fills up to n bytes of its buffer and
  // returns how many, 0 at the end of the stream's bytes.
  using Source = std::function<size_t(char* buf, size_t n)>;
  explicit ZInflater(Source source, size_t max_size = size_t(1) << 31);
  ~ZInflater();
  ZInflater(const ZInflater&) = delete;
  ZInflater& operator=(const ZInflater&) = delete;

  // Fills buf with up to n bytes; fewer only at the end of the stream, 0 once it is over. Throws
  // FormatError on damaged or truncated data or when more than max_size would come out.
  size_t Read(char* buf, size_t n);
  bool AtEnd() const { return ended_; }
  // Adler-32 of everything read so far (zlib keeps it to check the stream's end against).
  uint32_t Adler() const;

 private:
  struct Stream;
  // Hands zlib the next input when it has used up the last; false when there is none left.
  bool MoreInput();
  std::unique_ptr<Stream> s_;
  std::string_view data_;
  Source source_;
  std::string piece_;  // the source's last piece
  bool sourceDone_ = false;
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
