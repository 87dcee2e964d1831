/*
 * Checks the binary writer and reader against hand-written bytes and against each other. Literal
 * hex pins the stored layout, while the round trip sends extreme values through BinWriter and
 * takes them back from BinReader. The layout holds no field types or capacities, so reads must
 * repeat the order and sizes of the writes. The remaining cases cover text cut to its field and
 * reads that run past the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/binio.h"
#include "common/errors.h"

namespace {

// The loop takes unsigned char because a signed byte of 0x80 or more would shift to a negative
// index into d. 0xAB gives indexes 10 and 11, hence "AB".
std::string Hex(const std::string& bytes) {
  static const char d[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    if (!out.empty()) out += ' ';
    out += d[b >> 4];
    out += d[b & 15];
  }
  return out;
}

TEST(BinIo, FieldsAreLittleEndianAtFixedOffsets) {
  kv::BinWriter w;
  w.Byte(0xAB);
  w.Int16(-2);
  w.Int32(0x01020304);
  w.UInt32(0xDEADBEEF);
  w.Int64(-1);
  w.Double(1.0);
  // Takes one length byte plus the full capacity: 02, then C9 6B, then two zeros, five bytes in
  // all.
  w.ShortString("Ék", 4);
  w.FixedText("ab", 3);
  EXPECT_EQ(Hex(w.Data()),
            "AB FE FF 04 03 02 01 EF BE AD DE FF FF FF FF FF FF FF FF 00 00 00 00 00 00 F0 3F "
            "02 C9 6B 00 00 61 62 00");
  // The Int32 starts at 3, after a Byte and an Int16. The data is 35 bytes long, so a patch at 32
  // has three bytes where it needs four.
  w.PatchInt32(3, -1);
  EXPECT_EQ(Hex(w.Data().substr(3, 4)), "FF FF FF FF");
  EXPECT_THROW(w.PatchInt32(w.Size() - 3, 0), std::out_of_range);
}

TEST(BinIo, RoundTrip) {
  kv::BinWriter w;
  w.Byte(7);
  w.Int16(std::numeric_limits<int16_t>::min());
  w.Int32(std::numeric_limits<int32_t>::min());
  w.UInt32(0xFFFFFFFFu);
  w.Int64(std::numeric_limits<int64_t>::min());
  w.Double(-0.0);
  w.Double(std::numeric_limits<double>::quiet_NaN());
  w.DateTime(38426.5);  // 2005-03-15 12:00
  w.ShortString("Álláspont", 20);
  w.ShortString("", 8);
  w.FixedText("Műszer", 40);
  w.Bytes(std::string("\x00\x01", 2));
  w.Zeros(3);
  const size_t size = w.Size();
  EXPECT_EQ(size, 1u + 2 + 4 + 4 + 8 + 8 + 8 + 8 + 21 + 9 + 40 + 2 + 3);
  const std::string data = w.Take();

  kv::BinReader r(data, "teszt.kvmx");
  EXPECT_EQ(r.Byte(), 7);
  EXPECT_EQ(r.Int16(), std::numeric_limits<int16_t>::min());
  EXPECT_EQ(r.Int32(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(r.UInt32(), 0xFFFFFFFFu);
  EXPECT_EQ(r.Int64(), std::numeric_limits<int64_t>::min());
  const double negZero = r.Double();
  // -0.0 == 0.0 holds, so the sign bit has to be checked separately.
  EXPECT_TRUE(negZero == 0.0 && std::signbit(negZero));
  EXPECT_TRUE(std::isnan(r.Double()));
  EXPECT_EQ(r.DateTime(), 38426.5);
  EXPECT_EQ(r.ShortString(20), "Álláspont");
  EXPECT_EQ(r.ShortString(8), "");
  EXPECT_EQ(r.FixedText(40), "Műszer");
  EXPECT_EQ(r.Bytes(2), std::string("\x00\x01", 2));
  r.Skip(3);
  EXPECT_TRUE(r.AtEnd());
  r.Seek(1);
  EXPECT_EQ(r.Int16(), std::numeric_limits<int16_t>::min());
}

TEST(BinIo, ShortStringCutsByCharactersNotBytes) {
  kv::BinWriter w;
  w.ShortString("Árvíztűrő tükörfúrógép", 20);  // 22 characters, 31 bytes of UTF-8
  w.ShortString("Ωmega €", 8);                   // Ω is not in the code page, € is
  ASSERT_EQ(w.Size(), 21u + 9u);
  EXPECT_EQ(uint8_t(w.Data()[0]), 20);
  kv::BinReader r(w.Data());
  EXPECT_EQ(r.ShortString(20), "Árvíztűrő tükörfúróg");
  EXPECT_EQ(r.ShortString(8), "?mega €");
  // The length is stored in one byte, so a capacity above 255 is refused.
  EXPECT_THROW(kv::BinWriter().ShortString("x", 256), std::invalid_argument);
}

TEST(BinIo, StoredLengthIsClampedAndTextEndsAtZero) {
  // A length byte of 9 in a string[5], then a char[6] holding "ab" and garbage after the zero.
  const std::string data("\x09" "ABCDE" "ab\0xyz", 12);
  kv::BinReader r(data);
  EXPECT_EQ(r.ShortString(5), "ABCDE");
  // The position moves by the declared field, 1 + 5, and not by the stored length of 9.
  EXPECT_EQ(r.Pos(), 6u);
  EXPECT_EQ(r.FixedText(6), "ab");
  EXPECT_TRUE(r.AtEnd());
}

TEST(BinIo, TruncatedDataFailsCleanlyNamingTheFile) {
  const std::string data("\x01\x02\x03", 3);
  const auto expectFormatError = [&](auto read) {
    kv::BinReader r(data, "munka.kvmx");
    // Starting from position 1 shows that a failed read leaves the position where it was, rather
    // than resetting it to 0.
    r.Byte();
    try {
      read(r);
      ADD_FAILURE() << "no error";
    } catch (const kv::FormatError& e) {
      EXPECT_NE(std::string(e.what()).find("munka.kvmx"), std::string::npos) << e.what();
    }
    EXPECT_EQ(r.Pos(), 1u);  // nothing consumed by the failed read
  };
  expectFormatError([](kv::BinReader& r) { r.Int32(); });
  expectFormatError([](kv::BinReader& r) { r.Double(); });
  expectFormatError([](kv::BinReader& r) { r.Int64(); });
  expectFormatError([](kv::BinReader& r) { r.ShortString(2); });
  expectFormatError([](kv::BinReader& r) { r.FixedText(3); });
  // With a count this large, position + count would wrap around to 0 and look as if it fitted.
  expectFormatError([](kv::BinReader& r) { r.Bytes(std::numeric_limits<size_t>::max()); });
  expectFormatError([](kv::BinReader& r) { r.ShortString(std::numeric_limits<size_t>::max()); });
  expectFormatError([](kv::BinReader& r) { r.Skip(3); });
  expectFormatError([](kv::BinReader& r) { r.Seek(4); });
  kv::BinReader r(data);
  EXPECT_EQ(r.Int16(), 0x0201);
  EXPECT_NO_THROW(r.Need(1));
  EXPECT_THROW(r.Need(2), kv::FormatError);
  r.Seek(3);
  EXPECT_TRUE(r.AtEnd());
  EXPECT_THROW(r.Byte(), kv::FormatError);
}

}  // namespace
