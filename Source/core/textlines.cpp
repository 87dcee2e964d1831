/*
 * Saves and loads lists of text lines, converting between UTF-8 and code page 1250.
 */
#include "core/textlines.h"

#include "common/atomicfile.h"
#include "common/cp1250.h"

namespace kv {

void SaveTextLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::string out;
  // Accented letters shrink from two UTF-8 bytes to one, so this sum may overestimate.
  size_t total = 0;
  for (const auto& l : lines) total += l.size() + 2;
  out.reserve(total);
  for (const auto& l : lines) {
    out += Utf8ToCp1250(l);
    out += "\r\n";
  }
  WriteFileAtomic(file, out);
}

std::vector<std::string> LoadTextLines(const std::filesystem::path& file) {
  return Cp1250Lines(ReadFileBytes(file));
}

}  // namespace kv
