#include "kvmx/leica_gsi.h"

#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <fstream>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "common/angutils.h"
#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/errors.h"
#include "common/gama_debug.h"
#include "common/importnote.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "common/fileutils.h"
#include "kvmx/kvmx_main.h"

namespace kv {

namespace {

constexpr double kFoot = 0.3048;

std::string WordName(const TGsiWord& w) {
  return (w.index < 10 ? "0" : "") + std::to_string(w.index);
}

}  // namespace

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
constexpr bool kLittle = std::endian::native == std::endian::little;

uint64_t Load8(const char* p) {
  uint64_t x;
  std::memcpy(&x, p, sizeof x);
  return x;
}

// The high bit of each byte of x that is not 0, the others clear (exact, byte by byte).
uint64_t NonZeroBytes(uint64_t x) { return (((x & ~kHigh) + ~kHigh) | x) & kHigh; }

// How many of the data's first characters are leading zeros or blanks.
size_t LeadingZeros(std::string_view d) {
  size_t b = 0;
  if constexpr (kLittle) {
    for (; b + 8 <= d.size(); b += 8) {
      // A byte is "0" (0x30) or a blank (0x20) exactly when it reads 0x30 with bit 4 set.
      const uint64_t other = NonZeroBytes((Load8(d.data() + b) | kOnes * 0x10) ^ (kOnes * 0x30));
      if (other) return b + static_cast<size_t>(std::countr_zero(other)) / 8;
    }
  }
  while (b < d.size() && (d[b] == '0' || d[b] == ' ')) ++b;
  return b;
}

// The index, unit and sign of the word whose 7 head characters begin at t (the index digits
// already checked).
inline void WordHead(const char* t, TGsiWord& w) {
  w.index = (t[0] - '0') * 10 + (t[1] - '0');
  w.unit = t[5];
  w.sign = t[6] == '+' ? 1 : t[6] == '-' ? -1 : 0;
}

// ParseWord of a GSI-16 word of its full width at t (23 characters, no separator among them, the
// index digits checked): no blank in the data, only leading zeros to skip, found in the data's
// two halves (characters 8-15 and 16-23 of the word).
inline TGsiWord FullGsiWord(const char* t) {
  TGsiWord w;
  WordHead(t, w);
  w.raw = std::string_view(t + 7, 16);
  constexpr uint64_t kZeros = kOnes * '0';
  const uint64_t first = NonZeroBytes(Load8(t + 7) ^ kZeros), second = NonZeroBytes(Load8(t + 15) ^ kZeros);
  const size_t lead = first    ? static_cast<size_t>(std::countr_zero(first)) / 8
                      : second ? 8 + static_cast<size_t>(std::countr_zero(second)) / 8
                               : 16;
  w.data = w.raw.substr(lead);
  return w;
}

// The word helpers below are called through their internal names inside this file: the
// exported names go through the library's symbol table and cannot be inlined into the readers.
inline bool ParseWord(std::string_view word, TGsiWord& w) {
  if (word.size() < 7 || word[0] < '0' || word[0] > '9' || word[1] < '0' || word[1] > '9') return false;
  WordHead(word.data(), w);
  w.raw = word.substr(7);
  // Trailing blanks first: the end of the data does not wait for its beginning.
  size_t e = w.raw.size();
  while (e > 0 && w.raw[e - 1] == ' ') --e;
  const std::string_view d = w.raw.substr(0, e);
  w.data = d.substr(LeadingZeros(d));
  return true;
}

// Not 0 when one of the 8 bytes is a word separator (a comma, a blank or a control character):
// the byte-wise test of SplitGsiBlock eight bytes at a time.
inline uint64_t SeparatorBytes(uint64_t x) {
  const uint64_t below = (x - kOnes * 0x21) & ~x & kHigh;  // a byte below 0x21
  const uint64_t c = x ^ (kOnes * ',');
  const uint64_t comma = (c - kOnes) & ~c & kHigh;  // a byte equal to ','
  return below | comma;
}

inline bool HasSeparator8(const char* p) { return SeparatorBytes(Load8(p)) != 0; }

// No separator in the width bytes at p (width 8 or more).
inline bool NoSeparator(const char* p, size_t width) {
  size_t k = 0;
  for (; k + 8 <= width; k += 8)
    if (HasSeparator8(p + k)) return false;
  return k == width || !HasSeparator8(p + width - 8);
}

bool SplitBlock(std::string_view line, size_t dataWidth, std::vector<TGsiWord>& words, std::string& bad) {
  words.clear();
  bad.clear();
  bool whole = true;
  // Words are separated by blanks, commas and control characters (NUL included).
  auto separator = [](char c) { return c == ',' || static_cast<unsigned char>(c) <= ' '; };
  // What a word begins with as instruments write it: two digits of the index, a sign at 7.
  auto wordStart = [](std::string_view t) {
    return t.size() >= 7 && t[0] >= '0' && t[0] <= '9' && t[1] >= '0' && t[1] <= '9' && (t[6] == '+' || t[6] == '-');
  };
  const size_t n = line.size();
  const size_t full = 7 + dataWidth;
  size_t p = 0;
  while (p < n) {
    while (p < n && separator(line[p])) ++p;
    if (p >= n) break;
    const size_t b = p;
    // A word of its full width, as instruments write nearly every one, ends there: what the
    // byte-wise scan finds for it too, found without looking at each byte.
    if (b + full <= n && (b + full == n || separator(line[b + full])) && NoSeparator(line.data() + b, full)) {
      p = b + full;
      const char* const t = line.data() + b;
      if (t[0] >= '0' && t[0] <= '9' && t[1] >= '0' && t[1] <= '9') {
        // ParseGsiWord of it, knowing what it holds: no blank in the data, only zeros to skip.
        if (kLittle && dataWidth == 16) {
          words.push_back(FullGsiWord(t));
          continue;
        }
        TGsiWord& w = words.emplace_back();
        WordHead(t, w);
        w.raw = std::string_view(t + 7, dataWidth);
        w.data = w.raw.substr(LeadingZeros(w.raw));
        continue;
      }
    } else {
      while (p < n && !separator(line[p])) ++p;
      // A word cut short by a blank in its data: the word's own width holds, when the width ends
      // the word (a separator or the end of the line follows) and no word begins inside it.
      if (p - b < full && b + full <= n && (b + full == n || separator(line[b + full])) &&
          wordStart(line.substr(b, p - b))) {
        bool inner = false;
        for (size_t q = p; q < b + full && !inner;) {
          while (q < b + full && separator(line[q])) ++q;
          const size_t s = q;
          while (q < b + full && !separator(line[q])) ++q;
          if (q > s && wordStart(line.substr(s, q - s))) inner = true;
        }
        if (!inner) p = b + full;
      }
    }
    // Parsed where it is kept: a copy of a word just written costs more than its parsing.
    if (!ParseWord(line.substr(b, p - b), words.emplace_back())) {
      words.pop_back();
      if (whole) bad = std::string(line.substr(b, p - b));
      whole = false;
    }
  }
  return whole;
}

}  // namespace

