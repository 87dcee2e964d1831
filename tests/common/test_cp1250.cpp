#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/cp1250.h"

namespace {

TEST(Cp1250, EveryByteMapsToADistinctCharacterAndBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const std::string utf8 = kv::Cp1250ToUtf8(all);
  EXPECT_EQ(kv::Utf8ToCp1250(utf8), all);
  std::set<char32_t> seen;
  for (int b = 0; b < 256; ++b) {
    const char32_t cp = kv::Cp1250ToUnicode(static_cast<unsigned char>(b));
    EXPECT_TRUE(seen.insert(cp).second) << b;
    EXPECT_EQ(kv::UnicodeToCp1250(cp), b);
  }
  // The bytes the code page leaves undefined keep their number.
  for (int b : {0x81, 0x83, 0x88, 0x90, 0x98}) EXPECT_EQ(kv::Cp1250ToUnicode(b), char32_t(b));
}

TEST(Cp1250, HungarianLettersAndTheEuroSign) {
  struct Case {
    const char* utf8;
    unsigned char byte;
  } cases[] = {{"ő", 0xF5}, {"ű", 0xFB}, {"Ő", 0xD5}, {"Ű", 0xDB}, {"é", 0xE9}, {"€", 0x80}};
  for (const auto& c : cases) {
    EXPECT_EQ(kv::Utf8ToCp1250(c.utf8), std::string(1, static_cast<char>(c.byte))) << c.utf8;
    EXPECT_EQ(kv::Cp1250ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8);
  }
  EXPECT_EQ(kv::Utf8ToCp1250("Árvíztűrő tükörfúrógép"),
            "\xC1rv\xEDzt\xFBr\xF5 t\xFCk\xF6rf\xFAr\xF3g\xE9p");
}

TEST(Cp1250, WhatTheCodePageCannotHoldBecomesAQuestionMark) {
  EXPECT_EQ(kv::Utf8ToCp1250("a\xE2\x88\x9A" "b"), "a?b");      // square root sign
  EXPECT_EQ(kv::Utf8ToCp1250("x\xF0\x9F\x98\x80y"), "x?y");      // emoji (four bytes)
  EXPECT_EQ(kv::Utf8ToCp1250("ő\xFFz"), "\xF5?z");               // stray byte
  EXPECT_EQ(kv::Utf8ToCp1250("\xC3"), "?");                      // cut sequence
  EXPECT_EQ(kv::Utf8ToCp1250("\xC0\xAF"), "??");                 // overlong "/"
  EXPECT_EQ(kv::Utf8ToCp1250("\xED\xA0\x80"), "???");            // surrogate
  EXPECT_EQ(kv::SanitizeCp1250("ő\xE2\x88\x9A\xFF€"), "ő??€");
}

TEST(Cp1250, Utf8NextAndAppendAgree) {
  std::string s;
  for (char32_t cp : {U'A', U'ő', U'€', U'\U0001F600'}) kv::Utf8Append(s, cp);
  EXPECT_EQ(s, "Aő€\xF0\x9F\x98\x80");
  size_t pos = 0;
  EXPECT_EQ(kv::Utf8Next(s, pos), U'A');
  EXPECT_EQ(kv::Utf8Next(s, pos), U'ő');
  EXPECT_EQ(kv::Utf8Next(s, pos), U'€');
  EXPECT_EQ(kv::Utf8Next(s, pos), U'\U0001F600');
  EXPECT_EQ(pos, s.size());
}

// Bytes as an editor saves them; the expected UTF-8 written out by hand.
TEST(Utf16, BothByteOrdersPairsAndBrokenUnits) {
  using std::string;
  struct Case {
    string bytes;
    bool big;
    const char* utf8;
  } cases[] = {
      {string("\xFF\xFE" "A\0\xE1\0", 6), false, "A\xC3\xA1"},          // mark dropped, "Aá"
      {string("\xFE\xFF\0A\x01\x51", 6), true, "A\xC5\x91"},            // "Aő"
      {string("A\0\xAC\x20", 4), false, "A\xE2\x82\xAC"},                // no mark, "A€"
      {string("\x3D\xD8\x00\xDE", 4), false, "\xF0\x9F\x98\x80"},       // a pair: U+1F600
      {string("\x3D\xD8" "A\0", 4), false, "?A"},                          // high half alone
      {string("\x00\xDE" "B\0", 4), false, "?B"},                          // low half alone
      {string("\xD8\x3D", 2), true, "?"},                                  // high half at the end
      {string("A\0B", 3), false, "A?"},                                     // odd last byte
      {string("\xFE\xFF" "A\0", 4), false, "\xEF\xBF\xBE" "A"},           // the other order's mark is text
  };
  for (const auto& c : cases) EXPECT_EQ(kv::Utf16ToUtf8(c.bytes, c.big), c.utf8) << c.utf8;
}

TEST(Utf16, KindByMarkOrByInterleavedNuls) {
  using std::string;
  EXPECT_EQ(kv::Utf16Kind(string("\xFF\xFE", 2)), 1);
  EXPECT_EQ(kv::Utf16Kind(string("\xFE\xFF", 2)), 2);
  EXPECT_EQ(kv::Utf16Kind(string("1\0,\0" "2\0", 6)), 1);
  EXPECT_EQ(kv::Utf16Kind(string("\0" "1\0,\0" "2", 6)), 2);
  EXPECT_EQ(kv::Utf16Kind("1,650000,250000"), 0);
  EXPECT_EQ(kv::Utf16Kind(string("1\0\0\0", 4)), 0);  // NULs on both sides: not text
  EXPECT_EQ(kv::Utf16Kind(string("1\0", 2)), 0);        // too short to tell
}

}  // namespace
