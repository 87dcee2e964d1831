// The network adjustment of the measurement record: the point list with its states, the checks,
// the network handed to the engine (kvkiegy2) and the run that stores and logs an accepted
// result. No window here: the network adjustment window shows the rows and settings and calls
// these; the stores come in through TKiegyEnv so a test can hand its own.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/kvkj_inc.h"
#include "common/kvmx_types.h"
#include "kvkiegy2/kvkiegy2.h"

namespace kv {

class TKoordList;
class TOptions;
class TNaplo;

// Deviations of Y, X, Z (mm), one row per adjusted point.
using TYXZArray = std::vector<std::array<double, 3>>;

enum class TKiegyState : int { Off = 0, Given = 1, New = 2, Prelim = 3 };
// "Kivett", "Adott", "Új", "Előzetes"
const char* KiegyStateLabel(TKiegyState s);

struct TKiegyRow {
  std::string Psz;
  bool InList = false;  // the coordinate list holds it in the kept projection
  TKoord P;             // its record there
  std::string Forras;   // source name
  TKiegyState State = TKiegyState::New;
};

// The rows in fill order (stations, then base-point targets) with an index by number.
struct TKiegyPoints {
  std::vector<TKiegyRow> Rows;
  std::map<std::string, int> Index;
  int IndexOfPoint(const std::string& psz) const {
    const auto it = Index.find(psz);
    return it == Index.end() ? -1 : it->second;
  }
  bool IsPointOff(const std::string& psz) const {
    const int i = IndexOfPoint(psz);
    return i >= 0 && Rows[static_cast<size_t>(i)].State == TKiegyState::Off;
  }
  int Count(TKiegyState s) const;
};

// The settings page as texts, the way the edits hold them.
struct TKiegySettings {
  bool Is3D = false;
  int Measurements = 0;  // 0 directions and distances, 1 directions only, 2 distances only
  bool AddExcluded = false;
  std::string SigmaApr = "10", ConfPr = "95", TolAbs = "1000";
  std::string SigmaAct = "apriori";
  bool DistStdevOn = true, DirStdevOn = true;
  std::string DistStdev = "5", DirStdev = "10";
  std::string Title = "Hálózat kiegyenlítés";
  bool Nps = true, Crd = true, Ori = true, Obs = true, ErrEll = true;
  int Algorithm = 3;
};

// The edits a value check can point at.
enum class TKiegyField { None, SigmaApr, ConfPr, TolAbs, DistStdev, DirStdev };

struct TKiegyEnv {
  const TJkv& Rec;         // the window's copy of the record
  const TJkv& CodeRec;     // where point codes are looked up (the live record)
  TKoordList& Koord;
  TOptions& Opt;
  TNaplo& Log;
  int32_t Vetulet = 0;           // the projection handed to the window
  int32_t WorkspaceVetulet = 0;  // the open workspace's (the checks and the stored points)
  std::function<double()> Now;   // date of the stored points (default: now)
};

// The point list: one row per number, stations first, then the targets of base-point
// observations. pump (may be empty) runs after each station and observation.
TKiegyPoints FillKiegyPoints(const TKiegyEnv& env, const std::function<void()>& pump = {});

// Why the network cannot be adjusted (empty when it can).
std::string CheckKiegyNetwork(const TKiegyEnv& env, const TKiegyPoints& pts, bool is3D);

// The engine's parameters from the settings; false with the message and the edit to focus.
bool ReadKiegySettings(const TKiegySettings& s, bool anyPrelim, TGkf& net, std::string& message,
                       TKiegyField& field);

// An observation that is a face II reading of its own: its mean zenith angle lies above 180.
// (The readers that pair faces store a pair's means, and a face II reading without a partner,
// turned to face I: their zenith angles are at most 180 and their directions stay as they are.)
bool IsFaceTwoReading(const TJkvMp& mp);

// Points and observations of the network; false with the message of a station sighting itself.
// stations and observations receive the counts added.
bool BuildKiegyNetwork(const TKiegyEnv& env, const TKiegyPoints& pts, const TKiegySettings& s, TGkf& net,
                       std::string& message, int& stations, int& observations);

enum class TKiegyOutcome { CheckFailed, BadValue, StationIsTarget, Saved, SaveCancelled, EngineFailed, Rejected, Accepted };

// What the run asks of its window.
struct TKiegyRunHooks {
  std::function<void(const std::string&)> Step;                   // panel 1 text
  std::function<bool(std::string& fileName)> ChooseSaveFile;      // the gkf save dialog
  std::function<bool(const TKoords&, const TYXZArray&)> Accept;   // the results window
  std::function<void(TKiegyField)> FocusField;                    // a failed value check
  // What the adjustment left out (AdjustNotes), told before the results window shows.
  std::function<void(const std::vector<std::string>&)> Notes;
  // What the results window says beside the points, set just before Accept; acceptable false:
  // the points are shown only to be looked at, they cannot be accepted.
  std::function<void(const std::string& text, bool acceptable)> Notice;
};

// The lines that tell what an adjustment did not use: a heading, then each observation left out
// ("from - to kind: why"); empty when it used everything.
std::vector<std::string> AdjustNotes(const TGkfAdjustResult& res);

// The results window's text for a run: the doubtful placement that failed it, or the points
// placed on a crossing that nothing decided (empty when there is nothing to say).
std::string KiegyResultNotice(const TGkfAdjustResult& r);

// The whole run (the adjust command, or with saveOnly the save command). Messages go through
// the user-interface port; an accepted result is logged on page 1 and stored with ApplyPointList.
TKiegyOutcome RunKiegy2(const TKiegyEnv& env, const TKiegyPoints& pts, const TKiegySettings& s, bool saveOnly,
                        const TKiegyRunHooks& hooks, std::string* engineError = nullptr);

inline constexpr const char* kKiegyCaption = "Hálózat kiegyenítés";

// Temporary files of one run, removed when the run ends, however it ends.
class TRunTempFiles {
 public:
  TRunTempFiles() = default;
  TRunTempFiles(const TRunTempFiles&) = delete;
  TRunTempFiles& operator=(const TRunTempFiles&) = delete;
  ~TRunTempFiles();
  // A new file from MakeTempFileName (throws FileError when none can be made).
  std::string New();

 private:
  std::vector<std::string> files_;
};

// The engine options of the point adjustments (free station, high point, height network): svd,
// six iterations, deviations on, the work file a new temporary file of the run.
TGkfAdjustOptions PointAdjustOptions(TRunTempFiles& temp);

// One local adjustment of net with those options; false after telling the user ("Kezelhetetlen
// hiba", or why no temporary file could be made).
bool RunPointAdjustment(const TGkf& net, TGkfAdjustResult& res, tcoordinates& coords, tobservations& obs);

// An adjusted point as the list stores it: a base point of the projection with the given height,
// date, source and code.
// Where the engine's coordinates are taken: false, with the point named, when one of them is no
// finite number (nothing may be stored or reported then).
bool TakeAdjustedCoords(const tcoordinates& coords);
TKoord AdjustedKoord(const tpoint& t, double z, int32_t vetulet, double date, uint8_t source, std::string jel);

// The report lines onto the base-point page of the log; with reduction, the reduction lines of
// the settings after them. Nothing when there are no lines.
void LogAdjustReport(TNaplo& log, const TOptions& opt, const std::vector<std::string>& lines, bool reduction);

}  // namespace kv
