// The coordinate-list file over arbitrary bytes: decoded, loaded as from the file, and a list read
// written and read back (kvkj_checks.h).
#include "kvkj_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kvfuzz::CheckKvkjBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
