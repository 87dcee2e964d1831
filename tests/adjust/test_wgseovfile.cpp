// Whole point files between WGS84 and EOV: the separator rule, geographic and geocentric lines,
// the output forms, the report, the forms not provided, and the names that stop a conversion.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "adjust/wgseovfile.h"
#include "common/angutils.h"
#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/errors.h"
#include "common/uiport.h"
#include "common/vsstring.h"
#include "jengine/jengine.h"
#include "kvvetulet/kvvetulet.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

std::vector<std::string> Lines(const fs::path& f) {
  const std::string s = ReadFileBytes(f);
  std::vector<std::string> out;
  size_t pos = 0;
  for (size_t e; (e = s.find("\r\n", pos)) != std::string::npos; pos = e + 2)
    out.push_back(Cp1250ToUtf8(s.substr(pos, e - pos)));
  EXPECT_EQ(pos, s.size()) << "CR LF line ends";
  return out;
}

struct WgsFile : ::testing::Test {
  void SetUp() override {
    dir = fs::path(testing::TempDir()) /
          ("wgsfile_" + std::to_string(::getpid()) + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    j.Connect();
    // m = 1 and no shifts or turns: WGS84 geocentric is taken for GRS67 unchanged.
    use.Seven = true;
    use.SevenPrm = &seven;
  }
  void TearDown() override { fs::remove_all(dir); }
  // Point files are code page 1250, as the instruments' software writes them.
  fs::path Write(const std::string& name, const std::string& text) {
    WriteFileAtomic(dir / name, Utf8ToCp1250(text));
    return dir / name;
  }
  // The EOV position the identity set gives for a geographic WGS84 point: the first pass hands
  // the geocentric values on with 3 decimals.
  static void Expected(double lat, double lon, double h, double& y, double& x, double& hh) {
    double X, Y, Z;
    WgsToEur(DegToRad(lat), DegToRad(lon), h, &X, &Y, &Z);
    GrsToEov(R3(X), R3(Y), R3(Z), &y, &x, &hh);
  }
  static double R3(double v) { return std::strtod(RealToText(0, 3, v).c_str(), nullptr); }
  fs::path dir;
  ScriptedUiPort port;
  UiPortScope scope{port};
  jengine::TJDLLServer j;
  TSevenPrm seven;
  TWgsEovInUse use;
};

TEST_F(WgsFile, SemicolonLineIsLatitudeLongitudeAndHeight) {
  const fs::path in = Write("pontok.txt", "P1;47.5;19.05;180;kő\r\n");
  TWgsFileJob job{in, dir / "ki.dat", 1, 1, {}};
  int steps = 0;
  job.Step = [&] { ++steps; };
  const TWgsFileResult r = ConvertWgsFileToEov(j, use, job);
  EXPECT_TRUE(r.Ran);
  EXPECT_EQ(r.Points, 1);
  EXPECT_EQ(steps, 2) << "one step per line in each pass";
  double y, x, h;
  Expected(47.5, 19.05, 180, y, x, h);
  EXPECT_EQ(Lines(dir / "ki.dat"),
            std::vector<std::string>{"P1" + RealToText(14, 3, y) + RealToText(14, 3, x) + RealToText(14, 3, h) + " kő"});
  const auto rep = Lines(dir / "pontok.trjkv.txt");
  ASSERT_GE(rep.size(), 14u);
  EXPECT_EQ(rep[0], "VsTrafo Transzformálási jegyzőkönyv: WGS84 -> EOV");
  EXPECT_EQ(rep[1], std::string(80, '-'));
  EXPECT_EQ(rep[3], " Alkalmazott transzformációs paraméterek: 7 paraméteres");
  EXPECT_EQ(rep[4], "  dx=   0.000");
  EXPECT_EQ(rep[10], "   m=   1.000");
  EXPECT_EQ(rep[14], "Psz         X (EUREF89) Y (EUREF89) Z (EUREF89)   Y (EOV)     X (EOV)  H (EOV) mj");
  double X, Y, Z;
  WgsToEur(DegToRad(47.5), DegToRad(19.05), 180, &X, &Y, &Z);
  EXPECT_EQ(rep[15], PadRight("P1", 10) + RealToText(12, 3, R3(X)) + RealToText(12, 3, R3(Y)) + RealToText(12, 3, R3(Z)) +
                         RealToText(12, 3, y) + RealToText(11, 3, x) + RealToText(8, 3, h) + " kő");
}

TEST_F(WgsFile, FirstLineSetsTheSeparatorAndTenLinesAreTenPoints) {
  std::string text = "1,47.1,19.1,100\n";
  for (int i = 2; i <= 10; ++i) text += std::to_string(i) + "\t47." + std::to_string(i) + "\t19.2\t100\n";
  const fs::path in = Write("vesszo.dat", text);
  const TWgsFileResult r = ConvertWgsFileToEov(j, use, {in, dir / "ki.txt", 1, 2, {}});
  EXPECT_EQ(r.Points, 1);
  const auto out = Lines(dir / "ki.txt");
  ASSERT_EQ(out.size(), 1u);
  double y, x, h;
  Expected(47.1, 19.1, 100, y, x, h);
  EXPECT_EQ(out[0], "1;" + RealToText(0, 3, y) + ";" + RealToText(0, 3, x) + ";" + RealToText(0, 3, h) + ";");
  // Split at commas throughout: a tab line is one field, its numbers 0, which is no position of
  // the EOV range: each is named with its line and left out.
  ASSERT_EQ(r.Outside.size(), 9u);
  EXPECT_EQ(r.Outside[0].rfind("2\t47.2\t19.2\t100 (2. sor): A(z) Y=", 0), 0u) << r.Outside[0];
  EXPECT_NE(r.Outside[0].find("EOV tartományán"), std::string::npos) << r.Outside[0];
}

TEST_F(WgsFile, GeocentricLinesGeoProfiAndDxfForms) {
  double X, Y, Z;
  WgsToEur(DegToRad(47.3), DegToRad(18.9), 150, &X, &Y, &Z);
  const std::string line = "A12 " + RealToText(0, 3, X) + " " + RealToText(0, 3, Y) + " " + RealToText(0, 3, Z);
  const fs::path in = Write("geo.txt", line + "\n" + line + " kerítés\n\n");
  double y, x, h;
  GrsToEov(std::round(X * 1000) / 1000, std::round(Y * 1000) / 1000, std::round(Z * 1000) / 1000, &y, &x, &h);
  ASSERT_EQ(ConvertWgsFileToEov(j, use, {in, dir / "ki.eov", 1, 3, {}}).Points, 2) << "an empty line is no point";
  const auto gp = Lines(dir / "ki.eov");
  ASSERT_EQ(gp.size(), 2u);
  const std::string head = PadRight("A12,", 13) + RealToText(10, 2, y) + " " + RealToText(10, 2, x) + " " +
                           RealToText(8, 2, h);
  EXPECT_EQ(gp[0], head + "...");
  EXPECT_EQ(gp[1], head + "KERÍTÉS");

  ASSERT_EQ(ConvertWgsFileToEov(j, use, {in, dir / "ki.dxf", 1, 4, {}}).Points, 2);
  const auto dxf = Lines(dir / "ki.dxf");
  ASSERT_GE(dxf.size(), 42u);
  // The version, and the code page of the names and notes.
  EXPECT_EQ(std::vector<std::string>(dxf.begin() + 4, dxf.begin() + 12),
            (std::vector<std::string>{"  9", "$ACADVER", "  1", "AC1009", "  9", "$DWGCODEPAGE", "  3", "ANSI_1250"}));
  EXPECT_EQ(dxf[37], "ENTITIES");
  EXPECT_EQ(std::vector<std::string>(dxf.begin() + 38, dxf.begin() + 48),
            (std::vector<std::string>{"  0", "POINT", "  8", "0", " 10", RealToText(0, 3, y), " 20",
                                      RealToText(0, 3, x), " 30", RealToText(0, 3, h)}));
  EXPECT_EQ(dxf[dxf.size() - 1], "EOF");
}

TEST_F(WgsFile, SpectrumSurveySkipsTenLinesAndSplitsAtCommas) {
  std::string text;
  for (int i = 0; i < 10; ++i) text += "fejléc " + std::to_string(i) + "\n";
  text += "S1,47.5,19.05,180\n";
  const fs::path in = Write("spectrum.txt", text);
  EXPECT_EQ(ConvertWgsFileToEov(j, use, {in, dir / "ki.dat", 2, 1, {}}).Points, 1);
  EXPECT_EQ(Lines(dir / "ki.dat").size(), 1u);
}

TEST_F(WgsFile, EovToWgsFormsAndTheFormsNotProvided) {
  double y, x, h;
  Expected(47.5, 19.05, 0, y, x, h);
  const fs::path in =
      Write("eov.dat", "E1 " + RealToText(0, 3, y) + " " + RealToText(0, 3, x) + " " + RealToText(0, 3, h) + " jel\n");
  ASSERT_EQ(ConvertEovFileToWgs(j, use, {in, dir / "ll.dat", 1, 2, {}}).Points, 1);
  const auto ll = Lines(dir / "ll.dat");
  ASSERT_EQ(ll.size(), 1u);
  Titem it;
  InitItem(it);
  it.Text = ll[0];
  EXPECT_EQ(GetItemStr(it, 1), "E1");
  EXPECT_NEAR(GetItemFloat(it, 2), 47.5, 1e-7);
  EXPECT_NEAR(GetItemFloat(it, 3), 19.05, 1e-7);
  EXPECT_EQ(GetItemStr(it, 2).size(), 11u) << "8 decimals";
  EXPECT_EQ(GetItemStr(it, 5), "jel");

  ASSERT_EQ(ConvertEovFileToWgs(j, use, {in, dir / "xyz.dat", 1, 1, {}}).Points, 1);
  EXPECT_EQ(Lines(dir / "xyz.dat")[0].rfind("E1 ", 0), 0u);

  TWgsFileResult r = ConvertEovFileToWgs(j, use, {in, dir / "g7.txt", 1, 3, {}});
  EXPECT_EQ(r.NotProvided, "Még nincs kész: G7TOWIN out");
  EXPECT_EQ(Lines(dir / "g7.txt"), (std::vector<std::string>{"Version 2", "D WGS-84", "M DMS", "Z 0.000000"}));
  r = ConvertEovFileToWgs(j, use, {in, dir / "g.grm", 1, 4, {}});
  EXPECT_EQ(r.NotProvided, "Még nincs kész: Garmin out");
  EXPECT_EQ(Lines(dir / "g.grm").size(), 11u) << "the header only";
  for (int f : {2, 3}) {
    r = ConvertEovFileToWgs(j, use, {in, dir / "nem.dat", f, 1, {}});
    EXPECT_EQ(r.NotProvided, f == 2 ? "Még nem kész: GeoProfi inp" : "Még nem kész: AutoCAD DXF inp");
    EXPECT_FALSE(fs::exists(dir / "nem.dat"));
  }
}

// The second pass converts what the first pass wrote with 3 decimals, in both directions: lines
// given with more decimals come out as their 3-decimal values would.
TEST_F(WgsFile, SecondPassConvertsTheValuesRoundedToThreeDecimals) {
  std::string wgs, eov;
  struct Want {
    std::string fromWgs, fromEov, unroundedWgs;
  };
  std::vector<Want> want;
  for (int i = 0; i < 20; ++i) {
    double X, Y, Z;
    WgsToEur(DegToRad(47.1 + 0.0137 * i), DegToRad(18.2 + 0.0191 * i), 120 + 3.3 * i, &X, &Y, &Z);
    X += 0.00031 * i, Y -= 0.00047 * i, Z += 0.00023 * i;  // five decimals that matter
    wgs += "W" + std::to_string(i) + " " + RealToText(0, 5, X) + " " + RealToText(0, 5, Y) + " " + RealToText(0, 5, Z) + "\n";
    const double ey = 600000.12345 + 1234.56789 * i, ex = 200000.54321 + 987.65432 * i, eh = 100.00049 + i;
    eov += "E" + std::to_string(i) + " " + RealToText(0, 5, ey) + " " + RealToText(0, 5, ex) + " " +
           RealToText(0, 5, eh) + "\n";
    Want w;
    auto eovLine = [&](double a, double b, double c) {
      double y, x, h;
      GrsToEov(a, b, c, &y, &x, &h);
      return "W" + std::to_string(i) + RealToText(14, 3, y) + RealToText(14, 3, x) + RealToText(14, 3, h) + " ";
    };
    const double x5 = TextToReal(RealToText(0, 5, X)), y5 = TextToReal(RealToText(0, 5, Y)),
                 z5 = TextToReal(RealToText(0, 5, Z));
    w.fromWgs = eovLine(R3(x5), R3(y5), R3(z5));
    w.unroundedWgs = eovLine(x5, y5, z5);
    // EOV -> WGS84 with the identity set: GRS67 geocentric of the rounded EOV values, which the
    // engine's sentence takes with 3 decimals again.
    double gx, gy, gz;
    EovToGrs(R3(TextToReal(RealToText(0, 5, ey))), R3(TextToReal(RealToText(0, 5, ex))),
             R3(TextToReal(RealToText(0, 5, eh))), &gx, &gy, &gz);
    w.fromEov = "E" + std::to_string(i) + " " + RealToText(0, 3, R3(gx)) + " " + RealToText(0, 3, R3(gy)) + " " +
                RealToText(0, 3, R3(gz)) + " ";
    want.push_back(w);
  }
  ASSERT_EQ(ConvertWgsFileToEov(j, use, {Write("w.txt", wgs), dir / "w.dat", 1, 1, {}}).Points, 20);
  ASSERT_EQ(ConvertEovFileToWgs(j, use, {Write("e.txt", eov), dir / "e.dat", 1, 1, {}}).Points, 20);
  const auto w = Lines(dir / "w.dat"), e = Lines(dir / "e.dat");
  ASSERT_EQ(w.size(), 20u);
  ASSERT_EQ(e.size(), 20u);
  int differ = 0;
  for (size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(w[i], want[i].fromWgs) << i;
    EXPECT_EQ(e[i], want[i].fromEov) << i;
    differ += want[i].fromWgs != want[i].unroundedWgs;
  }
  EXPECT_GT(differ, 0) << "the fixture holds lines whose last digit the rounding decides";
}

// A line whose coordinates give no finite result is refused naming the file and the line, and
// nothing is written.
TEST_F(WgsFile, LineWithoutAFiniteResultNamesTheFileAndLine) {
  seven.m = 1e305;  // a set no file can give: every product overflows
  const fs::path in = Write("nagy.dat", "\nW1 4106960 1419251 4653575\n");
  try {
    ConvertWgsFileToEov(j, use, {in, dir / "ki.dat", 1, 1, {}});
    ADD_FAILURE() << "converted";
  } catch (const FormatError& e) {
    EXPECT_EQ(std::string(e.what()), std::string("nagy.dat, 2. sor (W1): ") + kWgsEovNonFiniteResult);
  }
  EXPECT_FALSE(fs::exists(dir / "ki.dat"));
  EXPECT_FALSE(fs::exists(dir / "nagy.trjkv.txt"));
}

TEST_F(WgsFile, NoNamesOrOneFileUnderTwoNamesDoNothing) {
  const fs::path in = Write("a.dat", "P1 47.5 19.05 180\n");
  fs::create_symlink(in, dir / "link.dat");
  for (const fs::path& out : {fs::path(), in, dir / "." / "a.dat", dir / "link.dat"}) {
    EXPECT_FALSE(ConvertWgsFileToEov(j, use, {in, out, 1, 1, {}}).Ran) << out;
    EXPECT_FALSE(ConvertEovFileToWgs(j, use, {in, out, 1, 1, {}}).Ran) << out;
  }
  EXPECT_FALSE(ConvertWgsFileToEov(j, use, {{}, dir / "b.dat", 1, 1, {}}).Ran);
  EXPECT_EQ(ReadFileBytes(in), "P1 47.5 19.05 180\n") << "the input is never written";
  EXPECT_FALSE(fs::exists(dir / "a.trjkv.txt"));
}

TEST_F(WgsFile, OutputUnderTheReportsNameIsRefused) {
  const fs::path in = Write("a.dat", "P1 47.5 19.05 180\n");
  EXPECT_THROW(ConvertWgsFileToEov(j, use, {in, dir / "a.trjkv.txt", 1, 1, {}}), FileError);
  EXPECT_FALSE(fs::exists(dir / "a.trjkv.txt"));
  // EOV to WGS84 writes no report: the name is free there.
  Write("a.dat", "P1 650000 200000 180\n");
  EXPECT_EQ(ConvertEovFileToWgs(j, use, {in, dir / "a.trjkv.txt", 1, 1, {}}).Points, 1);
}

// The file page converts only inside the EOV range, and with automatic sets only within reach
// of the national tables: a point a millimetre outside and one in Lower Austria are each named with
// its line and left out, and so is one whose field holds "nan" (as no number); the others are
// converted.
TEST_F(WgsFile, PointsOutsideTheAreaAreNamedAndLeftOut) {
  const fs::path in = Write("eov.dat",
                            "JO 650000.000 200000.000 100.000\n"
                            "NYUGAT 383999.999 200000.000 100.000\n"
                            "DEL 650000.000 31999.999 100.000\n"
                            "NAN nan 200000.000 100.000\n"
                            "ESZAK 650000.000 384000.001 100.000\n"
                            "SZELE 384000.000 32000.000 100.000\n");
  TWgsFileResult r = ConvertEovFileToWgs(j, use, {in, dir / "w.dat", 1, 1, {}});
  EXPECT_EQ(r.Points, 2);  // JO and the corner of the range
  const auto out = Lines(dir / "w.dat");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].rfind("JO ", 0), 0u);
  EXPECT_EQ(out[1].rfind("SZELE ", 0), 0u);
  const std::string range = " pont kívül esik az EOV tartományán (Y 384 000 - 960 000 m, X 32 000 - 384 000 m), "
                            "nem számítható át.";
  EXPECT_EQ(r.Outside, (std::vector<std::string>{
                           "NYUGAT (2. sor): A(z) Y=383999.999, X=200000.000" + range,
                           "DEL (3. sor): A(z) Y=650000.000, X=31999.999" + range,
                           "ESZAK (5. sor): A(z) Y=650000.000, X=384000.001" + range,
                       }));
  const std::string text = WgsFileOutsideText(r.Outside);
  EXPECT_EQ(text.rfind("Ezek a pontok kívül esnek az átszámítás területén, kimaradtak:\nNYUGAT (2. sor)", 0), 0u);
  EXPECT_TRUE(WgsFileOutsideText({}).empty());
  EXPECT_EQ(r.Unreadable, std::vector<std::string>{"NAN (4. sor): a(z) 2. mező (nan) nem használható szám"});

  // WGS84 to EOV: a longitude "nan" is no longitude, not 0.
  const fs::path wgs = Write("w.txt", "P1 47.5 19.05 150\nP2 47.5 nan 150\n");
  r = ConvertWgsFileToEov(j, use, {wgs, dir / "e.dat", 1, 1, {}});
  EXPECT_EQ(r.Points, 1);
  EXPECT_TRUE(r.Outside.empty());
  EXPECT_EQ(r.Unreadable, std::vector<std::string>{"P2 (2. sor): a(z) 3. mező (nan) nem használható szám"});
  EXPECT_EQ(Lines(dir / "e.dat").size(), 1u);

  // Automatic sets from a table over the whole range: Lower Austria is far from the tables.
  TWgsEovTable table;
  for (double y = 384000; y <= 960000; y += 24000)
    for (double x = 32000; x <= 384000; x += 24000) {
      TWgsEovBuiltinPoint p;
      p.Y = y, p.X = x, p.H = 100 + 70 * (table.size() % 5);
      EovToGrs(p.Y, p.X, p.H, &p.Xw, &p.Yw, &p.Zw);
      table.push_back(p);
    }
  TWgsEovInUse autoUse;
  autoUse.Auto = true;
  autoUse.Table = &table;
  const fs::path au = Write("au.dat", "BP 649000 239000 120\nAT 420000 350000 300\n");
  r = ConvertEovFileToWgs(j, autoUse, {au, dir / "aw.dat", 1, 1, {}});
  EXPECT_EQ(r.Points, 1);
  ASSERT_EQ(r.Outside.size(), 1u);
  EXPECT_EQ(r.Outside[0].rfind("AT (2. sor): A(z) Y=420000.000, X=350000.000 pont kívül esik az országos pontok "
                               "területén",
                               0),
            0u)
      << r.Outside[0];
}

