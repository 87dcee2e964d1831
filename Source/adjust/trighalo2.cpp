/*
 * Adjusts the heights of a network of trigonometric height sections by least squares and stores
 * the results in the coordinate list. Sections come from the record or from a saved traverse;
 * their end points, sorted, become the network's points. The adjustment checks the input first,
 * then builds a network of fixed and unknown heights with one observation per measured difference,
 * runs it, logs the report and writes the heights back. Checks and a failed run return before
 * anything is logged or stored, though the caller's list of fixed points has been rebuilt by then.
 */
#include "adjust/trighalo2.h"

#include <algorithm>
#include <unordered_set>

#include "adjust/kiegy2.h"
#include "common/datetime.h"
#include "common/uiport.h"
#include "core/jkvindex.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"
#include "kvmx/kvmx_utils.h"

namespace kv {

int AssembleNetworkSections(TTajPolEnv& env, THalo& halo) { return AssembleSections(env, halo, true); }

THalo NetworkSectionsFromPoints(TTajPolEnv& env, const std::vector<std::string>& points, int type) {
  THalo halo = SectionsFromPoints(env, points, type);
  for (THaloSzakasz& s : halo) s.Dm = HaloDiscrepancy(s);
  return halo;
}

std::vector<std::string> NetworkPoints(const THalo& halo) {
  std::vector<std::string> pts = LinePoints(halo);
  std::sort(pts.begin(), pts.end());
  return pts;
}

bool AdjustHeightNetwork(TTajPolEnv& env, const THalo& halo, std::vector<std::string>& fixed, TTrigHaloResult* out,
                         bool* showPoints) {
  if (showPoints) *showPoints = false;
  const std::vector<std::string> pts = NetworkPoints(halo);
  {
    // The names are copied before the list is cleared, then refilled in network order. Duplicates
    // and names outside the network drop out, so with points A, B, C a list of B, B, X becomes B.
    // The size comparison below relies on this.
    const std::unordered_set<std::string> marked(fixed.begin(), fixed.end());
    fixed.clear();
    for (const std::string& p : pts)
      if (marked.count(p)) fixed.push_back(p);
  }
  auto refuse = [&](const std::string& m, bool points) {
    MsgError(m);
    if (showPoints) *showPoints = points;
    return false;
  };
  if (halo.empty()) return refuse("Nincs mit számítani", false);
  if (fixed.empty()) return refuse("Nem jelölt ki adott magasságú pontokat", true);
  if (fixed.size() == pts.size()) return refuse("Minden pont adott magasságú", true);
  const std::unordered_set<std::string> isFixed(fixed.begin(), fixed.end());
  TKoord k;
  // A given height the list does not hold would hold the network at 0.
  for (const std::string& p : fixed)
    if (!env.Koord.FindPointVet(p, env.Vetulet, k))
      return refuse("A(z) " + p + " adott magasságú pont nincs a koordinátajegyzékben", true);
  // A section without any measured difference may have length 0, as it adds no observation. The
  // negated test also catches a length that is not a number.
  for (const THaloSzakasz& s : halo)
    if ((s.Dmo != kJkvNoValue || s.Dmv != kJkvNoValue) && !(s.T > 0))
      return refuse("A(z) " + s.P1 + " - " + s.P2 + " szakasz hossza 0, a súlya nem számítható", false);
  TGkf net;
  clearnetwork(net);
  net.title = kTrigHaloTitle;
  for (const std::string& p : pts) {
    TGkfPoint g;
    // A given point counts as having a height even at 0; for an unknown point 0 means none.
    g.id = CutChars(p, 20);
    // heights straight from the list, never parsed back from a rounded text
    g.HasZ = env.Koord.FindPointVet(p, env.Vetulet, k) && (isFixed.count(p) || k.Z != 0);
    g.z = g.HasZ ? k.Z : 0;
    if (isFixed.count(p))
      g.fix = "z";
    else
      g.adj = "z";
    addpoint(net, g);
  }
  for (const THaloSzakasz& s : halo) {
    // Each direction is its own observation with its own sign: 1.52 forth and -1.50 back both put
    // P2 above P1.
    if (s.Dmo != kJkvNoValue) addhdiff(net, {CutChars(s.P1, 20), CutChars(s.P2, 20), s.Dmo, s.T, 0});
    if (s.Dmv != kJkvNoValue) addhdiff(net, {CutChars(s.P2, 20), CutChars(s.P1, 20), s.Dmv, s.T, 0});
  }
  TGkfAdjustResult res;
  tcoordinates coords;
  tobservations obs;
  if (!RunPointAdjustment(net, res, coords, obs)) return false;
  TTrigHaloResult r;
  const TJkvIndex idx(env.Jkv);
  // Read once, so that every stored point carries the same time.
  const double now = env.Now ? env.Now() : Now();
  for (const tpoint& t : coords.points[2]) {
    if (t.id.empty()) continue;
    if (!env.Koord.FindPointVet(t.id, env.Vetulet, k)) {
      r.NotStored.push_back(t.id);
      continue;
    }
    const TKoord p = AdjustedKoord(t, t.z, env.Vetulet, now, 9, idx.Code(t.id));
    r.Stored.push_back(p);
  }
  TGkfReportOptions ro;
  ro.title = net.title;
  ro.dimension = 1;
  ro.characteristics = ro.coordinates = ro.observations = true;
  ro.orientations = ro.ellipses = false;
  std::vector<std::string> lines;
  getreport(res, coords, obs, ro, net, lines);
  LogAdjustReport(env.Log, env.Opt, lines, true);
  // heights only: a point the list lacks would otherwise become a new point at Y 0, X 0
  env.Koord.ApplyPointList(r.Stored, 1, env.Opt, env.Vetulet);
  if (!r.NotStored.empty()) {
    std::string names;
    for (const std::string& p : r.NotStored) names += (names.empty() ? "" : ", ") + p;
    MsgWarning("A következő pontok nincsenek a koordinátajegyzékben, magasságukat nem tároltam: " + names);
  }
  if (out) *out = std::move(r);
  return true;
}

}  // namespace kv
