// TDateTime: days since 1899-12-30 as a double, the fraction the time of day (local time).
// The user's formats are the Hungarian ones: short date "yyyy.mm.dd.", long time "H:mm:ss".
#pragma once

#include <string>
#include <string_view>

namespace kv {

// 0 for a date that does not exist (2005.02.30) or lies outside the years 1..9999.
double EncodeDate(int year, int month, int day);
double EncodeTime(int hour, int minute, int second, int msec = 0);
// Before 1899-12-30 the whole part counts the days back and the fraction still runs forward
// from midnight (-1.25 is 1899-12-29 6:00). Time is rounded to the millisecond for both.
void DecodeDate(double dt, int& year, int& month, int& day);
void DecodeTime(double dt, int& hour, int& minute, int& second, int& msec);
double Now();    // local date and time
double Today();  // local date only
double FileTimeToDateTime(const std::string& file);  // last write, local time; 0 when unknown

std::string FormatShortDate(double dt);  // "2005.03.15."
std::string FormatLongTime(double dt);   // "9:05:03"
std::string FormatDateTime(double dt);   // short date, blank, long time
// Reads a short date ("2005.03.15." or without the last dot; "-" and "/" also separate);
// false when the text is no valid date.
bool ParseShortDate(std::string_view text, double& dt);

}  // namespace kv