TEST_F(WgsFile, AutomaticSetPerPointAndPointsWithoutOne) {
  // A table made with the identity set: every automatic set reproduces it.
  TWgsEovTable table;
  for (int i = 0; i < 16; ++i) {
    TWgsEovBuiltinPoint p;
    p.Y = 640000 + 6000 * (i % 4);
    p.X = 220000 + 6000 * (i / 4);
    p.H = 100 + 70 * (i % 5);
    EovToGrs(p.Y, p.X, p.H, &p.Xw, &p.Yw, &p.Zw);
    table.push_back(p);
  }
  TWgsEovInUse autoUse;
  autoUse.Auto = true;
  autoUse.Table = &table;
  double y, x, h;
  Expected(47.3, 19.0, 200, y, x, h);
  ASSERT_GT(y, 640000);
  const fs::path in = Write("auto.txt", "P1 47.3 19.0 200\nP2 47.31 19.01 210\n");
  TWgsFileResult r = ConvertWgsFileToEov(j, autoUse, {in, dir / "ki.dat", 1, 1, {}});
  EXPECT_EQ(r.Points, 2);
  Titem it;
  InitItem(it);
  it.Text = Lines(dir / "ki.dat")[0];
  EXPECT_NEAR(GetItemFloat(it, 2), y, 0.002);
  EXPECT_NEAR(GetItemFloat(it, 3), x, 0.002);
  EXPECT_NEAR(GetItemFloat(it, 4), h, 0.002);
  // Fewer than 8 table points: no set, the points are named and skipped.
  table.resize(7);
  r = ConvertWgsFileToEov(j, autoUse, {in, dir / "ki.dat", 1, 1, {}});
  EXPECT_EQ(r.Points, 0);
  EXPECT_EQ(r.NoSet, (std::vector<std::string>{"P1", "P2"}));
}

}  // namespace

