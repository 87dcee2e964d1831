// MD5 message digest (RFC 1321).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>

namespace kv {

using Md5Digest = std::array<uint8_t, 16>;

Md5Digest Md5OfBuffer(const void* data, size_t length);
// Digest of the bytes of the text as given (callers pass code page 1250 bytes where it matters).
Md5Digest Md5OfString(std::string_view bytes);
// From position 0 to the end, in 4096-byte blocks; the position is restored afterwards.
Md5Digest Md5OfStream(std::istream& stream);
// Throws FileError when the file cannot be opened.
Md5Digest Md5OfFile(const std::filesystem::path& file);
// 32 upper-case hexadecimal digits, first byte first.
std::string Md5DigestToHex(const Md5Digest& digest);

}  // namespace kv
