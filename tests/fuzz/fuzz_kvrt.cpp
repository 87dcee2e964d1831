// The report-template reader over arbitrary bytes: it refuses or reads, never crashes.
#include <QString>

#include <exception>

#include "fuzz_driver.h"
#include "report/rpttemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    const kv::RtTemplate t =
        kv::DecodeTemplate(std::string_view(reinterpret_cast<const char*>(data), size), QStringLiteral("fuzz.kvrt"));
    kv::PrepareTemplate(t, {});
  } catch (const kv::TemplateError&) {
  }
  return 0;
}
