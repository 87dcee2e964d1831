// Code page 1250 at the file boundary. All 256 bytes map to distinct code points and back
// (the five bytes that the code page leaves undefined map to U+0081, U+0083, U+0088, U+0090, U+0098).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv {

char32_t Cp1250ToUnicode(unsigned char byte);
// The byte for a code point, or -1 when code page 1250 has none.
int UnicodeToCp1250(char32_t cp);

std::string Cp1250ToUtf8(std::string_view bytes);
// The same appended to out.
void Cp1250AppendUtf8(std::string& out, std::string_view bytes);
// True when every byte is below 0x80: the text reads the same in code page 1250 and UTF-8.
bool IsAscii(std::string_view text);
// Characters that code page 1250 cannot hold become "?"; never fails. Invalid UTF-8 bytes become "?".
std::string Utf8ToCp1250(std::string_view utf8);
// UTF-8 text with every character that code page 1250 cannot hold replaced by "?".
std::string SanitizeCp1250(std::string_view utf8);
// The lines of code page 1250 text, as UTF-8: CR LF, a lone CR or a lone LF ends a line; a final
// line end opens no empty line.
std::vector<std::string> Cp1250Lines(std::string_view bytes);

// A text file that an editor saved as UTF-8 begins with the byte-order mark EF BB BF. True when
// the bytes begin with it; the mark is then dropped from the view.
bool SkipUtf8Bom(std::string_view& bytes);
// The bytes of a text file as the readers of field books and coordinate files take them, in code
// page 1250: a file that begins with the UTF-8 byte-order mark is UTF-8 after it, and comes back
// without the mark in code page 1250 (a letter the code page lacks, or a byte that is no UTF-8,
// becomes "?"); any other file is left as it is. True when the file had the mark.
bool Cp1250OfTextFile(std::string& bytes);

// UTF-8 helpers used by the codec and the text helpers.
// Decodes one code point at pos and advances pos; invalid sequences give U+FFFD and advance one byte.
char32_t Utf8Next(std::string_view s, size_t& pos);
void Utf8Append(std::string& out, char32_t cp);

// UTF-16 text, as an editor saves it. 1: little-endian, 2: big-endian, 0: neither. A byte-order
// mark decides; without one, a text whose bytes at odd (or even) places are mostly NUL is
// NUL-interleaved UTF-16.
int Utf16Kind(std::string_view bytes);
// UTF-16 text as UTF-8: a byte-order mark of that order at the start is dropped; a lone surrogate
// or an odd last byte becomes "?".
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);

}  // namespace kv
