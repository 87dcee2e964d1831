// Text and number helpers shared by every deliverable.
// Text inside the program is UTF-8; widths and cuts count characters (code points), not bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

// The numeric key filter of every numeric edit field: "," becomes "." (in key itself);
// returns key when it is one of "-0.123456789", else '\0' (key dropped).
char FilterNumericKey(char& key);

// DOS-era helpers. They work on raw single-byte text (code page 852 or 437 bytes), not UTF-8.
char UpperChar852(char c);
std::string UpperCase852(std::string_view bytes);
// Replaces the 22 DOS Hungarian letter codes by their code page 1250 bytes; other bytes are copied.
std::string Convert852To1250(std::string_view bytes);
// The way back for the letters: code page 1250 text in the DOS letter codes that Convert852To1250
// turns back into it. Each Hungarian letter becomes the first DOS code of the table that gives it,
// and any other byte that the conversion would change becomes "?".
std::string EncodeDosLetters(std::string_view cp1250);

// The one upper-casing of point numbers and codes: every letter that code page 1250 holds
// (ASCII and the accented letters) becomes its capital; UTF-8 in, UTF-8 out.
std::string UpperCaseKv(std::string_view utf8);

// A whole field read as a number: "." decimal point, optional sign and exponent, blanks, tabs and
// a line end's CR around it allowed; false for an empty field, one that is not entirely a number,
// or infinity / NaN (no file of ours holds them). The one number reader of the importers and the
// field-book readers.
bool ParseNumber(std::string_view text, double& value);

// Removes leading and trailing blanks (only ' '; tabs stay).
std::string TrimSpaces(std::string_view text);

std::string IntToText(int32_t value);
// Classic integer parse: leading blanks, sign, "$" or "0x" hexadecimal; the value of the
// leading part that parsed, 0 when none did or the text is empty.
int32_t TextToInt(std::string_view text);
// Strict whole-text form of the same syntax (sign, "$" or "0x" hexadecimal, no blanks): the sign,
// the magnitude and the base; false when the text is not exactly one such number.
bool ParseIntegerText(std::string_view text, bool& negative, uint64_t& magnitude, int& base);
// "%<width>.<decimals>f" with "." as decimal point (C rounding).
std::string RealToText(int width, int decimals, double value);
// True when text holds a digit 1-9 (a number written as text is not zero).
bool HasNonZeroDigit(std::string_view text);
// Real with "." and an optional exponent; the leading part that parsed, 0 when none did.
double TextToReal(std::string_view text);

// Width + 1 characters for a text of at most Width characters; a longer text is unchanged.
std::string PadLeft(std::string_view text, int width);
std::string PadRight(std::string_view text, int width);

// Character (code point) counting and cutting of UTF-8 text.
size_t Utf8Length(std::string_view utf8);
std::string Utf8Left(std::string_view utf8, size_t chars);

// The field splitter of the line readers. Positions are 1-based byte positions in Text
// (separators are ASCII, so UTF-8 text splits correctly); no limit on line length or fields.
struct Titem {
  std::string Text;
  char Sep = ' ';
  uint8_t Mode = 1;            // 0: every separator starts a field; 1: runs count as one
  std::vector<size_t> Starts;  // Starts[1..count]; Starts[count+1] = Text.size() + 1; [0] unused
};

void InitItem(Titem& item);
size_t SplitItem(Titem& item);
std::string GetItemStr(Titem& item, size_t n);
double GetItemFloat(Titem& item, size_t n);
// The rest of Text from field n, using the starts of the last split.
std::string GetItemRest(Titem& item, size_t n);
std::string TrimItem(const Titem& item, std::string_view text);

// Lines of a text file (a last line without line end counts); 0 when it cannot be opened.
int CountFileLines(const std::filesystem::path& file);

// EOV map-sheet name of (Y, X) with Level quadrant digits (65-123-4, 65-123-456); the level is
// brought into 1-10.
std::string GetMapSheetCode(int level, double y, double x);
// The EOTR sheet number of (Y, X) with that many quadrant digits (0: the 1:100 000 sheet): the one
// computation behind the status bar and the map-sheet window.
std::string EotrSheetNumber(int digits, double y, double x);

}  // namespace kv
