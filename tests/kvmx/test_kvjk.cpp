/*
 * Tests the comma-separated text format for stations and observations, from single lines up to
 * whole files. The first test splits and joins fields in memory, the next two import files into a
 * TJkv and check values and failure texts, and the last exports a record and imports it again.
 * Stations and observations are numbered from 1, and an observation names its station in Ap. The
 * import texts tell of the latest import, so they are checked right after the call they belong to.
 */
#include "kvmx/kvjk.h"

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"
#include "kvmx_fixtures.h"

using namespace kv;
using kvtest::Data;
using kvtest::Dms;

TEST(KvjkFields, SplitAndJoin) {
  using V = std::vector<std::string>;
  const struct {
    const char* line;
    V fields;
  } cases[] = {
      {"AP,100,,1.500", {"AP", "100", "", "1.500"}},
      {"  a , b  ", {"a", "b"}},
      {"a b", {"a", "b"}},  // an unquoted blank separates
      {"\"12 A\",\"FA,KU\"", {"12 A", "FA,KU"}},
      {"\"mond \"\"ez\"\"\",", {"mond \"ez\"", ""}},  // doubled quote; comma at the end adds a field
      {"a,,b", {"a", "", "b"}},
      {"", {}},
      {" \t ", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitKvjkLine(c.line), c.fields) << c.line;
  // Values with a blank, a comma or a quote have to be quoted on joining. Written bare, 12 A would
  // split into 12 and A, and FA,KU would shift the later fields by one. The empty text needs no
  // quotes, as its two commas keep the place.
  const V fields = {"AM", "12 A", "FA,KU", "", "q\"", "Péter"};
  EXPECT_EQ(JoinKvjkLine(fields), "AM,\"12 A\",\"FA,KU\",,\"q\"\"\",Péter");
  EXPECT_EQ(SplitKvjkLine(JoinKvjkLine(fields)), fields);
}

TEST(Kvjk, ReadsStationTextsAndFaces) {
  TJkv r;
  const std::string file = Data("kvjk/minta.kvjk");
  ASSERT_TRUE(import_kovandor_kvjk(file, r)) << ImportNoteText();
  EXPECT_EQ(r.Header[0], "minta");
  ASSERT_EQ(r.ApCount, 2);
  ASSERT_EQ(r.MpCount, 3);
  const TJkvAp& a = r.Ap[1];
  EXPECT_EQ(a.Psz, "100");
  EXPECT_EQ(a.Jel, "OSZLOP");
  EXPECT_EQ(a.H, 1.52);
  EXPECT_EQ(a.Datum, EncodeDate(2005, 3, 15));
  EXPECT_EQ(a.Mjk, "Mérés 1");
  EXPECT_EQ(a.Fn, "Kiss Péter");
  EXPECT_EQ(a.Instr, "Sokkia");
  EXPECT_EQ(a.Ar, "Psion Org");
  EXPECT_EQ(a.Info, "megjegyzés");
  EXPECT_EQ(r.Ap[2].Datum, FileDateOnly(file));  // no date in its field

  const TJkvMp& m = r.Mp[1];
  EXPECT_EQ(m.Apt, 1);
  EXPECT_EQ(m.Psz, "101");
  // Angles pass through a conversion and so get a tolerance, while distances are compared exactly.
  // Face II turned by 180 degrees is 359.5958, so its mean with 0.0000 lies across zero at
  // 359.5959; a plain average would land near 180.
  EXPECT_NEAR(m.L1, 0.0, 1e-12);
  EXPECT_NEAR(m.L2, Dms(179.5958), 1e-12);
  EXPECT_NEAR(m.L, Dms(359.5959), 1e-12);  // means are taken as written
  EXPECT_NEAR(m.Z2, Dms(269.4438), 1e-12);
  EXPECT_EQ(m.T2, 125.436);
  const TJkvMp& d = r.Mp[2];
  EXPECT_EQ(d.Apt, 0);
  EXPECT_EQ(d.Psz, "12 A");
  EXPECT_EQ(d.Jel, "FA,KU");
  // Missing faces hold the marker and not 0, since 0 is a real direction, as L1 of the first
  // observation shows.
  EXPECT_EQ(d.L1, kJkvNoValue);
  EXPECT_EQ(d.T1, kJkvNoValue);
  EXPECT_EQ(d.T, 45.12);
  EXPECT_EQ(r.Mp[3].Ap, 2);
  EXPECT_EQ(r.Mp[3].T, kJkvNoValue);
}

TEST(Kvjk, MalformedAndForeignFiles) {
  TJkv r;
  EXPECT_FALSE(import_kovandor_kvjk(Data("kvjk/rovid_sor.kvjk"), r));
  EXPECT_NE(ImportFailureText().find("rovid_sor.kvjk 4. sor"), std::string::npos) << ImportFailureText();
  EXPECT_EQ(r.ApCount, 1);  // what was read before stays

  // The record goes in with one station and comes out with none, so an import empties it before
  // reading.
  EXPECT_FALSE(import_kovandor_kvjk(Data("kvjk/verzio3.kvjk"), r));
  EXPECT_EQ(r.ApCount, 0);
  // Another version ends the reading; the note says why nothing was read.
  EXPECT_EQ(ImportFailureText(), "A(z) verzio3.kvjk fájlban nincs álláspont");
  ASSERT_EQ(ImportSkippedTexts().size(), 1u);
  EXPECT_NE(ImportSkippedTexts()[0].find("verzio3.kvjk 1. sor: a(z) 3. verziójú"), std::string::npos)
      << ImportSkippedTexts()[0];

  ASSERT_TRUE(import_kovandor_kvjk(Data("kvjk/allaspont_elott.kvjk"), r));
  EXPECT_EQ(r.Mp[1].Ap, kJkvNoStation);  // above every station: no station, never station 0
  EXPECT_EQ(r.Mp[2].Ap, 1);

  const std::string bad = kvtest::Scratch("nem_szam.kvjk");
  kvtest::WriteBytes(bad, "KVJK,2\r\nAP,1,,1.5,2005.03.15.,,,,,\r\nRM,2,,x1,,,10,,,90,,,5\r\n");
  EXPECT_FALSE(import_kovandor_kvjk(bad, r));
  EXPECT_NE(ImportFailureText().find("3. sor"), std::string::npos);
}

TEST(Kvjk, WrittenFileReadsBackWithTheChosenStations) {
  TJkv r;
  kvtest::Station(r, "100", "OSZLOP", 1.52, EncodeDate(2024, 6, 3)).Mjk = "Mérés, első";
  r.Ap[1].Fn = "Kiss \"Öcsi\" Péter";
  r.Ap[1].Instr = "Sokkia";
  r.Ap[1].Ar = "SDR33";
  r.Ap[1].Info = "ő";
  kvtest::Station(r, "200", "", 1.0, EncodeDate(2024, 6, 4));
  kvtest::Station(r, "300", "", 1.4, EncodeDate(2024, 6, 5));
  TJkvMp& f1 = kvtest::Obs(r, 1, "12 A", "FA,KU", true, 1.5);  // face I only
  f1.L1 = f1.L = Dms(10.3020), f1.Z1 = f1.Z = Dms(90.1520), f1.T1 = f1.T = 100.123;
  kvtest::Obs(r, 2, "201", "", false, 1).L = 1;
  TJkvMp& f3 = kvtest::Obs(r, 3, "301", "", false, 0);
  f3.L1 = 0, f3.L2 = 180, f3.L = 0, f3.Z = Dms(91.0001), f3.T2 = 5.5, f3.T = 5.5;
  const std::string file = kvtest::Scratch("vissza.kvjk");
  // Station 3 is named twice and ahead of 1, yet both are written once and in record order: 1,
  // then 3. Station 2 stays out together with its observation 201.
  export_kovandor_kvjk(r, {3, 1, 3}, file);

  const std::string text = Cp1250ToUtf8(ReadFileBytes(file));
  EXPECT_EQ(text.substr(0, 10), "KVJK,2\r\n\r\n");
  EXPECT_NE(text.find("AM,\"12 A\",\"FA,KU\",1.500,010.3020,,010.3020,090.1520,,090.1520,100.123,,100.123\r\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("201"), std::string::npos);

  TJkv g;
  ASSERT_TRUE(import_kovandor_kvjk(file, g)) << ImportNoteText();
  ASSERT_EQ(g.ApCount, 2);
  ASSERT_EQ(g.MpCount, 2);
  for (auto [gi, ri] : {std::pair{1, 1}, {2, 3}}) {
    const TJkvAp &x = g.Ap[gi], &w = r.Ap[ri];
    EXPECT_EQ(x.Psz, w.Psz);
    EXPECT_EQ(x.Jel, w.Jel);
    EXPECT_EQ(x.H, w.H);
    EXPECT_EQ(x.Datum, w.Datum);
    EXPECT_EQ(x.Mjk, w.Mjk);
    EXPECT_EQ(x.Fn, w.Fn);
    EXPECT_EQ(x.Instr, w.Instr);
    EXPECT_EQ(x.Ar, w.Ar);
    EXPECT_EQ(x.Info, w.Info);
  }
  for (auto [gj, rj] : {std::pair{1, 1}, {2, 3}}) {
    const TJkvMp &x = g.Mp[gj], &w = r.Mp[rj];
    EXPECT_EQ(x.Psz, w.Psz);
    EXPECT_EQ(x.Jel, w.Jel);
    EXPECT_EQ(x.Apt, w.Apt);
    EXPECT_EQ(x.Jm, w.Jm);
    // The angles set above are whole seconds, which the four written decimals can hold, so the
    // tolerance only has to cover rounding in the conversion.
    for (auto [a, b] : {std::pair{x.L, w.L}, {x.L1, w.L1}, {x.L2, w.L2}, {x.Z, w.Z}, {x.Z1, w.Z1}, {x.Z2, w.Z2},
                        {x.T, w.T}, {x.T1, w.T1}, {x.T2, w.T2}})
      EXPECT_TRUE(kvtest::Near(a, b, 1e-9)) << gj << ": " << a << " " << b;
  }
  // Stations are renumbered by their place in the file: source station 3 reads back as 2, and its
  // observation has to follow.
  EXPECT_EQ(g.Mp[2].Ap, 2);
}
