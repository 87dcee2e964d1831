// zlib streams (RFC 1950 framing) and CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// level: 0-9 or -1 for zlib's default.
std::string ZCompress(std::string_view data, int level = -1);
// Throws FormatError on damaged or truncated data. max_size guards against decompression bombs.
std::string ZDecompress(std::string_view data, size_t max_size = size_t(1) << 31);
uint32_t Crc32(const void* data, size_t length, uint32_t crc = 0);

}  // namespace kv
