#include <filesystem>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/fileutils.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"
#include "kvmx/sokkia_sdr.h"
#include "kvmx_fixtures.h"

using namespace kv;
using kvtest::Data;
using kvtest::Near;

class SokkiaSdr : public kvtest::KvmxTest {};

namespace {

constexpr double kEps = 1e-9;

void ExpectObs(const TJkvMp& m, int32_t ap, const std::string& psz, const std::string& jel, double l1, double l2,
               double l, double z1, double z2, double z, double t1, double t2, double t, double jm) {
  SCOPED_TRACE("mérés " + psz);
  EXPECT_EQ(m.Ap, ap);
  EXPECT_EQ(m.Psz, psz);
  EXPECT_EQ(m.Jel, jel);
  EXPECT_TRUE(Near(m.L1, l1, kEps)) << m.L1;
  EXPECT_TRUE(Near(m.L2, l2, kEps)) << m.L2;
  EXPECT_TRUE(Near(m.L, l, kEps)) << m.L;
  EXPECT_TRUE(Near(m.Z1, z1, kEps)) << m.Z1;
  EXPECT_TRUE(Near(m.Z2, z2, kEps)) << m.Z2;
  EXPECT_TRUE(Near(m.Z, z, kEps)) << m.Z;
  EXPECT_TRUE(Near(m.T1, t1, kEps)) << m.T1;
  EXPECT_TRUE(Near(m.T2, t2, kEps)) << m.T2;
  EXPECT_TRUE(Near(m.T, t, kEps)) << m.T;
  EXPECT_TRUE(Near(m.Jm, jm, kEps)) << m.Jm;
}

constexpr double N = kJkvNoValue;

std::vector<std::string> Lines(const std::string& file) {
  std::vector<std::string> out;
  for (const std::string& l : ReadRawLines(file)) out.push_back(Cp1250ToUtf8(l));
  return out;
}

// A record line with each text starting at its 1-based column, blanks between.
std::string Cols(std::initializer_list<std::pair<size_t, std::string>> parts) {
  std::string l;
  for (const auto& [col, text] : parts) {
    l.resize(col - 1, ' ');
    l += text;
  }
  return l + "\r\n";
}

}  // namespace

// Long point numbers: a backsight, two rounds of both faces to two targets, an ignored
// coordinate record, a second station with a set-out shot and a record type the reader skips.
TEST_F(SokkiaSdr, Sdr33TwoRoundsKeepTheirOwnFaceTwo) {
  TJkv r;
  const std::string file = Data("sdr/sdr33_fok.sdr");
  ASSERT_TRUE(import_sdr33_mjk(file, r, true)) << ImportNoteText();
  EXPECT_EQ(r.Header[0], "sdr33_fok");
  EXPECT_EQ(r.Header[2], "SET5A");
  EXPECT_EQ(r.Header[3], "Sokkia SET5A(gy.sz.: 123456)");
  ASSERT_EQ(r.ApCount, 2);
  ASSERT_EQ(r.MpCount, 7);
  const TJkvAp& s = r.Ap[1];
  EXPECT_EQ(s.Psz, "100");
  EXPECT_EQ(s.Jel, "FA");
  EXPECT_DOUBLE_EQ(s.H, 1.52);
  EXPECT_EQ(s.Datum, EncodeDate(2021, 8, 24));
  EXPECT_EQ(s.Zk, kJkvNoValue);
  EXPECT_EQ(s.Mjk, "sdr33_fok.sdr");
  EXPECT_EQ(s.Ar, "SET5A");
  EXPECT_EQ(s.Instr, "Sokkia SET5A(gy.sz.: 123456)");
  EXPECT_EQ(s.Tag, 1);
  EXPECT_EQ(r.Ap[2].Psz, "101");
  EXPECT_DOUBLE_EQ(r.Ap[2].H, 1.4);

  // The backsight: zenith 90, no distance, a base point; it takes no face II.
  ExpectObs(r.Mp[1], 1, "200", "", 0, N, 0, 90, N, 90, N, N, N, 1.5);
  EXPECT_EQ(r.Mp[1].Apt, 1);
  // Round 1 and round 2 each with its own face II, in the order the rounds were measured.
  ExpectObs(r.Mp[2], 1, "200", "KOZ", 0.001, 180.002, 0.0015, 90.25, 269.751, 90.2495, 150.123, 150.125, 150.124, 1.5);
  ExpectObs(r.Mp[3], 1, "300", "FA", 45.5, 225.501, 45.5005, 88, 272.001, 87.9995, 85.5, 85.502, 85.501, 1.5);
  ExpectObs(r.Mp[4], 1, "200", "KOZ", 0.002, 180.004, 0.003, 90.249, 269.75, 90.2495, 150.124, 150.126, 150.125, 1.5);
  ExpectObs(r.Mp[5], 1, "300", "FA", 45.502, 225.503, 45.5025, 88.001, 272.002, 87.9995, 85.501, 85.503, 85.502, 1.5);
  ExpectObs(r.Mp[6], 2, "100", "", 10, N, 10, 91, N, 91, 120, N, 120, 1.65);
  // The set-out shot is read; its empty distance is no value, not 0.
  ExpectObs(r.Mp[7], 2, "400", "CSAP", 20, N, 20, 89, N, 89, N, N, N, 1.65);
  EXPECT_FALSE(ImportFailed());
}

