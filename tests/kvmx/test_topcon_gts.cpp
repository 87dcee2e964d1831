#include "kvmx/topcon_gts.h"

#include "common/datetime.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"
#include "kvmx_fixtures.h"

using namespace kv;
using kvtest::Data;
using kvtest::Dms;

namespace {

constexpr double kS = 1.0 / 3600.0;
constexpr int32_t kGtsFilter = 6;

class Gts : public kvtest::KvmxTest {};

}  // namespace

// Two stations: a backsight in both faces, a foresight with a control text in both faces, a side
// shot, a second round to the backsight with no face-II distance, angle-only HV readings, a face-II
// reading that pairs with nothing, and a DATE that is no date.
TEST_F(Gts, FieldBook) {
  TJkv r;
  ASSERT_TRUE(import_gts_mjk(Data("gts/halo.gts7"), r)) << ImportNoteText();
  EXPECT_EQ(r.Header[0], "halo");
  EXPECT_EQ(r.Header[3], "Topcon");
  ASSERT_EQ(r.ApCount, 2);
  ASSERT_EQ(r.MpCount, 7);
  const TJkvAp& s = r.Ap[1];
  EXPECT_EQ(s.Id, 1);
  EXPECT_EQ(s.Psz, "100");
  EXPECT_EQ(s.Jel, "FA");
  EXPECT_DOUBLE_EQ(s.H, 1.562);
  EXPECT_EQ(s.Datum, EncodeDate(2005, 3, 15));
  EXPECT_EQ(s.Zk, kJkvNoValue);
  EXPECT_EQ(s.Mjk, "halo.gts7");
  EXPECT_EQ(s.Fn, "Kiss János");
  EXPECT_EQ(s.Instr, "Topcon GTS-701");
  EXPECT_EQ(s.Tag, 1);
  EXPECT_EQ(r.Ap[2].Datum, FileDateOnly(Data("gts/halo.gts7")));

  const TJkvMp& bs = r.Mp[1];  // zeroed backsight with its reverse at 179°59'58"
  EXPECT_EQ(bs.Ap, 1);
  EXPECT_EQ(bs.Psz, "101");
  EXPECT_EQ(bs.Jel, "FA");
  EXPECT_DOUBLE_EQ(bs.Jm, 1.5);
  EXPECT_EQ(bs.L1, 0.0);
  EXPECT_NEAR(bs.L2, 180 - 2 * kS, 1e-9);
  EXPECT_NEAR(bs.L, 360 - kS, 1e-9);
  EXPECT_NEAR(bs.Z1, 88.5, 1e-12);
  EXPECT_NEAR(bs.Z2, 271.5, 1e-12);
  EXPECT_NEAR(bs.Z, 88.5, 1e-9);
  EXPECT_DOUBLE_EQ(bs.T1, 125.431);
  EXPECT_DOUBLE_EQ(bs.T2, 125.433);
  EXPECT_NEAR(bs.T, 125.432, 1e-9);
  EXPECT_EQ(bs.Apt, MatchRptFelt("101", "FA") ? 1 : 0);

  const TJkvMp& fs = r.Mp[2];
  EXPECT_EQ(fs.Jel, "SZ KERITES");
  EXPECT_NEAR(fs.L, Dms(45.30225), 1e-9);
  EXPECT_NEAR(fs.Z, 91.25, 1e-9);
  EXPECT_NEAR(fs.T, 35.218, 1e-9);

  const TJkvMp& ss = r.Mp[3];  // the control text is used up
  EXPECT_EQ(ss.Psz, "103");
  EXPECT_EQ(ss.Jel, "K");
  EXPECT_EQ(ss.L, 120.0);
  EXPECT_EQ(ss.L2, kJkvNoValue);

  const TJkvMp& round2 = r.Mp[4];  // a repeated round stays an observation of its own
  EXPECT_EQ(round2.Psz, "101");
  EXPECT_NEAR(round2.L1, 10 * kS, 1e-12);
  EXPECT_NEAR(round2.L2, 180 + 5 * kS, 1e-9);
  EXPECT_DOUBLE_EQ(round2.T1, 125.432);
  EXPECT_EQ(round2.T2, kJkvNoValue);  // an empty distance is no value, not 0
  EXPECT_DOUBLE_EQ(round2.T, 125.432);

  const TJkvMp& hv = r.Mp[5];  // HV: a base point without distance
  EXPECT_EQ(hv.Apt, 1);
  EXPECT_EQ(hv.L, 10.0);
  EXPECT_EQ(hv.T, kJkvNoValue);
  EXPECT_EQ(hv.T1, kJkvNoValue);

  EXPECT_EQ(r.Mp[6].Ap, 2);
  EXPECT_EQ(r.Mp[6].Apt, 1);
  EXPECT_NEAR(r.Mp[6].Z, 91.5, 1e-12);
  const TJkvMp& alone = r.Mp[7];  // 30° off the reverse of 200°: kept in face I, not paired
  EXPECT_NEAR(alone.L, 230.0, 1e-9);
  EXPECT_NEAR(alone.Z, 90.0, 1e-9);
  EXPECT_EQ(alone.L2, 50.0);
  EXPECT_EQ(r.Mp[6].L2, kJkvNoValue);
  // The DATE line skipped; the face II that found no face I kept on its own, an assumption.
  ASSERT_EQ(ImportSkippedCount(), 1u);
  ASSERT_EQ(ImportAssumedTexts().size(), 1u);
  EXPECT_NE(ImportAssumedTexts()[0].find("23. sor: a(z) 100 pont II. távcsőállású"), std::string::npos)
      << ImportAssumedTexts()[0];
}

