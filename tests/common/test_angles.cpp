#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "common/angutils.h"
#include "common/gamaangle.h"

namespace {

double Dms(double d, double m, double s) { return d + m / 60 + s / 3600; }

TEST(Angles, ReportTextCarriesAsTheReportsDo) {
  struct Case {
    int decimals;
    double deg;
    const char* text;
  } cases[] = {
      {0, 359.9999, "0-00-00"},          // seconds, minutes and degrees all carry
      {0, 10.5, "10-30-00"},
      {0, -0.5, "-0-30-00"},
      {0, 365.5, "0-30-00"},             // 360 and above read as 0 degrees
      {1, 365.5, "0-30-00.0"},
      {0, Dms(0, 0, 9.495), "0-00-10"},  // two digits after rounding, never "010"
      {0, Dms(123, 5, 9), "123-05-09"},
      {2, Dms(10, 20, 30.25), "10-20-30.26"},
      {2, 10.5, "10-30-00.01"},          // the 0.01" shows from two decimals on
      {1, Dms(10, 20, 30.25), "10-20-30.3"},
      {1, Dms(10, 20, 59.7), "10-21-00.0"},   // above 59.5" carries with one decimal
      {0, Dms(10, 20, 59.495), "10-21-00"},   // rounds to 60: carried after writing
      {2, Dms(10, 20, 59.999), "10-21-00.00"},
      {2, Dms(359, 59, 59.999), "0-00-00.00"},
      {3, Dms(45, 0, 1.5), "45-00-01.510"},
      {0, Dms(-12, -30, -15), "-12-30-15"},
      {1, -0.000001, "0-00-00.0"},       // a deviation that shows as zero carries no sign
      {0, Dms(0, 0, -0.3), "0-00-00"},
      {0, Dms(0, 0, -0.6), "-0-00-01"},
  };
  for (const auto& c : cases) EXPECT_EQ(kv::FormatAngleDms(c.decimals, c.deg), c.text) << c.deg << " " << c.decimals;
}

// Instruments round their seconds and write 60 where they mean the next minute: 60 carries, 61
// and more is no angle. The same rule for packed values and for parts read apart.
TEST(Angles, SixtyCarriesSixtyOneIsNoAngle) {
  const struct {
    double packed;
    bool ok;
    double deg;
  } cases[] = {
      {90.1860, true, Dms(90, 19, 0)},     // 90-18-60
      {90.6000, true, 91.0},               // 60 minutes
      {359.5960, true, 360.0},             // carried up to the full circle
      {90.18605, true, Dms(90, 19, 0.5)},  // 60.5 seconds: still a rounded reading
      {-12.3060, true, -Dms(12, 31, 0)},
      {123.4559, true, Dms(123, 45, 59)},
      {90.1861, false, 0},
      {90.6100, false, 0},
      {90.7000, false, 0},
      {90.9999, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kv::IsPackedDms(c.packed), c.ok) << c.packed;
    if (c.ok) {
      EXPECT_NEAR(kv::DmsToDeg(c.packed), c.deg, 1e-11) << c.packed;
    }
  }
  EXPECT_TRUE(kv::DmsPartsInRange(60, 60.99));
  EXPECT_FALSE(kv::DmsPartsInRange(60, 61));
  EXPECT_FALSE(kv::DmsPartsInRange(61, 0));
  EXPECT_FALSE(kv::DmsPartsInRange(-1, 0));
  EXPECT_FALSE(kv::IsPackedDms(std::numeric_limits<double>::quiet_NaN()));
}

// The values of a GNU Gama network: gon, or d-m-s once a "-" follows the first character.
TEST(Angles, GamaValues) {
  struct Case {
    const char* text;
    bool ok, dms;
    double deg;
  } cases[] = {
      {"100.5", true, false, 90.45},
      {"-12.3456", true, false, -11.11104},
      {"+50", true, false, 45.0},
      {" \t399.9990\r\n", true, false, 399.999 * 0.9},
      {"90-30-15", true, true, Dms(90, 30, 15)},
      {"187-33-60.00", true, true, Dms(187, 34, 0)},  // a rounded 60 carries
      {"-0-54-00", true, true, -0.9},
      {"+1-00-00.5", true, true, Dms(1, 0, 0.5)},
      {"12-60-00", true, true, 13.0},
      {"12-61-00", false, true, 0},
      {"12-30-61", false, true, 0},
      {"12-30", false, true, 0},
      {"1-2-3-4", false, true, 0},
      {"12--30-00", false, true, 0},
      {"12-3a-00", false, true, 0},
      {"12-30-1e1", false, true, 0},  // no exponent in a sexagesimal value
      {"1e2", true, false, 90.0},
      {"", false, false, 0},
      {"-", false, false, 0},
      {"12,5", false, false, 0},
      {"inf", false, false, 0},
      {"nan", false, false, 0},
      // an exponent's sign is no d-m-s dash; what is not decimal or overflows is refused
      {"3.2e-05", true, false, 3.2e-5 * 0.9},
      {" 1.5E-3 ", true, false, 1.35e-3},
      {"-2e-1", true, false, -0.18},
      {"+4.0E+2", true, false, 360.0},
      {"7e306", false, false, 0},
      {"1e309", false, false, 0},
      {"0x10", false, false, 0},
      {"1e-", false, false, 0},
  };
  for (const Case& c : cases) {
    double deg = -1;
    bool dms = !c.dms;
    EXPECT_EQ(kv::ParseGamaAngle(c.text, deg, dms), c.ok) << c.text;
    EXPECT_EQ(dms, c.dms) << c.text;
    if (c.ok) EXPECT_NEAR(deg, c.deg, 1e-11) << c.text;
  }
}

TEST(Angles, PackedDegreesMinutesSeconds) {
  EXPECT_NEAR(kv::DegToDms(12.5), 12.30, 1e-12);
  EXPECT_DOUBLE_EQ(kv::DmsToDeg(12.30), 12.5);
  EXPECT_DOUBLE_EQ(kv::DmsToDeg(-12.30), -12.5);
  EXPECT_NEAR(kv::DmsToDeg(123.4530), Dms(123, 45, 30), 1e-12);
  EXPECT_NEAR(kv::DmsToDeg(10.203025), Dms(10, 20, 30.25), 1e-12);  // seconds to hundredths
  EXPECT_NEAR(kv::DmsToDeg(10.2030251), Dms(10, 20, 30.25), 1e-12);  // finer parts rounded off
  EXPECT_NEAR(kv::DegToDms(-Dms(7, 15, 0)), -7.15, 1e-12);
  EXPECT_NEAR(kv::DmsToRad(180.0), std::numbers::pi, 1e-15);
  // No carry: a right angle in radians sits just below 90 and packs as 89.5959999...,
  // which still reads back as 90.
  EXPECT_NEAR(kv::DmsToDeg(kv::RadToDms(std::numbers::pi / 2)), 90.0, 1e-12);
  EXPECT_NEAR(kv::DmsToDeg(kv::RadToDms(-0.5 * std::numbers::pi / 180)), -0.5, 1e-12);
  EXPECT_DOUBLE_EQ(kv::GonToDeg(100), 90);
  EXPECT_DOUBLE_EQ(kv::DegToRad(180), std::numbers::pi);
  EXPECT_DOUBLE_EQ(kv::RadToDeg(std::numbers::pi), 180);

  // Whole-second angles come back from the packed form to the same degrees.
  for (int sec = 0; sec < 360 * 3600; sec += 997) {
    const double deg = sec / 3600.0;
    EXPECT_NEAR(kv::DmsToDeg(kv::DegToDms(deg)), deg, 1e-10) << sec;
  }

  int16_t d, m;
  double s;
  kv::SplitAngleDms(Dms(123, 45, 30.5), d, m, s);
  EXPECT_EQ(d, 123);
  EXPECT_EQ(m, 45);
  EXPECT_NEAR(s, 30.5, 1e-8);
}

TEST(Angles, ParseReportText) {
  struct Case {
    const char* text;
    double deg;
  } cases[] = {{"12-30", 12.5},        {"12", 12},          {"", 0},
               {"-12-30-36", -12.51},  {" -0-30 ", -0.5},   {"123-45-30.5", Dms(123, 45, 30.5)},
               {"10.5", 10.5},         {"1-2-3-4", Dms(1, 2, 3)}};
  for (const auto& c : cases) EXPECT_NEAR(kv::ParseAngleDms(c.text), c.deg, 1e-12) << c.text;
}

TEST(Angles, KvjkPackedText) {
  EXPECT_EQ(kv::FormatAngleDddMmss(5.5), "005.3000");
  EXPECT_EQ(kv::FormatAngleDddMmss(0), "000.0000");
  EXPECT_EQ(kv::FormatAngleDddMmss(Dms(123, 45, 30)), "123.4530");
  EXPECT_EQ(kv::FormatAngleDddMmss(Dms(12, 3, 4.4)), "012.0304");
  EXPECT_EQ(kv::FormatAngleDddMmss(1000.5), "1000.3000");
  EXPECT_EQ(kv::FormatAngleDddMmss(-5.5), "-005.3000");
}

}  // namespace
