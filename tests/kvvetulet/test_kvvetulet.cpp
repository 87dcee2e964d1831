#include "kvvetulet/kvvetulet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kA67 = 6378160, kE2_67 = 0.00669460535691779;
constexpr double kA84 = 6378137, kE2_84 = 0.0066943800667647;

double Rad(double deg) { return deg * kPi / 180; }
double Deg(double rad) { return rad * 180 / kPi; }

// Geographic from geocentric by the textbook fixed-point iteration, as an independent check of
// the library's closed formulas.
void GeodeticIterative(double a, double e2, double x, double y, double z, double& phi, double& lam,
                       double& h) {
  const double p = std::hypot(x, y);
  lam = std::atan2(y, x);
  phi = std::atan2(z, p * (1 - e2));
  h = 0;
  for (int i = 0; i < 30; ++i) {
    const double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
    h = p / std::cos(phi) - n;
    phi = std::atan2(z, p * (1 - e2 * n / (n + h)));
  }
  const double n = a / std::sqrt(1 - e2 * std::sin(phi) * std::sin(phi));
  h = p / std::cos(phi) - n;
}

TEST(Mv, ScaleFactorsOfTheProjections) {
  EXPECT_EQ(Mv(650000, 200000, 0), 0.99993);  // exactly, on the central line
  EXPECT_NEAR(Mv(0, 300000, 0), 0.99993 + 1.23e-8 * 100 * 100, 1e-15);
  EXPECT_NEAR(Mv(0, 300000, 2), 1 + 1.23e-4 * 9, 1e-15);
  EXPECT_NEAR(Mv(100000, 100000, 4), 1 + 6.15e-5 * 2, 1e-15);
  EXPECT_EQ(Mv(100000, 100000, 5), 1);
  EXPECT_EQ(Mv(100000, 100000, 6), 1);
  EXPECT_EQ(Mv(100000, 100000, 255), 1);
  EXPECT_EQ(Mv(650000, 200000, 256), 0.99993);  // only the low byte of the kind counts
}

TEST(TavRedEx, GatesAndReduction) {
  const double s = 1000, z = 90;
  struct Case {
    double h, zenith;
    uint8_t kind;
    bool reduce;
    double minDist;
    char mark;
    double expected;
  };
  const double slope80 = s * std::sin(Rad(80));
  // Hand computation for H 200 at zenith 90 on the EOV central line:
  // (1000 - 1000 * 200 / 6370000) * 0.99993.
  const double reduced200 = 999.898605023547881;
  const Case cases[] = {
      {200, 80, 0, false, 400, ' ', slope80},   // switched off
      {200, 80, 0, true, 990, ' ', slope80},    // shorter than the limit
      {200, 80, 5, true, 400, ' ', slope80},    // no projection
      {49.9, 80, 0, true, 400, 'e', slope80},   // below the height range
      {1000.1, 80, 0, true, 400, 'e', slope80}, // above it
      {200, z, 0, true, 400, 'r', reduced200},
      {200, z, 0, true, 1000, 'r', reduced200}, // the limit length itself is reduced
      {50, z, 0, true, 400, 'r', (s - s * 50 / 6370000) * 0.99993},
      {1000, z, 0, true, 400, 'r', (s - s * 1000 / 6370000) * 0.99993},
      {200, z, 1, true, 400, 'r', (s - s * 200 / 6370000) * 1.000492},
      {200, z, 9, true, 400, 'r', s - s * 200 / 6370000},  // unknown kind: sea level only
  };
  for (const Case& c : cases) {
    char mark = '?';
    const double d = TavRed_ex(c.h, s, c.zenith, 650000, 200000, c.kind, c.reduce, c.minDist, &mark);
    EXPECT_EQ(mark, c.mark) << "H " << c.h << " kind " << int(c.kind);
    EXPECT_NEAR(d, c.expected, 1e-9) << "H " << c.h << " kind " << int(c.kind);
  }
  // The mean height uses the height of the line's middle: zenith 60 from H 100 climbs 250 m.
  char mark = '?';
  const double t = s * std::sin(Rad(60));
  EXPECT_NEAR(TavRed_ex(100, s, 60, 650000, 200000, 0, true, 0, &mark),
              (t - t * 350 / 6370000) * 0.99993, 1e-9);
  EXPECT_EQ(mark, 'r');
}

