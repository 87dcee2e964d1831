#include "common/vsstring.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "common/cp1250.h"
#include "common/vsappend.h"

namespace kv {

namespace {

using ByteTable = std::array<unsigned char, 256>;

constexpr ByteTable IdentityTable() {
  ByteTable t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  return t;
}

// Upper-casing of DOS text: the ASCII letters and the nine Hungarian letters of code page 852.
constexpr ByteTable MakeUpper852() {
  ByteTable t = IdentityTable();
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 'a' + 'A');
  constexpr unsigned char pairs[][2] = {{0x94, 0x99}, {0x81, 0x9A}, {0xA2, 0xE0}, {0x8B, 0x8A}, {0xA3, 0xE9},
                                        {0x82, 0x90}, {0xA0, 0xB5}, {0xFB, 0xEB}, {0xA1, 0xD6}};
  for (const auto& p : pairs) t[p[0]] = p[1];
  return t;
}
constexpr ByteTable kUpper852 = MakeUpper852();

// DOS Hungarian letter codes (code page 852 and the older Hungarian variant of 437) and their
// code page 1250 bytes, in the order of the old letter table (the first code of a letter wins
// when writing).
constexpr unsigned char kDosLetters[22][2] = {
    {0x94, 0xF6}, {0x81, 0xFC}, {0xA2, 0xF3}, {0x8B, 0xF5}, {0xA3, 0xFA}, {0x82, 0xE9},
    {0xA0, 0xE1}, {0x96, 0xFB}, {0xA1, 0xED}, {0x99, 0xD6}, {0x9A, 0xDC}, {0x95, 0xD3},
    {0x8A, 0xD5}, {0x97, 0xDA}, {0x90, 0xC9}, {0x8F, 0xC1}, {0x98, 0xDB}, {0x8D, 0xCD},
    {0xE0, 0xD3}, {0xFE, 0x2D}, {0xE9, 0xDA}, {0x93, 0xF5}};

constexpr ByteTable MakeDosTo1250() {
  ByteTable t = IdentityTable();
  for (const auto& p : kDosLetters) t[p[0]] = p[1];
  return t;
}
constexpr ByteTable kDosTo1250 = MakeDosTo1250();

// Capitals of the code page 1250 letters; letters without a capital in the code page (ß, µ) stay.
constexpr ByteTable MakeUpper1250() {
  ByteTable t = IdentityTable();
  for (int c = 'a'; c <= 'z'; ++c) t[c] = static_cast<unsigned char>(c - 'a' + 'A');
  constexpr unsigned char pairs[][2] = {{0x9A, 0x8A}, {0x9C, 0x8C}, {0x9D, 0x8D}, {0x9E, 0x8E}, {0x9F, 0x8F},
                                        {0xB3, 0xA3}, {0xB9, 0xA5}, {0xBA, 0xAA}, {0xBE, 0xBC}, {0xBF, 0xAF}};
  for (const auto& p : pairs) t[p[0]] = p[1];
  for (int c = 0xE0; c <= 0xFE; ++c)
    if (c != 0xF7) t[c] = static_cast<unsigned char>(c - 0x20);  // 0xF7 is the division sign
  return t;
}
constexpr ByteTable kUpper1250 = MakeUpper1250();

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

size_t SkipBlanks(std::string_view t, size_t i) {
  while (i < t.size() && IsBlank(t[i])) ++i;
  return i;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Blanks(size_t n) { return std::string(n, ' '); }

}  // namespace

char FilterNumericKey(char& key) {
  if (key == ',') key = '.';
  constexpr std::string_view kKeys = "-0.123456789";
  return kKeys.find(key) != std::string_view::npos ? key : '\0';
}

char UpperChar852(char c) { return static_cast<char>(kUpper852[static_cast<unsigned char>(c)]); }

std::string UpperCase852(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) c = UpperChar852(c);
  return out;
}

std::string Convert852To1250(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) c = static_cast<char>(kDosTo1250[static_cast<unsigned char>(c)]);
  return out;
}

std::string EncodeDosLetters(std::string_view cp1250) {
  std::array<int, 256> encode;
  encode.fill(-1);
  for (const auto& e : kDosLetters)
    if (e[1] >= 0x80 && encode[e[1]] < 0) encode[e[1]] = e[0];  // letters only: "-" stays "-"
  std::array<bool, 256> remapped{};
  for (const auto& e : kDosLetters) remapped[e[0]] = true;
  std::string out;
  out.reserve(cp1250.size());
  for (char ch : cp1250) {
    const unsigned char b = static_cast<unsigned char>(ch);
    if (encode[b] >= 0) out += static_cast<char>(encode[b]);
    else if (remapped[b]) out += '?';
    else out += ch;
  }
  return out;
}

