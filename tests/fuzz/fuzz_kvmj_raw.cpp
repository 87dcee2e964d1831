// The kvmj record reader fed the inflated record: the input is the content itself, wrapped here
// into a zlib stream of stored blocks, so the mutations reach the record parser rather than
// ending in the inflater.
#include <exception>
#include <memory>

#include "common/zstream.h"
#include "fuzz_driver.h"
#include "kvmx/kvmj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::unique_ptr<kv::TJkv> rec = std::make_unique<kv::TJkv>();
  const std::string packed = kv::ZCompress(std::string_view(reinterpret_cast<const char*>(data), size), 0);
  const std::string file = kvfuzz::WriteInput("in.kvmj", reinterpret_cast<const uint8_t*>(packed.data()), packed.size());
  rec->Clear();
  try {
    import_kovandor_kvmj(file, *rec);
  } catch (const std::exception&) {
    // a record that cannot be read is refused with an error
  }
  return 0;
}
