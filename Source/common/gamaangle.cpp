#include "common/gamaangle.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "common/angutils.h"

namespace kv {

namespace {

bool ToNumber(const std::string& t, double& v) {
  if (t.empty()) return false;
  char* end = nullptr;
  v = std::strtod(t.c_str(), &end);
  return end == t.c_str() + t.size() && std::isfinite(v);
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
  dms = t.find('-', 1) != std::string_view::npos;
  if (dms) {
    if (!ParseDms(t, v)) return false;
    degrees = v;
    return true;
  }
  if (!ToNumber(std::string(t), v)) return false;
  degrees = v * 360.0 / 400.0;
  return true;
}

}  // namespace kv
