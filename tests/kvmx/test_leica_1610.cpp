/*
 * Reads Leica 1610 GSI files through filter index 10 and compares the stations and sightings with
 * expected values. A line is split into words, and which words it holds decides whether it is a
 * station, a measurement, a code or is ignored. Both faces of a target end in one observation. A
 * line that cannot be read makes the import fail, with the file, line and cause in the import
 * note.
 */
#include "kvmx/leica_1610.h"

#include "common/datetime.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"
#include "kvmx_fixtures.h"

using namespace kv;
using kvtest::Data;
using kvtest::Dms;

class Leica1610 : public kvtest::KvmxTest {};

TEST_F(Leica1610, FieldByFieldThroughFilterIndex10) {
  TJkv r;
  ASSERT_TRUE(import_mjk_by_type(Data("gsi/l1610.gsi"), r, true, 10)) << ImportNoteText();
  ASSERT_EQ(r.ApCount, 2);
  ASSERT_EQ(r.MpCount, 4);
  const TJkvAp& s = r.Ap[1];  // 41, 42, 43, 44: a station; 44 as written
  EXPECT_EQ(s.Psz, "100");
  EXPECT_EQ(s.Jel, "FA");
  EXPECT_NEAR(s.H, 1.56, 1e-12);
  EXPECT_EQ(s.Zk, kJkvNoValue);
  // The station is dated with the day of the import.
  EXPECT_EQ(s.Datum, Today());
  EXPECT_EQ(s.Mjk, "l1610.gsi");
  EXPECT_EQ(s.Tag, 1);
  const TJkvAp& s2 = r.Ap[2];  // 11, 84, 85 with an instrument height in 0.1 mm
  EXPECT_EQ(s2.Psz, "200");
  EXPECT_NEAR(s2.H, 1.48, 1e-12);

  const TJkvMp& bs = r.Mp[1];  // the code line before it; 0.1 mm distance and signal height; face II pairs
  EXPECT_EQ(bs.Psz, "101");
  EXPECT_EQ(bs.Jel, "KERT");
  EXPECT_NEAR(bs.Jm, 1.5, 1e-12);
  EXPECT_EQ(bs.L1, 0.0);
  EXPECT_NEAR(bs.L2, Dms(179.5958), 1e-9);
  // Face II less 180 is 179-59-58 - 180 = -2 seconds; its mean with 0 is -1 second, which wraps to
  // 359-59-59 instead of going negative.
  EXPECT_NEAR(bs.L, 360 - 1.0 / 3600, 1e-9);
  EXPECT_NEAR(bs.Z, Dms(90.1520), 1e-9);
  EXPECT_NEAR(bs.T1, 125.435, 1e-12);
  EXPECT_NEAR(bs.T2, 125.437, 1e-12);
  EXPECT_NEAR(bs.T, 125.436, 1e-9);

  const TJkvMp& fs = r.Mp[2];  // its own remark wins over the current code; 0.01 mm signal height
  EXPECT_EQ(fs.Jel, "KO");
  EXPECT_NEAR(fs.Jm, 1.3, 1e-12);
  EXPECT_NEAR(fs.T, 45.12, 1e-12);
  // A missing face II is kJkvNoValue, not 0, because 0 is a real direction, as L1 of the backsight
  // shows.
  EXPECT_EQ(fs.L2, kJkvNoValue);

  const TJkvMp& coded = r.Mp[3];  // 11, 21, 22 with 41, 42, 43: a measurement; code word of zeros: "0"
  EXPECT_EQ(coded.Psz, "1002");
  EXPECT_EQ(coded.Jel, "0");
  EXPECT_NEAR(coded.L, 45.5, 1e-12);
  EXPECT_EQ(coded.T, kJkvNoValue);
  EXPECT_EQ(coded.Ap, 1);
  EXPECT_EQ(r.Mp[4].Ap, 2);
}

TEST_F(Leica1610, LineKinds) {
  auto kind = [](const char* line) {
    // The 8 is the number of data characters in a word, as in the lines below.
    std::vector<TGsiWord> w;
    std::string bad;
    EXPECT_TRUE(SplitGsiBlock(line, 8, w, bad));
    return GetLeica1610LineType(w);
  };
  EXPECT_EQ(kind("410001+00000001 42....+00000100 43....+000000FA"), TLeica1610Line::Station);
  EXPECT_EQ(kind("110001+00000100 84..10+00000000 85..10+00000000"), TLeica1610Line::Station);
  // Words 41, 42 and 43 make a station on their own, but not behind 11, 21 and 22.
  EXPECT_EQ(kind("110001+00000101 21.324+00000000 22.324+09000000 41....+1 42....+2 43....+3"),
            TLeica1610Line::Measurement);
  EXPECT_EQ(kind("410001+0000KERT"), TLeica1610Line::Code);
  // One word more or less changes the kind: 41 alone is a code, but 41 with 42 and no 43 is
  // ignored, as is 11 with 21 and no 22.
  EXPECT_EQ(kind("410001+0000KERT 42....+00000001"), TLeica1610Line::Ignored);
  EXPECT_EQ(kind("110001+00000101 21.324+00000000"), TLeica1610Line::Ignored);
}

TEST_F(Leica1610, ForeignLinesFailWithAMessage) {
  const struct {
    const char* text;
    const char* why;
  } cases[] = {
      {"410001+00000001 42....+00000100 43....+000000FA\r\n*110002+0000000000000101 21.324+0000000000000000\r\n",
       "GSI-16"},
      {"410001+00000001 42....+00000100 43....+000000FA\r\n110002+0000000000000101 21.324+0000000000000000\r\n",
       "16 karakteres"},
      {"410001+00000001 42....+00000100 43....+000000FA\r\nAB0002+00000101 21.324+00000000 22.324+09000000\r\n",
       "nem GSI szó"},
      {"410001+00000001 42....+00000100 43....+000000FA\r\n110002+00000101 21.324+0000X000 22.324+09000000\r\n",
       "nem szám"},
  };
  for (const auto& c : cases) {
    const std::string file = kvtest::Scratch("idegen1610.gsi");
    kvtest::WriteBytes(file, c.text);
    TJkv r;
    EXPECT_FALSE(import_mjk_by_type(file, r, true, 10));
    EXPECT_NE(ImportFailureText().find("idegen1610.gsi 2. sor"), std::string::npos) << ImportFailureText();
    EXPECT_NE(ImportFailureText().find(c.why), std::string::npos) << ImportFailureText();
  }
}
