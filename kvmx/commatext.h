// The comma-text splitting of the line readers: fields are separated by commas and by blanks,
// a field that begins with a double quote runs to the closing quote (a doubled quote inside is
// one quote character), and a comma after nothing gives an empty field.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

std::vector<std::string> SplitCommaText(std::string_view text);

}  // namespace kv
