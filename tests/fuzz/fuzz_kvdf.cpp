// The report-document reader over arbitrary bytes (bounded sizes, nothing written).
#include <exception>

#include "fuzz_driver.h"
#include "report/kvdf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    kv::DecodeKvdf(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception&) {
  }
  return 0;
}
