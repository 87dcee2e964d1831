#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/vsappend.h"
#include "common/vsstring.h"

namespace {

TEST(Text, PadGivesWidthPlusOneCharactersCountingLetters) {
  struct Case {
    const char* text;
    int width;
    const char* left;
    const char* right;
  } cases[] = {
      {"12.5", 6, "   12.5", "12.5   "},
      {"1234567", 6, "1234567", "1234567"},  // longer than Width: unchanged
      {"123456", 6, " 123456", "123456 "},
      {"", 3, "    ", "    "},
      {"Álláspont", 10, "  Álláspont", "Álláspont  "},
      {"ő", 2, "  ő", "ő  "},
      {"Ő12345", 5, "Ő12345", "Ő12345"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kv::PadLeft(c.text, c.width), c.left) << c.text;
    EXPECT_EQ(kv::PadRight(c.text, c.width), c.right) << c.text;
  }
  // Hungarian letters take one column each, so accented and plain names line up.
  EXPECT_EQ(kv::Utf8Length(kv::PadRight("Álláspont", 12)), kv::Utf8Length(kv::PadRight("Allaspont", 12)));
  EXPECT_EQ(kv::Utf8Length("Árvíztűrő"), 9u);
  EXPECT_EQ(kv::Utf8Left("Árvíztűrő", 3), "Árv");
  EXPECT_EQ(kv::Utf8Left("ab", 5), "ab");
  // Broken UTF-8 takes one column per byte that does not start a valid character: a stray
  // continuation byte is not glued to the letter before it, and an overlong form or an encoded
  // surrogate is no single character.
  struct Broken {
    const char* text;
    size_t length;
    size_t cut;
    const char* left;
  } broken[] = {
      {"ab\x80\x80" "c", 5, 2, "ab"},
      {"\xC5\x91\x80", 2, 1, "\xC5\x91"},
      {"\xC0\xAFx", 3, 1, "\xC0"},
      {"\xED\xA0\x80", 3, 2, "\xED\xA0"},
      {"\xF4\x90\x80\x80", 4, 1, "\xF4"},  // above U+10FFFF
      {"a\xC5", 2, 2, "a\xC5"},            // cut short at the end
  };
  for (const auto& b : broken) {
    EXPECT_EQ(kv::Utf8Length(b.text), b.length) << b.text;
    EXPECT_EQ(kv::Utf8Left(b.text, b.cut), b.left) << b.text;
  }
}

TEST(Text, NumericKeyFilterAndTrimming) {
  struct Case {
    char in, key, result;
  } cases[] = {{',', '.', '.'}, {'.', '.', '.'}, {'-', '-', '-'}, {'7', '7', '7'},
               {'+', '+', '\0'}, {'e', 'e', '\0'}, {'A', 'A', '\0'}, {' ', ' ', '\0'}};
  for (const auto& c : cases) {
    char key = c.in;
    EXPECT_EQ(kv::FilterNumericKey(key), c.result) << c.in;
    EXPECT_EQ(key, c.key);
  }
  EXPECT_EQ(kv::TrimSpaces("    "), "");
  EXPECT_EQ(kv::TrimSpaces("  a b  "), "a b");
  EXPECT_EQ(kv::TrimSpaces("\ta\t "), "\ta\t");
}

TEST(Text, IntegerTexts) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {{"", 0},          {"42", 42},         {"  -12", -12},      {"+7", 7},
               {"$1F", 31},      {"0x1f", 31},       {"0X10", 16},        {"-$10", -16},
               {"$FFFFFFFF", -1}, {"12abc", 12},     {"abc", 0},          {"$", 0},
               {"2147483647", 2147483647},           {"-2147483648", INT32_MIN},
               {"2147483648", 214748364}};  // the digits that still fit
  for (const auto& c : cases) EXPECT_EQ(kv::TextToInt(c.text), c.value) << c.text;
  EXPECT_EQ(kv::IntToText(-305), "-305");
  EXPECT_EQ(kv::IntToText(INT32_MIN), "-2147483648");
}

