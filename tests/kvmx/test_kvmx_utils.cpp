#include "kvmx/kvmx_utils.h"

#include "common/cp1250.h"
#include "kvmx/kvmx_main.h"
#include "kvmx_fixtures.h"

using namespace kv;
using kvtest::Dms;

TEST(PointNumber, WholeNumbersAndDigitsAlone) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {{"150", 150}, {"-5", -5}, {"12/A", 12}, {"P-3.5", 35}, {"A150", 150}, {"ABC", 0}, {"", 0},
               {"99999999999999", std::numeric_limits<int32_t>::max()}};
  for (const auto& c : cases) EXPECT_EQ(ParsePointNumber(c.text), c.value) << c.text;
}

TEST(RptFelt, RangesFeltAndFeltTip) {
  TRptFeltSettings s;  // defaults: no range valid, condition false, FeltTip 1 -> every sighting a base point
  EXPECT_TRUE(MatchRptFelt(s, "150", "7"));

  s.PszMin = "100";
  s.PszMax = "200";
  s.KodMin = s.KodMax = "3";  // code range invalid
  EXPECT_FALSE(MatchRptFelt(s, "150", ""));   // in range: a detail point
  EXPECT_TRUE(MatchRptFelt(s, "99", ""));     // outside: a base point
  EXPECT_FALSE(MatchRptFelt(s, "A150", ""));  // digits 150
  EXPECT_FALSE(MatchRptFelt(s, "200", ""));   // bounds inclusive

  s.KodMin = "10";
  s.KodMax = "20";
  s.Felt = 1;  // either range suffices
  EXPECT_FALSE(MatchRptFelt(s, "500", "15"));
  s.Felt = 0;  // both ranges must hold
  EXPECT_TRUE(MatchRptFelt(s, "500", "15"));
  s.Felt = 7;  // unknown: condition false
  EXPECT_TRUE(MatchRptFelt(s, "150", "15"));

  s = TRptFeltSettings{};
  s.PszMin = s.PszMax = "5";  // an empty range is invalid even for point 5
  EXPECT_TRUE(MatchRptFelt(s, "5", ""));
  s.PszMin = "1";
  s.FeltTip = 0;  // the condition selects base points
  EXPECT_TRUE(MatchRptFelt(s, "3", ""));
  EXPECT_FALSE(MatchRptFelt(s, "9", ""));
}

TEST(PointSigns, TableSwitchAndUpperCasing) {
  kvtest::SetPointSigns(true, {"FA=12", "kő=KŐ JEL", "URES="});
  EXPECT_EQ(MapPointCodeToSign("fa", true), "12");
  EXPECT_EQ(MapPointCodeToSign("Kő", true), "KŐ JEL");  // accented codes match by the one upper-casing
  EXPECT_EQ(MapPointCodeToSign("ures", true), "URES");  // an empty sign keeps the code
  EXPECT_EQ(MapPointCodeToSign("áll", true), "ÁLL");
  kvtest::SetPointSigns(false, {"FA=12"});
  EXPECT_EQ(MapPointCodeToSign("fa", true), "FA");  // the switch decides, not the flag
  kvtest::SetPointSigns(false);
}

TEST(FaceMeans, DirectionsZenithsDistances) {
  TJkv r;
  auto add = [&](double l1, double l2, double z1, double z2, double t1, double t2) -> TJkvMp& {
    TJkvMp& m = kvtest::Obs(r, 1, "1", "", true, 0);
    m.L1 = l1, m.L2 = l2, m.Z1 = z1, m.Z2 = z2, m.T1 = t1, m.T2 = t2;
    m.L = 77, m.Z = 88, m.T = 99;
    return m;
  };
  add(359.9950, 180.0050, 90, 270, 100, 100.02);       // d = 180.01: the mean wraps to 0
  add(10, kJkvNoValue, 85.5, kJkvNoValue, 12.345, 0);  // face I only
  add(45.5, 225.5 - 2 * kvtest::kSec, 89.75, 270.25, kJkvNoValue, 5.0);
  ComputeFaceMeans(r);
  EXPECT_NEAR(r.Mp[1].L, 0.0, 1e-9);
  EXPECT_NEAR(r.Mp[1].Z, 90.0, 1e-12);
  EXPECT_NEAR(r.Mp[1].T, 100.01, 1e-12);
  EXPECT_EQ(r.Mp[2].L, 77);
  EXPECT_EQ(r.Mp[2].Z, 88);
  EXPECT_EQ(r.Mp[2].T, 12.345);
  EXPECT_NEAR(r.Mp[3].L, 45.5 - kvtest::kSec, 1e-9);
  EXPECT_NEAR(r.Mp[3].Z, 89.75, 1e-12);
  EXPECT_EQ(r.Mp[3].T, 5.0);
}

