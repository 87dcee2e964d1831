/*
 * Appends numbers and text to a growing buffer as little-endian bytes and reads them back through
 * a moving position. The numeric writers share PutLE and the numeric readers GetLE, so both sides
 * agree on byte order whatever the machine's own. The reader checks the length before it moves, so
 * its position never passes the end of the data.
 */
#include "common/binio.h"

#include <bit>
#include <cstring>
#include <stdexcept>

#include "common/cp1250.h"
#include "common/errors.h"

namespace kv {

namespace {

template <typename U>
void PutLE(std::string& buf, U v) {
  for (size_t i = 0; i < sizeof(U); ++i) buf.push_back(char(uint8_t(v >> (8 * i))));
}

template <typename U>
U GetLE(std::string_view data, size_t pos) {
  // The cast to uint8_t keeps a negative char from spreading its sign bits, and the cast to U lets
  // the shift reach the upper bytes of 64-bit values. Nothing here checks bounds, so callers run
  // Need first.
  U v = 0;
  for (size_t i = 0; i < sizeof(U); ++i) v |= U(uint8_t(data[pos + i])) << (8 * i);
  return v;
}

// Each character becomes one byte of code page 1250, so cutting the bytes cuts characters.
std::string Cp1250Cut(std::string_view utf8, size_t n) {
  std::string bytes = Utf8ToCp1250(utf8);
  if (bytes.size() > n) bytes.resize(n);
  return bytes;
}

}  // namespace

void BinWriter::Byte(uint8_t v) { buf_.push_back(char(v)); }
void BinWriter::Int16(int16_t v) { PutLE(buf_, uint16_t(v)); }
void BinWriter::Int32(int32_t v) { PutLE(buf_, uint32_t(v)); }
void BinWriter::UInt32(uint32_t v) { PutLE(buf_, v); }
void BinWriter::Int64(int64_t v) { PutLE(buf_, uint64_t(v)); }
void BinWriter::Double(double v) { PutLE(buf_, std::bit_cast<uint64_t>(v)); }

void BinWriter::ShortString(std::string_view utf8, size_t n) {
  // Thrown before anything is appended, so a refused field leaves the buffer as it was.
  if (n > 255) throw std::invalid_argument("ShortString: a length byte holds at most 255");
  const std::string bytes = Cp1250Cut(utf8, n);
  Byte(uint8_t(bytes.size()));
  buf_ += bytes;
  // The field takes n + 1 bytes whatever the text: "ő" with n = 3 gives 01 F5 00 00.
  Zeros(n - bytes.size());
}

// A text that fills all n bytes has no closing zero.
void BinWriter::FixedText(std::string_view utf8, size_t n) {
  const std::string bytes = Cp1250Cut(utf8, n);
  buf_ += bytes;
  Zeros(n - bytes.size());
}

void BinWriter::Bytes(std::string_view raw) { buf_ += raw; }
void BinWriter::Zeros(size_t n) { buf_.append(n, '\0'); }

void BinWriter::PatchInt32(size_t offset, int32_t v) {
  // The subtraction comes after the offset test, so it cannot wrap as offset + 4 could.
  if (offset > buf_.size() || buf_.size() - offset < 4) throw std::out_of_range("PatchInt32 beyond the data");
  for (size_t i = 0; i < 4; ++i) buf_[offset + i] = char(uint8_t(uint32_t(v) >> (8 * i)));
}

// Only a view is kept, so the caller's bytes must outlive the reader.
BinReader::BinReader(std::string_view data, std::string what) : data_(data), what_(std::move(what)) {}

void BinReader::Fail(const std::string& why) const {
  std::string text = what_.empty() ? "Hibás adat" : "Hibás fájl: " + what_;
  text += " (" + why + ", " + std::to_string(pos_) + ". bájt)";
  throw FormatError(text);
}

void BinReader::Need(size_t n) const {
  if (n > Remaining()) Fail("váratlan adatvég");
}

uint8_t BinReader::Byte() {
  Need(1);
  return uint8_t(data_[pos_++]);
}

int16_t BinReader::Int16() {
  Need(2);
  auto v = GetLE<uint16_t>(data_, pos_);
  pos_ += 2;
  return int16_t(v);
}

int32_t BinReader::Int32() { return int32_t(UInt32()); }

uint32_t BinReader::UInt32() {
  Need(4);
  auto v = GetLE<uint32_t>(data_, pos_);
  pos_ += 4;
  return v;
}

int64_t BinReader::Int64() {
  Need(8);
  auto v = GetLE<uint64_t>(data_, pos_);
  pos_ += 8;
  return int64_t(v);
}

double BinReader::Double() {
  Need(8);
  auto v = GetLE<uint64_t>(data_, pos_);
  pos_ += 8;
  return std::bit_cast<double>(v);
}

std::string BinReader::ShortString(size_t n) {
  // The field needs n + 1 bytes; comparing with >= asks for them without an addition that could
  // overflow.
  if (n >= Remaining()) Fail("váratlan adatvég");
  size_t len = uint8_t(data_[pos_]);
  if (len > n) len = n;
  std::string out = Cp1250ToUtf8(data_.substr(pos_ + 1, len));
  // Moves by the field's full width, not the text's length, so the next field is found.
  pos_ += 1 + n;
  return out;
}

std::string BinReader::FixedText(size_t n) {
  Need(n);
  std::string_view field = data_.substr(pos_, n);
  if (size_t zero = field.find('\0'); zero != std::string_view::npos) field = field.substr(0, zero);
  pos_ += n;
  return Cp1250ToUtf8(field);
}

std::string BinReader::Bytes(size_t n) {
  Need(n);
  std::string out(data_.substr(pos_, n));
  pos_ += n;
  return out;
}

void BinReader::Skip(size_t n) {
  Need(n);
  pos_ += n;
}

void BinReader::Seek(size_t pos) {
  // The end itself is a valid position; the next read there fails.
  if (pos > data_.size()) Fail("pozíció az adat végén túl");
  pos_ = pos;
}

}  // namespace kv
