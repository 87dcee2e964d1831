/*
 * Splits a line from left to right; each round takes one field, then the blanks and at most one
 * comma after it.
 */
#include "kvmx/commatext.h"

namespace kv {

namespace {

// Without the unsigned cast, UTF-8 bytes above 127 would be negative where char is signed and pass
// as blanks.
bool IsBlank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }

}  // namespace

std::vector<std::string> SplitCommaText(std::string_view text) {
  std::vector<std::string> fields;
  size_t p = 0;
  const size_t n = text.size();
  while (p < n && IsBlank(text[p])) ++p;
  while (p < n) {
    std::string field;
    if (text[p] == '"') {
      ++p;
      while (p < n) {
        if (text[p] == '"') {
          // A doubled quote stays in the field: "a""b" gives a"b.
          if (p + 1 < n && text[p + 1] == '"') {
            field += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        field += text[p++];
      }
    } else {
      const size_t start = p;
      while (p < n && !IsBlank(text[p]) && text[p] != ',') ++p;
      field.assign(text.substr(start, p - start));
    }
    fields.push_back(std::move(field));
    while (p < n && IsBlank(text[p])) ++p;
    // The comma is optional: a b gives two fields, just as a,b does.
    if (p < n && text[p] == ',') {
      if (p + 1 == n) fields.emplace_back();  // a comma that ends the text opens one last, empty field
      do ++p;
      while (p < n && IsBlank(text[p]));
    }
  }
  return fields;
}

}  // namespace kv
