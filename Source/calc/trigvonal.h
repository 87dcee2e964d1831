// Trigonometric heights: the height traverse (sections from the zenith angles of the record, a
// closed line spreading its misclosure or a free line adding up), and the station-height
// resection and the forward intersection for height, both a weighted mean of one estimate per
// direction. No window here; the stores come in through TTajPolEnv.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "calc/tajpol.h"
#include "calc/trigtypes.h"

namespace kv {

// Observations by station number and target, so a height difference is a lookup: the last
// station numbered P1 that sighted P2, with its first such observation (any observation).
class TTrigObsIndex {
 public:
  explicit TTrigObsIndex(const TJkv& jkv);
  // false when there is none; station and observation are 1-based.
  bool Find(const std::string& p1, const std::string& p2, int32_t& station, int32_t& obs) const;

 private:
  std::unordered_map<std::string, std::pair<int32_t, int32_t>> map_;
};

// Height difference P1 -> P2 from the zenith angle, with the horizontal distance from the
// coordinates; kJkvNoValue when either point is missing, there is no observation, the zenith, the
// instrument or the signal height is missing, or the zenith gives none.
double MeasuredHeightDiff(TTajPolEnv& env, const TTrigObsIndex& idx, const std::string& p1, const std::string& p2);
// Horizontal distance of two points of the list in km (0 when either is missing).
double SectionLengthKm(TTajPolEnv& env, const std::string& p1, const std::string& p2);

// Index of a section with the same P1, P2, Dmo, Dmv, or reversed (swapped together); -1 if none.
int IndexOfSection(const THalo& halo, const THaloSzakasz& s);

// Sections from the base-point observations of the record whose both ends the list holds, in
// record order, duplicates left out (with measuredOnly also those without any measured height
// difference); returns the number appended.
int AssembleSections(TTajPolEnv& env, THalo& halo, bool measuredOnly = false);
// One section per consecutive pair of a saved traverse (types 0-3; other types give none).
THalo SectionsFromPoints(TTajPolEnv& env, const std::vector<std::string>& points, int type);

// The numbers of the sections in order of first appearance.
std::vector<std::string> LinePoints(const THalo& halo);

struct TTrigLineResult {
  bool Closed = true;
  std::vector<std::string> Points;  // the rows of the point list
  std::vector<std::string> Given;   // given points after the computation
  std::vector<bool> Computed;       // per row: "Számított"
  std::vector<double> Heights;      // per row
  TKoords Store;                    // what acceptance stores (heights)
  std::vector<std::string> Report;
  double SumDm = 0, SzamDm = 0, Hiba = 0, HibaHat = 0;
  bool OverLimit = false;
};

// The computation of the line. lineType 0 closed, 1 free; weightType 0 s=t, 1 s=1/t, 2 s=1/t²,
// 3 s=1. given is replaced by the default given points. Refusals show their message and give
// false (the "Pontok" page is to be shown when showPoints is set).
bool ComputeTrigLine(TTajPolEnv& env, THalo& halo, int lineType, int weightType, std::vector<std::string>& given,
                     TTrigLineResult& out, bool* showPoints = nullptr);

// Acceptance: the report to page 1 and the heights into the list; refuses with a message when
// nothing is computed or the line is logged already.
bool AcceptTrigLine(TTajPolEnv& env, bool computed, TTrigLineResult& res);

// One direction of the resection or intersection.
struct TTrigDir {
  double M = 0;       // the height it gives
  double Z = 0;       // the other end's height
  double Jm = 0, Tv = 0, Zenith = 0, H = 0, dm = 0;
  std::string Psz, Jel;
  bool Included = true;
};

// A direction gives a height only with a height difference: one without a zenith angle (or
// straight up or down) has none. Such a direction is collected unticked and cannot be ticked.
bool TrigDirUsable(const TTrigDir& d);
// Ticks or unticks d; false (d unchanged) for a direction that gives no height.
bool ToggleTrigDir(TTrigDir& d);

struct TTrigMean {
  bool ok = false;
  double Mean = 0, Limit = 0, Spread = 0;
  bool OverLimit = false;
  std::string Why;  // when not ok: why the directions give no height, for the window to show
};

// Stations of the record in the list with a sighted base point of height above -2000
// (1-based station indexes, record order).
std::vector<int32_t> TrigResectionStations(TTajPolEnv& env);
std::vector<TTrigDir> TrigResectionDirs(TTajPolEnv& env, int32_t station);
// Targets of base-point observations from stations of height above -2000, each once.
std::vector<std::string> TrigIntersectionPoints(TTajPolEnv& env);
std::vector<TTrigDir> TrigIntersectionDirs(TTajPolEnv& env, const std::string& point);

// Weighted mean (w = 1/Tv²) of the included directions with a usable estimate. When none, or
// when the figures are not finite, it is not ok and Why says so ("A távolságok négyzetösszege =
// 0" and the reason); it shows no message: the window says it beside the directions.
TTrigMean TrigMean(const std::vector<TTrigDir>& dirs);

// OK of the dialogs: asks when over the limit (No stores nothing), stores the height, saves the
// list, logs. resection: true for the station height, false for the intersection.
bool StoreTrigHeight(TTajPolEnv& env, bool resection, const std::string& psz, const std::vector<TTrigDir>& dirs,
                     const TTrigMean& mean);

}  // namespace kv
