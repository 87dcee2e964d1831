/*
 * Finds the stations whose number has no coordinates in the list, collects their observations to
 * known points, and places one such station by least squares. A station index from FreeStations
 * goes to FreeStationRows, whose rows carry an Included flag and come back to AdjustFreeStation.
 * In a row the texts only say whether a direction or distance exists. The numbers sent to the
 * engine are read again from env.Jkv through Mp, so the record must not change between the two
 * calls.
 */
#include "adjust/szabadap2.h"

#include <cstdio>

#include "adjust/kiegy2.h"
#include "common/angutils.h"
#include "common/datetime.h"
#include "common/fileutils.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/mjkquery.h"
#include "core/naplo.h"
#include "core/options.h"
#include "core/vetulet.h"
#include "kvmx/kvmx_utils.h"

namespace kv {

std::vector<int32_t> FreeStations(TTajPolEnv& env) {
  std::vector<int32_t> out;
  TKoord p;
  for (int32_t i = 1; i <= env.Jkv.ApCount; ++i)
    if (!env.Koord.FindPointVet(env.Jkv.Ap[i].Psz, env.Vetulet, p)) out.push_back(i);
  return out;
}

std::vector<TSzabadAp2Row> FreeStationRows(TTajPolEnv& env, int32_t s) {
  std::vector<TSzabadAp2Row> rows;
  TKoord p;
  for (int32_t j = 1; j <= env.Jkv.MpCount; ++j) {
    const TJkvMp& m = env.Jkv.Mp[j];
    if (m.Ap != s || m.Apt == 0 || !env.Koord.FindPointVet(m.Psz, env.Vetulet, p)) continue;
    TSzabadAp2Row r;
    r.Mp = j;
    r.Psz = m.Psz;
    if (m.L != kJkvNoValue) r.Irany = FormatAngleDms(env.Opt.Maxang, m.L);
    // a distance without a zenith angle was measured horizontal: it goes in as it stands
    if (m.T > 0) {
      char buf[32];
      // Fifteen significant digits print a typed 123.456 as it was, without binary noise behind
      // it.
      std::snprintf(buf, sizeof buf, "%.15g", m.T);
      r.Tav = buf;
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

int CountObservations(const std::vector<TSzabadAp2Row>& rows) {
  int d = 0, n = 0;
  for (const TSzabadAp2Row& r : rows) {
    if (!r.Included) continue;
    d += !r.Irany.empty();
    n += !r.Tav.empty();
  }
  // The directions together lose one, because the station's unknown orientation uses it up: three
  // directions and one distance count as 3 - 1 + 1 = 3.
  return d > 0 ? d - 1 + n : n;
}

std::string FreeStationStatus(const std::vector<TSzabadAp2Row>& rows) {
  // Two observations are needed for the unknown Y and X, so the three of that example leave 1.
  // With nothing included the text shows -2.
  return "Fölös mérések száma: " + std::to_string(CountObservations(rows) - 2);
}

bool AdjustFreeStation(TTajPolEnv& env, int32_t s, const std::vector<TSzabadAp2Row>& rows, TKoord* stored) {
  // Exactly two are accepted: the point is then determined without any check on it.
  if (s < 1 || s > env.Jkv.ApCount || CountObservations(rows) < 2) {
    MsgErrorCaption("Nincs elég mérés az álláspont számításához!", "Szabad álláspont számítás");
    return false;
  }
  TGkf net;
  clearnetwork(net);
  net.title = kSzabadAp2Title;
  net.sigma_apr = 10.0;
  net.conf_pr = 0.95;
  net.tol_abs = 100.0;
  net.dist_stdev = 5.0;
  net.dir_stdev = net.angle_stdev = net.zangle_stdev = 10.0;
  net.sigma_act = "apriori";
  net.angle_unit = 360;
  TKoord p;
  for (const TSzabadAp2Row& r : rows) {
    if (!r.Included || !env.Koord.FindPointVet(r.Psz, env.Vetulet, p)) continue;
    TGkfPoint g;
    // The same cut to 20 characters is applied to the targets below; the ids must agree or the
    // observations would refer to points the network lacks.
    g.id = CutChars(r.Psz, 20);
    g.x = p.X;
    g.y = p.Y;
    g.fix = "xy";
    addpoint(net, g);
  }
  const TJkvAp& ap = env.Jkv.Ap[s];
  TGkfPoint st;
  st.id = CutChars(ap.Psz, 20);
  st.adj = "xy";
  st.HasXY = st.HasZ = false;  // the engine places the free station from its observations
  addpoint(net, st);
  addstation(net, {s, st.id, 0});
  const double my = env.Koord.GetMeanY(env.Vetulet), mx = env.Koord.GetMeanX(env.Vetulet),
               mz = env.Koord.GetMeanZ(env.Vetulet);
  for (const TSzabadAp2Row& r : rows) {
    // Mp comes from the caller's row, so it is checked before it indexes the record.
    if (!r.Included || r.Mp < 1 || r.Mp > env.Jkv.MpCount) continue;
    const TJkvMp& m = env.Jkv.Mp[r.Mp];
    const std::string to = CutChars(r.Psz, 20);
    if (!r.Irany.empty()) adddirection(net, {to, m.L, s});
    if (!r.Tav.empty()) {
      char mark = ' ';
      adddistance(net, {to, ReduceDistance(env.Opt, static_cast<uint8_t>(env.Vetulet), mark, mz, m.T, m.Z, my, mx), s});
    }
  }
  TGkfAdjustResult res;
  tcoordinates coords;
  tobservations obs;
  if (!RunPointAdjustment(net, res, coords, obs)) return false;
  const double now = env.Now ? env.Now() : Now();
  for (const tpoint& t : coords.points[2]) {
    if (t.id.empty()) continue;
    std::string jel;
    GetJkvPointCode(t.id, jel, env.Jkv);
    // a plane adjustment gives no height
    const TKoord k = AdjustedKoord(t, 0, env.Vetulet, now, 8, std::move(jel));
    env.Koord.AddOrMergePoint(k, env.Opt, env.Vetulet);
    // The caller gets the same record as the list; on a failure stored is not touched.
    if (stored) *stored = k;
  }
  TGkfReportOptions ro;
  ro.title = net.title;
  ro.dimension = 2;
  ro.characteristics = false;
  ro.coordinates = ro.orientations = ro.observations = true;
  ro.ellipses = false;
  std::vector<std::string> lines;
  getreport(res, coords, obs, ro, net, lines);
  LogAdjustReport(env.Log, env.Opt, lines, false);
  return true;
}

}  // namespace kv
