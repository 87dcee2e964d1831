// Field books in the forms instruments, field programs and editors really write them: blank code
// columns, face readings without means, stations in code blocks, tab indentation, lower-case
// point numbers, missing or commented-out header lines. Each fixture is read through its own
// reader and through the automatic import, with values computed by hand.
#include <cmath>

#include "common/importnote.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"
#include "kvmx_fixtures.h"

using namespace kv;
using kvtest::Data;
using kvtest::Dms;
using kvtest::kSec;

namespace {

class FieldFiles : public kvtest::KvmxTest {};

using Reader = bool (*)(const std::string&, TJkv&, bool);

// Both ways in: the format's own reader and the automatic import. Each must accept the file.
template <typename F>
void ReadBothWays(const std::string& file, Reader own, F check) {
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "own reader" : "automatic import");
    TJkv r;
    const bool ok = way == 0 ? own(file, r, false) : import_mjk_auto(file, r, false);
    ASSERT_TRUE(ok) << ImportNoteText();
    check(r);
  }
}

bool Gsi(const std::string& f, TJkv& r, bool) { return import_gsi_mjk(f, r); }

}  // namespace

TEST_F(FieldFiles, GeoProfiWithBlankCodeColumns) {
  ReadBothWays(Data("geoprofi/ures_kod.mjk"), import_geoprofi_mjk, [](const TJkv& r) {
    ASSERT_EQ(r.ApCount, 1);
    ASSERT_EQ(r.MpCount, 3);
    EXPECT_EQ(r.Ap[1].Psz, "217");
    EXPECT_EQ(r.Ap[1].Jel, "");
    EXPECT_DOUBLE_EQ(r.Ap[1].H, 1.480);
    // 112°22'00" and 292°22'12" give 112°22'06"; 91°15'28" and 268°44'32" give 91°15'28".
    const TJkvMp& m = r.Mp[1];
    EXPECT_EQ(m.Psz, "218");
    EXPECT_EQ(m.Jel, "");
    EXPECT_NEAR(m.L, 112.0 + 22.0 / 60 + 6.0 / 3600, 1e-9);
    EXPECT_NEAR(m.Z, 91.0 + 15.0 / 60 + 28.0 / 3600, 1e-9);
    EXPECT_NEAR(m.T, 87.415, 1e-9);
    EXPECT_NEAR(m.T1, 87.414, 1e-9);
    // A code and no distance, split at blanks as before.
    EXPECT_EQ(r.Mp[2].Psz, "102");
    EXPECT_EQ(r.Mp[2].Jel, "RP");
    EXPECT_NEAR(r.Mp[2].L, Dms(69.0158), 1e-9);
    EXPECT_NEAR(r.Mp[2].Z, Dms(89.4356), 1e-9);
    EXPECT_EQ(r.Mp[2].T, kJkvNoValue);
    // Tabs between the fields, and the point number upper-cased as the coordinate list keeps it.
    EXPECT_EQ(r.Mp[3].Psz, "1_SP");
    EXPECT_NEAR(r.Mp[3].L, 45.5, 1e-9);
    EXPECT_NEAR(r.Mp[3].T, 12.345, 1e-9);
  });
}

TEST_F(FieldFiles, GeoProfiRefusesADistanceReadAsAnAngle) {
  TJkv r;
  EXPECT_FALSE(import_geoprofi_mjk(Data("geoprofi/rossz_dms.mjk"), r, false));
  EXPECT_NE(ImportFailureText().find("rossz_dms.mjk 2. sor"), std::string::npos) << ImportFailureText();
  EXPECT_NE(ImportFailureText().find("113.830"), std::string::npos);
}

TEST_F(FieldFiles, JobWithFaceReadingsOnly) {
  ReadBothWays(Data("job/lapok.job"), import_job_mjk, [](const TJkv& r) {
    ASSERT_EQ(r.ApCount, 1);
    ASSERT_EQ(r.MpCount, 4);
    // 24=112.2206, 17=292.2214, 11=45.118: L 112°22'10", Z stays 90, T = HD.
    const TJkvMp& a = r.Mp[1];
    EXPECT_NEAR(a.L, 112.369444, 1e-6);
    EXPECT_DOUBLE_EQ(a.Z, 90.0);
    EXPECT_NEAR(a.T, 45.118, 1e-9);
    EXPECT_NEAR(a.T1, 45.118, 1e-9);
    // Face I alone, labels out of order: Z = Z1 = 91°15'28", T = 45.118 / sin Z (cos 1°15'28"
    // = 0.99975905 by hand).
    const TJkvMp& b = r.Mp[2];
    EXPECT_NEAR(b.L, Dms(112.2206), 1e-9);
    EXPECT_NEAR(b.Z, Dms(91.1528), 1e-9);
    EXPECT_NEAR(b.T, 45.12887, 1e-4);
    // Face II alone: L = L2 - 180, Z = 360 - Z2; a slope distance stays as measured.
    const TJkvMp& c = r.Mp[3];
    EXPECT_NEAR(c.L, Dms(112.2214), 1e-9);
    EXPECT_NEAR(c.Z, Dms(91.1528), 1e-9);
    EXPECT_NEAR(c.T, 30.0, 1e-9);
    // The instrument's own means stay.
    EXPECT_NEAR(r.Mp[4].L, 10.0, 1e-9);
    EXPECT_NEAR(r.Mp[4].Z, 90.0, 1e-9);
  });
}