// A face II pairs only within 2° of its face I + 180: 0.5° off (200) and 1.999° across 0 (400)
// are averaged in; 15° off (300, recorded under the wrong target) stays an observation of its own,
// reduced to face I, and the note names its line, target and difference.
TEST_F(SokkiaSdr, FaceTwoFarFromItsFaceOneIsNotAveragedIn) {
  TJkv r;
  ASSERT_TRUE(import_sdr33_mjk(Data("sdr/sdr33_tures.sdr"), r, true)) << ImportNoteText();
  ASSERT_EQ(r.ApCount, 1);
  ASSERT_EQ(r.MpCount, 4);
  ExpectObs(r.Mp[1], 1, "200", "KOZ", 10, 190.5, 10.25, 90, 270, 90, 150, 150.002, 150.001, 1.5);
  ExpectObs(r.Mp[2], 1, "300", "FA", 50, N, 50, 88, N, 88, 85, N, 85, 1.5);
  ExpectObs(r.Mp[3], 1, "300", "", N, 245, 65, N, 272, 88, N, 85.002, 85.002, 1.5);
  ExpectObs(r.Mp[4], 1, "400", "", 359, 180.999, 359.9995, 91, 269, 91, 60, 60.002, 60.001, 1.5);
  EXPECT_FALSE(ImportFailed());
  ASSERT_EQ(ImportAssumedTexts().size(), 1u) << ImportNoteText();
  const std::string& note = ImportAssumedTexts()[0];
  EXPECT_NE(note.find("sdr33_tures.sdr 8. sor: a(z) 300 pont"), std::string::npos) << note;
  EXPECT_NE(note.find("15-00-00"), std::string::npos) << note;
  EXPECT_NE(note.find("önálló mérésként"), std::string::npos) << note;
}

TEST_F(SokkiaSdr, Sdr20ShortIdsIgnoreBacksightsAndSetOutShots) {
  TJkv r;
  ASSERT_TRUE(import_sdr20_mjk(Data("sdr/sdr20_ket_kor.sdr"), r, true)) << ImportNoteText();
  ASSERT_EQ(r.ApCount, 1);
  ASSERT_EQ(r.MpCount, 2);
  EXPECT_EQ(r.Ap[1].Psz, "100");
  EXPECT_EQ(r.Ap[1].Jel, "FA");
  EXPECT_DOUBLE_EQ(r.Ap[1].H, 1.52);
  EXPECT_EQ(r.Ap[1].Datum, EncodeDate(2005, 3, 15));
  EXPECT_EQ(r.Ap[1].Instr, "Sokkia SET(gy.sz.: 654321)");
  ExpectObs(r.Mp[1], 1, "101", "KOZ", 0, 180.001, 0.0005, 90.25, 269.75, 90.25, 125.435, 125.437, 125.436, 1.5);
  ExpectObs(r.Mp[2], 1, "101", "KOZ", 0.002, 180.004, 0.003, 90.251, 269.753, 90.249, 125.436, 125.438, 125.437, 1.5);
}

