/*
 * Checks how a field-book file is offered in the filters, recognised by its content, read by the
 * chosen reader and written out by kind. The one-based filter index ties the parts together: pair
 * n of the open filter is the format that import_mjk_by_type reads for index n, and index 1 leaves
 * the choice to the content. An import answers in two places, the TJkv record and the import note,
 * so the dispatch tests look at both. Exports go to scratch files, two of which are handed to the
 * detectors.
 */
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"

#include "kvmx_fixtures.h"

using namespace kv;
using kvtest::Data;

TEST(Filters, OpenFilterPairsInOrder) {
  std::string f = "régi";
  GetMjkFilter(f);
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(f.back(), '|');
  std::vector<std::string> parts;
  size_t start = 0;
  // Only text closed by a bar becomes a part, so the trailing '|' checked above is what brings in
  // the last pattern. The 28 parts are 14 pairs of label and pattern.
  for (size_t bar; (bar = f.find('|', start)) != std::string::npos; start = bar + 1) parts.push_back(f.substr(start, bar - start));
  ASSERT_EQ(parts.size(), 28u);
  EXPECT_EQ(parts[0], "Ismert mérési jegyzőkönyv formátumok");
  EXPECT_EQ(parts[1],
            "*.mjk;*.scr;*.sdr;*.srx;*.set;*.s2r;*.s3r;*job;*.gsi;*.raw;*.gre;*.wld;*.gts7;*.700;*.asc;*.kvjk;*.geo;*.mj;"
            "*.idx;*.rw5;*.gkf;*.txt");
  EXPECT_EQ(parts[2], "GeoProfi Mérési Jegyzőkönyv (*.mjk)");
  // An even part k is the label of filter index k / 2 + 1: 20 gives 11, and 26 gives 14, the
  // highest index.
  EXPECT_EQ(parts[20], "Leica IDEX(*.idx)");
  EXPECT_EQ(parts[26], "Ruide SurveyStar (*.txt)");
  EXPECT_EQ(parts[27], "*.txt");
  EXPECT_EQ(GetMjkFilterIndex(), 1);
  GetMjkExportFilter(f);
  EXPECT_EQ(f,
            "GeoProfi mérési jegyzőkönyv (*.mjk)|*.mjk|Geodimeter (*.job)|*.job|Sokkia (*.sdr)|*.sdr|"
            "Kovandor ASCII (*.kvjk)|*.kvjk");
}

TEST(Detection, EachFixtureIsNamedAsItsFormat) {
  const struct {
    const char* file;
    const char* name;
  } cases[] = {
      {"geoprofi/konyv.mjk", "GeoProfi MJK"},
      {"geoprofi/konyv_mint.txt", "GeoProfi MJK"},  // content wins over the name
      {"detect/sdr20.sdr", "Sokkia SDR 20"},
      {"detect/sdr33.sdr", "Sokkia SDR 33"},
      {"detect/srx30.sdr", "Sokkia SRX 30"},
      {"detect/sokkia.scr", "Sokkia SCR"},
      {"detect/leica.gsi", "Leica/Wild GSI"},
      {"job/gon_lab.job", "Geodimeter JOB"},
      {"detect/topcon.gts7", "Topcon GTS"},
      {"kvjk/minta.kvjk", "Kovandor KVJK"},
      {"detect/geoeasy.geo", "GeoEasy GEO"},
      {"detect/gama.gkf", "GaMa GKF"},
      {"detect/autogeo.mj", "AutoGEO MJ"},
      {"detect/nem_autogeo.mj", ""},  // a field that is no number: not AutoGEO, and no error
      {"detect/leica.idx", "Leica IDEX"},
      {"detect/tds.raw", "Tripod Data Systems RAW"},
      {"detect/carlson.rw5", "Carlson SurvCE RW5"},
      {"detect/ruide.txt", "Ruide SurveyStar"},
      {"detect/jegyzet.txt", ""},
  };
  for (const auto& c : cases) {
    // The name starts non-empty so that the "" cases prove GetMjkType clears it when no format
    // fits.
    std::string name = "előző";
    GetMjkType(name, Data(c.file));
    EXPECT_EQ(name, c.name) << c.file;
  }
  std::string name;
  // An unrecognised file only gives an empty name; a file that does not exist throws.
  EXPECT_THROW(GetMjkType(name, Data("detect/nincs_ilyen.txt")), FileError);
}

TEST(Detection, DetectorsOfOneFamily) {
  EXPECT_TRUE(IsSokkiaFile(Data("detect/sokkia.scr")));
  EXPECT_TRUE(IsSokkiaFile(Data("detect/srx30.sdr")));
  EXPECT_FALSE(IsSokkiaFile(Data("detect/leica.gsi")));
  EXPECT_TRUE(IsRw5File(Data("detect/tds.raw")));  // every TDS RAW file passes the RW5 test too
  // The overlap runs one way, so code that must tell the two formats apart has to ask for TDS RAW
  // first.
  EXPECT_FALSE(IsTdsRawFile(Data("detect/carlson.rw5")));
  EXPECT_TRUE(IsGsiAngleFile(Data("detect/leica.gsi")));
  EXPECT_FALSE(IsGsiCodeFile(Data("detect/leica.gsi")));
}

class Dispatch : public kvtest::KvmxTest {};

