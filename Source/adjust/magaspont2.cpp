/*
 * Derives the plane positions of two stations from a high point that both have sighted.
 * HighPointCandidates and HighPointStations supply the choices, and DeriveHighPoint builds a small
 * network in which the high point and the other known targets are fixed and the two stations are
 * adjusted. The network goes to the engine through a temporary file, and the result is logged and
 * stored by the helpers of kiegy2.cpp. The TJkvIndex passed in must belong to the same record,
 * because its results are used as indexes into that record.
 */
#include "adjust/magaspont2.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

#include "adjust/kiegy2.h"
#include "common/datetime.h"
#include "common/uiport.h"
#include "core/jkvindex.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"
#include "core/vetulet.h"
#include "kvmx/kvmx_utils.h"

namespace kv {

// Keeps the order of the record. The size test counts observations, not stations, so two sightings
// from one station also qualify; DeriveHighPoint makes the check for two different stations.
std::vector<std::string> HighPointCandidates(const TJkv& rec, const TJkvIndex& idx) {
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (int32_t j = 1; j <= rec.MpCount; ++j) {
    const TJkvMp& m = rec.Mp[j];
    if (m.Apt == 0 || idx.OfTarget(m.Psz).size() < 2) continue;
    if (seen.insert(m.Psz).second) out.push_back(m.Psz);
  }
  return out;
}

// Returns station indexes, sorted and without repeats. Stations set up twice on the same point
// have different indexes and both stay in the list.
std::vector<int32_t> HighPointStations(const TJkv& rec, const TJkvIndex& idx, const std::string& hp) {
  std::vector<int32_t> out;
  for (int32_t j : idx.OfTarget(hp)) {
    const int32_t a = rec.Mp[j].Ap;
    if (a >= 1 && a <= rec.ApCount) out.push_back(a);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

bool DeriveHighPoint(TTajPolEnv& env, const TJkvIndex& idx, const std::string& hp, int offered, int32_t st1,
                     int32_t st2, TKoords* stored) {
  const TJkv& rec = env.Jkv;
  if (offered < 2 || st1 < 1 || st1 > rec.ApCount || st2 < 1 || st2 > rec.ApCount) {
    MsgError("Legalább két levezett pont kell!");
    return false;
  }
  // Compares the numbers, not the indexes, since two setups may stand on the same point.
  if (rec.Ap[st1].Psz == rec.Ap[st2].Psz) {
    MsgError("A két levezetett pont nem lehet azonos!");
    return false;
  }
  // Without coordinates the high point would hold the network with another point's position.
  TKoord hpK;
  if (!env.Koord.FindPointVet(hp, env.Vetulet, hpK)) {
    MsgError("A magaspontnak nincs koordinátája");
    return false;
  }
  TGkf net;
  clearnetwork(net);
  net.title = kMagaspontTitle;
  TKoord k;
  // A station with coordinates is entered as a preliminary point with upper-case "XY", one without
  // them as a new point with "xy".
  for (int32_t st : {st1, st2}) {
    TGkfPoint p;
    p.id = CutChars(rec.Ap[st].Psz, 20);
    p.HasZ = false;
    if (env.Koord.FindPointVet(rec.Ap[st].Psz, env.Vetulet, k)) {
      p.x = k.X;
      p.y = k.Y;
      p.adj = "XY";
    } else {
      p.adj = "xy";
      p.HasXY = false;  // the engine places it from the observations
    }
    addpoint(net, p);
  }
  auto fixed = [&](const std::string& psz, const TKoord& c) {
    TGkfPoint p;
    p.id = CutChars(psz, 20);
    p.x = c.X;
    p.y = c.Y;
    p.HasZ = false;
    p.fix = "xy";
    addpoint(net, p);
  };
  fixed(hp, hpK);
  std::deque<std::string> work = {hp};
  std::unordered_set<std::string> listed = {hp};
  const double my = env.Koord.GetMeanY(env.Vetulet), mx = env.Koord.GetMeanX(env.Vetulet),
               mz = env.Koord.GetMeanZ(env.Vetulet);
  // Adds one station with its observations and collects its targets in work. Targets without
  // coordinates are left out, and a sighting of the station itself is skipped rather than reported
  // as an error.
  auto station = [&](int32_t st, const std::string& other) {
    const std::string& psz = rec.Ap[st].Psz;
    work.push_front(psz);
    listed.insert(psz);
    addstation(net, {st, CutChars(psz, 20), 0});
    for (int32_t j : idx.OfStation(st)) {
      const TJkvMp& m = rec.Mp[j];
      if (m.Apt == 0 || m.Psz == psz || !env.Koord.FindPointVet(m.Psz, env.Vetulet, k)) continue;
      // The other station must not enter work, or it would later be fixed although it is to be
      // adjusted. The insert into listed keeps a target seen from both stations from being
      // collected twice.
      if (m.Psz != other && listed.insert(m.Psz).second) work.push_back(m.Psz);
      const std::string to = CutChars(m.Psz, 20);
      if (m.L != kJkvNoValue) adddirection(net, {to, m.L, st});
      if (m.T > 0) {  // without a zenith angle the distance was measured horizontal
        char mark = ' ';
        adddistance(net, {to, ReduceDistance(env.Opt, static_cast<uint8_t>(env.Vetulet), mark, mz, m.T, m.Z, my, mx), st});
      }
    }
  };
  station(st1, rec.Ap[st2].Psz);
  station(st2, rec.Ap[st1].Psz);
  // Each call of station pushed its own number to the front, so slots 0 and 1 hold the two
  // stations. Starting at 2 leaves them adjustable.
  for (size_t i = 2; i < work.size(); ++i)
    if (env.Koord.FindPointVet(work[i], env.Vetulet, k)) fixed(work[i], k);
  net.update_constrained = 1;
  net.tol_abs = 50000.0;
  TGkfAdjustResult res;
  tcoordinates coords;
  tobservations obs;
  {
    // Owns both files of the run, the saved network and the engine's work file, and removes them
    // on each way out of this block.
    TRunTempFiles temp;
    try {
      const std::string file = temp.New();
      std::string err;
      if (!savetofile(net, file, &err)) {
        MsgError(err);
        return false;
      }
      adjustnetwork(file, PointAdjustOptions(temp), res, coords, obs);
    } catch (const std::exception& e) {  // no temporary file could be made
      MsgError(e.what());
      return false;
    }
  }
  // Success is judged by the result itself: both stations must have come back as adjusted points.
  if (coords.points[2].size() != 2) {
    MsgError(
        "Nem sikerült kiegyenlíteni a hálózatot. A koordináta jegyzékben adja meg a levezetett pontok előzetes "
        "koordinátáit!");
    return false;
  }
  if (!TakeAdjustedCoords(coords)) return false;
  TKoords points;
  const double now = env.Now ? env.Now() : Now();
  for (const tpoint& t : coords.points[2]) {
    if (t.id.empty()) continue;
    // The adjustment is plane, so the height is passed as 0 and the list is updated with dimension
    // 2 below.
    points.push_back(AdjustedKoord(t, 0, env.Vetulet, now, 9, idx.Code(t.id)));
  }
  TGkfReportOptions ro;
  ro.title = net.title;
  ro.dimension = 2;
  ro.characteristics = ro.coordinates = ro.orientations = ro.observations = true;
  ro.ellipses = false;
  std::vector<std::string> lines;
  getreport(res, coords, obs, ro, net, lines);
  LogAdjustReport(env.Log, env.Opt, lines, true);
  env.Koord.ApplyPointList(points, 2, env.Opt, env.Vetulet);
  // Written on success only; after a false return the caller's list is as it was.
  if (stored) *stored = points;
  return true;
}

}  // namespace kv
