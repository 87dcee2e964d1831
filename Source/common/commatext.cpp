/*
 * Joins a list of strings into one line and splits such a line again in a single pass from left to
 * right. NeedsQuotes decides which items the plain split would break or lose, and the splitter
 * undoes that quoting.
 */
#include "common/commatext.h"

namespace kv {

namespace {

// A zero byte is no blank here, so the splitter keeps it within an item.
bool IsBlank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }

bool NeedsQuotes(std::string_view s) {
  if (s.empty()) return true;  // an empty item must survive the split
  for (char c : s)
    if (static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"') return true;
  return false;
}

}  // namespace

std::string MakeCommaText(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) out += ',';
    const std::string& s = items[i];
    if (!NeedsQuotes(s)) {
      out += s;
      continue;
    }
    out += '"';
    for (char c : s) {
      // An inner quote is written twice: a"b becomes "a""b".
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::vector<std::string> SplitCommaText(std::string_view text) { return SplitDelimitedText(text, ','); }

std::vector<std::string> SplitDelimitedText(std::string_view text, char sep) {
  std::vector<std::string> items;
  size_t p = 0;
  const size_t n = text.size();
  auto skipBlanks = [&] {
    while (p < n && IsBlank(text[p])) ++p;
  };
  skipBlanks();
  while (p < n) {
    std::string item;
    if (text[p] == '"') {
      ++p;
      // Ends at a lone quote; without one, the item runs to the end of the text.
      while (p < n) {
        if (text[p] == '"') {
          if (p + 1 < n && text[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += text[p++];
      }
    } else {
      while (p < n && text[p] != sep && !IsBlank(text[p])) item += text[p++];
    }
    items.push_back(std::move(item));
    skipBlanks();
    // At most one separator is taken per item, so a,,b gives "a", "" and "b".
    if (p < n && text[p] == sep) {
      // A separator at the very end still closes an (empty) item.
      if (p + 1 == n) items.emplace_back();
      ++p;
      skipBlanks();
    }
  }
  return items;
}

}  // namespace kv
