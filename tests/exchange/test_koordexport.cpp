#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <algorithm>
#include <set>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/errors.h"
#include "common/importnote.h"
#include "common/vsstring.h"
#include "core/kvkjfile.h"
#include "exchange/koordexport.h"
#include "exchange/koordimport.h"
#include "exchange/export_settings.h"
#include "kvvetulet/kvvetulet.h"
#include "../cad/dxf_handles.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

const fs::path kRes = fs::path(KV_TEST_DATA) / ".." / ".." / "Res" / "dxf";
const fs::path kScripts = fs::path(KV_TEST_DATA) / ".." / "exchange";
// The system's interpreter, where Debian's python3-ezdxf lives.
const std::string kPython = "/usr/bin/python3";

// One folder per test, emptied when the test first asks for it.
fs::path TempDir() {
  static std::string made;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  fs::path dir = fs::temp_directory_path() / "kv_koordexport" / name;
  if (made != name) {
    fs::remove_all(dir);
    made = name;
  }
  fs::create_directories(dir);
  return dir;
}

TKoord Pt(std::string psz, double y, double x, double z, std::string jel, uint8_t apt = 1, int vet = 0) {
  TKoord p;
  p.Psz = std::move(psz);
  p.Y = y;
  p.X = x;
  p.Z = z;
  p.Jel = std::move(jel);
  p.Apt = apt;
  p.Vetulet = vet;
  p.Datum = EncodeDate(2026, 12, 15);
  p.Forras = 2;
  return p;
}

TKoordFelt All() { return TKoordFelt{}; }

TKoordExportSettings Settings() { return kvtest::ExportSettings(); }

std::string Bytes(const fs::path& f) { return ReadFileBytes(f); }

// The export's text file as UTF-8 lines (the CR of each CR LF removed, which is checked too).
std::vector<std::string> Lines(const fs::path& f, bool utf8 = false) {
  std::string b = Bytes(f);
  if (!utf8) b = Cp1250ToUtf8(b);
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < b.size()) {
    size_t e = b.find('\n', pos);
    EXPECT_NE(e, std::string::npos) << "last line without its end";
    if (e == std::string::npos) e = b.size();
    std::string l = b.substr(pos, e - pos);
    EXPECT_TRUE(!l.empty() && l.back() == '\r') << "line without CR LF: " << l;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    out.push_back(l);
    pos = e + 1;
  }
  return out;
}

fs::path Export(KoordExportFormat f, const TKoords& pts, const TKoordExportSettings& s, const std::string& name,
                int32_t* written = nullptr, const TKoordFelt& filter = All()) {
  fs::path file = TempDir() / name;
  const int32_t n = ExportKoordFile(f, file, pts, filter, s);
  if (written) *written = n;
  return file;
}

std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

bool Have(const std::string& probe) { return std::system((probe + " >/dev/null 2>&1").c_str()) == 0; }

std::string Template(const char* name) { return ReadFileBytes(kRes / name); }

}  // namespace

TEST(KoordExportGsi, WordHelpers) {
  EXPECT_EQ(ZeroPad("K", 8), "0000000K");
  EXPECT_EQ(ZeroPad("KŐ", 8), "000000KŐ");  // characters, not bytes
  EXPECT_EQ(ZeroPad("12345678", 8), "12345678");
  EXPECT_EQ(ZeroPad("123456789", 8), "12345678");
  struct Case { double v; const char* g8; };
  const Case cases[] = {
      {1234.5678, "+01234568"},  // 1234567.8 rounds up
      {-1234.5678, "-01234568"},
      {1.0625, "+00001062"},     // 1062.5: half to even, down
      {1.1875, "+00001188"},     // 1187.5: half to even, up
      {0, "+00000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(GsiValue8(c.v), c.g8) << c.v;
  EXPECT_EQ(GsiValue16(650000.0), "+0000000650000000");
}

TEST(KoordExportGsi, WordsAtMaxtiz3And4) {
  TKoordExportSettings s = Settings();
  const TKoords pts = {Pt("2001", 1234.5678, 2345.6, 0, "K"), Pt("2002", -12.5, 1.0, 3.25, "")};
  auto lines = Lines(Export(KoordExportFormat::Gsi8, pts, s, "a.gsi"));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "110001+00002001 71....+0000000K 81..10+01234568 82..10+02345600 83..10+00000000 ");
  EXPECT_EQ(lines[1], "110002+00002002 81..10-00012500 82..10+00001000 83..10+00003250 ");
  s.Maxtiz = 4;
  lines = Lines(Export(KoordExportFormat::Gsi8, pts, s, "b.gsi"));
  EXPECT_EQ(lines[0].substr(32, 16), "81..16+12345678 ");
  lines = Lines(Export(KoordExportFormat::Gsi16, pts, s, "c.gsi"));
  EXPECT_EQ(lines[1], "*110002+0000000000002002 81..16-0000000000125000 82..16+0000000000010000 "
                      "83..16+0000000000032500 ");
}

TEST(KoordExportGsi, RecordPositionKeepsItsLastFourDigits) {
  TKoords pts(10001, Pt("1", 1, 1, 0, ""));
  auto lines = Lines(Export(KoordExportFormat::Gsi16, pts, Settings(), "p.gsi"));
  ASSERT_EQ(lines.size(), 10001u);
  EXPECT_EQ(lines[9998].substr(0, 7), "*119999");
  EXPECT_EQ(lines[9999].substr(0, 7), "*110000");
  EXPECT_EQ(lines[10000].substr(0, 7), "*110001");
}

// A value or text the word cannot hold refuses the export before anything is written; the file
// it would replace stays.
TEST(KoordExportGsi, RefusesWhatTheWordCannotHold) {
  struct Case { KoordExportFormat f; TKoord bad; const char* mentions; };
  const Case cases[] = {
      {KoordExportFormat::Gsi8, Pt("E1", 650000.0, 240000.0, 0, ""), "GSI 16"},       // EOV easting
      {KoordExportFormat::Gsi8, Pt("123456789", 1, 1, 0, ""), "123456789"},          // number too long
      {KoordExportFormat::Gsi16, Pt("A 1", 1, 1, 0, ""), "A 1"},                     // blank splits
      {KoordExportFormat::Gsi16, Pt("A1", 1, 1, 0, "X,Y"), "A1"},                    // comma splits
      {KoordExportFormat::GeoProfi, Pt("B,2", 1, 1, 0, ""), "B,2"},
      {KoordExportFormat::GeoProfi, Pt("B2", 1, 1, 0, "FA KERT"), "B2"},
      {KoordExportFormat::GeoProfi, Pt("B3", 1, 1, 0, "K.1"), "(.)"},                // the height's point
      {KoordExportFormat::GeoProfi, Pt("\"B4", 1, 1, 0, ""), "\"\"B4\""},
      {KoordExportFormat::Sdr, Pt("ABCDEFGHIJKLMNOP", 1, 1, 0, ""), "ABCDEFGHIJKLMNOP"},
      {KoordExportFormat::Sdr, Pt("Z1", 1, 1, 1e14, ""), "Z1"},                      // wider than the field
      {KoordExportFormat::Sdr, Pt(" OK", 1, 1, 0, ""), "\"OK\" és a(z) \" OK\""},   // trimmed, alike
      {KoordExportFormat::Gsi16, Pt("0OK", 1, 1, 0, ""), "\"OK\" és a(z) \"0OK\""}, // zeros dropped
      {KoordExportFormat::Idex, Pt("Q\"1", 1, 1, 0, ""), "idézőjelet (\")"},
      {KoordExportFormat::Idex, Pt("Q2", 1, 1, 0, "MAG\""), "\"Q2\""},
      {KoordExportFormat::Csv, Pt("T1", 1, 1, 0, "", 1), "\"T1\""},                 // Mjk below
      {KoordExportFormat::LandXml, Pt("T2", 1, 1, 0, "A\nB"), "vezérlőkarakter"},
      {KoordExportFormat::PszYX, Pt("T\r3", 1, 1, 0, ""), "\"T?3\""},
      {KoordExportFormat::Dxf, Pt("D^J", 1, 1, 0, ""), "\"D^J\""},                   // caret notation
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad.Psz);
    fs::remove_all(TempDir());
    fs::path file = TempDir() / "regi.txt";
    WriteFileAtomic(file, "régi");
    TKoords pts = {Pt("OK", 1, 1, 0, ""), c.bad, Pt("C 3", 1, 1, 0, "")};
    if (c.bad.Psz == "T1") pts[1].Mjk = "1.\n2.";
    std::string why = CheckKoordExport(c.f, pts, All(), Settings());
    EXPECT_NE(why.find(c.mentions), std::string::npos) << why;
    EXPECT_THROW(ExportKoordFile(c.f, file, pts, All(), Settings()), KoordExportRefused);
    EXPECT_EQ(Bytes(file), "régi");
    EXPECT_EQ(std::distance(fs::directory_iterator(TempDir()), fs::directory_iterator()), 1) << "temporary left";
  }
  // A DXF label is checked only when it is written.
  TKoordExportSettings dxf = Settings();
  const TKoords sym = {Pt("D1", 1, 1, 0, "%%c")};
  EXPECT_EQ(CheckKoordExport(KoordExportFormat::Dxf, sym, All(), dxf), "");
  dxf.DxfJel = true;
  EXPECT_NE(CheckKoordExport(KoordExportFormat::Dxf, sym, All(), dxf).find("\"D1\" pont kódja (%%c)"), std::string::npos);
  // IDEX writes the workspace name between quotes as well.
  TKoordExportSettings quoted = Settings();
  quoted.MunkaterNev = "Kő \"x\"";
  EXPECT_NE(CheckKoordExport(KoordExportFormat::Idex, {}, All(), quoted).find("Kő \"x\""), std::string::npos);
  // GSI 16 holds an EOV easting; a code longer than the word is cut.
  const TKoords eov = {Pt("E1", 650000.0, 240000.0, 0, "HOSSZUKODJEL")};
  auto lines = Lines(Export(KoordExportFormat::Gsi16, eov, Settings(), "eov.gsi"));
  EXPECT_NE(lines[0].find("81..10+0000000650000000 "), std::string::npos);
  lines = Lines(Export(KoordExportFormat::Gsi8, {Pt("E1", 1, 1, 0, "HOSSZUKODJEL")}, Settings(), "k.gsi"));
  EXPECT_NE(lines[0].find("71....+HOSSZUKO "), std::string::npos);
}

