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

class TKoordList;

// A height of 0 is "no height" in the coordinate list: a merge takes the other height and a mean
// counts only heights that are given. A point typed in without height (or with 0) for a number the
// list holds with a height takes the stored height, so that whatever the point-store policy (or
// the question) chooses, the typed point neither puts 0 over the stored height nor halves it in a
// mean. True when entered.Z was set so. The number is looked up as add-or-merge normalises it, in
// entered's projection (a negative one: the workspace's).
bool KeepStoredHeight(TKoord& entered, const TKoordList& list, int32_t workspaceVetulet);

// The note under the height field of point entry.
inline constexpr const char* kNoHeightNote =
    "Üres vagy 0 magasság: a pontnak nincs magassága. Meglévő pontnál a tárolt magasság marad, középértékbe nem "
    "számít.";

}  // namespace kv
