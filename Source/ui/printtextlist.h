// How the list viewer and the log print a text list: through the print preview of the report
// layer, unless a test puts a recorder in its place.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kv {

struct TextListPrint {
  std::vector<std::string> lines;
  std::string info;
  std::string listHeader;
  std::string title;
  std::string subtitle;
  int startPage = 1;
  std::string jobNumber;  // empty: the workspace's job number
};

using TextListPrinter = std::function<void(const TextListPrint&)>;

// An empty printer puts the print preview back.
void SetTextListPrinter(TextListPrinter printer);
const TextListPrinter& GetTextListPrinter();

}  // namespace kv
