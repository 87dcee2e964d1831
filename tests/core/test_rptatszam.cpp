// Detail-point renumbering without its window: the listed rows, the patterns and their macros,
// the counter, search and replace, collisions with base points, the sort and the row moves, and
// the *.kvra file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/uiport.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/rptatszam.h"

using namespace kv;

namespace {

// Holds the record, the stored base points and a scripted user interface for one test. Members are
// constructed in declaration order and destroyed in reverse, so port must stay above scope, which
// takes it by reference.
struct Rec {
  TJkv jkv;
  TKoordList koord;
  ScriptedUiPort port;
  UiPortScope scope{port};

  // Stations are numbered from 1: the count is raised first and then serves as index, Id and
  // return value. The result is what Obs and the station list expect.
  int Station(const std::string& psz, const std::string& jel = "", const std::string& mjk = "", double datum = 0) {
    const int i = ++jkv.ApCount;
    jkv.Ap[i].Id = i;
    jkv.Ap[i].Psz = psz;
    jkv.Ap[i].Jel = jel;
    jkv.Ap[i].Mjk = mjk;
    jkv.Ap[i].Datum = datum;
    return i;
  }
  // With the default apt of 0 the observation is a detail one and gets listed for renumbering; 1
  // makes it an orienting one, which is left out. The returned index also counts from 1.
  int Obs(int st, const std::string& psz, const std::string& jel = "", uint8_t apt = 0) {
    const int j = ++jkv.MpCount;
    jkv.Mp[j].Ap = st;
    jkv.Mp[j].Psz = psz;
    jkv.Mp[j].Jel = jel;
    jkv.Mp[j].Apt = apt;
    return j;
  }
  // The defaults describe a base point in projection 0, the projection Run passes on, so such a
  // point can collide with a new number.
  void Base(const std::string& psz, int32_t vetulet = 0, uint8_t apt = 1) {
    TKoord p;
    p.Psz = psz;
    p.Apt = apt;
    p.Vetulet = vetulet;
    koord.Append(p);
  }
  // Lists the stations' rows and numbers them with pattern.
  std::vector<TRptAtszamRow> Run(const TRptAtszamPattern& pat, const TApIDList& ids,
                                 std::vector<std::string>* errors = nullptr) {
    std::vector<TRptAtszamRow> rows = RptAtszamRows(jkv, ids);
    // The returned messages replace the contents of *errors, so a test can reuse one vector for
    // several runs without seeing old messages.
    const auto e = RptAtszamCompute(rows, jkv, pat, koord, 0);
    if (errors) *errors = e;
    return rows;
  }
};

// The default code pattern {J} carries the old code over unchanged. Start, Step and Len keep the
// defaults of the struct, under which {C} gives 0001, 0002, 0003.
TRptAtszamPattern Pat(const std::string& psz, const std::string& jel = "{J}") {
  TRptAtszamPattern p;
  p.Psz = psz;
  p.Jel = jel;
  return p;
}

std::vector<std::string> NewPsz(const std::vector<TRptAtszamRow>& rows) {
  std::vector<std::string> v;
  for (const auto& r : rows) v.push_back(r.NewPsz);
  return v;
}

TEST(RptAtszam, RowsAreTheChosenStationsDetailObservationsInRecordOrder) {
  Rec r;
  const int a = r.Station("5001"), b = r.Station("5002"), c = r.Station("5003");
  r.Obs(a, "5002", "", 1);  // orienting: not listed
  r.Obs(a, "1");
  r.Obs(c, "9");            // station not chosen
  r.Obs(b, "1");            // the same point from a second chosen station is listed again
  r.Obs(kJkvNoStation, "7");
  r.Obs(a, "2");
  // The stations are passed as b, a on purpose: the rows must still come in record order,
  // observations 2, 4 and 6, and not grouped by the order of this list.
  const auto rows = RptAtszamRows(r.jkv, {b, a});
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Mp, 2);
  EXPECT_EQ(rows[1].Mp, 4);
  EXPECT_EQ(rows[2].Mp, 6);
  EXPECT_EQ(rows[2].OldPsz, "2");
  EXPECT_TRUE(RptAtszamRows(r.jkv, {}).empty());
}