TEST_F(Dispatch, ByIndexReadsWithTheChosenReader) {
  TJkv r;
  EXPECT_TRUE(import_mjk_by_type(Data("geoprofi/konyv_mint.txt"), r, true, 2));
  EXPECT_EQ(r.ApCount, 2);
  EXPECT_TRUE(import_mjk_by_type(Data("job/gon_lab.job"), r, true, 4));
  EXPECT_EQ(r.Header[3], "Geodimeter");
  EXPECT_TRUE(import_mjk_by_type(Data("kvjk/minta.kvjk"), r, true, 7));
  // The same record takes one import after another; 2 stations here, not a growing sum, show that
  // a reader replaces what the record held.
  EXPECT_EQ(r.ApCount, 2);
  EXPECT_TRUE(import_mjk_by_type(Data("kvjk/minta.kvjk"), r, true, 1));  // automatic
  EXPECT_EQ(r.MpCount, 3);
}

TEST_F(Dispatch, UnknownIndexGivesFalseAndAnEmptyRecord) {
  for (int32_t index : {0, 15, -3}) {
    TJkv r;
    // Without this station the zero counts below would hold even if the record were left
    // untouched.
    kvtest::Station(r, "1", "", 0, 0);
    // The file does not exist, so false without an exception or a failure note means the index is
    // turned down before any file is opened.
    EXPECT_FALSE(import_mjk_by_type(Data("detect/nincs_ilyen.mjk"), r, true, index)) << index;
    EXPECT_EQ(r.ApCount, 0);
    EXPECT_EQ(r.MpCount, 0);
    EXPECT_FALSE(ImportFailed());
  }
}

TEST_F(Dispatch, AutomaticImportPicksTheReaderByContent) {
  TJkv r;
  EXPECT_TRUE(import_mjk_auto(Data("geoprofi/konyv_mint.txt"), r, true));
  EXPECT_EQ(r.Header[0], "konyv_mint");
  EXPECT_TRUE(import_mjk_auto(Data("job/gon_lab.job"), r, true));
  EXPECT_EQ(r.Header[3], "Geodimeter");
  EXPECT_FALSE(import_mjk_auto(Data("detect/jegyzet.txt"), r, true));
  EXPECT_EQ(ImportFailureText(), "Ismeretlen formátumú mérési jegyzőkönyv (egyik ismert formátumnak sem felel meg): " +
                                     Data("detect/jegyzet.txt"));
}

// Under automatic detection a TDS RAW file goes to the RW5 reader, by index 13 to the TDS RAW
// reader; IDEX and GSI files reach theirs by content.
TEST_F(Dispatch, InstrumentFormatsReachTheirReaders) {
  TJkv r;
  ASSERT_TRUE(import_mjk_auto(Data("detect/tds.raw"), r, true)) << ImportNoteText();
  EXPECT_EQ(r.Ap[1].Ar, "Carlson SurvCE");
  ASSERT_TRUE(import_mjk_by_type(Data("detect/tds.raw"), r, true, 13)) << ImportNoteText();
  EXPECT_EQ(r.Ap[1].Ar, "TDS RAW Data");
  ASSERT_TRUE(import_mjk_auto(Data("detect/carlson.rw5"), r, true)) << ImportNoteText();
  EXPECT_EQ(r.Ap[1].Ar, "Carlson SurvCE");
  EXPECT_FALSE(import_mjk_auto(Data("detect/leica.gsi"), r, true));  // sightings without a station
  // False does not mean an empty record here: both sightings stay, and the first carries
  // kJkvNoStation in place of a station number.
  EXPECT_EQ(r.MpCount, 2);
  EXPECT_EQ(r.Mp[1].Ap, kJkvNoStation);
  EXPECT_EQ(ImportFailureText(), "A(z) leica.gsi fájlban nincs álláspont");
  EXPECT_FALSE(import_mjk_auto(Data("detect/leica.idx"), r, true));  // a station without observations
  EXPECT_EQ(r.ApCount, 1);
  EXPECT_EQ(ImportFailureText(), "A(z) leica.idx fájlban nincs mérés");
}

TEST_F(Dispatch, ExportByKind) {
  TJkv r;
  kvtest::Station(r, "100", "", 1.5, 38426);
  kvtest::Obs(r, 1, "101", "", true, 1.5).L = 10;
  r.Mp[1].Z = 90;
  const std::string base = kvtest::Scratch("kind");
  export_mjk_by_type(r, {1}, base, 1);
  export_mjk_by_type(r, {1}, base, 2);
  export_mjk_by_type(r, {1}, base, 3);
  // Kinds 1 to 3 are given the bare base name and add their own extension; kind 4 is given the
  // full name.
  export_mjk_by_type(r, {1}, base + ".kvjk", 4);
  export_mjk_by_type(r, {1}, base + "_nem", 9);  // an unknown kind writes nothing
  EXPECT_TRUE(std::filesystem::exists(base + ".mjk"));
  EXPECT_TRUE(std::filesystem::exists(base + ".job"));
  EXPECT_TRUE(IsSdr33File(base + ".sdr"));
  EXPECT_TRUE(IsKvjkFile(base + ".kvjk"));
  EXPECT_FALSE(std::filesystem::exists(base + "_nem"));
}
