#include "calc/terulet.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "common/datetime.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvdr.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"

namespace kv {

double RoundHalfEven(double v) {
  if (!std::isfinite(v)) return v;
  if (std::fabs(v - std::trunc(v)) == 0.5) return 2.0 * std::round(v / 2.0);
  return std::round(v);
}

namespace {

double NowOf(const TTajPolEnv& env) { return env.Now ? env.Now() : Now(); }

int AreaDecimals(const TTajPolEnv& env) { return 2 * env.Opt.Maxtiz + 1; }

using u128 = unsigned __int128;
using i128 = __int128;

constexpr double kIntLimit = 9007199254740992.0;  // 2^53: every integer below it is a double
constexpr int kMaxDecimals = 9;

double Pow10(int d) {
  double p = 1;
  while (d-- > 0) p *= 10;
  return p;
}

u128 Pow10U(int d) {
  u128 p = 1;
  while (d-- > 0) p *= 10;
  return p;
}

// A coordinate typed (or read) as a decimal of at most nine places is the double nearest to that
// decimal: its shortest text that reads back bit for bit has at most nine decimals. That decimal,
// in units of 10^-places, goes to units; false for any other double.
bool TypedDecimal(double v, int64_t& units, int& places) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (r.ec != std::errc()) return false;
  const char* p = buf;
  const bool negative = *p == '-';
  if (negative) ++p;
  u128 n = 0;
  places = -1;
  for (; p != r.ptr; ++p) {
    if (*p == '.') {
      places = 0;
      continue;
    }
    n = n * 10 + u128(*p - '0');
    if (n > u128(INT64_MAX)) return false;
    if (places >= 0 && ++places > kMaxDecimals) return false;
  }
  if (places < 0) places = 0;
  units = negative ? -int64_t(n) : int64_t(n);
  return true;
}

// q / den rounded to the nearest integer, an exact half to the even neighbour.
u128 DivHalfEven(u128 q, u128 den) {
  u128 n = q / den;
  const u128 r = q % den;
  if (r > den - r || (r == den - r && (n & 1))) ++n;
  return n;
}

// Twice the fan sum of integer corners; false when it does not fit.
bool IntegerFanSum(const std::vector<int64_t>& y, const std::vector<int64_t>& x, i128& sum) {
  sum = 0;
  for (size_t i = 1; i < y.size(); ++i) {
    i128 a, b;
    if (__builtin_mul_overflow(i128(y[i]) - y[0], i128(x[i - 1]) - x[0], &a) ||
        __builtin_mul_overflow(i128(y[i - 1]) - y[0], i128(x[i]) - x[0], &b) || __builtin_sub_overflow(a, b, &a) ||
        __builtin_add_overflow(sum, a, &sum))
      return false;
  }
  return true;
}

// A whole number of any size, 32-bit limbs low first, no high zero limbs: the exact area of
// corners that are no short decimals (computed points) is a fraction whose parts outgrow 128 bits.
using Limbs = std::vector<uint32_t>;

void Trim(Limbs& a) {
  while (!a.empty() && a.back() == 0) a.pop_back();
}

int Compare(const Limbs& a, const Limbs& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = a.size(); i-- > 0;)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

Limbs Add(const Limbs& a, const Limbs& b) {
  Limbs r(std::max(a.size(), b.size()) + 1, 0);
  uint64_t c = 0;
  for (size_t i = 0; i + 1 < r.size(); ++i) {
    c += uint64_t(i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
    r[i] = uint32_t(c);
    c >>= 32;
  }
  r.back() = uint32_t(c);
  Trim(r);
  return r;
}

// a - b for a >= b.
Limbs Sub(const Limbs& a, const Limbs& b) {
  Limbs r(a.size(), 0);
  int64_t c = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    c += int64_t(a[i]) - (i < b.size() ? b[i] : 0);
    r[i] = uint32_t(c);
    c = c < 0 ? -1 : 0;
  }
  Trim(r);
  return r;
}

Limbs Mul(const Limbs& a, const Limbs& b) {
  if (a.empty() || b.empty()) return {};
  Limbs r(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    uint64_t c = 0;
    for (size_t j = 0; j < b.size(); ++j) {
      c += uint64_t(a[i]) * b[j] + r[i + j];
      r[i + j] = uint32_t(c);
      c >>= 32;
    }
    r[i + b.size()] = uint32_t(c);
  }
  Trim(r);
  return r;
}

void MulSmall(Limbs& a, uint32_t m) {
  uint64_t c = 0;
  for (uint32_t& d : a) {
    c += uint64_t(d) * m;
    d = uint32_t(c);
    c >>= 32;
  }
  if (c) a.push_back(uint32_t(c));
  Trim(a);
}

// a /= m; the remainder.
uint32_t DivSmall(Limbs& a, uint32_t m) {
  uint64_t r = 0;
  for (size_t i = a.size(); i-- > 0;) {
    r = (r << 32) | a[i];
    a[i] = uint32_t(r / m);
    r %= m;
  }
  Trim(a);
  return uint32_t(r);
}

Limbs ShiftLeft(const Limbs& a, unsigned bits) {
  if (a.empty()) return a;
  Limbs r(bits / 32, 0);
  const unsigned s = bits % 32;
  uint32_t carry = 0;
  for (uint32_t d : a) {
    r.push_back(s ? (d << s) | carry : d);
    carry = s ? d >> (32 - s) : 0;
  }
  r.push_back(carry);
  Trim(r);
  return r;
}

Limbs ShiftRight(const Limbs& a, unsigned bits) {
  const size_t skip = bits / 32;
  if (skip >= a.size()) return {};
  const unsigned s = bits % 32;
  Limbs r(a.size() - skip, 0);
  for (size_t i = 0; i < r.size(); ++i) {
    const uint64_t lo = a[i + skip], hi = i + skip + 1 < a.size() ? a[i + skip + 1] : 0;
    r[i] = uint32_t(((hi << 32) | lo) >> s);
  }
  Trim(r);
  return r;
}

Limbs FromU128(u128 v) {
  Limbs r;
  for (; v != 0; v >>= 32) r.push_back(uint32_t(v));
  return r;
}

Limbs Pow10Limbs(int n) {
  Limbs r{1};
  for (; n > 0; n -= 9) MulSmall(r, n >= 9 ? 1000000000u : uint32_t(Pow10U(n)));
  return r;
}

std::string DecimalDigits(Limbs a) {
  std::string t;
  while (!a.empty()) {
    uint32_t chunk = DivSmall(a, 1000000000u);
    for (int k = 0; k < 9; ++k, chunk /= 10) t.insert(t.begin(), char('0' + chunk % 10));
  }
  const size_t nz = t.find_first_not_of('0');
  return nz == std::string::npos ? "0" : t.substr(nz);
}

// A signed whole number.
struct SBig {
  bool neg = false;
  Limbs mag;
};

SBig operator+(const SBig& a, const SBig& b) {
  if (a.neg == b.neg) return {a.neg, Add(a.mag, b.mag)};
  const int c = Compare(a.mag, b.mag);
  if (c == 0) return {};
  return c > 0 ? SBig{a.neg, Sub(a.mag, b.mag)} : SBig{b.neg, Sub(b.mag, a.mag)};
}
SBig operator-(const SBig& a) { return {!a.neg && !a.mag.empty(), a.mag}; }
SBig operator-(const SBig& a, const SBig& b) { return a + -b; }
SBig operator*(const SBig& a, const SBig& b) {
  Limbs m = Mul(a.mag, b.mag);
  const bool neg = a.neg != b.neg && !m.empty();
  return {neg, std::move(m)};
}

// Twice the fan sum of the stored doubles, exactly: every coordinate is an integer times 2^e for
// the smallest exponent e among them, so the sum is an integer times 2^(2e). The result is the
// area Num / 2^Pow2 of r.
void DyadicArea(const std::vector<TKoord>& pts, TAreaResult& r) {
  int lowest = INT32_MAX;
  struct Parts {
    int64_t m;
    int e;
  };
  auto split = [](double v) {
    int e = 0;
    const double f = std::frexp(v, &e);
    return Parts{static_cast<int64_t>(std::ldexp(f, 53)), e - 53};
  };
  std::vector<Parts> ys, xs;
  for (const TKoord& p : pts) {
    ys.push_back(split(p.Y));
    xs.push_back(split(p.X));
    for (const Parts& q : {ys.back(), xs.back()})
      if (q.m != 0) lowest = std::min(lowest, q.e);
  }
  if (lowest == INT32_MAX) lowest = 0;
  auto big = [lowest](const Parts& q) {
    const uint64_t a = q.m < 0 ? uint64_t(0) - uint64_t(q.m) : uint64_t(q.m);
    return SBig{q.m < 0, ShiftLeft(FromU128(a), unsigned(q.m == 0 ? 0 : q.e - lowest))};
  };
  std::vector<SBig> y, x;
  for (size_t i = 0; i < pts.size(); ++i) {
    y.push_back(big(ys[i]));
    x.push_back(big(xs[i]));
  }
  SBig s;
  for (size_t i = 1; i < pts.size(); ++i)
    s = s + ((y[i] - y[0]) * (x[i - 1] - x[0]) - (y[i - 1] - y[0]) * (x[i] - x[0]));
  // |s| 2^(2 lowest) / 2.
  const int p2 = 1 - 2 * lowest;
  r.Num = p2 >= 0 ? s.mag : ShiftLeft(s.mag, unsigned(-p2));
  r.Pow2 = std::max(p2, 0);
  r.Pow10 = 0;
}

// Num * 10^decimals / (2^Pow2 * 10^Pow10) to the nearest whole number, an exact half to the even
// one, as its decimal digits.
std::string RoundedDigits(const Limbs& num, int pow2, int pow10, int decimals) {
  Limbs t = num;
  int down10 = pow10 - decimals;
  if (down10 < 0) {
    t = Mul(t, Pow10Limbs(-down10));
    down10 = 0;
  }
  // q = floor(t / (10^down10 * 2^pow2)); the rest decides the rounding.
  Limbs q = t;
  for (int k = down10; k > 0; k -= 9) DivSmall(q, k >= 9 ? 1000000000u : uint32_t(Pow10U(k)));
  q = ShiftRight(q, unsigned(pow2));
  const Limbs den = ShiftLeft(Pow10Limbs(down10), unsigned(pow2));
  const Limbs rest = Sub(t, Mul(q, den));
  const int c = Compare(ShiftLeft(rest, 1), den);
  if (c > 0 || (c == 0 && !q.empty() && (q[0] & 1))) q = Add(q, Limbs{1});
  return DecimalDigits(q);
}

std::string DigitsText(std::string t, int decimals, int width) {
  if (decimals > 0) {
    if (t.size() <= size_t(decimals)) t.insert(0, size_t(decimals) + 1 - t.size(), '0');
    t.insert(t.size() - size_t(decimals), 1, '.');
  }
  if (t.size() < size_t(width)) t.insert(0, size_t(width) - t.size(), ' ');
  return t;
}

std::string AreaText(const TTajPolEnv& env, const TAreaResult& r) { return AreaValueText(r, 20, AreaDecimals(env)); }

}  // namespace