TEST_F(FieldFiles, Gsi16StationsInCodeBlocks) {
  ReadBothWays(Data("gsi/kodblokk16.gsi"), Gsi, [](const TJkv& r) {
    ASSERT_EQ(r.ApCount, 2);
    ASSERT_EQ(r.MpCount, 4);
    EXPECT_EQ(r.Ap[1].Psz, "S12");
    EXPECT_NEAR(r.Ap[1].H, 1.420, 1e-9);
    EXPECT_EQ(r.Ap[1].Tag, 1);
    EXPECT_EQ(r.Ap[1].Mjk, "kodblokk16.gsi");
    EXPECT_EQ(r.Ap[2].Psz, "S13");
    EXPECT_NEAR(r.Ap[2].H, 1.500, 1e-9);
    const TJkvMp& m = r.Mp[1];
    EXPECT_EQ(m.Ap, 1);
    EXPECT_EQ(m.Psz, "1_A");
    EXPECT_NEAR(m.L, Dms(112.2206), 1e-9);
    EXPECT_NEAR(m.Z, Dms(91.1528), 1e-9);
    EXPECT_NEAR(m.T, 87.415, 1e-9);
    EXPECT_DOUBLE_EQ(m.Jm, 0.0);
    EXPECT_NEAR(r.Mp[2].Jm, 1.650, 1e-9);  // the target-height block
    EXPECT_NEAR(r.Mp[3].Jm, 1.300, 1e-9);  // its own 87 word wins
    EXPECT_EQ(r.Mp[4].Ap, 2);
    EXPECT_NEAR(r.Mp[4].Jm, 1.800, 1e-9);  // 44 of the station block
  });
}

TEST_F(FieldFiles, Gsi16CodeBlocksBesideStationLines) {
  TJkv r;
  ASSERT_TRUE(import_gsi_mjk(Data("gsi/kodblokk_allas16.gsi"), r)) << ImportNoteText();
  ASSERT_EQ(r.ApCount, 1);  // the station line alone
  EXPECT_EQ(r.Ap[1].Psz, "S12");
  ASSERT_EQ(r.MpCount, 1);
  EXPECT_NEAR(r.Mp[1].Jm, 1.650, 1e-9);
}

TEST_F(FieldFiles, Gsi8StationSetupInAMeasurementBlock) {
  ReadBothWays(Data("gsi/allas8.gsi"), Gsi, [](const TJkv& r) {
    ASSERT_EQ(r.ApCount, 1);
    ASSERT_EQ(r.MpCount, 1);
    EXPECT_EQ(r.Ap[1].Psz, "S7");
    EXPECT_NEAR(r.Ap[1].H, 1.420, 1e-9);
    EXPECT_EQ(r.Ap[1].Instr, "Leica/Wild");
    EXPECT_EQ(r.Ap[1].Datum, FileDateOnly(Data("gsi/allas8.gsi")));
    const TJkvMp& m = r.Mp[1];
    EXPECT_EQ(m.Ap, 1);
    EXPECT_EQ(m.Psz, "P101");
    EXPECT_NEAR(m.L, Dms(112.2206), 1e-9);
    EXPECT_NEAR(m.T, 87.415, 1e-9);
    EXPECT_NEAR(m.Jm, 1.500, 1e-9);  // 87 of the station block
  });
}

