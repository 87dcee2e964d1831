#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/angutils.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/importnote.h"
#include "common/vsstring.h"
#include "core/kvkjfile.h"
#include "exchange/koordimport.h"
#include "kvvetulet/kvvetulet.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

const fs::path kData = fs::path(KV_TEST_DATA) / "coords";

struct Scratch {
  TKoordList list;
  TMergeSettings ms;
  TKoordSink sink = ListSink(list, ms);
  const TKoord* Get(const std::string& psz, int vet = 0) const {
    int i = list.IndexOfPoint(psz, vet);
    return i < 0 ? nullptr : &list[i];
  }
};

fs::path WriteTemp(const std::string& name, const std::string& utf8) {
  // One folder per test: ctest runs the tests of this program side by side.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path dir = fs::temp_directory_path() / "kv_koordimport" / (std::string(info->test_suite_name()) + "." + info->name());
  fs::create_directories(dir);
  fs::path p = dir / name;
  std::ofstream(p, std::ios::binary) << Utf8ToCp1250(utf8);
  return p;
}

void ExpectPoint(const Scratch& s, const std::string& psz, double y, double x, double z,
                 const std::string& jel, int apt, int vet = 0) {
  SCOPED_TRACE(psz);
  const TKoord* p = s.Get(psz, vet);
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(p->Y, y, 1e-6);
  EXPECT_NEAR(p->X, x, 1e-6);
  EXPECT_NEAR(p->Z, z, 1e-6);
  EXPECT_EQ(p->Jel, jel);
  EXPECT_EQ(p->Apt, apt);
}

bool NoteMentions(const std::string& what) {
  return ImportNoteText().find(what) != std::string::npos;
}

}  // namespace

