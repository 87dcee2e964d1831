/*
 * Tests the GeoProfi field-book reader and writer through whole files and, for dates and DOS
 * letters, through single calls. The import tests hand a book to import_geoprofi_mjk and check the
 * record, whose stations and observations count from 1, or the failure text a refused book leaves.
 * The export tests go the other way: they fill a record with the fixture helpers, write it, and
 * either read it back to compare or expect a FormatError and no file.
 */
#include "kvmx/geoprofi.h"

#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/vsstring.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"
#include "kvmx_fixtures.h"

using namespace kv;
using kvtest::Data;
using kvtest::Dms;
using kvtest::kSec;

class GeoProfi : public kvtest::KvmxTest {};

TEST_F(GeoProfi, ReadsABookOfTwoStationsWithBothFaces) {
  TJkv r;
  ASSERT_TRUE(import_geoprofi_mjk(Data("geoprofi/konyv.mjk"), r, true)) << ImportNoteText();
  EXPECT_EQ(r.Header[0], "konyv");
  EXPECT_EQ(r.Header[1], "Kiss Péter");
  EXPECT_EQ(r.Header[2], "Mérőállomás ÓBUDA");  // DOS letter codes of the AR line
  ASSERT_EQ(r.ApCount, 2);
  ASSERT_EQ(r.MpCount, 6);

  const TJkvAp& a1 = r.Ap[1];
  EXPECT_EQ(a1.Psz, "100");
  EXPECT_EQ(a1.Jel, "...");
  EXPECT_EQ(a1.H, 1.52);
  EXPECT_EQ(a1.Datum, EncodeDate(2005, 5, 17));
  EXPECT_EQ(a1.Zk, kJkvNoValue);
  EXPECT_EQ(a1.Mjk, "konyv.mjk");
  EXPECT_EQ(a1.Fn, "Kiss Péter");
  EXPECT_EQ(a1.Ar, "Mérőállomás ÓBUDA");
  EXPECT_EQ(a1.Tag, 1);
  EXPECT_EQ(r.Ap[2].Datum, EncodeDate(2005, 5, 18));  // 05-MAJ-18

  // Face means by hand: 0°00'00" and 179°59'58" give 359°59'59"; 90°15'20" and 269°44'38" give 90°15'21".
  const TJkvMp& m1 = r.Mp[1];
  EXPECT_EQ(m1.Ap, 1);
  EXPECT_EQ(m1.Psz, "101");
  EXPECT_EQ(m1.Apt, 1);
  EXPECT_NEAR(m1.L1, 0.0, 1e-12);
  EXPECT_NEAR(m1.L2, Dms(179.5958), 1e-9);
  // 179°59'58" less 180° is -2", and its mean with 0°00'00" is -1", which must wrap to 359°59'59"
  // instead of staying negative. The zenith mean uses 360° less face II: 90°15'22" with 90°15'20"
  // gives 90°15'21".
  EXPECT_NEAR(m1.L, Dms(359.5959), 1e-9);
  EXPECT_NEAR(m1.Z, Dms(90.1521), 1e-9);
  EXPECT_NEAR(m1.T, 125.435, 1e-9);
  EXPECT_EQ(m1.Jm, 1.50);
  EXPECT_EQ(m1.Tir, kJkvNoValue);
  const TJkvMp& m2 = r.Mp[2];
  EXPECT_NEAR(m2.L, Dms(45.3008), 1e-9);
  EXPECT_NEAR(m2.Z, Dms(89.5001), 1e-9);
  EXPECT_NEAR(m2.T, 98.211, 1e-9);

  const TJkvMp& rp = r.Mp[3];
  EXPECT_EQ(rp.Apt, 0);
  EXPECT_EQ(rp.Jel, "FA");
  EXPECT_EQ(rp.Jm, 1.20);
  EXPECT_EQ(rp.L1, kJkvNoValue);
  EXPECT_NEAR(rp.L, Dms(120.1530), 1e-9);
  EXPECT_EQ(r.Mp[4].T, kJkvNoValue);  // no distance field: not measured, not 0

  const TJkvMp& back = r.Mp[5];  // station 2's backsight 0°00'00" / 180°00'02"
  EXPECT_EQ(back.Ap, 2);
  EXPECT_NEAR(back.L, 1 * kSec, 1e-9);
  EXPECT_NEAR(back.Z, Dms(89.4439), 1e-9);
  EXPECT_EQ(r.Mp[6].Ap, 2);
}