// UNITS F,G written after the first reading still holds for it: feet become metres, gon degrees.
TEST_F(Gts, UnitsHoldForTheWholeFile) {
  TJkv r;
  ASSERT_TRUE(import_gts_mjk(Data("gts/lab.gts7"), r)) << ImportNoteText();
  ASSERT_EQ(r.MpCount, 1);
  EXPECT_NEAR(r.Ap[1].H, 1.524, 1e-12);
  const TJkvMp& m = r.Mp[1];
  EXPECT_NEAR(m.Jm, 1.524, 1e-12);
  EXPECT_NEAR(m.L1, 90.0, 1e-12);
  EXPECT_NEAR(m.L2, 270.0, 1e-12);
  EXPECT_NEAR(m.Z, 90.0, 1e-12);
  EXPECT_NEAR(m.T1, 30.48, 1e-12);
  EXPECT_NEAR(m.T2, 15.24, 1e-12);
  EXPECT_NEAR(m.T, 22.86, 1e-12);
}

TEST_F(Gts, BadContentFailsWithNote) {
  struct Case {
    const char* text;
    const char* line;
  } cases[] = {
      {"UNITS   M,X\r\nSTN     1,1.0,FA\r\nSS      2,1.0,K\r\nSD      1.0000,90.0000,1.0\r\n", " 1. sor"},
      {"UNITS   Y,D\r\nSTN     1,1.0,FA\r\nSS      2,1.0,K\r\nSD      1.0000,90.0000,1.0\r\n", " 1. sor"},
      {"STN     1,1.0,FA\r\nSS      2,1.0,K\r\nSD      1.0000,9O.0000,1.0\r\n", " 3. sor"},
      {"STN     1,magas,FA\r\nSS      2,1.0,K\r\nSD      1.0000,90.0000,1.0\r\n", " 1. sor"},
  };
  for (const Case& c : cases) {
    const std::string f = kvtest::Scratch("hibas.gts7");
    kvtest::WriteBytes(f, c.text);
    TJkv r;
    EXPECT_FALSE(import_gts_mjk(f, r)) << c.text;
    EXPECT_NE(ImportFailureText().find(std::string("hibas.gts7") + c.line), std::string::npos) << ImportFailureText();
  }
}

TEST_F(Gts, ReadingBeforeTheFirstStationBelongsToNone) {
  const std::string f = kvtest::Scratch("elotte.gts7");
  kvtest::WriteBytes(f, "SS      2,1.0,K\r\nSD      1.0000,90.0000,1.0\r\nSTN     1,1.0,FA\r\nSD      2.0000,90.0000,2.0\r\n");
  TJkv r;
  ASSERT_TRUE(import_gts_mjk(f, r)) << ImportNoteText();
  ASSERT_EQ(r.MpCount, 2);
  EXPECT_EQ(r.Mp[1].Ap, kJkvNoStation);
  EXPECT_EQ(r.Mp[2].Ap, 1);
}

TEST_F(Gts, BothDispatchers) {
  TJkv a, b;
  ASSERT_TRUE(import_mjk_auto(Data("gts/halo.gts7"), a, false)) << ImportNoteText();
  ASSERT_TRUE(import_mjk_by_type(Data("gts/halo.gts7"), b, false, kGtsFilter)) << ImportNoteText();
  EXPECT_EQ(a.MpCount, 7);
  EXPECT_TRUE(JkvEqual(a, b));
  std::string name;
  GetMjkType(name, Data("gts/halo.gts7"));
  EXPECT_EQ(name, "Topcon GTS");
}
