/*
 * Runs Geodimeter job files through import_job_mjk and compares the resulting stations and
 * observations with expected values in degrees and metres. Fixture files cover declared units, the
 * packed-degree default, skipped lines and refusals. The angle and distance converters are also
 * called directly, without a file. The last test goes the other way: it builds a record in memory,
 * exports it and imports the result. Notes and failure texts are fetched by functions that take no
 * record, so each test reads them right after the import they belong to.
 */
#include "kvmx/geodimeter.h"

#include "common/datetime.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"
#include "kvmx_fixtures.h"

using namespace kv;
using kvtest::Data;
using kvtest::Dms;
using kvtest::kSec;

class Geodimeter : public kvtest::KvmxTest {};

// The US survey foot, 1200/3937 m. The international foot of 0.3048 m would be about 0.2 mm off at
// 328 ft, far outside the 1e-12 tolerances below.
constexpr double kFoot = 0.3048006096012192;

TEST_F(Geodimeter, HonoursTheDeclaredUnits) {
  TJkv r;
  const std::string file = Data("job/gon_lab.job");
  ASSERT_TRUE(import_job_mjk(file, r, true)) << ImportNoteText();
  EXPECT_EQ(r.Header[0], "gon_lab");
  EXPECT_EQ(r.Header[1], "Nagy Anna");
  EXPECT_EQ(r.Header[3], "Geodimeter");
  ASSERT_EQ(r.ApCount, 2);
  ASSERT_EQ(r.MpCount, 4);
  const TJkvAp& s = r.Ap[1];
  EXPECT_EQ(s.Psz, "12");
  EXPECT_EQ(s.Jel, "OSZLOP");  // label 4 after the station lines
  EXPECT_NEAR(s.H, 4.92 * kFoot, 1e-12);
  EXPECT_EQ(s.Datum, EncodeDate(2005, 3, 15));
  EXPECT_EQ(s.Instr, "Geodimeter");
  EXPECT_EQ(s.Zk, kJkvNoValue);
  // An impossible date falls back to the date of the file itself, so the expected value is taken
  // from the file at run time.
  EXPECT_EQ(r.Ap[2].Datum, FileDateOnly(file));  // 31-02-2005 is no date

  const TJkvMp& bs = r.Mp[1];  // 62=13 in gon and feet
  EXPECT_EQ(bs.Apt, 1);
  EXPECT_NEAR(bs.Jm, 5.25 * kFoot, 1e-12);
  EXPECT_NEAR(bs.L, 0.0, 1e-12);
  EXPECT_NEAR(bs.Z, 90.0, 1e-12);
  // 328.08333 ft is 100 m to within a few micrometres. A single distance fills both T and T1,
  // while T2 stays without a value.
  EXPECT_NEAR(bs.T, 328.08333 * kFoot, 1e-12);
  EXPECT_EQ(bs.T1, bs.T);
  EXPECT_EQ(bs.T2, kJkvNoValue);
  const TJkvMp& fs = r.Mp[2];
  EXPECT_EQ(fs.Apt, 0);
  EXPECT_EQ(fs.Jel, "FA");  // label 4 after a foresight codes the observation
  // One gon is 0.9°, so 45° corresponds to 50 gon and 89.55° to 99.5 gon.
  EXPECT_NEAR(fs.L, 45.0, 1e-12);
  EXPECT_NEAR(fs.Z, 89.55, 1e-12);
  EXPECT_NEAR(fs.T, 65.6168 * kFoot, 1e-12);
  const TJkvMp& toStation = r.Mp[3];  // 5=12 where 12 is a station: a base point
  EXPECT_EQ(toStation.Ap, 2);
  EXPECT_EQ(toStation.Apt, 1);
  EXPECT_EQ(toStation.Jm, 0.0);
  EXPECT_NEAR(toStation.L, 180.0, 1e-12);
  const TJkvMp& last = r.Mp[4];  // 5=99: no distance, no zenith, empty signal height
  EXPECT_EQ(last.Apt, 0);
  EXPECT_NEAR(last.Jm, 4.92 * kFoot, 1e-12);
  EXPECT_NEAR(last.L, 315.0, 1e-12);
  // A missing zenith becomes a horizontal sight of 90, but a missing distance must stay
  // kJkvNoValue.
  EXPECT_EQ(last.Z, 90.0);
  EXPECT_EQ(last.T, kJkvNoValue);
}

TEST_F(Geodimeter, WithoutUnitsAnglesArePackedDegrees) {
  TJkv r;
  ASSERT_TRUE(import_job_mjk(Data("job/fokperc.job"), r, true)) << ImportNoteText();
  ASSERT_EQ(r.ApCount, 1);  // "2=0" is no station
  ASSERT_EQ(r.MpCount, 2);  // the foresight above every station is skipped, and said so
  EXPECT_EQ(ImportSkippedCount(), 1u);
  EXPECT_NE(ImportNoteText().find("fokperc.job 2. sor"), std::string::npos);
  // Packed as DDD.MMSS, 45.3010 means 45°30'10", about 45.50278°, not 45.301°.
  EXPECT_NEAR(r.Mp[1].L, Dms(45.3010), 1e-12);
  EXPECT_NEAR(r.Mp[1].Z, Dms(89.5959), 1e-12);
  EXPECT_NEAR(r.Mp[2].L, Dms(359.5959), 1e-12);
  EXPECT_EQ(r.Mp[1].Ap, 1);
}

