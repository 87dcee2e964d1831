// The one buffered writer of the text exports. Writers hand it UTF-8 texts, numbers and line
// ends; the buffer holds the file's own bytes (code page 1250 with CR LF, or the bytes as given
// for the XML and binary formats) and goes to the file a megabyte at a time. Numbers are written
// by the program's own fixed-point formatter (C's "%.*f" rounding, no locale) straight into the
// buffer: no text is made for a field.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kv {

class TTextOut {
 public:
  enum class Encoding { Cp1250CrLf, Raw };
  using Sink = std::function<void(std::string_view)>;
  TTextOut(Sink sink, Encoding e);
  TTextOut(const TTextOut&) = delete;
  TTextOut& operator=(const TTextOut&) = delete;

  // A UTF-8 text in the file's encoding: in code page 1250 a character it has no byte for
  // becomes "?", and "\n" becomes CR LF.
  void Text(std::string_view utf8) {
    if (PlainAscii(utf8))
      buf_.append(utf8);
    else
      TextSlow(utf8);
  }
  // One ASCII character that is no line end.
  void Char(char c) { buf_.push_back(c); }
  // The line end of the file: CR LF (code page 1250) or LF.
  void Eol() {
    if (enc_ == Encoding::Cp1250CrLf) buf_.push_back('\r');
    buf_.push_back('\n');
  }
  // Bytes as they are, whatever the encoding.
  void Bytes(std::string_view b) { buf_.append(b); }
  // RealToText(width, decimals, value).
  void Fixed(double value, int decimals, int width = 0);
  // PadRight(text, width) and PadLeft(text, width): width - length + 1 blanks after or before
  // a text of at most width characters, none for a longer one.
  void PadRight(std::string_view utf8, int width);
  void PadLeft(std::string_view utf8, int width);
  void Blanks(size_t n) { buf_.append(n, ' '); }
  // Hands the buffer to the file once it holds a megabyte (Flush: whatever it holds).
  void MaybeFlush() {
    if (buf_.size() >= kChunk) Flush();
  }
  void Flush();

  // The buffer itself, for the formatters that append to a string.
  std::string& Buffer() { return buf_; }
  Encoding encoding() const { return enc_; }

  static constexpr size_t kChunk = size_t(1) << 20;

 private:
  // Every byte printable ASCII: the text is its own code page 1250 form, with no line end.
  static bool PlainAscii(std::string_view s) {
    for (unsigned char c : s)
      if (c < 0x20 || c >= 0x80) return false;
    return true;
  }
  void TextSlow(std::string_view utf8);
  Sink sink_;
  Encoding enc_;
  std::string buf_;
};

}  // namespace kv
