// A run of the engine for the network tests: what adjustlocalnetwork gives back, and the point
// of an id among the adjusted ones.
#pragma once

#include <cstdint>
#include <string>

#include "kvkiegy2/kvkiegy2.h"

namespace kv::synth {

// One run of the engine on a network, as the network window starts it (algorithm 3 unless
// asked otherwise), with what it gives back.
struct Outcome {
  TGkfAdjustResult r;
  tcoordinates c;
  tobservations o;
  bool ok = false;
  const tpoint* Find(const std::string& id) const {
    for (const tpoint& p : c.points[2])
      if (p.id == id) return &p;
    return nullptr;
  }
};

inline Outcome Adjust(const TGkf& g, int alg = 3, int maxIt = 0) {
  TGkfAdjustOptions opt;
  getdefaultadjustoptions(opt);
  opt.Algorithm = static_cast<uint8_t>(alg);
  if (maxIt) opt.MaxIterations = static_cast<uint8_t>(maxIt);
  Outcome run;
  run.ok = adjustlocalnetwork(g, opt, run.r, run.c, run.o);
  return run;
}

}  // namespace kv::synth
