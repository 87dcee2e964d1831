#include "common/angutils.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/angmean.h"
#include "common/vsstring.h"

namespace kv {

namespace {

// The full-precision constant; the conversions run in extended precision so that angles given in
// whole seconds survive the trip through radians.
constexpr long double kPi = 3.141592653589793238462643383279502884L;

// Packed DDD.MMSS of an angle in degrees: no rounding and no carry, the parts keep the sign.
double PackDms(long double a) {
  const long double d = std::trunc(a);
  const long double m = (a - d) * 60;
  const long double mm = std::trunc(m);
  const long double s = (m - mm) * 60;
  return static_cast<double>(d + mm / 100 + s / 10000);
}

// The parts of a packed DDD.MMSS value: the magnitude written with six decimals, which rounds
// the seconds to hundredths.
struct PackedParts {
  long double d = 0;
  int m = 0, s100 = 0;
};

PackedParts SplitPacked(double packed) {
  PackedParts p;
  const std::string t = RealToText(0, 6, std::fabs(packed));
  const size_t point = t.find('.');
  for (size_t i = 0; i < point; ++i) p.d = p.d * 10 + (t[i] - '0');
  p.m = (t[point + 1] - '0') * 10 + (t[point + 2] - '0');
  p.s100 = std::stoi(t.substr(point + 3, 4));
  return p;
}

// Degrees of a packed DDD.MMSS value, the seconds rounded to hundredths; 60 minutes or seconds
// carry by the sum itself.
long double UnpackDms(double packed) {
  if (!std::isfinite(packed)) return packed;
  const PackedParts p = SplitPacked(packed);
  const long double deg = p.d + p.m / 60.0L + p.s100 / 100.0L / 3600.0L;
  return packed < 0 ? -deg : deg;
}

// The whole part as a 16-bit integer; values outside the range wrap as a plain integer store does.
int16_t WholeInt16(double x) {
  if (!(std::fabs(x) < 9.0e18)) return 0;
  return static_cast<int16_t>(static_cast<int64_t>(x));
}

std::string TwoDigits(std::string text) {
  const size_t point = text.find('.');
  const size_t whole = point == std::string::npos ? text.size() : point;
  if (whole < 2) text.insert(0, 2 - whole, '0');
  return text;
}

// Whole part of the seconds field as written.
bool ReadsSixty(const std::string& field) { return field.compare(0, field.find('.'), "60") == 0; }

long double RoundHalfEven(long double x) {
  const long double f = std::floor(x);
  const long double diff = x - f;
  if (diff > 0.5L) return f + 1;
  if (diff < 0.5L) return f;
  return std::fmod(f, 2.0L) == 0 ? f : f + 1;
}

}  // namespace

double DegToRad(double deg) { return static_cast<double>(deg * kPi / 180); }
double RadToDeg(double rad) { return static_cast<double>(rad * 180 / kPi); }
double GonToDeg(double gon) { return gon * 360 / 400; }

double RadToDms(double rad) { return PackDms(rad * 180 / kPi); }
// The same as RadToDms(DegToRad(deg)), without the rounding of the trip through radians.
double DegToDms(double deg) { return PackDms(deg); }

double DmsToRad(double packed) { return static_cast<double>(UnpackDms(packed) * kPi / 180); }
double DmsToDeg(double packed) { return static_cast<double>(UnpackDms(packed)); }

bool DmsPartsInRange(double minutes, double seconds) {
  return minutes >= 0 && minutes <= 60 && seconds >= 0 && seconds < 61;
}

bool IsPackedDms(double packed) {
  if (!std::isfinite(packed)) return false;
  const PackedParts p = SplitPacked(packed);
  return DmsPartsInRange(p.m, p.s100 / 100.0);
}

void SplitAngleDms(double deg, int16_t& d, int16_t& m, double& s) {
  d = WholeInt16(deg);
  const double mm = (deg - d) * 60;
  m = WholeInt16(mm);
  s = (mm - m) * 60;
}

double ParseAngleDms(std::string_view text) {
  std::string t = TrimSpaces(text);
  bool negative = false;
  if (!t.empty() && t[0] == '-') {
    negative = true;
    t.erase(0, 1);
  }
  double part[3] = {0, 0, 0};
  size_t from = 0;
  for (int i = 0; i < 3 && from <= t.size(); ++i) {
    const size_t dash = t.find('-', from);
    const size_t end = (dash == std::string::npos || i == 2) ? t.size() : dash;
    part[i] = TextToReal(std::string_view(t).substr(from, end - from));
    if (dash == std::string::npos) break;
    from = dash + 1;
  }
  const double deg = part[0] + part[1] / 60 + part[2] / 3600;
  return negative ? -deg : deg;
}

std::string FormatAngleDms(int decimals, double deg) {
  decimals = std::max(decimals, 0);
  const long double v = std::fabs(static_cast<long double>(deg));
  long double d = std::trunc(v);
  const long double mf = (v - d) * 60;
  long double m = std::trunc(mf);
  long double s = (mf - m) * 60;

  // The report's own carry: whole seconds and minutes are carried before writing
  // (strictly above the half with one decimal), and degrees from 360 on read 0.
  if (decimals == 0) {
    if (s >= 59.5L) s = 0, m += 1;
    if (m >= 59.5L) m = 0, d += 1;
    if (d >= 359.5L) d = 0;
  } else if (decimals == 1) {
    if (s > 59.5L) s = 0, m += 1;
    if (m > 59.5L) m = 0, d += 1;
    if (d > 359.5L) d = 0;
  }

  auto write = [&](const std::string& secs) {
    const std::string text = RealToText(0, 0, static_cast<double>(d)) + "-" +
                             TwoDigits(RealToText(0, 0, static_cast<double>(m))) + "-" + secs;
    // A negative angle that the written digits show as zero is zero: no "-0-00-00".
    return deg < 0 && HasNonZeroDigit(text) ? "-" + text : text;
  };
  const std::string minText = TwoDigits(RealToText(0, 0, static_cast<double>(m)));
  const std::string secText = TwoDigits(RealToText(0, decimals, static_cast<double>(s + 0.01L)));
  if (minText != "60" && !ReadsSixty(secText)) return write(secText);

  // A field that rounded up to 60: carry once more and write the seconds as zero.
  m += 1;
  if (m >= 59.5L) m = 0, d += 1;
  if (d >= 359.5L) d = 0;
  return write(TwoDigits(RealToText(0, decimals, 0.0)));
}

std::string FormatAngleDddMmss(double deg) {
  const double p = DegToDms(deg);
  const double a = std::fabs(p);
  const double whole = std::trunc(a);
  const long double digits = RoundHalfEven(static_cast<long double>(a - whole) * 10000);
  std::string mmss = RealToText(0, 0, static_cast<double>(digits));
  if (mmss.size() < 4) mmss.insert(0, 4 - mmss.size(), '0');
  std::string ddd = RealToText(0, 0, whole);
  if (ddd.size() < 3) ddd.insert(0, 3 - ddd.size(), '0');
  const std::string text = ddd + "." + mmss;
  return (p < 0 && HasNonZeroDigit(text) ? "-" : "") + text;
}

double NearDirection(double deg, double ref) {
  double d = std::fmod(deg - ref, 360.0);
  if (d > 180.0) d -= 360.0;
  else if (d <= -180.0) d += 360.0;
  return ref + d;
}

double MeanDirection(const std::vector<double>& deg) {
  if (deg.empty()) return 0;
  const double ref = deg.front();
  double sum = 0;
  for (double v : deg) sum += NearDirection(v, ref) - ref;
  return ref + sum / static_cast<double>(deg.size());
}

}  // namespace kv