TEST_F(Geodimeter, BadValuesFailWithTheirLine) {
  const struct {
    const char* file;
    const char* line;
    const char* why;
  } cases[] = {
      {"job/nincs_egyseg.job", "4. sor", "mértékegységét"},  // 375.4500 cannot be DDD.MMSS
      {"job/nem_szam.job", "6. sor", "'hiba' nem szám"},
  };
  for (const auto& c : cases) {
    TJkv r;
    EXPECT_FALSE(import_job_mjk(Data(c.file), r, true)) << c.file;
    EXPECT_NE(ImportFailureText().find(c.line), std::string::npos) << ImportFailureText();
    EXPECT_NE(ImportFailureText().find(c.why), std::string::npos) << ImportFailureText();
  }
}

TEST(JobUnits, AnglesAndDistances) {
  // The last digit of the units text selects the angle unit: gon, DDD.MMSS, decimal degrees, or
  // 6400 to the circle (1600 gives 90°). The third digit selects the distance unit.
  EXPECT_NEAR(JobAngleToDeg("100.0000", "4111"), 90.0, 1e-12);
  EXPECT_NEAR(JobAngleToDeg("12.3000", "4112"), 12.5, 1e-12);
  EXPECT_NEAR(JobAngleToDeg("12.5", "4113"), 12.5, 1e-12);
  EXPECT_NEAR(JobAngleToDeg("1600", "4114"), 90.0, 1e-12);
  EXPECT_NEAR(JobDistanceToMetres("100", "4122"), 100 * kFoot, 1e-12);
  // Refused in turn: an unknown angle unit, 61 minutes, 61 seconds, a full circle, text that is no
  // number, and a units text that is too short. At least one entry must spell out std::pair, or
  // the list's type cannot be deduced.
  for (auto [value, units] : {std::pair{"1", "4115"}, {"12.6100", "4112"}, {"12.0061", "4112"}, {"360.0000", "4112"},
                              {"x", "4111"}, {"1", "41"}}) {
    EXPECT_THROW(JobAngleToDeg(value, units), FormatError) << value << " " << units;
  }
  EXPECT_THROW(JobDistanceToMetres("1", "4132"), FormatError);
  // 12°59'59.9" rounds to 60 seconds, which must carry through the minutes into 13.0000. Just
  // below the full circle the carry has to wrap to 0.0000, because JobAngleToDeg refuses 360.0000.
  EXPECT_EQ(FormatJobAngle(13.0 - 0.1 * kSec, false), "13.0000");  // rounded seconds carry
  EXPECT_EQ(FormatJobAngle(360.0 - 0.1 * kSec, true), "0.0000");
  EXPECT_EQ(FormatJobAngle(Dms(45.3010), true), "45.3010");
}

TEST_F(Geodimeter, WrittenJobReadsBack) {
  TJkv r;
  r.Header[1] = "Nagy Anna";
  kvtest::Station(r, "12", "OSZLOP", 1.5, EncodeDate(2024, 6, 3));
  kvtest::Station(r, "13", "", 1.55, EncodeDate(2024, 6, 4));
  TJkvMp& bs = kvtest::Obs(r, 1, "13", "", true, 1.6);
  // The means agree with their faces: 0" and 180°00'02" give 1", and 89°44'40" with 360° -
  // 270°15'22" = 89°44'38" gives 89°44'39".
  bs.L1 = 0.0, bs.L2 = 180.0 + 2 * kSec, bs.L = 1 * kSec;  // the zeroed backsight
  bs.Z1 = Dms(89.4440), bs.Z2 = Dms(270.1522), bs.Z = Dms(89.4439);
  bs.T = bs.T1 = 125.435;
  TJkvMp& fs = kvtest::Obs(r, 1, "1001", "FA", false, 1.3);
  fs.L = Dms(120.1530), fs.Z = Dms(91.0000), fs.T = fs.T1 = 45.12;
  TJkvMp& back = kvtest::Obs(r, 2, "12", "", true, 1.6);
  back.L = 0, back.Z = Dms(90.1521);  // no distance
  // The name has no extension; the exporter adds ".job", which the import below has to spell out.
  const std::string file = kvtest::Scratch("vissza");
  export_job_mjk(r, {1, 2}, file);

  TJkv g;
  ASSERT_TRUE(import_job_mjk(file + ".job", g, true)) << ImportNoteText();
  EXPECT_EQ(g.Header[1], r.Header[1]);
  ASSERT_EQ(g.ApCount, 2);
  ASSERT_EQ(g.MpCount, 3);
  for (int32_t i = 1; i <= 2; ++i) {
    EXPECT_EQ(g.Ap[i].Psz, r.Ap[i].Psz);
    EXPECT_EQ(g.Ap[i].Jel, r.Ap[i].Jel);
    EXPECT_EQ(g.Ap[i].H, r.Ap[i].H);
    EXPECT_EQ(g.Ap[i].Datum, r.Ap[i].Datum) << i;
  }
  for (int32_t j = 1; j <= 3; ++j) {
    const TJkvMp &w = r.Mp[j], &x = g.Mp[j];
    EXPECT_EQ(x.Ap, w.Ap) << j;
    EXPECT_EQ(x.Psz, w.Psz) << j;
    EXPECT_EQ(x.Jel, w.Jel) << j;  // observation codes are written
    EXPECT_EQ(x.Apt, w.Apt) << j;
    EXPECT_EQ(x.Jm, w.Jm) << j;
    // Fields left unset above are compared too, so an absent face reading or distance must not
    // come back as a number. The 1e-9 tolerance is far below one second of arc, about 2.8e-4°.
    for (auto [a, b] : {std::pair{x.L, w.L}, {x.L1, w.L1}, {x.L2, w.L2}, {x.Z, w.Z}, {x.Z1, w.Z1}, {x.Z2, w.Z2},
                        {x.T, w.T}, {x.T1, w.T1}, {x.T2, w.T2}})
      EXPECT_TRUE(kvtest::Near(a, b, 1e-9)) << j << ": " << a << " " << b;
  }
}