// Face means of sightings that run north: the two faces on either side of 0/360 give north, never
// south, in both routines that form them.
TEST(FaceMeans, AcrossNorth) {
  struct Case {
    double l1, l2, mean;
  } cases[] = {{0.0001, 180.0003, 0.0002},      {359.9999, 179.9997, 359.9998}, {359.9999, 180.0001, 0},
               {0.0001, 179.9999, 0},           {180.0001, 0.0003, 180.0002},   {179.9999, 359.9997, 179.9998},
               {359.9998, 180.0000, 359.9999}};
  for (const Case& c : cases) {
    TJkv r;
    TJkvMp& m = kvtest::Obs(r, 1, "1", "", true, 0);
    m.L1 = c.l1, m.L2 = c.l2, m.L = 77;
    ComputeFaceMeans(r);
    TJkvMp single = m;
    single.L = kJkvNoValue;
    FaceMeansOfObservation(single);
    for (double got : {r.Mp[1].L, single.L}) {
      EXPECT_GE(got, 0) << c.l1;
      EXPECT_LT(got, 360) << c.l1;
      EXPECT_NEAR(std::remainder(got - c.mean, 360.0), 0, 1e-9) << c.l1 << " " << c.l2;
    }
  }
}

TEST(FacePairing, ZenithDecidesTheFace) {
  EXPECT_FALSE(IsFaceTwoZenith(180.0));  // exactly 180 is face I
  EXPECT_TRUE(IsFaceTwoZenith(180.0 + kvtest::kSec));
  EXPECT_TRUE(IsFaceTwoZenith(269.75));
  EXPECT_FALSE(IsFaceTwoZenith(90.25));
  EXPECT_FALSE(IsFaceTwoZenith(kJkvNoValue));
}

TEST(FacePairing, NearestPrecedingOpenReadingWithinTolerance) {
  const double two = 2.0;
  struct Step {
    char kind;  // 'I' adds a face-I reading, 'J' takes a face-II reading
    int32_t station;
    const char* target;
    double direction;
    int32_t expect;  // for I: the observation number; for J: the observation it pairs with
  };
  const struct {
    const char* name;
    double tolerance;
    std::vector<Step> steps;
  } cases[] = {
      {"zeroed backsight pairs across 0/360", two, {{'I', 1, "A", 0.0, 1}, {'J', 1, "A", Dms(179.5958), 1}}},
      {"reverse below 0 pairs too", two, {{'I', 1, "A", 359.999, 1}, {'J', 1, "A", 180.001, 1}}},
      {"repeated rounds stay apart", two,
       {{'I', 1, "A", 10, 1}, {'J', 1, "A", 190, 1}, {'I', 1, "A", 10.001, 2}, {'J', 1, "A", 190.001, 2}}},
      {"nearest preceding open reading wins", two,
       {{'I', 1, "A", 10, 1}, {'I', 1, "B", 50, 2}, {'I', 1, "A", 10, 3}, {'J', 1, "A", 190, 3},
        {'J', 1, "A", 190, 1}, {'J', 1, "A", 190, 0}}},
      {"out of tolerance stays unpaired", two, {{'I', 1, "A", 10, 1}, {'J', 1, "A", 193, 0}, {'J', 1, "A", 191.9, 1}}},
      {"one degree tolerance", 1.0, {{'I', 1, "A", 10, 1}, {'J', 1, "A", 191.5, 0}}},
      {"other station or target never pairs", two,
       {{'I', 1, "A", 10, 1}, {'J', 2, "A", 190, 0}, {'J', 1, "a", 190, 0}, {'J', 1, "A", 190, 1}}},
      {"no tolerance: any direction", kFaceAnyTolerance, {{'I', 1, "A", 10, 1}, {'J', 1, "A", 33, 1}}},
      {"missing direction is not tested", two, {{'I', 1, "A", kJkvNoValue, 1}, {'J', 1, "A", 33, 1}}},
  };
  for (const auto& c : cases) {
    TFacePairing p(c.tolerance);
    for (const Step& s : c.steps) {
      if (s.kind == 'I') p.AddFaceOne(s.station, s.target, s.expect, s.direction);
      else EXPECT_EQ(p.TakeFaceTwo(s.station, s.target, s.direction), s.expect) << c.name;
    }
  }
}

