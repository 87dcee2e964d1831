#include "core/vetulet.h"

#include "common/kvmx_types.h"
#include "core/options.h"
#include "kvvetulet/kvvetulet.h"

namespace kv {

double ReduceDistance(const TOptions& options, uint8_t Vetulet, char& Mark, double H, double SlopeDist,
                      double Zenith, double Y, double X) {
  // A distance measured without a zenith angle is horizontal already: no slope to take off, only
  // the reduction to sea level and the projection plane.
  if (Zenith == kJkvNoValue) Zenith = 90.0;
  return TavRed_ex(H, SlopeDist, Zenith, Y, X, Vetulet, options.DoTszVet, options.TszVetDst, &Mark);
}

double CalcHeightDiff(const TOptions& options, double I, double J, double T, double Zenith) {
  // No zenith angle, no height difference.
  if (Zenith == kJkvNoValue) return kJkvNoValue;
  return deltah_ex(I, J, T, Zenith, options.UseRefCf, options.RefCf);
}

// The settings are read at every call, so a changed setting counts from the next computation.
double ReduceDistance(uint8_t Vetulet, char& Mark, double H, double SlopeDist, double Zenith, double Y,
                      double X) {
  return ReduceDistance(Options, Vetulet, Mark, H, SlopeDist, Zenith, Y, X);
}

double CalcHeightDiff(double I, double J, double T, double Zenith) {
  return CalcHeightDiff(Options, I, J, T, Zenith);
}

}  // namespace kv
