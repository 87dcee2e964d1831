// Polynomial plane transformations of degree 0 to 5 (*.all files) and the digest list that proves
// the official sets untouched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/kvkj_inc.h"

namespace kv {

// y = Y1 - A0, x = X1 - B0; Y2 = sum A[i] term[i], X2 = sum B[i] term[i] with the terms 1, y, x,
// y², yx, x², y³, y²x, yx², x³, ... x⁵ (21 of them). Long double: 80 bits on x86-64.
struct TAllPrm {
  std::string Title;  // the first line of the file, DOS letters converted
  uint8_t Degree = 0;
  long double A0 = 0;
  long double A[21] = {};
  long double B0 = 0;
  long double B[21] = {};
};

inline constexpr const char* kAllFilter = "Magasabb fokú általános paraméterek (*.all)|*.all";

// Reads a set. Throws FileError when the file cannot be read and FormatError naming the line for
// a third line without "sy =" and "sx =" or a value that is no number; prm is written only on
// success.
void LoadAllPrm(const std::filesystem::path& file, TAllPrm& prm);
// The first line of an *.all file as its title (DOS letters converted); empty when unreadable.
std::string AllPrmTitleOf(const std::filesystem::path& file);

// The point under the set: number, code, kind, height and the short texts copied, projection :=
// target, source 10, date today.
void ApplyAllPrm(const TKoord& p, const TAllPrm& prm, TKoord& q, int32_t target, double today);

// The formula texts of the report.
struct TAllPrmFormula {
  std::string Yx[2];  // "y = Y1 - a0", "x = X1 - b0"
  std::string Y2[6];  // by degree 0-5
  std::string X2[6];
};
const TAllPrmFormula& AllPrmFormulaLines();

// Coefficient i (0: a0/b0, 1-21: a1..a21) of the set.
long double AllPrmA(const TAllPrm& prm, int i);
long double AllPrmB(const TAllPrm& prm, int i);
// General format with up to 15 significant digits.
std::string AllPrmNumber(long double v);

// The digest list: one line a file, 32 hexadecimal digits, a comma or blanks, the name relative to
// the list's folder (a leading "*" dropped). False when the list is missing or a digest differs;
// throws FileError when a named file cannot be read.
bool CheckMd5List(const std::filesystem::path& listFile);

}  // namespace kv