std::string UpperCaseKv(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[pos]);
    if (c < 0x80) {
      // ASCII, the most of any text: only a-z change.
      out += static_cast<char>(kUpper1250[c]);
      ++pos;
      continue;
    }
    const size_t start = pos;
    const char32_t cp = Utf8Next(utf8, pos);
    const int b = UnicodeToCp1250(cp);
    if (b >= 0 && kUpper1250[b] != b)
      Utf8Append(out, Cp1250ToUnicode(kUpper1250[b]));
    else
      out.append(utf8.substr(start, pos - start));  // other characters, even broken bytes, stay as they are
  }
  return out;
}

std::string TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string IntToText(int32_t value) { return std::to_string(value); }

int32_t TextToInt(std::string_view text) {
  size_t i = SkipBlanks(text, 0);
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (hex) {
    // Hexadecimal is read as the 32 bits of the value: $FFFFFFFF is -1.
    uint32_t v = 0;
    for (; i < text.size() && HexValue(text[i]) >= 0; ++i) {
      if (v > 0x0FFFFFFFu) break;  // a ninth significant digit no longer fits
      v = (v << 4) | static_cast<uint32_t>(HexValue(text[i]));
    }
    const auto s = static_cast<int32_t>(v);
    return negative ? static_cast<int32_t>(0u - v) : s;
  }
  // Decimal: the digits that still fit in 32 bits.
  const int64_t limit = negative ? int64_t(1) << 31 : (int64_t(1) << 31) - 1;
  int64_t v = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    const int64_t next = v * 10 + (text[i] - '0');
    if (next > limit) break;
    v = next;
  }
  return static_cast<int32_t>(negative ? -v : v);
}

bool HasNonZeroDigit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= '1' && c <= '9'; });
}

std::string RealToText(int width, int decimals, double value) {
  std::string text;
  AppendRealToText(text, width, decimals, value);
  return text;
}

namespace {

// The error of the product p = a * b rounded: a * b = p + error exactly (for operands far from
// overflow and underflow).
double ProductError(double a, double b, double p) {
#ifdef __FMA__
  return std::fma(a, b, -p);
#else
  // Veltkamp's split into halves of 26 bits, whose products are exact (Dekker).
  auto split = [](double v, double& hi, double& lo) {
    const double c = 134217729.0 * v;  // 2^27 + 1
    hi = c - (c - v);
    lo = v - hi;
  };
  double ah, al, bh, bl;
  split(a, ah, al);
  split(b, bh, bl);
  return ((ah * bh - p) + ah * bl + al * bh) + al * bl;
#endif
}

}  // namespace

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

bool ScaledDecimal(double value, int decimals, double& scaled) {
  if (!std::isfinite(value) || decimals < 0 || decimals > 17) return false;
  const double s = kPow10[decimals];  // exact
  const double p = value * s;
  // Below a quarter the whole number is a zero.
  if (std::fabs(p) < 0.25) {
    scaled = 0;
    return true;
  }
  if (!(std::fabs(p) < 0x1p52)) return false;
  // value * s = p + e exactly, and p = r + f with f exact, |f| <= 1/2 and a multiple of p's last
  // place; |e| is at most half that place, so only |f| = 1/2 leaves the side to e.
  const double r0 = std::nearbyint(p);  // ties to even
  const double f = p - r0;
  scaled = r0;
  if (f == 0.5 || f == -0.5) {
    const double e = ProductError(value, s, p);
    if (f == 0.5 && e > 0) scaled = r0 + 1;
    if (f == -0.5 && e < 0) scaled = r0 - 1;
  }
  if (scaled == 0) scaled = 0;  // no sign on a zero
  return true;
}

