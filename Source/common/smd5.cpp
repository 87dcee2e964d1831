/*
 * Computes MD5 digests with the library's context and turns a digest into text. Strings go through
 * the buffer function and files through the stream function, each call with a context of its own.
 */
#include "common/smd5.h"

#include <md5.h>

#include <fstream>

#include "common/errors.h"

namespace kv {

namespace {

class Md5 {
 public:
  Md5() { MD5Init(&ctx_); }
  void Add(const void* data, size_t length) { MD5Update(&ctx_, static_cast<const uint8_t*>(data), length); }
  Md5Digest Finish() {
    Md5Digest d{};
    MD5Final(d.data(), &ctx_);
    return d;
  }

 private:
  MD5_CTX ctx_;
};

}  // namespace

Md5Digest Md5OfBuffer(const void* data, size_t length) {
  Md5 md5;
  // Empty input may come with a null pointer, so it is not passed on; the result is the digest of
  // the empty message.
  if (length) md5.Add(data, length);
  return md5.Finish();
}

Md5Digest Md5OfString(std::string_view bytes) { return Md5OfBuffer(bytes.data(), bytes.size()); }

Md5Digest Md5OfStream(std::istream& stream) {
  // tellg gives -1 on a failed stream, so old flags are cleared first.
  stream.clear();
  const std::istream::pos_type saved = stream.tellg();
  stream.seekg(0, std::ios::beg);
  Md5 md5;
  char block[4096];
  while (stream) {
    stream.read(block, sizeof block);
    // The last, short read fails the stream but its bytes still count: 5000 bytes arrive as 4096
    // and then 904.
    if (stream.gcount() > 0) md5.Add(block, size_t(stream.gcount()));
  }
  // Must be taken before clear() erases it.
  const bool failed = stream.bad();
  stream.clear();
  if (saved != std::istream::pos_type(-1)) stream.seekg(saved);
  // A read error would give the digest of part of the data; that must not pass as a result.
  if (failed) throw FileError("Olvasási hiba az ellenőrzőösszeg számítása közben.");
  return md5.Finish();
}

Md5Digest Md5OfFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in.is_open()) throw FileError("A fájl nem nyitható meg: " + file.string());
  try {
    return Md5OfStream(in);
  } catch (const FileError&) {
    throw FileError("Olvasási hiba: " + file.string());
  }
}

std::string Md5DigestToHex(const Md5Digest& digest) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(32);
  for (uint8_t b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace kv
