// Every coordinate-import format over the same bytes: the native list, the text layouts, the
// instrument formats and the delimited text (as its dialog previews and imports it: the file's
// lines held in one buffer; and as lines of their own). Beside "no crash": a plain ASCII text is
// cut into the lines a plain split at LF, CR LF and lone CR gives, and both forms of the lines
// import the same points.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/errors.h"
#include "exchange/koordimport.h"
#include "fuzz_driver.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "koordimport: %s\n", what);
  std::abort();
}

// Lines end at LF, at CR LF and at a lone CR, as the import takes them; an end at the very end
// opens no further line. Byte by byte, apart from the import's own splitter.
std::vector<std::string_view> NaiveLines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    out.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

bool SamePoint(const kv::TKoord& a, const kv::TKoord& b) {
  auto bits = [](double d) { return std::bit_cast<uint64_t>(d); };
  return a.Psz == b.Psz && bits(a.Y) == bits(b.Y) && bits(a.X) == bits(b.X) && bits(a.Z) == bits(b.Z) &&
         a.Jel == b.Jel && a.Vetulet == b.Vetulet && a.Apt == b.Apt && a.Forras == b.Forras;
}

}  // namespace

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

  kv::TTextLines text;
  std::vector<std::string> lines;
  if (!kv::ReadTextLines(file, text) || !kv::ReadTextLines(file, lines)) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.find_first_of(std::string_view("\0", 1)) == std::string_view::npos &&
      std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    const std::vector<std::string_view> naive = NaiveLines(bytes);
    if (naive.size() != text.size()) Fail("another count of lines");
    for (size_t i = 0; i < naive.size(); ++i)
      if (text[i] != naive[i]) Fail("a line cut elsewhere");
  }
  for (char sep : {' ', ',', ';', '\t'}) {
    kv::TTxtLayout l;
    l.Sep = sep;
    l.HeaderLines = 1;
    l.ColZ = 4;
    l.ColJel = 5;
    if (kv::FirstDataFields(text, l) != kv::FirstDataFields(lines, l)) Fail("the preview's fields differ");
    std::vector<kv::TKoord> fromText, fromLines;
    kv::ImportDelimitedLines(text, l, par, [&](const kv::TKoord& p) { fromText.push_back(p); }, "in.txt");
    kv::ImportDelimitedLines(lines, l, par, [&](const kv::TKoord& p) { fromLines.push_back(p); }, "in.txt");
    if (fromText.size() != fromLines.size() ||
        !std::equal(fromText.begin(), fromText.end(), fromLines.begin(), SamePoint))
      Fail("the two forms of the lines import other points");
  }
  return 0;
}