TEST(RptAtszam, PatternsGiveTheNumbersAndCodes) {
  const double date = EncodeDate(2026, 3, 5);
  struct Case {
    const char* what;
    TRptAtszamPattern pat;
    std::string psz, jel;  // of the first row: point 12 code "kő 1" from station 5001 "KP" of "terep"
  } cases[] = {
      {"station and point", Pat("{A}-{P}"), "5001-12", "kő 1"},
      {"counter without cutting", [] { auto p = Pat("X{C}"); p.Start = "100"; p.Len = "2"; return p; }(), "X100", "kő 1"},
      {"record name: only the number upper-cased", Pat("{M}{P}", "{M}-{J}"), "TEREP12", "terep-kő 1"},
      {"date and station code", Pat("{D}{L}", "{L}{D}"), "2026.03.05.KP", "KP2026.03.05."},
      {"every occurrence", Pat("{P}{P}", "{J}{J}"), "1212", "kő 1kő 1"},
      {"macros are case-sensitive", Pat("{p}1{P}", "{j}"), "{P}112", "{j}"},
  };
  for (const Case& c : cases) {
    Rec r;
    const int st = r.Station("5001", "KP", "terep", date);
    r.Obs(st, "12", "kő 1");
    const auto rows = r.Run(c.pat, {st});
    ASSERT_EQ(rows.size(), 1u) << c.what;
    EXPECT_EQ(rows[0].NewPsz, c.psz) << c.what;
    EXPECT_EQ(rows[0].NewJel, c.jel) << c.what;
  }
}

TEST(RptAtszam, CounterFollowsTheRowOrderAndTheSort) {
  Rec r;
  const int st = r.Station("1");
  r.Obs(st, "B");
  r.Obs(st, "C");
  r.Obs(st, "A");
  auto rows = r.Run(Pat("R{C}"), {st});
  EXPECT_EQ(NewPsz(rows), (std::vector<std::string>{"R0001", "R0002", "R0003"}));

  RptAtszamSort(rows, 0, false);
  ASSERT_EQ(rows[0].OldPsz, "C");
  // Sorting moves the rows but leaves the new numbers they already have, so the numbering has to
  // run again. The counter follows the present position: C, now first, changes from R0002 to
  // R0001.
  RptAtszamCompute(rows, r.jkv, Pat("R{C}"), r.koord, 0);
  EXPECT_EQ(rows[0].NewPsz, "R0001");  // C
  EXPECT_EQ(rows[2].OldPsz, "A");
  EXPECT_EQ(rows[2].NewPsz, "R0003");

  // A negative step may take the counter through zero: 2, 2 - 2 = 0, 0 - 2 = -2.
  TRptAtszamPattern down = Pat("{C}");
  down.Start = "2";
  down.Step = "-2";
  down.Len = "1";
  EXPECT_EQ(NewPsz(r.Run(down, {st})), (std::vector<std::string>{"2", "0", "-2"}));
  EXPECT_EQ(RptCounterText(7, 0), "7");
}

TEST(RptAtszam, SearchAndReplaceRunsOnNumberAndCode) {
  Rec r;
  const int st = r.Station("1");
  r.Obs(st, "KO1", "KO1");
  r.Obs(st, "ko2", "ko2");
  TRptAtszamPattern p = Pat("{P}");
  p.Srch = "KO";
  p.Repl = "KÖ";
  const auto rows = r.Run(p, {st});
  EXPECT_EQ(rows[0].NewPsz, "KÖ1");
  EXPECT_EQ(rows[0].NewJel, "KÖ1");
  EXPECT_EQ(rows[1].NewPsz, "KO2");  // searched before the upper-casing, case-sensitively
  EXPECT_EQ(rows[1].NewJel, "ko2");
}