void AppendRealToText(std::string& out, int width, int decimals, double value) {
  decimals = std::clamp(decimals, 0, 255);
  width = std::clamp(width, 0, 255);
  double scaled = 0;
  if (ScaledDecimal(value, decimals, scaled)) {
    // The whole number's digits with the point put in, two digits a step, and the blanks before
    // them: the text std::to_chars gives, made faster, appended at once.
    char text[256 + 40];
    char* end = text + sizeof text;
    char* b = end;
    uint64_t u = static_cast<uint64_t>(std::fabs(scaled));
    auto two = [&b](unsigned r) {
      b -= 2;
      std::memcpy(b, kDigitPairs + 2 * r, 2);
    };
    int d = decimals;
    for (; d >= 2; d -= 2, u /= 100) two(static_cast<unsigned>(u % 100));
    if (d == 1) {
      *--b = char('0' + u % 10);
      u /= 10;
    }
    if (decimals > 0) *--b = '.';
    for (; u >= 100; u /= 100) two(static_cast<unsigned>(u % 100));
    if (u >= 10)
      two(static_cast<unsigned>(u));
    else
      *--b = char('0' + u);
    if (scaled < 0) *--b = '-';
    const size_t len = size_t(end - b);
    if (len < static_cast<size_t>(width)) {
      b -= static_cast<size_t>(width) - len;
      std::memset(b, ' ', static_cast<size_t>(width) - len);
    }
    out.append(b, size_t(end - b));
    return;
  }
  // std::to_chars is exact and ignores the process locale, unlike printf under a Hungarian locale.
  char buf[720];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  std::string_view text = res.ec == std::errc() ? std::string_view(buf, size_t(res.ptr - buf)) : "0";
  // A negative value that rounds to zero is written as zero: residuals and deviations of
  // "-0.0" in a report read as a sign that is not there.
  if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("0.", 1) == std::string_view::npos)
    text.remove_prefix(1);
  if (text.size() < static_cast<size_t>(width)) out.append(static_cast<size_t>(width) - text.size(), ' ');
  out += text;
}

double TextToReal(std::string_view text) {
  size_t i = SkipBlanks(text, 0);
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Only decimal numbers: no "inf", "nan" or hexadecimal reals.
  const bool digitFirst = i < text.size() && IsDigit(text[i]);
  const bool pointDigit = i + 1 < text.size() && text[i] == '.' && IsDigit(text[i + 1]);
  if (!digitFirst && !pointDigit) return 0;
  double v = 0;
  const auto res = std::from_chars(text.data() + i, text.data() + text.size(), v, std::chars_format::general);
  if (res.ec != std::errc()) return 0;  // out of range
  return negative ? -v : v;
}

size_t Utf8Length(std::string_view utf8) {
  // Nearly every text is ASCII: one character a byte.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return utf8.size();
  size_t n = 0;
  for (size_t pos = 0; pos < utf8.size(); ++n) Utf8Next(utf8, pos);
  return n;
}

std::string Utf8Left(std::string_view utf8, size_t chars) {
  size_t pos = 0;
  for (size_t n = 0; n < chars && pos < utf8.size(); ++n) Utf8Next(utf8, pos);
  return std::string(utf8.substr(0, pos));
}

std::string PadLeft(std::string_view text, int width) {
  std::string out;
  AppendPadLeft(out, text, width);
  return out;
}

void AppendPadLeft(std::string& out, std::string_view text, int width) {
  const size_t len = Utf8Length(text);
  if (width >= 0 && len <= static_cast<size_t>(width)) out.append(static_cast<size_t>(width) - len + 1, ' ');
  out += text;
}

std::string PadRight(std::string_view text, int width) {
  std::string out;
  AppendPadRight(out, text, width);
  return out;
}

void AppendPadRight(std::string& out, std::string_view text, int width) {
  out += text;
  const size_t len = Utf8Length(text);
  if (width >= 0 && len <= static_cast<size_t>(width)) out.append(static_cast<size_t>(width) - len + 1, ' ');
}

void InitItem(Titem& item) {
  item.Text.clear();
  item.Sep = ' ';
  item.Mode = 1;
  item.Starts.clear();
}

size_t SplitItem(Titem& item) {
  const std::string& t = item.Text;
  const size_t len = t.size();
  if (len == 0) return 0;
  const char sep = item.Sep;
  std::vector<size_t>& st = item.Starts;
  st.assign(1, 0);  // [0] is unused
  if (item.Mode == 0) {
    if (t[0] == sep) {
      st.push_back(0);  // the first field is empty
      st.push_back(1);
    } else {
      st.push_back(1);
    }
    for (size_t i = 2; i <= len; ++i)
      if (t[i - 1] == sep) st.push_back(i);
  } else if (item.Mode == 1) {
    size_t first = 1;
    while (first <= len && t[first - 1] == sep) ++first;
    st.push_back(first);
    for (size_t j = first + 1; j <= len; ++j)
      if (t[j - 1] != sep && t[j - 2] == sep) st.push_back(j);
  }
  const size_t count = st.size() - 1;
  st.push_back(len + 1);
  return count;
}