bool ParseGsiWord(std::string_view word, TGsiWord& w) { return ParseWord(word, w); }

bool SplitGsiBlock(std::string_view line, size_t dataWidth, std::vector<TGsiWord>& words, std::string& bad) {
  return SplitBlock(line, dataWidth, words, bad);
}

const TGsiWord* FindGsiWord(const std::vector<TGsiWord>& words, int32_t index) {
  for (const TGsiWord& w : words)
    if (w.index == index) return &w;
  return nullptr;
}

namespace {

// Data of digits only, few enough (15) for a double to hold the number exactly: the value the
// decimal conversion gives, without it. False for any other data.
bool DigitsValue(std::string_view d, int64_t& value) {
  if (d.empty() || d.size() > 15) return false;
  int64_t v = 0;
  for (char c : d) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

// Every byte 0x30-0x39: the high nibble 3, and the low one not carried over by adding 6.
inline bool EightDigits(uint64_t x) {
  return (x & (kOnes * 0xF0)) == kOnes * 0x30 && ((x + kOnes * 0x06) & (kOnes * 0xF0)) == kOnes * 0x30;
}

// Eight digits, the first in the lowest byte, to their number: pairs, then fours, then eight.
inline int64_t EightValue(uint64_t x) {
  x -= kOnes * '0';
  x = x * 10 + (x >> 8);
  x = (((x & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((x >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  return static_cast<int64_t>(static_cast<uint32_t>(x));
}

// DigitsValue of the word's data. A data that ends 16 characters or more into the word's data
// characters (a GSI-16 number, as written) is read in two groups of eight: the 16 characters that
// end it, those before it (leading zeros and blanks of the word) taken as "0".
bool WordDigits(const TGsiWord& w, int64_t& value) {
  const std::string_view d = w.data;
  if constexpr (kLittle) {
    const size_t len = d.size();
    const auto at = reinterpret_cast<uintptr_t>(d.data()), from = reinterpret_cast<uintptr_t>(w.raw.data());
    if (len >= 1 && len <= 15 && at >= from && at + len <= from + w.raw.size() && at + len >= from + 16) {
      const char* const p = d.data() + len - 16;
      uint64_t hi = Load8(p), lo = Load8(p + 8);
      const size_t pad = 16 - len;  // 1..15 characters before the data
      constexpr uint64_t kZeros = kOnes * '0';
      if (pad >= 8) {
        hi = kZeros;
        const uint64_t m = pad > 8 ? ~0ull >> (64 - 8 * (pad - 8)) : 0;
        lo = (lo & ~m) | (kZeros & m);
      } else {
        const uint64_t m = ~0ull >> (64 - 8 * pad);
        hi = (hi & ~m) | (kZeros & m);
      }
      if (!EightDigits(hi) || !EightDigits(lo)) return false;
      value = EightValue(hi) * 100000000 + EightValue(lo);
      return true;
    }
  }
  return DigitsValue(d, value);
}

// The quotients of the DMS sum for every minute (0-99) and tenth of a second (0-999), divided
// once as the sum divides them: mm / 60, ss / 10 and ss / 10 / 3600, the same doubles.
struct DmsQuotients {
  double minutes[100];
  double seconds[1000];
  double tenths[1000];
  DmsQuotients() {
    for (int mm = 0; mm < 100; ++mm) minutes[mm] = static_cast<double>(mm) / 60.0;
    for (int ss10 = 0; ss10 < 1000; ++ss10) {
      seconds[ss10] = static_cast<double>(ss10) / 10.0;
      tenths[ss10] = static_cast<double>(ss10) / 10.0 / 3600.0;
    }
  }
};

const DmsQuotients& TheDmsQuotients() {
  static const DmsQuotients q;
  return q;
}

// The number of the data (empty data is 0); digits, when the data is digits only that DigitsValue
// reads, their value (else -1).
double GsiNumberAndDigits(const TGsiWord& w, int64_t& digits) {
  digits = -1;
  if (w.data.empty()) return 0.0;
  if (WordDigits(w, digits)) return static_cast<double>(digits);
  digits = -1;
  double v = 0;
  if (!ParseNumber(w.data, v))
    throw FormatError("a(z) " + WordName(w) + " szó adata (" + std::string(w.raw) + ") nem szám");
  return v;
}

// The angle of the word's number v (digits i, as GsiNumberAndDigits gives them) by its unit.
inline double AngleOfNumber(const TGsiWord& w, double v, int64_t i) {
  switch (w.unit) {
    case '2': return v / 100000.0 * 0.9;
    case '3': return v / 100000.0;
    case '5': return v / 10000.0 * 360.0 / 6400.0;
    case '4':
    case '.': {
      // DDDMMSSs, minutes and seconds as DmsPartsInRange takes them (a rounded 60 is carried).
      if (i >= 0 && i < 1000000000000) {
        // In integers, which give below 10^12 exactly what the floating-point steps further
        // down give: the same degrees, minutes and tenths of seconds, the same sum.
        const int64_t mm = i / 1000 % 100, ss10 = i % 1000;
        const DmsQuotients& q = TheDmsQuotients();
        if (!DmsPartsInRange(static_cast<double>(mm), q.seconds[ss10]))
          throw FormatError("a(z) " + WordName(w) + " szó adata (" + std::string(w.raw) +
                            ") nem fok-perc-másodperc érték");
        return static_cast<double>(i / 100000) + q.minutes[mm] + q.tenths[ss10];
      }
      const double a = std::fabs(v);
      const double mm = std::fmod(std::floor(a / 1000.0 + 1e-9), 100.0);
      const double ss = std::fmod(a, 1000.0) / 10.0;
      if (!DmsPartsInRange(mm, ss))
        throw FormatError("a(z) " + WordName(w) + " szó adata (" + std::string(w.raw) +
                          ") nem fok-perc-másodperc érték");
      // From the digits themselves: the packed form DDD.MMSSs would round its seconds.
      const double deg = std::floor(a / 100000.0 + 1e-9);
      const double value = deg + mm / 60.0 + ss / 3600.0;
      return v < 0 ? -value : value;
    }
    default:
      throw FormatError("a(z) " + WordName(w) + " szó mértékegysége (" + std::string(1, w.unit) +
                        ") nem szögegység");
  }
}

double AngleToDeg(const TGsiWord& w) {
  int64_t i = 0;
  const double v = GsiNumberAndDigits(w, i);
  return AngleOfNumber(w, v, i);
}

// The length of the word's number by its unit, sign not applied.
inline double LengthOfNumber(const TGsiWord& w, double number) {
  const double v = std::fabs(number);
  switch (w.unit) {
    case '0':
    case '.': return v / 1000.0;
    case '1': return v / 1000.0 * kFoot;
    case '6': return v / 10000.0;
    case '7': return v / 10000.0 * kFoot;
    case '8': return v / 100000.0;
    default:
      throw FormatError("a(z) " + WordName(w) + " szó mértékegysége (" + std::string(1, w.unit) +
                        ") nem hosszegység");
  }
}

double LengthToMetres(const TGsiWord& w) {
  int64_t digits = 0;
  return LengthOfNumber(w, GsiNumberAndDigits(w, digits));
}

// A GSI-16 line as instruments write nearly every one: words of their full width (23 characters
// without a separator in them) between separators. SplitBlock gives these words for such a line;
// the reader takes them from here, without the word list, when they make a measurement.
constexpr size_t kMaxFullWords = 16;

struct TFullWord {
  const char* t;  // the word's 23 characters
  int32_t index;
  double number;  // the words of numbers: GsiNumberAndDigits of them
  int64_t digits;
};

inline bool IsSeparator(char c) { return c == ',' || static_cast<unsigned char>(c) <= ' '; }

#if defined(__SSE2__)
// The bits of the 16 bytes at p that are word separators (a comma, a blank or a control character).
inline unsigned SeparatorMask16(const char* p) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(' ')), x);  // a byte up to 0x20
  const __m128i comma = _mm_cmpeq_epi8(x, _mm_set1_epi8(','));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, comma)));
}
#endif

// A word of full width at p of the n bytes of s: 23 characters without a separator, then a
// separator or the end.
inline bool FullWidthAt(const char* s, size_t p, size_t n) {
  const char* const t = s + p;
#if defined(__SSE2__)
  // Characters 1-16, and 9-24 where the 24th is the separator after the word.
  if (p + 24 <= n) return SeparatorMask16(t) == 0 && SeparatorMask16(t + 8) == 0x8000u;
  return p + 23 == n && SeparatorMask16(t) == 0 && SeparatorMask16(t + 7) == 0;
#else
  if (p + 23 > n || (p + 23 < n && !IsSeparator(s[p + 23]))) return false;
  return !(SeparatorBytes(Load8(t)) | SeparatorBytes(Load8(t + 8)) | SeparatorBytes(Load8(t + 15)));
#endif
}

// The line that begins at pos when it is a GSI-16 line ("*") of full-width words (at most
// kMaxFullWords): its words as SplitBlock gives them for the line as ForEachRawLine cuts it, and in
// end where the line ends (its first CR or LF, or the end of the bytes). False for any other line.
bool SplitFullLine(std::string_view bytes, size_t pos, TFullWord* words, size_t& count, size_t& end) {
  if constexpr (!kLittle) return false;
  const size_t n = bytes.size();
  const char* const s = bytes.data();
  if (pos >= n || s[pos] != '*') return false;
  count = 0;
  size_t p = pos + 1;
  while (true) {
    // A word holds no separator, so a line end can only come between words.
    while (p < n && IsSeparator(s[p]) && s[p] != '\r' && s[p] != '\n') ++p;
    if (p >= n || s[p] == '\r' || s[p] == '\n') {
      end = p;
      return count > 0;
    }
    if (count == kMaxFullWords || !FullWidthAt(s, p, n)) return false;
    const char* const t = s + p;
    if (t[0] < '0' || t[0] > '9' || t[1] < '0' || t[1] > '9') return false;
    TFullWord& w = words[count++];
    w.t = t;
    w.index = (t[0] - '0') * 10 + (t[1] - '0');
    p += 23;  // the separator after it, or the end
  }
}

// GsiNumberAndDigits of a full-width word whose data is digits only, the first a zero (so 15
// digits at most count); false for any other data.
inline bool FullNumber(TFullWord& w) {
  if (w.t[7] != '0') return false;
#if defined(__SSE2__)
  // The 16 digits at once: pairs, fours and eights of them by multiply-adds of 16-bit lanes.
  const __m128i zero = _mm_setzero_si128();
  const __m128i d = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(w.t + 7)), _mm_set1_epi8('0'));
  const __m128i nine = _mm_set1_epi8(9);
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(d, nine), nine)) != 0xFFFF) return false;
  const __m128i tens = _mm_set1_epi32((1 << 16) | 10);
  const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(d, zero), tens),
                                        _mm_madd_epi16(_mm_unpackhi_epi8(d, zero), tens));
  const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32((1 << 16) | 100));
  const __m128i eights = _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32((1 << 16) | 10000));
  const int64_t x = static_cast<int64_t>(_mm_cvtsi128_si32(eights)) * 100000000 +
                    _mm_cvtsi128_si32(_mm_srli_si128(eights, 4));