TEST(KoordImportSplit, CommaText) {
  struct Case { const char* line; char sep; std::vector<std::string> want; };
  const Case cases[] = {
      {"1 650000 250000", ',', {"1", "650000", "250000"}},
      {"1,650000,250000", ',', {"1", "650000", "250000"}},
      {"  1 ,  650000,250000  ", ',', {"1", "650000", "250000"}},
      {"1,,250000", ',', {"1", "", "250000"}},
      {"1,2,", ',', {"1", "2", ""}},
      {"\"A 1,x\" 2", ',', {"A 1,x", "2"}},
      {"1;650000;250000;;KÖ", ';', {"1", "650000", "250000", "", "KÖ"}},
      {"1\t2\t3", '\t', {"1", "2", "3"}},
      {"1,FA KERT", ',', {"1", "FA", "KERT"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommaText(c.line, c.sep), c.want) << c.line;
}

TEST(KoordImportSplit, NumbersAndDms) {
  double v = -1;
  EXPECT_TRUE(ParseNumber(" 650000.125 ", v));
  EXPECT_DOUBLE_EQ(v, 650000.125);
  EXPECT_TRUE(ParseNumber("+1e3", v));
  EXPECT_DOUBLE_EQ(v, 1000);
  for (const char* bad : {"", " ", "12a", "abc", "1,5", "--1"}) EXPECT_FALSE(ParseNumber(bad, v)) << bad;

  struct Case { const char* text; double packed; };
  const Case dms[] = {
      {"47°30'15.25\"", 47.301525},
      {"47°5'3\"", 47.0503},
      {"19°01'30\"", 19.0130},
      {"-47°5'3\"", -47.0503},
      {"47°", 47.0},
  };
  for (const Case& c : dms) {
    ASSERT_TRUE(ParseDmsField(c.text, v)) << c.text;
    EXPECT_NEAR(v, c.packed, 1e-12) << c.text;
  }
  EXPECT_FALSE(ParseDmsField("47°x'3\"", v));
}

TEST(KoordImportNative, AddsThenMergesAndRefusesDamage) {
  TKoords src;
  for (int i = 0; i < 10; ++i) {
    TKoord p;
    p.Psz = "P" + std::to_string(i);
    p.Y = 650000 + i;
    p.X = 250000 + i;
    p.Apt = i % 2;
    p.Vetulet = i == 9 ? 1 : 0;
    p.Forras = 3;
    p.Datum = 45000;
    p.Mjk = "12";
    src.push_back(p);
  }
  const fs::path f = WriteTemp("ten.kvkj", "");
  std::ofstream(f, std::ios::binary) << EncodeKvkj(src);
  Scratch s;
  TImportParams par;
  par.Forras = 7;  // the file's own values win
  TImportCount c = ImportKoordFile(KoordFormat::Kovandor, f, par, s.sink);
  EXPECT_EQ(c.Read, 10);
  EXPECT_EQ(c.Added, 10);
  ASSERT_EQ(s.list.Count(), 10);
  EXPECT_EQ(s.list.Items(), src);
  c = ImportKoordFile(KoordFormat::Kovandor, f, par, s.sink);
  EXPECT_EQ(c.Added, 10);
  EXPECT_EQ(s.list.Count(), 10);  // merged, not doubled

  // A filter on Y takes only its range; a reversed range tests nothing.
  Scratch t;
  par.Filter.YMin = 650002;
  par.Filter.YMax = 650004.5;
  EXPECT_EQ(ImportKoordFile(KoordFormat::Kovandor, f, par, t.sink).Added, 3);
  std::swap(par.Filter.YMin, par.Filter.YMax);
  EXPECT_EQ(ImportKoordFile(KoordFormat::Kovandor, f, par, t.sink).Added, 10);

  // Not zlib, and a stream cut short: a clear failure, nothing stored.
  std::string bytes = EncodeKvkj(src);
  const fs::path junk = WriteTemp("junk.kvkj", "ez nem koordináta jegyzék");
  const fs::path cut = WriteTemp("cut.kvkj", "");
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  for (const fs::path& bad : {junk, cut, kData / "nincs.kvkj"}) {
    Scratch e;
    c = ImportKoordFile(KoordFormat::Kovandor, bad, TImportParams{}, e.sink);
    EXPECT_EQ(c.Added, 0);
    EXPECT_EQ(e.list.Count(), 0);
    EXPECT_TRUE(ImportFailed()) << bad;
    EXPECT_NE(ImportFailureText().find(bad.filename().string()), std::string::npos);
  }
}

TEST(KoordImportText, LayoutsGiveTheSamePoints) {
  struct Case { int layout; const char* line; double y, x, z; const char* jel; };
  const Case cases[] = {
      {1, "1 650000.5 250000.25", 650000.5, 250000.25, 0, ""},
      {1, "1,650000.5,250000.25", 650000.5, 250000.25, 0, ""},
      {2, "1 650000.5 250000.25 101.5", 650000.5, 250000.25, 101.5, ""},
      {3, "1 650000.5 250000.25 KÖ", 650000.5, 250000.25, 0, "KÖ"},
      {4, "1 650000.5 250000.25 101.5 fa", 650000.5, 250000.25, 101.5, "FA"},
      {5, "1 250000.25 650000.5 101.5", 650000.5, 250000.25, 101.5, ""},
      {5, "1 250000.25 650000.5 101.5 KO", 650000.5, 250000.25, 101.5, "KO"},
      // A point without a code is written without the last field: its code is empty.
      {3, "1 650000.5 250000.25", 650000.5, 250000.25, 0, ""},
      {4, "1 650000.5 250000.25 101.5", 650000.5, 250000.25, 101.5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Scratch s;
    TImportParams par;
    par.Apt = 0;
    par.Datum = 45100;
    par.Forras = 4;
    TImportCount n = ImportTextLayout(WriteTemp("l.txt", c.line), c.layout, par, s.sink);
    EXPECT_EQ(n.Read, 1);
    EXPECT_EQ(n.Added, 1);
    ExpectPoint(s, "1", c.y, c.x, c.z, c.jel, 0);
    EXPECT_EQ(s.list[0].Forras, 4);
    EXPECT_EQ(s.list[0].Datum, 45100);
  }
}

TEST(KoordImportText, ShortAndBadLinesAreSkippedAndListed) {
  Scratch s;
  const fs::path f = WriteTemp("bad.txt",
                               "1 650000 250000 100\n"
                               "2 650001 250001\n"          // lacks Z
                               "3 650002 x 100\n"           // not a number
                               "megjegyzés\n"               // no point line: listed too
                               "\n"                         // an empty line: nothing to say
                               "4 650003 250003 103\n");
  TImportCount c = ImportKoordFile(KoordFormat::PszYXZ, f, TImportParams{}, s.sink);
  EXPECT_EQ(c.Read, 5);
  EXPECT_EQ(c.Added, 2);
  EXPECT_NE(s.Get("1"), nullptr);
  EXPECT_NE(s.Get("4"), nullptr);
  EXPECT_FALSE(ImportFailed());
  EXPECT_EQ(ImportSkippedCount(), 3u);
  EXPECT_TRUE(NoteMentions("bad.txt, 2. sor: hiányzó mező (4 kell, 3 van)"));
  EXPECT_TRUE(NoteMentions("bad.txt, 3. sor"));
  EXPECT_TRUE(NoteMentions("bad.txt, 4. sor: hiányzó mező"));
}

TEST(KoordImportText, GeoProfiTakesProjectionFromName) {
  Scratch s;
  TImportParams par;
  par.Vetulet = 0;
  TImportCount c = ImportKoordFile(KoordFormat::GeoProfi, kData / "geoprofi" / "pontok.hdr", par, s.sink);
  EXPECT_EQ(c.Added, 3);
  ExpectPoint(s, "11", 650000, 250000, 105.23, "CÖVEK", 1, 1);
  ExpectPoint(s, "12", 650001, 250001, 99.5, "", 1, 1);
  ExpectPoint(s, "13", 650002, 250002, 7, "", 1, 1);
}

TEST(KoordImportText, Wgs84GeographicBecomesGeocentric) {
  const fs::path f = WriteTemp("w.txt", "W1 47.301525 19.022500 150.0\n");
  double gx = 0, gy = 0, gz = 0;
  WgsToEur(DmsToRad(47.301525), DmsToRad(19.0225), 150.0, &gx, &gy, &gz);
  // Independent check of the conversion: the radius of a point 150 m above the ellipsoid.
  EXPECT_NEAR(std::hypot(gx, gy, gz), 6366800, 2000);

  Scratch s;
  TImportParams par;
  par.Vetulet = kVetW84;
  par.AngleDms = true;
  ImportTextLayout(f, 2, par, s.sink);
  const TKoord* p = s.Get("W1", kVetW84);
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(p->X, gx, 1e-6);
  EXPECT_NEAR(p->Y, gy, 1e-6);
  EXPECT_NEAR(p->Z, gz, 1e-6);

  // DEG reads the same text as decimal degrees; EOV keeps the numbers as they are.
  Scratch d;
  par.AngleDms = false;
  ImportTextLayout(f, 2, par, d.sink);
  WgsToEur(DegToRad(47.301525), DegToRad(19.0225), 150.0, &gx, &gy, &gz);
  EXPECT_NEAR(d.Get("W1", kVetW84)->X, gx, 1e-6);
  Scratch e;
  par.Vetulet = 0;
  ImportTextLayout(f, 2, par, e.sink);
  ExpectPoint(e, "W1", 47.301525, 19.0225, 150, "", 1);

  // A DMS field with one-digit minutes and seconds.
  Scratch m;
  par.Vetulet = kVetW84;
  par.AngleDms = true;
  ImportTextLayout(WriteTemp("w2.txt", "W2 47°5'3\" 19°1'30\" 150.0\n"), 2, par, m.sink);
  WgsToEur(DmsToRad(47.0503), DmsToRad(19.0130), 150.0, &gx, &gy, &gz);
  ASSERT_NE(m.Get("W2", kVetW84), nullptr);
  EXPECT_NEAR(m.Get("W2", kVetW84)->Y, gy, 1e-6);
}

TEST(KoordImportDelimited, Layouts) {
  struct Case {
    const char* name;
    const char* text;
    TTxtLayout layout;
    int added;
  };
  TTxtLayout yxKod{' ', 0, 1, 2, 3, 0, 4, "0.0", ""};
  TTxtLayout kodYx{' ', 0, 1, 3, 4, 0, 2, "0.0", ""};
  TTxtLayout csv{';', 1, 1, 2, 3, 4, 5, "0.0", ""};
  const Case cases[] = {
      {"Psz Y X Kod", "1 650000.5 250000.25 KÖ\n2 650001 250001\n", yxKod, 2},
      {"Psz Kod Y X", "1 KÖ 650000.5 250000.25\n", kodYx, 1},
      {"csv", "Psz;Y;X;Z;Kod\n1;650000.5;250000.25;101.5;KÖ\n2;650001;250001;;\n", csv, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadTextLines(WriteTemp("d.txt", c.text), lines));
    TImportCount n = ImportDelimitedLines(lines, c.layout, TImportParams{}, s.sink, "d.txt");
    EXPECT_EQ(n.Added, c.added);
    ExpectPoint(s, "1", 650000.5, 250000.25, c.layout.ColZ ? 101.5 : 0, "KÖ", 1);
  }
  // The code column counts on a line of any length; the default code goes upper case.
  Scratch s;
  TTxtLayout l = yxKod;
  l.JelDefault = "cövek";
  l.ZDefault = "12.5";
  std::vector<std::string> lines = {"1 650000 250000", "2 650001 250001 FA 99 x"};
  ImportDelimitedLines(lines, l, TImportParams{}, s.sink, "d.txt");
  ExpectPoint(s, "1", 650000, 250000, 12.5, "CÖVEK", 1);
  ExpectPoint(s, "2", 650001, 250001, 12.5, "FA", 1);
  EXPECT_EQ(FirstDataFields(lines, l), (std::vector<std::string>{"1", "650000", "250000"}));
  l.HeaderLines = 5;
  EXPECT_TRUE(FirstDataFields(lines, l).empty());
}

TEST(KoordImportDelimited, BadLinesAndDefaults) {
  TTxtLayout l{',', 0, 1, 2, 3, 4, 0, "0.0", ""};
  std::vector<std::string> lines = {"1,650000,250000,100", "2,650001", "", "3,abc,250002",
                                    "4,650003,250003,z", "5,650004,250004"};
  Scratch s;
  TImportCount c = ImportDelimitedLines(lines, l, TImportParams{}, s.sink, "pontok.csv");
  EXPECT_EQ(c.Added, 2);
  EXPECT_NE(s.Get("5"), nullptr);
  EXPECT_EQ(ImportSkippedCount(), 3u);
  EXPECT_TRUE(NoteMentions("pontok.csv, 2. sor"));
  EXPECT_TRUE(NoteMentions("pontok.csv, 4. sor"));
  EXPECT_TRUE(NoteMentions("pontok.csv, 5. sor"));

  l.ZDefault = "magas";
  Scratch t;
  EXPECT_EQ(ImportDelimitedLines(lines, l, TImportParams{}, t.sink, "pontok.csv").Added, 0);
  EXPECT_TRUE(ImportFailed());

  // W84: small numbers are latitude/longitude, geocentric ones stay.
  TImportParams w;
  w.Vetulet = kVetW84;
  l.ZDefault = "0";
  Scratch g;
  std::vector<std::string> wl = {"A,47.5,19.0,100", "B,4000000,1400000,4700000"};
  ImportDelimitedLines(wl, l, w, g.sink, "w.csv");
  double gx, gy, gz;
  WgsToEur(DegToRad(47.5), DegToRad(19.0), 100, &gx, &gy, &gz);
  EXPECT_NEAR(g.Get("A", kVetW84)->X, gx, 1e-6);
  EXPECT_EQ(g.Get("B", kVetW84)->Y, 4000000);
}

TEST(KoordImportInstrument, Gsi) {
  Scratch s;
  EXPECT_EQ(ImportGsi16(kData / "gsi16" / "pontok.gsi", 1, 2, 0, TKoordFelt{}, s.sink), 3);
  ExpectPoint(s, "A1", 650000.1234, 250000.5678, 105.23, "KOVE", 1);
  ExpectPoint(s, "101", 650010.123, 250020.456, 105.23, "KERT", 0);
  ExpectPoint(s, "102", -650011.0, 250021.0, 105.0, "FA", 0);
  EXPECT_EQ(s.Get("103"), nullptr);
  EXPECT_TRUE(NoteMentions("pontok.gsi, 5. sor"));
  EXPECT_EQ(s.Get("A1")->Forras, 2);
  EXPECT_EQ(s.Get("A1")->Datum, Today());

  Scratch e;
  EXPECT_EQ(ImportGsi8(kData / "gsi8" / "pontok.gsi", 1, 0, 0, TKoordFelt{}, e.sink), 2);
  ExpectPoint(e, "201", 65000.012, 25000.045, 10.5, "", 0);
  ExpectPoint(e, "202", 650.00012, 250.00045, 0, "", 0);
}

// Words as the instrument writes them, each by its own width: a point number or code with a blank
// in it stays one word (also with an accented letter, one character in the file), a tab may part
// two words, and a word cut short by nothing but the line's end still reads.
TEST(KoordImportInstrument, GsiWordsKeepTheirBlanks) {
  Scratch s;
  const fs::path f16 = WriteTemp("blank16.gsi",
      "*110001+00000000STNC (1) 84..10+0000000650000500 85..10+0000000240000250 86..10+0000000000100000 "
      "71....+00000000KŐ SAROK \r\n"
      "*110002+0000000000000102\t81..10+0000000650010000 82..10+0000000240010000 83..10+0000000000101500\r\n"
      "*110003+0000000000000103 81..10+0000000650020000 82..10+0000000240020000 (x) 83..10+0000000000101500 \r\n");
  EXPECT_EQ(ImportGsi16(f16, 1, 0, 0, TKoordFelt{}, s.sink), 2) << ImportNoteText();
  ExpectPoint(s, "STNC (1)", 650000.5, 240000.25, 100, "KŐ SAROK", 1);
  ExpectPoint(s, "102", 650010, 240010, 101.5, "", 0);
  EXPECT_EQ(s.Get("103"), nullptr);  // a piece that is no GSI word refuses its line, naming it
  EXPECT_TRUE(NoteMentions("blank16.gsi, 3. sor: hibás GSI szó: \"(x)\""));

  Scratch e;
  const fs::path f8 = WriteTemp("blank8.gsi", "110004+STNC (2) 81..10+65000050 82..10+24000025 83..10+00101250 \n");
  EXPECT_EQ(ImportGsi8(f8, 1, 0, 0, TKoordFelt{}, e.sink), 1) << ImportNoteText();
  ExpectPoint(e, "STNC (2)", 65000.05, 24000.025, 101.25, "", 0);
}

TEST(KoordImportInstrument, GeodimeterAndGeoEasyNeedAPosition) {
  Scratch s;
  EXPECT_EQ(ImportGeodimeterAre(kData / "geodimeter" / "munka.are", 0, 1, 0, TKoordFelt{}, s.sink), 2);
  ExpectPoint(s, "ST1", 650000, 250000, 0, "", 0);
  ExpectPoint(s, "101", 650010.5, 250020.25, 105.5, "KERÍTÉS", 0);
  EXPECT_EQ(s.Get("102"), nullptr);  // height only
  EXPECT_EQ(s.Get("103"), nullptr);  // damaged value
  EXPECT_EQ(s.Get("104"), nullptr);  // Y without X: never X = 0
  EXPECT_EQ(ImportSkippedCount(), 3u);
  EXPECT_TRUE(NoteMentions("munka.are, 15. sor: a(z) 104 pontnak nincs X koordinátája"));

  Scratch g;
  EXPECT_EQ(ImportGeoEasyCoo(kData / "geoeasy" / "pontok.coo", 1, 0, 0, TKoordFelt{}, g.sink), 3);
  ExpectPoint(g, "12", 650000.5, 250000.25, 0, "", 1);
  ExpectPoint(g, "14", 650001, 250001, 101.25, "CÖVEK", 1);
  ExpectPoint(g, "16", 650002, 250002, 102, "", 1);
  EXPECT_EQ(g.Get("13"), nullptr);
  EXPECT_EQ(g.Get("15"), nullptr);
  EXPECT_TRUE(NoteMentions("pontok.coo, 5. sor"));
}

// GeoEasy lines as Tcl writes and reads its lists: blanks or tabs around the code and the value,
// no blank between two groups, a value in braces or quotes with a blank inside; CR LF ends. A
// brace left open and a group of three words are named, never read as a point (a code of three
// words leaves the point without its code).
TEST(KoordImportInstrument, GeoEasyReadsItsBracesAsTclLists) {
  Scratch g;
  EXPECT_EQ(ImportGeoEasyCoo(kData / "geoeasy" / "tcl.coo", 0, 0, 0, TKoordFelt{}, g.sink), 6) << ImportNoteText();
  ExpectPoint(g, "P1", 650000, 250000, 0, "", 0);
  ExpectPoint(g, "P2", 650010.5, 250020.25, 101.125, "", 0);
  ExpectPoint(g, "P3", 650020, 250030, 0, "FA KERT", 0);
  ExpectPoint(g, "P 4", 650030, 250040, 0, "", 0);
  ExpectPoint(g, "P8", 650060, 250070, 0, "", 0);
  EXPECT_EQ(g.Get("P5"), nullptr);
  EXPECT_EQ(g.Get("P6"), nullptr);
  ExpectPoint(g, "P9", 650070, 250080, 0, "", 0);  // a code of two words outside braces is no code
  EXPECT_EQ(ImportSkippedCount(), 3u) << ImportNoteText();
  EXPECT_TRUE(NoteMentions("tcl.coo, 5. sor: a kapcsos zárójelek")) << ImportNoteText();
  EXPECT_TRUE(NoteMentions("tcl.coo, 6. sor: a(z) {5 P6 X} csoport")) << ImportNoteText();
  EXPECT_TRUE(NoteMentions("tcl.coo, 8. sor: a(z) {4 ket szo} csoport")) << ImportNoteText();
}

// Ten points, two of them a height alone (a levelled benchmark: label 39 and no 37/38). Those two
// are not placed at Y = X = 0: the summary counts them among the points read, not the added, and
// the note names each.
TEST(KoordImportInstrument, GeodimeterHeightOnlyPointsAreCounted) {
  Scratch s;
  const TImportCount c = ImportKoordFile(KoordFormat::Geodimeter, kData / "geodimeter" / "magassag.are",
                                         TImportParams{}, s.sink);
  EXPECT_EQ(c.Read, 10);
  EXPECT_EQ(c.Added, 8);
  EXPECT_EQ(ImportSummaryText(c), "10 db koordinátából beolvasva: 8");
  EXPECT_EQ(s.list.Count(), 8);
  ExpectPoint(s, "3", 650003, 250003, 0, "FA", 1);  // the dialog's kind
  EXPECT_EQ(s.Get("5001"), nullptr);
  EXPECT_EQ(s.Get("5002"), nullptr);
  EXPECT_FALSE(ImportFailed());
  EXPECT_TRUE(NoteMentions("magassag.are, 13. sor: a(z) 5001 pontnak nincs Y és X koordinátája (csak magassága van)"));
  EXPECT_TRUE(NoteMentions("magassag.are, 23. sor: a(z) 5002 pontnak nincs Y és X koordinátája (csak magassága van)"));
}

TEST(KoordImportInstrument, Sokkia) {
  Scratch s;
  EXPECT_EQ(ImportSokkiaScr(kData / "sokkia_scr" / "meres.scr", 0, 0, 0, TKoordFelt{}, s.sink), 4);
  ExpectPoint(s, "ST1", 650000, 250000, 100, "AP", 1);
  ASSERT_NE(s.Get("101"), nullptr);
  EXPECT_EQ(s.Get("101")->Y, 650020);
  EXPECT_EQ(s.Get("101")->X, 250010);
  ExpectPoint(s, "ST2", 650100, 250100, 101, "AP", 1);
  EXPECT_EQ(s.Get("201")->Y, 650200);  // order 1: field 7 is Y
  EXPECT_EQ(s.Get("201")->X, 250200);
  EXPECT_EQ(s.Get("202"), nullptr);
  EXPECT_TRUE(NoteMentions("meres.scr, 6. sor"));

  Scratch d;
  EXPECT_EQ(ImportSokkiaSdr(kData / "sokkia_sdr" / "short.sdr", 1, 0, 0, TKoordFelt{}, d.sink), 2);
  ExpectPoint(d, "1", 650000.12, 250000.34, 100.5, "KO", 1);
  ExpectPoint(d, "2", 650001, 250001, 0, "", 1);
  Scratch l;
  EXPECT_EQ(ImportSokkiaSdr(kData / "sokkia_sdr" / "long.sdr", 0, 0, 0, TKoordFelt{}, l.sink), 1);
  ExpectPoint(l, "HATAR01", 650000.25, 250000.5, 99.75, "KERITES", 0);
  // No job record: nothing, with a reason.
  Scratch n;
  EXPECT_EQ(ImportSokkiaSdr(WriteTemp("x.sdr", "08KI   1 650000.12 250000.34\n"), 0, 0, 0, TKoordFelt{}, n.sink), 0);
  EXPECT_TRUE(ImportFailed());
}

TEST(KoordImportInstrument, DispatchCountsAndMerges) {
  Scratch s;
  TImportParams par;
  TImportCount c = ImportKoordFile(KoordFormat::GeoEasy, kData / "geoeasy" / "pontok.coo", par, s.sink);
  EXPECT_EQ(c.Read, 3);
  EXPECT_EQ(c.Added, 3);
  EXPECT_EQ(ImportSummaryText(c), "3 db koordinátából beolvasva: 3");
  c = ImportKoordFile(KoordFormat::GeoEasy, kData / "geoeasy" / "pontok.coo", par, s.sink);
  EXPECT_EQ(c.Added, 3);
  EXPECT_EQ(s.list.Count(), 3);
  c = ImportKoordFile(KoordFormat::Gsi8, kData / "nincs.gsi", par, s.sink);
  EXPECT_EQ(c.Added, 0);
  EXPECT_TRUE(ImportFailed());
  c = ImportKoordFile(KoordFormat::Delimited, kData / "nincs.txt", par, s.sink);
  EXPECT_TRUE(ImportFailed());
}

TEST(KoordImportText, ProgressFollowsTheLines) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += std::to_string(i) + " 650000 250000\n";
  const fs::path f = WriteTemp("sok.txt", text);
  std::vector<std::pair<int64_t, int64_t>> seen;
  TImportParams par;
  par.Progress = [&](int64_t done, int64_t total) { seen.emplace_back(done, total); };
  Scratch s;
  EXPECT_EQ(ImportTextLayout(f, 1, par, s.sink).Added, 3000);
  const std::vector<std::pair<int64_t, int64_t>> want = {{0, 3000}, {1024, 3000}, {2048, 3000}};
  EXPECT_EQ(seen, want);
}

// A field-book JOB file: the station and the computed point carry coordinates, the point with
// only its measurements is listed, not stored.
TEST(KoordImportInstrument, GeodimeterJob) {
  Scratch s;
  TImportParams par;
  par.Apt = 0;
  const TImportCount c = ImportKoordFile(KoordFormat::Geodimeter, kData / "geodimeter" / "meres.job", par, s.sink);
  EXPECT_EQ(c.Added, 2);
  ExpectPoint(s, "ST1", 650000, 250000, 120.15, "", 0);
  ExpectPoint(s, "201", 650017.901, 250017.752, 120.532, "KO", 0);
  EXPECT_EQ(s.Get("202"), nullptr);
  EXPECT_TRUE(NoteMentions("meres.job, 23. sor"));
}

// A NUL byte once made the splitter stop without moving on; a file saved as UTF-16 by an editor
// is full of them. Both now import, the NUL line listed.
TEST(KoordImportBytes, NulLinesAreSkippedAndUtf16IsDecoded) {
  {
    const fs::path f = WriteTemp("nul.txt", "");
    std::ofstream(f, std::ios::binary) << std::string("1,650000,250000\r\n2,650001\0,250001\r\n3,650002,250002\r\n\0", 54);
    Scratch s;
    const TImportCount c = ImportTextLayout(f, 1, TImportParams{}, s.sink);
    EXPECT_EQ(c.Added, 2);
    ExpectPoint(s, "3", 650002, 250002, 0, "", 1);
    EXPECT_TRUE(NoteMentions("nul.txt, 2. sor: a sor NUL karaktert tartalmaz")) << ImportNoteText();
    EXPECT_TRUE(NoteMentions("nul.txt, 4. sor"));
    // The delimited import of the file read whole finds the NUL line as well.
    TTextLines lines;
    ASSERT_TRUE(ReadTextLines(f, lines));
    Scratch d;
    TTxtLayout lay;
    lay.Sep = ',';
    EXPECT_EQ(ImportDelimitedLines(lines, lay, TImportParams{}, d.sink, "nul.txt").Added, 2);
    EXPECT_TRUE(NoteMentions("nul.txt, 2. sor: a sor NUL karaktert tartalmaz")) << ImportNoteText();
    EXPECT_EQ(SplitCommaText(std::string_view("a\0b,c", 5)), (std::vector<std::string>{"a", "b", "c"}));
  }
  std::u16string wide;
  for (char c : std::string("Pont,Y,X\r\n1_")) wide += static_cast<char16_t>(c);
  wide += u'\u00E1';
  for (char c : std::string(",650000.5,250000.25\r\n")) wide += static_cast<char16_t>(c);
  for (const bool bom : {true, false}) {
    SCOPED_TRACE(bom ? "with mark" : "NUL-interleaved");
    std::string bytes = bom ? std::string("\xFF\xFE", 2) : std::string();
    for (char16_t u : wide) {
      bytes += static_cast<char>(u & 0xFF);
      bytes += static_cast<char>(u >> 8);
    }
    const fs::path f = WriteTemp("utf16.csv", "");
    std::ofstream(f, std::ios::binary) << bytes;
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadTextLines(f, lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "1_á,650000.5,250000.25");
    TTxtLayout l;
    l.Sep = ',';
    l.HeaderLines = 1;
    Scratch s;
    EXPECT_EQ(ImportDelimitedLines(lines, l, TImportParams{}, s.sink, "utf16.csv").Added, 1);
    ExpectPoint(s, "1_Á", 650000.5, 250000.25, 0, "", 1);
  }
}

// A file an editor saved as UTF-8 with its byte-order mark: the mark is no part of the first
// point's number, and the letters after it are read as UTF-8; the same points saved in code page
// 1250 without a mark read alike. Layout 2, the delimited import and an instrument reader.
TEST(KoordImportBytes, Utf8MarkIsSkippedAndItsTextIsUtf8) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string text = "Pécs1 650000.5 250000.25 101.5\r\nŐrház 650001 250001 102\r\n";
  for (const bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "UTF-8 with its mark" : "code page 1250");
    const fs::path f = WriteTemp("bom.txt", "");
    std::ofstream(f, std::ios::binary) << (marked ? bom + text : Utf8ToCp1250(text));
    Scratch s;
    const TImportCount c = ImportTextLayout(f, 2, TImportParams{}, s.sink);
    EXPECT_EQ(c.Read, 2);
    EXPECT_EQ(c.Added, 2);
    ExpectPoint(s, "PÉCS1", 650000.5, 250000.25, 101.5, "", 1);
    ExpectPoint(s, "ŐRHÁZ", 650001, 250001, 102, "", 1);

    std::vector<std::string> lines;
    ASSERT_TRUE(ReadTextLines(f, lines));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Pécs1 650000.5 250000.25 101.5");
    Scratch d;
    TTxtLayout l{' ', 0, 1, 2, 3, 4, 0, "0.0", ""};
    EXPECT_EQ(ImportDelimitedLines(lines, l, TImportParams{}, d.sink, "bom.txt").Added, 2);
    ExpectPoint(d, "PÉCS1", 650000.5, 250000.25, 101.5, "", 1);

    const std::string are = "2=Kútfő\r\n38=650010.5\r\n37=250020.25\r\n39=105.5\r\n4=kerítés\r\n";
    const fs::path a = WriteTemp("bom.are", "");
    std::ofstream(a, std::ios::binary) << (marked ? bom + are : Utf8ToCp1250(are));
    Scratch g;
    EXPECT_EQ(ImportGeodimeterAre(a, 0, 1, 0, TKoordFelt{}, g.sink), 1) << ImportNoteText();
    ExpectPoint(g, "KÚTFŐ", 650010.5, 250020.25, 105.5, "KERÍTÉS", 0);
  }
  // A letter code page 1250 lacks becomes "?", as any text the lists keep.
  const fs::path f = WriteTemp("bom2.txt", "");
  std::ofstream(f, std::ios::binary) << bom + "P\xE2\x82\xAC" "1 650000 250000\n";
  std::vector<std::string> lines;
  ASSERT_TRUE(ReadTextLines(f, lines));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "P\xE2\x82\xAC" "1 650000 250000");  // the euro sign is in the code page
  std::ofstream(f, std::ios::binary | std::ios::trunc) << bom + "P\xE4\xB8\x80 650000 250000\n";
  ASSERT_TRUE(ReadTextLines(f, lines));
  EXPECT_EQ(lines[0], "P? 650000 250000");
}

