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

// Values right-aligned in their columns behind blank code columns: a direction of one, two or
// three degree digits starts at column 30, 29 or 28 and is still the direction.
TEST_F(FieldFiles, GeoProfiValuesByTheirColumns) {
  ReadBothWays(Data("geoprofi/jobbra_igazitott.mjk"), import_geoprofi_mjk, [](const TJkv& r) {
    ASSERT_EQ(r.ApCount, 2);
    ASSERT_EQ(r.MpCount, 6);
    EXPECT_EQ(r.Ap[1].Psz, "5401");
    EXPECT_EQ(r.Ap[1].Jel, "00000730");
    EXPECT_DOUBLE_EQ(r.Ap[1].H, 1.455);
    EXPECT_EQ(r.Ap[2].Psz, "5402");
    EXPECT_EQ(r.Ap[2].Jel, "");
    EXPECT_DOUBLE_EQ(r.Ap[2].H, 1.50);
    const struct {
      const char* psz;
      const char* jel;
      double l, z, t;  // degrees, minutes and seconds by hand
      int apt, ap;
    } want[] = {
        {"2217", "", 131 + 44 / 60.0 + 17 / 3600.0, 90 + 12 / 60.0 + 4 / 3600.0, 61.340, 1, 1},
        {"308", "", 88 + 29 / 60.0 + 50 / 3600.0, 88 + 7 / 60.0 + 30 / 3600.0, 74.662, 1, 1},
        {"9031", "", 47 + 5 / 60.0 + 36 / 3600.0, 91 + 30 / 60.0 + 9 / 3600.0, 18.215, 0, 1},
        {"9032", "FA", 7 + 5 / 60.0 + 12 / 3600.0, 92.0, 5.102, 0, 1},
        {"9033", "", 7 + 5 / 60.0 + 12 / 3600.0, 92.0, kJkvNoValue, 0, 1},
        {"308", "", 88 + 29 / 60.0 + 50 / 3600.0, 88 + 7 / 60.0 + 30 / 3600.0, 74.662, 1, 2},
    };
    for (int32_t j = 1; j <= r.MpCount; ++j) {
      SCOPED_TRACE(j);
      const auto& w = want[j - 1];
      const TJkvMp& m = r.Mp[j];
      EXPECT_EQ(m.Psz, w.psz);
      EXPECT_EQ(m.Jel, w.jel);
      EXPECT_EQ(m.Apt, w.apt);
      EXPECT_EQ(m.Ap, w.ap);
      EXPECT_NEAR(m.L, w.l, 1e-9);
      EXPECT_NEAR(m.Z, w.z, 1e-9);
      if (w.t == kJkvNoValue) EXPECT_EQ(m.T, kJkvNoValue);
      else EXPECT_NEAR(m.T, w.t, 1e-9);
    }
    // The face lines in the same layout: 88°29'48" and 268°29'52", 88°07'28" and 271°52'28".
    const TJkvMp& f = r.Mp[2];
    EXPECT_NEAR(f.L1, 88 + 29 / 60.0 + 48 / 3600.0, 1e-9);
    EXPECT_NEAR(f.L2, 268 + 29 / 60.0 + 52 / 3600.0, 1e-9);
    EXPECT_NEAR(f.Z1, 88 + 7 / 60.0 + 28 / 3600.0, 1e-9);
    EXPECT_NEAR(f.Z2, 271 + 52 / 60.0 + 28 / 3600.0, 1e-9);
    EXPECT_NEAR(f.T2, 74.661, 1e-9);
    EXPECT_EQ(r.Mp[1].L1, kJkvNoValue);
  });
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

// A coordinate record between two measurements (point number and words 81-83) is neither a
// measurement nor a station setup: nothing of it reaches the record, and the note counts it.
TEST_F(FieldFiles, GsiCoordinateBlocksAddNothing) {
  for (const char* file : {"gsi/koord_blokk8.gsi", "gsi/koord_blokk16.gsi"}) {
    SCOPED_TRACE(file);
    ReadBothWays(Data(file), Gsi, [&](const TJkv& r) {
      ASSERT_EQ(r.ApCount, 1);
      EXPECT_EQ(r.Ap[1].Psz, "5401");
      EXPECT_NEAR(r.Ap[1].H, 1.455, 1e-9);
      ASSERT_EQ(r.MpCount, 2);
      EXPECT_EQ(r.Mp[1].Psz, "2217");
      EXPECT_NEAR(r.Mp[1].L, 131 + 44 / 60.0 + 17 / 3600.0, 1e-9);
      EXPECT_EQ(r.Mp[2].Psz, "308");
      EXPECT_NEAR(r.Mp[2].Z, 88 + 7 / 60.0 + 30 / 3600.0, 1e-9);
      EXPECT_NEAR(r.Mp[2].T, 74.662, 1e-9);
      const std::string note = ImportNoteText();
      EXPECT_NE(note.find(std::string(file).substr(4) + ": 1 db csak pontszámot és koordinátákat"), std::string::npos)
          << note;
    });
  }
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
    // No zenith: the horizontal distance stands and the reading keeps no zenith, as measured;
    // nothing was assumed or skipped.
    EXPECT_EQ(r.Mp[3].Psz, "1_SP");
    EXPECT_NEAR(r.Mp[3].T, 25.0, 1e-9);
    EXPECT_EQ(r.Mp[3].Z, kJkvNoValue);
    EXPECT_EQ(ImportNoteText(), "");
  });
}