TEST_F(GeoProfi, MappingOnGivesPointSigns) {
  kvtest::SetPointSigns(true, {"FA=12"});
  TJkv r;
  ASSERT_TRUE(import_geoprofi_mjk(Data("geoprofi/konyv.mjk"), r, true));
  // Without the mapping this same observation reads FA, as the first test checks.
  EXPECT_EQ(r.Mp[3].Jel, "12");
}

TEST_F(GeoProfi, FaceLineOfAnotherPointFailsWithTheBooksMessage) {
  TJkv r;
  EXPECT_FALSE(import_geoprofi_mjk(Data("geoprofi/rossz_pont.mjk"), r, true));
  const std::string note = ImportFailureText();
  EXPECT_NE(note.find("Hibás mérési jegyzőkönyv formátum!"), std::string::npos);
  EXPECT_NE(note.find("rossz_pont.mjk 3. sor"), std::string::npos) << note;
  EXPECT_NE(note.find("pontszám (101) nem egyezik a T1 távcsőállásban tárolt pontszámmal (105)"), std::string::npos);
}

TEST_F(GeoProfi, ImpossibleDateFailsWithItsLine) {
  TJkv r;
  EXPECT_FALSE(import_geoprofi_mjk(Data("geoprofi/rossz_datum.mjk"), r, true));
  EXPECT_NE(ImportFailureText().find("rossz_datum.mjk 2. sor"), std::string::npos);
}

TEST_F(GeoProfi, WithoutDateLineStationsGetTheFilesTime) {
  const std::string file = kvtest::Scratch("datum_nelkul.mjk");
  kvtest::WriteBytes(file, "AP 1 ... 1.5\r\nRP 2 ... 10.0000 90.0000 5.000\r\n");
  TJkv r;
  ASSERT_TRUE(import_geoprofi_mjk(file, r, true));
  // The whole file time is expected here, not only its day.
  EXPECT_EQ(r.Ap[1].Datum, FileTimeToDateTime(file));
}

TEST(GeoProfiDate, FormsOfTheDateLine) {
  const struct {
    const char* line;
    double date;  // 0: today; -1: no calendar date
  } cases[] = {
      {"DT 05-MAJ-17", EncodeDate(2005, 5, 17)}, {"DT 2005.05.17", EncodeDate(2005, 5, 17)},
      {"DT 2005.05.17.", EncodeDate(2005, 5, 17)}, {"DT 2005 5 017", EncodeDate(2005, 5, 17)}, {"DT 99 12 31", EncodeDate(1999, 12, 31)},
      {"DT 05-MAY-17", EncodeDate(2005, 5, 17)}, {"DT 2004.02.29", EncodeDate(2004, 2, 29)},
      {"DT 17", 0}, {"DT ev ho nap", 0},
      {"DT 2005.13.17", -1}, {"DT 2005.02.29", -1}, {"DT 2005.04.31", -1},
  };
  for (const auto& c : cases) {
    const std::optional<double> d = ParseGeoProfiDate(c.line);
    // An empty result means the line has the form of a date but no such day exists: 2005.02.29
    // fails, while 2004.02.29 passes in a leap year. A line with no date to be found in it, such
    // as DT 17, gives today instead.
    if (c.date < 0) {
      EXPECT_FALSE(d.has_value()) << c.line;
    } else {
      ASSERT_TRUE(d.has_value()) << c.line;
      EXPECT_EQ(*d, c.date == 0 ? Today() : c.date) << c.line;
    }
  }
}

TEST(GeoProfiDos, EveryLetterReadsBackOtherRemappedBytesBecomeQuestionMarks) {
  const std::string letters = Utf8ToCp1250("öüóőúéáűíÖÜÓŐÚÉÁŰÍ -");
  // Encoding is checked through the reader's own conversion, so the two tables must stay inverse
  // for these letters.
  EXPECT_EQ(Convert852To1250(EncodeDosLetters(letters)), letters);
  // ŕ and ţ are bytes the reader would turn into other letters.
  EXPECT_EQ(EncodeDosLetters(Utf8ToCp1250("ŕţx")), "??x");
}