#else
  const uint64_t hi = Load8(w.t + 7), lo = Load8(w.t + 15);
  if (!EightDigits(hi) || !EightDigits(lo)) return false;
  const int64_t x = EightValue(hi) * 100000000 + EightValue(lo);
#endif
  w.number = static_cast<double>(x);
  w.digits = x == 0 ? -1 : x;  // zeros only: empty data, no digits
  return true;
}

// A full-width word for the conversion of its number: all of ParseWord but the data.
inline TGsiWord FullNumberWord(const TFullWord& f) {
  TGsiWord w;
  WordHead(f.t, w);
  w.raw = std::string_view(f.t + 7, 16);
  return w;
}

// AngleOfNumber of a full-width word: a DDDMMSSs angle in range worked out here, the rest (and
// every refusal) there.
inline double FullAngle(const TFullWord& f) {
  const char unit = f.t[5];
  if ((unit == '4' || unit == '.') && f.digits >= 0 && f.digits < 1000000000000) {
    const int64_t i = f.digits, mm = i / 1000 % 100, ss10 = i % 1000;
    const DmsQuotients& q = TheDmsQuotients();
    if (DmsPartsInRange(static_cast<double>(mm), q.seconds[ss10]))
      return static_cast<double>(i / 100000) + q.minutes[mm] + q.tenths[ss10];
  }
  return AngleOfNumber(FullNumberWord(f), f.number, f.digits);
}

}  // namespace

double GsiNumber(const TGsiWord& w) {
  int64_t digits = 0;
  return GsiNumberAndDigits(w, digits);
}

double GsiAngleToDeg(const TGsiWord& w) { return AngleToDeg(w); }

double GsiLengthToMetres(const TGsiWord& w) { return LengthToMetres(w); }

int32_t GetGsiWordLength(const std::string& file, bool* utf8Bom) {
  // The first byte decides (after the UTF-8 byte-order mark of a book an editor saved): the file
  // is not read whole for it.
  std::ifstream in(file, std::ios::binary);
  if (!in) throw FileError("A fájl nem nyitható meg: " + file);
  char head[4] = {};
  in.read(head, sizeof head);
  std::string_view h(head, static_cast<size_t>(in.gcount()));
  const bool bom = SkipUtf8Bom(h);
  if (utf8Bom) *utf8Bom = bom;
  return !h.empty() && h[0] == '*' ? 16 : 8;
}

