#include "common/gamaangle.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "common/angutils.h"
#include "common/vsstring.h"

namespace kv {

namespace {

// A decimal number only: no hexadecimal ("0x10"), no "inf" or "nan".
bool ToNumber(const std::string& t, double& v) { return ParseNumber(t, v); }

// A "-" that separates degrees, minutes and seconds: one after the first character that is not
// the sign of an exponent ("3.2e-05" is a number in gon).
bool HasDmsDash(std::string_view t) {
  for (size_t i = 1; i < t.size(); ++i)
    if (t[i] == '-' && t[i - 1] != 'e' && t[i - 1] != 'E') return true;
  return false;
}

bool AllDigits(std::string_view t) {
  return !t.empty() && t.find_first_not_of("0123456789") == std::string_view::npos;
}

// Degrees, minutes and seconds joined by dashes, with an optional sign: "57-32-28.428".
bool ParseDms(std::string_view t, double& deg) {
  size_t i = 0;
  bool neg = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    neg = t[0] == '-';
    i = 1;
  }
  const size_t p1 = t.find('-', i);
  if (p1 == std::string_view::npos) return false;
  const size_t p2 = t.find('-', p1 + 1);
  if (p2 == std::string_view::npos || t.find('-', p2 + 1) != std::string_view::npos) return false;
  const std::string_view d = t.substr(i, p1 - i), m = t.substr(p1 + 1, p2 - p1 - 1), s = t.substr(p2 + 1);
  double sec = 0;
  if (!AllDigits(d) || !AllDigits(m) || s.empty() || s.find_first_not_of("0123456789.") != std::string_view::npos ||
      !ToNumber(std::string(s), sec))
    return false;
  const double mi = std::strtod(std::string(m).c_str(), nullptr);
  if (!DmsPartsInRange(mi, sec)) return false;  // a rounded 60 carries: 187-33-60.00 is 187°34'00"
  deg = std::strtod(std::string(d).c_str(), nullptr) + mi / 60.0 + sec / 3600.0;
  if (!std::isfinite(deg)) return false;
  if (neg) deg = -deg;
  return true;
}

}  // namespace

bool ParseGamaAngle(std::string_view text, double& degrees, bool& dms) {
  const char* ws = " \t\r\n";
  const size_t a = text.find_first_not_of(ws);
  dms = false;
  if (a == std::string_view::npos) return false;
  const std::string_view t = text.substr(a, text.find_last_not_of(ws) - a + 1);
  double v = 0;
  dms = HasDmsDash(t);
  if (dms) {
    if (!ParseDms(t, v)) return false;
    degrees = v;
    return true;
  }
  if (!ToNumber(std::string(t), v)) return false;
  // A value so large that it has no angle in degrees ("7e306" gon) is refused, not infinite.
  const double deg = v * 360.0 / 400.0;
  if (!std::isfinite(deg)) return false;
  degrees = deg;
  return true;
}

}  // namespace kv