// The importers and the field-book readers read numbers through this one function: the forms
// both accepted before stay accepted, and a CRLF line's CR after the last field does not turn a
// number into a refused one, whichever reader it reaches.
TEST(Text, WholeFieldNumbers) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {{" 650000.125 ", true, 650000.125}, {"\t-12.5\t", true, -12.5}, {"+1e3", true, 1000},
               {".5", true, 0.5},                  {"-.25", true, -0.25},      {"42\r", true, 42},
               {"3.75 \r", true, 3.75},            {"", false, 0},             {" \r", false, 0},
               {"12a", false, 0},                  {"1,5", false, 0},          {"--1", false, 0},
               {"inf", false, 0},                  {"-nan", false, 0},         {"1e999", false, 0},
               {"0x10", false, 0},                 {"+ 5", false, 0},          {"e5", false, 0},
               // a sign typed twice is no number, whatever follows it
               {"+-5", false, 0},                  {"+-0", false, 0},          {"+-.5", false, 0},
               {" +-5 ", false, 0},                {"-+5", false, 0},          {"++5", false, 0},
               {"+-", false, 0},                   {"+.5", true, 0.5},         {"-0", true, 0}};
  for (const auto& c : cases) {
    double v = -7;
    EXPECT_EQ(kv::ParseNumber(c.text, v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : -7) << c.text;  // a refused field leaves the value alone
  }
}

TEST(Text, RealTexts) {
  EXPECT_EQ(kv::RealToText(0, 3, 2), "2.000");
  EXPECT_EQ(kv::RealToText(10, 2, -1.5), "     -1.50");
  EXPECT_EQ(kv::RealToText(3, 2, 123.456), "123.46");
  EXPECT_EQ(kv::RealToText(0, 0, 2.5), "2");      // C rounding of an exact half
  EXPECT_EQ(kv::RealToText(0, 2, 1.005), "1.00");  // 1.005 is stored just below
  // A residual that rounds to zero is zero, without a sign; a negative value that shows keeps it.
  EXPECT_EQ(kv::RealToText(0, 1, -0.04), "0.0");
  EXPECT_EQ(kv::RealToText(8, 3, -0.0004), "   0.000");
  EXPECT_EQ(kv::RealToText(0, 0, -0.4), "0");
  EXPECT_EQ(kv::RealToText(0, 3, -0.0), "0.000");
  EXPECT_EQ(kv::RealToText(0, 3, -0.0005), "-0.001");
  EXPECT_EQ(kv::RealToText(0, 1, -10.04), "-10.0");
  EXPECT_EQ(kv::RealToText(12, 3, 650123.4567), "  650123.457");

  struct Case {
    const char* text;
    double value;
  } cases[] = {{"", 0},       {"12.5", 12.5}, {"  -1.5e3", -1500}, {"+3", 3},     {".5", 0.5},
               {"1e", 1},     {"12,5", 12},   {"7.25xyz", 7.25},   {"abc", 0},    {"nan", 0},
               {"inf", 0},    {"0x10", 0},    {"1e999", 0},        {"-.25", -0.25}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(kv::TextToReal(c.text), c.value) << c.text;
}

// The fixed text against the C library's own, exact one (the sign of a zero left off), over
// halves that round to even, their neighbours and numbers of every size.
TEST(Text, RealTextsAreTheExactFixedTextsAndAppend) {
  std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.0625, 1.0625, 0.1875, 1e15, 4503599627370496.0,
                                4503599627370495.5, -4503599627370497.0, 1e22, 1.5e300, 5e-324, -1e-300,
                                650000.0005, 0.99999999995, 1.0 / 3, NAN, INFINITY, -INFINITY};
  for (int k = -300; k <= 300; ++k) {
    const double t = std::ldexp(double(2 * k + 1), -4);
    values.insert(values.end(), {t, std::nextafter(t, 1e9), std::nextafter(t, -1e9)});
  }
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> mant(-1, 1);
  std::uniform_int_distribution<int> exp(-40, 60);
  for (int i = 0; i < 30000; ++i) values.push_back(std::ldexp(mant(rng), exp(rng)));
  for (double v : values)
    for (int d : {0, 1, 2, 3, 6, 8, 10, 17, 20}) {
      char buf[800];
      std::snprintf(buf, sizeof buf, "%.*f", d, v);
      std::string want = buf;
      if (want[0] == '-' && want.find_first_not_of("0.", 1) == std::string::npos) want.erase(0, 1);
      ASSERT_EQ(kv::RealToText(0, d, v), want) << v << " " << d;
      std::string line = "ab";
      kv::AppendRealToText(line, 14, d, v);
      ASSERT_EQ(line, "ab" + kv::RealToText(14, d, v));
    }
  std::string line = "x";
  kv::AppendPadRight(line, "\u00e1b", 4);
  EXPECT_EQ(line, "x" + kv::PadRight("\u00e1b", 4));
}