void NoteGsiSkipped(const std::string& file, size_t line, const std::string& why) {
  AddImportSkipped(FileNameOnly(file) + " " + std::to_string(line) + ". sor: " + why);
}

}  // namespace kv

using namespace kv;

namespace {

// A distance word: 0 or empty data is no measured distance.
double GsiDistance(const TGsiWord& w) {
  const double t = LengthToMetres(w);
  return t > 0 ? t : kJkvNoValue;
}

// The horizontal distance of a block (word 32) where it has no slope distance (31): with a
// zenith angle (22) the slope distance follows from it; without one it stays horizontal and the
// reading has no zenith, so that nothing computes a height or a slope from it. A zenith of 0 or
// 180 cannot go with a horizontal distance: the reading keeps the distance, not the zenith.
// A slope distance without a zenith is taken as horizontal by the computations: the note says so.
void TakeHorizontalDistance(TFaceReading& r, double hd, const std::string& file, size_t line) {
  if (HasValue(r.t)) {
    if (!HasValue(r.z))
      AddImportAssumed(FileNameOnly(file) + " " + std::to_string(line) +
                       ". sor: ferde távolság zenitszög nélkül, vízszintes távolságként olvasva");
    return;
  }
  if (!HasValue(hd)) return;
  if (!SlopeFromHorizontal(hd, r.z, r.t) && HasValue(r.z)) {
    r.z = kJkvNoValue;
    AddImportAssumed(FileNameOnly(file) + " " + std::to_string(line) +
                     ". sor: a vízszintes távolsághoz tartozó zenitszög 0 vagy 180 fok, zenitszög nélkül olvasva");
  }
}

// GSI-16: stations and measurements by the word indexes of the block, wherever the words stand.
enum class Gsi16Kind { Ignored, Station, Measurement };

Gsi16Kind GetGsiLineType(const std::vector<TGsiWord>& words) {
  bool measured = false, station = false, other = false;
  for (const TGsiWord& w : words) {
    switch (w.index) {
      case 21: case 22: case 31: measured = true; break;
      case 16: case 84: case 85: case 86: case 88: station = true; break;
      case 32: case 87: other = true; break;
      default: break;
    }
  }
  // Many instruments record the instrument height (88) in every measurement block: a block with
  // angles or a distance is a measurement whatever else it carries.
  if (measured) return Gsi16Kind::Measurement;
  if (station) return Gsi16Kind::Station;
  return other ? Gsi16Kind::Measurement : Gsi16Kind::Ignored;
}

// Point blocks that are neither a measurement nor a station setup: the coordinate records an
// instrument writes between measurements (a point number and words 81-83), or a point number
// with nothing measured. They add nothing to the record; the note says how many there were.
struct TSkippedBlocks {
  size_t coordinates = 0, other = 0;
  void Count(const std::vector<TGsiWord>& words) {
    for (const TGsiWord& w : words)
      if (w.index >= 81 && w.index <= 83) {
        ++coordinates;
        return;
      }
    ++other;
  }
  void Note(const std::string& file) const {
    const std::string name = FileNameOnly(file);
    if (coordinates > 0)
      AddImportSkipped(CoordinateOnlyText(name, coordinates, "blokk"));
    if (other > 0)
      AddImportSkipped(name + ": " + std::to_string(other) +
                       " db pontszámot tartalmazó, de mérés és álláspont nélküli blokk");
  }
};

bool HasWord(const std::vector<TGsiWord>& words, int32_t index) { return FindGsiWord(words, index) != nullptr; }

// A text of the file (code page 1250) as the record keeps it.
std::string Text(std::string_view cp1250) {
  for (char c : cp1250)
    if (static_cast<unsigned char>(c) >= 0x80) return Cp1250ToUtf8(cp1250);
  return std::string(cp1250);
}

// What a station block and a code-block station have in common.
TJkvAp& NewGsiStation(TJkv& rec, const std::string& file, size_t line, double date, const std::string& mjk) {
  TJkvAp& a = AddStation(rec, file, line);
  a.Zk = kJkvNoValue;
  a.Datum = date;
  a.Mjk = mjk;
  a.Tag = 1;
  a.RpCalc = 0;
  return a;
}

// A station block (16, 84-88): number from 11 or 16, code 71, instrument height 88; the station
// coordinates are not kept.
TJkvAp& StoreGsiStation(TJkv& rec, const std::vector<TGsiWord>& words, const TPointSignMap& signs,
                        const std::string& file, size_t line, double date, const std::string& mjk) {
  TJkvAp& a = NewGsiStation(rec, file, line, date, mjk);
  for (const TGsiWord& w : words) {
    if (w.index == 11 || w.index == 16) a.Psz = StoredPointName(Text(w.data));
    else if (w.index == 71) a.Jel = CutChars(signs.Map(Text(w.data)), kJkvJelLen);
    else if (w.index == 88) a.H = LengthToMetres(w) * w.sign;
  }
  return a;
}

// A length word (87, 88, and the heights of code blocks) in metres with its sign.
double GsiSignedLength(const TGsiWord& w) { return LengthToMetres(w) * w.sign; }

// The height of a code block's word: false when the word holds no length (some programs put a
// point code there), and the block then sets no height.
bool CodeBlockHeight(const TGsiWord* w, double& height) {
  if (!w) return false;
  double v = 0;
  if (!ParseNumber(w->data.empty() ? std::string_view("0") : w->data, v)) return false;
  height = GsiSignedLength(*w);
  return true;
}

// The lines of a file without their line ends, as views of its bytes.
std::vector<std::string_view> RawLineViews(std::string_view bytes) {
  std::vector<std::string_view> lines;
  ForEachRawLine(bytes, [&](std::string_view l) {
    lines.push_back(l);
    return true;
  });
  return lines;
}

std::string_view WithoutStar(std::string_view raw) { return !raw.empty() && raw[0] == '*' ? raw.substr(1) : raw; }

bool BlankLine(std::string_view l) {
  for (char c : l)
    if (c != ' ' && c != '\t') return false;
  return true;
}

// A line with a piece that is no GSI word: a station line is still read without it, so that its
// sightings are not filed under the station before; any other line is left out. The note says which.
bool KeepStationLine(const std::string& file, size_t line, const std::string& bad, bool station) {
  NoteGsiSkipped(file, line, "nem GSI szó: " + Text(bad) +
                                 (station ? "; az álláspont e nélkül olvasva" : "; a sor kimaradt"));
  return station;
}

// A GSI-8 station: a code block of kind 02, or a measurement block with station words only.
bool IsGsi8Station(const std::vector<TGsiWord>& words) {
  if (words.empty()) return false;
  if (words[0].index == 41) {
    const std::string_view r1 = words[0].raw;
    return words.size() > 1 && r1.size() >= 2 && r1.substr(r1.size() - 2) == "02";
  }
  return words[0].index == 11 && GetGsiLineType(words) == Gsi16Kind::Station;
}

// A text of the file into a string of the reading, its storage kept.
void AssignText(std::string& to, std::string_view cp1250) {
  for (char c : cp1250)
    if (static_cast<unsigned char>(c) >= 0x80) {
      to = Cp1250ToUtf8(cp1250);
      return;
    }
  to.assign(cp1250);
}

// The bytes of a file as ReadFileBytes gives them; a regular file is read in one piece, through
// the reader that opened it, into a buffer of its size that is not cleared first.
class TFileBytes {
 public:
  explicit TFileBytes(std::string bytes) : other_(std::move(bytes)) {}
  explicit TFileBytes(FileReader& in) {
    if (in.Size() == 0) {
      // Not a regular file (or an empty one): read to its end.
      char block[64 * 1024];
      while (const size_t n = in.Read(block, sizeof block)) other_.append(block, n);
      return;
    }
    buf_ = std::make_unique_for_overwrite<char[]>(in.Size());
    size_ = in.Read(buf_.get(), in.Size());
  }
  std::string_view View() const { return buf_ ? std::string_view(buf_.get(), size_) : std::string_view(other_); }