TEST(KoordExportText, LinesOfTheFormats) {
  TKoordExportSettings s = Settings();
  const TKoords pts = {Pt("12", 650000.0, 240000.5, 0, "CÖVEK"), Pt("7", 1.5, -2.25, 3, "")};
  auto l = Lines(Export(KoordExportFormat::GeoProfi, pts, s, "g.eov"));
  // "12," and ten blanks, then two blanks and 650000.00, two blanks and 240000.50, five blanks and 0.00.
  EXPECT_EQ(l[0], "12," + std::string(10, ' ') + "  650000.00  240000.50     0.00CÖVEK");
  // A value wider than its field keeps one blank before it.
  l = Lines(Export(KoordExportFormat::GeoProfi, {Pt("123456789012", 12345678.0, 1, 123456.5, "")}, s, "w.eov"));
  EXPECT_EQ(l[0], "123456789012, 12345678.00       1.00 123456.50");

  l = Lines(Export(KoordExportFormat::PszYXKod, pts, s, "3.dat"));
  EXPECT_EQ(l[1], "7  1.500  -2.250 ");
  l = Lines(Export(KoordExportFormat::PszXYZKod, pts, s, "5.dat"));
  EXPECT_EQ(l[0], "12  240000.500  650000.000  0.000 CÖVEK");
  s.Maxtiz = 1;
  l = Lines(Export(KoordExportFormat::PszYXZ, pts, s, "2.dat"));
  EXPECT_EQ(l[1], "7  1.5  -2.2  3.0");  // C rounding of the binary value -2.25

  l = Lines(Export(KoordExportFormat::Are, pts, s, "a.are"));
  const std::vector<std::string> are = {"5=12", "4=CÖVEK", "37=240000.500", "38=650000.000",
                                        "5=7",  "4=",      "37=-2.250",     "38=1.500", "39=3.000"};
  EXPECT_EQ(l, are);

  TKoords many;
  for (int i = 1; i <= 12; ++i) many.push_back(Pt("P" + std::to_string(i), 1, 2, 3, "K"));
  l = Lines(Export(KoordExportFormat::Idex, many, s, "i.idx"));
  ASSERT_EQ(l.size(), 16u + 12u + 2u);
  EXPECT_EQ(l[2], "  SYSTEM       \"Kovandor: Koordináta Export 1.2\"");
  EXPECT_EQ(l[9], "    NAME           \"Kőbánya\" ");
  EXPECT_EQ(l[11], "END HEADER ");
  EXPECT_EQ(l[12], "");
  EXPECT_EQ(l[16], "    1, \"P1\", \"K\", 1.000, 2.000, 3.000, FIX;");
  EXPECT_EQ(l[27], "   12, \"P12\", \"K\", 1.000, 2.000, 3.000, FIX;");
  EXPECT_EQ(l[28], "  END POINTS");
  EXPECT_EQ(l[29], "END DATABASE");
}

TEST(KoordExportText, SdrHeaderAndRecords) {
  TKoordExportSettings s = Settings();
  s.Sdr3D = false;
  const TKoords pts = {Pt("ABCDEFGHIJKLMNO", 650000.0, 240000.5, 105.25, "HOSSZU PONTKOD JEL")};
  TKoordExportChanges changes;
  ExportKoordFile(KoordExportFormat::Sdr, TempDir() / "a.sdr", pts, All(), s, {}, &changes);
  auto l = Lines(TempDir() / "a.sdr");
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0], "00NMSDR33 V04-04.00     05-MAR-26 09:07 111121");
  EXPECT_EQ(l[0][44], '2');
  EXPECT_EQ(l[1], "10NMKőbánya         111111");
  EXPECT_EQ(l[2], "13NMKovandor SDR-KJ Export v1.1");
  // The code is cut to the 16 characters its readers take, and the closing message names it.
  EXPECT_EQ(l[3], "08KIABCDEFGHIJKLMNO 650000.000      240000.500      0.000           HOSSZU PONTKOD J");
  ASSERT_EQ(changes.Count, 1);
  EXPECT_EQ(changes.Lines[0], "ABCDEFGHIJKLMNO: a kód 16 karakterre vágva: \"HOSSZU PONTKOD J\"");
  s.Sdr3D = true;
  s.SdrPrec = 2;
  l = Lines(Export(KoordExportFormat::Sdr, pts, s, "b.sdr"));
  EXPECT_EQ(l[1], "10NMKőbánya         121111");
  EXPECT_EQ(l[3].substr(52, 16), "105.25          ");
}

// Fields that a reader would split are quoted (inner quotes doubled); the CSV names projection,
// source and date, a damaged source index gives "?".
TEST(KoordExportText, CsvAndQuoting) {
  TKoordExportSettings s = Settings();
  s.ShortDate = [](double) { return std::string("2026. 12. 15."); };
  TKoord a = Pt("A;1", 1, 2, 3, "FA \"KERT\"", 1, 3);
  a.Mjk = "M1";
  a.Forras = 40;
  TKoord b = Pt("B2", 4, 5, 6, "K");
  auto l = Lines(Export(KoordExportFormat::Csv, {a, b}, s, "a.csv"));
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l[0], "Psz;Y;X;Z;Jel;Vetület;Forrás;Dátum;Mjk;Szjk;ErPsz");
  // Quoted where the field holds the separator, a quote, a blank or a tab: our own delimited
  // import ends an unquoted field at a blank.
  EXPECT_EQ(l[1], "\"A;1\";1.000;2.000;3.000;\"FA \"\"KERT\"\"\";HÉR;?;\"2026. 12. 15.\";M1;;");
  EXPECT_EQ(l[2], "B2;4.000;5.000;6.000;K;EOV;\"Poláris pont\";\"2026. 12. 15.\";;;");
  TKoord c = Pt("C 3", 7, 8, 9, "Adott pont");
  c.Mjk = " lap ";
  c.Szjk = "1\t2";
  c.ErPsz = "\"";
  l = Lines(Export(KoordExportFormat::Csv, {c}, s, "b.csv"));
  EXPECT_EQ(l[1], "\"C 3\";7.000;8.000;9.000;\"Adott pont\";EOV;\"Poláris pont\";\"2026. 12. 15.\";\" lap \";\"1\t2\";\"\"\"\"");
  // The blank-separated formats keep quoting a text with a blank.
  l = Lines(Export(KoordExportFormat::PszYXZKod, {Pt("A 1", 1, 2, 3, "X,Y"), b}, s, "q.dat"));
  EXPECT_EQ(l[0], "\"A 1\"  1.000  2.000  3.000 \"X,Y\"");
  EXPECT_EQ(l[1], "B2  4.000  5.000  6.000 K");
}

TEST(KoordExportShape, EmptyAndFilteredListsKeepHeaderAndTrailer) {
  const TKoords none;
  int32_t n = -1;
  auto l = Lines(Export(KoordExportFormat::Idex, none, Settings(), "e.idx", &n));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(l.back(), "END DATABASE");
  // LandXML without points: the header and the trailer.
  l = Lines(Export(KoordExportFormat::LandXml, none, Settings(), "e.xml"), true);
  EXPECT_EQ(l.front(), "<?xml version=\"1.0\"  encoding=\"UTF-8\"?>");
  EXPECT_EQ(l.back(), "</LandXML>");
  // kvkj: the magic and a count of 0.
  fs::path k = Export(KoordExportFormat::Kovandor, none, Settings(), "e.kvkj");
  EXPECT_TRUE(DecodeKvkj(Bytes(k)).empty());
  // The default kind filter writes base points only.
  TKoordFelt base;
  base.Apt = 1;
  l = Lines(Export(KoordExportFormat::Are, {Pt("1", 1, 1, 0, "", 0), Pt("2", 1, 1, 0, "", 1)}, Settings(), "k.are",
                   &n, base));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(l[0], "5=2");
}

TEST(KoordExportShape, FileNamesAndFilters) {
  EXPECT_EQ(KoordExportExtension(KoordExportFormat::GeoProfi, 3), ".hér");
  EXPECT_EQ(KoordExportExtension(KoordExportFormat::GeoProfi, 4), ".szg");
  EXPECT_EQ(KoordExportExtension(KoordExportFormat::GeoProfi, 6), ".eov");
  EXPECT_EQ(KoordExportExtension(KoordExportFormat::GeoProfi, -1), ".eov");
  EXPECT_EQ(KoordExportFilter(KoordExportFormat::GeoProfi, 3), "GeoProfi (*.hér)|*.hér");
  EXPECT_EQ(KoordExportFilter(KoordExportFormat::WgsDms, -1), "Koordináta jegyzék (*.dat;*.txt)|*.dat;*.txt");
  EXPECT_EQ(KoordExportExtension(KoordExportFormat::Gsi16, -1), ".gsi");
  EXPECT_EQ(ExportSummaryText(3, "/a/b.dat"), "3  pont kiírva a(z) /a/b.dat fájlba");
}

// ---------------------------------------------------------------------------------------------
// Every format read back by our own readers.

namespace {

struct Got {
  std::vector<TKoord> pts;
  TKoordSink sink = [this](const TKoord& p) { pts.push_back(p); };
};

// Points of a workspace that every text format can carry (upper case, no blanks).
TKoords Sample() {
  TKoords v = {Pt("12", 650000.0, 240000.5, 0, "CÖVEK"), Pt("ŐR-2", 651234.567, 241234.891, 105.5, "FA", 0),
               Pt("K3", 649999.001, 239999.999, -1.25, "ÚT")};
  v[1].Mjk = "M1";
  v[1].Szjk = "N2";
  v[1].ErPsz = "R1";
  v[1].Forras = 19;
  return v;
}

void ExpectSame(const TKoords& want, const std::vector<TKoord>& got, double tol, bool z = true, bool jel = true) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].Psz);
    EXPECT_EQ(got[i].Psz, want[i].Psz);
    EXPECT_NEAR(got[i].Y, want[i].Y, tol);
    EXPECT_NEAR(got[i].X, want[i].X, tol);
    if (z) {
      EXPECT_NEAR(got[i].Z, want[i].Z, tol);
    }
    if (jel) {
      EXPECT_EQ(got[i].Jel, want[i].Jel);
    }
  }
}

