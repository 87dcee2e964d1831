// A section of a height traverse or network for the tests, its difference filled in.
#pragma once

#include <string>

#include "calc/trigtypes.h"

namespace calctest {

inline kv::THaloSzakasz Sec(const std::string& a, const std::string& b, double dmo, double dmv, double t) {
  kv::THaloSzakasz s;
  s.P1 = a;
  s.P2 = b;
  s.Dmo = dmo;
  s.Dmv = dmv;
  s.Dm = kv::HaloDiscrepancy(s);
  s.T = t;
  return s;
}

}  // namespace calctest
