// The question of add-or-merge when a number is already stored in the same projection
// ("Pont tárolás"). The core asks it through Ui().RunDialog(kPointStoreDialog, TPointStoreRequest)
// and expects a TPointStoreAnswer back.
#pragma once

#include <cstdint>

#include "common/kvkj_inc.h"

namespace kv {

inline constexpr const char* kPointStoreDialog = "PointStore";

struct TPointStoreRequest {
  TKoord Old;          // the stored record
  TKoord New;          // the point being stored
  int32_t Maxtiz = 3;  // decimals of the numbers shown
};

struct TPointStoreAnswer {
  bool Ok = false;         // false: closed without OK (keep the stored record, change no setting)
  int32_t YXPolicy = 1;    // 0 stored, 1 new, 2 mean
  int32_t ZPolicy = 1;
  bool DontAskAgain = false;  // "Ne jelenjen meg a továbbiakban ez az ablak ..."
};

}  // namespace kv
