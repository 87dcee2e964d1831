// Small helpers the point computations share: the report's number and angle texts, the clocks of
// the environment and the point look-up in the workspace's projection.
#pragma once

#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <string>

#include "calc/tajpol.h"
#include "common/angutils.h"
#include "common/datetime.h"
#include "common/kvmx_types.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "core/kvkj.h"
#include "core/options.h"

namespace kv::calc {

inline bool NoValue(double v) { return v == kJkvNoValue; }

// Coordinates and distances with the Maxtiz decimals, angles with Maxang decimals of seconds.
inline std::string Fix(const TTajPolEnv& env, double v) { return RealToText(0, env.Opt.Maxtiz, v); }
inline std::string Ang(const TTajPolEnv& env, double v) { return FormatAngleDms(env.Opt.Maxang, v); }

// An angle in degrees brought into [0, 360).
inline double Norm360(double deg) {
  double r = std::fmod(deg, 360.0);
  if (r < 0) r += 360.0;
  if (r >= 360.0) r -= 360.0;
  return r;
}

inline double NowOf(const TTajPolEnv& env) { return env.Now ? env.Now() : Now(); }
inline double TodayOf(const TTajPolEnv& env) { return env.Today ? env.Today() : Today(); }

inline bool Find(const TTajPolEnv& env, const std::string& psz, TKoord& p) {
  return env.Koord.FindPointVet(psz, env.Vetulet, p);
}

inline void SaveList(TTajPolEnv& env) {
  if (env.SaveKoord) env.SaveKoord();
}

// printf's "%-ws" and "%ws" counted in characters rather than bytes (longer texts stay whole).
inline std::string LeftIn(const std::string& s, size_t w) {
  const size_t n = Utf8Length(s);
  return n >= w ? s : s + std::string(w - n, ' ');
}
inline std::string RightIn(const std::string& s, size_t w) {
  const size_t n = Utf8Length(s);
  return n >= w ? s : std::string(w - n, ' ') + s;
}
// printf's "%w.df" of a number.
inline std::string NumIn(double v, int w, int d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%*.*f", w, d, v);
  return buf;
}

// A line whose ends lie closer than kMinLineLength has no length. (A position that is no number
// is left to the finiteness checks.)
inline bool NoLength(const TKoord& a, const TKoord& b) { return std::hypot(b.Y - a.Y, b.X - a.X) < kMinLineLength; }

// "A(z) %s pont koordinátája nincs tárolva"
inline std::string NotStoredText(const std::string& psz) {
  return "A(z) " + psz + " pont koordinátája nincs tárolva";
}

// A position no number can hold (NaN or infinite) is never stored nor shown: "1e308" reads as a
// number, and a distance or an abscissa of that size overflows the computation.
inline bool FinitePos(const TKoord& p) { return std::isfinite(p.Y) && std::isfinite(p.X) && std::isfinite(p.Z); }
inline bool FiniteValues(std::initializer_list<double> v) {
  for (double d : v)
    if (!std::isfinite(d)) return false;
  return true;
}
inline std::string NonFiniteResultText(const std::string& psz) {
  return "A(z) " + psz +
         " pont számított koordinátája nem véges szám (NaN vagy végtelen): a megadott adatokkal nem számítható, "
         "nincs tárolva";
}
inline std::string NonFiniteInputText(const std::string& psz) {
  return "A(z) " + psz + " pont koordinátája nem véges szám (NaN vagy végtelen), nem számítható vele";
}
// Where a computation takes its point: true when it is finite, else the refusal is shown.
inline bool TakeResult(const TKoord& p) {
  if (FinitePos(p)) return true;
  MsgError(NonFiniteResultText(p.Psz));
  return false;
}
// A given point taken from the list: true when it is finite, else the refusal is shown.
inline bool TakeInput(const TKoord& p) {
  if (FinitePos(p)) return true;
  MsgError(NonFiniteInputText(p.Psz));
  return false;
}

// The given points a computation takes from its stores, in one call: true when every position is
// finite, else the first that is not is refused by name (TakeInput).
inline bool TakeInputs(std::initializer_list<const TKoord*> points) {
  for (const TKoord* p : points)
    if (!TakeInput(*p)) return false;
  return true;
}
// An observation's value that holds a number: neither the no-value marker nor NaN or infinite.
inline bool HasNumber(double v) { return !NoValue(v) && std::isfinite(v); }

}  // namespace kv::calc
