/*
 * Checks the SurveyStar field-book reader by importing text and comparing the resulting TJkv
 * record, whose stations and observations are numbered from 1. One test reads a stored sample in
 * detail. Others write small scratch files to pin down failure notes and readings left without a
 * station. The last compares content detection with an explicit format number. Import notes live
 * outside the record, so each check on them follows the import it concerns.
 */
#include "kvmx/surveystar.h"

#include "common/datetime.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"
#include "kvmx_fixtures.h"

using namespace kv;
using kvtest::Data;
using kvtest::Dms;

namespace {

// One second of arc in degrees, the unit of the angles in the record.
constexpr double kS = 1.0 / 3600.0;
constexpr int32_t kSurveyStarFilter = 14;

class SurveyStar : public kvtest::KvmxTest {};

}  // namespace

// Two stations: a zeroed backsight in both faces, a side shot in both faces, a zenith of exactly
// 180, a second round to the backsight, a face-II reading without its face I, a stake-out.
TEST_F(SurveyStar, FieldBook) {
  TJkv r;
  ASSERT_TRUE(import_surveystar_mjk(Data("surveystar/ruide.txt"), r, false)) << ImportNoteText();
  EXPECT_EQ(r.Header[0], "MUNKA1");
  ASSERT_EQ(r.ApCount, 2);
  ASSERT_EQ(r.MpCount, 6);
  const TJkvAp& s = r.Ap[1];
  EXPECT_EQ(s.Psz, "100");
  EXPECT_EQ(s.Jel, "FA");
  EXPECT_DOUBLE_EQ(s.H, 1.56);
  EXPECT_EQ(s.Datum, EncodeDate(2012, 5, 10));
  EXPECT_EQ(s.Mjk, "MUNKA1");
  EXPECT_EQ(s.Instr, "RTS822");
  EXPECT_EQ(s.Ar, "SurveyStar");
  EXPECT_EQ(s.Zk, kJkvNoValue);
  EXPECT_EQ(s.Tag, 1);
  EXPECT_EQ(r.Ap[2].Datum, EncodeDate(2012, 5, 11));

  const TJkvMp& bs = r.Mp[1];
  EXPECT_EQ(bs.Ap, 1);
  EXPECT_EQ(bs.Apt, 1);
  EXPECT_EQ(bs.L1, 0.0);
  EXPECT_NEAR(bs.L2, 180 - 2 * kS, 1e-9);
  // The face II reading 179-59-58 reduces to 359-59-58. Its mean with 0 must be taken across the
  // zero direction, giving 359-59-59; a plain average would land near 180.
  EXPECT_NEAR(bs.L, 360 - kS, 1e-9);
  EXPECT_NEAR(bs.Z, 88.5, 1e-9);
  EXPECT_EQ(bs.T, kJkvNoValue);
  EXPECT_EQ(bs.Suly, kJkvNoValue);

  const TJkvMp& ss = r.Mp[2];
  EXPECT_EQ(ss.Apt, 0);
  EXPECT_DOUBLE_EQ(ss.T1, 35.217);
  EXPECT_DOUBLE_EQ(ss.T2, 35.219);
  EXPECT_NEAR(ss.T, 35.218, 1e-9);
  EXPECT_NEAR(ss.L, Dms(45.30225), 1e-9);
  EXPECT_NEAR(ss.Z, 91.25, 1e-9);

  const TJkvMp& flat = r.Mp[3];  // exactly 180 is face I, kept
  EXPECT_EQ(flat.Psz, "103");
  EXPECT_EQ(flat.Z, 180.0);
  EXPECT_DOUBLE_EQ(flat.T, 12.345);

  // The repeated target stays an observation of its own, with its own face pair, instead of being
  // merged into the first round.
  const TJkvMp& round2 = r.Mp[4];
  EXPECT_EQ(round2.Psz, "101");
  EXPECT_NEAR(round2.L1, 10 * kS, 1e-12);
  EXPECT_NEAR(round2.L2, 180 + 5 * kS, 1e-9);

  const TJkvMp& alone = r.Mp[5];
  EXPECT_EQ(alone.Psz, "104");
  EXPECT_NEAR(alone.L, 190.0, 1e-9);
  EXPECT_NEAR(alone.Z, 89.0, 1e-9);
  EXPECT_EQ(alone.L1, kJkvNoValue);

  EXPECT_EQ(r.Mp[6].Ap, 2);
  EXPECT_EQ(r.Mp[6].Apt, 0);
  EXPECT_DOUBLE_EQ(r.Mp[6].T, 152.112);
}

TEST_F(SurveyStar, BadContentFailsWithNote) {
  // In order: month 13, a side shot that ends before its angles, a zenith that is not a number,
  // and a job line with an empty name after otherwise readable lines.
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {
      {"ST,100,FA,1.5,,,,2012-13-01\r\nSS,101,K,1.5,1.0000,90.0000,,,5.0\r\n", "1. sor"},
      {"ST,100,FA,1.5,,,,2012-05-01\r\nSS,101,K,1.5\r\n", "2. sor"},
      {"ST,100,FA,1.5,,,,2012-05-01\r\nBKB,101,K,1.5,1.0000,szaz\r\n", "2. sor"},
      {"ST,100,FA,1.5,,,,2012-05-01\r\nSS,101,K,1.5,1.0000,90.0000,,,5.0\r\nJOB,\r\n", "3. sor"},
  };
  for (const Case& c : cases) {
    const std::string f = kvtest::Scratch("hibas.txt");
    kvtest::WriteBytes(f, c.text);
    TJkv r;
    EXPECT_FALSE(import_surveystar_mjk(f, r, false)) << c.text;
    EXPECT_NE(ImportFailureText().find(std::string("hibas.txt ") + c.line), std::string::npos) << ImportFailureText();
  }
}

// A station line too short to read: its readings belong to no station rather than the one before.
TEST_F(SurveyStar, ShortStationLineLeavesItsReadingsWithoutStation) {
  const std::string f = kvtest::Scratch("rovid.txt");
  kvtest::WriteBytes(f, "ST,100,FA,1.5,,,,2012-05-01\r\nSS,101,K,1.5,1.0000,90.0000,,,5.0\r\nST,200,FA\r\n"
                        "SS,201,K,1.5,2.0000,90.0000,,,6.0\r\n");
  TJkv r;
  ASSERT_TRUE(import_surveystar_mjk(f, r, false)) << ImportNoteText();
  EXPECT_EQ(r.ApCount, 1);
  ASSERT_EQ(r.MpCount, 2);
  EXPECT_EQ(r.Mp[1].Ap, 1);
  // Keeping station 1 current here would attach the reading to the wrong setup.
  EXPECT_EQ(r.Mp[2].Ap, kJkvNoStation);
  EXPECT_GE(ImportSkippedCount(), 1u);
}

TEST_F(SurveyStar, BothDispatchers) {
  TJkv a, b;
  ASSERT_TRUE(import_mjk_auto(Data("surveystar/ruide.txt"), a, false)) << ImportNoteText();
  ASSERT_TRUE(import_mjk_by_type(Data("surveystar/ruide.txt"), b, false, kSurveyStarFilter));
  // The count keeps two equally empty records from passing as equal.
  EXPECT_EQ(a.MpCount, 6);
  EXPECT_TRUE(JkvEqual(a, b));
}
