/*
 * Turns sheet-drawing lines into records and back. ReadKvsc cuts a file's bytes into lines,
 * converts each from CP1250 to UTF-8 and hands them to ParseKvscLines, which keeps the usable
 * ones. AppendKvsc goes the other way: it formats each record and adds it in CP1250, ended by CR
 * LF, at the end of the file.
 */
#include "core/kvsc.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/errors.h"
#include "common/vsstring.h"
#include "common/commatext.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// The range is checked on the int32_t, since the cast alone would turn 256 into layer 0; on
// refusal layer is left untouched.
bool ParseLayer(const std::string& s, uint8_t& layer) {
  const int32_t v = TextToInt(s);
  if (v < 0 || v > 255) return false;
  layer = static_cast<uint8_t>(v);
  return true;
}

std::string Num(double v) { return RealToText(0, 3, v); }

}  // namespace

std::vector<TKvscRecord> ParseKvscLines(const std::vector<std::string>& lines) {
  std::vector<TKvscRecord> out;
  for (const std::string& line : lines) {
    const std::vector<std::string> f = SplitCommaText(line);
    // Both layouts take six fields, the kind included; further fields are ignored.
    if (f.size() < 6 || f[0].size() != 1) continue;
    TKvscRecord r;
    r.Kind = f[0][0];
    if (!ParseLayer(f[5], r.Layer)) continue;
    if (r.Kind == 'B' || r.Kind == 'T') {
      r.Text = f[1];
      r.Y1 = TextToReal(f[2]);
      r.X1 = TextToReal(f[3]);
      r.Value = TextToReal(f[4]);
    } else if (r.Kind == 'L') {
      r.Y1 = TextToReal(f[1]);
      r.X1 = TextToReal(f[2]);
      r.Y2 = TextToReal(f[3]);
      r.X2 = TextToReal(f[4]);
    } else {
      continue;
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<TKvscRecord> ReadKvsc(const fs::path& file) {
  // With the error code a missing path gives an empty result instead of an exception.
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return {};
  const std::string bytes = ReadFileBytes(file);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    // A last line without a newline is still read; start then passes the end and the loop stops.
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(Cp1250ToUtf8(line));
    start = end + 1;
  }
  return ParseKvscLines(lines);
}

std::string FormatKvscRecord(const TKvscRecord& r) {
  const std::string layer = IntToText(r.Layer);
  switch (r.Kind) {
    case 'B':
    case 'T':
      return std::string(1, r.Kind) + " " + r.Text + " " + Num(r.Y1) + " " + Num(r.X1) + " " + Num(r.Value) +
             " " + layer;
    case 'L':
      return "L " + Num(r.Y1) + " " + Num(r.X1) + " " + Num(r.Y2) + " " + Num(r.X2) + " " + layer;
    default:
      return {};
  }
}

void AppendKvsc(const fs::path& file, const std::vector<TKvscRecord>& records) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  if (!out) throw FileError("A(z) \"" + file.string() + "\" fájl nem írható.");
  for (const TKvscRecord& r : records) out << Utf8ToCp1250(FormatKvscRecord(r)) << "\r\n";
  // Buffered bytes may fail only when written out, so the stream is flushed before its state is
  // tested.
  out.flush();
  if (!out) throw FileError("A(z) \"" + file.string() + "\" fájl nem írható.");
}

}  // namespace kv
