// Every coordinate-import format over the same bytes: the native list, the text layouts, the
// instrument formats and the delimited text (as its dialog previews and imports it).
#include "common/errors.h"
#include "exchange/koordimport.h"
#include "fuzz_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = kvfuzz::WriteInput("in.txt", data, size);
  const kv::TKoordSink sink = [](const kv::TKoord&) {};
  kv::TImportParams par;
  par.Datum = 45000;
  for (int f = 0; f < kv::kKoordFormatCount; ++f) {
    if (f == static_cast<int>(kv::KoordFormat::Delimited)) continue;
    try {
      kv::ImportKoordFile(static_cast<kv::KoordFormat>(f), file, par, sink);
    } catch (const kv::FileError&) {
    }
  }
  std::vector<std::string> lines;
  if (kv::ReadTextLines(file, lines)) {
    for (char sep : {' ', ',', ';', '\t'}) {
      kv::TTxtLayout l;
      l.Sep = sep;
      l.HeaderLines = 1;
      l.ColZ = 4;
      l.ColJel = 5;
      kv::FirstDataFields(lines, l);
      kv::ImportDelimitedLines(lines, l, par, sink, "in.txt");
    }
  }
  return 0;
}