TEST(Text, DosUpperCaseAndLetterCodes) {
  // The nine code page 852 pairs and the ASCII letters; code page 1250 letters stay as they are.
  EXPECT_EQ(kv::UpperCase852("\x94\x81\x8B\x82\xFB\xA2\xA3\xA0\xA1"), "\x99\x9A\x8A\x90\xEB\xE0\xE9\xB5\xD6");
  EXPECT_EQ(kv::UpperCase852("abc xyz 12"), "ABC XYZ 12");
  EXPECT_EQ(kv::UpperCase852("\xE1\xE9\xF5"), "\xE1\xE9\xF5");
  EXPECT_EQ(kv::UpperChar852('q'), 'Q');

  const std::string from = "\x94\x81\xA2\x8B\xA3\x82\xA0\x96\xA1\x99\x9A\x95\x8A\x97\x90\x8F\x98\x8D\xE0\xFE\xE9\x93";
  const std::string to = "\xF6\xFC\xF3\xF5\xFA\xE9\xE1\xFB\xED\xD6\xDC\xD3\xD5\xDA\xC9\xC1\xDB\xCD\xD3-\xDA\xF5";
  EXPECT_EQ(kv::Convert852To1250(from), to);
  EXPECT_EQ(kv::Convert852To1250("Kiss P. 12/a"), "Kiss P. 12/a");
  EXPECT_EQ(kv::Convert852To1250("\xF5\xC1\x80"), "\xF5\xC1\x80");  // not in the table
}

TEST(Text, UpperCaseOfPointNumbersCoversTheCodePageLetters) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"k12ő", "K12Ő"},
      {"árvíztűrő tükörfúrógép", "ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP"},
      {"šžłąčř", "ŠŽŁĄČŘ"},
      {"ß µ ÷ ÿ α", "ß µ ÷ ÿ α"},  // no capital in the code page, or not a letter of it
      {"a\xFFz", "A\xFFZ"},         // a broken byte is kept
  };
  for (const auto& c : cases) EXPECT_EQ(kv::UpperCaseKv(c.in), c.out) << c.in;
}

std::vector<std::string> Fields(kv::Titem& item) {
  std::vector<std::string> out;
  const size_t n = kv::SplitItem(item);
  for (size_t i = 1; i <= n; ++i) out.push_back(kv::GetItemStr(item, i));
  return out;
}