 private:
  std::unique_ptr<char[]> buf_;
  size_t size_ = 0;
  std::string other_;
};

// One line of a GSI-16 book as the first pass over the bytes leaves it. A measurement line of
// full-width words without a point code, its numbers digits only, is read here already: the
// values below; every other line is left to the reader's word list.
struct TGsiLine {
  enum Kind : uint8_t { Other, Measured, Failed };
  size_t pos;  // the line's bytes, without its end
  size_t len;
  Kind kind;
  bool hasJm;               // an 87 word: jm holds it (else the reader's latest target height)
  std::string_view psz;     // the 11 word's data, code page 1250
  double l, z, t, jm;
  double hd;                // the 32 word's horizontal distance
};

struct TGsiChunk {
  std::vector<TGsiLine> lines;
  std::vector<std::pair<size_t, std::string>> errors;  // a Failed line (its index) and why
};

// The lines that begin at from..to-1 (from at a line's start) into out; a line that begins before
// to may end after it. Line ends are those of ForEachRawLine; the callers end bytes at to (a
// line's start), so that the search for them stays inside the chunk.
void ReadGsi16Lines(std::string_view bytes, size_t from, size_t to, TGsiChunk& out) {
  out.lines.clear();
  out.errors.clear();
  TFullWord full[kMaxFullWords];
  size_t fullCount = 0;
  const size_t size = bytes.size();
  TLineEnds ends(bytes, from);  // for the lines the words below do not end
  for (size_t pos = from; pos < to;) {
    TGsiLine& g = out.lines.emplace_back();
    g.kind = TGsiLine::Other;
    g.pos = pos;
    size_t end = size;
    if (SplitFullLine(bytes, pos, full, fullCount, end)) {
      // What the word list would read from such a line, read from its words straight.
      bool measured = false, numbers = true;
      for (size_t k = 0; k < fullCount && numbers; ++k) {
        TFullWord& f = full[k];
        switch (f.index) {
          case 21: case 22: case 31: measured = true; [[fallthrough]];
          case 32: case 87: numbers = FullNumber(f); break;
          default: numbers = f.index < 71 || f.index > 79; break;
        }
      }
      if (measured && numbers) {
        try {
          g.l = g.z = g.t = g.hd = kJkvNoValue;
          g.hasJm = false;
          g.psz = {};
          for (size_t k = 0; k < fullCount; ++k) {
            const TFullWord& f = full[k];
            switch (f.index) {
              case 11: g.psz = FullGsiWord(f.t).data; break;
              case 21: g.l = FullAngle(f); break;
              case 22: g.z = FullAngle(f); break;
              case 31: {
                const double t = LengthOfNumber(FullNumberWord(f), f.number);
                g.t = t > 0 ? t : kJkvNoValue;
                break;
              }
              case 32: {
                const double t = LengthOfNumber(FullNumberWord(f), f.number);
                g.hd = t > 0 ? t : kJkvNoValue;
                break;
              }
              case 87: {
                const TGsiWord w = FullNumberWord(f);
                g.jm = LengthOfNumber(w, f.number) * w.sign;
                g.hasJm = true;
                break;
              }
              default: break;
            }
          }
          g.kind = TGsiLine::Measured;
        } catch (const FormatError& e) {
          g.kind = TGsiLine::Failed;
          out.errors.emplace_back(out.lines.size() - 1, e.what());
        }
      }
    } else {
      end = ends.EndOf(pos);
    }
    g.len = end - pos;
    if (end < size && bytes[end] == '\r' && end + 1 < size && bytes[end + 1] == '\n') ++end;
    pos = end + 1;
  }
}

// Threads kept for the first pass of long books: a thread started for each import would cost
// about as much as the reading of a chunk of the book. One import at a time uses them; another
// that comes meanwhile reads on its own thread.
class TPassThreads {
 public:
  static constexpr size_t kThreads = 3;  // the reader that stores the lines is the slower side

  // The threads for the caller, or null when they are taken or the machine has one core.
  static TPassThreads* Take() {
    static const unsigned cores = std::thread::hardware_concurrency();
    if (cores < 2) return nullptr;
    static TPassThreads pool(std::min<size_t>(kThreads, cores - 1));
    if (!pool.use_.try_lock()) return nullptr;
    return &pool;
  }
  size_t Size() const { return threads_.size(); }
  // job(w) on thread w of Size(), while the caller goes on.
  void Start(std::function<void(size_t)> job) {
    std::unique_lock lock(mutex_);
    job_ = std::move(job);
    running_ = threads_.size();
    ++round_;
    changed_.notify_all();
  }
  // Until every job of Start has returned; then the threads are free for the next import.
  void Finish() {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return running_ == 0; });
      job_ = nullptr;
    }
    use_.unlock();
  }

 private:
  explicit TPassThreads(size_t n) {
    for (size_t w = 0; w < n; ++w) threads_.emplace_back([this, w](std::stop_token stop) { Run(stop, w); });
  }
  ~TPassThreads() {
    for (std::jthread& t : threads_) t.request_stop();
    for (std::jthread& t : threads_) t.join();
  }
  void Run(std::stop_token stop, size_t w) {
    uint64_t seen = 0;
    while (true) {
      std::function<void(size_t)> job;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, stop, [&] { return round_ != seen; });
        if (stop.stop_requested()) return;
        seen = round_;
        job = job_;
      }
      job(w);  // it catches what it throws
      std::unique_lock lock(mutex_);
      if (--running_ == 0) changed_.notify_all();
    }
  }

  std::mutex use_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::function<void(size_t)> job_;
  size_t running_ = 0;
  uint64_t round_ = 0;
  std::vector<std::jthread> threads_;  // last: they end before the members they use go
};

// The bytes of a book and its first pass. A long book is read and passed over on the kept
// threads, some chunks of lines ahead of the reader that stores them: one thread reads the file
// block by block, and the words and numbers of each chunk are read as soon as its bytes are in,
// while the observations of the chunks before it go into the record. A short book, or one read
// while the threads are taken, is read whole and passed over chunk by chunk on the caller's thread.
class TGsiLinePass {
 public:
  static constexpr size_t kChunkBytes = 256 * 1024;