// A coordinate field that holds no number ("nan", "inf", "1e999", letters) or one beyond any
// coordinate is named with its line and field, and its point left out, both ways; the other
// points convert, and neither the points nor the report carry anything that is no number.
TEST_F(WgsFile, FieldsThatHoldNoNumberLeaveThePointOut) {
  const fs::path in = Write("rossz.dat", "P1 47.5 19.05 180\nP2 nan 19.05 180\nP3 47.5 inf 180\n"
                                         "P4 47.5 19.05 1e999\nP5 47.5 19.05 12a\nP6 4106960 1e300 4653575\n"
                                         "P7 47.6 19.1 200\n");
  const TWgsFileResult r = ConvertWgsFileToEov(j, use, {in, dir / "ki.dat", 1, 1, {}});
  EXPECT_EQ(r.Points, 2);
  EXPECT_EQ(r.Unreadable, (std::vector<std::string>{
                              "P2 (2. sor): a(z) 2. mező (nan) nem használható szám",
                              "P3 (3. sor): a(z) 3. mező (inf) nem használható szám",
                              "P4 (4. sor): a(z) 4. mező (1e999) nem használható szám",
                              "P5 (5. sor): a(z) 4. mező (12a) nem használható szám",
                              "P6 (6. sor): a(z) 3. mező (1e300) nem használható szám",
                          }));
  EXPECT_EQ(WgsFileUnreadableText(r.Unreadable).rfind("Ezeknek a pontoknak egy koordinátája nem szám, kimaradtak:\nP2 (2. sor)", 0),
            0u);
  const auto out = Lines(dir / "ki.dat");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].rfind("P1 ", 0), 0u);
  EXPECT_EQ(out[1].rfind("P7 ", 0), 0u);
  for (const fs::path& f : {dir / "ki.dat", dir / "rossz.trjkv.txt"})
    for (const std::string& l : Lines(f)) {
      EXPECT_EQ(l.find("nan"), std::string::npos) << l;
      EXPECT_EQ(l.find("inf"), std::string::npos) << l;
    }

  const fs::path eov = Write("eov.dat", "E1 650000 240000 100\nE2 650000 -nan 100\nE3 650000 240000 INF\n");
  const TWgsFileResult w = ConvertEovFileToWgs(j, use, {eov, dir / "wgs.dat", 1, 1, {}});
  EXPECT_EQ(w.Points, 1);
  EXPECT_EQ(w.Unreadable, (std::vector<std::string>{"E2 (2. sor): a(z) 3. mező (-nan) nem használható szám",
                                                    "E3 (3. sor): a(z) 4. mező (INF) nem használható szám"}));
  ASSERT_EQ(Lines(dir / "wgs.dat").size(), 1u);
}

