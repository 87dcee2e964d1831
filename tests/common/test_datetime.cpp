#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "common/datetime.h"

namespace {

TEST(DateTime, DaysSince18991230) {
  struct Case {
    int y, m, d;
    double days;
  } cases[] = {{1899, 12, 30, 0}, {1900, 1, 1, 2},     {2000, 1, 1, 36526},
               {2005, 3, 15, 38426}, {2000, 2, 29, 36585}, {1899, 12, 29, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(kv::EncodeDate(c.y, c.m, c.d), c.days) << c.y << "." << c.m << "." << c.d;
    int y, m, d;
    // A time of day is added away from zero: -1.75 is 18:00 on the day before the base day.
    kv::DecodeDate(c.days + std::copysign(0.75, c.days), y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
  }
  EXPECT_EQ(kv::EncodeDate(1900, 2, 29), 0);  // not a leap year
  EXPECT_EQ(kv::EncodeDate(2005, 13, 1), 0);

  const double t = kv::EncodeTime(9, 5, 3, 250);
  EXPECT_DOUBLE_EQ(t, (9 * 3600 + 5 * 60 + 3.25) / 86400);
  int h, mi, s, ms;
  kv::DecodeTime(38426 + t, h, mi, s, ms);
  EXPECT_EQ(h * 10000000 + mi * 100000 + s * 1000 + ms, 9 * 10000000 + 5 * 100000 + 3 * 1000 + 250);
  // Before the base day the fraction still counts forward from midnight.
  kv::DecodeTime(-1.25, h, mi, s, ms);
  EXPECT_EQ(h, 6);
}

TEST(DateTime, HungarianTexts) {
  const double dt = kv::EncodeDate(2005, 3, 15) + kv::EncodeTime(9, 5, 3);
  EXPECT_EQ(kv::FormatShortDate(dt), "2005.03.15.");
  EXPECT_EQ(kv::FormatLongTime(dt), "9:05:03");
  EXPECT_EQ(kv::FormatDateTime(dt), "2005.03.15. 9:05:03");
  EXPECT_EQ(kv::FormatLongTime(kv::EncodeTime(23, 59, 59)), "23:59:59");
  // A fraction a hair short of midnight rounds into the next day for date and time alike.
  EXPECT_EQ(kv::FormatDateTime(38426.9999999999), "2005.03.16. 0:00:00");
}

TEST(DateTime, ParseShortDate) {
  struct Case {
    const char* text;
    bool ok;
    int y, m, d;
  } cases[] = {
      {"2005.03.15.", true, 2005, 3, 15},
      {"2005.03.15", true, 2005, 3, 15},
      {"2005-03-15", true, 2005, 3, 15},
      {"2005/03/15", true, 2005, 3, 15},
      {"2005. 03. 15.", true, 2005, 3, 15},
      {" 2005.3.5 ", true, 2005, 3, 5},
      {"2004.02.29", true, 2004, 2, 29},
      {"2005.02.30", false, 0, 0, 0},
      {"1900.02.29", false, 0, 0, 0},
      {"2005.13.01", false, 0, 0, 0},
      {"2005.00.10", false, 0, 0, 0},
      {"05.03.15", false, 0, 0, 0},
      {"2005.03", false, 0, 0, 0},
      {"2005.03.15.x", false, 0, 0, 0},
      {"2005-03/15", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      {"15.03.2005", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    double dt = -7;
    EXPECT_EQ(kv::ParseShortDate(c.text, dt), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(dt, kv::EncodeDate(c.y, c.m, c.d)) << c.text;
    }
  }
}

TEST(DateTime, ClockAndFileTimes) {
  const double now = kv::Now();
  const double today = kv::Today();
  EXPECT_EQ(today, std::floor(today));
  EXPECT_LE(today, now);
  EXPECT_LT(now, today + 1);
  // Days since 1970 in UTC, 25569 days after the base day; local time differs by less than a day.
  EXPECT_NEAR(now, std::time(nullptr) / 86400.0 + 25569, 1.0);

  const auto file = std::filesystem::temp_directory_path() / "filetime.txt";
  std::FILE* f = std::fopen(file.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fclose(f);
  EXPECT_NEAR(kv::FileTimeToDateTime(file.string()), kv::Now(), 10.0 / 86400);
  std::filesystem::remove(file);
  EXPECT_EQ(kv::FileTimeToDateTime(file.string()), 0);
}

}  // namespace