std::string TrimItem(const Titem& item, std::string_view text) {
  const size_t first = text.find_first_not_of(item.Sep);
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(item.Sep);
  return std::string(text.substr(first, last - first + 1));
}

namespace {

// Text from 1-based position `from` for `count` bytes, cut to what Text holds.
std::string_view Slice(const std::string& text, size_t from, size_t count) {
  const size_t start = from == 0 ? 0 : from - 1;
  if (start >= text.size()) return {};
  return std::string_view(text).substr(start, count);
}

}  // namespace

std::string GetItemStr(Titem& item, size_t n) {
  if (item.Text.empty() || n == 0) return {};
  const size_t count = SplitItem(item);
  if (n > count) return {};
  const size_t from = item.Starts[n];
  const size_t to = item.Starts[n + 1];
  return TrimItem(item, Slice(item.Text, from, to > from ? to - from : 0));
}

double GetItemFloat(Titem& item, size_t n) { return TextToReal(GetItemStr(item, n)); }

std::string GetItemRest(Titem& item, size_t n) {
  // The starts of the last split: entries 1..count, then the end entry.
  if (n == 0 || item.Starts.size() < 3 || n > item.Starts.size() - 2) return {};
  return TrimItem(item, Slice(item.Text, item.Starts[n], std::string::npos));
}

int CountFileLines(const std::filesystem::path& file) {
  std::FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return 0;
  // LF, CR LF and a lone CR each end a line.
  int lines = 0;
  bool open = false;  // bytes seen since the last line end
  bool afterCr = false;
  char buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
    for (size_t i = 0; i < got; ++i) {
      const char c = buf[i];
      if (c == '\n') {
        if (!afterCr) ++lines;
        open = false;
        afterCr = false;
      } else if (c == '\r') {
        ++lines;
        open = false;
        afterCr = true;
      } else {
        open = true;
        afterCr = false;
      }
    }
  }
  std::fclose(f);
  return open ? lines + 1 : lines;
}

std::string EotrSheetNumber(int digits, double y, double x) {
  const int64_t row = static_cast<int64_t>(std::trunc(x / 32000.0 - 1));
  const int64_t col = static_cast<int64_t>(std::trunc(y / 48000.0 - 8));
  // East of the 18th column the columns get two digits.
  const int64_t base = y < 864000.0 ? row * 10 + col : row * 100 + col;
  std::string sheet = std::to_string(base);
  if (sheet.size() < 2) sheet.insert(0, "0");
  std::string quads;
  double u = y / 48000.0, v = x / 32000.0;
  for (int k = 1; k <= digits; ++k) {
    u = 2 * (u - std::trunc(u));
    v = 2 * (v - std::trunc(v));
    quads += static_cast<char>('0' + static_cast<int>(std::trunc(u)) - 2 * static_cast<int>(std::trunc(v)) + 3);
  }
  if (quads.empty()) return sheet;
  if (quads.size() > 3) quads.insert(3, "-");
  return sheet + "-" + quads;
}

std::string GetMapSheetCode(int level, double y, double x) {
  return EotrSheetNumber(std::clamp(level, 1, 10), y, x);
}

bool ParseIntegerText(std::string_view s, bool& negative, uint64_t& magnitude, int& base) {
  negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  base = 10;
  if (!s.empty() && s.front() == '$') {
    base = 16;
    s.remove_prefix(1);
  } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  return ec == std::errc() && end == s.data() + s.size();
}

bool ParseNumber(std::string_view text, double& value) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r')) --e;
  if (b < e && text[b] == '+') {
    ++b;
    if (b < e && text[b] == '-') return false;  // a sign typed twice: "+-5" is no -5
  }
  if (b >= e) return false;
  // from_chars accepts "inf" and "nan"; a field book never holds them.
  const char c = text[b];
  const char c2 = b + 1 < e ? text[b + 1] : '0';
  if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' ||
        (c == '-' && (std::isdigit(static_cast<unsigned char>(c2)) || c2 == '.'))))
    return false;
  double v = 0;
  const auto r = std::from_chars(text.data() + b, text.data() + e, v, std::chars_format::general);
  if (r.ec != std::errc() || r.ptr != text.data() + e || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace kv
