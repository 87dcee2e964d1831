// The ZLB archive reader: open (trailer, CRC, directory), list and unpack every entry to memory.
// The archive is opened from the input's bytes, by the same code that opens a file, so no file is
// written for an input.
#include <exception>
#include <string_view>

#include "common/zlbarchive.h"
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (bool verify : {true, false}) {
    try {
      kv::TZLBArchive a;
      a.VerifyArchiveCRC = verify;
      a.VerifyFileCRC = true;
      a.OpenArchiveFromBytes(bytes);
      std::vector<std::string> names;
      a.GetFileList(names);
      for (int i = 0; i < a.GetCount() && i < 64; ++i) {
        std::string out;
        a.ExtractIndexToStream(out, i);
      }
    } catch (const std::exception&) {
      // refused with an error: the expected end for a damaged archive
    }
  }
  return 0;
}
