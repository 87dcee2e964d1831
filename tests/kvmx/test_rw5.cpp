#include "kvmx/tds_rw5.h"

#include "common/datetime.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"
#include "kvmx_fixtures.h"

using namespace kv;
using kvtest::Data;
using kvtest::Dms;

namespace {

constexpr double kFt = 0.3048;
constexpr double kS = 1.0 / 3600.0;

class Rw5 : public kvtest::KvmxTest {};

}  // namespace

// A traverse station in feet: BD/BR and FD/FR rounds on a zeroed backsight, a second round to
// the backsight, a side shot in "face II" zenith, a TR foresight without distance, an FR without
// direction, then the next station.
TEST_F(Rw5, TraverseFieldByField) {
  TJkv r;
  ASSERT_TRUE(import_rw5_mjk(Data("rw5/sokszog.rw5"), r, true)) << ImportNoteText();
  EXPECT_EQ(r.Header[0], "SOKSZOG");
  ASSERT_EQ(r.ApCount, 2);
  ASSERT_EQ(r.MpCount, 6);
  const TJkvAp& s = r.Ap[1];
  EXPECT_EQ(s.Psz, "1");
  EXPECT_EQ(s.Jel, "FAPO");
  EXPECT_NEAR(s.H, 5 * kFt, 1e-12);
  EXPECT_EQ(s.Datum, EncodeDate(2010, 6, 21));
  EXPECT_EQ(s.Mjk, "SOKSZOG");
  EXPECT_EQ(s.Ar, "Carlson SurvCE");
  EXPECT_EQ(s.Zk, kJkvNoValue);
  EXPECT_EQ(s.Tag, 1);
  EXPECT_NEAR(r.Ap[2].H, 4.9 * kFt, 1e-12);

  const TJkvMp& bs = r.Mp[1];
  EXPECT_EQ(bs.Ap, 1);
  EXPECT_EQ(bs.Psz, "2");
  EXPECT_EQ(bs.Jel, "FA");
  EXPECT_EQ(bs.Apt, 1);
  EXPECT_NEAR(bs.Jm, 5.25 * kFt, 1e-12);
  EXPECT_EQ(bs.L1, 0.0);
  EXPECT_NEAR(bs.L2, 180 - 2 * kS, 1e-9);
  EXPECT_NEAR(bs.L, 360 - kS, 1e-9);
  EXPECT_NEAR(bs.Z, Dms(90.1520), 1e-9);
  EXPECT_NEAR(bs.T1, 328.083 * kFt, 1e-9);
  EXPECT_NEAR(bs.T, 328.084 * kFt, 1e-9);
  EXPECT_EQ(bs.Suly, kJkvNoValue);

  const TJkvMp& fs = r.Mp[2];
  EXPECT_EQ(fs.Psz, "3");
  EXPECT_NEAR(fs.L, Dms(120.1529), 1e-9);
  EXPECT_NEAR(fs.Z, Dms(91.0001), 1e-9);
  EXPECT_NEAR(fs.T, 147.639 * kFt, 1e-9);

  const TJkvMp& round2 = r.Mp[3];  // the second BD/BR pair is an observation of its own
  EXPECT_EQ(round2.Psz, "2");
  EXPECT_NEAR(round2.L, 1.5 * kS, 1e-9);
  EXPECT_NEAR(round2.Z, Dms(90.1522), 1e-9);
  EXPECT_NEAR(round2.T, 328.085 * kFt, 1e-9);

  const TJkvMp& side = r.Mp[4];  // SS: a detail point, read in face I whatever its zenith
  EXPECT_EQ(side.Apt, 0);
  EXPECT_EQ(side.Jel, "KERT");  // a note with a blank keeps its first word
  EXPECT_NEAR(side.Z, 270.0, 1e-12);
  EXPECT_EQ(side.Z2, kJkvNoValue);
  EXPECT_NEAR(side.T, 65.617 * kFt, 1e-9);

  const TJkvMp& tr = r.Mp[5];  // TR: a face-I foresight; no SD is no distance
  EXPECT_EQ(tr.Psz, "1002");
  EXPECT_EQ(tr.Apt, 1);
  EXPECT_NEAR(tr.L, 200.0, 1e-12);
  EXPECT_EQ(tr.T, kJkvNoValue);

  EXPECT_EQ(r.Mp[6].Ap, 2);
  EXPECT_NEAR(r.Mp[6].Jm, 5 * kFt, 1e-12);

  ASSERT_EQ(ImportSkippedCount(), 1u);
  EXPECT_NE(ImportSkippedTexts()[0].find("sokszog.rw5 15. sor: FR"), std::string::npos) << ImportSkippedTexts()[0];
}