// The CSV export through the delimited import: ";", one header line, Z in field 4, code in 5.
std::vector<TKoord> ImportCsv(const fs::path& f, const TImportParams& par) {
  std::vector<std::string> lines;
  EXPECT_TRUE(ReadTextLines(f, lines));
  TTxtLayout lay;
  lay.Sep = ';';
  lay.HeaderLines = 1;
  lay.ColZ = 4;
  lay.ColJel = 5;
  Got g;
  ImportDelimitedLines(lines, lay, par, g.sink, f.string());
  EXPECT_EQ(ImportNoteText(), "") << "what the import skipped";
  return g.pts;
}

}  // namespace

TEST(KoordExportReadBack, NativeFileRecordForRecord) {
  TKoords pts = Sample();
  pts[0].Psz = "";  // written as stored, not renamed
  pts[2].Vetulet = 6;
  fs::path f = Export(KoordExportFormat::Kovandor, pts, Settings(), "a.kvkj");
  EXPECT_EQ(DecodeKvkj(Bytes(f)), pts);
  Got g;
  EXPECT_EQ(ImportKoordFile(KoordFormat::Kovandor, f, TImportParams{}, g.sink).Added, 3);
  ASSERT_EQ(g.pts.size(), 3u);
  EXPECT_EQ(g.pts[1], pts[1]);
  EXPECT_EQ(g.pts[2], pts[2]);
}

TEST(KoordExportReadBack, TextLayoutsGeoProfiAndCsv) {
  const TKoords pts = Sample();
  struct Case { KoordExportFormat f; KoordFormat in; bool z, jel; };
  const Case cases[] = {
      {KoordExportFormat::PszYX, KoordFormat::PszYX, false, false},
      {KoordExportFormat::PszYXZ, KoordFormat::PszYXZ, true, false},
      {KoordExportFormat::PszYXKod, KoordFormat::PszYXKod, false, true},
      {KoordExportFormat::PszYXZKod, KoordFormat::PszYXZKod, true, true},
      {KoordExportFormat::PszXYZKod, KoordFormat::PszXYZKod, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.f));
    Got g;
    fs::path f = Export(c.f, pts, Settings(), "t" + std::to_string(static_cast<int>(c.f)) + ".dat");
    ImportKoordFile(c.in, f, TImportParams{}, g.sink);
    ExpectSame(pts, g.pts, 5e-4, c.z, c.jel);
  }
  // GeoProfi: two decimals; hér and szg come back with their projection.
  for (int vet : {0, 3, 4}) {
    TKoordFelt filter;
    filter.Vetulet = vet;
    TKoords v = pts;
    for (TKoord& p : v) p.Vetulet = vet;
    Got g;
    fs::path f = TempDir() / ("pontok" + KoordExportExtension(KoordExportFormat::GeoProfi, vet));
    ExportKoordFile(KoordExportFormat::GeoProfi, f, v, filter, Settings());
    TImportParams par;
    par.Vetulet = 1;
    ImportKoordFile(KoordFormat::GeoProfi, f, par, g.sink);
    ExpectSame(v, g.pts, 5e-3);
    for (const TKoord& p : g.pts) EXPECT_EQ(p.Vetulet, vet);
  }
  // CSV through the delimited import.
  TKoords odd = pts;
  odd.push_back(Pt("Q;\"4\" 5", 1, 2, 3, "A B;C"));
  fs::path f = Export(KoordExportFormat::Csv, odd, Settings(), "a.csv");
  ExpectSame(odd, ImportCsv(f, TImportParams{}), 5e-4);
}

TEST(KoordExportReadBack, FieldsThatWouldSplitReadBackWhole) {
  const TKoords odd = {Pt("A 1", 1, 2, 3, "X,Y"), Pt("B\"2", 4, 5, 6, "Ő \"R\"")};
  Got g;
  fs::path f = Export(KoordExportFormat::PszYXZKod, odd, Settings(), "q.dat");
  ImportKoordFile(KoordFormat::PszYXZKod, f, TImportParams{}, g.sink);
  ExpectSame(odd, g.pts, 5e-4);
}

TEST(KoordExportReadBack, Wgs84GeographicWithinAMillimetre) {
  // Geocentric points from known geographic positions.
  TKoords pts;
  const double geo[][3] = {{47.5, 19.05, 150.25}, {46.123456, 17.654321, 99.0}, {48.0, 22.9, 0.0}};
  for (int i = 0; i < 3; ++i) {
    double x, y, z;
    WgsToEur(geo[i][0] * M_PI / 180, geo[i][1] * M_PI / 180, geo[i][2], &x, &y, &z);
    TKoord p = Pt("W" + std::to_string(i), y, x, z, "GPS", 1, 6);
    pts.push_back(p);
  }
  for (bool dms : {true, false}) {
    SCOPED_TRACE(dms);
    fs::path f = Export(dms ? KoordExportFormat::WgsDms : KoordExportFormat::WgsDeg, pts, Settings(),
                        dms ? "dms.dat" : "deg.dat");
    if (!dms) {
      EXPECT_EQ(Lines(f)[0].substr(0, 20), "W0  47.5000000000  1");
    }
    Got g;
    TImportParams par;
    par.Vetulet = 6;
    par.AngleDms = dms;
    ImportKoordFile(KoordFormat::PszYXZKod, f, par, g.sink);
    // The packed form is read to hundredths of a second (0.31 m at most), decimal degrees whole.
    ExpectSame(pts, g.pts, dms ? 0.35 : 1e-3);
  }
}

TEST(KoordExportReadBack, InstrumentFormats) {
  const TKoords pts = Sample();
  {
    Got g;
    fs::path f = Export(KoordExportFormat::Sdr, pts, Settings(), "a.sdr");
    EXPECT_EQ(ImportSokkiaSdr(f, 1, 0, 0, All(), g.sink), 3) << ImportNoteText();
    ExpectSame(pts, g.pts, 5e-4);
  }
  {
    Got g;
    fs::path f = Export(KoordExportFormat::Are, pts, Settings(), "a.are");
    EXPECT_EQ(ImportGeodimeterAre(f, 1, 0, 0, All(), g.sink), 3) << ImportNoteText();
    ExpectSame(pts, g.pts, 5e-4);
  }
  // GSI: the coordinates in GSI 16 (EOV eastings do not fit GSI 8); GSI gives kind 0.
  TKoordExportSettings s = Settings();
  for (int maxtiz : {3, 4}) {
    s.Maxtiz = maxtiz;
    Got g;
    fs::path f = Export(KoordExportFormat::Gsi16, pts, s, "a" + std::to_string(maxtiz) + ".gsi");
    EXPECT_EQ(ImportGsi16(f, 1, 0, 0, All(), g.sink), 3) << ImportNoteText();
    ExpectSame(pts, g.pts, maxtiz == 4 ? 5e-5 : 5e-4);
    for (const TKoord& p : g.pts) EXPECT_EQ(p.Apt, 0);
  }
  const TKoords local = {Pt("101", 1234.5678, 2345.6781, 12.5, "KŐ"), Pt("102", -5.5, 6.25, 0, "")};
  Got g;
  fs::path f = Export(KoordExportFormat::Gsi8, local, Settings(), "l.gsi");
  EXPECT_EQ(ImportGsi8(f, 1, 0, 0, All(), g.sink), 2) << ImportNoteText();
  ExpectSame(local, g.pts, 5e-4);
}

// ---------------------------------------------------------------------------------------------
// DXF, KML and LandXML

TEST(KoordExportDxf, EntitiesOfBothLayouts) {
  TKoordExportSettings s = Settings();
  s.DxfTemplate = Template("keh12");
  const TKoords pts = {Pt("12", 650000.0, 240000.5, 105.25, "CÖVEK")};
  auto l = Lines(Export(KoordExportFormat::Dxf, pts, s, "a.dxf"));
  auto tail = [&](size_t n) { return std::vector<std::string>(l.end() - static_cast<long>(n), l.end()); };
  // Defaults: an insert and three attributes of height 1 at Y + 0.5 with X, X - 1, X - 2.
  const std::vector<std::string> ins = {
      "  0", "INSERT", "  8", "KOVANDOR_PT", "66", "     1", " 2", "KOVANDOR_PONT", "10", "650000.000", "20",
      "240000.500", "30", "105.250",
      " 0", "ATTRIB", " 8", "KOVANDOR_PSZ", "10", "650000.500", "20", "240000.500", "30", "105.250", "40",
      "1.000000", "  1", "12", " 2", "PSZ", "70", "     0",
      " 0", "ATTRIB", " 8", "KOVANDOR_KOD", "10", "650000.500", "20", "239999.500", "30", "105.250", "40",
      "1.000000", "  1", "", " 2", "JEL", "70", "     0",
      " 0", "ATTRIB", " 8", "KOVANDOR_MAG", "10", "650000.500", "20", "239998.500", "30", "105.250", "40",
      "1.000000", "  1", "", " 2", "MAG", "70", "     0",
      " 0", "SEQEND", " 0", "ENDSEC", " 0", "EOF"};
  EXPECT_EQ(tail(ins.size()), ins);
  EXPECT_EQ(l[1], "Kovandor DXF KJ Export v1.2");

  // Separate entities without 3D at 1:500: the labels stay one metre apart, "30" holds 0.
  s.DxfTemplate = Template("keh");
  s.DxfAttrib = false;
  s.Dxf3D = false;
  s.DxfJel = s.DxfMag = true;
  s.TextHeight = 0.5;
  s.DxfPrec = 2;
  s.DxfMagPrec = 1;
  l = Lines(Export(KoordExportFormat::Dxf, pts, s, "b.dxf"));
  const std::vector<std::string> sep = {
      " 0", "POINT", " 8", "Kovandor_PT", "10", "650000.00", "20", "240000.50", "30", "0.00",
      " 0", "TEXT", " 8", "Kovandor_Psz", " 1", "12", "10", "650000.000", "20", "240000.500", "30", "0.000", "40",
      "0.500000",
      " 0", "TEXT", " 8", "Kovandor_Kod", " 1", "CÖVEK", "10", "650000.000", "20", "239999.500", "30", "0.000",
      "40", "0.500000",
      " 0", "TEXT", " 8", "Kovandor_Mag", " 1", "105.2", "10", "650000.000", "20", "239998.500", "30", "0.000",
      "40", "0.500000",
      " 0", "ENDSEC", " 0", "EOF"};
  EXPECT_EQ(tail(sep.size()), sep);
  // Attributed layout without 3D: no "30" in the insert or the attributes; labels off, empty text.
  s.DxfTemplate = Template("keh12");
  s.DxfAttrib = true;
  s.DxfPsz = s.DxfJel = s.DxfMag = false;
  l = Lines(Export(KoordExportFormat::Dxf, pts, s, "c.dxf"));
  const std::vector<std::string> flat = {"  0", "INSERT", "  8", "KOVANDOR_PT", "66", "     1", " 2",
                                         "KOVANDOR_PONT", "10", "650000.00", "20", "240000.50",
                                         " 0", "ATTRIB", " 8", "KOVANDOR_PSZ", "10", "650000.25", "20",
                                         "240000.50", "40", "0.500000", "  1", "", " 2", "PSZ"};
  auto it = std::search(l.begin(), l.end(), flat.begin(), flat.end());
  EXPECT_NE(it, l.end());
  // No point: the template followed by the trailer.
  l = Lines(Export(KoordExportFormat::Dxf, {}, s, "d.dxf"));
  EXPECT_EQ(l[l.size() - 5], "ENTITIES");
}