// Every kind of line end splits a coordinate file alike: CR LF, LF, a lone CR (the line count of
// the progress bar counts it too), mixed, empty lines, a last line without its end; also where
// the file is read in pieces and a piece ends between a CR and its LF, or just after a lone CR.
TEST(KoordImportBytes, EveryLineEndAlike) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"1 2 3\r\n4 5 6\r\n", {"1 2 3", "4 5 6"}},
      {"1 2 3\n4 5 6", {"1 2 3", "4 5 6"}},
      {"1 2 3\r4 5 6\r", {"1 2 3", "4 5 6"}},
      {"1 2 3\r4 5 6", {"1 2 3", "4 5 6"}},
      {"a\nb\r\nc\rd\n\re", {"a", "b", "c", "d", "", "e"}},
      {"\r\r\n\n", {"", "", ""}},
      {"\xE1\rb\r", {"á", "b"}},  // code page 1250, converted whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    const fs::path f = WriteTemp("ends.txt", "");
    std::ofstream(f, std::ios::binary) << c.bytes;
    std::vector<std::string> lines;
    ASSERT_TRUE(ReadTextLines(f, lines));
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(CountFileLines(f), static_cast<int>(c.lines.size()));
    TTextLines t;
    t.Assign(c.bytes);
    ASSERT_EQ(t.size(), c.lines.size());
  }
  // Pieces of a megabyte: a CR LF across the first boundary, a lone CR just before the second.
  constexpr size_t kPiece = size_t(1) << 20;
  std::string big(kPiece - 1, 'x');
  big += "\r\n1 650000 250000\r";
  big += std::string(2 * kPiece - big.size() - 1, 'y');
  big += "\r2 650001 250001\r";
  const fs::path f = WriteTemp("ends_big.txt", "");
  std::ofstream(f, std::ios::binary) << big;
  TTextLines lines;
  ASSERT_TRUE(ReadTextLines(f, lines));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].size(), kPiece - 1);
  EXPECT_EQ(lines[1], "1 650000 250000");
  EXPECT_EQ(lines[3], "2 650001 250001");
  Scratch s;
  EXPECT_EQ(ImportTextLayout(f, 1, TImportParams{}, s.sink).Added, 2);
  ExpectPoint(s, "2", 650001, 250001, 0, "", 1);
}

