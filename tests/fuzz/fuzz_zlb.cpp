// The ZLB archive reader: open (trailer, CRC, directory), list and unpack every entry to memory.
#include <exception>

#include "common/zlbarchive.h"
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = kvfuzz::WriteInput("in.zlb", data, size);
  for (bool verify : {true, false}) {
    try {
      kv::TZLBArchive a;
      a.VerifyArchiveCRC = verify;
      a.VerifyFileCRC = true;
      a.OpenArchive(file);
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