// The job record's column 21 chooses the point-number width of an SDR33 file.
TEST_F(SokkiaSdr, JobRecordChoosesShortPointNumbers) {
  const std::string file = kvtest::Scratch("rovid_pontszam.sdr");
  kvtest::WriteBytes(
      file, "00NMSDR33 V04-04.02     24-AUG-21 08:30 111111\r\n" + Cols({{1, "10NMROVID"}, {21, "221111"}}) +
                Cols({{1, "02TP"}, {6, "100"}, {39, "1.520"}, {49, "FA"}}) + Cols({{1, "03NM"}, {5, "1.300"}}) +
                Cols({{1, "09F1"}, {6, "100"}, {10, "101"}, {13, "12.345"}, {23, "90.5"}, {33, "10.25"}, {43, "KOZ"}}) +
                Cols({{1, "09SO"}, {6, "100"}, {10, "102"}, {13, "1.0"}, {23, "90"}, {33, "0"}}));
  EXPECT_EQ(GetSdrPointIdMode(file), 4);
  TJkv r;
  ASSERT_TRUE(import_sdr33_mjk(file, r, true)) << ImportNoteText();
  ASSERT_EQ(r.ApCount, 1);
  ASSERT_EQ(r.MpCount, 1);  // no set-out shots with short numbers
  EXPECT_EQ(r.Ap[1].Psz, "100");
  EXPECT_DOUBLE_EQ(r.Ap[1].H, 1.52);
  ExpectObs(r.Mp[1], 1, "101", "KOZ", 10.25, N, 10.25, 90.5, N, 90.5, 12.345, N, 12.345, 1.3);
}

// A byte-order mark before the header does not move its columns, in either reader; a line that
// is no record is noted and skipped.
TEST_F(SokkiaSdr, ByteOrderMarkAndForeignLines) {
  const std::string body = Cols({{1, "02TP"}, {6, "1"}, {39, "1.0"}}) + "Jegyzet a végén\r\n" +
                           Cols({{1, "09F1"}, {6, "1"}, {10, "2"}, {13, "10.0"}, {23, "100"}, {33, "100"}});
  const std::string file = kvtest::Scratch("bom.sdr");
  kvtest::WriteBytes(file,
                     "\xEF\xBB\xBF" + Cols({{1, "00NMSDR20 V03-05"}, {25, "24-AUG-21 08:30"}, {41, "211111"}}) + body);
  TJkv r;
  ASSERT_TRUE(import_sdr20_mjk(file, r, true)) << ImportNoteText();
  EXPECT_NEAR(r.Mp[1].L, 90, kEps);
  EXPECT_EQ(r.Ap[1].Datum, EncodeDate(2021, 8, 24));
  ASSERT_EQ(ImportSkippedCount(), 1u);
  EXPECT_NE(ImportSkippedTexts()[0].find("bom.sdr 3. sor"), std::string::npos);
}

TEST_F(SokkiaSdr, DeclaredUnitsAndTheirDefaults) {
  TJkv r;
  ASSERT_TRUE(import_sdr33_mjk(Data("sdr/sdr33_gon_lab.sdr"), r, true)) << ImportNoteText();
  EXPECT_EQ(r.Ap[1].Datum, EncodeDate(1998, 1, 5));
  EXPECT_NEAR(r.Ap[1].H, 5.0 * 0.3048, 1e-12);
  ExpectObs(r.Mp[1], 1, "2", "B", 90, 270, 90, 90, 270, 90, 328.084 * 0.3048, 328.084 * 0.3048, 328.084 * 0.3048,
            4.921 * 0.3048);

  // The next file declares nothing: degrees and metres, whatever the file before said.
  ASSERT_TRUE(import_sdr33_mjk(Data("sdr/sdr33_fejlec_nelkul.sdr"), r, true)) << ImportNoteText();
  ExpectObs(r.Mp[1], 1, "2", "B", 100, N, 100, 100, N, 100, 328.084, N, 328.084, 4.921);
  EXPECT_DOUBLE_EQ(r.Ap[1].H, 5.0);
  // Nor does it leak into an SDR20 import.
  ASSERT_TRUE(import_sdr33_mjk(Data("sdr/sdr33_gon_lab.sdr"), r, true));
  ASSERT_TRUE(import_sdr20_mjk(Data("sdr/sdr20_ket_kor.sdr"), r, true));
  EXPECT_NEAR(r.Mp[1].Z1, 90.25, kEps);

  // A short header (no date, no unit digits) keeps the defaults too.
  const std::string shortHead = kvtest::Scratch("rovid_fejlec.sdr");
  kvtest::WriteBytes(
      shortHead,
      "00NMSDR33 V04-04.02\r\n" + Cols({{1, "10NMROVID"}, {21, "121111"}}) +
          Cols({{1, "02TP"}, {20, "1"}, {69, "1.000"}}) +
          Cols({{1, "09F1"}, {20, "1"}, {36, "2"}, {37, "100.000"}, {53, "100.000000"}, {69, "100.000000"}}));
  ASSERT_TRUE(import_sdr33_mjk(Data("sdr/sdr33_gon_lab.sdr"), r, true));
  ASSERT_TRUE(import_sdr33_mjk(shortHead, r, true)) << ImportNoteText();
  EXPECT_NEAR(r.Mp[1].L, 100, kEps);
  EXPECT_NEAR(r.Mp[1].T, 100, kEps);
}

