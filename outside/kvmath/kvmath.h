// The maths routines: bearing and distance of two points, point from bearing and distance.
// Y grows to the east, X to the north; a bearing turns clockwise from +X, in radians.
#pragma once

namespace kvmath {

// Distance (>= 0) and bearing in [0, 2*pi) from (ay, ax) to (by, bx); two equal points give 0, 0.
void pol_yx(double ay, double ax, double by, double bx, double& distance, double& bearing);
// (py, px) := (ay + d sin b, ax + d cos b).
void rec_yx(double ay, double ax, double distance, double bearing, double& py, double& px);
double tan(double x);
double power(double base, double exponent);

// Any records that carry Y and X (TKoord and its relatives).
template <class A, class B>
void pol(const A& a, const B& b, double& distance, double& bearing) {
  pol_yx(a.Y, a.X, b.Y, b.X, distance, bearing);
}
// Writes only p.Y and p.X; the caller fills every other field.
template <class A, class P>
void rec(const A& a, double distance, double bearing, P& p) {
  double y, x;
  rec_yx(a.Y, a.X, distance, bearing, y, x);
  p.Y = y;
  p.X = x;
}

}  // namespace kvmath