TEST(RptAtszam, CollisionsAreStoredBasePointsOfTheProjection) {
  Rec r;
  const int st = r.Station("1");
  r.Obs(st, "1");
  r.Obs(st, "2");
  r.Obs(st, "3");
  r.Obs(st, "4");
  r.Base("R1");
  r.Base("R2", 0, 0);  // a detail point: no collision
  r.Base("R3", 2);     // another projection
  // Exactly twenty characters, the length at which a new number is cut when stored.
  r.Base("ABCDEFGHIJKLMNOPQRST");
  TRptAtszamPattern p = Pat("R{P}");
  std::vector<std::string> errors;
  r.Run(p, {st}, &errors);
  EXPECT_EQ(errors, (std::vector<std::string>{"Ilyen pontszámmal már van tárolva egy alappont: R1"}));
  // A number longer than the record keeps lands on the base point of its first 20 characters.
  p.Psz = "abcdefghijklmnopqrst{P}";
  // The four numbers differ in their last character, the 21st, so after the cut all four rows meet
  // the same base point. The message still shows the number uncut and upper-cased.
  r.Run(p, {st}, &errors);
  EXPECT_EQ(errors.size(), 4u);
  EXPECT_EQ(errors[3], "Ilyen pontszámmal már van tárolva egy alappont: ABCDEFGHIJKLMNOPQRST4");
}

TEST(RptAtszam, ApplyCutsToTwentyCharactersAndTouchesOnlyNumberAndCode) {
  Rec r;
  const int st = r.Station("1");
  r.Obs(st, "123", "a");
  r.Obs(st, "2", "b");
  r.jkv.Mp[1].L = 12.5;
  TRptAtszamPattern p = Pat("ŐRSZEM-HÁLÓZAT-PONTOK-{P}", "{J}-kód-hosszú-szöveggel");  // 25 and 22 characters
  auto rows = r.Run(p, {st});
  // Copied after numbering and before applying, so any difference found later comes from
  // RptAtszamApply alone.
  const TJkv before = r.jkv;
  RptAtszamApply(rows, r.jkv);
  // The cut counts characters, not bytes: these 20 characters take 23 bytes in UTF-8, and a byte
  // cut would lose three letters more.
  EXPECT_EQ(r.jkv.Mp[1].Psz, "ŐRSZEM-HÁLÓZAT-PONTO");
  EXPECT_EQ(r.jkv.Mp[1].Jel, "a-kód-hosszú-szövegg");
  EXPECT_EQ(r.jkv.Mp[1].L, 12.5);
  EXPECT_EQ(rows[0].OldPsz, "123");  // the list keeps the old values
  // With the numbers and codes put back, comparing the whole records shows that no other compared
  // field was changed.
  r.jkv.Mp[1].Psz = before.Mp[1].Psz;
  r.jkv.Mp[1].Jel = before.Mp[1].Jel;
  r.jkv.Mp[2].Psz = before.Mp[2].Psz;
  r.jkv.Mp[2].Jel = before.Mp[2].Jel;
  EXPECT_TRUE(JkvEqual(r.jkv, before));
}

TEST(RptAtszam, ChecksBeforeNumbering) {
  Rec r;
  EXPECT_EQ(RptAtszamCheck(Pat("{P}"), 0), TRptAtszamCheck::NoRows);
  EXPECT_EQ(RptAtszamCheck(Pat(""), 3), TRptAtszamCheck::Refused);
  EXPECT_EQ(RptAtszamCheck(Pat("ÁB"), 3), TRptAtszamCheck::Refused);  // two characters, four bytes
  // Three characters are long enough, but without a macro all three rows would get the number ABC,
  // so the user is asked first. {C} below passes without a question.
  EXPECT_EQ(RptAtszamCheck(Pat("ABC"), 3), TRptAtszamCheck::Refused);  // asks; No
  r.port.answers = {true};
  EXPECT_EQ(RptAtszamCheck(Pat("ABC"), 3), TRptAtszamCheck::Ok);
  EXPECT_EQ(RptAtszamCheck(Pat("{C}"), 3), TRptAtszamCheck::Ok);
  EXPECT_EQ(r.port.Texts(MsgKind::Error),
            (std::vector<std::string>{"Nincs mit átszámozni", "A pontszám mező nem lehet üres!",
                                      "Túl rövid a pontszám mező!"}));
  EXPECT_EQ(r.port.Texts(MsgKind::Question).size(), 2u);
}

