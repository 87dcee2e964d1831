// A traverse job for the tests: five points, every leg measured from both ends, the oriented
// directions stored at the two ends; errors can be put on one angle and one leg.
#pragma once

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "calc/sokszog.h"
#include "common/uiport.h"
#include "core/hibahatar.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"

namespace svtest {

using kv::kJkvNoValue;

inline double Bearing(const kv::TKoord& a, const kv::TKoord& b) {
  double t = std::atan2(b.Y - a.Y, b.X - a.X) * 180 / std::numbers::pi;
  return t < 0 ? t + 360 : t;
}

inline kv::TKoord P(const std::string& psz, double y, double x) {
  kv::TKoord p;
  p.Psz = psz;
  p.Y = y;
  p.X = x;
  p.Apt = 1;
  return p;
}

// A traverse measured at every point: both neighbours sighted (zenith 90, no reduction), every leg
// measured from both ends, the oriented directions stored at the two ends.
struct Trav {
  kv::TJkv jkv;
  kv::TKoordList koord;
  kv::TOptions opt;
  kv::THibahatar limits;
  kv::TNaplo log;
  int saves = 0;
  kv::TTajPolEnv env{jkv, koord, opt, limits, log, 0, [this] { ++saves; }, [] { return 46000.5; },
                     [] { return 46000.0; }};
  kv::ScriptedUiPort port;
  kv::UiPortScope scope{port};
  std::vector<kv::TKoord> truth{P("P0", 1000, 1000), P("P1", 1250, 1180), P("P2", 1510, 1120),
                                P("P3", 1700, 1350), P("P4", 1980, 1400)};

  Trav() {
    opt.PointStoreAsk = false;
    opt.Maxtiz = 3;
    opt.Maxang = 0;
    opt.DoTszVet = false;
    koord.Append(truth.front());
    koord.Append(truth.back());
  }
  int Obs(int st, const std::string& psz, double l, double t, double tir = kJkvNoValue) {
    int j = ++jkv.MpCount;
    kv::TJkvMp& m = jkv.Mp[j];
    m.Ap = st;
    m.Psz = psz;
    m.Apt = 1;
    m.L = l;
    m.Z = 90;
    m.T = t;
    m.Tir = tir;
    return j;
  }
  // angleErr seconds on the forward direction at point angleAt; legErr metres on leg legFrom.
  void Measure(int angleAt = -1, double angleErr = 0, int legFrom = -1, double legErr = 0) {
    const int n = static_cast<int>(truth.size()) - 1;
    for (int i = 0; i <= n; ++i) {
      int st = ++jkv.ApCount;
      jkv.Ap[st].Id = st;
      jkv.Ap[st].Psz = truth[i].Psz;
      jkv.Ap[st].Zk = kJkvNoValue;
      const double zk = 17.25 + 11 * i;  // the instrument's own zero
      for (int k : {i - 1, i + 1}) {
        if (k < 0 || k > n) continue;
        double b = Bearing(truth[i], truth[k]);
        double l = b - zk + (k == i + 1 && i == angleAt ? angleErr / 3600 : 0);
        if (l < 0) l += 360;
        double t = std::hypot(truth[k].Y - truth[i].Y, truth[k].X - truth[i].X);
        if (std::min(i, k) == legFrom) t += legErr;
        const bool end = (i == 0 && k == 1) || (i == n && k == n - 1);
        Obs(st, truth[k].Psz, l, t, end ? b : kJkvNoValue);
      }
    }
  }
  kv::TSokszogSzamitas Sv(int32_t kind, int32_t order = 320) {
    kv::TSokszogSzamitas s(env);
    s.Tipus = kind;
    s.Rend = order;
    for (const auto& p : truth) s.AppendPoint(p.Psz);
    return s;
  }
};

}  // namespace svtest