// A note of several words comes through whole, in every output and in the report, with blanks
// or semicolons between the fields; a point without a note gets no empty text in the DXF.
TEST_F(WgsFile, NoteOfSeveralWordsStaysWholeAndNoNoteWritesNoText) {
  double y, x, h;
  Expected(47.5, 19.05, 180, y, x, h);
  const fs::path blanks = Write("blank.txt", "P1 47.5 19.05 180 kút ő  mellett\nP2 47.5 19.05 180\n");
  const fs::path semis = Write("semi.txt", "P1;47.5;19.05;180;kút ő  mellett\nP2;47.5;19.05;180\n");
  const std::string note = "kút ő  mellett";
  for (const fs::path& in : {blanks, semis}) {
    SCOPED_TRACE(in.filename().string());
    ASSERT_EQ(ConvertWgsFileToEov(j, use, {in, dir / "ki.dat", 1, 1, {}}).Points, 2);
    const auto out = Lines(dir / "ki.dat");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], "P1" + RealToText(14, 3, y) + RealToText(14, 3, x) + RealToText(14, 3, h) + " " + note);
    const auto rep = Lines(WgsReportFileName(in));
    EXPECT_TRUE(rep[rep.size() - 2].ends_with(" " + note)) << rep[rep.size() - 2];
    ASSERT_EQ(ConvertWgsFileToEov(j, use, {in, dir / "ki.eov", 1, 3, {}}).Points, 2);
    EXPECT_TRUE(Lines(dir / "ki.eov")[0].ends_with("KÚT Ő  MELLETT")) << Lines(dir / "ki.eov")[0];
  }

  ASSERT_EQ(ConvertWgsFileToEov(j, use, {blanks, dir / "ki.dxf", 1, 4, {}}).Points, 2);
  const auto dxf = Lines(dir / "ki.dxf");
  // The texts: P1's number and note, P2's number only.
  std::vector<std::string> texts;
  for (size_t i = 0; i + 1 < dxf.size(); ++i)
    if (dxf[i] == "TEXT")
      for (size_t k = i + 1; k + 1 < dxf.size() && dxf[k] != "  0"; k += 2)
        if (dxf[k] == "  1") texts.push_back(dxf[k + 1]);
  EXPECT_EQ(texts, (std::vector<std::string>{"P1", note, "P2"}));
  EXPECT_EQ(std::count(dxf.begin(), dxf.end(), "POINT"), 2);

  // The EOV input keeps its notes whole too.
  const fs::path eov = Write("eov.dat", "E1 " + RealToText(0, 3, y) + " " + RealToText(0, 3, x) + " " +
                                            RealToText(0, 3, h) + " " + note + "\n");
  ASSERT_EQ(ConvertEovFileToWgs(j, use, {eov, dir / "xyz.dat", 1, 1, {}}).Points, 1);
  EXPECT_TRUE(Lines(dir / "xyz.dat")[0].ends_with(" " + note)) << Lines(dir / "xyz.dat")[0];
}
