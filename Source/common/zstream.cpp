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

struct ZDeflater::Stream {
  z_stream zs{};
};

ZDeflater::ZDeflater(int level, size_t expectedInput) : s_(std::make_unique<Stream>()) {
  if (level < -1 || level > 9) throw std::invalid_argument("ZCompress: level must be -1..9");
  if (deflateInit(&s_->zs, level) != Z_OK) throw std::bad_alloc();
  // Reserved, not written: the pages the stream does not reach are never touched. Only a hint;
  // without the room the stream grows as it goes.
  if (expectedInput > 0 && expectedInput <= uLong(-1)) {
    try {
      out_.reserve(deflateBound(&s_->zs, uLong(expectedInput)));
    } catch (const std::exception&) {
    }
  }
}

ZDeflater::ZDeflater(int level, std::function<void(std::string_view)> sink) : ZDeflater(level, 0) {
  sink_ = std::move(sink);
}

ZDeflater::~ZDeflater() { deflateEnd(&s_->zs); }

uint32_t ZDeflater::Adler() const { return uint32_t(s_->zs.adler); }

void ZDeflater::Run(std::string_view data, bool finish) {
  z_stream& zs = s_->zs;
  char block[65536];
  size_t fed = 0;
  for (;;) {
    Feed(zs, data, fed);
    const bool all = fed == data.size();
    if (!finish && all && zs.avail_in == 0) return;
    zs.next_out = reinterpret_cast<Bytef*>(block);
    zs.avail_out = sizeof block;
    const int rc = deflate(&zs, finish && all ? Z_FINISH : Z_NO_FLUSH);
    if (rc == Z_STREAM_ERROR) throw std::runtime_error("ZCompress: deflate failed");
    const std::string_view made(block, sizeof block - zs.avail_out);
    if (sink_) {
      if (!made.empty()) sink_(made);
    } else {
      out_.append(made);
    }
    if (rc == Z_STREAM_END) return;
  }
}

void ZDeflater::Write(std::string_view data) { Run(data, false); }

std::string ZDeflater::Finish(std::string_view last) {
  Run(last, true);
  return std::move(out_);
}

std::string ZCompress(std::string_view data, int level) { return ZDeflater(level, data.size()).Finish(data); }

struct ZInflater::Stream {
  z_stream zs{};
};

ZInflater::ZInflater(std::string_view data, size_t max_size)
    : s_(std::make_unique<Stream>()), data_(data), max_(max_size) {
  if (inflateInit(&s_->zs) != Z_OK) throw std::bad_alloc();
}

ZInflater::ZInflater(Source source, size_t max_size) : ZInflater(std::string_view{}, max_size) {
  source_ = std::move(source);
}

ZInflater::~ZInflater() { inflateEnd(&s_->zs); }

uint32_t ZInflater::Adler() const { return total_ == 0 ? 1u : uint32_t(s_->zs.adler); }

bool ZInflater::MoreInput() {
  z_stream& zs = s_->zs;
  if (zs.avail_in > 0) return true;
  if (!source_) {
    Feed(zs, data_, fed_);
    return zs.avail_in > 0;
  }
  if (sourceDone_) return false;
  constexpr size_t kSourcePiece = size_t(256) << 10;
  piece_.resize(kSourcePiece);
  piece_.resize(source_(piece_.data(), piece_.size()));
  if (piece_.empty()) {
    sourceDone_ = true;
    return false;
  }
  zs.next_in = reinterpret_cast<Bytef*>(piece_.data());
  zs.avail_in = uInt(piece_.size());
  return true;
}

size_t ZInflater::Read(char* buf, size_t n) {
  z_stream& zs = s_->zs;
  size_t done = 0;
  while (done < n && !ended_) {
    const bool more = MoreInput();
    const uInt room = uInt(std::min(n - done, kPiece));
    zs.next_out = reinterpret_cast<Bytef*>(buf + done);
    zs.avail_out = room;
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const size_t got = room - zs.avail_out;
    const bool stuck = got == 0 && zs.avail_in == 0 && !more;
    if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_STREAM_ERROR || rc == Z_MEM_ERROR)
      throw FormatError("Sérült tömörített adat.");
    if (got > max_ - total_) throw FormatError("A kitömörített adat nagyobb a megengedettnél.");
    total_ += got;
    done += got;
    if (rc == Z_STREAM_END)
      ended_ = true;
    else if (stuck)
      throw FormatError("Csonka tömörített adat.");
  }
  return done;
}

std::string ZDecompress(std::string_view data, size_t max_size) {
  ZInflater z(data, max_size);
  std::string out;
  char block[65536];
  while (!z.AtEnd()) out.append(block, z.Read(block, sizeof block));
  return out;
}

uint32_t Crc32(const void* data, size_t length, uint32_t crc) {
  return uint32_t(crc32_z(crc, static_cast<const Bytef*>(data), length));
}

uint32_t Adler32(const void* data, size_t length, uint32_t adler) {
  return uint32_t(adler32_z(adler, static_cast<const Bytef*>(data), length));
}

}  // namespace kv