// Face II read first: it waits, and the first face I after it that agrees completes it. The steps
// are what StoreFaceReading does: a face II asks for an open face I, else waits; a face I asks
// for a waiting face II, else opens.
TEST(FacePairing, FaceTwoFirstWaitsForTheFaceOneAfterIt) {
  struct Step {
    int face;  // 1 or 2
    const char* target;
    double direction;
    int32_t expect;  // the observation the reading goes into (a new one: the next number)
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
    std::vector<int32_t> waiting;  // face-II readings left without a face I
  } cases[] = {
      {"II then I", {{2, "A", 190, 1}, {1, "A", 10, 1}}, {}},
      {"I then II", {{1, "A", 10, 1}, {2, "A", 190, 1}}, {}},
      {"alternating targets", {{1, "A", 10, 1}, {2, "A", 190, 1}, {2, "B", 250, 2}, {1, "B", 70, 2}}, {}},
      {"rounds in reverse stay apart",
       {{2, "A", 190, 1}, {1, "A", 10, 1}, {2, "A", 190, 2}, {1, "A", 10, 2}}, {}},
      {"first round II-I, second I-II",
       {{2, "A", 190, 1}, {1, "A", 10, 1}, {1, "A", 10, 2}, {2, "A", 190, 2}}, {}},
      {"a face I before it is taken first", {{1, "A", 10, 1}, {2, "A", 190, 1}, {2, "A", 190, 2}, {1, "A", 10, 2}}, {}},
      {"the earliest waiting one agrees first",
       {{2, "A", 190, 1}, {2, "A", 250, 2}, {1, "A", 70, 2}, {1, "A", 10, 1}}, {}},
      {"out of tolerance waits on", {{2, "A", 190, 1}, {1, "A", 13, 2}}, {1}},
      {"other target leaves it waiting", {{2, "A", 190, 1}, {1, "B", 10, 2}, {2, "C", 5, 3}}, {1, 3}},
  };
  for (const auto& c : cases) {
    TFacePairing p(2.0);
    int32_t next = 0;
    for (const Step& s : c.steps) {
      int32_t got = s.face == 2 ? p.TakeFaceTwo(1, s.target, s.direction) : p.TakeFaceOne(1, s.target, s.direction);
      if (got == 0) {
        got = ++next;
        if (s.face == 2) p.AddFaceTwo(1, s.target, got, s.direction, 100 + static_cast<size_t>(got));
        else p.AddFaceOne(1, s.target, got, s.direction);
      }
      EXPECT_EQ(got, s.expect) << c.name;
    }
    std::vector<int32_t> waiting;
    for (const TFacePairing::Waiting& w : p.WaitingFaceTwo()) {
      waiting.push_back(w.obs);
      EXPECT_EQ(w.line, 100 + static_cast<size_t>(w.obs)) << c.name;
    }
    EXPECT_EQ(waiting, c.waiting) << c.name;
  }
}

TEST(FacePairing, TakeFirstGoesInOrder) {
  TFacePairing p;
  p.AddFaceOne(1, "A", 4, kJkvNoValue);
  p.AddFaceOne(1, "A", 9, kJkvNoValue);
  EXPECT_EQ(p.TakeFirst(1, "A", kJkvNoValue), 4);
  EXPECT_EQ(p.TakeFaceTwo(1, "A", kJkvNoValue), 9);
  EXPECT_EQ(p.TakeFirst(1, "A", kJkvNoValue), 0);
}