std::string AreaValueText(const TAreaResult& r, int width, int decimals) {
  if (r.Exact && decimals >= 0 && decimals <= 30) {
    // The value Twice / (2 * 10^Scale) with the given decimals.
    u128 n = 0;
    bool ok = true;
    if (decimals >= r.Scale) {
      const u128 m = Pow10U(decimals - r.Scale);
      ok = !__builtin_mul_overflow(r.Twice, m, &n);
      if (ok) n = decimals > r.Scale ? n / 2 : DivHalfEven(n, 2);
    } else {
      n = DivHalfEven(r.Twice, 2 * Pow10U(r.Scale - decimals));
    }
    if (ok) return DigitsText(DecimalDigits(FromU128(n)), decimals, width);
  }
  if (r.Fraction && decimals >= 0 && decimals <= 60)
    return DigitsText(RoundedDigits(r.Num, r.Pow2, r.Pow10, decimals), decimals, width);
  return RealToText(width, decimals, r.Area);
}

double WholeArea(const TAreaResult& r) {
  // From the area itself, never from its shown text: 3.49999996 shown as 3.5000000 is still 3.
  if (r.Exact) return static_cast<double>(DivHalfEven(r.Twice, 2 * Pow10U(r.Scale)));
  if (r.Fraction) return std::strtod(RoundedDigits(r.Num, r.Pow2, r.Pow10, 0).c_str(), nullptr);
  return RoundHalfEven(r.Area);
}

