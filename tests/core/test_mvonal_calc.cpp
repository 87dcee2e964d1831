// The measurement lines' computation and their *.kvmva text.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/mvonal.h"
#include "core/naplo.h"
#include "core/options.h"

using namespace kv;

namespace {

// The surroundings CalcMvonal needs: point list, options, log, a save callback that only counts,
// and a fixed clock. The callback captures this, so a Stores object must not be copied or moved.
// Storing without a question is switched on, which lets points be written with no scripted answer.
struct Stores {
  TKoordList koord;
  TOptions opt;
  TNaplo log;
  int saves = 0;
  TMvCalcEnv env{koord, opt, log, 0, [this] { ++saves; }, [] { return 38426.75; }};
  ScriptedUiPort port;
  UiPortScope scope{port};
  Stores() {
    opt.PointStoreAsk = false;
    opt.Maxtiz = 3;
  }
  void Point(const std::string& psz, double y, double x) {
    TKoord p;
    p.Psz = psz;
    p.Y = y;
    p.X = x;
    p.Apt = 1;
    koord.Append(p);
  }
};

// A point lies at abscissa a along the line and ordinate b across it, both multiplied by the
// computed length over the measured one. From K to V the direction is (0.6, 0.8), so 50 and 10
// give Y = 1000 + 30 - 8 = 1022 and X = 1000 + 40 + 6 = 1046. In the second case the scale is 100
// / 99.9 = 1.001001, which also stretches the offset of 10.
TEST(CalcMvonal, ScaledOrthogonalPoints) {
  struct Case {
    std::string k, v;
    double hossz;
    double y, x;
    const char* scale;
  } cases[] = {
      {"O", "N", 100, -10, 50, "1.000000"},
      {"O", "N", 99.9, -10.01001, 50.05005, "1.001001"},
      {"K", "V", 100, 1022, 1046, "1.000000"},
  };
  for (const Case& c : cases) {
    Stores s;
    s.Point("O", 0, 0);
    s.Point("N", 0, 100);
    s.Point("K", 1000, 1000);
    s.Point("V", 1060, 1080);
    std::vector<TMvonal> lines{{c.k, c.v, c.hossz, {{"1", "KŐ", 50, 10, 0, 0}, {"2", "", 20, 0, 0, 0}}, false}};
    ASSERT_TRUE(CalcMvonal(lines, 0, s.env));
    const TKoord& p = s.koord[s.koord.IndexOfPoint("1", 0)];
    EXPECT_NEAR(p.Y, c.y, 1e-5) << c.hossz;
    EXPECT_NEAR(p.X, c.x, 1e-5) << c.hossz;
    EXPECT_EQ(p.Forras, 12);
    EXPECT_EQ(p.Apt, 0);
    EXPECT_DOUBLE_EQ(p.Datum, 38426.75);  // with the time of day
    EXPECT_TRUE(lines[0].Szamitva);
    EXPECT_NEAR(lines[0].Pontok[0].Y, c.y, 1e-5);
    EXPECT_EQ(s.saves, 2);  // after every point
    const auto& l = s.log.Lines(1);
    ASSERT_EQ(l.size(), 17u);
    EXPECT_EQ(l[4], "Mérsési vonal  Pontszám                  Y            X");
    EXPECT_EQ(l[11], std::string("        Méretarány: ") + c.scale);
    EXPECT_EQ(l[15].substr(0, 35), "          1      50.000      10.000");
  }
  Stores s;
  s.Point("O", 0, 0);
  s.Point("N", 0, 100);
  EXPECT_EQ(s.log.Lines(1).size(), 0u);
  std::vector<TMvonal> lines{{"O", "N", 100, {}, false}, {"O", "X", 100, {{"1", "", 1, 1, 0, 0}}, false}};
  // A line without points still succeeds and writes its log block.
  ASSERT_TRUE(CalcMvonal(lines, 0, s.env));
  EXPECT_EQ(s.log.Lines(1).back().substr(0, 8), "--------");
  EXPECT_FALSE(CalcMvonal(lines, 1, s.env));  // a line point not in the list: nothing
  lines[0].Hossz = 0;
  lines[0].Pontok = {{"3", "", 1, 1, 0, 0}};
  const int before = s.log.Count(1);
  EXPECT_FALSE(CalcMvonal(lines, 0, s.env));
  // Exactly one error is expected, so the unknown end point X above was refused without an error
  // box, while a zero length is reported.
  EXPECT_EQ(s.port.Texts(MsgKind::Error), std::vector<std::string>{kMvZeroLength});
  EXPECT_EQ(s.log.Count(1), before);
  EXPECT_LT(s.koord.IndexOfPoint("3", 0), 0);
}

// Lines that cannot be computed are refused whole: nothing logged, no point stored, nothing saved.
TEST(CalcMvonal, RefusedLinesLeaveNoTrace) {
  // M1 precedes M0 and is computable in the case with the huge abscissa, so finding neither stored
  // proves that all points are worked out before the first is written. There the scale is 99.875 /
  // 50 = 1.9975, and 1e308 times that exceeds the largest double. In the next case the division by
  // 1e-320 already overflows, so M1 is the point named.
  struct Case {
    const char* name;
    std::string k, v;
    double hossz;
    double a, b;
    std::string message;
  } cases[] = {
      {"ends at one position", "K", "K2", 100, 50, 10, kMvSamePlace},
      {"ends 1 ulp apart", "K", "KU", 100, 50, 10, kMvSamePlace},
      {"ends 0.9 mm apart", "K", "KM", 100, 50, 10, kMvSamePlace},
      {"abscissa too large once scaled", "K", "V", 50, 1e308, 0, "A(z) M0 pont számított koordinátája nem véges szám (NaN vagy végtelen), a mérési vonal nem számítható"},
      {"measured length that overflows the scale", "K", "V", 1e-320, 50, 10,
       "A(z) M1 pont számított koordinátája nem véges szám (NaN vagy végtelen), a mérési vonal nem számítható"},
      {"line point at infinity", "K", "INF", 100, 50, 10,
       "A(z) INF pont koordinátája nem véges szám (NaN vagy végtelen), a mérési vonal nem számítható"},
      {"measured length not a number", "K", "V", std::nan(""), 50, 10,
       "A mérési vonal mért hossza nem véges szám (NaN vagy végtelen), a pontjai nem számíthatók"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stores s;
    s.Point("K", 650000.125, 240000.5);
    s.Point("K2", 650000.125, 240000.5);
    s.Point("KU", std::nextafter(650000.125, 1e6), 240000.5);
    s.Point("KM", 650000.125, 240000.5009);
    s.Point("V", 650100, 240000.5);
    s.Point("INF", HUGE_VAL, 240000.5);
    std::vector<TMvonal> lines{{c.k, c.v, c.hossz, {{"M1", "", 10, 1, 0, 0}, {"M0", "", c.a, c.b, 0, 0}}, false}};
    EXPECT_FALSE(CalcMvonal(lines, 0, s.env));
    EXPECT_EQ(s.port.Texts(MsgKind::Error), std::vector<std::string>{c.message});
    EXPECT_EQ(s.log.Count(1), 0);
    EXPECT_LT(s.koord.IndexOfPoint("M0", 0), 0);
    EXPECT_LT(s.koord.IndexOfPoint("M1", 0), 0);
    EXPECT_EQ(s.saves, 0);
    EXPECT_FALSE(lines[0].Szamitva);
    EXPECT_EQ(lines[0].Pontok[0].Y, 0);
  }
  // Ends a millimetre apart make a line: a point at its far end lands on the end point.
  Stores s;
  // The accepted side of the limit that refuses 0.9 mm. Doubles near 240000 are about 3e-11 apart,
  // so the stored difference is not exactly 0.001 and the limit must tolerate that.
  s.Point("K", 650000.125, 240000.5);
  s.Point("KE", 650000.125, 240000.501);
  std::vector<TMvonal> lines{{"K", "KE", 0.001, {{"M1", "", 0.001, 0, 0, 0}}, false}};
  ASSERT_TRUE(CalcMvonal(lines, 0, s.env));
  EXPECT_NEAR(lines[0].Pontok[0].Y, 650000.125, 1e-9);
  EXPECT_NEAR(lines[0].Pontok[0].X, 240000.501, 1e-9);
}

// Fields holding a blank, a semicolon or a quote are quoted, with inner quotes doubled. Lengths
// and offsets are written with three decimals, so 12.3456 returns as 12.346. Computed positions
// and the computed flag are not carried over, so a line read back has to be calculated again.
TEST(Kvmva, TextRoundTripQuotesWhatWouldSplit) {
  std::vector<TMvonal> lines{
      {"101", "K 1", 99.9, {{"K 1", "A;B", 50, -10.5, 7, 8}, {"2", "", 0, 0, 0, 0}, {"3", "\"X\"", 1, 2, 0, 0}}, true},
      {"Ő2", "103", 12.3456, {}, false}};
  const std::string text = MvonalakToText(lines);
  EXPECT_EQ(text.substr(0, 11), "KVMV;QMV1\r\n");
  EXPECT_NE(text.find("MV;101;\"K 1\";99.900\r\n"), std::string::npos);
  EXPECT_NE(text.find("MP;\"K 1\";\"A;B\";50.000;-10.500\r\n"), std::string::npos);
  EXPECT_NE(text.find("MP;2;;0.000;0.000\r\n"), std::string::npos);  // plain fields stay as they were
  EXPECT_NE(text.find("MP;3;\"\"\"X\"\"\";1.000;2.000\r\n"), std::string::npos);
  std::vector<TMvonal> back;
  ASSERT_TRUE(MvonalakFromText(text, back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].Veg, "K 1");
  ASSERT_EQ(back[0].Pontok.size(), 3u);
  EXPECT_EQ(back[0].Pontok[0].Psz, "K 1");
  EXPECT_EQ(back[0].Pontok[0].Jel, "A;B");
  EXPECT_EQ(back[0].Pontok[0].B, -10.5);
  EXPECT_EQ(back[0].Pontok[0].Y, 0);  // positions are not exchanged
  EXPECT_EQ(back[0].Pontok[1].Jel, "");
  EXPECT_EQ(back[0].Pontok[2].Jel, "\"X\"");
  EXPECT_FALSE(back[0].Szamitva);
  EXPECT_EQ(back[1].Kezdo, "Ő2");
  EXPECT_DOUBLE_EQ(back[1].Hossz, 12.346);

  // Through a file in code page 1250, appended to what is there.
  const auto file = std::filesystem::temp_directory_path() / "kvmva_roundtrip.kvmva";
  ExportMvonalak(file, lines);
  // The literal is split after \xD5 because a hex escape takes in all following hex digits and
  // would swallow the 2.
  EXPECT_NE(ReadFileBytes(file).find("MV;\xD5" "2;103"), std::string::npos);
  std::vector<TMvonal> again{{"X", "Y", 1, {}, false}};
  ASSERT_TRUE(ImportMvonalak(file, again));
  // Import appends, so the one line already present is followed by the two from the file.
  ASSERT_EQ(again.size(), 3u);
  EXPECT_EQ(again[2].Kezdo, "Ő2");
  std::filesystem::remove(file);
}

// Parsing is lenient after the header: the MP without a line is dropped, the lower-case record
// creates no line, an unreadable length becomes 0 and long names are cut to 20 characters, all
// without a message. Plain line feeds are accepted although the export writes CR LF.
TEST(Kvmva, FilesAsWrittenByHand) {
  ScriptedUiPort port;
  UiPortScope scope(port);
  // Two blocks, tabs and blanks between fields, lower-case lines skipped, an MP before any MV,
  // a length that is no number, and names beyond 20 characters.
  const std::string text =
      "KVMV;QMV1\n"
      "MP;0;;1;1\n"
      "MV;1;2;100\n"
      "MP;11; KŐ ;10;\t2\n"
      "MP;12;;20;-2\n"
      "mv;x;y;1\n"
      "MV;3;ABCDEFGHIJKLMNOPQRSTUVWXY;hossz\n"
      "MP;ABCDEFGHIJKLMNOPQRSTUVWXY;;5;5\n";
  std::vector<TMvonal> lines;
  ASSERT_TRUE(MvonalakFromText(text, lines));
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(lines[0].Pontok.size(), 2u);
  EXPECT_EQ(lines[0].Pontok[0].Jel, "KŐ");
  EXPECT_EQ(lines[0].Pontok[0].B, 2);
  EXPECT_EQ(lines[1].Veg, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(lines[1].Hossz, 0);
  EXPECT_EQ(lines[1].Pontok[0].Psz, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_TRUE(port.shown.empty());

  // A header that is absent or in lower case refuses the whole text with one error box and leaves
  // the caller's list unchanged.
  for (const char* bad : {"", "MV;1;2;3\n", "kvmv;QMV1\n"}) {
    std::vector<TMvonal> none{{"A", "B", 1, {}, false}};
    EXPECT_FALSE(MvonalakFromText(bad, none)) << bad;
    EXPECT_EQ(none.size(), 1u);
  }
  EXPECT_EQ(port.Texts(MsgKind::Error), std::vector<std::string>(3, "Nem jó formátum"));
}

// Loading replaces the list, in contrast to the import, so an empty file must also remove the line
// that was there.
TEST(Kvmv, EmptyListFileLoadsEmpty) {
  const auto file = std::filesystem::temp_directory_path() / "kvmv_empty_test.kvmv";
  SaveMvonalakTo(file, {});
  std::vector<TMvonal> lines{{"A", "B", 1, {}, false}};
  LoadMvonalakFrom(file, lines);
  EXPECT_TRUE(lines.empty());
  std::filesystem::remove(file);
}

}  // namespace
