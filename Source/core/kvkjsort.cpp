#include "core/kvkjsort.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "common/vsstring.h"

namespace kv {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

TKoordText TKoord::*TextOf(TKoordSortField field) {
  switch (field) {
    case TKoordSortField::Jel: return &TKoord::Jel;
    case TKoordSortField::Mjk: return &TKoord::Mjk;
    case TKoordSortField::Szjk: return &TKoord::Szjk;
    case TKoordSortField::ErPsz: return &TKoord::ErPsz;
    default: return &TKoord::Psz;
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

// Room a key of a text of n bytes may take: a lone digit becomes three bytes ('0', its length,
// itself), a run of more than 254 digits six more than its digits, anything else one byte.
constexpr size_t KeyRoom(size_t n) { return 3 * n; }

// Writes the natural-order key of text at out (KeyRoom(text.size()) bytes) and returns its length.
size_t WriteNaturalKey(std::string_view text, unsigned char* out) {
  const char* s = text.data();
  const size_t n = text.size();
  unsigned char* o = out;
  size_t i = 0;
  while (i < n) {
    if (!IsDigit(s[i])) {
      *o++ = static_cast<unsigned char>(s[i++]);
      continue;
    }
    size_t end = i + 1;
    while (end < n && IsDigit(s[end])) ++end;
    while (i + 1 < end && s[i] == '0') ++i;
    const size_t digits = end - i;
    // A run of digits stands where any digit would against other characters ('0'), then its
    // length of significant digits (the longer the larger), then the digits themselves.
    *o++ = '0';
    if (digits < 255) {
      *o++ = static_cast<unsigned char>(digits);
    } else {
      *o++ = 255;
      for (int b = 24; b >= 0; b -= 8) *o++ = static_cast<unsigned char>((static_cast<uint32_t>(digits) >> b) & 0xFF);
    }
    std::memcpy(o, s + i, digits);
    o += digits;
    i = end;
  }
  return static_cast<size_t>(o - out);
}

uint64_t BigEndian64(const unsigned char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

struct TextEntry {
  uint64_t head[2];  // the key's first sixteen bytes, big-endian, zero-padded
  uint32_t len;      // the whole key's length
  int32_t idx;
};

// The head's byte k, or its bytes k and k+1 (wide, k even: both in one half of the head).
unsigned HeadDigit(const TextEntry& e, int k, bool wide) {
  if (wide) return static_cast<unsigned>(e.head[k >> 3] >> (48 - 8 * (k & 7))) & 0xFFFFu;
  return static_cast<unsigned>(e.head[k >> 3] >> (56 - 8 * (k & 7))) & 0xFFu;
}

// Sorts the n entries at a, whose heads agree before byte k, into out (a itself or the same
// place in the other buffer, tmp): bucket by bucket on the bytes of the heads, two at a time
// while many entries are left, then the few entries of a bucket, and entries of equal heads, by
// the whole order.
template <class Before>
void SortByHeads(TextEntry* a, TextEntry* tmp, TextEntry* out, size_t n, int k, bool descending, const Before& before) {
  constexpr size_t kFew = 48;
  while (n >= kFew && k < 16) {
    const bool wide = n >= (size_t{1} << 16) && k % 2 == 0;
    const size_t buckets = wide ? 65536 : 256;
    std::vector<uint32_t> count(buckets);
    for (size_t i = 0; i < n; ++i) ++count[HeadDigit(a[i], k, wide)];
    if (count[HeadDigit(a[0], k, wide)] == n) {  // bytes all of them share: no pass over them
      k += wide ? 2 : 1;
      continue;
    }
    std::vector<uint32_t> at(buckets);
    uint32_t pos = 0;
    for (size_t d = 0; d < buckets; ++d) {
      const size_t b = descending ? buckets - 1 - d : d;
      at[b] = pos;
      pos += count[b];
    }
    for (size_t i = 0; i < n; ++i) tmp[at[HeadDigit(a[i], k, wide)]++] = a[i];
    // The buckets now lie in tmp; a is their room to work in.
    TextEntry* const outAt = out == a ? a : tmp;
    const int next = k + (wide ? 2 : 1);
    pos = 0;
    for (size_t d = 0; d < buckets; ++d) {
      const size_t b = descending ? buckets - 1 - d : d;
      if (count[b] > 0) SortByHeads(tmp + pos, a + pos, outAt + pos, count[b], next, descending, before);
      pos += count[b];
    }
    return;
  }
  if (n < kFew) {
    for (size_t i = 1; i < n; ++i) {
      const TextEntry e = a[i];
      size_t j = i;
      for (; j > 0 && before(e, a[j - 1]); --j) a[j] = a[j - 1];
      a[j] = e;
    }
  } else {
    std::sort(a, a + n, before);
  }
  if (out != a) std::memcpy(out, a, n * sizeof *a);
}

void SortTexts(const TKoords& points, std::vector<int32_t>& rows, TKoordSortField field, bool descending) {
  const size_t n = rows.size();
  TKoordText TKoord::*const member = TextOf(field);
  const std::unique_ptr<TextEntry[]> entries(new TextEntry[n]);  // every one is written below
  // Keys longer than their heads are rare (numbers of more than a dozen characters): only they
  // keep their bytes, found through the point's index, and only where heads tie are they read.
  std::vector<unsigned char> keys(4096);
  size_t used = 0;
  std::vector<size_t> longAt;
  for (size_t r = 0; r < n; ++r) {
    const int32_t i = rows[r];
    const std::string_view text = (points[static_cast<size_t>(i)].*member).view();
    const size_t room = std::max<size_t>(KeyRoom(text.size()), 16);
    if (keys.size() - used < room) keys.resize(std::max(keys.size() * 2, used + room));
    unsigned char* at = keys.data() + used;
    std::memset(at, 0, 16);
    const size_t len = WriteNaturalKey(text, at);
    entries[r] = TextEntry{{BigEndian64(at), BigEndian64(at + 8)}, static_cast<uint32_t>(len), i};
    if (len > 16) {
      if (longAt.empty()) longAt.resize(points.size());
      longAt[static_cast<size_t>(i)] = used;
      used += len;
    }
  }
  const unsigned char* base = keys.data();
  auto keyCmp = [&](const TextEntry& a, const TextEntry& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0] ? -1 : 1;
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1] ? -1 : 1;
    if (a.len == b.len && a.len <= 16) return 0;
    // Equal heads: a key of at most sixteen bytes is the other's beginning.
    if (a.len <= 16 || b.len <= 16) return a.len < b.len ? -1 : 1;
    const size_t m = std::min(a.len, b.len) - 16;
    if (const int c = std::memcmp(base + longAt[static_cast<size_t>(a.idx)] + 16,
                                  base + longAt[static_cast<size_t>(b.idx)] + 16, m);
        c != 0)
      return c < 0 ? -1 : 1;
    return a.len == b.len ? 0 : (a.len < b.len ? -1 : 1);
  };
  auto before = [&](const TextEntry& a, const TextEntry& b) {
    if (a.head[0] != b.head[0]) return (a.head[0] < b.head[0]) != descending;
    if (a.head[1] != b.head[1]) return (a.head[1] < b.head[1]) != descending;
    const int c = keyCmp(a, b);
    return c != 0 ? (descending ? c > 0 : c < 0) : a.idx < b.idx;
  };
  // Lists are mostly entered in the order of their numbers: rows already in order, or in the
  // opposite one, take a single pass.
  TextEntry* const first = entries.get();
  TextEntry* const last = first + n;
  if (!std::is_sorted(first, last, before)) {
    const bool opposite = std::adjacent_find(first, last, [&](const TextEntry& a, const TextEntry& b) {
                            const int c = keyCmp(a, b);
                            return descending ? c > 0 : c < 0;
                          }) == last;
    if (opposite) {
      // Turned round, points of one key run against their list order: each such run turns back.
      std::reverse(first, last);
      for (size_t a = 0; a < n;) {
        size_t b = a + 1;
        while (b < n && keyCmp(entries[a], entries[b]) == 0) ++b;
        if (b - a > 1) std::sort(first + a, first + b, before);
        a = b;
      }
    } else {
      const std::unique_ptr<TextEntry[]> tmp(new TextEntry[n]);
      SortByHeads(first, tmp.get(), first, n, 0, descending, before);
    }
  }
  for (size_t r = 0; r < n; ++r) rows[r] = entries[r].idx;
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
  unsigned char buf[256];
  std::vector<unsigned char> big;
  unsigned char* out = buf;
  if (KeyRoom(text.size()) > sizeof buf) {
    big.resize(KeyRoom(text.size()));
    out = big.data();
  }
  key.append(reinterpret_cast<const char*>(out), WriteNaturalKey(text, out));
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
