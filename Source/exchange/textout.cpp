/*
 * Gathers text in a buffer, turning UTF-8 into code page 1250 with CR LF line ends unless the
 * encoding is Raw, and passes it to the sink on Flush.
 */
#include "exchange/textout.h"

#include <utility>

#include "common/cp1250.h"
#include "common/vsappend.h"
#include "common/vsstring.h"

namespace kv {

TTextOut::TTextOut(Sink sink, Encoding e) : sink_(std::move(sink)), enc_(e) { buf_.reserve(kChunk + 4096); }

void TTextOut::TextSlow(std::string_view utf8) {
  if (enc_ == Encoding::Raw) {
    buf_.append(utf8);
    return;
  }
  size_t pos = 0;
  while (pos < utf8.size()) {
    const unsigned char c = static_cast<unsigned char>(utf8[pos]);
    if (c < 0x80) {
      if (c == '\n') buf_.push_back('\r');
      buf_.push_back(static_cast<char>(c));
      ++pos;
      continue;
    }
    // Utf8Next moves pos on; a character without a code becomes one '?', so columns keep their
    // width.
    const int b = UnicodeToCp1250(Utf8Next(utf8, pos));
    buf_.push_back(b < 0 ? '?' : static_cast<char>(b));
  }
}

void TTextOut::Fixed(double value, int decimals, int width) { AppendRealToText(buf_, width, decimals, value); }

// Width 5 gives "abc" three blanks and a five-character text one; a longer text gets none.
void TTextOut::PadRight(std::string_view utf8, int width) {
  Text(utf8);
  const size_t len = PlainAscii(utf8) ? utf8.size() : Utf8Length(utf8);
  if (width >= 0 && len <= static_cast<size_t>(width)) Blanks(static_cast<size_t>(width) - len + 1);
}

void TTextOut::PadLeft(std::string_view utf8, int width) {
  const size_t len = PlainAscii(utf8) ? utf8.size() : Utf8Length(utf8);
  if (width >= 0 && len <= static_cast<size_t>(width)) Blanks(static_cast<size_t>(width) - len + 1);
  Text(utf8);
}

void TTextOut::Flush() {
  if (buf_.empty()) return;
  sink_(buf_);
  // Cleared after the sink returns, so a throwing sink leaves the text buffered.
  buf_.clear();
}

}  // namespace kv