TEST(DeltahEx, HeightDifference) {
  EXPECT_NEAR(deltah_ex(1.5, 1.2, 1000, 90, false, 0.13), 0.3, 1e-9);
  EXPECT_NEAR(deltah_ex(1.5, 1.2, 1000, 90, true, 0), 0.3, 1e-9);  // k 0: no correction
  // 1000^2 / 6378000 / 2 * 0.87
  EXPECT_NEAR(deltah_ex(1.5, 1.2, 1000, 90, true, 0.13), 0.3 + 0.0682031984948260, 1e-9);
  EXPECT_NEAR(deltah_ex(0, 0, 1000, 80, false, 0), 1000 * 0.17632698070846498, 1e-9);
  EXPECT_NEAR(deltah_ex(0, 0, 1000, 100, false, 0), -1000 * 0.17632698070846498, 1e-9);
  // Straight up or down: no value, not a huge number.
  for (double zenith : {0.0, 180.0}) {
    EXPECT_EQ(deltah_ex(1.5, 1.2, 1000, zenith, false, 0), -99999) << zenith;
    EXPECT_EQ(deltah_ex(1.5, 1.2, 1000, zenith, true, 0.13), -99999) << zenith;
  }
}

TEST(WgsEur, GeocentricFromGeographicKnownValues) {
  double x, y, z;
  WgsToEur(0, 0, 0, &x, &y, &z);
  EXPECT_NEAR(x, kA84, 1e-9);
  EXPECT_NEAR(y, 0, 1e-9);
  EXPECT_NEAR(z, 0, 1e-9);
  WgsToEur(kPi / 2, 0, 100, &x, &y, &z);
  EXPECT_NEAR(z, 6356752.3142 + 100, 1e-3);  // the semi-minor axis of WGS84
  WgsToEur(0, kPi / 2, 0, &x, &y, &z);
  EXPECT_NEAR(x, 0, 1e-6);
  EXPECT_NEAR(y, kA84, 1e-9);
}

TEST(WgsEur, RoundTripWithinATenthOfAMillimetreAndMatchesIteration) {
  double worst = 0;
  for (double lat = -80; lat <= 80; lat += 10) {
    for (double lon = -180; lon < 180; lon += 15) {
      for (double h : {-100.0, 0.0, 500.0, 3000.0}) {
        double x, y, z;
        WgsToEur(Rad(lat), Rad(lon), h, &x, &y, &z);
        double phi, lam, hh;
        EurToWgs(x, y, z, &phi, &lam, &hh);
        double pi, li, hi;
        GeodeticIterative(kA84, kE2_84, x, y, z, pi, li, hi);
        EXPECT_NEAR(phi, pi, 1e-10) << lat << " " << lon;
        EXPECT_NEAR(std::remainder(lam - li, 2 * kPi), 0, 1e-12) << lat << " " << lon;
        EXPECT_NEAR(hh, hi, 1e-4) << lat << " " << lon;
        double x2, y2, z2;
        WgsToEur(phi, lam, hh, &x2, &y2, &z2);
        worst = std::max({worst, std::fabs(x2 - x), std::fabs(y2 - y), std::fabs(z2 - z)});
      }
    }
  }
  EXPECT_LT(worst, 1e-4);
}

TEST(WgsEur, LongitudeInEveryQuadrant) {
  // Where X <= 0 the quotient Y / X alone would put the point on the wrong half of the globe
  // or divide by zero.
  for (double lon : {90.0, 120.0, 180.0, -90.0, -135.0, -179.0}) {
    double x, y, z;
    WgsToEur(Rad(47), Rad(lon), 200, &x, &y, &z);
    if (lon == 90 || lon == -90) x = 0;
    double phi, lam, h;
    EurToWgs(x, y, z, &phi, &lam, &h);
    EXPECT_NEAR(std::remainder(Deg(lam) - lon, 360), 0, 1e-9) << lon;
    EXPECT_NEAR(Deg(phi), 47, 1e-9) << lon;
    EXPECT_NEAR(h, 200, 1e-6) << lon;
  }
  // Over Hungary the longitude is the plain arctangent of the quotient, bit for bit.
  double phi, lam, h;
  const double x = 4080000, y = 1410000, z = 4700000;
  EurToWgs(x, y, z, &phi, &lam, &h);
  EXPECT_EQ(lam, std::atan(y / x));
}

