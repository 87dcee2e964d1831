// The projection formulas. Constants are kept with the digits the projection has always used
// (pi/4 among them, which is not quite pi/4), so that results agree with older computations.
#include "kvvetulet/kvvetulet.h"

#include "kvmath/kvmath.h"

#include <cmath>
#include <numbers>

namespace {

double DegToRad(double deg) { return deg * std::numbers::pi / 180.0; }

constexpr double kR = 6379743.001;              // radius of the Gauss sphere of EOV
constexpr double kM0 = 0.99993;                 // scale on the central line
constexpr double kRm0 = 6379296.41898993;       // kR * kM0, as stored
constexpr double kY0 = 650000;
constexpr double kX0 = 200000;
constexpr double kPhi0 = 0.822050077689329;     // sphere latitude of the oblique pole rotation
constexpr double kPhiS = 0.822438208856524;     // sphere reference latitude of the series
constexpr double kPhiE = 0.823213630523992;     // ellipsoid reference latitude of the series
constexpr double kLambda0 = 0.332460295324692;  // ellipsoid longitude of the central meridian
constexpr double kN = 1.0007197049;             // sphere longitude / ellipsoid longitude
constexpr double kRho = 206264.806247;          // arc seconds per radian
constexpr double kQ = 0.7853981633974475;       // pi/4 as stored
constexpr double kA67 = 6378160;
constexpr double kE2_67 = 0.00669460535691779;
constexpr double kA84 = 6378137;
constexpr double kE2_84 = 0.0066943800667647;
constexpr double kRe = 6370000;                 // earth radius of the distance reduction
constexpr double kRh = 6378000;                 // earth radius of the height correction

constexpr double kNoValue = -99999.0;

void GeocentricFromGeographic(double a, double e2, double phi, double lambda, double h,
                              double* x, double* y, double* z) {
  const double sphi = std::sin(phi);
  const double n = a / std::sqrt(1 - e2 * sphi * sphi);
  *x = (n + h) * std::cos(phi) * std::cos(lambda);
  *y = (n + h) * std::cos(phi) * std::sin(lambda);
  *z = (n * (1 - e2) + h) * sphi;
}

// Closed formulas without iteration.
void GeographicFromGeocentric(double a, double e2, double x, double y, double z,
                              double* phi, double* lambda, double* h) {
  const double p = std::sqrt(x * x + y * y);
  const double b = std::sqrt(a * a - a * a * e2);
  if (p == 0) {
    // On the polar axis the formulas below divide by p and come out with the wrong pole.
    *phi = z >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    *lambda = 0;
    *h = std::fabs(z) - b;
    return;
  }
  const double r = std::sqrt(p * p + z * z);
  const double w = b / a;
  const double u = std::atan((z / p) * (w + a * e2 / r));
  // The plain arctangent of the quotient where it is right (X > 0: all of Hungary keeps its
  // results bit for bit); where X <= 0 it would give the wrong half of the globe or divide
  // by zero, so there the quadrant-correct form.
  *lambda = x > 0 ? std::atan(y / x) : std::atan2(y, x);
  const double su = std::sin(u);
  const double cu = std::cos(u);
  const double f = std::atan((a * e2 * su * su * su + z * w) / (w * (p - a * e2 * cu * cu * cu)));
  const double sf = std::sin(f);
  *phi = f;
  *h = p * std::cos(f) + z * sf - a * std::sqrt(1 - e2 * sf * sf);
}

// arcsin s, computed as arctan(s / sqrt(1 - s^2)).
double ArcSin(double s) { return std::atan(s / std::sqrt(1 - s * s)); }

}  // namespace

