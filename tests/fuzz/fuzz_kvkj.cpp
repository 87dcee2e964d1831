// The coordinate-list file decoder over arbitrary bytes.
#include <exception>

#include "core/kvkjfile.h"
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    kv::DecodeKvkj(std::string_view(reinterpret_cast<const char*>(data), size), "in.kvkj");
  } catch (const std::exception&) {
    // a damaged file is refused with an error: that is the expected end
  }
  return 0;
}