TEST_F(FieldFiles, EveryRefusalSaysWhy) {
  const struct {
    const char* file;
    Reader reader;
    const char* reason;
  } cases[] = {
      {"gsi/allas_nelkul16.gsi", Gsi, "A(z) allas_nelkul16.gsi fájlban nincs álláspont"},
      {"geo/ures.geo", import_geo_mjk, "A(z) ures.geo fájlban nincs álláspont"},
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

// Point numbers longer than the record's 20 characters: a cut is named in the note; two numbers
// the cut would make one refuse the book, naming both, in every free-text reader.
TEST_F(FieldFiles, LongPointNumbersAreNamedAndNeverMerged) {
  const std::string stem = "TELEKHATAR-2024-0817-KELETI-SAROK";  // 33 characters
  const std::string cut = stem.substr(0, 20);
  const struct {
    const char* name;
    Reader reader;
    std::string one, two;  // a book with "-A" twice, and one with "-A" and "-B"
  } cases[] = {
      {"hosszu.mjk", import_geoprofi_mjk,
       "AP 100 ... 1.50 ===\nKE " + stem + "-A ... 10.0000 90.0000 10.000\nRP " + stem + "-A ... 10.0001 90.0000 10.000\n",
       "AP 100 ... 1.50 ===\nKE " + stem + "-A ... 10.0000 90.0000 10.000\nRP " + stem + "-B ... 20.0000 90.0000 20.000\n"},
      {"hosszu.geo", import_geo_mjk,
       "{2 100} {3 1.5}\n{5 " + stem + "-A} {21 0.5} {8 1.5} {9 10.0}\n{5 " + stem + "-A} {21 0.6} {8 1.5} {9 10.0}\n",
       "{2 100} {3 1.5}\n{5 " + stem + "-A} {21 0.5} {8 1.5} {9 10.0}\n{5 " + stem + "-B} {21 0.6} {8 1.5} {9 20.0}\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = kvtest::Scratch(c.name);
    kvtest::WriteBytes(file, c.one);
    TJkv r;
    ASSERT_TRUE(c.reader(file, r, false)) << ImportNoteText();
    ASSERT_EQ(r.MpCount, 2);
    EXPECT_EQ(r.Mp[1].Psz, cut);
    EXPECT_EQ(r.Mp[2].Psz, cut);
    ASSERT_EQ(ImportRemarkTexts().size(), 1u);
    EXPECT_EQ(ImportRemarkTexts()[0], std::string(c.name) + ": a(z) \"" + stem + "-A\" pontszám 20 karakternél hosszabb, \"" +
                                          cut + "\" néven tárolva");

    kvtest::WriteBytes(file, c.two);
    TJkv bad;
    EXPECT_FALSE(c.reader(file, bad, false));
    const std::string why = ImportFailureText();
    EXPECT_NE(why.find(c.name), std::string::npos) << why;
    EXPECT_NE(why.find("\"" + stem + "-B\" pontszám 20 karakterre vágva"), std::string::npos) << why;
    EXPECT_NE(why.find("mint a(z) \"" + stem + "-A\" pontszáma"), std::string::npos) << why;
  }
}
