// The coordinate-list decoder fed the inflated list: the input is the content itself, wrapped
// here into a zlib stream of stored blocks, so the mutations reach the record decoder rather than
// ending in the inflater.
#include <exception>

#include "common/zstream.h"
#include "core/kvkjfile.h"
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string packed = kv::ZCompress(std::string_view(reinterpret_cast<const char*>(data), size), 0);
  try {
    kv::DecodeKvkj(packed, "in.kvkj");
  } catch (const std::exception&) {
  }
  return 0;
}