TEST(Text, FieldSplitterModes) {
  kv::Titem item;
  kv::InitItem(item);
  EXPECT_EQ(item.Sep, ' ');
  EXPECT_EQ(item.Mode, 1);

  item.Text = "   12   34  ";
  EXPECT_EQ(Fields(item), (std::vector<std::string>{"12", "34"}));
  EXPECT_EQ(kv::GetItemStr(item, 0), "");
  EXPECT_EQ(kv::GetItemStr(item, 3), "");
  EXPECT_DOUBLE_EQ(kv::GetItemFloat(item, 2), 34);

  item.Text = "    ";  // blanks only: one empty field
  EXPECT_EQ(Fields(item), (std::vector<std::string>{""}));

  item.Mode = 0;
  item.Sep = ',';
  item.Text = ",a,,b,";
  EXPECT_EQ(Fields(item), (std::vector<std::string>{"", "a", "", "b", ""}));
  item.Text = "1,2";
  EXPECT_EQ(Fields(item), (std::vector<std::string>{"1", "2"}));

  item.Text = "P1,100.5,200.25,kerítés sarok, régi";
  EXPECT_EQ(kv::GetItemStr(item, 3), "200.25");
  EXPECT_EQ(kv::GetItemRest(item, 4), "kerítés sarok, régi");
  EXPECT_EQ(kv::GetItemRest(item, 6), "");

  item.Mode = 7;
  EXPECT_EQ(kv::SplitItem(item), 0u);
  item.Text.clear();
  EXPECT_EQ(kv::SplitItem(item), 0u);
  EXPECT_EQ(kv::GetItemStr(item, 1), "");
}

TEST(Text, FieldSplitterHandlesLongLines) {
  kv::Titem item;
  kv::InitItem(item);
  for (int i = 1; i <= 300; ++i) item.Text += (i > 1 ? "  " : "") + std::to_string(i);
  ASSERT_GT(item.Text.size(), 1000u);
  EXPECT_EQ(kv::SplitItem(item), 300u);
  EXPECT_EQ(kv::GetItemStr(item, 256), "256");
  EXPECT_EQ(kv::GetItemStr(item, 300), "300");
  EXPECT_EQ(kv::GetItemRest(item, 299), "299  300");

  item.Mode = 0;
  item.Sep = ';';
  item.Text = std::string(280, 'x') + ";a;;b";
  EXPECT_EQ(Fields(item), (std::vector<std::string>{std::string(280, 'x'), "a", "", "b"}));
}

TEST(Text, CountFileLines) {
  const auto dir = std::filesystem::temp_directory_path();
  struct Case {
    const char* content;
    int lines;
  } cases[] = {{"", 0}, {"a\nb\n", 2}, {"a\nb", 2}, {"a\r\nb\r\n\r\n", 3}, {"a\rb\r", 2}, {"\n\n", 2}};
  int i = 0;
  for (const auto& c : cases) {
    const auto file = dir / ("lines" + std::to_string(i++) + ".txt");
    std::FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs(c.content, f);
    std::fclose(f);
    EXPECT_EQ(kv::CountFileLines(file), c.lines) << i;
    std::filesystem::remove(file);
  }
  EXPECT_EQ(kv::CountFileLines(dir / "no-such-file.txt"), 0);
}

TEST(Text, MapSheetNames) {
  // Worked by hand: row = whole(X / 32000) - 1, column = whole((Y - 384000) / 48000),
  // then one quarter digit per level from the halves of Y / 48000 and X / 32000.
  struct Case {
    int level;
    double y, x;
    const char* name;
  } cases[] = {
      {4, 650000, 250000, "65-213-1"},
      {6, 650000, 250000, "65-213-143"},
      {6, 653210.5, 241234.7, "65-233-423"},
      {0, 650000, 250000, "65-2"},
      {1, 650000, 250000, "65-2"},
      {4, 650000, 50000, "05-233-1"},    // row 0: a zero in front
      {4, 870000, 100000, "210-332-3"},  // east of 864000: two column digits
      {4, 900000, 200000, "510-423-3"},
  };
  for (const auto& c : cases) EXPECT_EQ(kv::GetMapSheetCode(c.level, c.y, c.x), c.name) << c.y << " " << c.x;
}

}  // namespace
