/*
 * Converts between calendar fields, the text the user sees and a double that counts days from
 * 1899-12-30. Encoding computes a day number based on 1970 and shifts it by kEpoch; decoding cuts
 * the double into whole days and milliseconds in Split, then undoes the shift. Clock and file
 * times come in as a local std::tm through FromTm.
 */
#include "common/datetime.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace kv {

namespace {

constexpr int64_t kMsPerDay = 86400000;

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
constexpr int64_t DaysFromCivil(int64_t y, int m, int d) {
  // The year is taken to begin in March, so January and February belong to the year before and the
  // leap day falls at its very end, where it shifts no other month.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Day of that March-based year: March gives 0, April (153 + 2) / 5 = 31, May (306 + 2) / 5 = 61.
  // For 2005-03-15 it is 14, the day number comes to 12857, and less kEpoch (-25569) the date is
  // 38426.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes out the leap days gone by before dividing, so that the last day of a leap year does not
  // spill into the next year.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = yoe + era * 400 + (m <= 2);
}

constexpr int64_t kEpoch = DaysFromCivil(1899, 12, 30);

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

bool ValidDate(int y, int m, int d) { return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m); }

// A date-time as whole days (signed, towards zero) and milliseconds into the day; the time of a
// date before 1899-12-30 is the absolute value of the fraction, as the classic date type has it.
bool Split(double dt, int64_t& days, int64_t& ms) {
  // Keeps the product below inside int64 and turns NaN and infinity away; the decoders ignore the
  // result and so read such a value as 1899-12-30 0:00.
  if (!std::isfinite(dt) || std::fabs(dt) > 3.0e6) {
    days = 0, ms = 0;
    return false;
  }
  // Rounds before splitting, so a value a hair under midnight carries into the next day for date
  // and time alike. -1.25 gives -108000000 ms, which is day -1 and 21600000 ms, or 6:00.
  const auto total = static_cast<int64_t>(std::llround(dt * kMsPerDay));
  days = total / kMsPerDay;
  ms = (total < 0 ? -total : total) % kMsPerDay;
  return true;
}

double FromTm(const std::tm& tm, int msec) {
  return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) + EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec, msec);
}

}  // namespace

// An impossible date gives 0 (1899-12-30), never a day the caller did not mean.
double EncodeDate(int year, int month, int day) {
  if (!ValidDate(year, month, day)) return 0;
  return static_cast<double>(DaysFromCivil(year, month, day) - kEpoch);
}

double EncodeTime(int hour, int minute, int second, int msec) {
  const int64_t ms = ((int64_t(hour) * 60 + minute) * 60 + second) * 1000 + msec;
  return static_cast<double>(ms) / kMsPerDay;
}

void DecodeDate(double dt, int& year, int& month, int& day) {
  int64_t days, ms;
  Split(dt, days, ms);
  int64_t y;
  CivilFromDays(days + kEpoch, y, month, day);
  year = static_cast<int>(y);
}

void DecodeTime(double dt, int& hour, int& minute, int& second, int& msec) {
  int64_t days, ms;
  Split(dt, days, ms);
  hour = static_cast<int>(ms / 3600000);
  minute = static_cast<int>(ms / 60000 % 60);
  second = static_cast<int>(ms / 1000 % 60);
  msec = static_cast<int>(ms % 1000);
}

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  return FromTm(tm, static_cast<int>(ts.tv_nsec / 1000000));
}

double Today() { return std::trunc(Now()); }

double FileTimeToDateTime(const std::string& file) {
  struct stat st{};
  if (::stat(file.c_str(), &st) != 0) return 0;
  std::tm tm{};
  if (!localtime_r(&st.st_mtim.tv_sec, &tm)) return 0;
  return FromTm(tm, static_cast<int>(st.st_mtim.tv_nsec / 1000000));
}

std::string FormatShortDate(double dt) {
  int y, m, d;
  DecodeDate(dt, y, m, d);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d.%02d.%02d.", y, m, d);
  return buf;
}

std::string FormatLongTime(double dt) {
  int h, mi, s, ms;
  DecodeTime(dt, h, mi, s, ms);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d:%02d:%02d", h, mi, s);
  return buf;
}

std::string FormatDateTime(double dt) { return FormatShortDate(dt) + " " + FormatLongTime(dt); }

bool ParseShortDate(std::string_view text, double& dt) {
  size_t i = 0;
  const size_t n = text.size();
  auto skipBlanks = [&] {
    while (i < n && text[i] == ' ') ++i;
  };
  auto number = [&](int maxDigits, int& value) {
    const size_t start = i;
    value = 0;
    while (i < n && i - start < size_t(maxDigits) && text[i] >= '0' && text[i] <= '9') value = value * 10 + (text[i++] - '0');
    return i > start;
  };
  int y, m, d;
  skipBlanks();
  const size_t yearStart = i;
  // The year needs exactly four digits, while month and day may have one. The i >= n test guards
  // the read of the separator.
  if (!number(4, y) || i - yearStart != 4 || i >= n) return false;
  const char sep = text[i];
  if (sep != '.' && sep != '-' && sep != '/') return false;
  ++i;
  skipBlanks();  // the "2005. 03. 15." form
  if (!number(2, m) || i >= n || text[i] != sep) return false;
  ++i;
  skipBlanks();
  if (!number(2, d)) return false;
  if (i < n && text[i] == sep) ++i;
  skipBlanks();
  // Anything left over fails, such as the last 5 of "2005.03.155" or a time after the date; dt is
  // written on success alone.
  if (i != n || !ValidDate(y, m, d)) return false;
  dt = EncodeDate(y, m, d);
  return true;
}

}  // namespace kv