// TDS RAW: OB, TR and SS in face I; an OB in face II by its zenith and a BR pair; an SS without
// ZE is skipped, an OB without AR keeps no direction.
TEST_F(Rw5, TdsRawFieldByField) {
  TJkv r;
  ASSERT_TRUE(import_mjk_by_type(Data("rw5/tds.raw"), r, true, 13)) << ImportNoteText();
  EXPECT_EQ(r.Header[0], "TDS");
  ASSERT_EQ(r.ApCount, 1);
  ASSERT_EQ(r.MpCount, 4);
  EXPECT_EQ(r.Ap[1].Ar, "TDS RAW Data");
  EXPECT_NEAR(r.Ap[1].H, 1.52, 1e-12);
  EXPECT_EQ(r.Ap[1].Datum, EncodeDate(2005, 3, 15));
  const TJkvMp& ob = r.Mp[1];
  EXPECT_EQ(ob.Apt, 1);
  EXPECT_NEAR(ob.L2, Dms(179.5958), 1e-9);
  EXPECT_NEAR(ob.L, 360 - kS, 1e-9);
  EXPECT_NEAR(ob.T, 125.436, 1e-9);
  EXPECT_NEAR(ob.Jm, 1.5, 1e-12);
  const TJkvMp& tr = r.Mp[2];
  EXPECT_EQ(tr.Apt, 1);
  EXPECT_NEAR(tr.L, Dms(120.1529), 1e-9);
  EXPECT_NEAR(tr.T, 45.121, 1e-9);
  const TJkvMp& ss = r.Mp[3];
  EXPECT_EQ(ss.Apt, 0);
  EXPECT_EQ(ss.T, kJkvNoValue);
  const TJkvMp& noDir = r.Mp[4];
  EXPECT_EQ(noDir.Psz, "102");
  EXPECT_EQ(noDir.L, kJkvNoValue);
  EXPECT_NEAR(noDir.Z, 90.0, 1e-12);
  EXPECT_NEAR(noDir.T, 10.0, 1e-12);
  ASSERT_EQ(ImportSkippedCount(), 1u);
  EXPECT_NE(ImportSkippedTexts()[0].find("tds.raw 10. sor: SS"), std::string::npos) << ImportSkippedTexts()[0];
}

TEST_F(Rw5, UnitsAndBadValues) {
  const std::string head = "JB,NMX,DT06-21\r\nOC,OP1,--\r\n";
  const struct {
    std::string text;
    bool ok;
    const char* note;
    double t;
  } cases[] = {
      {"MO,AD0,UN1,AU0\r\n" + head + "BD,OP1,FP2,AR0.0000,ZE90.0000,SD10.000\r\n", true, "", 10.0},
      {"MO,AD0,UN2,AU0\r\n" + head + "BD,OP1,FP2,AR0.0000,ZE90.0000,SD3937.000\r\n", true, "", 1200.0},
      {head + "BD,OP1,FP2,AR0.0000,ZE90.0000,SD10.000\r\n", true, "", 10.0},  // no MO: as written
      {"MO,AD0,UN1,AU1\r\n" + head + "BD,OP1,FP2,AR0.0000,ZE90.0000,SD10.000\r\n", false, "1. sor", 0},
      {"MO,AD0,UN7,AU0\r\n" + head + "BD,OP1,FP2,AR0.0000,ZE90.0000,SD10.000\r\n", false, "UN7", 0},
      {head + "BD,OP1,FP2,AR0.7500,ZE90.0000,SD10.000\r\n", false, "3. sor", 0},
      {head + "BD,OP1,FP2,AR0.0000,ZE90.0000,SDtíz\r\n", false, "nem szám", 0},
      {"JB,NMX,DT13-45-2010\r\nOC,OP1,--\r\nBD,OP1,FP2,AR0.0000,ZE90.0000,SD10.000\r\n", true, "13-45-2010", 10.0},
  };
  for (const auto& c : cases) {
    const std::string file = kvtest::Scratch("egyseg.rw5");
    kvtest::WriteBytes(file, c.text);
    TJkv r;
    EXPECT_EQ(import_rw5_mjk(file, r, true), c.ok) << c.text << ImportNoteText();
    EXPECT_NE(ImportNoteText().find(c.note), std::string::npos) << ImportNoteText();
    if (c.ok) {
      EXPECT_NEAR(r.Mp[1].T, c.t, 1e-9) << c.text;
      EXPECT_EQ(r.Ap[1].Datum, Today()) << c.text;  // DT shorter than 10 characters, or no date
    }
  }
}

TEST_F(Rw5, ObservationsBeforeTheFirstStationBelongToNone) {
  const std::string file = kvtest::Scratch("elotte.rw5");
  kvtest::WriteBytes(file, "FD,OP1,FP2,AR10.0000,ZE90.0000,SD10.000\r\nOC,OP1,--\r\n"
                           "FD,OP1,FP2,AR10.0000,ZE90.0000,SD10.000\r\nFR,OP1,FP2,AR190.0000,ZE270.0000\r\n");
  TJkv r;
  ASSERT_TRUE(import_rw5_mjk(file, r, true)) << ImportNoteText();
  ASSERT_EQ(r.MpCount, 2);
  EXPECT_EQ(r.Mp[1].Ap, kJkvNoStation);
  EXPECT_EQ(r.Mp[2].Ap, 1);
  EXPECT_NEAR(r.Mp[2].L2, 190.0, 1e-12);
  EXPECT_EQ(r.Mp[2].T2, kJkvNoValue);  // the FR without SD leaves the distance to face I
  EXPECT_NEAR(r.Mp[2].T, 10.0, 1e-12);
}