TEST_F(SokkiaSdr, AnticlockwiseDirectionsAndElevationAngles) {
  TJkv r;
  ASSERT_TRUE(import_sdr33_mjk(Data("sdr/sdr33_forditott.sdr"), r, true)) << ImportNoteText();  // column 21 "0"
  EXPECT_EQ(r.Ap[1].Datum, EncodeDate(1985, 8, 24));
  EXPECT_EQ(r.Header[3], "Távmérő: Nikon D50(gy.sz.: 77) Teodolit: NT-2 (gy.sz.: 88)");
  EXPECT_EQ(r.Ap[1].Instr, CutChars(r.Header[3], 40));
  EXPECT_NEAR(r.Mp[1].L, 350, kEps);
  EXPECT_NEAR(r.Mp[1].Z, 80, kEps);
  EXPECT_NEAR(r.Mp[2].L, 0, kEps);  // 360 - 0 is the direction 0
  EXPECT_NEAR(r.Mp[2].Z, 100, kEps);
}

TEST_F(SokkiaSdr, UnitConversions) {
  TSdrUnits gon;
  gon.angle = '2';
  TSdrUnits gonReversed = gon;
  gonReversed.reversed = true;
  TSdrUnits mil;
  mil.angle = '3';
  TSdrUnits elevation;
  elevation.elevation = true;
  TSdrUnits feet;
  feet.distance = '2';
  const TSdrUnits deg;
  EXPECT_NEAR(SdrHzAngle(gon, 100), 90, kEps);
  EXPECT_NEAR(SdrHzAngle(gonReversed, 100), 270, kEps);
  EXPECT_NEAR(SdrHzAngle(mil, 1600), 90, kEps);  // mils are converted in both directions
  EXPECT_NEAR(SdrZenithAngle(mil, 1600), 90, kEps);
  EXPECT_NEAR(SdrZenithAngle(gon, 100), 90, kEps);
  EXPECT_NEAR(SdrZenithAngle(elevation, 10), 80, kEps);
  EXPECT_NEAR(SdrZenithAngle(elevation, -10), 100, kEps);
  EXPECT_NEAR(SdrZenithAngle(elevation, 100), 350, kEps);
  EXPECT_NEAR(SdrDistance(feet, 10), 3.048, kEps);
  EXPECT_EQ(SdrDistance(deg, 12.5), 12.5);
  for (const TSdrUnits* u : {&gon, &gonReversed, &mil, &elevation, &feet}) {
    EXPECT_EQ(SdrHzAngle(*u, N), N);
    EXPECT_EQ(SdrZenithAngle(*u, N), N);
    EXPECT_EQ(SdrDistance(*u, N), N);
  }
}

