// TDS RAW (SurveyPro and the TDS data collectors) and Carlson SurvCE RW5 field books: one record
// a line, its type in the first two characters, then comma-separated fields that each begin with
// a two-character tag. Entry points import_surveypro_mjk and import_rw5_mjk: kvmx/kvmx_main.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The rest of the first field (after the record type) that begins with tag; nothing when no
// field does.
std::optional<std::string> GetRawField(const std::vector<std::string>& fields, std::string_view tag);

// A job date "MM-DD-YYYY". A text shorter than 10 characters is today; false for a text of 10
// characters or more that is no such date.
bool RawDate(std::string_view text, double& date);

}  // namespace kv
