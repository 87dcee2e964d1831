// Ruide SurveyStar raw files (*.txt): comma-separated records named by their first field; face I
// and face II readings of a target are separate lines. Entry point import_surveystar_mjk:
// kvmx/kvmx_main.h.
#pragma once

#include <string_view>

namespace kv {

// A date "yyyy-mm-dd"; false when it is no such date.
bool SurveyStarDate(std::string_view text, double& date);

}  // namespace kv