TEST_F(FieldFiles, IdexIndentedWithTabsReadsAsWithBlanks) {
  TJkv blanks;
  ASSERT_TRUE(import_idex_mjk(Data("idex/dms.idx"), blanks, false)) << ImportNoteText();
  ReadBothWays(Data("idex/tab.idx"), import_idex_mjk, [&](const TJkv& r) {
    ASSERT_EQ(r.ApCount, blanks.ApCount);
    ASSERT_EQ(r.MpCount, blanks.MpCount);
    for (int32_t j = 1; j <= r.MpCount; ++j) {
      EXPECT_EQ(r.Mp[j].Psz, blanks.Mp[j].Psz);
      EXPECT_EQ(r.Mp[j].L, blanks.Mp[j].L);
      EXPECT_EQ(r.Mp[j].T, blanks.Mp[j].T);
    }
  });
}

TEST_F(FieldFiles, ScrWithoutJobLineAndRw5WithCommentedModeLine) {
  ReadBothWays(Data("sdr/munka.scr"), import_scr_mjk, [](const TJkv& r) {
    ASSERT_EQ(r.ApCount, 1);
    ASSERT_EQ(r.MpCount, 1);
    EXPECT_NEAR(r.Mp[1].T, 125.435, 1e-9);
  });
  std::string name;
  GetMjkType(name, Data("sdr/munka.scr"));
  EXPECT_EQ(name, "Sokkia SCR");
  GetMjkType(name, Data("rw5/mo_nelkul.rw5"));
  EXPECT_EQ(name, "Carlson SurvCE RW5");
  ReadBothWays(Data("rw5/mo_nelkul.rw5"), import_rw5_mjk, [](const TJkv& r) {
    ASSERT_EQ(r.MpCount, 2);
    // ZE-61.5811: direction and distance kept, no zenith, the line in the note.
    EXPECT_NEAR(r.Mp[2].L, Dms(120.1530), 1e-9);
    EXPECT_NEAR(r.Mp[2].T, 45.120, 1e-9);
    EXPECT_EQ(r.Mp[2].Z, kJkvNoValue);
    ASSERT_EQ(ImportSkippedTexts().size(), 1u);
    EXPECT_NE(ImportSkippedTexts()[0].find("mo_nelkul.rw5 6. sor: a zenitszög"), std::string::npos)
        << ImportSkippedTexts()[0];
  });
}

TEST_F(FieldFiles, GeoEasyReferenceDirectionsAndHorizontalDistances) {
  ReadBothWays(Data("geo/tajekozo.geo"), import_geo_mjk, [](const TJkv& r) {
    ASSERT_EQ(r.ApCount, 1);  // {21 0.5} opens no station
    ASSERT_EQ(r.MpCount, 3);
    EXPECT_NEAR(r.Mp[1].L, 45.0, 1e-9);
    EXPECT_EQ(r.Mp[1].Apt, 1);
    EXPECT_NEAR(r.Mp[1].T, 100.0, 1e-9);
    // Code 7 wins over 21; 50 / sin(1.4 rad) = 50 / 0.98544973 = 50.73826.
    EXPECT_NEAR(r.Mp[2].L, 57.29577951, 1e-6);
    EXPECT_NEAR(r.Mp[2].T, 50.73826, 1e-4);
    // No zenith: the horizontal distance stands, Z 90, and the note says so.
    EXPECT_EQ(r.Mp[3].Psz, "1_SP");
    EXPECT_NEAR(r.Mp[3].T, 25.0, 1e-9);
    EXPECT_DOUBLE_EQ(r.Mp[3].Z, 90.0);
    ASSERT_EQ(ImportSkippedTexts().size(), 1u);
    EXPECT_NE(ImportSkippedTexts()[0].find("tajekozo.geo 4. sor: vízszintes távolság"), std::string::npos);
  });
}

TEST_F(FieldFiles, EveryRefusalSaysWhy) {
  const struct {
    const char* file;
    Reader reader;
    const char* reason;
  } cases[] = {
      {"gsi/allas_nelkul16.gsi", Gsi, "A fájlban nincs álláspont"},
      {"geo/ures.geo", import_geo_mjk, "A fájlban nincs álláspont"},
  };
  for (const auto& c : cases) {
    TJkv r;
    EXPECT_FALSE(c.reader(Data(c.file), r, false)) << c.file;
    EXPECT_EQ(ImportFailureText(), c.reason) << c.file;
  }
  // No detector: the reason names the file.
  const std::string xml = kvtest::Scratch("terep.xml");
  kvtest::WriteBytes(xml, "<?xml version=\"1.0\"?>\n<LandXML><Survey/></LandXML>\n");
  TJkv r;
  EXPECT_FALSE(import_mjk_auto(xml, r, false));
  EXPECT_EQ(ImportFailureText(),
            "Ismeretlen formátumú mérési jegyzőkönyv (egyik ismert formátumnak sem felel meg): " + xml);
}
