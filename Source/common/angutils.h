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
void SplitAngleDms(double deg, int16_t& d, int16_t& m, double& s);
double ParseAngleDms(std::string_view text);
// Report text "D-MM-SS[.s...]"; decimals = decimals of the seconds (setting Maxang).
std::string FormatAngleDms(int decimals, double deg);
// "ddd.mmss" text (kvjk writer).
std::string FormatAngleDddMmss(double deg);

}  // namespace kv