TEST_F(SokkiaSdr, HeaderDatesAndInstrumentNames) {
  const struct {
    const char* text;
    double date;  // 0: no date
  } dates[] = {
      {"24-AUG-21 08:30", EncodeDate(2021, 8, 24)},
      {"24-aug-85", EncodeDate(1985, 8, 24)},
      {"01-JAN-79", EncodeDate(2079, 1, 1)},
      {"24-XYZ-21", 0},
      {"31-FEB-21", 0},
      {"", 0},
      {"2A-AUG-21", 0},
  };
  for (const auto& c : dates) {
    double d = -1;
    EXPECT_EQ(ParseSdrDate(c.text, d), c.date != 0) << c.text;
    if (c.date != 0) {
      EXPECT_EQ(d, c.date) << c.text;
    }
  }
  const double t = EncodeDate(2026, 12, 5) + EncodeTime(7, 4, 59);
  EXPECT_EQ(FormatSdrDate(t), "05-DEC-26 07:04");

  EXPECT_EQ(SdrInstrumentName('3', "SET5A", "123456", "SET5A", "123456"), "Sokkia SET5A(gy.sz.: 123456)");
  EXPECT_EQ(SdrInstrumentName('g', "G", "1", "G", "1"), "Geodimeter 400/500(gy.sz.: 1)");
  EXPECT_EQ(SdrInstrumentName('Z', "X", "1", "X", "1"), "................(gy.sz.: 1)");
  EXPECT_EQ(SdrInstrumentName('>', "NET2", "12", "NET2 B", "34"),
            "Távmérő: Sokkia NET2(gy.sz.: 12) Teodolit: NET2 B (gy.sz.: 34)");
}

TEST_F(SokkiaSdr, OrphanObservations) {
  TJkv r;
  ASSERT_TRUE(import_sdr_mjk(Data("sdr/sdr33_arva.sdr"), r, true)) << ImportNoteText();
  ASSERT_EQ(r.ApCount, 1);
  ASSERT_EQ(r.MpCount, 2);
  // Before the first station: belongs to no station, and the note says so.
  ExpectObs(r.Mp[1], kJkvNoStation, "7", "X", 5, N, 5, 90, N, 90, 10, N, 10, 0);
  EXPECT_EQ(ImportSkippedCount(), 0u);  // read, with an assumption: not skipped
  ASSERT_EQ(ImportAssumedTexts().size(), 1u);
  EXPECT_NE(ImportAssumedTexts()[0].find("sdr33_arva.sdr 3. sor"), std::string::npos);
  // A face II without its face I is kept, reduced to face I.
  ExpectObs(r.Mp[2], 1, "8", "", N, 190, 10, N, 270, 90, N, 20, 20, 0);
}

TEST_F(SokkiaSdr, MalformedFilesFailNamingTheLine) {
  const std::string head = "00NMSDR33 V04-04.02     24-AUG-21 08:30 111111\r\n";
  const std::string job = Cols({{1, "10NMHIBA"}, {21, "121111"}});
  const std::string station = Cols({{1, "02TP"}, {20, "1"}, {69, "1.000"}});
  const struct {
    std::string content;
    const char* where;
    const char* why;
  } cases[] = {
      {head + job + station + Cols({{1, "09F1"}, {20, "1"}, {36, "2"}, {37, "12.3x"}, {53, "90.0"}, {69, "0.0"}}),
       "4. sor", "'12.3x'"},
      {"00NMSDR33 V04-04.02     24-AUG-21 08:30 511111\r\n" + job + station, "1. sor", "41. oszlop: '5'"},
      {"00NMSDR33 V04-04.02     24-AUG-21 08:30 131111\r\n" + job + station, "1. sor", "42. oszlop: '3'"},
      {head + station, "hiba.sdr\n", "nincs 10-es"},
      {head + Cols({{1, "10NMHIBA"}, {21, "X21111"}}) + station, "2. sor", "21. oszlopa"},
  };
  const std::string file = kvtest::Scratch("hiba.sdr");
  for (const auto& c : cases) {
    kvtest::WriteBytes(file, c.content);
    TJkv r;
    EXPECT_FALSE(import_sdr33_mjk(file, r, true)) << c.why;
    const std::string note = ImportFailureText();
    EXPECT_NE(note.find(c.where), std::string::npos) << note;
    EXPECT_NE(note.find(c.why), std::string::npos) << note;
  }
  EXPECT_THROW(
      {
        TJkv r;
        import_sdr33_mjk(kvtest::Scratch("nincs_ilyen.sdr"), r, true);
      },
      FileError);
}

