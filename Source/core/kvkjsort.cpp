#include "core/kvkjsort.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/vsstring.h"

namespace kv {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TextOf(const TKoord& p, TKoordSortField field) {
  switch (field) {
    case TKoordSortField::Psz: return p.Psz;
    case TKoordSortField::Jel: return p.Jel;
    case TKoordSortField::Mjk: return p.Mjk;
    case TKoordSortField::Szjk: return p.Szjk;
    case TKoordSortField::ErPsz: return p.ErPsz;
    default: return {};
  }
}

bool IsTextField(TKoordSortField field) {
  switch (field) {
    case TKoordSortField::Psz:
    case TKoordSortField::Jel:
    case TKoordSortField::Mjk:
    case TKoordSortField::Szjk:
    case TKoordSortField::ErPsz: return true;
    default: return false;
  }
}

double NumberOf(const TKoord& p, TKoordSortField field) {
  double v = 0;
  switch (field) {
    case TKoordSortField::Kind: v = p.Apt; break;
    case TKoordSortField::Y: v = p.Y; break;
    case TKoordSortField::X: v = p.X; break;
    case TKoordSortField::Z: v = p.Z; break;
    case TKoordSortField::Vetulet: v = p.Vetulet; break;
    case TKoordSortField::Forras: v = p.Forras; break;
    case TKoordSortField::Datum: v = p.Datum; break;
    default: break;
  }
  // A value that is not a number would break the order for every other row: it goes last.
  return std::isnan(v) ? std::numeric_limits<double>::infinity() : v;
}

void SortTexts(const TKoords& points, std::vector<int32_t>& rows, TKoordSortField field, bool descending) {
  struct Entry {
    uint64_t head[2];  // the key's first sixteen bytes, big-endian, zero-padded
    uint32_t off;
    uint32_t len;
    int32_t idx;
  };
  std::string keys;
  keys.reserve(rows.size() * 12);
  std::vector<Entry> entries;
  entries.reserve(rows.size());
  for (const int32_t i : rows) {
    const size_t off = keys.size();
    AppendNaturalKey(TextOf(points[static_cast<size_t>(i)], field), keys);
    const size_t len = keys.size() - off;
    Entry e{{0, 0}, static_cast<uint32_t>(off), static_cast<uint32_t>(len), i};
    for (size_t k = 0; k < 16; ++k)
      e.head[k / 8] = (e.head[k / 8] << 8) | (k < len ? static_cast<unsigned char>(keys[off + k]) : 0u);
    entries.push_back(e);
  }
  const char* base = keys.data();
  // Keys longer than their heads are rare (numbers of more than a dozen characters), and they
  // are looked up only where the heads tie: the comparisons stay within the entries.
  auto keyCmp = [base](const Entry& a, const Entry& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0] ? -1 : 1;
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1] ? -1 : 1;
    if (a.len <= 16 && b.len <= 16) return a.len == b.len ? 0 : (a.len < b.len ? -1 : 1);
    const std::string_view ka(base + a.off, a.len), kb(base + b.off, b.len);
    const int c = ka.compare(kb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  };
  if (descending)
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
      const int c = keyCmp(a, b);
      return c != 0 ? c > 0 : a.idx < b.idx;
    });
  else
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
      const int c = keyCmp(a, b);
      return c != 0 ? c < 0 : a.idx < b.idx;
    });
  for (size_t r = 0; r < entries.size(); ++r) rows[r] = entries[r].idx;
}

void SortNumbers(const TKoords& points, std::vector<int32_t>& rows, TKoordSortField field, bool descending) {
  struct Entry {
    double key;
    int32_t idx;
  };
  std::vector<Entry> entries;
  entries.reserve(rows.size());
  for (const int32_t i : rows) entries.push_back({NumberOf(points[static_cast<size_t>(i)], field), i});
  if (descending)
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return a.key != b.key ? a.key > b.key : a.idx < b.idx;
    });
  else
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      return a.key != b.key ? a.key < b.key : a.idx < b.idx;
    });
  for (size_t r = 0; r < entries.size(); ++r) rows[r] = entries[r].idx;
}

}  // namespace

int NaturalCompare(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      size_t ie = i, je = j;
      while (ie < a.size() && IsDigit(a[ie])) ++ie;
      while (je < b.size() && IsDigit(b[je])) ++je;
      size_t is = i, js = j;
      while (is + 1 < ie && a[is] == '0') ++is;
      while (js + 1 < je && b[js] == '0') ++js;
      if (ie - is != je - js) return ie - is < je - js ? -1 : 1;
      if (const int c = a.substr(is, ie - is).compare(b.substr(js, je - js)); c != 0) return c < 0 ? -1 : 1;
      i = ie;
      j = je;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

void AppendNaturalKey(std::string_view text, std::string& key) {
  size_t i = 0;
  while (i < text.size()) {
    if (!IsDigit(text[i])) {
      key += text[i++];
      continue;
    }
    size_t end = i;
    while (end < text.size() && IsDigit(text[end])) ++end;
    size_t first = i;
    while (first + 1 < end && text[first] == '0') ++first;
    const size_t n = end - first;
    // A run of digits stands where any digit would against other characters ('0'), then its
    // length of significant digits (the longer the larger), then the digits themselves.
    key += '0';
    if (n < 255) {
      key += static_cast<char>(n);
    } else {
      key += static_cast<char>(255);
      for (int s = 24; s >= 0; s -= 8) key += static_cast<char>((static_cast<uint32_t>(n) >> s) & 0xFF);
    }
    key.append(text.substr(first, n));
    i = end;
  }
}

void SortPointRows(const TKoords& points, std::vector<int32_t>& rows, TKoordSortField field, bool descending) {
  if (IsTextField(field))
    SortTexts(points, rows, field, descending);
  else
    SortNumbers(points, rows, field, descending);
}

bool UpperStartsWith(std::string_view text, std::string_view upperPrefix) {
  for (size_t k = 0; k < upperPrefix.size(); ++k) {
    if (k >= text.size()) return false;  // an ASCII text shorter than the prefix
    const unsigned char c = static_cast<unsigned char>(text[k]);
    if (c >= 0x80) return UpperCaseKv(text).starts_with(upperPrefix);  // letters beyond ASCII: exactly
    const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c);
    if (u != upperPrefix[k]) return false;
  }
  return true;
}

}  // namespace kv
