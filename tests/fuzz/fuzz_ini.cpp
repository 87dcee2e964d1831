// The ini class over arbitrary bytes: every section, key and stream value read back.
#include <exception>

#include "common/inifile.h"
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = kvfuzz::WriteInput("in.ini", data, size);
  try {
    kv::TIniFile ini(file);
    for (const std::string& s : ini.ReadSections()) {
      for (const std::string& k : ini.ReadSection(s)) {
        ini.ReadString(s, k, "");
        ini.ReadInteger(s, k, 0);
        ini.ReadFloat(s, k, 0);
        std::string bytes;
        ini.ReadBinaryStream(s, k, bytes);
        ini.ReadStreamLines(s, k);
      }
      ini.ReadSectionValues(s);
    }
  } catch (const std::exception&) {
  }
  return 0;
}
