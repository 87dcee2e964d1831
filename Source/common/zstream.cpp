#include "common/zstream.h"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "common/errors.h"

namespace kv {

namespace {

// zlib counts in 32-bit units; longer inputs are fed in pieces.
constexpr size_t kPiece = size_t(1) << 30;

void Feed(z_stream& zs, std::string_view data, size_t& fed) {
  if (zs.avail_in == 0 && fed < data.size()) {
    const size_t n = std::min(kPiece, data.size() - fed);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + fed));
    zs.avail_in = uInt(n);
    fed += n;
  }
}

}  // namespace

std::string ZCompress(std::string_view data, int level) {
  if (level < -1 || level > 9) throw std::invalid_argument("ZCompress: level must be -1..9");
  z_stream zs{};
  if (deflateInit(&zs, level) != Z_OK) throw std::bad_alloc();
  std::string out;
  char block[65536];
  size_t fed = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    Feed(zs, data, fed);
    zs.next_out = reinterpret_cast<Bytef*>(block);
    zs.avail_out = sizeof block;
    rc = deflate(&zs, fed == data.size() ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_ERROR) {
      deflateEnd(&zs);
      throw std::runtime_error("ZCompress: deflate failed");
    }
    out.append(block, sizeof block - zs.avail_out);
  }
  deflateEnd(&zs);
  return out;
}

std::string ZDecompress(std::string_view data, size_t max_size) {
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw std::bad_alloc();
  std::string out;
  char block[65536];
  size_t fed = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    Feed(zs, data, fed);
    zs.next_out = reinterpret_cast<Bytef*>(block);
    zs.avail_out = sizeof block;
    rc = inflate(&zs, Z_NO_FLUSH);
    const size_t got = sizeof block - zs.avail_out;
    const bool stuck = got == 0 && zs.avail_in == 0 && fed == data.size();
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR) {
      inflateEnd(&zs);
      throw FormatError("Sérült tömörített adat.");
    }
    if (got > max_size - out.size()) {
      inflateEnd(&zs);
      throw FormatError("A kitömörített adat nagyobb a megengedettnél.");
    }
    out.append(block, got);
    if (rc != Z_STREAM_END && stuck) {
      inflateEnd(&zs);
      throw FormatError("Csonka tömörített adat.");
    }
  }
  inflateEnd(&zs);
  return out;
}

uint32_t Crc32(const void* data, size_t length, uint32_t crc) {
  return uint32_t(crc32_z(crc, static_cast<const Bytef*>(data), length));
}

}  // namespace kv
