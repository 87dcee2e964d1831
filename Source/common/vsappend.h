// Text helpers that append to a caller's buffer: a report line built in one string, with no text
// of its own made for each number or field.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// RealToText(width, decimals, value) appended to out.
void AppendRealToText(std::string& out, int width, int decimals, double value);
// PadRight(text, width) appended to out.
void AppendPadRight(std::string& out, std::string_view text, int width);

}  // namespace kv
