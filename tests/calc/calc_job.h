// The job the computation tests build by hand: a record, a coordinate list, settings and a log
// of its own, with the fixed clocks of the report headers.
#pragma once

#include <cmath>
#include <numbers>
#include <string>

#include "calc/tajpol.h"
#include "common/uiport.h"
#include "core/hibahatar.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"

namespace calctest {

using kv::kJkvNoValue;

inline double Dms(double d, double m, double s) { return d + m / 60 + s / 3600; }
inline double BearingDeg(double ay, double ax, double by, double bx) {
  double b = std::atan2(by - ay, bx - ax) * 180 / std::numbers::pi;
  return b < 0 ? b + 360 : b;
}

struct Job {
  kv::TJkv jkv;
  kv::TKoordList koord;
  kv::TOptions opt;
  kv::THibahatar limits;
  kv::TNaplo log;
  int saves = 0;
  kv::TTajPolEnv env{jkv, koord, opt, limits, log, 0, [this] { ++saves; }, [] { return 38426.5; },
                     [] { return 38426.0; }};
  kv::ScriptedUiPort port;
  kv::UiPortScope scope{port};

  Job() {
    opt.PointStoreAsk = false;
    opt.Maxtiz = 3;
    opt.Maxang = 0;
    opt.SulyTav = true;
    opt.UjHalozat = true;
    opt.CalcRptZ = true;
  }
  void Point(const std::string& psz, double y, double x, double z = 0, const std::string& jel = "") {
    kv::TKoord p;
    p.Psz = psz;
    p.Y = y;
    p.X = x;
    p.Z = z;
    p.Jel = jel;
    p.Apt = 1;
    koord.Append(p);
  }
  int Station(const std::string& psz, double h = 0, const std::string& jel = "", const std::string& mjk = "") {
    int i = ++jkv.ApCount;
    jkv.Ap[i].Id = i;
    jkv.Ap[i].Psz = psz;
    jkv.Ap[i].Jel = jel;
    jkv.Ap[i].H = h;
    jkv.Ap[i].Mjk = mjk;
    jkv.Ap[i].Zk = kJkvNoValue;
    return i;
  }
  int Obs(int st, const std::string& psz, double l, double z = 90, double t = 0, uint8_t apt = 1, double jm = 0,
          const std::string& jel = "") {
    int j = ++jkv.MpCount;
    kv::TJkvMp& m = jkv.Mp[j];
    m.Ap = st;
    m.Psz = psz;
    m.Jel = jel;
    m.Apt = apt;
    m.L = l;
    m.Z = z;
    m.T = t;
    m.Jm = jm;
    return j;
  }
  // Observation of a target at (y, x, zt) from (sy, sx, sz) with instrument height h and
  // orientation zk: direction, zenith and slope distance as the instrument would give them.
  int Sight(int st, const std::string& psz, double sy, double sx, double sz, double h, double zk, double y,
            double x, double zt, double jm, uint8_t apt) {
    double d = std::hypot(y - sy, x - sx);
    double dz = zt + jm - (sz + h);
    double l = BearingDeg(sy, sx, y, x) - zk;
    if (l < 0) l += 360;
    double zen = std::atan2(d, dz) * 180 / std::numbers::pi;
    return Obs(st, psz, l, zen, std::hypot(d, dz), apt, jm);
  }
};


}  // namespace calctest
