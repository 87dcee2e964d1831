// Station orientation and what follows from an oriented station: polar points, oriented
// directions, the polar detail points of a station and the eccentric station. No window here:
// the orientation window calls these and shows their rows; the stores come in through TTajPolEnv
// so a test can hand its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/kvkj_inc.h"
#include "common/kvmx_types.h"

namespace kv {

class TKoordList;
class TOptions;
class THibahatar;
class TNaplo;

// Everything the computations read and write.
struct TTajPolEnv {
  TJkv& Jkv;
  TKoordList& Koord;
  TOptions& Opt;
  const THibahatar& Limits;
  TNaplo& Log;
  int32_t Vetulet = 0;                    // the workspace's projection
  std::function<void()> SaveKoord;        // saves the coordinate list file (may be empty)
  std::function<double()> Now;            // date and time of the report headers (default: now)
  std::function<double()> Today;          // date of the stored points (default: today)
};

// The live stores of the program: Jkv, KoordList, Options, Hibahatar, Naplo(), Munkater.Vetulet,
// SaveKoordList.
TTajPolEnv GlobalTajPolEnv();

// Rounds to the nearest integer, halves to the even neighbour, clamped to the Int32 range (a NaN
// gives 0).
int32_t RoundHalfEvenInt32(double v);
// The centimetre deviation as the report shows it: "---" for a value clamped to the Int32 range.
std::string EltCmText(int32_t eltCm);

// State of an orienting direction as the list shows it.
enum class TOrientState {
  Included,       // included, before an orientation
  Excluded,       // excluded, before an orientation
  NoCoords,       // target not in the coordinate list
  NoDirection,    // no mean direction: takes no part
  WithinLimit,
  OverLimit,
  ExcludedAfter,  // excluded, after an orientation
};

// One orienting direction of the station, with the list texts from "Irányérték" on.
struct TOrientRow {
  int32_t Mp = 0;  // 1-based observation index
  TOrientState State = TOrientState::Included;
  std::string Psz, Jel, Irany, SulyTav, TajSzog, IranySzog, Elteres;
};

struct TOrientation {
  std::vector<TOrientRow> Rows;
  bool StationKnown = false;
  int32_t Used = 0;      // included directions to known targets (0: no orientation)
  double Zk = kJkvNoValue;
  bool Oriented() const { return Used > 0; }
};

// The station's orienting observations (Apt non-zero) in record order.
std::vector<int32_t> OrientingObservations(const TJkv& jkv, int32_t st);
// Observations of the station with Apt = 0 and a mean direction.
int32_t CountStationDetails(const TJkv& jkv, int32_t st);

// Orients station st (1-based): weights, orientation angles, Zk, deviations, all stored in the
// record. An observation without a mean direction takes no part and gets nothing written.
TOrientation ComputeOrientation(TTajPolEnv& env, int32_t st);
// The same over the station's orienting observations as given (record order), for callers that
// keep an index of the record by station.
TOrientation ComputeOrientation(TTajPolEnv& env, int32_t st, const std::vector<int32_t>& orienting);

// A point line of the orientation report: number, code, Y, X, the height and the instrument or
// signal height h, each left blank when 0.
std::string OrientationPointLine(const TTajPolEnv& env, const std::string& psz, const std::string& jel, double y,
                                 double x, double z, double h);
// The line of a polar detail point: direction, reduced distance t with its mark, Y, X and, with
// withZ, the height.
std::string DetailPointLine(const TTajPolEnv& env, const TJkvMp& m, double t, char mark, const TKoord& P,
                            bool withZ);

// How a report lays out the orientation part: the orientation report and the polar detail
// survey show the same lines but for these.
struct TOrientationReportLayout {
  bool StationFromList = false;  // the station's number and code as the coordinate list holds them, not the record
  bool WeightGap = true;         // a blank between the weight and the orientation angle columns
  bool PumpMessages = false;     // keeps the window answering while the rows are written
};

// Lines 4 to 13 of the orientation report of station st over its orienting observations as given
// (record order; the stored orientation).
std::vector<std::string> OrientationReportBody(TTajPolEnv& env, int32_t st, const std::vector<int32_t>& orienting,
                                               const TOrientationReportLayout& layout = {});
// The report of a station's polar detail points up to the point table: a blank line, the time, the
// title with the survey record job, the orientation part and the head of the point table.
std::vector<std::string> DetailReportHead(TTajPolEnv& env, int32_t st, const std::vector<int32_t>& orienting,
                                          const std::string& job, const TOrientationReportLayout& layout);
// Polar detail point m of the oriented station ap (coordinates S) into the coordinate list, with
// its height when heights is set and one can be computed; sets m.Tir. Returns the point's report
// line, or an empty text (nothing stored) when the computed point is no finite number.
std::string StoreDetailPoint(TTajPolEnv& env, const TKoord& S, const TJkvAp& ap, TJkvMp& m, bool heights,
                             double today);
// The whole orientation report ("Elfogad") onto the base-point page. False (nothing written) when
// the station has no coordinates.
bool WriteOrientationReport(TTajPolEnv& env, int32_t st);

// Why the orientation of st cannot be accepted now (empty when it can): the message for a station
// without coordinates or without a usable orienting direction.
std::string AcceptRefusal(TTajPolEnv& env, int32_t st);

// Polar point (polar true) or oriented direction of observation mp of station st. headerDone is
// the window's polar-header flag. Refuses with a message (false) when it cannot compute; the
// stored point goes into *stored when given.
bool ComputePolarPoint(TTajPolEnv& env, int32_t st, int32_t mp, bool polar, bool& headerDone,
                       TKoord* stored = nullptr);

// All polar detail points of station st into the coordinate list and page 2 of the log; sets the
// station's RpCalc. Refuses with a message (false).
bool ComputeDetailPoints(TTajPolEnv& env, int32_t st);

// The eccentric station st from centre observation centreMp and the station's other orienting
// directions to known points. Refuses with a message (false); with no usable target the log gets
// the header and an empty table and nothing is stored (false, no message).
bool ComputeEccentricStation(TTajPolEnv& env, int32_t st, int32_t centreMp, TKoord* stored = nullptr);

inline constexpr const char* kNoStationCoords = "Az álláspontnak még nincs koordinátája";
inline constexpr const char* kNoOrientingDirection = "Nincs használható tájékozó irány";

}  // namespace kv
