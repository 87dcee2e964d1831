// Internal to the engine: the adjustment itself (gkfadjust.cpp).
#pragma once

#include "kvkiegy2/kvkiegy2.h"

namespace kv::gkf {

struct Model;

// The whole run; false with r.Error set. May throw (the entry point catches).
bool Adjust(const TGkf& net, const TGkfAdjustOptions& o, TGkfAdjustResult& r, tcoordinates& c,
            tobservations& obs);

// Names of the methods as the report shows them.
const char* AlgorithmName(int algorithm);

}  // namespace kv::gkf
