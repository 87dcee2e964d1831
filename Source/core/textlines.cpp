#include "core/textlines.h"

#include "common/atomicfile.h"
#include "common/cp1250.h"

namespace kv {

void SaveTextLines(const std::filesystem::path& file, const std::vector<std::string>& lines) {
  std::string out;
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
  const std::string bytes = ReadFileBytes(file);
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.push_back(Cp1250ToUtf8(std::string_view(bytes).substr(start, i - start)));
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.push_back(Cp1250ToUtf8(std::string_view(bytes).substr(start)));
  return lines;
}

}  // namespace kv
