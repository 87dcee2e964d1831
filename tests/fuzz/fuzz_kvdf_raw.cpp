// The report-document reader fed the inflated document (magic, information block, pages): the
// input is the content itself, wrapped here into a zlib stream of stored blocks, so the mutations
// reach the page parser rather than ending in the inflater.
#include <exception>

#include "common/zstream.h"
#include "fuzz_driver.h"
#include "report/kvdf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string packed = kv::ZCompress(std::string_view(reinterpret_cast<const char*>(data), size), 0);
  try {
    kv::DecodeKvdf(packed);
  } catch (const std::exception&) {
  }
  return 0;
}
