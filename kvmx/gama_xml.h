// GNU Gama local-network input (gama-local XML 2.0, *.gkf) read back as a measurement record:
// each obs element a station set-up, its direction and distance elements the sightings (a zenith
// angle to a sighting without a horizontal distance its zenith, an angle a set-up of its own). Entry
// point ImportGamaXmlMjk: kvmx/kvmx_main.h (reached through the automatic import only).
#pragma once

#include <string_view>

namespace kv {

// An angular value in degrees, read as the adjustment's network reader reads it
// (ParseGamaAngle): a decimal number in gon × 360/400 (an exponent allowed), or d-m-s when a "-"
// other than an exponent's follows its first character. False when the text is neither.
bool GamaAngleToDeg(std::string_view text, double& degrees);

}  // namespace kv
