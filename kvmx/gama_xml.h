// GNU Gama local-network input (gama-local XML 2.0, *.gkf) read back as a measurement record:
// each obs element a station set-up, its direction and distance elements the sightings. Entry
// point ImportGamaXmlMjk: kvmx/kvmx_main.h (reached through the automatic import only).
#pragma once

#include <string_view>

namespace kv {

// A direction value in degrees: gon × 360/400; -99999 for a text that holds "-" (a sexagesimal
// value, which the reader does not take). False when the text is neither.
bool GamaAngleToDeg(std::string_view text, double& degrees);

}  // namespace kv