// The angle unit changes to one we cannot read after two stations: those stay as read, the
// rest of the book (a face II of the second station among it) is left unread, and the note
// names the line where reading stopped.
TEST_F(Rw5, LaterAngleUnitStopsReadingAtItsLine) {
  TJkv r;
  ASSERT_TRUE(import_rw5_mjk(Data("rw5/szogegyseg.rw5"), r, true)) << ImportNoteText();
  EXPECT_FALSE(ImportFailed());
  ASSERT_EQ(r.ApCount, 2);
  ASSERT_EQ(r.MpCount, 3);
  EXPECT_EQ(r.Ap[1].Psz, "1");
  EXPECT_NEAR(r.Ap[1].H, 1.5, 1e-12);
  EXPECT_EQ(r.Ap[2].Psz, "2");
  EXPECT_EQ(r.Mp[2].Psz, "101");
  EXPECT_NEAR(r.Mp[2].Z, Dms(91.3), 1e-9);
  EXPECT_NEAR(r.Mp[2].T, 25.0, 1e-12);
  const TJkvMp& back = r.Mp[3];
  EXPECT_EQ(back.Ap, 2);
  EXPECT_EQ(back.Psz, "1");
  EXPECT_EQ(back.L2, kJkvNoValue);  // the BR after the unit line is not paired in
  EXPECT_NEAR(back.T, 100.001, 1e-9);
  ASSERT_EQ(ImportSkippedCount(), 1u);
  const std::string& note = ImportSkippedTexts()[0];
  EXPECT_NE(note.find("szogegyseg.rw5 11. sor"), std::string::npos) << note;
  EXPECT_NE(note.find("AU1"), std::string::npos) << note;
  EXPECT_NE(note.find("megállt"), std::string::npos) << note;
}

// A GNSS receiver's book (GPS records and GS notes, no station, no sighting): found by the
// automatic import and refused with the reason, as a book of coordinate records is.
TEST_F(Rw5, GnssRecordsOnlyAreNoTotalStationBook) {
  const std::string file = Data("rw5/gnss.rw5");
  std::string type;
  GetMjkType(type, file);
  EXPECT_EQ(type, "Carlson SurvCE RW5");
  for (const bool automatic : {true, false}) {
    TJkv r;
    EXPECT_FALSE(automatic ? import_mjk_auto(file, r, true) : import_rw5_mjk(file, r, true));
    EXPECT_EQ(r.ApCount, 0);
    EXPECT_EQ(r.MpCount, 0);
    EXPECT_EQ(ImportFailureText(),
              "A(z) gnss.rw5 fájlban nincs álláspont: csak GNSS-méréseket tartalmaz, mérőállomásos mérést nem");
    ASSERT_EQ(ImportSkippedCount(), 1u);
    EXPECT_EQ(ImportSkippedTexts()[0],
              "gnss.rw5: 4 db csak pontszámot és koordinátákat tartalmazó GNSS-sor (nem mérés, nem álláspont)");
  }
}

// A face II that finds no face I is read as an observation of its own: the summary lists it
// among the lines read with an assumption, not among the skipped ones.
TEST_F(Rw5, UnpairedFaceTwoIsReadWithAnAssumption) {
  TJkv r;
  ASSERT_TRUE(import_rw5_mjk(Data("rw5/parnelkul.rw5"), r, true)) << ImportNoteText();
  ASSERT_EQ(r.MpCount, 2);
  EXPECT_NEAR(r.Mp[2].L, 70.0, 1e-12);
  EXPECT_EQ(ImportSkippedCount(), 0u);
  ASSERT_EQ(ImportAssumedTexts().size(), 1u);
  EXPECT_NE(ImportAssumedTexts()[0].find("parnelkul.rw5 4. sor: a(z) 3 pont II. távcsőállású mérése nem párosítható, "
                                         "önálló mérésként olvasva"),
            std::string::npos)
      << ImportAssumedTexts()[0];
  const std::string text = ImportNoteText();
  EXPECT_EQ(text.find("Kihagyva:"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("Feltételezéssel olvasva:\n", 0), 0u) << text;
}

TEST(RawHelpers, FieldsAndDates) {
  const std::vector<std::string> f = {"OC", "OP100", "N", "5000.000", "--FA"};
  EXPECT_EQ(GetRawField(f, "OP").value_or("?"), "100");
  EXPECT_EQ(GetRawField(f, "--").value_or("?"), "FA");
  EXPECT_FALSE(GetRawField(f, "OC").has_value());  // the record type is no field
  double d = 0;
  EXPECT_TRUE(RawDate("06-21-2010", d));
  EXPECT_EQ(d, EncodeDate(2010, 6, 21));
  EXPECT_TRUE(RawDate("06-21", d));
  EXPECT_EQ(d, Today());
  EXPECT_FALSE(RawDate("02-30-2010", d));
}