namespace {
// The fractions of the parts added exactly: each brought to the largest powers of 2 and 10.
void SumFractions(const std::vector<TAreaResult>& parts, TAreaResult& sum) {
  sum.Fraction = std::all_of(parts.begin(), parts.end(), [](const TAreaResult& p) { return p.Fraction; });
  if (!sum.Fraction) return;
  sum.Pow2 = sum.Pow10 = 0;
  for (const TAreaResult& p : parts) {
    sum.Pow2 = std::max(sum.Pow2, p.Pow2);
    sum.Pow10 = std::max(sum.Pow10, p.Pow10);
  }
  Limbs total;
  for (const TAreaResult& p : parts)
    total = Add(total, ShiftLeft(Mul(p.Num, Pow10Limbs(sum.Pow10 - p.Pow10)), unsigned(sum.Pow2 - p.Pow2)));
  sum.Num = std::move(total);
}
}  // namespace

TAreaResult SumAreaResults(const std::vector<TAreaResult>& parts) {
  TAreaResult sum;
  sum.Ok = true;
  sum.Exact = true;
  SumFractions(parts, sum);
  for (const TAreaResult& p : parts) {
    sum.Area += p.Area;
    if (!sum.Exact) continue;
    if (!p.Exact) {
      sum.Exact = false;
      continue;
    }
    // Both to the finer unit, then added.
    u128 a = sum.Twice, b = p.Twice;
    const int scale = std::max(sum.Scale, p.Scale);
    if (__builtin_mul_overflow(a, Pow10U(scale - sum.Scale), &a) ||
        __builtin_mul_overflow(b, Pow10U(scale - p.Scale), &b) || __builtin_add_overflow(a, b, &a)) {
      sum.Exact = false;
      continue;
    }
    sum.Twice = a;
    sum.Scale = scale;
  }
  return sum;
}

