/*
 * Holds one replaceable finder for the whole process; while it is empty the answer is null.
 */
#include "platform/acadauto.h"

namespace kv {

namespace {

AcadFinder& Finder() {
  static AcadFinder finder;
  return finder;
}

}  // namespace

std::shared_ptr<IAcadApplication> GetRunningAcad() { return Finder() ? Finder()() : nullptr; }

void SetAcadFinder(AcadFinder finder) { Finder() = std::move(finder); }

}  // namespace kv
