/*
 * Reads polynomial plane transformations from text files, evaluates them on a point, supplies
 * their formula and number texts, and checks files against a list of MD5 digests. LoadAllPrm turns
 * the number fields into long doubles through DToE and ToLongDouble and fills a local set that
 * replaces the caller's only at the end. ApplyAllPrm shifts the point by A0 and B0 and sums the
 * terms in the order in which the coefficient lines were read. The formula texts use the same
 * numbering, so term order, array order and texts have to change together.
 */
#include "adjust/trafoallprm.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "adjust/trafo.h"
#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/errors.h"
#include "common/smd5.h"
#include "common/vsstring.h"

namespace kv {

namespace {

std::string TitleText(const std::string& rawLine) { return Cp1250ToUtf8(Convert852To1250(rawLine)); }

std::string Trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return std::string(s.substr(a, b - a));
}

// Exponents written with D, as in "1.5D+02", become "1.5E+02", because strtold does not know the D
// form.
std::string DToE(std::string s) {
  for (char& c : s)
    if (c == 'D' || c == 'd') c = 'E';
  return s;
}

// The whole text as one number; false when it is not exactly one.
bool ToLongDouble(const std::string& text, long double& v) {
  if (text.empty()) return false;
  const char c = text[0];
  if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.')) return false;
  // Decimal numbers only: strtold would read "0x2710" as 10000.
  if (LeadingDecimalLength(text) != text.size()) return false;
  char* end = nullptr;
  v = std::strtold(text.c_str(), &end);
  // An overflowing value comes back from strtold as infinity, so the finite test refuses it. v is
  // written even on failure, which is harmless to LoadAllPrm's caller because the set being filled
  // there is a local one.
  return end == text.c_str() + text.size() && std::isfinite(v);
}

[[noreturn]] void Bad(const std::filesystem::path& file, size_t line, const std::string& why) {
  throw FormatError("Hibás paraméter fájl: " + file.filename().string() + ", " + std::to_string(line) + ". sor: " +
                    why);
}

}  // namespace

void LoadAllPrm(const std::filesystem::path& file, TAllPrm& prm) {
  const std::vector<std::string> lines = SplitRawLines(ReadFileBytes(file));
  TAllPrm p;
  if (!lines.empty()) p.Title = TitleText(lines[0]);
  const std::string l3 = lines.size() >= 3 ? lines[2] : std::string();
  const size_t sy = l3.find("sy =");
  // When "sy =" is missing, sx takes npos as well: searching from npos + 4 would wrap round to
  // position 3 and could find an unrelated "sx =".
  const size_t sx = sy == std::string::npos ? sy : l3.find("sx =", sy + 4);
  if (sy == std::string::npos || sx == std::string::npos) Bad(file, 3, "hiányzik az \"sy =\" vagy az \"sx =\"");
  // The 4 is the length of "sy =". In "sy = 1.5D+2 sx = 3" sy is 0 and sx is 12, so the 8
  // characters from position 4 are cut out, trimmed and read as 150.
  if (!ToLongDouble(DToE(Trim(l3.substr(sy + 4, sx - sy - 4))), p.A0) ||
      !ToLongDouble(DToE(Trim(l3.substr(sx + 4))), p.B0))
    Bad(file, 3, "nem szám");
  int n = 0;
  for (size_t i = 3; i < lines.size() && n < 21; ++i) {
    const std::string line = Trim(DToE(lines[i]));
    // The first line shorter than 11 characters after trimming ends the coefficients; whatever
    // follows it is not read.
    if (line.size() < 11) break;
    std::vector<std::string> fields;
    size_t k = 0;
    while (k < line.size()) {
      while (k < line.size() && (line[k] == ' ' || line[k] == '\t')) ++k;
      const size_t start = k;
      while (k < line.size() && line[k] != ' ' && line[k] != '\t') ++k;
      if (k > start) fields.push_back(line.substr(start, k - start));
    }
    // The last two fields are the a and b coefficients, so a leading index is ignored: "4 1.5E-3
    // 2.0E-3" gives 0.0015 and 0.002. The slot is n, the count of lines so far, not the printed
    // index.
    if (fields.size() < 2 || !ToLongDouble(fields[fields.size() - 2], p.A[n]) ||
        !ToLongDouble(fields.back(), p.B[n]))
      Bad(file, i + 1, "nem szám");
    ++n;
  }
  // A full polynomial of degree d has (d+1)(d+2)/2 terms: 1, 3, 6, 10, 15, 21. A count in between
  // takes the next higher degree, so 8 lines give degree 3 with the last two pairs left at zero.
  p.Degree = n <= 1 ? 0 : n <= 3 ? 1 : n <= 6 ? 2 : n <= 10 ? 3 : n <= 15 ? 4 : 5;
  prm = std::move(p);
}

std::string AllPrmTitleOf(const std::filesystem::path& file) {
  try {
    const std::string bytes = ReadFileBytes(file);
    const std::vector<std::string> lines = SplitRawLines(bytes);
    return lines.empty() ? std::string() : TitleText(lines[0]);
  } catch (const std::exception&) {
    return {};
  }
}

