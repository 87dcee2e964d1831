// Every coordinate-import format over the same bytes: the native list, the text layouts, the
// instrument formats and the delimited text (as its dialog previews and imports it: the file's
// lines held in one buffer; and as lines of their own). Beside "no crash": a plain ASCII text is
// cut into the lines a naive split gives, and both forms of the lines import the same points.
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

// Lines end at "\n", one "\r" before it or at the very end is not theirs, an end at the very end
// opens no further line.
std::vector<std::string_view> NaiveLines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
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
