// The zlib streams both ways. The first bytes choose the writer's level, threads, piece size and
// the sizes the data is handed over in; the rest is the data. What the parallel writer makes must
// inflate to the data again, whole and read a piece at a time, with the Adler-32 of the data; a
// stream cut short must be refused; and the input itself, read as a stream, may only be refused.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "common/errors.h"
#include "common/zstream.h"
#include "fuzz_driver.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "zstream: %s\n", what);
  std::abort();
}

// The stream read through a source that hands it over in pieces of the given size, and read out
// in blocks of another.
std::string InflateInPieces(std::string_view stream, size_t piece, size_t block, size_t maxSize) {
  size_t at = 0;
  kv::ZInflater z(
      [&](char* buf, size_t n) {
        const size_t k = std::min({n, piece, stream.size() - at});
        std::copy_n(stream.data() + at, k, buf);
        at += k;
        return k;
      },
      maxSize);
  std::string out, buf(block, '\0');
  while (!z.AtEnd()) out.append(buf.data(), z.Read(buf.data(), buf.size()));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(bytes), size);
  constexpr size_t kMax = size_t(16) << 20;

  // Arbitrary bytes as a stream: data or a refusal, nothing else.
  for (size_t piece : {size_t(7), size_t(65536)}) {
    try {
      const std::string whole = kv::ZDecompress(input, kMax);
      if (InflateInPieces(input, piece, 4093, kMax) != whole) Fail("pieces inflate to other data");
    } catch (const kv::FormatError&) {
    }
  }

  if (size < 5) return 0;
  const int level = bytes[0] % 11 - 1;
  const unsigned threads = 1 + bytes[1] % 4;
  const std::string_view data = input.substr(5);
  // Pieces down to a byte, but no more than 256 of them: each takes a 32 KB dictionary.
  const size_t piece = std::max(1 + (bytes[2] | size_t(bytes[3]) << 8) % 8192, data.size() / 256 + 1);
  const size_t chunk = 1 + size_t(bytes[4]) * 31;

  std::string stream;
  {
    kv::ZParallelDeflater z(level, [&](std::string_view s) { stream.append(s); }, threads, piece);
    for (size_t at = 0; at < data.size(); at += chunk) z.Write(data.substr(at, chunk));
    z.Finish();
    if (z.Adler() != kv::Adler32(data.data(), data.size())) Fail("the writer's Adler-32 is not the data's");
  }
  try {
    if (kv::ZDecompress(stream) != data) Fail("the stream inflates to other data");
    if (InflateInPieces(stream, 1 + bytes[4] % 97, 1 + bytes[2] % 251, kMax) != data)
      Fail("the stream read in pieces gives other data");
  } catch (const kv::FormatError& e) {
    Fail(e.what());
  }
  // One thread, or data within one piece: the plain writer's stream, byte for byte.
  if ((threads == 1 || data.size() <= piece) && stream != kv::ZCompress(data, level))
    Fail("not the plain writer's stream");
  // Cut short anywhere (the trailer at least goes): refused.
  const size_t cut = stream.size() - 1 - bytes[1] % stream.size();
  try {
    kv::ZDecompress(std::string_view(stream).substr(0, cut));
    Fail("a stream cut short was read");
  } catch (const kv::FormatError&) {
  }
  return 0;
}