void ApplyAllPrm(const TKoord& p, const TAllPrm& prm, TKoord& q, int32_t target, double today) {
  // Shifting in long double keeps the powers up to the fifth small and precise; the result is
  // rounded to double only when it is stored.
  const long double y = static_cast<long double>(p.Y) - prm.A0;
  const long double x = static_cast<long double>(p.X) - prm.B0;
  // The terms degree by degree: y^(d-k) x^k for k = 0..d.
  long double term[21];
  int t = 0;
  // For d = 2 this yields y², yx, x² in slots 3, 4 and 5, matching a4 to a6 in the formula texts.
  // All 21 terms are summed whatever the Degree, since unread coefficients are zero.
  for (int d = 0; d <= 5; ++d)
    for (int k = 0; k <= d; ++k) {
      long double v = 1;
      for (int e = 0; e < d - k; ++e) v *= y;
      for (int e = 0; e < k; ++e) v *= x;
      term[t++] = v;
    }
  long double sy = 0, sx = 0;
  for (int i = 0; i < 21; ++i) {
    sy += prm.A[i] * term[i];
    sx += prm.B[i] * term[i];
  }
  // The result is built apart and moved at the end, so q may be the same object as p.
  TKoord r;
  r.Psz = Utf8Left(p.Psz, kPszLen);
  r.Jel = Utf8Left(p.Jel, kJelLen);
  r.Apt = p.Apt;
  r.Z = p.Z;
  r.Vetulet = target;
  r.Datum = today;
  r.Forras = 10;
  r.Mjk = p.Mjk;
  r.Szjk = p.Szjk;
  r.ErPsz = p.ErPsz;
  r.Y = static_cast<double>(sy);
  r.X = static_cast<double>(sx);
  q = std::move(r);
}

const TAllPrmFormula& AllPrmFormulaLines() {
  // Built once, on the first call; the returned reference stays valid until the program ends.
  static const TAllPrmFormula f = [] {
    TAllPrmFormula r;
    r.Yx[0] = "y = Y1 - a0";
    r.Yx[1] = "x = X1 - b0";
    const char* x2[6] = {"X2 = b1",
                         "   + y*b2 + x*b3",
                         "   + y^2*b4 + y*x*b5 + x^2*b6",
                         "   + y^3*b7 + x*y^2*b8 + x^2*y*b9 + x^3*b10",
                         "   + y^4*b11 + x*y^3*b12 + x^2*y^2*b13 + x^3*y*b14 + x^4*b15",
                         "   + y^5*b16 + x*y^4*b17 + x^2*y^3*b18 + x^3*y^2*b19 + x^4*y*b20 + x^5*b21"};
    r.Y2[0] = "Y2 = a1";
    r.Y2[1] = "   + y*a2 + x*a3";
    r.Y2[2] = "   + y^2*a4 + y*x*a5 + x^2*a6";
    r.Y2[3] = "   + y^3*a7 + x*y^2*a8 + x^2*y*a9 + x^3*a10";
    for (int d = 0; d < 6; ++d) {
      r.X2[d] = x2[d];
      // From degree 4 on, the Y2 line is the X2 line with b turned into a, which works because the
      // letter b occurs only in coefficient names: "x^5*b21" becomes "x^5*a21".
      if (d >= 4) {
        std::string s = x2[d];
        for (char& c : s)
          if (c == 'b') c = 'a';
        r.Y2[d] = s;
      }
    }
    return r;
  }();
  return f;
}

// i must be 0 to 21. The shift by one maps the printed numbering to the array: 1 reads A[0] and 21
// reads A[20].
long double AllPrmA(const TAllPrm& prm, int i) { return i == 0 ? prm.A0 : prm.A[i - 1]; }
long double AllPrmB(const TAllPrm& prm, int i) { return i == 0 ? prm.B0 : prm.B[i - 1]; }

std::string AllPrmNumber(long double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15Lg", v);
  return buf;
}

bool CheckMd5List(const std::filesystem::path& listFile) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(listFile, ec)) return false;
  const std::vector<std::string> lines = SplitRawLines(ReadFileBytes(listFile));
  const std::filesystem::path folder = listFile.parent_path();
  for (const std::string& raw : lines) {
    const std::string line = Trim(raw);
    if (line.empty()) continue;
    size_t k = 0;
    while (k < line.size() && std::isxdigit(static_cast<unsigned char>(line[k]))) ++k;
    const std::string digest = line.substr(0, k);
    size_t n = k;
    while (n < line.size() && (line[n] == ',' || line[n] == ' ' || line[n] == '\t')) ++n;
    if (n < line.size() && line[n] == '*') ++n;
    const std::string name = Trim(line.substr(n));
    // n == k means that no separator followed the hexadecimal run. One malformed line fails the
    // whole list.
    if (digest.size() != 32 || n == k || name.empty()) return false;  // not a line of a digest list
    const std::filesystem::path rel = std::filesystem::path(Cp1250ToUtf8(name));
    if (rel.is_absolute()) return false;
    // Both digests are brought to upper case, so the list may use either letter case.
    if (UpperCase852(Md5DigestToHex(Md5OfFile(folder / rel))) != UpperCase852(digest)) return false;
  }
  return true;
}

}  // namespace kv