TEST_F(SokkiaSdr, DispatchByContent) {
  TJkv r;
  ASSERT_TRUE(import_mjk_by_type(Data("sdr/sdr20_ket_kor.sdr"), r, true, 3));
  EXPECT_EQ(r.MpCount, 2);  // the SDR20 reader: no set-out shot
  ASSERT_TRUE(import_mjk_auto(Data("sdr/sdr33_fok.sdr"), r, true));
  EXPECT_EQ(r.MpCount, 7);
  ASSERT_TRUE(import_sdr_mjk(Data("sdr/set_ket_kor.scr"), r, true));
  EXPECT_EQ(r.ApCount, 2);
  EXPECT_FALSE(import_sdr_mjk(Data("detect/leica.gsi"), r, true));
}

// ---------------------------------------------------------------------------------------------
// The writers.

namespace {

TJkvMp& Faces(TJkv& r, int32_t ap, const std::string& psz, const std::string& jel, double jm, double l1, double l2,
              double z1, double z2, double t1, double t2) {
  TJkvMp& m = kvtest::Obs(r, ap, psz, jel, true, jm);
  m.L1 = m.L = l1;
  m.L2 = l2;
  m.Z1 = m.Z = z1;
  m.Z2 = z2;
  m.T1 = m.T = t1;
  m.T2 = t2;
  return m;
}

// Three stations: both faces, single faces, a single face before a two-face observation of the
// same target, a missing face-II zenith, signal heights that change and one of 999.999.
TJkv SampleRecord() {
  TJkv r;
  kvtest::Station(r, "100", "FA", 1.52, EncodeDate(2020, 1, 2)).Zk = 12.5;
  kvtest::Station(r, "KIMARAD", "", 1.0, EncodeDate(2020, 1, 2));
  kvtest::Station(r, "ABCDEFGHIJKLMNOP", "KŐ SZEGÉLY", 0.0, EncodeDate(2020, 1, 2));
  Faces(r, 1, "200", "KOZ", 999.999, 0.001, 180.002, 90.25, 269.751, 150.123, 150.125);
  Faces(r, 1, "300", "", 999.999, 45.5, N, 88.0, N, 85.5, N);
  Faces(r, 1, "300", "CS", 1.5, 45.501, 225.503, 88.001, N, 85.501, 85.503);
  Faces(r, 2, "1", "", 1.5, 1, 181, 90, 270, 10, 10);
  Faces(r, 1, "400", "FA", 1.5, 359.999, 180.0, 91.0, 269.0, N, N);
  Faces(r, 3, "100", "A", 1.6, 12.345678, N, 95.5, N, 1234.567, N);
  ComputeFaceMeans(r);
  return r;
}

// What the writer's file must read back as: the chosen stations with their observations, the
// fields the format carries at its precision, the rest as a reader sets them.
TJkv Expected(const TJkv& src, const std::vector<int32_t>& stations, const std::string& file) {
  TJkv e;
  e.Header[0] = RecordNameOf(file);
  std::vector<int32_t> newId(static_cast<size_t>(src.ApCount) + 1, 0);
  for (int32_t i : stations) {
    TJkvAp a = src.Ap[i];
    a.Id = ++e.ApCount;
    a.Datum = Today();
    a.Zk = kJkvNoValue;
    a.Mjk = FileNameOnly(file);
    a.Tag = 1;
    e.Ap[e.ApCount] = a;
    newId[static_cast<size_t>(i)] = a.Id;
  }
  // Each station's observations follow it, in record order.
  for (int32_t i : stations) {
    for (int32_t j = 1; j <= src.MpCount; ++j) {
      if (src.Mp[j].Ap != i) continue;
      const int32_t ap = newId[static_cast<size_t>(i)];
      TJkvMp m = src.Mp[j];
      m.Ap = ap;
      m.Apt = 1;  // every sighting is a base point under the default condition
      m.Tir = m.Suly = 0;
      if (!HasValue(m.L2)) {  // written once, with the means
        m.L1 = m.L;
        m.Z1 = m.Z;
        m.T1 = m.T;
        m.Z2 = m.T2 = kJkvNoValue;
      }
      e.Mp[++e.MpCount] = m;
    }
  }
  return e;
}

void ExpectSameRecord(const TJkv& got, const TJkv& want) {
  EXPECT_EQ(got.Header, want.Header);
  ASSERT_EQ(got.ApCount, want.ApCount);
  ASSERT_EQ(got.MpCount, want.MpCount);
  for (int32_t i = 1; i <= want.ApCount; ++i) {
    const TJkvAp &g = got.Ap[i], &w = want.Ap[i];
    SCOPED_TRACE("álláspont " + w.Psz);
    EXPECT_EQ(g.Psz, w.Psz);
    EXPECT_EQ(g.Jel, w.Jel);
    EXPECT_NEAR(g.H, w.H, 5e-4);
    EXPECT_EQ(g.Datum, w.Datum);
    EXPECT_EQ(g.Zk, w.Zk);
    EXPECT_EQ(g.Mjk, w.Mjk);
    EXPECT_EQ(g.Tag, w.Tag);
    EXPECT_EQ(g.Id, w.Id);
  }
  for (int32_t j = 1; j <= want.MpCount; ++j) {
    const TJkvMp &g = got.Mp[j], &w = want.Mp[j];
    SCOPED_TRACE("mérés " + std::to_string(j));
    EXPECT_EQ(g.Ap, w.Ap);
    EXPECT_EQ(g.Psz, w.Psz);
    EXPECT_EQ(g.Jel, w.Jel);
    EXPECT_EQ(g.Apt, w.Apt);
    for (auto [gv, wv, tol] : {std::tuple{g.L1, w.L1, 5e-7},
                               {g.L2, w.L2, 5e-7},
                               {g.L, w.L, 1e-6},
                               {g.Z1, w.Z1, 5e-7},
                               {g.Z2, w.Z2, 5e-7},
                               {g.Z, w.Z, 1e-6},
                               {g.T1, w.T1, 5e-4},
                               {g.T2, w.T2, 5e-4},
                               {g.T, w.T, 5e-4},
                               {g.Jm, w.Jm, 5e-4}})
      EXPECT_TRUE(Near(gv, wv, tol)) << gv << " != " << wv;
  }
}

}  // namespace

