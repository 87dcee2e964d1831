/*
 * Converts text between code page 1250, UTF-8 and UTF-16, with Unicode code points as the common
 * middle form. One table gives the code point of each high byte, and a sorted copy of it, built on
 * first use, answers the reverse question. Utf8Next and Utf8Append take and give one character at
 * a time, and the string functions loop over them. Plain ASCII skips the work where both encodings
 * agree. Bad or unmappable input becomes a replacement character, never an error.
 */
#include "common/cp1250.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace kv {

namespace {

// Bytes 0x80..0xFF. The five bytes the code page leaves undefined map to the C1 control
// with the same number, so that every byte survives a trip through UTF-8.
constexpr char16_t kHigh[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // A0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // A8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // B8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // C0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // C8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // D0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // D8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // E0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // E8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // F0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // F8
};

using ReverseTable = std::array<std::pair<char16_t, unsigned char>, 128>;

ReverseTable MakeReverse() {
  ReverseTable r{};
  for (int i = 0; i < 128; ++i) r[i] = {kHigh[i], static_cast<unsigned char>(0x80 + i)};
  // Pairs sort by code point first, which the binary search in UnicodeToCp1250 depends on.
  std::sort(r.begin(), r.end());
  return r;
}

const ReverseTable& Reverse() {
  static const ReverseTable table = MakeReverse();
  return table;
}

}  // namespace

char32_t Cp1250ToUnicode(unsigned char byte) {
  return byte < 0x80 ? char32_t(byte) : char32_t(kHigh[byte - 0x80]);
}

// Gives the byte, or -1 when the code page lacks the character: U+0151 gives 0xF5, U+0001F600
// gives -1.
int UnicodeToCp1250(char32_t cp) {
  if (cp < 0x80) return static_cast<int>(cp);
  // Without this test the cast to char16_t below would drop the upper bits, and U+100E1 would pass
  // for U+00E1.
  if (cp > 0xFFFF) return -1;
  const auto& r = Reverse();
  // The zero byte makes the key sort no later than the table's pair with the same code point, so
  // lower_bound lands on that pair if there is one.
  auto it = std::lower_bound(r.begin(), r.end(), std::pair<char16_t, unsigned char>(char16_t(cp), 0));
  if (it != r.end() && it->first == cp) return it->second;
  return -1;
}

// Decodes the character at pos and moves past it. A malformed sequence moves pos by one byte only,
// so decoding picks up again at the next possible start and a loop over the text still ends. At
// the end of the text pos stays put, so callers test it first.
char32_t Utf8Next(std::string_view s, size_t& pos) {
  constexpr char32_t kBad = 0xFFFD;
  if (pos >= s.size()) return kBad;
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int len;
  char32_t cp;
  char32_t min;
  // C0 and C1 could only begin overlong forms of ASCII, so they are refused as lead bytes. C5 91
  // gives 5 << 6 | 0x11 = 0x151.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return kBad;
  }
  if (pos + len > s.size()) {
    ++pos;
    return kBad;
  }
  for (int i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return kBad;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // min catches overlong forms that the lead byte lets through: E0 80 80 decodes to 0, below
  // 0x800. Surrogates and values past U+10FFFF are no characters either.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kBad;
  }
  pos += len;
  return cp;
}