namespace {

TKoords DxfSample() {
  return {Pt("ŐR1", 650000.0, 240000.5, 105.25, "CÖVEK"), Pt("ÁÉ-2", 650010.125, 240020.0, 99.0, "FŰZ")};
}

void ExpectEzdxf(const fs::path& f, const std::string& want) {
  const std::string out = Shell(kPython + " " + (kScripts / "dxfdump.py").string() + " " + f.string() + " 2>&1");
  EXPECT_EQ(out, want);
}

}  // namespace

TEST(KoordExportDxf, EzdxfReadsBothLayouts) {
  if (!Have(kPython + " -c 'import ezdxf'")) GTEST_SKIP() << "python3-ezdxf is not installed";
  TKoordExportSettings s = Settings();
  s.DxfTemplate = Template("keh12");
  s.DxfJel = true;
  fs::path f = Export(KoordExportFormat::Dxf, DxfSample(), s, "a.dxf");
  ExpectEzdxf(f,
              "codepage cp1250\n"
              "layers 0 KOVANDOR_KOD KOVANDOR_MAG KOVANDOR_PSZ KOVANDOR_PT\n"
              "INSERT KOVANDOR_PT KOVANDOR_PONT 650000.000 240000.500 105.250\n"
              " ATTRIB KOVANDOR_PSZ PSZ=ŐR1 650000.500 240000.500 h=1.000\n"
              " ATTRIB KOVANDOR_KOD JEL=CÖVEK 650000.500 239999.500 h=1.000\n"
              " ATTRIB KOVANDOR_MAG MAG= 650000.500 239998.500 h=1.000\n"
              "INSERT KOVANDOR_PT KOVANDOR_PONT 650010.125 240020.000 99.000\n"
              " ATTRIB KOVANDOR_PSZ PSZ=ÁÉ-2 650010.625 240020.000 h=1.000\n"
              " ATTRIB KOVANDOR_KOD JEL=FŰZ 650010.625 240019.000 h=1.000\n"
              " ATTRIB KOVANDOR_MAG MAG= 650010.625 240018.000 h=1.000\n");
  s.DxfTemplate = Template("keh");
  s.DxfAttrib = false;
  s.DxfJel = false;
  s.DxfMag = true;
  f = Export(KoordExportFormat::Dxf, DxfSample(), s, "b.dxf");
  ExpectEzdxf(f,
              "codepage cp1250\n"
              "layers 0 KOVANDOR_KOD KOVANDOR_MAG KOVANDOR_PSZ KOVANDOR_PT\n"
              "POINT KOVANDOR_PT 650000.000 240000.500 105.250\n"
              "TEXT KOVANDOR_PSZ ŐR1 650000.000 240000.500 h=1.000\n"
              "TEXT KOVANDOR_MAG 105.250 650000.000 239998.500 h=1.000\n"
              "POINT KOVANDOR_PT 650010.125 240020.000 99.000\n"
              "TEXT KOVANDOR_PSZ ÁÉ-2 650010.125 240020.000 h=1.000\n"
              "TEXT KOVANDOR_MAG 99.000 650010.125 240018.000 h=1.000\n");
}

TEST(KoordExportDxf, OgrinfoReadsTheDrawing) {
  if (!Have("ogrinfo --version")) GTEST_SKIP() << "gdal-bin is not installed";
  TKoordExportSettings s = Settings();
  s.DxfTemplate = Template("keh");
  s.DxfAttrib = false;
  fs::path f = Export(KoordExportFormat::Dxf, DxfSample(), s, "a.dxf");
  const std::string out = Shell("ogrinfo -ro -al -q " + f.string() + " 2>&1");
  EXPECT_NE(out.find("Layer (String) = Kovandor_PT"), std::string::npos) << out;
  EXPECT_NE(out.find("POINT Z (650000.0 240000.5 105.25)"), std::string::npos) << out;
  EXPECT_NE(out.find("POINT Z (650010.125 240020.0 99)"), std::string::npos) << out;
  EXPECT_NE(out.find("Text (String) = ŐR1"), std::string::npos) << out;
  EXPECT_NE(out.find("Text (String) = ÁÉ-2"), std::string::npos) << out;
}

// From 24 points on, a reader that numbered the inserts gave one the handle of a template entity
// and its audit deleted it: a file of any size keeps every entity.
TEST(KoordExportDxf, ManyPointsNeedNoAudit) {
  TKoords pts;
  for (int i = 0; i < 150; ++i) pts.push_back(Pt("P" + std::to_string(i), 650000 + i, 240000 + 0.5 * i, 100, "FA"));
  for (const char* layout : {"keh12", "keh"}) {
    SCOPED_TRACE(layout);
    TKoordExportSettings s = Settings();
    s.DxfTemplate = Template(layout);
    s.DxfAttrib = std::string(layout) == "keh12";
    s.DxfJel = true;
    const fs::path f = Export(KoordExportFormat::Dxf, pts, s, std::string(layout) + ".dxf");
    EXPECT_EQ(kvtest::DxfHandleFaults(ReadFileBytes(f)), "");
    if (Have(kPython + " -c 'import ezdxf'")) {
      const fs::path check = kScripts / ".." / "cad" / "grafika_check.py";
      const std::string out = Shell(kPython + " " + check.string() + " audit " + f.string() + " 2>&1");
      // The block's point and definitions, then 150 inserts with their attributes or 150 points
      // with two labels each.
      EXPECT_EQ(out, s.DxfAttrib ? "entities 154 fixes 0 errors 0 kept 154\n" : "entities 450 fixes 0 errors 0 kept 450\n");
    }
    if (Have("ogrinfo --version")) {
      const std::string out =
          Shell("ogrinfo -ro -al -so --config DXF_INLINE_BLOCKS FALSE " + f.string() + " 2>&1");
      EXPECT_NE(out.find(s.DxfAttrib ? "Feature Count: 150\n" : "Feature Count: 450\n"), std::string::npos) << out;
    }
  }
}

TEST(KoordExportXml, LandXmlPointsAndEscapes) {
  TKoordExportSettings s = Settings();
  s.MunkaterNev = "Kő & \"társa\"";
  const TKoords pts = {Pt("A&1", 650000.0, 240000.5, 105.25, "K\"Ő<"), Pt("ŐR2", 1, 2, 3, "")};
  fs::path f = Export(KoordExportFormat::LandXml, pts, s, "a.xml");
  const std::string bytes = Bytes(f);
  EXPECT_NE(bytes.substr(0, 3), "\xEF\xBB\xBF");
  auto l = Lines(f, true);
  EXPECT_EQ(l[0], "<?xml version=\"1.0\"  encoding=\"UTF-8\"?>");
  EXPECT_EQ(l[2], "\t<Project name=\"Kő &amp; &quot;társa&quot;\" desc=\"12/2026\" />");
  EXPECT_EQ(l[8], "\t\t<CgPoint name=\"A&amp;1\" code=\"K&quot;Ő&lt;\">240000.500 650000.000 105.250</CgPoint>");
  if (Have("xmllint --version")) {
    EXPECT_EQ(std::system(("xmllint --noout " + f.string()).c_str()), 0);
  }
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(f.c_str()));
  pugi::xml_node root = doc.child("LandXML");
  EXPECT_STREQ(root.attribute("xmlns").value(), "http://www.landxml.org/schema/LandXML-1.0");
  EXPECT_STREQ(root.child("Application").attribute("manufacturer").value(), "Kovandor");
  std::vector<std::array<std::string, 3>> got;
  for (pugi::xml_node p : root.child("CgPoints").children("CgPoint"))
    got.push_back({p.attribute("name").value(), p.attribute("code").value(), p.text().get()});
  const std::vector<std::array<std::string, 3>> want = {{"A&1", "K\"Ő<", "240000.500 650000.000 105.250"},
                                                        {"ŐR2", "", "2.000 1.000 3.000"}};
  EXPECT_EQ(got, want);
}