// A long station round: every face I first, then the face IIs in reverse order, then a second
// round of the same targets; far more pairs than the latest few, on two stations with the same
// target names.
TEST(FacePairing, LongRoundsPairByStationAndTarget) {
  TFacePairing p(1.0);
  constexpr int kTargets = 300;
  int obs = 0;
  for (int st = 1; st <= 2; ++st)
    for (int t = 0; t < kTargets; ++t) p.AddFaceOne(st, "P" + std::to_string(t), ++obs, t % 360);
  for (int st = 2; st >= 1; --st)
    for (int t = kTargets - 1; t >= 0; --t)
      ASSERT_EQ(p.TakeFaceTwo(st, "P" + std::to_string(t), t % 360 + 180.0), (st - 1) * kTargets + t + 1) << st << " " << t;
  EXPECT_EQ(p.TakeFaceTwo(1, "P7", 187.0), 0);  // taken already
  for (int t = 0; t < kTargets; ++t) p.AddFaceOne(1, "P" + std::to_string(t), ++obs, 5.0);
  EXPECT_EQ(p.TakeFirst(1, "P0", 185.0), 2 * kTargets + 1);
  EXPECT_EQ(p.TakeFaceTwo(1, "P" + std::to_string(kTargets - 1), 185.0), 3 * kTargets);
  EXPECT_EQ(p.TakeFaceTwo(3, "P1", 185.0), 0);  // no such station
  p.Clear();
  EXPECT_EQ(p.TakeFirst(1, "P1", 185.0), 0);
}

// Targets of every length up to twenty characters that differ from each other in one character
// only, wherever it stands: each face II finds its own face I through the table.
TEST(FacePairing, TargetsDifferingInOneCharacterPairApart) {
  std::vector<std::string> names;
  for (size_t len = 1; len <= 20; ++len)
    for (size_t at = 0; at <= len; ++at) {
      std::string n(len, 'A');
      if (at < len) n[at] = 'B';
      names.push_back(n);
    }
  TFacePairing p(1.0);
  for (size_t k = 0; k < names.size(); ++k) p.AddFaceOne(1, names[k], static_cast<int32_t>(k + 1), 10.0);
  for (size_t k = names.size(); k-- > 0;)
    ASSERT_EQ(p.TakeFaceTwo(1, names[k], 190.0), static_cast<int32_t>(k + 1)) << names[k];
  EXPECT_EQ(p.TakeFaceTwo(1, "AAAA", 190.0), 0);  // each taken once
}

TEST(ImportNote, OutermostScopeEmptiesNestedScopesKeep) {
  {
    ImportNoteScope outer;
    AddImportSkipped("elso");
    {
      ImportNoteScope inner;  // a reader called by a dispatcher
      SetImportFailure("ok 1");
      SetImportFailure("ok 2");  // the first reason stays
    }
    EXPECT_EQ(ImportFailureText(), "ok 1");
    EXPECT_EQ(ImportSkippedCount(), 1u);
  }
  {
    ImportNoteScope next;  // the next import starts empty
    EXPECT_FALSE(ImportFailed());
    for (int i = 0; i < 25; ++i) AddImportSkipped("sor " + std::to_string(i));
    EXPECT_EQ(ImportSkippedTexts().size(), kMaxSkipLines);
    EXPECT_NE(ImportNoteText().find("további 5 tétel"), std::string::npos);
  }
}

