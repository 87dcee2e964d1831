// Polar detail survey: the detail points of many stations in one run. Each chosen station is
// oriented on its known targets, its orientation block and detail points go onto the detail page
// of the log and its points into the coordinate list. The run works on a copy of the record (the
// caller gives it in env.Jkv) and keeps its own list of what could not be computed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calc/tajpol.h"
#include "common/kvmx_types.h"

namespace kv {

// The height question for a station whose point has height 0, asked through
// Ui().RunDialog(kApMagWarnDialog, TApMagWarnRequest); the answer is a TApMagWarnAnswer.
inline constexpr const char* kApMagWarnDialog = "ApMagWarn";
struct TApMagWarnRequest {
  std::string Psz;
  double Z = 0;
};
struct TApMagWarnAnswer {
  // 0 height 0, 1 the entered height, 2 no heights from this station, 3 no heights from now on,
  // 4 skip the station, -1 stop the survey.
  int Choice = 0;
  double Z = 0;
};

// The observations of a record grouped by station (record order inside each), built in one pass.
struct TStationIndex {
  std::vector<std::vector<int32_t>> Orienting, Detail;  // [station] -> observation indexes
  explicit TStationIndex(const TJkv& rec);
};

// Orientation, report and detail points of station st of env.Jkv; choice is the answer of the
// height question (0 when none was asked). What cannot be computed goes into errors.
void PolarDetailStation(TTajPolEnv& env, const TStationIndex& index, int32_t st, int choice,
                        std::vector<std::string>& errors);

// The run over the chosen stations (ids in order): progress, height questions, stations, one
// save of the coordinate list, then the error list when it holds anything. False when the user
// stopped it at a height question or in the progress window (the error list is then not shown).
bool PolarDetailSurveyRun(TTajPolEnv& env, const TApIDList& ids, std::vector<std::string>* errorsOut = nullptr);

// Copies the RpCalc flag of every station of the working copy back into the record.
void CopyRpCalcBack(const TJkv& work, TJkv& rec);

}  // namespace kv