// A record written and read back: equal in what the format carries, at the precision it writes.
TEST_F(GeoProfi, WrittenBookReadsBack) {
  TJkv r;
  r.Header[1] = "Kovács Ödön";
  r.Header[2] = "Mérőállomás ŕ";
  kvtest::Station(r, "100", "FA", 1.52, EncodeDate(2024, 6, 3));
  kvtest::Station(r, "12345678901234567890", "", 1.4, EncodeDate(2024, 6, 4));
  // Its sighting 301 is the sixth observation, so the counts of 2 and 5 below show that both were
  // left out.
  kvtest::Station(r, "300", "", 1.0, EncodeDate(2024, 6, 5));  // not selected
  auto obs = [&](int32_t ap, const char* psz, const char* jel, bool base, double jm, double l, double z, double t) -> TJkvMp& {
    TJkvMp& m = kvtest::Obs(r, ap, psz, jel, base, jm);
    m.L = l, m.Z = z, m.T = t;
    return m;
  };
  // Station 1: the first base sighting has no face II, the second has both faces.
  obs(1, "101", "K1", true, 1.5, 10.5, 90.25, 120.0);
  TJkvMp& b = obs(1, "102", "K2", true, 1.5, 0, 0, 0);
  // The means set on the next line follow from these faces: 180°00'02" less 180° with 0 gives 1";
  // 360° less 270°15'22" is 89°44'38", which with 89°44'40" gives 89°44'39"; 55.5 and 55.502 give
  // 55.501.
  b.L1 = 0.0, b.L2 = 180.0 + 2 * kSec, b.Z1 = Dms(89.4440), b.Z2 = Dms(270.1522), b.T1 = 55.5, b.T2 = 55.502;
  b.L = 1 * kSec, b.Z = Dms(89.4439), b.T = 55.501;
  obs(1, "1001", "KU", false, 1.5, 45, 91, 10000.0);    // a distance of 10 km keeps its separator
  obs(1, "1002", "KU", false, 0.0, 46, 92, kJkvNoValue);  // signal height 0 after 1.5
  obs(2, "12345678901234567890", "ABCDEFGHIJKLMNOPQRST", true, 2.0, 200, 95, 33.3);
  obs(3, "301", "", false, 1, 1, 1, 1);
  const std::string file = kvtest::Scratch("vissza");
  // The selection is out of order and names station 2 twice, yet the book must hold two stations
  // in record order. The name has no extension; the writer adds .mjk.
  export_geoprofi_mjk(r, {2, 1, 2}, file);

  TJkv back;
  ASSERT_TRUE(import_geoprofi_mjk(file + ".mjk", back, true)) << ImportNoteText();
  EXPECT_EQ(back.Header[1], r.Header[1]);
  EXPECT_EQ(back.Header[2], "Mérőállomás ?");
  ASSERT_EQ(back.ApCount, 2);
  ASSERT_EQ(back.MpCount, 5);
  for (int32_t i = 1; i <= 2; ++i) {
    EXPECT_EQ(back.Ap[i].Psz, r.Ap[i].Psz);
    // An empty code is written as three dots, and the reader keeps them.
    EXPECT_EQ(back.Ap[i].Jel, r.Ap[i].Jel.empty() ? "..." : r.Ap[i].Jel);
    EXPECT_EQ(back.Ap[i].H, r.Ap[i].H);
    EXPECT_EQ(back.Ap[i].Datum, r.Ap[i].Datum);
  }
  for (int32_t j = 1; j <= 5; ++j) {
    const TJkvMp &w = r.Mp[j], &g = back.Mp[j];
    EXPECT_EQ(g.Ap, w.Ap) << j;
    EXPECT_EQ(g.Psz, w.Psz) << j;
    EXPECT_EQ(g.Jel, w.Jel) << j;
    EXPECT_EQ(g.Apt, w.Apt) << j;
    EXPECT_EQ(g.Jm, w.Jm) << j;
    for (auto [x, y] : {std::pair{g.L, w.L}, {g.Z, w.Z}, {g.L1, w.L1}, {g.L2, w.L2}, {g.Z1, w.Z1}, {g.Z2, w.Z2}})
      EXPECT_TRUE(kvtest::Near(x, y, 1e-9)) << j << ": " << x << " " << y;
    for (auto [x, y] : {std::pair{g.T, w.T}, {g.T1, w.T1}, {g.T2, w.T2}})
      EXPECT_TRUE(kvtest::Near(x, y, 1e-9)) << j << ": " << x << " " << y;
  }
}

TEST_F(GeoProfi, WriterRefusesAPointNumberWithABlank) {
  TJkv r;
  kvtest::Station(r, "100", "", 1.5, 40000);
  // Blanks separate the fields of a line, so this number would read back as two fields.
  kvtest::Obs(r, 1, "12 A", "", false, 0).L = 1;
  r.Mp[1].Z = 90;
  const std::string file = kvtest::Scratch("szokoz.mjk");
  EXPECT_THROW(export_geoprofi_mjk(r, {1}, file), FormatError);
  // The refusal must not leave a half-written book behind.
  EXPECT_FALSE(std::filesystem::exists(file));
}