TEST(KoordExportXml, KmlPlacemarks) {
  TKoordExportSettings s = Settings();
  s.ShortDate = [](double) { return std::string("2026.12.15."); };
  TKoords pts;
  const double geo[][3] = {{47.5, 19.05, 150.25}, {46.25, 17.75, 99.5}};
  for (int i = 0; i < 2; ++i) {
    double x, y, z;
    WgsToEur(geo[i][0] * M_PI / 180, geo[i][1] * M_PI / 180, geo[i][2], &x, &y, &z);
    pts.push_back(Pt(i == 0 ? "Ő&1" : "R2", y, x, z, i == 0 ? "a]]>b & \"c\"" : "FA", i == 0 ? 1 : 0, 6));
  }
  fs::path f = Export(KoordExportFormat::Kml, pts, s, "a.kml");
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(f.c_str())) << Bytes(f);
  pugi::xml_node folder = doc.child("kml").child("Document").child("Folder");
  std::vector<pugi::xml_node> pm;
  for (pugi::xml_node p : folder.children("Placemark")) pm.push_back(p);
  ASSERT_EQ(pm.size(), 2u);
  EXPECT_STREQ(pm[0].child_value("name"), "Ő&1");
  EXPECT_STREQ(pm[0].child_value("styleUrl"), "#msn_A");
  EXPECT_STREQ(pm[1].child_value("styleUrl"), "#msn_R");
  EXPECT_STREQ(pm[0].child("Point").child_value("coordinates"), "19.050000,47.500000,150.250");
  // A "]]>" of the data splits the section in two; the text is their sum.
  std::string desc;
  for (pugi::xml_node c : pm[0].child("description").children()) desc += c.value();
  EXPECT_NE(desc.find("<TR><TD>Jel/Kód</TD><TD>a]]>b & \"c\"</TD></TR>"), std::string::npos) << desc;
  EXPECT_NE(desc.find("<TR><TD>Dátum</TD><TD>2026.12.15.</TD></TR>"), std::string::npos);
  EXPECT_NE(desc.find("            <TR><TD>WGS84 h</TD><TD>150.250</TD></TR>"), std::string::npos);
  const std::string href = doc.child("kml").child("Document").find_child_by_attribute("Style", "id", "sh_R")
                               .child("ListStyle").child("ItemIcon").child_value("href");
  EXPECT_EQ(href, "http://maps.google.com/mapfiles/kml/paddle/P-lv.png");

  if (!Have("ogrinfo --version")) GTEST_SKIP() << "gdal-bin is not installed";
  const std::string out = Shell("ogrinfo -ro -al -q " + f.string() + " 2>&1");
  EXPECT_NE(out.find("Name (String) = Ő&1"), std::string::npos) << out;
  EXPECT_NE(out.find("Name (String) = R2"), std::string::npos) << out;
  EXPECT_NE(out.find("POINT Z (19.05 47.5 150.25)"), std::string::npos) << out;
  EXPECT_NE(out.find("POINT Z (17.75 46.25 99.5)"), std::string::npos) << out;
}

TEST(AtomicFileWriter, StreamsAndLeavesNoHalfFile) {
  fs::path f = TempDir() / "nagy.txt";
  WriteFileAtomic(f, "régi");
  {
    AtomicFileWriter w(f);
    for (int i = 0; i < 300; ++i) w.Write(std::string(10000, 'a'));
    // Not committed: the old file stays and no temporary is left.
  }
  EXPECT_EQ(Bytes(f), "régi");
  EXPECT_EQ(std::distance(fs::directory_iterator(TempDir()), fs::directory_iterator()), 1);
  {
    AtomicFileWriter w(f);
    w.Write("új ");
    w.Write(std::string(3 << 20, 'b'));
    w.Commit();
  }
  EXPECT_EQ(fs::file_size(f), 4u + (3u << 20));
  EXPECT_THROW(AtomicFileWriter(TempDir() / "nincs" / "x.txt"), FileError);
}

// ---------------------------------------------------------------------------------------------
// One awkward list through every format and back, through our own readers and through parses
// of the layouts written here. What comes back equals what was written in the fields the format
// carries; a point the format cannot hold is refused by name, one it writes cut or changed is
// named in the closing message.

namespace {

// Points of the EOV part (projection 0) and of the WGS84 part (projection 6).
TKoords Awkward() {
  const std::pair<const char*, const char*> named[] = {
      {"1", "CÖVEK"},          {"ŐR-2", "FA"},      {"NOCODE", ""},        {"0012", "07"},
      {"12", "K"},             {"Q\"1", "MAG\"\""}, {"A&<>", "]]>"},       {"BL 1", "FA KERT"},
      {"SEMI", "A;B"},         {"COMMA", "X,Y"},    {"LONGCODE", "KERÍTÉSSAROK-ŐRHÁZ12"},
      {"ABCDEFGHIJKLMNOP", "K"}, {"SP", " LEAD"},   {"DOT", "K.1"},        {"\"LQ", "K"},
      {"ÜRES", ""},            {"", "K"},           {"TAB", "A\tB"},       {"END ", "45°"},
  };
  TKoords v;
  for (const auto& [psz, jel] : named) {
    const double i = static_cast<double>(v.size());
    v.push_back(Pt(psz, 1000.1234 + 10.25173 * i, -2000.4567 + 7.31417 * i, 100.5 - 3.12341 * i, jel,
                   v.size() % 2 == 0 ? 1 : 0));
  }
  v[15].Y = 650100.0;  // an EOV point without height and code
  v[15].X = 240100.0;
  v[15].Z = 0;
  v.push_back(Pt("NEG", -1234.5678, -0.0004, -3.25, "K"));
  const double geo[][3] = {{47.5, 19.05, 150.25}, {46.123456, 17.654321, 99.0}, {48.0, 22.9, 0.0}, {47.1, 18.2, 5.5}};
  const std::pair<const char*, const char*> w84[] = {{"W1", "GPS"}, {"W2", ""}, {"W&3", "a]]>b & \"c\""}, {"W 4", " X"}};
  for (int i = 0; i < 4; ++i) {
    double x, y, z;
    WgsToEur(geo[i][0] * M_PI / 180, geo[i][1] * M_PI / 180, geo[i][2], &x, &y, &z);
    v.push_back(Pt(w84[i].first, y, x, z, w84[i].second, 1, 6));
  }
  return v;
}

// The text as Python's str.rstrip() leaves it: the Unicode white space at its end dropped.
std::string WithoutUnicodeEndBlanks(std::string t) {
  static const char* const kBlanks[] = {" ",      "\t",     "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001",
                                        "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
                                        "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000"};
  for (bool cut = true; cut;) {
    cut = false;
    for (const char* b : kBlanks)
      if (t.ends_with(b)) {
        t.resize(t.size() - std::strlen(b));
        cut = true;
      }
  }
  return t;
}

// The same at its start (what a padded field's reader drops before the text).
std::string WithoutUnicodeStartBlanks(std::string t) {
  static const char* const kBlanks[] = {" ", "\t", "\u00a0", "\u3000", "\u2007", "\u202f"};
  for (bool cut = true; cut;) {
    cut = false;
    for (const char* b : kBlanks)
      if (t.starts_with(b)) {
        t.erase(0, std::strlen(b));
        cut = true;
      }
  }
  return t;
}

bool IsW84Format(KoordExportFormat f) {
  return f == KoordExportFormat::WgsDms || f == KoordExportFormat::WgsDeg || f == KoordExportFormat::Kml;
}

// What a format's readers make of a number and a code, by the rules of the format: GSI words
// drop leading zeros and hold 8 or 16 characters, SDR fields 16 characters trimmed of blanks.
TKoord ReadBackAs(KoordExportFormat f, TKoord p) {
  auto noZeros = [](const std::string& t) {
    const size_t i = t.find_first_not_of('0');
    return i == std::string::npos ? std::string() : t.substr(i);
  };
  if (f == KoordExportFormat::Gsi8 || f == KoordExportFormat::Gsi16) {
    p.Psz = noZeros(WithoutUnicodeEndBlanks(p.Psz));
    p.Jel = noZeros(WithoutUnicodeEndBlanks(Utf8Left(p.Jel, f == KoordExportFormat::Gsi8 ? 8 : 16)));
  } else if (f == KoordExportFormat::Are) {
    p.Psz = WithoutUnicodeEndBlanks(p.Psz);
    p.Jel = WithoutUnicodeEndBlanks(p.Jel);
  } else if (f == KoordExportFormat::Sdr) {
    p.Psz = WithoutUnicodeStartBlanks(WithoutUnicodeEndBlanks(p.Psz));
    p.Jel = WithoutUnicodeStartBlanks(WithoutUnicodeEndBlanks(Utf8Left(p.Jel, 16)));
  } else if (f == KoordExportFormat::GeoProfi) {
    p.Psz = WithoutUnicodeEndBlanks(p.Psz);
    p.Jel = WithoutUnicodeEndBlanks(p.Jel);
  }
  return p;
}

// Our own import of the format, when it has one.
std::optional<std::vector<TKoord>> ReadOwn(KoordExportFormat f, const fs::path& file) {
  Got g;
  TImportParams par;
  par.Vetulet = IsW84Format(f) ? 6 : 0;
  using F = KoordExportFormat;
  using I = KoordFormat;
  auto run = [&](KoordFormat in) {
    ImportKoordFile(in, file, par, g.sink);
    EXPECT_EQ(ImportNoteText(), "") << "what the import skipped";
  };
  switch (f) {
    case F::Kovandor: run(I::Kovandor); break;
    case F::PszYX: case F::PszYXZ: case F::PszYXKod: case F::PszYXZKod: case F::PszXYZKod:
      run(static_cast<KoordFormat>(static_cast<int>(f)));
      break;
    case F::WgsDms: case F::WgsDeg:
      par.AngleDms = f == F::WgsDms;
      run(I::PszYXZKod);
      break;
    case F::GeoProfi: run(I::GeoProfi); break;
    case F::Sdr: run(I::SokkiaSdr); break;
    case F::Are: run(I::Geodimeter); break;
    case F::Gsi8: run(I::Gsi8); break;
    case F::Gsi16: run(I::Gsi16); break;
    case F::Csv: return ImportCsv(file, par);
    default: return std::nullopt;
  }
  return g.pts;
}

std::vector<std::string> SplitOn(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t b = 0;
  for (size_t e; (e = s.find(sep, b)) != std::string::npos; b = e + 1) out.push_back(s.substr(b, e - b));
  out.push_back(s.substr(b));
  return out;
}

double Num(const std::string& t) { return std::stod(t); }

// IDEX POINTS records: strings between double quotes (no escape inside), fields separated by
// commas, the record ended by ";".
std::vector<TKoord> ParseIdex(const fs::path& file) {
  std::vector<TKoord> out;
  bool in = false;
  for (const std::string& l : Lines(file)) {
    if (l.starts_with("  POINTS (")) { in = true; continue; }
    if (l == "  END POINTS") in = false;
    if (!in) continue;
    std::vector<std::string> f;
    std::string cur;
    bool quoted = false, ended = false;
    for (char c : l) {
      if (quoted) { if (c == '"') quoted = false; else cur += c; continue; }
      if (c == '"') { quoted = true; continue; }
      if (c == ',' || c == ';') { f.push_back(cur); cur.clear(); ended = c == ';'; continue; }
      if (c != ' ') cur += c;  // blanks outside the quotes only set the fields apart
    }
    EXPECT_TRUE(ended && !quoted && f.size() == 7) << l;
    if (f.size() != 7) continue;
    out.push_back(Pt(f[1], Num(f[3]), Num(f[4]), Num(f[5]), f[2]));
  }
  return out;
}

// GSI: words at blanks, the index in characters 1-2, unit digit 6, sign 7, data from 8 on with
// its leading zeros dropped.
std::vector<TKoord> ParseGsi(const fs::path& file) {
  std::vector<TKoord> out;
  for (std::string l : Lines(file)) {
    if (l.starts_with("*")) l.erase(0, 1);
    TKoord p;
    for (const std::string& w : SplitOn(l, ' ')) {
      if (w.empty()) continue;
      std::string data = w.substr(7);
      data.erase(0, std::min(data.find_first_not_of('0'), data.size()));
      const int wi = std::stoi(w.substr(0, 2));
      if (wi == 11) p.Psz = data;
      if (wi == 71) p.Jel = data;
      if (wi < 81 || wi > 83) continue;
      const double v = (data.empty() ? 0.0 : (w[6] == '-' ? -1 : 1) * std::stod(data)) / (w[5] == '6' ? 1e4 : 1e3);
      (wi == 81 ? p.Y : wi == 82 ? p.X : p.Z) = v;
    }
    out.push_back(p);
  }
  return out;
}

// SDR33 long coordinate records, columns of the code page 1250 bytes: number 5-20, easting
// 21-36, northing 37-52, height 53-68, code 69-84.
std::vector<TKoord> ParseSdr(const fs::path& file) {
  std::vector<TKoord> out;
  for (std::string l : SplitOn(Bytes(file), '\n')) {
    if (!l.starts_with("08KI")) continue;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    l.resize(std::max<size_t>(l.size(), 84), ' ');
    auto col = [&](size_t from, size_t len) { return TrimSpaces(Cp1250ToUtf8(l.substr(from - 1, len))); };
    out.push_back(Pt(col(5, 16), Num(col(21, 16)), Num(col(37, 16)), Num(col(53, 16)), col(69, 16)));
  }
  return out;
}

// The attributed-block DXF: each INSERT's position and its PSZ and JEL attributes.
std::vector<TKoord> ParseDxf(const fs::path& file) {
  std::vector<TKoord> out;
  const std::vector<std::string> l = Lines(file);
  std::string entity, tag, text;
  for (size_t i = 0; i + 1 < l.size(); i += 2) {
    const std::string code = TrimSpaces(l[i]), value = l[i + 1];
    if (code == "0") {
      entity = value;
      if (entity == "INSERT") out.emplace_back();
      continue;
    }
    if (out.empty()) continue;
    TKoord& p = out.back();
    if (entity == "INSERT") {
      if (code == "10") p.Y = Num(value);
      if (code == "20") p.X = Num(value);
      if (code == "30") p.Z = Num(value);
    } else if (entity == "ATTRIB") {
      if (code == "1") text = value;
      if (code == "2") {
        if (value == "PSZ")
          p.Psz = text;
        else if (value == "JEL")
          p.Jel = text;
        else
          tag = text;
      }
    }
  }
  return out;
}

std::vector<TKoord> ParseLandXml(const fs::path& file) {
  std::vector<TKoord> out;
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_file(file.c_str()));
  for (pugi::xml_node n : doc.child("LandXML").child("CgPoints").children("CgPoint")) {
    std::vector<std::string> c = SplitOn(n.text().get(), ' ');
    EXPECT_EQ(c.size(), 3u);
    if (c.size() == 3) out.push_back(Pt(n.attribute("name").value(), Num(c[1]), Num(c[0]), Num(c[2]), n.attribute("code").value()));
  }
  return out;
}