  // utf8Bom: the book begins with the UTF-8 byte-order mark; it is read whole then, in code page
  // 1250 without the mark, as any other.
  TGsiLinePass(const std::string& file, bool utf8Bom) {
    if (utf8Bom) {
      std::string bytes = ReadFileBytes(file);
      Cp1250OfTextFile(bytes);
      whole_ = std::make_unique<TFileBytes>(std::move(bytes));
      bytes_ = whole_->View();
      return;
    }
    auto in = std::make_unique<FileReader>(file);
    if (in->Size() >= 4 * kChunkBytes) threads_ = TPassThreads::Take();
    if (!threads_) {
      whole_ = std::make_unique<TFileBytes>(*in);
      bytes_ = whole_->View();
      return;
    }
    try {
      capacity_ = in->Size();
      buf_ = std::make_unique_for_overwrite<char[]>(capacity_);
      in_ = std::move(in);
      starts_.push_back(0);
      window_ = 3 * threads_->Size();
      slots_.resize(window_);
      slotChunk_.assign(window_, kNone);
      threads_->Start([this](size_t w) { Work(w); });
    } catch (...) {
      threads_->Finish();  // free for the next book: no job was started
      throw;
    }
  }
  TGsiLinePass(const TGsiLinePass&) = delete;
  TGsiLinePass& operator=(const TGsiLinePass&) = delete;
  ~TGsiLinePass() {
    if (!threads_) return;
    {
      std::unique_lock lock(mutex_);
      stop_ = true;
      changed_.notify_all();
    }
    threads_->Finish();
  }

  // The size the file had when it was opened: room to reserve before the bytes are all in.
  size_t ExpectedSize() const { return threads_ ? capacity_ : bytes_.size(); }
  // The bytes of the lines of the chunks given so far.
  const char* Data() const { return threads_ ? buf_.get() : bytes_.data(); }
  // Every byte of the book, once it is read.
  std::string_view AllBytes() {
    if (!threads_) return bytes_;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return readDone_ || readFailure_; });
    if (readFailure_) std::rethrow_exception(readFailure_);
    return std::string_view(buf_.get(), size_);
  }

  // The next chunk of lines in the order of the book, or null after the last; valid until the next call.
  const TGsiChunk* Next() {
    if (!threads_) {
      // Chunk after chunk on this thread, so that a long book's lines are not all held at once.
      const size_t from = next_;
      if (given_ && from >= bytes_.size()) return nullptr;
      given_ = true;
      size_t to = bytes_.size();
      if (from + kChunkBytes < bytes_.size())
        if (const size_t start = LineStartAfter(bytes_, from + kChunkBytes); start != std::string_view::npos)
          to = start;
      ReadGsi16Lines(bytes_.substr(0, to), from, to, current_);
      next_ = to;
      return &current_;
    }
    std::unique_lock lock(mutex_);
    if (next_ > 0) {
      // The chunk taken last goes back as storage for one to come.
      spare_.push_back(std::move(current_));
      changed_.notify_all();
    }
    const size_t slot = next_ % window_;
    auto ready = [&] {
      return slotChunk_[slot] == next_ || failedChunk_ <= next_ || (readDone_ && next_ + 1 >= starts_.size());
    };
    // A chunk mostly comes within microseconds: asked again for a while before the reader
    // sleeps, as waking a sleeping thread takes longer than that.
    for (int k = 0; k < 200 && !ready(); ++k) {
      lock.unlock();
      std::this_thread::yield();
      lock.lock();
    }
    changed_.wait(lock, ready);
    if (slotChunk_[slot] != next_) {
      if (failedChunk_ <= next_) std::rethrow_exception(failure_);
      return nullptr;
    }
    current_ = std::move(slots_[slot]);
    slotChunk_[slot] = kNone;
    ++next_;
    changed_.notify_all();
    return &current_;
  }

 private:
  static constexpr size_t kNone = static_cast<size_t>(-1);

  void Work(size_t w) {
    if (w == 0) ReadBlocks();
    while (true) {
      size_t c, from, to;
      TGsiChunk chunk;
      {
        std::unique_lock lock(mutex_);
        // The chunks before one that failed are still read: the reader stores them before it
        // meets the failure.
        changed_.wait(lock, [&] {
          return stop_ || claim_ >= failedChunk_ || (claim_ + 1 < starts_.size() && claim_ < next_ + window_) ||
                 (readDone_ && claim_ + 1 >= starts_.size());
        });
        if (stop_ || claim_ >= failedChunk_ || claim_ + 1 >= starts_.size()) return;
        c = claim_++;
        from = starts_[c];
        to = starts_[c + 1];
        if (!spare_.empty()) {
          chunk = std::move(spare_.back());
          spare_.pop_back();
        }
      }
      try {
        ReadGsi16Lines(std::string_view(buf_.get(), to), from, to, chunk);
      } catch (...) {
        Fail(c, std::current_exception());
        return;
      }
      std::unique_lock lock(mutex_);
      slots_[c % window_] = std::move(chunk);
      slotChunk_[c % window_] = c;
      changed_.notify_all();
    }
  }

  // The file block by block; the chunks whose bytes are in are made known as they come. A chunk
  // ends after a line end, where a line always begins.
  void ReadBlocks() {
    try {
      // The first chunks are short, so that the reader has lines to store soon.
      size_t chunk = kChunkBytes / 8;
      size_t got = 0, from = 0;  // bytes in; where the chunk being found begins
      size_t searched = 0;       // no line end before it that could end the chunk being found
      std::vector<size_t> found;
      while (got < capacity_) {
        const size_t n = in_->Read(buf_.get() + got, std::min(chunk, capacity_ - got));
        if (n == 0) break;  // the file grew shorter since it was opened
        got += n;
        found.clear();
        while (from + chunk < got) {
          const size_t at = std::max(from + chunk, searched);
          const size_t start = at < got ? LineStartAfter(std::string_view(buf_.get(), got), at) : std::string_view::npos;
          if (start == std::string_view::npos) {
            // Searched to the bytes in so far; a CR at their end is looked at again with the byte after it.
            searched = buf_[got - 1] == '\r' ? got - 1 : got;
            break;
          }
          from = start;
          found.push_back(from);
          chunk = std::min(2 * chunk, kChunkBytes);
        }
        std::unique_lock lock(mutex_);
        if (stop_) return;
        starts_.insert(starts_.end(), found.begin(), found.end());
        if (!found.empty()) changed_.notify_all();
      }
      in_.reset();
      std::unique_lock lock(mutex_);
      size_ = got;
      if (starts_.back() < got) starts_.push_back(got);
      readDone_ = true;
      changed_.notify_all();
    } catch (...) {
      std::unique_lock lock(mutex_);
      readFailure_ = std::current_exception();
      // The chunks known before the failure are read and stored first.
      if (starts_.size() - 1 < failedChunk_) {
        failedChunk_ = starts_.size() - 1;
        failure_ = readFailure_;
      }
      changed_.notify_all();
    }
  }

  void Fail(size_t chunk, std::exception_ptr e) {
    std::unique_lock lock(mutex_);
    if (chunk < failedChunk_) {
      failedChunk_ = chunk;
      failure_ = e;
    }
    changed_.notify_all();
  }

  // One chunk on the caller's thread.
  std::unique_ptr<TFileBytes> whole_;
  std::string_view bytes_;
  // On the kept threads.
  TPassThreads* threads_ = nullptr;
  std::unique_ptr<FileReader> in_;
  std::unique_ptr<char[]> buf_;
  size_t capacity_ = 0;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::vector<size_t> starts_;  // of the chunks known, then the end of the bytes once all are in
  size_t size_ = 0;             // the bytes read, once all are in
  bool readDone_ = false;
  std::exception_ptr readFailure_;
  size_t claim_ = 0;               // the next chunk a thread takes to read
  size_t window_ = 0;              // chunks read ahead of the reader, at most
  std::vector<TGsiChunk> slots_;   // chunk c read, in slot c % window_
  std::vector<size_t> slotChunk_;  // which chunk each slot holds, kNone: none
  std::vector<TGsiChunk> spare_;
  size_t failedChunk_ = kNone;  // the first chunk that could not be read
  std::exception_ptr failure_;
  bool stop_ = false;
  TGsiChunk current_;
  size_t next_ = 0;  // the chunk the reader takes next; on the caller's thread, where it begins
  bool given_ = false;  // on the caller's thread: a chunk was given (an empty book gives one)
};

