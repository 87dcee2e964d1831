// Little-endian binary layouts, written and read field by field at fixed offsets.
// A reader never trusts the file: every read is checked against what is left and fails with
// FormatError instead of reading past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

class BinWriter {
 public:
  void Byte(uint8_t v);
  void Int16(int16_t v);
  void Int32(int32_t v);
  void UInt32(uint32_t v);
  void Int64(int64_t v);
  void Double(double v);
  void DateTime(double v) { Double(v); }
  // string[n]: a length byte and n bytes of code page 1250 (UTF-8 in, cut to n characters, zero-filled).
  void ShortString(std::string_view utf8, size_t n);
  // A fixed block of n bytes of code page 1250, zero-filled (char[n] fields).
  void FixedText(std::string_view utf8, size_t n);
  void Bytes(std::string_view raw);
  void Zeros(size_t n);
  // Overwrites 4 bytes at an earlier offset (counts known only at the end).
  void PatchInt32(size_t offset, int32_t v);

  size_t Size() const { return buf_.size(); }
  const std::string& Data() const { return buf_; }
  std::string Take() { return std::move(buf_); }

 private:
  std::string buf_;
};

class BinReader {
 public:
  // what: the file name or kind, for the error texts.
  explicit BinReader(std::string_view data, std::string what = {});
  uint8_t Byte();
  int16_t Int16();
  int32_t Int32();
  uint32_t UInt32();
  int64_t Int64();
  double Double();
  double DateTime() { return Double(); }
  // string[n]: the length clamped to n; returns UTF-8.
  std::string ShortString(size_t n);
  // char[n]: up to the first zero byte; returns UTF-8.
  std::string FixedText(size_t n);
  std::string Bytes(size_t n);
  void Skip(size_t n);
  void Seek(size_t pos);
  // Throws FormatError when fewer than n bytes are left.
  void Need(size_t n) const;

  size_t Pos() const { return pos_; }
  size_t Remaining() const { return data_.size() - pos_; }
  bool AtEnd() const { return pos_ >= data_.size(); }
  [[noreturn]] void Fail(const std::string& why) const;

 private:
  std::string_view data_;
  size_t pos_ = 0;
  std::string what_;
};

}  // namespace kv
