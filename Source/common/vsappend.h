// Text helpers that append to a caller's buffer: a report line built in one string, with no text
// of its own made for each number or field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// value * 10^decimals rounded to a whole number as the fixed text of value rounds it (exactly, ties
// to even), into scaled; false when that is not sure to be a whole double (decimals outside 0-17,
// |value * 10^decimals| of 2^52 or more, a value that is no finite number).
bool ScaledDecimal(double value, int decimals, double& scaled);
inline constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                                    1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};

// RealToText(width, decimals, value) appended to out.
void AppendRealToText(std::string& out, int width, int decimals, double value);
// PadRight(text, width) and PadLeft(text, width) appended to out.
void AppendPadRight(std::string& out, std::string_view text, int width);
void AppendPadLeft(std::string& out, std::string_view text, int width);

}  // namespace kv
