// kvjk ("Kovandor ASCII"): the suite's own comma-separated text form of a measurement record,
// the one exchange format that carries every station text. Entry points: kvmx/kvmx_main.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The fields of one kvjk line: blanks and control characters around a field are skipped, a
// field in double quotes runs to its closing quote (a doubled quote stands for one), an unquoted
// field ends at a comma or a blank, a comma at the end of the line adds an empty last field.
std::vector<std::string> SplitKvjkLine(std::string_view line);
// The line of fields: joined by ",", a field with a blank, a control character, a comma or a
// double quote in double quotes with its quotes doubled, an empty field as nothing.
std::string JoinKvjkLine(const std::vector<std::string>& fields);

}  // namespace kv
