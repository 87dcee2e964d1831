// A record's fields described once, in file order, for writing and reading alike. A layout is a
// type with a static function template Fields(Io& io, Record& v) that calls io's methods field by
// field; the two Io forms here turn those calls into BinWriter writes or BinReader reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/binio.h"

namespace kv {

struct BinFieldWriter {
  BinWriter& w;
  void Int(int32_t v) { w.Int32(v); }
  void Int(uint32_t v) { w.UInt32(v); }
  void Byte(uint8_t v) { w.Byte(v); }
  void Real(double v) { w.Double(v); }
  void Text(const std::string& s, size_t n) { w.ShortString(s, n); }
  void Pad(size_t n) { w.Zeros(n); }
};

// Padding is not looked at.
struct BinFieldReader {
  BinReader& r;
  void Int(int32_t& v) { v = r.Int32(); }
  void Int(uint32_t& v) { v = r.UInt32(); }
  void Byte(uint8_t& v) { v = r.Byte(); }
  void Real(double& v) { v = r.Double(); }
  void Text(std::string& s, size_t n) { s = r.ShortString(n); }
  void Pad(size_t) {}
};

template <class Layout, class Record>
void WriteRecord(BinWriter& w, const Record& v) {
  BinFieldWriter f{w};
  Layout::Fields(f, v);
}

// Throws FormatError when fewer than size bytes are left.
template <class Layout, class Record>
Record ReadRecord(BinReader& r, size_t size) {
  r.Need(size);
  BinFieldReader f{r};
  Record v;
  Layout::Fields(f, v);
  return v;
}

}  // namespace kv
