/*
 * Converts between coordinate pairs and distance with bearing, in radians, and wraps two standard
 * maths functions.
 */
#include "kvmath/kvmath.h"

#include <cmath>
#include <numbers>

namespace kvmath {

void pol_yx(double ay, double ax, double by, double bx, double& distance, double& bearing) {
  const double dy = by - ay;
  const double dx = bx - ax;
  distance = std::hypot(dy, dx);
  if (dy == 0.0 && dx == 0.0) {
    bearing = 0.0;
    return;
  }
  double b = std::atan2(dy, dx);
  // Moves the western half from (-pi, 0) up by a full turn: dy = -1, dx = 0 gives -pi/2, which
  // becomes 3*pi/2.
  if (b < 0.0) b += 2.0 * std::numbers::pi;
  // atan2 of a tiny negative dy can round up to exactly 2*pi.
  if (b >= 2.0 * std::numbers::pi) b = 0.0;
  bearing = b;
}

void rec_yx(double ay, double ax, double distance, double bearing, double& py, double& px) {
  py = ay + distance * std::sin(bearing);
  px = ax + distance * std::cos(bearing);
}

double tan(double x) { return std::tan(x); }

double power(double base, double exponent) { return std::pow(base, exponent); }

}  // namespace kvmath