// A line cut short loses a value its layout needs: it is skipped and named with its line and
// reason, and the points around it come in whole. Never a coordinate of 0 in its place.
TEST(KoordImportCut, ALineMissingAValueIsSkippedInEveryLayout) {
  struct Case {
    KoordFormat format;
    const char* name;
    const char* text;  // points 1 and 3 whole, point 2 cut
    const char* reason;
  };
  const Case cases[] = {
      {KoordFormat::PszYX, "l1.txt", "1 650000 250000\n2 650001\n3 650002 250002\n", "2. sor: hiányzó mező"},
      {KoordFormat::PszYXZ, "l2.txt", "1 650000 250000 10\n2\t650001\t250001\n3 650002 250002 12\n",
       "2. sor: hiányzó mező (4 kell, 3 van)"},
      {KoordFormat::PszYXKod, "l3.txt", "1 650000 250000 KO\n2 650001\n3 650002 250002\n", "2. sor: hiányzó mező"},
      {KoordFormat::PszYXZKod, "l4.txt", "1 650000 250000 10 KO\n2 650001 250001\n3 650002 250002 12\n",
       "2. sor: hiányzó mező"},
      {KoordFormat::PszXYZKod, "l5.txt", "1 250000 650000 10\n2 250001 650001\n3 250002 650002 12 FA\n",
       "2. sor: hiányzó mező"},
      {KoordFormat::GeoProfi, "l6.eov", "1 650000.00 250000.00 10.00KO\n2 650001.00 250001.00\n3 650002.00 250002.00 12.00\n",
       "2. sor: hiányzó mező"},
      {KoordFormat::GeoEasy, "cut.coo", "{5 1} {38 650000} {37 250000}\n{5 2} {38 650001} {37\n{5 3} {38 650002} {37 250002}\n",
       "2. sor: a(z) 37 kódú mező értéke hiányzik"},
      {KoordFormat::GeoEasy, "noy.coo", "{5 1} {38 650000} {37 250000}\n{5 2} {37 250001}\n{5 3} {38 650002} {37 250002}\n",
       "2. sor: a(z) 2 pontnak nincs Y koordinátája"},
      {KoordFormat::Geodimeter, "cut.are", "5=1\n38=650000\n37=250000\n5=2\n38=650001\n5=3\n38=650002\n37=250002\n",
       "4. sor: a(z) 2 pontnak nincs X koordinátája"},
      {KoordFormat::Gsi8, "cut.gsi",
       "110001+00000001 81..00+50000000 82..00+25000000 \n110002+00000002 81..00+50000100 \n"
       "110003+00000003 81..00+50000200 82..00+25000200 \n",
       "2. sor: hiányzó koordináta"},
      {KoordFormat::SokkiaSdr, "cut.sdr",
       "00NMSDR33 V04-04.02                         2\n10NMMUNKA           2\n08KI   1 650000.00 250000.00\n"
       "08KI   2 650001.00\n08KI   3 650002.00 250002.00\n",
       "4. sor: hiányzó koordináta"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    const TImportCount n = ImportKoordFile(c.format, WriteTemp(c.name, c.text), TImportParams{}, s.sink);
    EXPECT_EQ(n.Added, 2);
    EXPECT_FALSE(ImportFailed()) << ImportNoteText();
    EXPECT_EQ(s.Get("2"), nullptr);
    EXPECT_NE(s.Get("1"), nullptr);
    ASSERT_NE(s.Get("3"), nullptr);
    EXPECT_NE(s.Get("3")->X, 0.0);
    EXPECT_TRUE(NoteMentions(std::string(c.name) + ", " + c.reason)) << ImportNoteText();
  }
}

// Numbers longer than the list's 20 characters: a cut is named; a second number that the cut
// would make the same as an earlier one is refused and named, never merged into it.
TEST(KoordImportCut, LongPointNumbersAreNamedAndNeverMerged) {
  const std::string stem = "TELEKHATAR-2024-0817-KELETI-SAROK";  // 33 characters
  const std::string cut = stem.substr(0, 20);
  const std::string text = stem + "-A 650000 250000\n" + stem + "-b 650001 250001\n" + cut +
                           " 650002 250002\n" + stem + "-A 650003 250003\n";
  Scratch s;
  const TImportCount n = ImportKoordFile(KoordFormat::PszYX, WriteTemp("hosszu.txt", text), TImportParams{}, s.sink);
  EXPECT_EQ(n.Read, 4);
  EXPECT_EQ(n.Added, 2);  // the first and its repetition, merged as the same number
  ASSERT_NE(s.Get(cut), nullptr);
  EXPECT_EQ(s.list.Count(), 1);
  ASSERT_EQ(ImportRemarkTexts().size(), 1u);
  EXPECT_NE(ImportRemarkTexts()[0].find("hosszu.txt, 1. sor: a(z) \"" + stem + "-A\" pontszám 20 karakternél hosszabb"),
            std::string::npos)
      << ImportRemarkTexts()[0];
  EXPECT_EQ(ImportSkippedCount(), 2u);
  EXPECT_TRUE(NoteMentions("hosszu.txt, 2. sor: a(z) \"" + stem + "-B\" pontszám 20 karakterre vágva"));
  EXPECT_TRUE(NoteMentions("hosszu.txt, 3. sor: a(z) \"" + cut + "\""));
  EXPECT_TRUE(NoteMentions("mint a(z) \"" + stem + "-A\" pontszáma"));

  // The same rule in the delimited text and the instrument readers.
  Scratch d;
  const std::vector<std::string> lines = {stem + "-A;1;2", stem + "-B;3;4"};
  EXPECT_EQ(ImportDelimitedLines(lines, TTxtLayout{';', 0, 1, 2, 3, 0, 0, "0", ""}, TImportParams{}, d.sink, "p.csv").Added, 1);
  EXPECT_TRUE(NoteMentions("p.csv, 2. sor: a(z) \"" + stem + "-B\""));
  Scratch g;
  const fs::path coo = WriteTemp("h.coo", "{5 " + stem + "-A} {38 1} {37 2}\n{5 " + stem + "-B} {38 3} {37 4}\n");
  EXPECT_EQ(ImportKoordFile(KoordFormat::GeoEasy, coo, TImportParams{}, g.sink).Added, 1);
  EXPECT_TRUE(NoteMentions("h.coo, 2. sor: a(z) \"" + stem + "-B\""));
}

TEST(KoordImportCut, FailuresNameTheirFile) {
  Scratch s;
  TTxtLayout l{',', 0, 1, 2, 3, 4, 0, "magas", ""};
  ImportDelimitedLines({"1,2,3"}, l, TImportParams{}, s.sink, "pontok.csv");
  EXPECT_TRUE(NoteMentions("pontok.csv: a Z alapértéke nem szám"));
  ImportKoordFile(KoordFormat::Delimited, WriteTemp("x.csv", "1,2,3\n"), TImportParams{}, s.sink);
  EXPECT_TRUE(NoteMentions("x.csv: nem támogatott"));
}
