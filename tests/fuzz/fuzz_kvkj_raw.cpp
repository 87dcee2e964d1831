// The coordinate-list file fed the inflated list: the input is the content itself, wrapped here
// into a zlib stream of stored blocks, so the mutations reach the record decoder rather than
// ending in the inflater; then the checks of kvkj_checks.h.
#include "common/zstream.h"
#include "kvkj_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvfuzz::CheckKvkjBytes(kv::ZCompress(std::string_view(reinterpret_cast<const char*>(data), size), 0));
  return 0;
}
