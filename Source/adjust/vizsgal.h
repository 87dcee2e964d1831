// The checks of the measurement record and the coordinate list ("Vizsgálatok"): distances,
// orientations, two-face errors, missing, unmeasured, repeated and coincident points and broken
// station references. Each check is a function of the stores, the chosen station ids and the
// answers of its input boxes, and returns its report; none changes job data (the distance check
// stores its formula in Options.DistLimit, as the settings keep it). The windows that ask and
// show live in ui/vizsgalui.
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

struct TVizsgalEnv {
  const TJkv& Jkv;
  TKoordList& Koord;  // read only; non-const for the orientation computation it shares
  TOptions& Opt;
  const THibahatar& Limits;
  int32_t Vetulet = 0;                // the workspace's projection
  std::function<double()> Now;        // date and time of the report lines (default: now)
};

// The live stores: Jkv, KoordList, Options, Hibahatar, Munkater.Vetulet.
TVizsgalEnv GlobalVizsgalEnv();

// What a check gives: a list for the list viewer, or a message instead.
struct TCheckReport {
  std::vector<std::string> Lines;
  std::string Header;
  std::string Info;
  std::string Message;  // shown with MsgInfo instead of a list when not empty
};
inline constexpr const char* kCheckCaption = "Vizsgálati jegyzőkönyv";
inline constexpr const char* kCheckProgress = "Vizsgálat folyamatban";

// The chooser's caption of a check: title + " - Válassza ki a vizsgálandó álláspontokat".
std::string CheckChooserCaption(const std::string& title);

// A limit formula as a surveyor reads it: "10*SQRT({T}/1000)/100" as "10·√(T/1000)/100",
// "20/sqrt({t})" as "20/√t".
std::string ReadableLimitFormula(const std::string& formula);

// Sample standard deviation (divisor n - 1); 0 for fewer than two values.
double SampleStdDev(const std::vector<double>& v);

TCheckReport CheckDistancesReport(TVizsgalEnv& env, const TApIDList& ids, const std::string& formula);
TCheckReport CheckOrientationReport(TVizsgalEnv& env, const TApIDList& ids, const std::string& formula);
int32_t CountOrientingDirections(const TJkv& jkv, int32_t id);
TCheckReport CheckOrientationCountReport(TVizsgalEnv& env, const TApIDList& ids, int32_t minimum);
TCheckReport CheckOrientationLengthReport(TVizsgalEnv& env, const TApIDList& ids, double maximum,
                                          double minimum);
TCheckReport CheckIrregularDetailReport(TVizsgalEnv& env, const TApIDList& ids, const std::string& formula);
TCheckReport CheckCollimationReport(TVizsgalEnv& env, const TApIDList& ids, int32_t maxSeconds);
TCheckReport CheckIndexErrorReport(TVizsgalEnv& env, const TApIDList& ids, int32_t maxSeconds);
TCheckReport CheckStationCoordsReport(TVizsgalEnv& env, const TApIDList& ids);
// Base points (flag 1) of the chosen stations; detail points (flag 0) of the whole record (ids
// not consulted).
TCheckReport CheckSightedCoordsReport(TVizsgalEnv& env, const TApIDList& ids, uint8_t flag);
TCheckReport CheckUnmeasuredReport(TVizsgalEnv& env, uint8_t flag);
TCheckReport CheckRepeatedDetailReport(TVizsgalEnv& env, const TApIDList& ids);
TCheckReport CheckJkvConsistencyReport(TVizsgalEnv& env);

// The coordinate identity check: for each point of check (in order) the first point of all (in
// order) within limit metres. Refusals (empty lists, no or a zero limit) come back as Error.
struct TIdentityResult {
  std::string Error;
  TCheckReport Report;
};
TIdentityResult CoordIdentityReport(TVizsgalEnv& env, const std::vector<std::string>& check,
                                    const std::vector<std::string>& all, const std::string& limitText,
                                    const std::function<void(int)>& progress = {});

}  // namespace kv