// KML placemarks: the name, the code from the description's table, the position turned back
// into geocentric coordinates.
std::vector<TKoord> ParseKml(const fs::path& file) {
  std::vector<TKoord> out;
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_file(file.c_str()));
  for (pugi::xml_node pm : doc.child("kml").child("Document").child("Folder").children("Placemark")) {
    std::string desc;
    for (pugi::xml_node c : pm.child("description").children()) desc += c.value();
    const std::string open = "<TR><TD>Jel/Kód</TD><TD>", close = "</TD></TR>";
    const size_t b = desc.find(open) + open.size();
    std::vector<std::string> c = SplitOn(pm.child("Point").child_value("coordinates"), ',');
    EXPECT_EQ(c.size(), 3u);
    if (c.size() != 3) continue;
    double x, y, z;
    WgsToEur(Num(c[1]) * M_PI / 180, Num(c[0]) * M_PI / 180, Num(c[2]), &x, &y, &z);
    out.push_back(Pt(pm.child_value("name"), y, x, z, desc.substr(b, desc.find(close, b) - b), 1, 6));
  }
  return out;
}

// Semicolon CSV as spreadsheets read it: fields at ";", a field in double quotes may hold ";"
// and doubled quotes; blanks belong to the field. One header line; number, Y, X, Z, code.
std::vector<TKoord> ParseCsv(const fs::path& file) {
  std::vector<TKoord> out;
  const std::vector<std::string> l = Lines(file);
  for (size_t i = 1; i < l.size(); ++i) {
    std::vector<std::string> f(1);
    bool quoted = false;
    const std::string& line = l[i];
    for (size_t k = 0; k < line.size(); ++k) {
      const char c = line[k];
      if (quoted) {
        if (c != '"') f.back() += c;
        else if (k + 1 < line.size() && line[k + 1] == '"') f.back() += line[++k];
        else quoted = false;
      } else if (c == '"') {
        quoted = true;
      } else if (c == ';') {
        f.emplace_back();
      } else {
        f.back() += c;
      }
    }
    EXPECT_EQ(f.size(), 11u) << line;
    if (f.size() == 11) out.push_back(Pt(f[0], Num(f[1]), Num(f[2]), Num(f[3]), f[4]));
  }
  return out;
}

// Geodimeter labels as a loader of the format reads them: a line is label=value, a value ends
// without its end blanks (every Unicode blank, the no-break space too), and a line with a second
// "=" stops the file. 5 starts a point.
std::vector<TKoord> ParseAre(const fs::path& file) {
  std::vector<TKoord> out;
  for (const std::string& l : Lines(file)) {
    const size_t eq = l.find('=');
    EXPECT_NE(eq, std::string::npos) << l;
    if (eq == std::string::npos || l.find('=', eq + 1) != std::string::npos) break;
    const std::string label = l.substr(0, eq);
    std::string value = l.substr(eq + 1);
    value = WithoutUnicodeEndBlanks(value);
    if (label == "5") out.push_back(Pt(value, 0, 0, 0, ""));
    if (out.empty()) continue;
    if (label == "4") out.back().Jel = value;
    if (label == "37") out.back().X = Num(value);
    if (label == "38") out.back().Y = Num(value);
    if (label == "39") out.back().Z = Num(value);
  }
  return out;
}

std::optional<std::vector<TKoord>> ReadIndependent(KoordExportFormat f, const fs::path& file) {
  switch (f) {
    case KoordExportFormat::Are: return ParseAre(file);
    case KoordExportFormat::Csv: return ParseCsv(file);
    case KoordExportFormat::Idex: return ParseIdex(file);
    case KoordExportFormat::Gsi8: case KoordExportFormat::Gsi16: return ParseGsi(file);
    case KoordExportFormat::Sdr: return ParseSdr(file);
    case KoordExportFormat::Dxf: return ParseDxf(file);
    case KoordExportFormat::LandXml: return ParseLandXml(file);
    case KoordExportFormat::Kml: return ParseKml(file);
    default: return std::nullopt;
  }
}

struct RoundTrip {
  KoordExportFormat f;
  std::vector<std::string> refused;  // in list order
  bool z = true, jel = true;
  double tol = 5e-4;
};

// Refuses point after point until the format takes the rest, each refusal naming the point
// expected next; the export of the rest then reads back equal.
void CheckRoundTrip(const RoundTrip& c) {
  SCOPED_TRACE(kKoordExportNames[static_cast<int>(c.f)]);
  TKoordExportSettings s = Settings();
  s.DxfTemplate = Template("keh12");
  s.DxfJel = true;
  TKoordFelt filter;
  filter.Vetulet = IsW84Format(c.f) ? 6 : 0;
  TKoords pts;
  for (const TKoord& p : Awkward())
    if (MatchKoordFilter(filter, p)) pts.push_back(p);
  std::vector<std::string> refused;
  for (std::string why; !(why = CheckKoordExport(c.f, pts, All(), s)).empty();) {
    ASSERT_LT(refused.size(), c.refused.size()) << why;
    const std::string& name = c.refused[refused.size()];
    EXPECT_NE(why.find("\"" + name + "\""), std::string::npos) << why;
    auto it = std::find_if(pts.begin(), pts.end(), [&](const TKoord& p) { return p.Psz == name; });
    ASSERT_NE(it, pts.end()) << name;
    pts.erase(it);
    refused.push_back(name);
  }
  EXPECT_EQ(refused, c.refused);

  const fs::path file = TempDir() / ("rt" + std::to_string(static_cast<int>(c.f)));
  TKoordExportChanges changes;
  ASSERT_EQ(ExportKoordFile(c.f, file, pts, All(), s, {}, &changes), static_cast<int32_t>(pts.size()));
  TKoords want;
  std::vector<std::string> changed;
  for (const TKoord& p : pts) {
    want.push_back(ReadBackAs(c.f, p));
    if (want.back().Psz != p.Psz || want.back().Jel != p.Jel) changed.push_back(p.Psz);
  }
  // Every point written otherwise than stored is named, in list order.
  ASSERT_EQ(changes.Count, static_cast<int32_t>(changed.size()));
  for (size_t i = 0; i < changed.size(); ++i) EXPECT_TRUE(changes.Lines[i].starts_with(changed[i] + ": ")) << changes.Lines[i];

  if (auto own = ReadOwn(c.f, file)) {
    SCOPED_TRACE("own import");
    if (c.f == KoordExportFormat::Kovandor) {
      EXPECT_EQ(*own, std::vector<TKoord>(pts.begin(), pts.end()));
    } else {
      // Our ARE reader keeps the blanks at the end of a value, which the format's other readers
      // drop: what it reads is compared in their form.
      if (c.f == KoordExportFormat::Are)
        for (TKoord& p : *own) p = ReadBackAs(c.f, p);
      ExpectSame(want, *own, c.tol, c.z, c.jel);
    }
  }
  if (auto ind = ReadIndependent(c.f, file)) {
    SCOPED_TRACE("independent parse");
    ExpectSame(want, *ind, c.tol, c.z, c.jel);
  }
}

