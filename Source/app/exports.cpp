// The entry points that modules loaded into the program's process call, exported from the
// executable under their plain names.
#include <cstdint>
#include <string>

#include "common/kvkj_inc.h"
#include "core/kvkj.h"
#include "core/mjk.h"
#include "ui/tfrmkovandor.h"

extern "C" {

__attribute__((visibility("default"))) void GetPointVEx(const char* Name, kv::TKoord* Point, bool* NotFound) {
  kv::GetPointVEx(Name ? Name : "", *Point, *NotFound);
}

__attribute__((visibility("default"))) void GetPointEx(const char* Name, int32_t Projection, kv::TKoord* Point,
                                                       bool* NotFound) {
  kv::GetPointEx(Name ? Name : "", Projection, *Point, *NotFound);
}

__attribute__((visibility("default"))) void AddPointEx(const kv::TKoord* Point) { kv::AddPointEx(*Point); }

__attribute__((visibility("default"))) int32_t GetPointCount() { return kv::GetPointCount(); }

// The live coordinate list (not a copy); changes go through AddPointEx.
__attribute__((visibility("default"))) const kv::TKoordList* GetKj() { return &kv::GetKj(); }

// Copies the record in its packed layout (8,104,332 bytes) into Dest and returns Dest.
__attribute__((visibility("default"))) void* GetJkv(void* Dest) { return kv::GetJkv(Dest); }

// The main window.
__attribute__((visibility("default"))) void* GetMainComp() { return kv::GetMainComp(); }

}
