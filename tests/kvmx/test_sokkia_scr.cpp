#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"
#include "kvmx/sokkia_scr.h"
#include "kvmx_fixtures.h"

using namespace kv;
using kvtest::Data;
using kvtest::Dms;
using kvtest::Near;

class SokkiaScr : public kvtest::KvmxTest {};

namespace {

constexpr double N = kJkvNoValue;

void ExpectReading(const TJkvMp& m, int32_t ap, const std::string& psz, const std::string& jel, double l1, double l2,
                   double l, double z1, double z2, double z, double t, double jm) {
  SCOPED_TRACE("mérés " + psz);
  EXPECT_EQ(m.Ap, ap);
  EXPECT_EQ(m.Psz, psz);
  EXPECT_EQ(m.Jel, jel);
  EXPECT_TRUE(Near(m.L1, l1, 1e-9)) << m.L1;
  EXPECT_TRUE(Near(m.L2, l2, 1e-9)) << m.L2;
  EXPECT_TRUE(Near(m.L, l, 1e-9)) << m.L;
  EXPECT_TRUE(Near(m.Z1, z1, 1e-9)) << m.Z1;
  EXPECT_TRUE(Near(m.Z2, z2, 1e-9)) << m.Z2;
  EXPECT_TRUE(Near(m.Z, z, 1e-9)) << m.Z;
  EXPECT_TRUE(Near(m.T, t, 1e-9)) << m.T;
  EXPECT_TRUE(Near(m.Jm, jm, 1e-9)) << m.Jm;
}

}  // namespace

TEST_F(SokkiaScr, FaceTwoPairsWithItsRoundAndCodesKeepTheirBlanks) {
  TJkv r;
  const std::string file = Data("sdr/set_ket_kor.scr");
  ASSERT_TRUE(import_scr_mjk(file, r, true)) << ImportNoteText();
  EXPECT_EQ(r.Header[0], "set_ket_kor");
  EXPECT_EQ(r.Header[3], "SET2X 999");
  ASSERT_EQ(r.ApCount, 2);
  const TJkvAp& s = r.Ap[1];
  EXPECT_EQ(s.Psz, "100");
  EXPECT_EQ(s.Jel, "FA");
  EXPECT_DOUBLE_EQ(s.H, 1.52);
  EXPECT_EQ(s.Zk, kJkvNoValue);  // not oriented yet
  EXPECT_EQ(s.Tag, 1);
  EXPECT_EQ(s.Mjk, "set_ket_kor");
  EXPECT_EQ(s.Instr, "SET3030R 123456");
  EXPECT_EQ(s.Datum, FileDateOnly(file));
  EXPECT_EQ(r.Ap[2].Instr, "SET2X 999");  // the later "A" line names the later station's instrument
  EXPECT_EQ(r.Ap[2].Jel, "");

  ASSERT_EQ(r.MpCount, 7);
  ExpectReading(r.Mp[1], kJkvNoStation, "99", "X", 5, N, 5, 90, N, 90, 10, 1.5);  // before the first station
  // Round 1 and round 2: each face II with its own face I (zenith 269°44'40" is face II).
  ExpectReading(r.Mp[2], 1, "101", "KŐ FAL", 0, Dms(180.0010), Dms(0.0005), Dms(90.1520), Dms(269.4440), Dms(90.1520),
                125.436, 1.5);
  ExpectReading(r.Mp[3], 1, "102", "FA", 45.5, N, 45.5, 89.5, N, 89.5, N, 1.6);  // "Ee": no distance
  EXPECT_EQ(r.Mp[3].T1, N);
  EXPECT_EQ(r.Mp[3].T2, N);
  ExpectReading(r.Mp[4], 1, "103", "CS", 90, N, 90, 91, N, 91, 50, 1.5);  // "Eh"
  ExpectReading(r.Mp[5], 1, "101", "KŐ FAL", Dms(0.0020), Dms(180.0030), Dms(0.0025), Dms(90.1530), Dms(269.4430),
                Dms(90.1530), 125.437, 1.5);
  // A face II without a face I stays, reduced to face I.
  ExpectReading(r.Mp[6], 1, "105", "X", N, 5, 185, N, 270, 90, 10, 1.5);
  ExpectReading(r.Mp[7], 2, "201", "", 0, N, 0, 90, N, 90, N, 1.45);  // empty distance: no value

  // Skipped, and said so: zenith 0 and a reading line of a foreign field count.
  ASSERT_EQ(ImportSkippedCount(), 2u);
  EXPECT_NE(ImportSkippedTexts()[0].find("10. sor"), std::string::npos);
  EXPECT_NE(ImportSkippedTexts()[1].find("12. sor"), std::string::npos);
  // The reading before the first station was read, without a station, and the face II without
  // a face I as a reading of its own: not among the skipped.
  ASSERT_EQ(ImportAssumedTexts().size(), 2u);
  EXPECT_NE(ImportAssumedTexts()[0].find("álláspont nélküli mérésként olvasva"), std::string::npos);
  EXPECT_NE(ImportAssumedTexts()[1].find("11. sor: a(z) 105 pont II."), std::string::npos);
}

TEST_F(SokkiaScr, FieldsSplitOnCommasOnly) {
  EXPECT_EQ(SplitScrFields("101,Ea, KŐ FAL ,\"a,b\",\"x\"\"y\","),
            (std::vector<std::string>{"101", "Ea", "KŐ FAL", "a,b", "x\"y", ""}));
  EXPECT_EQ(SplitScrFields(""), (std::vector<std::string>{""}));
}

TEST_F(SokkiaScr, StationsWithoutReadingsAndBadValues) {
  const std::string file = kvtest::Scratch("rossz.scr");
  TJkv r;
  kvtest::WriteBytes(file, "A,SET,1\r\nM,1,100,FA,1.5\r\nM,1,101,,1.6\r\n");
  EXPECT_TRUE(import_scr_mjk(file, r, true));  // stations alone are a field book
  EXPECT_EQ(r.ApCount, 2);
  EXPECT_EQ(r.MpCount, 0);
  kvtest::WriteBytes(file, "A,SET,1\r\n101,Ea,0,X,1.5,0,10,90.0000,0.0000\r\n");
  EXPECT_FALSE(import_scr_mjk(file, r, true));  // no station

  const struct {
    const char* content;
    const char* why;
  } cases[] = {
      {"M,1,100,FA,1.5\r\n101,Ea,0,X,1.5,0,12.3x,90.0000,0.0000\r\n", "'12.3x'"},
      {"M,1,100,FA,1.5\r\n101,Ea,0,X,1.5,0,12.3,90.7500,0.0000\r\n", "'90.7500'"},
      {"M,1,100,FA,abc\r\n", "'abc'"},
      {"M,1,100\r\n", "műszermagasság"},
  };
  for (const auto& c : cases) {
    kvtest::WriteBytes(file, c.content);
    EXPECT_FALSE(import_scr_mjk(file, r, true)) << c.why;
    const std::string note = ImportFailureText();
    EXPECT_NE(note.find("rossz.scr"), std::string::npos) << note;
    EXPECT_NE(note.find(c.why), std::string::npos) << note;
  }
}

TEST_F(SokkiaScr, ExportWritesNothing) {
  TJkv r;
  kvtest::Station(r, "1", "", 1, 0);
  const std::string file = kvtest::Scratch("semmi.scr");
  export_scr_mjk(r, {1}, file, "K");
  EXPECT_FALSE(std::filesystem::exists(file));
}
