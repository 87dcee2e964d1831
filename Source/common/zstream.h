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

// A zlib stream deflated on several threads: the data is cut into pieces, each deflated on its
// own with the 32 KB before it as its dictionary and ended on a byte boundary, and the pieces are
// joined behind one zlib header with the Adler-32 of the whole. Any inflater reads it as the one
// stream it is; it is a little larger than ZDeflater's, so data that fits in one piece, or a
// single thread, gets ZDeflater's stream byte for byte. At most two pieces a thread are in hand
// at a time, so memory stays bounded whatever the data's length.
class ZParallelDeflater {
 public:
  static constexpr size_t kDefaultPiece = size_t(256) << 10;
  // The thread count for threads = 0: one a core, up to a sensible few.
  static unsigned DefaultThreads();
  // The stream goes to sink in order as it is made, always from the calling thread.
  // threads: 0 for DefaultThreads(). piece: the size of the pieces the data is cut into.
  ZParallelDeflater(int level, std::function<void(std::string_view)> sink, unsigned threads = 0,
                    size_t piece = kDefaultPiece);
  ~ZParallelDeflater();
  ZParallelDeflater(const ZParallelDeflater&) = delete;
  ZParallelDeflater& operator=(const ZParallelDeflater&) = delete;

  void Write(std::string_view data);
  // Ends the stream; nothing may be written afterwards.
  void Finish();
  // Adler-32 of the whole data, once Finish has returned.
  uint32_t Adler() const { return adler_; }

 private:
  struct Pool;
  // Hands the piece in hand to the threads; last: no more data follows it.
  void Dispatch(bool last);
  // Waits for the oldest piece in work and hands its stream to the sink.
  void EmitOldest();
  int level_;
  std::function<void(std::string_view)> sink_;
  unsigned threads_;
  size_t piece_;
  std::unique_ptr<ZDeflater> single_;
  std::unique_ptr<Pool> pool_;
  std::string pending_;  // the piece being filled
  std::string window_;   // the last 32 KB before it
  uint32_t adler_ = 1;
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
  std::unique_ptr<char[]> piece_;  // the source's last piece
  size_t pieceCap_ = 0, pieceLen_ = 0;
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