TAreaResult ComputeArea(TTajPolEnv& env, const std::string& name, const std::vector<std::string>& points, bool log) {
  TAreaResult r;
  if (points.empty()) return r;
  std::vector<TKoord> pts(points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    if (!env.Koord.FindPointVet(points[i], env.Vetulet, pts[i])) {
      r.Missing = points[i];
      return r;
    }
  }
  // Typed coordinates are decimals of a few places: in integer units of the finest of them the
  // shoelace sum is exact, and so are its half and its whole number. Any other double (a computed
  // point) is taken as it is stored: the area of the doubles themselves, exactly, as a fraction.
  for (const TKoord& p : pts)
    for (double v : {p.Y, p.X})
      if (!(std::fabs(v) < kIntLimit)) {
        r.Unusable = p.Psz;
        return r;
      }
  std::vector<int64_t> units[2];  // Y, X
  std::vector<int> places[2];
  bool typed = true;
  int d = 0;
  for (size_t i = 0; i < pts.size() && typed; ++i)
    for (int k = 0; k < 2 && typed; ++k) {
      int64_t u = 0;
      int pl = 0;
      typed = TypedDecimal(k == 0 ? pts[i].Y : pts[i].X, u, pl);
      units[k].push_back(u);
      places[k].push_back(pl);
      d = std::max(d, pl);
    }
  // All to the finest unit; a value that does not fit leaves the decimal sum.
  for (int k = 0; k < 2 && typed; ++k)
    for (size_t i = 0; i < pts.size() && typed; ++i)
      typed = !__builtin_mul_overflow(units[k][i], int64_t(Pow10U(d - places[k][i])), &units[k][i]);
  i128 twice = 0;
  if (typed && IntegerFanSum(units[0], units[1], twice)) {
    r.Exact = true;
    r.Twice = twice < 0 ? u128(-twice) : u128(twice);
    r.Scale = 2 * d;
    r.Area = static_cast<double>(r.Twice) / (2 * Pow10(r.Scale));
    r.Fraction = true;
    r.Num = FromU128(r.Twice);
    r.Pow2 = 1;
    r.Pow10 = r.Scale;
  } else {
    DyadicArea(pts, r);
    r.Fraction = true;
    // The double beside it, from the fraction's shown digits.
    r.Area = std::strtod(AreaValueText(r, 0, 17).c_str(), nullptr);
  }
  r.Ok = true;
  if (log) {
    TNaplo& l = env.Log;
    const int dec = env.Opt.Maxtiz;
    l.AddTer("");
    l.AddTer(FormatDateTime(NowOf(env)));
    l.AddTer("Területszámítás: " + name);
    l.AddTer(EqualsLine());
    l.AddTer("Psz        Jel          Y          X");
    l.AddTer(DashLine());
    for (const TKoord& p : pts)
      l.AddTer(PadRight(p.Psz, 10) + PadRight(p.Jel, 8) + RealToText(11, dec, p.Y) + RealToText(11, dec, p.X));
    l.AddTer(DashLine());
    l.AddTer(PadRight(" Terület:", 10) + AreaText(env, r) + RealToText(20, 0, WholeArea(r)));
  }
  return r;
}