TEST(RptAtszam, SortComparesCodePageBytes) {
  auto row = [](const std::string& psz, const std::string& jel) { return TRptAtszamRow{0, psz, jel, "", ""}; };
  // UTF-8 bytes would put Ú (C3 9A) before Ő (C5 90), so this data tells the two orders apart.
  std::vector<TRptAtszamRow> rows = {row("Ú1", "b"), row("a1", "a"), row("Ő1", "b"), row("Z1", "a"), row("A1", "b")};
  RptAtszamSort(rows, 0, true);
  std::vector<std::string> got;
  for (const auto& r : rows) got.push_back(r.OldPsz);
  // Upper case before lower case, and in code page 1250 Ő (0xD5) before Ú (0xDA).
  EXPECT_EQ(got, (std::vector<std::string>{"A1", "Z1", "a1", "Ő1", "Ú1"}));
  // Descending order must not be made by reversing an ascending sort: that would turn the equal
  // "b" rows A1, Ő1, Ú1 around.
  RptAtszamSort(rows, 1, false);  // equal codes keep their order
  got.clear();
  for (const auto& r : rows) got.push_back(r.OldPsz);
  EXPECT_EQ(got, (std::vector<std::string>{"A1", "Ő1", "Ú1", "Z1", "a1"}));
}

TEST(RptAtszam, DraggedRowLandsBeforeTheDropRow) {
  auto names = [](const std::vector<TRptAtszamRow>& rows) {
    std::string s;
    for (const auto& r : rows) s += r.OldPsz;
    return s;
  };
  std::vector<TRptAtszamRow> rows;
  for (const char* p : {"A", "B", "C", "D"}) rows.push_back({0, p, "", "", ""});
  // The target index refers to the list before the move. A goes in front of C, which stood at 2,
  // and so ends up at index 1.
  EXPECT_TRUE(RptAtszamMove(rows, 0, 2));
  EXPECT_EQ(names(rows), "BACD");
  EXPECT_TRUE(RptAtszamMove(rows, 3, 0));
  EXPECT_EQ(names(rows), "DBAC");
  EXPECT_FALSE(RptAtszamMove(rows, 1, -1));  // outside every row
  EXPECT_FALSE(RptAtszamMove(rows, 1, 1));
  EXPECT_FALSE(RptAtszamMove(rows, 1, 2));   // before its own follower: where it is
  EXPECT_FALSE(RptAtszamMove(rows, 9, 0));
  EXPECT_EQ(names(rows), "DBAC");
}

TEST(RptAtszam, ResultLinesShowOldAndNewInSixteenCharacterFields) {
  // Padding has to count characters: "kő" is three bytes but two characters, and needs 14 spaces
  // to fill its field.
  const std::vector<TRptAtszamRow> rows = {{1, "12", "kő", "R0001", "KŐ"}};
  const auto lines = RptAtszamResultLines(rows);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Pontszám (régi) Pontjel              Pontszám  (új)  Pontjel");
  EXPECT_EQ(lines[1], DashLine());
  EXPECT_EQ(lines[2], "12              kő               --> R0001           KŐ              ");
}

TEST(RptAtszam, KvraFileRoundTripAndDefaults) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // directory.
  const auto dir = std::filesystem::temp_directory_path() / ("kvra_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  TRptAtszamPattern p;
  p.Psz = "KÖ{C}";
  // The semicolon must survive saving and loading as part of the value, not start a comment.
  p.Jel = "{J};x";
  p.Start = "100";
  p.Step = "-5";
  p.Len = "2";
  p.Srch = "KO";
  p.Repl = "KŐ";
  SaveKvra(dir / "a.kvra", p);
  EXPECT_EQ(LoadKvra(dir / "a.kvra"), p);
  // As another program may have written it: upper-case section, some keys missing, cp1250.
  WriteFileAtomic(dir / "b.kvra", Utf8ToCp1250("[kvra]\r\npsz=Ő{P}\r\nLEN=6\r\n"));
  // Keys absent from the file keep the defaults of the struct, so just the two given ones are set
  // here.
  TRptAtszamPattern want;
  want.Psz = "Ő{P}";
  want.Len = "6";
  EXPECT_EQ(LoadKvra(dir / "b.kvra"), want);
  // A file that does not exist gives the default pattern instead of an error.
  EXPECT_EQ(LoadKvra(dir / "missing.kvra"), TRptAtszamPattern{});
  std::filesystem::remove_all(dir);
}

}  // namespace
