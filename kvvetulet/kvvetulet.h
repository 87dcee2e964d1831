// libkvvetulet: projection arithmetic of the Hungarian projections, GRS67 and WGS84, numbers only.
// C linkage, stateless and reentrant; "out" arguments are the caller's doubles (and character).
//
// Projection kinds: 0 EOV, 1 HDR, 2 HKR, 3 HER (cylindrical), 4 SZG (stereographic),
// 5 VNR (no projection); any other value is a system without scale correction.
#pragma once

#include <cstdint>

#define KV_VETULET_API __attribute__((visibility("default")))

extern "C" {

// Scale factor of projection Kind at (Y, X); only the low byte of Kind counts.
KV_VETULET_API double Mv(double Y, double X, int32_t Kind);

// 7-parameter Helmert transformation of (X, Y, Z) in place: shifts in metres, rotations in arc
// seconds, Scale the factor itself (1 for no change of scale).
KV_VETULET_API void BlTrafo(double dX, double dY, double dZ, double rx, double ry, double rz,
                            double Scale, double* X, double* Y, double* Z);

// WGS84 latitude, longitude (radians) and ellipsoidal height to geocentric X, Y, Z, and back.
KV_VETULET_API void WgsToEur(double Phi, double Lambda, double H, double* X, double* Y, double* Z);
KV_VETULET_API void EurToWgs(double X, double Y, double Z, double* Phi, double* Lambda, double* H);

// Geocentric coordinates on GRS67 to EOV (Y easting, X northing, H height), and back.
KV_VETULET_API void GrsToEov(double Xg, double Yg, double Zg, double* Y, double* X, double* H);
KV_VETULET_API void EovToGrs(double Y, double X, double H, double* Xg, double* Yg, double* Zg);

// Trigonometric height difference I - J + T / tan(Zenith) (Zenith in degrees), with the
// earth-curvature and refraction term T^2 / 6378000 / 2 * (1 - k) when Correct and k != 0.
// A zenith of exactly 0 or 180 degrees has no height difference: the result is -99999.
KV_VETULET_API double deltah_ex(double I, double J, double T, double Zenith, bool Correct, double k);

// Horizontal distance of slope distance S at zenith Zenith (degrees) from a station at height H
// and (Y, X), reduced to sea level and to the plane of projection Kind when Reduce is set.
// *Mark: ' ' not reduced (off, shorter than MinDist, or no projection), 'e' not reduced because
// H lies outside 50..1000 m, 'r' reduced.
KV_VETULET_API double TavRed_ex(double H, double S, double Zenith, double Y, double X, uint8_t Kind,
                                bool Reduce, double MinDist, char* Mark);

}  // extern "C"