bool ReadGsi16(const std::string& file, TJkv& rec, bool utf8Bom) {
  // The bytes and their first pass; the lines as it leaves them are read below in their order.
  TGsiLinePass pass(file, utf8Bom);
  const size_t expected = pass.ExpectedSize();
  const char* const data = pass.Data();
  const TPointSignMap signs = TPointSignMap::FromSettings();
  rec.ApCount = 0;
  rec.MpCount = 0;
  const std::string mjk = CutChars(FileNameOnly(file), kJkvApTextLen);
  const double today = Today();
  TFacePairing pairing(kGsiFaceTolerance);
  // Room for the targets of a book measured in both faces (a pair of blocks of some 120 bytes
  // each); a book that needs more grows it.
  pairing.Reserve(expected / 240 + 16);
  // And the observations themselves (a measurement block of some 100 bytes or more), so that
  // the record does not move its slots as it grows.
  rec.Mp.Reserve(static_cast<int32_t>(std::min<size_t>(expected / 100 + 16, kJkvMaxMp)));
  std::string errors;  // the error list, code page 1250 like the file
  std::vector<TGsiWord> words;
  std::string bad;
  // Field programs mark stations with code blocks (41 data 2 or 21); a file that has station
  // blocks of its own takes its stations from those alone. Known once the first code station is met.
  int hasStationBlocks = -1;
  auto fileHasStationBlocks = [&] {
    if (hasStationBlocks < 0) {
      hasStationBlocks = 0;
      std::vector<TGsiWord> w;
      std::string b;
      ForEachRawLine(pass.AllBytes(), [&](std::string_view l) {
        if (SplitBlock(WithoutStar(l), GsiDataWidth(l), w, b) && GetGsiLineType(w) == Gsi16Kind::Station) {
          hasStationBlocks = 1;
          return false;
        }
        return true;
      });
    }
    return hasStationBlocks == 1;
  };
  TSkippedBlocks skipped;
  double codeSignal = 0;  // the signal height of the latest target-height code block
  std::string code;
  TFaceReading r;  // one reading after the other in the same storage
  size_t n = 0;
  auto line = [&](std::string_view raw) {
    const std::string_view body = WithoutStar(raw);
    if (BlankLine(body)) return true;
    if (!SplitBlock(body, GsiDataWidth(raw), words, bad) &&
        !KeepStationLine(file, n, bad, GetGsiLineType(words) == Gsi16Kind::Station))
      return true;
    try {
      const Gsi16Kind kind = GetGsiLineType(words);
      if (kind == Gsi16Kind::Station) {
        StoreGsiStation(rec, words, signs, file, n, today, mjk);
      } else if (kind == Gsi16Kind::Measurement) {
        r.psz.clear();
        r.l = r.z = r.t = kJkvNoValue;
        r.jm = codeSignal;
        code.clear();
        double hd = kJkvNoValue;
        for (const TGsiWord& w : words) {
          switch (w.index) {
            case 11:
              AssignText(r.psz, w.data);
              pairing.Prefetch(rec.ApCount > 0 ? rec.ApCount : kJkvNoStation, r.psz);
              break;
            case 21: r.l = AngleToDeg(w); break;
            case 22: r.z = AngleToDeg(w); break;
            case 31: r.t = GsiDistance(w); break;
            case 32: hd = GsiDistance(w); break;
            case 87: r.jm = GsiSignedLength(w); break;
            default:
              if (w.index >= 71 && w.index <= 79) {
                code += signs.Map(Text(w.data));
                code += ' ';
              }
              break;
          }
        }
        if (code.empty()) r.jel.clear();
        else r.jel = TrimSpaces(CutChars(code, kJkvJelLen));
        TakeHorizontalDistance(r, hd, file, n);
        StoreFaceReading(rec, pairing, rec.ApCount, r, false, file, n);
      } else if (!words.empty() && words[0].index == 41) {
        // Code blocks: 41 data 2 or 21 a station (42 number, 43 instrument height, 44 signal
        // height of the following measurements; 45, a date, is not read), 41 data 3 a target
        // height (42) for the measurements that follow without an 87 word.
        const std::string_view kind41 = words[0].data;
        const TGsiWord* w42 = FindGsiWord(words, 42);
        const TGsiWord* w43 = FindGsiWord(words, 43);
        const TGsiWord* w44 = FindGsiWord(words, 44);
        if (kind41 == "2" || kind41 == "21") {
          CodeBlockHeight(w44, codeSignal);
          if (!fileHasStationBlocks()) {
            TJkvAp& a = NewGsiStation(rec, file, n, today, mjk);
            if (w42) a.Psz = StoredPointName(Text(w42->data));
            CodeBlockHeight(w43, a.H);
          }
        } else if (kind41 == "3") {
          CodeBlockHeight(w42, codeSignal);
        }
      } else if (HasWord(words, 11)) {
        skipped.Count(words);
      }
    } catch (const FormatError& e) {
      FailImport(file, n, e.what());
    }
    return true;
  };
  // The lines as the first pass leaves them, in the order of the book.
  while (const TGsiChunk* chunk = pass.Next()) {
    size_t failed = 0;  // the next of the chunk's errors
    for (size_t k = 0; k < chunk->lines.size(); ++k) {
      const TGsiLine& g = chunk->lines[k];
      ++n;
      if (g.kind == TGsiLine::Other) {
        line(std::string_view(data + g.pos, g.len));
        continue;
      }
      if (g.kind == TGsiLine::Failed) FailImport(file, n, chunk->errors[failed++].second);
      try {
        AssignText(r.psz, g.psz);
        r.l = g.l;
        r.z = g.z;
        r.t = g.t;
        r.jm = g.hasJm ? g.jm : codeSignal;
        r.jel.clear();
        TakeHorizontalDistance(r, g.hd, file, n);
        StoreFaceReading(rec, pairing, rec.ApCount, r, false, file, n);
      } catch (const FormatError& e) {
        FailImport(file, n, e.what());
      }
    }
  }
  ComputeFaceMeans(rec);
  skipped.Note(file);
  // A face II that no face I before or after it took: the error list, in the order of the lines.
  const std::vector<TFacePairing::Waiting> waiting = pairing.WaitingFaceTwo();
  if (!waiting.empty()) {
    const std::vector<std::string_view> lines = RawLineViews(pass.AllBytes());
    for (const TFacePairing::Waiting& w : waiting) {
      errors += std::to_string(w.line) + ". sor: " +
                Utf8ToCp1250("a mért irányhoz nem tartozik I. távcsőállásban mért irány") + "\r\n";
      errors += std::string(WithoutStar(lines[w.line - 1])) + "\r\n\r\n";
    }
  }
  if (!errors.empty()) {
    // Next to the field book; a folder the user cannot write to does not cost the import.
    const std::string list = file + ".hiba.txt";
    try {
      WriteFileAtomic(list, errors);
      MsgErrorCaption("Hibalista: " + list, "GSI fájl hiba");
    } catch (const FileError& e) {
      MsgErrorCaption("A hibalista nem menthető: " + list + "\n" + e.what(), "GSI fájl hiba");
    }
  }
  return rec.ApCount > 0 && rec.MpCount > 0;
}