TEST(ImportFrame, ContentErrorsBecomeTheNoteMissingFileThrows) {
  static TJkv r;
  EXPECT_FALSE(RunImport("/x/konyv.mjk", r, [] () -> bool { FailImport("/x/konyv.mjk", 7, "rossz sor"); }));
  EXPECT_EQ(ImportFailureText(), "A hiba helye: konyv.mjk 7. sor\nA hiba oka: rossz sor");
  EXPECT_FALSE(RunImport("/x/a.mjk", r, [] () -> bool { throw std::out_of_range("List index out of bounds (3)"); }));
  EXPECT_NE(ImportFailureText().find("a.mjk"), std::string::npos);
  EXPECT_THROW(RunImport("/nincs/ilyen.mjk", r, [] { return !ReadRawLines("/nincs/ilyen.mjk").empty(); }), FileError);
  // A refusal without a reason of the reader's own gets one from the record.
  EXPECT_FALSE(RunImport("/x/a.mjk", r, [] { return false; }));
  EXPECT_EQ(ImportFailureText(), "A(z) a.mjk fájlban nincs álláspont");
}

TEST(RecordName, LowerCaseUpToTheFirstDot) {
  EXPECT_EQ(RecordNameOf("/a/b/MERES.2005.mjk"), "meres");
  EXPECT_EQ(RecordNameOf("Ótelep.JOB"), "ótelep");
}

// A file an editor saved as UTF-8 with its byte-order mark comes to the readers in code page 1250
// without the mark, as every other file does; a field book read through them (GeoEasy) names its
// points as the surveyor wrote them, and the content detector finds the first line's key.
TEST(RawLines, Utf8MarkedFileComesInCodePage1250) {
  const std::string book = "{2 Kútfő} {3 1.55}\r\n{5 Őrház} {7 1.5707963} {8 1.5707963} {9 25.31}\r\n";
  for (const bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "UTF-8 with its mark" : "code page 1250");
    const std::string file = kvtest::Scratch("jel.geo");
    kvtest::WriteBytes(file, marked ? "\xEF\xBB\xBF" + book : Utf8ToCp1250(book));
    const std::vector<std::string> lines = ReadRawLines(file);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "{2 K\xFAtf\xF5} {3 1.55}");
    EXPECT_TRUE(IsGeoEasyFile(file));
    TJkv r;
    ASSERT_TRUE(import_geo_mjk(file, r, false)) << ImportNoteText();
    ASSERT_EQ(r.ApCount, 1);
    EXPECT_EQ(r.Ap[1].Psz, "KÚTFŐ");
    ASSERT_EQ(r.MpCount, 1);
    EXPECT_EQ(r.Mp[1].Psz, "ŐRHÁZ");
    EXPECT_DOUBLE_EQ(r.Mp[1].T, 25.31);
  }
  // Only a mark at the very start counts: the same bytes later in a file are left to the reader.
  std::string bytes = "a\xEF\xBB\xBF";
  EXPECT_FALSE(Cp1250OfTextFile(bytes));
  EXPECT_EQ(bytes, "a\xEF\xBB\xBF");
  bytes = "\xEF\xBB\xBFP\xC5\x91";  // "Pő" in UTF-8
  EXPECT_TRUE(Cp1250OfTextFile(bytes));
  EXPECT_EQ(bytes, "P\xF5");
}

// CR LF, a lone CR and a lone LF each end a line; a last line without its end counts, an end at
// the very end opens no further line.
TEST(RawLines, EveryLineEndAlike) {
  struct Case {
    std::string_view bytes;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\r\nb\rc\n\nd", {"a", "b", "c", "", "d"}},
      {"x\r", {"x"}},
      {"\r\n", {""}},
      {"", {}},
      {"a\n", {"a"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {std::string_view("*11\0001 ,x\r\n", 10), {std::string("*11\0001 ,x", 8)}},  // a NUL is no line end
      {"a\rb\rc", {"a", "b", "c"}},           // CR alone, the last line without its end
      {"a\rb\r", {"a", "b"}},
      {"\r\r", {"", ""}},                      // empty lines
      {"\n\r", {"", ""}},                      // LF then CR: two ends, not one
      {"\n\n\r\n", {"", "", ""}},
      {"a\nb\r\nc\rd\n\re", {"a", "b", "c", "d", "", "e"}},  // every kind in one text
      {"x", {"x"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got;
    ForEachRawLine(c.bytes, [&](std::string_view l) {
      got.emplace_back(l);
      return true;
    });
    EXPECT_EQ(got, c.lines) << c.bytes;
  }
}
