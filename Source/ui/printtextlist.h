// The print preview of a text list is installed by the report layer; until it is, the print
// commands of the list viewer and the log stay disabled.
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

void SetTextListPrinter(TextListPrinter printer);
// Empty when no print preview is installed.
const TextListPrinter& GetTextListPrinter();

}  // namespace kv
