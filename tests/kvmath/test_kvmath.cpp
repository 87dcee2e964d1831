/*
 * Checks the conversion from two points to distance and bearing, its inverse, and the integer
 * power. pol gives the bearing in radians within [0, 2π), counted from +X towards +Y, so an offset
 * of dy 10, dx 0 is 90°. The test of rec feeds its point back through pol.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "kvmath/kvmath.h"

namespace {

struct P {
  double Y = 0, X = 0;
  int other = 7;
};

TEST(Kvmath, PolGivesBearingFromNorthClockwise) {
  struct Case {
    double dy, dx, bearingDeg;
  } cases[] = {{0, 10, 0}, {10, 0, 90}, {0, -10, 180}, {-10, 0, 270}, {10, 10, 45}, {-10, 10, 315}};
  for (const auto& c : cases) {
    P a{1000, 2000}, b{1000 + c.dy, 2000 + c.dx};
    double d = -1, br = -1;
    kvmath::pol(a, b, d, br);
    EXPECT_NEAR(d, std::hypot(c.dy, c.dx), 1e-12);
    EXPECT_NEAR(br * 180 / std::numbers::pi, c.bearingDeg, 1e-12);
    EXPECT_GE(br, 0.0);
    EXPECT_LT(br, 2 * std::numbers::pi);
  }
}

TEST(Kvmath, PolOfATinyNegativeEastingStaysBelowTwoPi) {
  // The raw angle is about -1e-300; adding 2π to it in double rounds to 2π itself, just outside
  // the half-open range.
  P a{0, 0}, b{-1e-300, 1};
  double d, br;
  kvmath::pol(a, b, d, br);
  EXPECT_LT(br, 2 * std::numbers::pi);
}

TEST(Kvmath, RecInvertsPolAndWritesOnlyYX) {
  P a{650123.456, 240987.654};
  for (double deg = 0; deg < 360; deg += 17.3) {
    P b{};
    b.other = 99;
    kvmath::rec(a, 123.456, deg * std::numbers::pi / 180, b);
    EXPECT_EQ(b.other, 99);
    double d, br;
    kvmath::pol(a, b, d, br);
    EXPECT_NEAR(d, 123.456, 1e-9);
    EXPECT_NEAR(br * 180 / std::numbers::pi, deg, 1e-9);
  }
}

TEST(Kvmath, PowerOfTen) {
  EXPECT_DOUBLE_EQ(kvmath::power(10, 3), 1000);
  EXPECT_DOUBLE_EQ(kvmath::power(10, -2), 0.01);
}

}  // namespace
