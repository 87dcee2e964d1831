// The user's reduction settings in front of the projection library: every reduced horizontal
// distance and every trigonometric height difference of the computations goes through these.
#pragma once

#include <cstdint>

namespace kv {

class TOptions;

// Horizontal distance of a slope distance (Zenith in decimal degrees) from a station at height
// H and (Y, X) in projection Vetulet (0-5), reduced to sea level and the projection plane when
// Options.DoTszVet is on and the distance is at least Options.TszVetDst. Mark: ' ' not
// reduced, 'e' not reduced because H lies outside 50..1000 m, 'r' reduced. A distance without a
// zenith angle (Zenith -99999) is horizontal: only the sea-level and projection reduction apply.
double ReduceDistance(uint8_t Vetulet, char& Mark, double H, double SlopeDist, double Zenith, double Y,
                      double X);
// Height difference I - J + T / tan(Zenith), with the earth-curvature and refraction correction
// when Options.UseRefCf is on and Options.RefCf is not 0; -99999 (no value) for a zenith of
// 0 or 180 degrees and for no zenith (-99999).
double CalcHeightDiff(double I, double J, double T, double Zenith);

// The same with the given settings in place of Options.
double ReduceDistance(const TOptions& options, uint8_t Vetulet, char& Mark, double H, double SlopeDist,
                      double Zenith, double Y, double X);
double CalcHeightDiff(const TOptions& options, double I, double J, double T, double Zenith);

}  // namespace kv