TEST_F(SokkiaSdr, Sdr33WriterReadsBackEqual) {
  const TJkv src = SampleRecord();
  const std::string file = kvtest::Scratch("vissza33.sdr");
  export_sdr33_mjk(src, {3, 1, 3}, file, "Kovandor");
  TJkv back;
  ASSERT_TRUE(import_sdr_mjk(file, back, true)) << ImportNoteText();
  ExpectSameRecord(back, Expected(src, {1, 3}, file));
  // The first observation brings its signal height even when it is 999.999; the single face
  // before the two-face observation of 300 is a set-out shot, so the face II finds its own.
  const std::vector<std::string> lines = Lines(file);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[4], "03NM999.999");
  EXPECT_EQ(lines[7].substr(0, 4), "09SO");
  // Each target carries its own code, not the station's.
  EXPECT_EQ(lines[5].substr(84), "KOZ");
}

TEST_F(SokkiaSdr, WriterHeaderStandsWhereTheReaderLooks) {
  const TJkv src = SampleRecord();
  const std::string base = kvtest::Scratch("fejlec");
  export_sdr33_mjk(src, {1}, base, "Nagyon hosszú munkaterület neve");
  const std::vector<std::string> lines = Lines(base + ".sdr");
  ASSERT_GE(lines.size(), 3u);
  ASSERT_EQ(lines[0].size(), 46u);
  EXPECT_EQ(lines[0].substr(0, 24), "00NMSDR33 V04-04.02     ");
  double d = 0;
  EXPECT_TRUE(ParseSdrDate(lines[0].substr(24, 16), d));
  EXPECT_EQ(d, Today());
  EXPECT_EQ(lines[0].substr(40), "113121");
  EXPECT_EQ(lines[1], "10NMNagyon hosszú m 121111");
  EXPECT_EQ(GetSdrPointIdMode(base + ".sdr"), 14);
  EXPECT_EQ(lines[2], "13NMKovandor SDR-MJK Export v1.0");
  EXPECT_EQ(lines[3].substr(0, 20), "02TP             100");
  // Any other extension is kept.
  export_sdr33_mjk(src, {1}, base + ".s3r", "K");
  EXPECT_TRUE(std::filesystem::exists(base + ".s3r"));
}

