// Comma texts: the list form of the drawing files and of several field-book lines. Items are joined with commas; an item holding
// a blank (or any control character), a comma or a double quote is put in double quotes with its
// inner quotes doubled. Splitting treats commas and blanks outside quotes as separators.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

std::string MakeCommaText(const std::vector<std::string>& items);
std::vector<std::string> SplitCommaText(std::string_view text);
// The same split with another separator (blanks outside quotes still separate).
std::vector<std::string> SplitDelimitedText(std::string_view text, char sep);

}  // namespace kv
