// The coordinate-list file fed the inflated list: the input is the content itself, decoded as it
// is and, wrapped here into a zlib stream of stored blocks, loaded as a file, so the mutations
// reach the record decoder rather than ending in the inflater; then the checks of kvkj_checks.h.
#include "kvkj_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view image(reinterpret_cast<const char*>(data), size);
  kvfuzz::CheckKvkjBytes(kvfuzz::StoredZlib(image), &image);
  return 0;
}
