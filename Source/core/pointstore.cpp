/*
 * Gives an entered point with height 0 the height of its stored namesake, changing nothing else
 * and reporting whether it did so.
 */
#include "core/pointstore.h"

#include "core/kvkj.h"

namespace kv {

bool KeepStoredHeight(TKoord& entered, const TKoordList& list, int32_t workspaceVetulet) {
  if (entered.Z != 0) return false;
  TKoord stored;
  const int32_t vetulet = entered.Vetulet < 0 ? workspaceVetulet : entered.Vetulet;
  if (!list.FindPointVet(NormalizePsz(entered.Psz), vetulet, stored) || stored.Z == 0) return false;
  entered.Z = stored.Z;
  return true;
}

}  // namespace kv
