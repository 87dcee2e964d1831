#include "calc/terulet.h"

#include <algorithm>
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

double RoundedArea(double area, int decimals) {
  if (!std::isfinite(area)) return area;
  return RoundHalfEven(std::strtod(RealToText(0, decimals, area).c_str(), nullptr));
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

// The fewest decimals (up to nine) whose text reads back as v; -1 when it has more.
int TypedDecimals(double v) {
  double scale = 1;
  for (int d = 0; d <= kMaxDecimals; ++d, scale *= 10) {
    const double s = v * scale;
    if (!(std::fabs(s) < kIntLimit)) return -1;
    if (std::nearbyint(s) / scale == v) return d;
  }
  return -1;
}

// q / den rounded to the nearest integer, an exact half to the even neighbour.
u128 DivHalfEven(u128 q, u128 den) {
  u128 n = q / den;
  const u128 r = q % den;
  if (r > den - r || (r == den - r && (n & 1))) ++n;
  return n;
}

// Twice the fan sum in integer units of 10^-d metres; false when it does not fit.
bool IntegerFanSum(const std::vector<TKoord>& pts, int d, i128& sum) {
  const double scale = Pow10(d);
  std::vector<int64_t> y(pts.size()), x(pts.size());
  for (size_t i = 0; i < pts.size(); ++i) {
    y[i] = static_cast<int64_t>(std::nearbyint(pts[i].Y * scale));
    x[i] = static_cast<int64_t>(std::nearbyint(pts[i].X * scale));
  }
  sum = 0;
  for (size_t i = 1; i < pts.size(); ++i) {
    i128 a, b;
    if (__builtin_mul_overflow(i128(y[i] - y[0]), i128(x[i - 1] - x[0]), &a) ||
        __builtin_mul_overflow(i128(y[i - 1] - y[0]), i128(x[i] - x[0]), &b) || __builtin_sub_overflow(a, b, &a) ||
        __builtin_add_overflow(sum, a, &sum))
      return false;
  }
  return true;
}

std::string DigitsText(u128 n, int decimals, int width) {
  std::string t;
  do {
    t.insert(t.begin(), char('0' + int(n % 10)));
    n /= 10;
  } while (n != 0);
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
    if (ok) return DigitsText(n, decimals, width);
  }
  return RealToText(width, decimals, r.Area);
}

double WholeArea(const TAreaResult& r, int decimals) {
  if (r.Exact) return static_cast<double>(DivHalfEven(r.Twice, 2 * Pow10U(r.Scale)));
  return RoundedArea(r.Area, decimals);
}

TAreaResult SumAreaResults(const std::vector<TAreaResult>& parts) {
  TAreaResult sum;
  sum.Ok = true;
  sum.Exact = true;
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
  // shoelace sum is exact, and so are its half and its whole number. Coordinates with more
  // places (computed points) are taken to the nanometre, fewer places where they are large.
  int d = 0;
  bool typed = true;
  double largest = 0;
  for (const TKoord& p : pts) {
    for (double v : {p.Y, p.X}) {
      if (!(std::fabs(v) < kIntLimit)) {
        r.Unusable = p.Psz;
        return r;
      }
      largest = std::max(largest, std::fabs(v));
      const int t = TypedDecimals(v);
      if (t < 0) typed = false;
      else d = std::max(d, t);
    }
  }
  if (!typed) {
    d = kMaxDecimals;
    while (d > 0 && !(largest * Pow10(d) < kIntLimit)) --d;
  }
  i128 twice;
  if (IntegerFanSum(pts, d, twice)) {
    r.Exact = true;
    r.Twice = twice < 0 ? u128(-twice) : u128(twice);
    r.Scale = 2 * d;
    r.Area = static_cast<double>(r.Twice) / (2 * Pow10(r.Scale));
  } else {
    const double y0 = pts[0].Y, x0 = pts[0].X;
    double s = 0;
    for (size_t i = 1; i < pts.size(); ++i)
      s += (pts[i].Y - y0) * (pts[i - 1].X - x0) - (pts[i - 1].Y - y0) * (pts[i].X - x0);
    r.Area = std::fabs(s) / 2;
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
    l.AddTer(PadRight(" Terület:", 10) + AreaText(env, r) + RealToText(20, 0, WholeArea(r, AreaDecimals(env))));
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

double SumAreas(TTajPolEnv& env, const TAreaShapes& shapes, const std::vector<std::string>& names) {
  double sum = 0;
  for (const std::string& n : names)
    if (const auto* pts = shapes.Find(n))
      if (TAreaResult r = ComputeArea(env, n, *pts, false); r.Ok) sum += r.Area;
  return sum;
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
      done.push_back({n, r, WholeArea(r, AreaDecimals(env))});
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
