// Areas of named shapes (point numbers of the coordinate list in boundary order, kept in the
// drawing file's "Terület" section): the area, its log block, the totals block and the running
// sums. No window here: the area windows call these.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "calc/tajpol.h"

namespace kv {

// Rounds to the nearest whole number, an exact half to the even neighbour.
double RoundHalfEven(double v);

struct TAreaResult {
  bool Ok = false;
  double Area = 0;
  std::string Missing;  // the first number not in the coordinate list (empty: none missing)
  std::string Unusable;  // the first point whose coordinate is not finite or too large to compute with
  // The exact area of the stored coordinates, Twice / (2 * 10^Scale) square metres, when each of
  // them is a decimal of at most nine places (Exact); the shoelace sum is then taken in integers.
  bool Exact = false;
  unsigned __int128 Twice = 0;
  int Scale = 0;
  // The exact area of the stored coordinates as a fraction, Num / (2^Pow2 * 10^Pow10) square metres
  // (Num's 32-bit limbs low first), when Fraction: for decimals as above and for any other doubles
  // (computed points) alike. The shown value is this fraction rounded to the shown decimals.
  bool Fraction = false;
  std::vector<uint32_t> Num;
  int Pow2 = 0, Pow10 = 0;
};

// The area's text with the given decimals (printf's "%w.df"), from the exact area when there is one
// (the nearest such decimal, an exact half to the even last digit).
std::string AreaValueText(const TAreaResult& r, int width, int decimals);
// The area's whole number, an exact half to the even neighbour, rounded from the exact area (the
// decimal sum or the fraction), not from any shown text.
double WholeArea(const TAreaResult& r);
// The sum of areas, exact when every part is (a decimal sum when each part is one and it fits).
TAreaResult SumAreaResults(const std::vector<TAreaResult>& parts);

// The area |s| / 2 of the fan from the first point. A shape without points, or one with a point
// the list does not hold or whose coordinate is not finite, has no area (Ok false). With log, the shape's block goes to the area
// page of the log (nothing is written for a shape without an area).
TAreaResult ComputeArea(TTajPolEnv& env, const std::string& name, const std::vector<std::string>& points, bool log);

// The mean Y and X of the shape's points that the list holds; false when it holds none.
bool GetShapeCentre(TTajPolEnv& env, const std::vector<std::string>& points, double& y, double& x);

// The shapes of the drawing file, parsed again only when the file's time changed or after
// Invalidate (our own writes).
class TAreaShapes {
 public:
  explicit TAreaShapes(std::filesystem::path file = {}) : file_(std::move(file)) {}
  void SetFile(std::filesystem::path file);
  // Rereads when needed; true when it did.
  bool Refresh();
  void Invalidate() { valid_ = false; }
  // The shape's points, nullptr when there is no such shape.
  const std::vector<std::string>* Find(const std::string& name) const;
  // Names in file order.
  const std::vector<std::string>& Names() const { return names_; }
  int Parses() const { return parses_; }

 private:
  std::filesystem::path file_;
  bool valid_ = false;
  std::filesystem::file_time_type time_{};
  std::unordered_map<std::string, std::vector<std::string>> shapes_;
  std::vector<std::string> names_;
  int parses_ = 0;
};

// The sum of the areas of the named shapes that have one, exact as SumAreaResults gives it (the
// running sums are shown from it), and its double.
TAreaResult SumAreaResult(TTajPolEnv& env, const TAreaShapes& shapes, const std::vector<std::string>& names);
double SumAreas(TTajPolEnv& env, const TAreaShapes& shapes, const std::vector<std::string>& names);

// "Számít": one block per shape with an area, in order, and the totals block when more than one
// has an area (the rounded total is the sum of the rounded areas). Shapes without an area are
// left out and named in one message with their first missing point.
void ComputeAndLogAreas(TTajPolEnv& env, const TAreaShapes& shapes, const std::vector<std::string>& names);

}  // namespace kv
