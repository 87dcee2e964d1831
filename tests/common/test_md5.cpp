/*
 * Checks that the MD5 functions for strings, buffers, streams and files agree with known digests,
 * written as upper-case hex, or with each other.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/errors.h"
#include "common/fileutils.h"
#include "common/smd5.h"

namespace {

TEST(Md5, Rfc1321TestSuite) {
  const struct {
    const char* text;
    const char* hex;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kv::Md5DigestToHex(kv::Md5OfString(c.text)), c.hex) << '"' << c.text << '"';
    std::string s(c.text);
    EXPECT_EQ(kv::Md5DigestToHex(kv::Md5OfBuffer(s.data(), s.size())), c.hex);
  }
}

TEST(Md5, StreamIsDigestedFromTheStartAndKeepsItsPosition) {
  // Longer than one 4096-byte block, with a tail, so the block loop is exercised.
  std::string data;
  // 10000 bytes are two whole blocks and a tail of 1808; as 26 does not divide 4096, the blocks
  // differ, and swapping them would change the digest.
  for (int i = 0; i < 10000; ++i) data += char('a' + i % 26);
  std::istringstream in(data);
  in.seekg(1234);
  EXPECT_EQ(kv::Md5OfStream(in), kv::Md5OfString(data));
  EXPECT_EQ(in.tellg(), std::streampos(1234));
  // Reading to the end sets the stream's state bits; they must be cleared again, or the caller
  // could not read on.
  EXPECT_TRUE(in.good());
}

TEST(Md5, FileDigestAndMissingFile) {
  const std::string name = kv::MakeTempFileName();
  {
    // The unnamed stream closes at the end of the statement, so the text is written out before it
    // is digested.
    std::ofstream(name, std::ios::binary) << "message digest";
  }
  EXPECT_EQ(kv::Md5DigestToHex(kv::Md5OfFile(name)), "F96B697D7CB7938D525A2F31AAF161D0");
  std::remove(name.c_str());
  EXPECT_THROW(kv::Md5OfFile(name), kv::FileError);
}

}  // namespace