bool GetShapeCentre(TTajPolEnv& env, const std::vector<std::string>& points, double& y, double& x) {
  double sy = 0, sx = 0;
  int n = 0;
  for (const std::string& psz : points) {
    TKoord p;
    if (!env.Koord.FindPointVet(psz, env.Vetulet, p)) continue;
    sy += p.Y;
    sx += p.X;
    ++n;
  }
  if (n == 0) return false;
  y = sy / n;
  x = sx / n;
  return true;
}

void TAreaShapes::SetFile(std::filesystem::path file) {
  if (file != file_) valid_ = false;
  file_ = std::move(file);
}

bool TAreaShapes::Refresh() {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(file_, ec);
  const auto now = ec ? std::filesystem::file_time_type{} : t;
  if (valid_ && now == time_) return false;
  shapes_.clear();
  names_.clear();
  for (TKvdrEntry& e : ReadKvdr(file_).Areas) {
    if (shapes_.count(e.Name)) continue;
    names_.push_back(e.Name);
    shapes_.emplace(e.Name, std::move(e.Items));
  }
  time_ = now;
  valid_ = true;
  ++parses_;
  return true;
}

const std::vector<std::string>* TAreaShapes::Find(const std::string& name) const {
  auto it = shapes_.find(name);
  return it == shapes_.end() ? nullptr : &it->second;
}

TAreaResult SumAreaResult(TTajPolEnv& env, const TAreaShapes& shapes, const std::vector<std::string>& names) {
  std::vector<TAreaResult> parts;
  for (const std::string& n : names)
    if (const auto* pts = shapes.Find(n))
      if (TAreaResult r = ComputeArea(env, n, *pts, false); r.Ok) parts.push_back(std::move(r));
  return SumAreaResults(parts);
}

double SumAreas(TTajPolEnv& env, const TAreaShapes& shapes, const std::vector<std::string>& names) {
  return SumAreaResult(env, shapes, names).Area;
}

void ComputeAndLogAreas(TTajPolEnv& env, const TAreaShapes& shapes, const std::vector<std::string>& names) {
  struct Done {
    std::string name;
    TAreaResult area;
    double rounded;
  };
  std::vector<Done> done;
  std::string left;
  for (const std::string& n : names) {
    const auto* pts = shapes.Find(n);
    TAreaResult r = pts ? ComputeArea(env, n, *pts, true) : TAreaResult{};
    if (r.Ok) {
      done.push_back({n, r, WholeArea(r)});
      continue;
    }
    left += "\n" + n + ": " +
            (!r.Missing.empty()    ? "a(z) " + r.Missing + " pont nincs a koordinátajegyzékben"
             : !r.Unusable.empty() ? "a(z) " + r.Unusable + " pont koordinátája nem véges vagy túl nagy szám"
                                   : std::string("az alakzatnak nincs pontja"));
  }
  if (done.size() > 1) {
    TNaplo& l = env.Log;
    std::vector<TAreaResult> parts;
    double sumRounded = 0;
    l.AddTer("");
    l.AddTer(FormatDateTime(NowOf(env)));
    l.AddTer("Terület összesítés:");
    l.AddTer(EqualsLine());
    l.AddTer("Azonosító         Terület        Kerekített terület");
    l.AddTer(DashLine());
    for (const Done& d : done) {
      l.AddTer(PadRight(d.name, 10) + AreaText(env, d.area) + RealToText(20, 0, d.rounded));
      parts.push_back(d.area);
      sumRounded += d.rounded;
    }
    l.AddTer(DashLine());
    l.AddTer(PadRight(" Összesen:", 10) + AreaText(env, SumAreaResults(parts)) + RealToText(20, 0, sumRounded));
  }
  if (!left.empty()) MsgError("Ezek az alakzatok kimaradtak a számításból:" + left);
}

}  // namespace kv
