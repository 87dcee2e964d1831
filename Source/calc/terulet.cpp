#include "calc/terulet.h"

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
std::string AreaText(const TTajPolEnv& env, double v) { return RealToText(20, AreaDecimals(env), v); }
double Rounded(const TTajPolEnv& env, double v) { return RoundedArea(v, AreaDecimals(env)); }

}  // namespace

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
  const double y0 = pts[0].Y, x0 = pts[0].X;
  double s = 0;
  for (size_t i = 1; i < pts.size(); ++i)
    s += (pts[i].Y - y0) * (pts[i - 1].X - x0) - (pts[i - 1].Y - y0) * (pts[i].X - x0);
  r.Ok = true;
  r.Area = std::fabs(s) / 2;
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
    l.AddTer(PadRight(" Terület:", 10) + AreaText(env, r.Area) + RealToText(20, 0, Rounded(env, r.Area)));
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
    double area, rounded;
  };
  std::vector<Done> done;
  std::string left;
  for (const std::string& n : names) {
    const auto* pts = shapes.Find(n);
    TAreaResult r = pts ? ComputeArea(env, n, *pts, true) : TAreaResult{};
    if (r.Ok) {
      done.push_back({n, r.Area, Rounded(env, r.Area)});
      continue;
    }
    left += "\n" + n + ": " + (!r.Missing.empty() ? "a(z) " + r.Missing + " pont nincs a koordinátajegyzékben"
                                                  : std::string("az alakzatnak nincs pontja"));
  }
  if (done.size() > 1) {
    TNaplo& l = env.Log;
    double sum = 0, sumRounded = 0;
    l.AddTer("");
    l.AddTer(FormatDateTime(NowOf(env)));
    l.AddTer("Terület összesítés:");
    l.AddTer(EqualsLine());
    l.AddTer("Azonosító         Terület        Kerekített terület");
    l.AddTer(DashLine());
    for (const Done& d : done) {
      l.AddTer(PadRight(d.name, 10) + AreaText(env, d.area) + RealToText(20, 0, d.rounded));
      sum += d.area;
      sumRounded += d.rounded;
    }
    l.AddTer(DashLine());
    l.AddTer(PadRight(" Összesen:", 10) + AreaText(env, sum) + RealToText(20, 0, sumRounded));
  }
  if (!left.empty()) MsgError("Ezek az alakzatok kimaradtak a számításból:" + left);
}

}  // namespace kv