void Utf8Append(std::string& out, char32_t cp) {
  // Surrogates and values out of range are replaced first, so the output is well-formed UTF-8.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Returns 1 for little-endian, 2 for big-endian and 0 for neither. A byte order mark decides at
// once; otherwise the place of the zero bytes does, since Latin letters have a zero high byte.
int Utf16Kind(std::string_view b) {
  if (b.size() >= 2 && b[0] == '\xFF' && b[1] == '\xFE') return 1;
  if (b.size() >= 2 && b[0] == '\xFE' && b[1] == '\xFF') return 2;
  // Looks at no more than 512 bytes, rounded down to whole pairs.
  const size_t n = std::min<size_t>(b.size(), 512) & ~size_t{1};
  if (n < 4) return 0;
  size_t odd = 0, even = 0;
  for (size_t i = 0; i < n; i += 2) {
    if (b[i] == '\0') ++even;
    if (b[i + 1] == '\0') ++odd;
  }
  const size_t pairs = n / 2;
  // At least three quarters of the pairs need a zero on one side, with none on the other. The
  // bytes 41 00 42 00 have odd = 2 of 2 pairs, and 8 >= 6 gives 1.
  if (odd * 4 >= pairs * 3 && even == 0) return 1;
  if (even * 4 >= pairs * 3 && odd == 0) return 2;
  return 0;
}

std::string Utf16ToUtf8(std::string_view b, bool bigEndian) {
  std::string out;
  out.reserve(b.size() / 2);
  size_t i = (b.size() >= 2 && ((!bigEndian && b[0] == '\xFF' && b[1] == '\xFE') ||
                                (bigEndian && b[0] == '\xFE' && b[1] == '\xFF')))
                 ? 2
                 : 0;
  auto unit = [&](size_t k) {
    // The names fit little-endian order; for big-endian the first byte is the high one, hence the
    // swapped shifts.
    const auto lo = static_cast<unsigned char>(b[k]), hi = static_cast<unsigned char>(b[k + 1]);
    return bigEndian ? static_cast<uint32_t>(lo << 8 | hi) : static_cast<uint32_t>(hi << 8 | lo);
  };
  while (i + 1 < b.size()) {
    uint32_t u = unit(i);
    i += 2;
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < b.size()) {
      const uint32_t v = unit(i);
      if (v >= 0xDC00 && v < 0xE000) {
        i += 2;
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
        Utf8Append(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
        continue;
      }
    }
    // A surrogate without its partner becomes "?". The unit after it has not been consumed and is
    // decoded in its own right.
    if (u >= 0xD800 && u < 0xE000) u = '?';
    Utf8Append(out, u);
  }
  // An odd byte left at the end is half a unit.
  if (i < b.size()) out += '?';
  return out;
}

namespace {
bool AllAscii(std::string_view t) {
  // Eight bytes at a time: a whole file passes through here.
  const char* p = t.data();
  size_t n = t.size();
  for (; n >= 32; p += 32, n -= 32) {
    uint64_t w[4];
    std::memcpy(w, p, sizeof w);
    // A byte outside ASCII has its top bit set, so one mask over the four joined words tests 32
    // bytes. memcpy lets the text start at any address.
    if (((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ull) != 0) return false;
  }
  for (; n > 0; ++p, --n)
    if (static_cast<unsigned char>(*p) >= 0x80) return false;
  return true;
}
}  // namespace

std::string Cp1250ToUtf8(std::string_view bytes) {
  // Most texts of a file are plain ASCII, which both encodings write alike.
  if (AllAscii(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  Cp1250AppendUtf8(out, bytes);
  return out;
}

void Cp1250AppendUtf8(std::string& out, std::string_view bytes) {
  for (char c : bytes) Utf8Append(out, Cp1250ToUnicode(static_cast<unsigned char>(c)));
}

bool IsAscii(std::string_view text) { return AllAscii(text); }

// Invalid UTF-8 decodes to U+FFFD, which the code page does not hold, so it becomes "?" too.
std::string Utf8ToCp1250(std::string_view utf8) {
  if (AllAscii(utf8)) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const int b = UnicodeToCp1250(Utf8Next(utf8, pos));
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

// The result is still UTF-8, but each character in it has a byte in the code page, so a later
// Utf8ToCp1250 loses nothing more.
std::string SanitizeCp1250(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const size_t start = pos;
    const char32_t cp = Utf8Next(utf8, pos);
    if (UnicodeToCp1250(cp) < 0)
      out += '?';
    else
      out.append(utf8.substr(start, pos - start));
  }
  return out;
}

std::vector<std::string> Cp1250Lines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.push_back(Cp1250ToUtf8(bytes.substr(start, i - start)));
    // CR LF counts as one line end, while a lone CR or LF also ends a line.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A line end at the very end adds no empty line: "a\n\nb\n" gives "a", "" and "b".
  if (start < bytes.size()) lines.push_back(Cp1250ToUtf8(bytes.substr(start)));
  return lines;
}

bool SkipUtf8Bom(std::string_view& bytes) {
  if (!bytes.starts_with("\xEF\xBB\xBF")) return false;
  bytes.remove_prefix(3);
  return true;
}

bool Cp1250OfTextFile(std::string& bytes) {
  std::string_view text = bytes;
  if (!SkipUtf8Bom(text)) return false;
  // text points into bytes, which is sound because the converted string is complete before it
  // replaces them. Without the mark the function returns earlier and bytes stays unchanged.
  bytes = Utf8ToCp1250(text);
  return true;
}

}  // namespace kv
