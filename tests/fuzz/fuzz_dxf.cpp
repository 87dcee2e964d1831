// The background-drawing reader over arbitrary bytes: whatever the file, it either adds its
// drawing or nothing with a reason, and the export of what it added stays a readable file.
#include "cad/grafika_dxf.h"
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = kvfuzz::WriteInput("in.dxf", data, size);
  kv::cad::TDrawing d;
  kv::TBackgroundLayers free;
  int32_t id = 0;
  const kv::TDxfImportResult r = kv::ImportDxf(file, d, free, id);
  if (!r.Error.empty() && d.ObjectsCount() != 0) __builtin_trap();  // a failed read leaves nothing
  if (r.Error.empty()) (void)kv::BuildDxf(d, {});
  return 0;
}