TEST_F(SokkiaSdr, WriterRefusesWhatTheColumnsCannotHold) {
  TJkv src = SampleRecord();
  src.Mp[2].Psz = "12345678901234567";
  const std::string file = kvtest::Scratch("hosszu.sdr");
  EXPECT_THROW(export_sdr33_mjk(src, {1}, file, "K"), FormatError);
  EXPECT_FALSE(std::filesystem::exists(file));
  export_sdr33_mjk(src, {2}, file, "K");  // the station with that point is not written
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(SokkiaSdr, Sdr20WriterWritesEveryStation) {
  const TJkv src = SampleRecord();
  const std::string file = kvtest::Scratch("vissza20.sdr");
  export_sdr20_mjk(src, file, "K");
  size_t stations = 0;
  for (const std::string& l : Lines(file)) stations += l.rfind("02TP", 0) == 0;
  EXPECT_EQ(stations, 3u);
  TJkv back;
  ASSERT_TRUE(import_sdr_mjk(file, back, true)) << ImportNoteText();
  ExpectSameRecord(back, Expected(src, {1, 2, 3}, file));
}

// A header saved as UTF-8 with the month in another alphabet: its two-byte letters do not move
// the unit digits, which stand at their columns counted in characters. The file reads as the same
// file with "JAN" does, but for the date, which names no month it knows (the moment of reading).
TEST_F(SokkiaSdr, Utf8HeaderColumnsCountCharacters) {
  const std::string jan = ReadFileBytes(Data("sdr/sdr33_gon_lab.sdr"));
  ASSERT_EQ(jan.substr(0, 48), "00NMSDR33 V04-04.02     05-JAN-98 17:45 221111\r\n");
  const std::string body = jan.substr(48);
  TJkv want;
  ASSERT_TRUE(import_sdr33_mjk(Data("sdr/sdr33_gon_lab.sdr"), want, true));

  const std::string file = kvtest::Scratch("utf8_fejlec.sdr");
  kvtest::WriteBytes(file, "00NMSDR33 V04-04.02     05-\xD0\xA7\xD0\x95\xD0\x92-98 17:45 221111\r\n" + body);
  TJkv r;
  const double before = Now();
  ASSERT_TRUE(import_sdr33_mjk(file, r, true)) << ImportNoteText();
  EXPECT_GE(r.Ap[1].Datum, before);
  r.Ap[1].Datum = want.Ap[1].Datum;
  r.Header[0] = want.Header[0];
  r.Ap[1].Mjk = want.Ap[1].Mjk;
  EXPECT_TRUE(JkvEqual(r, want));
  EXPECT_NEAR(r.Mp[1].L1, 90, kEps);  // gon
  EXPECT_NEAR(r.Mp[1].T1, 328.084 * 0.3048, kEps);  // feet

  // A unit digit that is truly unknown is still refused, by its column in characters.
  kvtest::WriteBytes(file, "00NMSDR33 V04-04.02     05-\xD0\xA7\xD0\x95\xD0\x92-98 17:45 721111\r\n" + body);
  EXPECT_FALSE(import_sdr33_mjk(file, r, true));
  EXPECT_NE(ImportFailureText().find("utf8_fejlec.sdr 1. sor"), std::string::npos) << ImportFailureText();
  EXPECT_NE(ImportFailureText().find("a szögek mértékegysége (41. oszlop: '7') ismeretlen"), std::string::npos)
      << ImportFailureText();

  // The job record too: a job name in UTF-8 leaves the point-number mode in column 21.
  const std::string job = "10NMLAB             121111\r\n";
  ASSERT_EQ(body.substr(0, job.size()), job);
  kvtest::WriteBytes(file, jan.substr(0, 48) + "10NM\xD0\x9C\xD0\xA3\xD0\x9D\xD0\x9A\xD0\x90           121111\r\n" +
                               body.substr(job.size()));
  ASSERT_TRUE(import_sdr33_mjk(file, r, true)) << ImportNoteText();
  EXPECT_EQ(r.MpCount, want.MpCount);

  // Code page 1250 letters are one byte each and stay where they are.
  kvtest::WriteBytes(file, "00NMSDR33 V04-04.02     05-\xC1PR-98 17:45 221111\r\n" + body);
  ASSERT_TRUE(import_sdr33_mjk(file, r, true)) << ImportNoteText();
  EXPECT_NEAR(r.Mp[1].L1, 90, kEps);
}
