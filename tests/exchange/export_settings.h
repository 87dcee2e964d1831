#pragma once
// The workspace, date and maker every export test writes under, so that files written by
// different tests compare byte for byte.
#include "common/datetime.h"
#include "exchange/koordexport.h"

namespace kvtest {

inline kv::TKoordExportSettings ExportSettings() {
  kv::TKoordExportSettings s;
  s.MunkaterNev = "Kőbánya";
  s.Munkaszam = "12/2026";
  s.Now = kv::EncodeDate(2026, 3, 5) + kv::EncodeTime(9, 7, 0);
  s.ShortDate = [](double d) { return kv::FormatShortDate(d); };
  s.Manufacturer = "Kovandor";
  s.ManufacturerUrl = "http://www.kovandor.hu";
  return s;
}

}  // namespace kvtest