// GSI-8: code blocks (41) carry stations and target data, measurement blocks (11) the sightings;
// an 11 block with station words and no angle or distance (16, 84-88) is a station setup.
bool ReadGsi8File(const std::string& file, TJkv& rec) {
  std::string bytes = ReadFileBytes(file);
  Cp1250OfTextFile(bytes);
  const TPointSignMap signs = TPointSignMap::FromSettings();
  rec.Header[0] = RecordNameOf(file);
  rec.Header[3] = "Leica/Wild";
  rec.ApCount = 0;
  rec.MpCount = 0;
  const std::string mjk = CutChars(FileNameOnly(file), kJkvApTextLen);
  const double fileDate = FileDateOnly(file);
  std::string code;
  double signal = 0;
  TFacePairing pairing(kGsiFaceTolerance);
  TSkippedBlocks skipped;
  std::vector<TGsiWord> words;
  std::string bad;
  size_t n = 0;
  ForEachRawLine(bytes, [&](std::string_view raw) {
    ++n;
    // Each word's data width is its own, so a file that mixes 8- and 16-character words (these
    // begin with "*") reads right, and nothing of it is kept for the next file.
    const std::string_view body = WithoutStar(raw);
    if (BlankLine(body)) return true;
    if (!SplitBlock(body, GsiDataWidth(raw), words, bad) &&
        !KeepStationLine(file, n, bad, IsGsi8Station(words)))
      return true;
    if (words.empty()) return true;  // control characters only (an end-of-file mark)
    try {
      TJkvMp* last = rec.MpCount > 0 ? &rec.Mp[rec.MpCount] : nullptr;
      if (words[0].index == 41) {
        if (words.size() == 1) {
          // A lone code word: a signal height when it holds a decimal point, else a point code.
          const std::string_view d = words[0].data;
          if (d.find('.') != std::string_view::npos) {
            signal = GsiNumber(words[0]);
            if (last) last->Jm = signal;
          } else {
            code = StoredCode(Text(d));
            if (last) last->Jel = code;
          }
          return true;
        }
        const std::string_view r1 = words[0].raw;
        const std::string_view kind = r1.size() >= 2 ? r1.substr(r1.size() - 2) : r1;
        const TGsiWord* w42 = FindGsiWord(words, 42);
        const TGsiWord* w43 = FindGsiWord(words, 43);
        const TGsiWord* w44 = FindGsiWord(words, 44);
        if (kind == "02") {
          TJkvAp& a = NewGsiStation(rec, file, n, fileDate, mjk);
          a.Psz = w42 ? StoredPointName(Text(w42->data)) : std::string();
          a.Jel = w43 ? StoredCode(Text(w43->data)) : std::string();
          a.H = w44 ? GsiNumber(*w44) : 0.0;  // code-block values as written
          a.Instr = "Leica/Wild";
        } else if (kind == "03") {
          if (w42) code = StoredCode(Text(w42->data));
          if (w43) signal = GsiNumber(*w43);
          if (last) {
            last->Jel = code;
            last->Jm = signal;
          }
        }
      } else if (words[0].index == 11) {
        const Gsi16Kind kind = GetGsiLineType(words);
        if (kind == Gsi16Kind::Ignored) {
          skipped.Count(words);
          return true;
        }
        if (kind == Gsi16Kind::Station) {
          TJkvAp& a = StoreGsiStation(rec, words, signs, file, n, fileDate, mjk);
          a.Instr = "Leica/Wild";
          if (const TGsiWord* w87 = FindGsiWord(words, 87)) signal = GsiSignedLength(*w87);
          return true;
        }
        TFaceReading r;
        r.jel = code;
        r.jm = signal;
        double hd = kJkvNoValue;
        for (const TGsiWord& w : words) {
          switch (w.index) {
            case 11: r.psz = Text(w.data); break;
            case 21: r.l = AngleToDeg(w); break;
            case 22: r.z = AngleToDeg(w); break;
            case 31: r.t = GsiDistance(w); break;
            case 32: hd = GsiDistance(w); break;
            case 87: r.jm = GsiSignedLength(w); break;
            default: break;
          }
        }
        TakeHorizontalDistance(r, hd, file, n);
        StoreFaceReading(rec, pairing, rec.ApCount, r, true, file, n);
      }
    } catch (const FormatError& e) {
      FailImport(file, n, e.what());
    }
    return true;
  });
  ComputeFaceMeans(rec);
  skipped.Note(file);
  NoteUnpairedFaceTwo(rec, pairing, file);
  return rec.ApCount > 0 && rec.MpCount > 0;
}

}  // namespace

extern "C" bool import_gsi_mjk(const std::string& FileName, TJkv& Rec) {
  return RunImport(FileName, Rec, [&] {
    bool utf8Bom = false;
    return GetGsiWordLength(FileName, &utf8Bom) == 16 ? ReadGsi16(FileName, Rec, utf8Bom) : ReadGsi8File(FileName, Rec);
  });
}
