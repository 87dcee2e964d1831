// Archives laid out byte by byte the way the Windows program writes them, and what extraction
// left in a folder, for the tests of the archive and of the backup manager.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/zstream.h"

namespace kvtest {

inline void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(uint8_t(v >> (8 * i)));
}

inline uint32_t Crc(const std::string& s) { return kv::Crc32(s.data(), s.size()); }

// An archive laid out byte by byte the way the Windows program writes it: names and paths are
// given as code page 1250 bytes; the size may be overridden and the crc spoilt to fake damage.
struct RawEntry {
  std::string name, path, data;
  bool stored = false;
  int64_t declaredSize = -1;
  bool wrongCrc = false;  // the directory's CRC-32 does not match the data
};

inline std::string BuildRaw(const std::vector<RawEntry>& entries, bool compressDir = true) {
  std::string file, dir;
  for (const RawEntry& r : entries) {
    const std::string body = r.stored ? r.data : kv::ZCompress(r.data, 9);
    std::string e(532, '\0');
    e[0] = char(r.name.size());
    std::memcpy(&e[1], r.name.data(), r.name.size());
    e[256] = char(r.path.size());
    std::memcpy(&e[257], r.path.data(), r.path.size());
    Put32(e, 512, uint32_t(r.declaredSize >= 0 ? r.declaredSize : int64_t(r.data.size())));
    Put32(e, 516, uint32_t(body.size()));
    Put32(e, 520, uint32_t(file.size()));
    Put32(e, 524, Crc(r.data) ^ (r.wrongCrc ? 1u : 0u));
    e[528] = r.stored ? 1 : 0;
    e[529] = r.stored ? 0 : 3;
    dir += e;
    file += body;
  }
  const uint32_t dirOffset = uint32_t(file.size());
  const std::string d = compressDir ? kv::ZCompress(dir, 9) : dir;
  file += d;
  std::string t(36, '\0');
  Put32(t, 0, Crc(file));
  Put32(t, 4, uint32_t(entries.size()));
  Put32(t, 8, 1);
  Put32(t, 12, uint32_t(d.size()));
  Put32(t, 16, dirOffset);
  t[20] = compressDir ? 1 : 0;
  return file + t;
}

// The files below folder, relative, "/"-separated and sorted.
inline std::vector<std::string> Files(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  if (!std::filesystem::exists(folder)) return out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
    if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), folder).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

inline std::string ReadFile(const std::filesystem::path& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace kvtest