extern "C" {

double Mv(double Y, double X, int32_t Kind) {
  switch (static_cast<uint8_t>(Kind)) {
    case 0: {
      const double d = X / 1000 - 200;
      return 0.99993 + 1.23e-8 * (d * d);
    }
    case 1:
    case 2:
    case 3: {
      const double x = X / 100000;
      return 1 + 1.23e-4 * (x * x);
    }
    case 4: {
      const double x = X / 100000;
      const double y = Y / 100000;
      return 1 + 6.15e-5 * (x * x + y * y);
    }
    default:
      return 1;
  }
}

void BlTrafo(double dX, double dY, double dZ, double rx, double ry, double rz, double Scale,
             double* X, double* Y, double* Z) {
  const double ax = rx / 3600 / 180 * 3.14159265358979;
  const double ay = ry / 3600 / 180 * 3.14159265358979;
  const double az = rz / 3600 / 180 * 3.14159265358979;
  const double cx = std::cos(ax), sx = std::sin(ax);
  const double cy = std::cos(ay), sy = std::sin(ay);
  const double cz = std::cos(az), sz = std::sin(az);
  const double x = *X, y = *Y, z = *Z;
  *X = dX + Scale * (cy * cz * x + cy * sz * y - sy * z);
  *Y = dY + Scale * ((sx * sy * cz - cx * sz) * x + (sx * sy * sz + cx * cz) * y + sx * cy * z);
  *Z = dZ + Scale * ((cx * sy * cz + sx * sz) * x + (cx * sy * sz - sx * cz) * y + cx * cy * z);
}

void WgsToEur(double Phi, double Lambda, double H, double* X, double* Y, double* Z) {
  GeocentricFromGeographic(kA84, kE2_84, Phi, Lambda, H, X, Y, Z);
}

void EurToWgs(double X, double Y, double Z, double* Phi, double* Lambda, double* H) {
  GeographicFromGeocentric(kA84, kE2_84, X, Y, Z, Phi, Lambda, H);
}

void EovToGrs(double Y, double X, double H, double* Xg, double* Yg, double* Zg) {
  // Oblique sphere latitude and longitude.
  const double phi2 = 2 * (std::atan(std::exp((X - kX0) / kR / kM0)) - kQ);
  const double lambda2 = (Y - kY0) / kR / kM0;
  // Back to the Gauss sphere.
  const double s = std::cos(kPhi0) * std::sin(phi2) + std::sin(kPhi0) * std::cos(phi2) * std::cos(lambda2);
  const double phi = ArcSin(s);
  const double v = std::sin(lambda2) * std::cos(phi2) / std::cos(phi);
  const double lambda = ArcSin(v);
  // Sphere to ellipsoid.
  const double d = (phi - kPhiS) * kRho;
  const double lat = (1.00155641 * d - 2.4436e-8 * (d * d) + 6.5e-15 * (d * d * d)) / kRho + kPhiE;
  const double lon = lambda / kN + kLambda0;
  GeocentricFromGeographic(kA67, kE2_67, lat, lon, H, Xg, Yg, Zg);
}

void GrsToEov(double Xg, double Yg, double Zg, double* Y, double* X, double* H) {
  double phi, lambda, h;
  GeographicFromGeocentric(kA67, kE2_67, Xg, Yg, Zg, &phi, &lambda, &h);
  *H = h;
  // Ellipsoid to the Gauss sphere.
  const double d = (phi - kPhiE) * kRho;
  const double psi = (0.99844601 * d + 2.4323e-8 * (d * d) - 5.3e-15 * (d * d * d)) / kRho + kPhiS;
  const double mu = (lambda - kLambda0) * kN;
  // Oblique rotation.
  const double s = std::sin(psi) * std::cos(kPhi0) - std::cos(psi) * std::sin(kPhi0) * std::cos(mu);
  const double phi2 = ArcSin(s);
  const double v = std::cos(psi) * std::sin(mu) / std::cos(phi2);
  const double lambda2 = ArcSin(v);
  *X = kRm0 * std::log(kvmath::tan(phi2 / 2 + kQ)) + kX0;
  *Y = kRm0 * lambda2 + kY0;
}

double deltah_ex(double I, double J, double T, double Zenith, bool Correct, double k) {
  // Straight up or down there is no height difference to give (tan 0 is 0, and tan of pi in
  // doubles is a tiny number that would give an absurd height): no value.
  if (Zenith == 0 || Zenith == 180) return kNoValue;
  double dh = I - J + T / kvmath::tan(DegToRad(Zenith));
  if (Correct && k != 0) dh += T * T / kRh / 2 * (1 - k);
  return dh;
}

double TavRed_ex(double H, double S, double Zenith, double Y, double X, uint8_t Kind, bool Reduce,
                 double MinDist, char* Mark) {
  *Mark = ' ';
  const double z = DegToRad(Zenith);
  const double t = S * std::sin(z);
  const double hm = (2 * H + S * std::cos(z)) / 2;  // mean height of the line
  if (!Reduce || t < MinDist || Kind == 5) return t;
  if (H < 50 || H > 1000) {
    *Mark = 'e';
    return t;
  }
  *Mark = 'r';
  return (t - t * hm / kRe) * Mv(Y, X, Kind);
}

}  // extern "C"