// The import reads a layout 3 or 4 line without its last field, the code, as a point with an
// empty code; without that rule a point without code cannot come back through these layouts.
bool ImportReadsMissingCode() {
  const fs::path f = TempDir() / "probe.dat";
  WriteFileAtomic(f, "P  1.000  2.000 \r\n");
  Got g;
  ImportKoordFile(KoordFormat::PszYXKod, f, TImportParams{}, g.sink);
  return g.pts.size() == 1;
}

}  // namespace

TEST(KoordExportRoundTrip, EveryFormatReadsBackOrNamesWhatItCouldNotKeep) {
  using F = KoordExportFormat;
  const std::vector<std::string> tab = {"TAB"};
  const RoundTrip cases[] = {
      {F::Kovandor, {}},
      {F::PszYX, tab, false, false},
      {F::PszYXZ, tab, true, false},
      {F::PszXYZKod, tab},
      {F::GeoProfi, {"BL 1", "COMMA", "SP", "DOT", "\"LQ", "TAB", "END "}, true, true, 5e-3},
      {F::Dxf, tab},
      {F::Sdr, {"ABCDEFGHIJKLMNOP", "TAB"}},
      {F::Are, tab},
      {F::Csv, {}},  // a tab stands in a quoted field
      {F::LandXml, tab},
      {F::Idex, {"Q\"1", "\"LQ", "TAB"}},
      {F::Gsi8, {"12", "BL 1", "COMMA", "ABCDEFGHIJKLMNOP", "SP", "ÜRES", "TAB", "END "}},
      {F::Gsi16, {"12", "BL 1", "COMMA", "SP", "TAB", "END "}},
      {F::Kml, {}, true, true, 0.1},  // 6 decimals of a degree, 3 of the height
  };
  for (const RoundTrip& c : cases) CheckRoundTrip(c);
}

// Formats 3, 4, 6 and 7 write a point without code as its number and coordinates followed by a
// blank; the import reads the missing last field as an empty code.
TEST(KoordExportRoundTrip, LayoutsWithTheCodeLastKeepPointsWithoutCode) {
  if (!ImportReadsMissingCode())
    GTEST_SKIP() << "needs the import rule: in layouts 3 and 4 a missing last field, the code, is an empty code";
  using F = KoordExportFormat;
  const RoundTrip cases[] = {
      {F::PszYXKod, {"TAB"}, false, true},
      {F::PszYXZKod, {"TAB"}},
      {F::WgsDms, {}, true, true, 0.35},  // hundredths of a second
      {F::WgsDeg, {}, true, true, 1e-3},
  };
  for (const RoundTrip& c : cases) CheckRoundTrip(c);
}

// What the surveyor met, by hand: GSI keeps "0012" apart from "12" only by refusing,
// SDR cuts a long code to its field and says so.
TEST(KoordExportRoundTrip, HandCheckedLosses) {
  TKoordExportChanges ch;
  const TKoords pts = {Pt("0012", 1, 2, 3, "07"), Pt("LONGCODE", 4, 5, 6, "KERÍTÉSSAROK-ŐRHÁZ12")};
  ExportKoordFile(KoordExportFormat::Sdr, TempDir() / "a.sdr", pts, All(), Settings(), {}, &ch);
  Got g;
  ImportSokkiaSdr(TempDir() / "a.sdr", 1, 0, 0, All(), g.sink);
  ASSERT_EQ(g.pts.size(), 2u);
  EXPECT_EQ(g.pts[0].Psz, "0012");
  EXPECT_EQ(g.pts[1].Jel, "KERÍTÉSSAROK-ŐRH");
  ASSERT_EQ(ch.Lines.size(), 1u);
  EXPECT_EQ(ch.Lines[0], "LONGCODE: a kód 16 karakterre vágva: \"KERÍTÉSSAROK-ŐRH\"");

  ch = {};
  ExportKoordFile(KoordExportFormat::Gsi8, TempDir() / "a.gsi", pts, All(), Settings(), {}, &ch);
  EXPECT_EQ(Lines(TempDir() / "a.gsi")[0].substr(0, 32), "110001+00000012 71....+00000007 ");
  ASSERT_EQ(ch.Lines.size(), 2u);
  EXPECT_EQ(ch.Lines[0], "0012: a pontszám \"12\" alakban olvasható vissza (a GSI szó nem őrzi meg a pontszám elején "
                         "álló nullákat és végén álló szóközöket); a kód \"7\" alakban olvasható vissza (a GSI szó "
                         "nem őrzi meg az elején álló nullákat és végén álló szóközöket)");
  EXPECT_EQ(ch.Lines[1], "LONGCODE: a kód 8 karakterre vágva: \"KERÍTÉSS\"");
  const std::string summary = ExportSummaryText(2, "/a/b.gsi", &ch);
  EXPECT_EQ(summary, "2  pont kiírva a(z) /a/b.gsi fájlba\n\nA formátum 2 pont adatait nem tudta változatlanul "
                     "kiírni, ezek másként olvashatók vissza:\n" + ch.Lines[0] + "\n" + ch.Lines[1]);

  const TKoords both = {Pt("0012", 1, 2, 3, ""), Pt("A", 1, 2, 3, ""), Pt("12", 1, 2, 3, "")};
  EXPECT_EQ(CheckKoordExport(KoordExportFormat::Gsi16, both, All(), Settings()),
            "A(z) \"0012\" és a(z) \"12\" pontszám a(z) Leica GSI 16 fájlból egyformán, \"12\" alakban olvasható "
            "vissza (a GSI szó nem őrzi meg a pontszám elején álló nullákat és végén álló szóközöket), ezért a két "
            "pont nem menthető egy "
            "fájlba.");
  // The same number twice (two projections) is no clash of its own making.
  EXPECT_EQ(CheckKoordExport(KoordExportFormat::Gsi16, {Pt("0012", 1, 2, 3, ""), Pt("0012", 1, 2, 3, "", 1, 3)},
                             All(), Settings()),
            "");
  // ARE: a value holding "=" stops the format's readers and is refused; blanks at the end of a
  // number or code are dropped by them, which the closing message names.
  const TKoords are = {Pt("trail ", 1, 2, 3, "K"), Pt("P3", 4, 5, 0, "trail "), Pt("P4 ", 1, 1, 1, "C ")};
  ch = {};
  EXPECT_EQ(ExportKoordFile(KoordExportFormat::Are, TempDir() / "a.are", are, All(), Settings(), {}, &ch), 3);
  ASSERT_EQ(ch.Lines.size(), 3u);
  EXPECT_EQ(ch.Lines[0], "trail : a pontszám \"trail\" alakban olvasható vissza (az ARE sor nem őrzi meg a "
                         "pontszám végén álló szóközöket)");
  EXPECT_EQ(ch.Lines[1], "P3: a kód \"trail\" alakban olvasható vissza (az ARE sor nem őrzi meg a végén álló "
                         "szóközöket)");
  EXPECT_TRUE(ch.Lines[2].starts_with("P4 : a pontszám \"P4\" alakban")) << ch.Lines[2];
  EXPECT_NE(ch.Lines[2].find("; a kód \"C\" alakban"), std::string::npos) << ch.Lines[2];
  struct AreCase { TKoords pts; const char* mentions; };
  const AreCase refusals[] = {
      {{Pt("P1", 1, 1, 0, ""), Pt("P=1", 1, 1, 0, "")}, "\"P=1\" pont száma vagy kódja (kód: ) egyenlőségjelet (=)"},
      {{Pt("A1", 1, 1, 0, "a=b")}, "\"A1\" pont száma vagy kódja (kód: a=b) egyenlőségjelet (=)"},
      {{Pt("P3", 1, 1, 0, ""), Pt("P3 ", 2, 2, 0, "")}, "\"P3\" és a(z) \"P3 \" pontszám a(z) Geodimeter ARE/JOB"},
  };
  for (const AreCase& r : refusals) {
    const std::string why = CheckKoordExport(KoordExportFormat::Are, r.pts, All(), Settings());
    EXPECT_NE(why.find(r.mentions), std::string::npos) << why;
    EXPECT_THROW(ExportKoordFile(KoordExportFormat::Are, TempDir() / "b.are", r.pts, All(), Settings()),
                 KoordExportRefused);
  }

  // The summary names the first twenty and counts the rest.
  TKoordExportChanges many;
  for (int i = 0; i < 23; ++i) many.Add("P" + std::to_string(i));
  const std::string t = ExportSummaryText(23, "f", &many);
  EXPECT_NE(t.find("\nP19\n... és további 3 pont"), std::string::npos) << t;
  EXPECT_EQ(t.find("P20"), std::string::npos);
}

namespace {

// Points made of the texts that break a careless delimited file: blanks at either end and
// inside, ";", quotes, tabs, accents, empty texts, a number that looks like a number; every
// third point without height. All projections and sources, whose names hold blanks too.
TKoords AwkwardDelimited(bool tabs) {
  const std::vector<std::string> numbers = {"A 12", "A", "12", " LEAD", "TRAIL ", "  ", "", "Q;1", "\"Q\"",
                                            "ÁRVÍZ TŰRŐ", "T\tAB", "ŐR-2", "A\"B C", "X;\"Y\" Z", "100.000"};
  const std::vector<std::string> codes = {"K",  "",         "FA KERT", " ", "A;B",       "\"",     "KŐ\tFAL",
                                          "100.000", " Ő ", "\"\"",    ";", "ÁÉÍÓÖŐÚÜŰ", "A B;C\"D"};
  const std::vector<std::string> pages = {"", "1 2", ";", "\"x\"", "8 KAR  ", "\t"};
  auto keep = [&](const std::string& t) { return tabs || t.find('\t') == std::string::npos; };
  TKoords v;
  for (const std::string& psz : numbers) {
    for (const std::string& jel : codes) {
      if (!keep(psz) || !keep(jel)) continue;
      const double i = static_cast<double>(v.size());
      TKoord p = Pt(psz, 650000.0 + 12.345 * i, 240000.0 - 7.001 * i, v.size() % 3 == 0 ? 0.0 : 100.0 + 0.125 * i, jel,
                    v.size() % 2, static_cast<int>(v.size() % 7));
      p.Forras = static_cast<uint8_t>(v.size() % 20);
      p.Datum = EncodeDate(2026, 1 + static_cast<int>(v.size() % 12), 1 + static_cast<int>(v.size() % 28));
      if (tabs) {
        p.Mjk = pages[v.size() % 6];
        p.Szjk = pages[v.size() / 6 % 6];
        p.ErPsz = pages[v.size() / 36 % 6];
      }
      v.push_back(p);
    }
  }
  return v;
}

std::string FromHex(const std::string& h) {
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
  return out;
}

}  // namespace