TEST(WgsEur, PointsOnThePolarAxis) {
  for (double sign : {1.0, -1.0}) {
    double x, y, z;
    WgsToEur(sign * kPi / 2, 0, 50, &x, &y, &z);
    double phi, lam, h;
    EurToWgs(0, 0, z, &phi, &lam, &h);
    EXPECT_EQ(phi, sign * kPi / 2);
    EXPECT_EQ(lam, 0);
    EXPECT_NEAR(h, 50, 1e-6);
  }
}

TEST(EovGrs, OriginOfEovOnGrs67) {
  double xg, yg, zg;
  EovToGrs(650000, 200000, 0, &xg, &yg, &zg);
  double phi, lam, h;
  GeodeticIterative(kA67, kE2_67, xg, yg, zg, phi, lam, h);
  // 47 08 39.8174 and 19 02 54.8584
  EXPECT_NEAR(Deg(phi), 47.14439, 1e-5);
  EXPECT_NEAR(Deg(lam), 19.04857, 1e-5);
  EXPECT_NEAR(Deg(phi), 47 + 8 / 60.0 + 39.8174 / 3600, 2e-7);
  EXPECT_NEAR(Deg(lam), 19 + 2 / 60.0 + 54.8584 / 3600, 1e-9);
  EXPECT_NEAR(h, 0, 1e-6);
}

TEST(EovGrs, RoundTripWithinAMillimetreOverHungary) {
  double worstPlane = 0, worstHeight = 0;
  for (double y = 430000; y <= 940000; y += 10000) {
    for (double x = 40000; x <= 370000; x += 10000) {
      for (double h : {0.0, 250.0, 1000.0}) {
        double xg, yg, zg;
        EovToGrs(y, x, h, &xg, &yg, &zg);
        double y2, x2, h2;
        GrsToEov(xg, yg, zg, &y2, &x2, &h2);
        worstPlane = std::max({worstPlane, std::fabs(y2 - y), std::fabs(x2 - x)});
        worstHeight = std::max(worstHeight, std::fabs(h2 - h));
      }
    }
  }
  EXPECT_LT(worstPlane, 1e-3);
  EXPECT_LT(worstHeight, 1e-3);
}

TEST(EovGrs, ScaleOfTheProjectionAgreesWithMv) {
  // Two points 1 km apart on the ellipsoid's surface: the EOV plane distance over the ellipsoid
  // chord is the scale factor, which Mv gives for EOV.
  for (double x : {50000.0, 200000.0, 350000.0}) {
    double a[3], b[3];
    EovToGrs(650000, x, 0, &a[0], &a[1], &a[2]);
    EovToGrs(651000, x, 0, &b[0], &b[1], &b[2]);
    const double chord = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                                   (a[2] - b[2]) * (a[2] - b[2]));
    EXPECT_NEAR(1000 / chord, Mv(650500, x, 0), 2e-6) << x;
  }
}

TEST(BlTrafo, IdentityShiftScaleAndRotation) {
  double x = 4080000.123, y = 1410000.456, z = 4700000.789;
  BlTrafo(0, 0, 0, 0, 0, 0, 1, &x, &y, &z);
  EXPECT_EQ(x, 4080000.123);
  EXPECT_EQ(y, 1410000.456);
  EXPECT_EQ(z, 4700000.789);

  BlTrafo(10, -20, 30, 0, 0, 0, 1 + 5e-6, &x, &y, &z);
  EXPECT_NEAR(x, 10 + 4080000.123 * (1 + 5e-6), 1e-6);
  EXPECT_NEAR(y, -20 + 1410000.456 * (1 + 5e-6), 1e-6);
  EXPECT_NEAR(z, 30 + 4700000.789 * (1 + 5e-6), 1e-6);

  // A turn of 3600" about Z: X' = X cos + Y sin, Y' = -X sin + Y cos; Z stays.
  x = 1000, y = 0, z = 5;
  BlTrafo(0, 0, 0, 0, 0, 3600, 1, &x, &y, &z);
  EXPECT_NEAR(x, 1000 * std::cos(Rad(1)), 1e-9);
  EXPECT_NEAR(y, -1000 * std::sin(Rad(1)), 1e-9);
  EXPECT_NEAR(z, 5, 1e-12);
}

}  // namespace
