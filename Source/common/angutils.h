// Angle conversions: decimal degrees (stored form), radians, gon, packed DDD.MMSS and report text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

double DegToRad(double deg);
double RadToDeg(double rad);
double GonToDeg(double gon);
double RadToDms(double rad);
double DegToDms(double deg);
double DmsToRad(double packed);
double DmsToDeg(double packed);
// The minutes and seconds that an angle read from a file may have. Instruments round the seconds
// and write 90-18-60.0 (packed 90.1860) where they mean 90°19'00"; such 60s are carried by the
// conversions. Sixty-one and more, or a negative part, is no angle. One rule for every reader.
bool DmsPartsInRange(double minutes, double seconds);
// A packed DDD.MMSS value (any number of degrees) whose minutes and seconds, taken the way
// DmsToDeg takes them, are in range.
bool IsPackedDms(double packed);
void SplitAngleDms(double deg, int16_t& d, int16_t& m, double& s);
double ParseAngleDms(std::string_view text);
// Report text "D-MM-SS[.s...]"; decimals = decimals of the seconds (setting Maxang).
std::string FormatAngleDms(int decimals, double deg);
// "ddd.mmss" text (kvjk writer).
std::string FormatAngleDddMmss(double deg);

}  // namespace kv