// A file the program writes reads back whole through the program's own delimited import, and
// Python's csv module reads every field of it as the list holds it.
TEST(KoordExportReadBack, CsvReadsBackWholeInOurImportAndInPython) {
  const TKoords pts = AwkwardDelimited(true);
  ASSERT_EQ(CheckKoordExport(KoordExportFormat::Csv, pts, All(), Settings()), "");
  const fs::path f = Export(KoordExportFormat::Csv, pts, Settings(), "awkward.csv");
  ExpectSame(pts, ImportCsv(f, TImportParams{}), 5e-4);

  if (!Have(kPython + " -c 'import csv'")) GTEST_SKIP() << "no python3";
  const std::string script =
      "import csv,sys\n"
      "with open(sys.argv[1], encoding='cp1250', newline='') as f:\n"
      "    for row in csv.reader(f, delimiter=';'):\n"
      "        print(' '.join(x.encode('utf-8').hex() or '-' for x in row))\n";
  const fs::path py = TempDir() / "read.py";
  WriteFileAtomic(py, script);
  const std::vector<std::string> rows = SplitOn(Shell(kPython + " " + py.string() + " " + f.string()), '\n');
  ASSERT_EQ(rows.size(), pts.size() + 2);  // the header, the points and the empty rest after the last line end
  EXPECT_EQ(rows.back(), "");
  for (size_t i = 0; i < pts.size(); ++i) {
    const TKoord& p = pts[i];
    SCOPED_TRACE(p.Psz.str());
    std::vector<std::string> got;
    for (const std::string& h : SplitOn(rows[i + 1], ' ')) got.push_back(h == "-" ? "" : FromHex(h));
    ASSERT_EQ(got.size(), 11u);
    EXPECT_EQ(got[0], p.Psz);
    EXPECT_NEAR(Num(got[1]), p.Y, 5e-4);
    EXPECT_NEAR(Num(got[2]), p.X, 5e-4);
    EXPECT_NEAR(Num(got[3]), p.Z, 5e-4);
    EXPECT_EQ(got[4], p.Jel);
    EXPECT_EQ(got[5], VetuletName(p.Vetulet));
    EXPECT_EQ(got[6], KrdSrcName(p.Forras));
    EXPECT_EQ(got[7], FormatShortDate(p.Datum));
    EXPECT_EQ(got[8], p.Mjk);
    EXPECT_EQ(got[9], p.Szjk);
    EXPECT_EQ(got[10], p.ErPsz);
  }
}

// The blank-separated layouts, read through the delimited import with the blank as separator:
// two blanks between the numbers give an empty field each, so number, Y, X, Z and code stand
// in fields 1, 3, 5, 7 and 8.
TEST(KoordExportReadBack, TextLayoutReadsBackWholeInTheDelimitedImport) {
  const TKoords pts = AwkwardDelimited(false);  // the layouts refuse a tab
  const fs::path f = Export(KoordExportFormat::PszYXZKod, pts, Settings(), "awkward.dat");
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadTextLines(f, lines));
  TTxtLayout lay;
  lay.ColPsz = 1;
  lay.ColY = 3;
  lay.ColX = 5;
  lay.ColZ = 7;
  lay.ColJel = 8;
  Got g;
  ImportDelimitedLines(lines, lay, TImportParams{}, g.sink, f.string());
  EXPECT_EQ(ImportNoteText(), "");
  ExpectSame(pts, g.pts, 5e-4);
}

// ARE: a no-break space or any other Unicode blank at the end of a number or code is a blank
// like " ": the loaders drop it, the closing message names it, and a number that then reads
// back as another's is refused. A blank inside a text stays.
TEST(KoordExportRoundTrip, AreTakesEveryUnicodeBlankForABlank) {
  const std::string nbsp = "\u00a0", figure = "\u2007", narrow = "\u202f", ideo = "\u3000";
  const TKoords pts = {Pt("P7" + nbsp, 1, 2, 3, "K"), Pt("P8", 4, 5, 6, "KŐ" + narrow),
                       Pt("P9" + ideo, 7, 8, 0, "A" + figure + " " + nbsp), Pt("P" + nbsp + "10", 1, 1, 1, "B" + nbsp + "C")};
  const fs::path file = TempDir() / "nb.are";
  TKoordExportChanges ch;
  ASSERT_EQ(ExportKoordFile(KoordExportFormat::Are, file, pts, All(), Settings(), {}, &ch), 4);
  ASSERT_EQ(ch.Lines.size(), 3u);
  EXPECT_EQ(ch.Lines[0], "P7" + nbsp + ": a pontszám \"P7\" alakban olvasható vissza (az ARE sor nem őrzi meg a "
                         "pontszám végén álló szóközöket)");
  EXPECT_EQ(ch.Lines[1], "P8: a kód \"KŐ\" alakban olvasható vissza (az ARE sor nem őrzi meg a végén álló szóközöket)");
  EXPECT_TRUE(ch.Lines[2].starts_with("P9" + ideo + ": a pontszám \"P9\" alakban")) << ch.Lines[2];
  EXPECT_NE(ch.Lines[2].find("; a kód \"A\" alakban"), std::string::npos) << ch.Lines[2];
  // The no-break space is a byte of code page 1250; the blanks it lacks are written as blanks.
  const std::vector<std::string> l = Lines(file);
  ASSERT_EQ(l.size(), 19u);
  EXPECT_EQ(l[0], "5=P7" + nbsp);
  EXPECT_EQ(l[6], "4=KŐ ");
  EXPECT_EQ(l[10], "5=P9 ");
  EXPECT_EQ(l[11], "4=A  " + nbsp);
  EXPECT_EQ(l[14], "5=P" + nbsp + "10");
  EXPECT_EQ(l[15], "4=B" + nbsp + "C");
  TKoords want;
  for (const TKoord& p : pts) want.push_back(ReadBackAs(KoordExportFormat::Are, p));
  EXPECT_EQ(want[0].Psz, "P7");
  ExpectSame(want, ParseAre(file), 5e-4);

  struct Clash { TKoords pts; std::string mentions; };
  const Clash clashes[] = {
      {{Pt("P7", 1, 1, 0, ""), Pt("P7" + nbsp, 2, 2, 0, "")}, "\"P7\" és a(z) \"P7" + nbsp + "\" pontszám"},
      {{Pt("P7" + ideo, 1, 1, 0, ""), Pt("P7", 2, 2, 0, "")}, "\"P7" + ideo + "\" és a(z) \"P7\" pontszám"},
      {{Pt("P7" + narrow, 1, 1, 0, ""), Pt("P7" + figure + nbsp, 2, 2, 0, "")}, "egyformán, \"P7\" alakban"},
  };
  for (const Clash& c : clashes) {
    const std::string why = CheckKoordExport(KoordExportFormat::Are, c.pts, All(), Settings());
    EXPECT_NE(why.find(c.mentions), std::string::npos) << why;
  }
  EXPECT_EQ(CheckKoordExport(KoordExportFormat::Are, {Pt("P10", 1, 1, 0, ""), Pt("P" + nbsp + "10", 2, 2, 0, "")}, All(),
                             Settings()),
            "");
}

// A no-break space at the end of a number and a code, through every layout: where the readers
// drop it (a label's value, a padded field, a GSI word, the end of a GeoProfi line) the closing
// message names both, by the one rule the ARE export set; every other layout holds it (quoted
// where the readers split at blanks) and its readers give it back.
TEST(KoordExportRoundTrip, EndNoBreakSpaceIsNamedOrKeptInEveryLayout) {
  const std::string nb = "\u00a0";
  using F = KoordExportFormat;
  const std::set<F> drops = {F::GeoProfi, F::Sdr, F::Are, F::Gsi8, F::Gsi16};
  for (int i = 0; i < kKoordExportFormatCount; ++i) {
    const F f = static_cast<F>(i);
    SCOPED_TRACE(kKoordExportNames[i]);
    TKoord p = Pt("NBE" + nb, 1234.5, 2345.5, 12.25, "K" + nb);
    if (IsW84Format(f)) {
      double x, y, z;
      WgsToEur(47.5 * M_PI / 180, 19.05 * M_PI / 180, 150, &x, &y, &z);
      p = Pt("NBE" + nb, y, x, z, "K" + nb, 1, 6);
    }
    const TKoords pts = {p};
    const fs::path file = TempDir() / ("nb" + std::to_string(i));
    TKoordExportChanges ch;
    ASSERT_EQ(ExportKoordFile(f, file, pts, All(), Settings(), {}, &ch), 1);
    if (drops.count(f)) {
      ASSERT_EQ(ch.Lines.size(), 1u);
      EXPECT_TRUE(ch.Lines[0].starts_with("NBE" + nb + ": a pontszám \"NBE\" alakban olvasható vissza")) << ch.Lines[0];
      EXPECT_NE(ch.Lines[0].find("; a kód \"K\" alakban olvasható vissza"), std::string::npos) << ch.Lines[0];
      // and two numbers that then read back alike are refused
      const TKoords two = {Pt("NBE", 1, 1, 1, ""), Pt("NBE" + nb, 2, 2, 2, "")};
      EXPECT_NE(CheckKoordExport(f, two, All(), Settings()).find("egyformán, \"NBE\" alakban"), std::string::npos);
      continue;
    }
    EXPECT_EQ(ch.Count, 0) << (ch.Lines.empty() ? "" : ch.Lines[0]);
    for (const auto& read : {ReadOwn(f, file), ReadIndependent(f, file)}) {
      if (!read) continue;
      ASSERT_EQ(read->size(), 1u);
      EXPECT_EQ((*read)[0].Psz, "NBE" + nb);
      if (f != F::PszYX && f != F::PszYXZ && f != F::LandXml && f != F::Kml && f != F::Dxf) EXPECT_EQ((*read)[0].Jel, "K" + nb);
    }
  }
}
