#include <gtest/gtest.h>

#include <memory>

#include "common/datetime.h"
#include "common/kvmx_types.h"
#include "common/vsstring.h"
#include "core/kjprint.h"
#include "core/koordpszcsere.h"
#include "core/kvkj.h"

using namespace kv;

namespace {

TKoord Pt(const std::string& psz, int vet = 0, double z = 0) {
  TKoord p;
  p.Psz = psz;
  p.Vetulet = vet;
  p.Z = z;
  p.Y = 650000;
  p.X = 240000;
  return p;
}

std::vector<std::string> Numbers(const TKoords& v) {
  std::vector<std::string> out;
  for (const TKoord& p : v) out.push_back(p.Psz);
  return out;
}

TPszCsereParams Renumber(const std::string& start, int incr = 1, int digits = 1) {
  TPszCsereParams p;
  p.PszCsere = true;
  p.Start = start;
  p.Increment = incr;
  p.Numbers = digits;
  return p;
}

}  // namespace

TEST(PszCsere, SampleAndChecks) {
  TPszCsereParams p = Renumber("1", 1, 3);
  p.Prefix = "K";
  EXPECT_EQ(PszCsereSample(p, 3), "Minta: K001 ---> K003");
  struct Case { std::string start; int incr; size_t count; const char* why; };
  const Case cases[] = {
      {"", 1, 3, "Nem adott meg kezdő pontszámot!"},
      {"1A", 1, 3, "A kezdő pontszám nem egész szám!"},
      {"5", 0, 3, "A növekmény értéke nem lehet 0!"},
      {"5", -2, 4, "Hibás növekmény!"},
      {"5", -2, 3, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckPszCsere(Renumber(c.start, c.incr), c.count), c.why) << c.start;
  TPszCsereParams s;
  s.DoX = true;
  s.DX = "1,5";
  EXPECT_EQ(CheckPszCsere(s, 1), "Érvénytelen X eltolási érték!");
  s.DX = " -1.5 ";
  s.DoZ = true;
  s.DZ = "";
  EXPECT_EQ(CheckPszCsere(s, 1), "Érvénytelen Z eltolási érték!");
}

TEST(PszCsere, RenumbersInRowOrderSkippingNumbersThatExist) {
  // Rows in the window's order: indexes 2, 0, 1.
  TKoords v = {Pt("B"), Pt("C"), Pt("A")};
  TPszCsereParams p = Renumber("1", 1, 3);
  p.Prefix = "K";
  TPszCsereResult r = ApplyPszCsere(v, {2, 0, 1}, p, nullptr);
  EXPECT_EQ(Numbers(v), (std::vector<std::string>{"K002", "K003", "K001"}));
  EXPECT_EQ(r.Renumbered, 3);
  // 1, 2, 3 to 2, 3, 4: the first two exist at that moment and stay.
  TKoords w = {Pt("1"), Pt("2"), Pt("3")};
  r = ApplyPszCsere(w, {0, 1, 2}, Renumber("2"), nullptr);
  EXPECT_EQ(Numbers(w), (std::vector<std::string>{"1", "2", "4"}));
  EXPECT_EQ(r.Skipped, 2);
  EXPECT_EQ(w[0].ErPsz, "1");
  EXPECT_EQ(w[2].ErPsz, "3");
  // The previous number keeps 8 characters; the duplicate test looks in the chosen projection.
  TKoords x = {Pt("ABCDEFGHIJ"), Pt("7", 1), Pt("Q")};
  TPszCsereParams h = Renumber("7");
  h.DoVet = true;
  h.Vetulet = 1;
  ApplyPszCsere(x, {0}, h, nullptr);
  EXPECT_EQ(x[0].Psz, "ABCDEFGHIJ");  // 7 exists in HDR
  EXPECT_EQ(x[0].ErPsz, "ABCDEFGH");
  EXPECT_EQ(x[0].Vetulet, 1);
  h.Vetulet = 2;
  ApplyPszCsere(x, {2}, h, nullptr);
  EXPECT_EQ(x[2].Psz, "7");
}

TEST(PszCsere, OtherFieldsAndShiftsLast) {
  TKoords v = {Pt("1", 0, 0), Pt("2", 0, 2)};
  TPszCsereParams p;
  p.DoZ = true;
  p.DZ = "1.5";
  p.DoJel = p.DoApt = p.DoForras = p.DoDatum = p.DoErPsz = true;
  p.Jel = "HOSSZU_KOD_TOBB_MINT_20";
  p.Apt = 0;
  p.Forras = 19;
  p.Datum = EncodeDate(2026, 1, 2);
  p.ErPsz = "123456789";
  ApplyPszCsere(v, {0, 1}, p, nullptr);
  EXPECT_DOUBLE_EQ(v[0].Z, 1.5);
  EXPECT_DOUBLE_EQ(v[1].Z, 3.5);
  EXPECT_EQ(v[0].Jel, "HOSSZU_KOD_TOBB_MINT");
  EXPECT_EQ(v[1].Forras, 19);
  EXPECT_EQ(v[1].ErPsz, "12345678");
  EXPECT_EQ(v[0].Datum, EncodeDate(2026, 1, 2));
}

// The record gets the full old number; a new number that names another point of the record is
// skipped, so two points are never merged there.
TEST(PszCsere, RecordRenamesInOnePassAndSkipsItsNumbers) {
  auto rec = std::make_unique<TJkv>();
  rec->ApCount = 1;
  rec->Ap[1].Psz = "ALLAS1";
  rec->MpCount = 4;
  rec->Mp[1].Psz = "longpoint10";  // other case in the record
  rec->Mp[2].Psz = "LONGPOINT1";   // shares the first 8 characters
  rec->Mp[3].Psz = "900";
  rec->Mp[4].Psz = "ALLAS1";
  TKoords v = {Pt("LONGPOINT10"), Pt("ALLAS1"), Pt("X5")};
  TPszCsereParams p = Renumber("899");
  p.MjkPszCsere = true;
  TPszCsereResult r = ApplyPszCsere(v, {0, 1, 2}, p, rec.get());
  // 899 free; 900 names a point of the record: skipped; 901 free.
  EXPECT_EQ(Numbers(v), (std::vector<std::string>{"899", "ALLAS1", "901"}));
  EXPECT_EQ(r.Skipped, 1);
  EXPECT_EQ(rec->Mp[1].Psz, "899");
  EXPECT_EQ(rec->Mp[2].Psz, "LONGPOINT1");
  EXPECT_EQ(rec->Mp[3].Psz, "900");
  EXPECT_EQ(rec->Ap[1].Psz, "ALLAS1");
  EXPECT_EQ(r.RecordEntries, 1);
  // Chained renames compose as one after the other would: A -> B, then B -> C.
  auto rec2 = std::make_unique<TJkv>();
  rec2->MpCount = 1;
  rec2->Mp[1].Psz = "5";
  TKoords w = {Pt("5"), Pt("6", 1)};
  TPszCsereParams q = Renumber("6");
  q.MjkPszCsere = true;
  q.Increment = 1;
  ApplyPszCsere(w, {0}, q, rec2.get());
  EXPECT_EQ(rec2->Mp[1].Psz, "6");
  // Without the option the record is not touched and its numbers do not block.
  TKoords u = {Pt("1")};
  ApplyPszCsere(u, {0}, Renumber("6"), rec2.get());
  EXPECT_EQ(u[0].Psz, "6");
  EXPECT_EQ(rec2->Mp[1].Psz, "6");
}

TEST(KjPrint, NumbersAsTextRangesAndLines) {
  TKoords v;
  for (const char* n : {"100", "2", "9", "10", "1"}) {
    TKoord p = Pt(n);
    p.Apt = 1;
    p.Jel = "K";
    p.Y = 650000.1234;
    p.Datum = EncodeDate(2020, 5, 5);
    v.push_back(p);
  }
  v[1].Forras = 19;
  EXPECT_EQ(KjNumberList(v, 0, ""), (std::vector<std::string>{"1", "10", "100", "2", "9"}));
  TKjPrintParams par;
  par.StartDate = EncodeDate(1980, 1, 1);
  par.EndDate = EncodeDate(2030, 1, 1);
  par.Type = 1;
  par.StartPsz = "10";
  par.EndPsz = "9";
  EXPECT_TRUE(KjPrintLines(v, par).empty());  // no detail points
  par.Type = 0;
  auto lines = KjPrintLines(v, par);
  ASSERT_EQ(lines.size(), 8u);  // 10, 100, 2, 9, each followed by a blank line
  EXPECT_EQ(lines[0], "10         K            650000.123  240000.000    0.000");
  EXPECT_EQ(lines[1], " ");
  EXPECT_EQ(lines[2].substr(0, 4), "100 ");
  par.StartPsz = "1";
  par.EndPsz = "2";
  par.Forras = 19;
  lines = KjPrintLines(v, par);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 2), "2 ");
  par.Forras = -1;
  par.Mkj = true;
  v[0].Mjk = "M1";
  v[0].ErPsz = "E12345678";
  EXPECT_EQ(KjPrintLine(v[0], true, 2), "100        K             650000.12   240000.00     0.00        M1           E12345678");
  EXPECT_EQ(KjPrintHeader(true), "Psz        Jel              Y           X         Z           mjk      szjk      epsz");
}

// At full widths (a 20-character number beside a 20-character code, an X of ten digits, a
// height of four digits below zero) every column keeps a blank before the next and its place on
// every line; the header's letters move with their columns.
TEST(KjPrint, FullWidthColumnsKeepABlankAndTheirPlace) {
  const std::string longName = "ÁRVÍZTŰRŐTÜKÖRFÚRÓGÉ";
  TKoords v = {Pt(longName, 0, 100), Pt("1", 0, -1234.567)};
  v[0].Jel = longName;
  v[0].Y = 90000;
  v[1].Jel = "K";
  v[1].X = 1234567890.5;
  for (TKoord& p : v) p.Apt = 0;
  TKjPrintParams par;
  par.Type = 1;
  par.StartPsz = "1";
  par.EndPsz = longName;
  par.EndDate = EncodeDate(2030, 1, 1);
  std::string header;
  const auto lines = KjPrintLines(v, par, &header);
  ASSERT_EQ(lines.size(), 2u);
  // Number and code 21 characters each; Y 12 as before; X 15 and Z 10, a blank before the widest.
  EXPECT_EQ(lines[0], "1" + std::string(20, ' ') + "K" + std::string(20, ' ') + "  650000.000" + " 1234567890.500" +
                          " -1234.567");
  EXPECT_EQ(lines[1], longName + " " + longName + " " + "   90000.000" + "     240000.000" + "   100.000");
  EXPECT_EQ(header, "Psz" + std::string(18, ' ') + "Jel" + std::string(18, ' ') + "      Y     " + "   " +
                        "      X     " + " " + "    Z      megjegyzés");
  // The layout's own widths leave the header as it was.
  TKoords one = {Pt("7", 0, 1)};
  one[0].Apt = 0;
  par.StartPsz = par.EndPsz = "7";
  par.Mkj = true;
  std::string plain;
  ASSERT_EQ(KjPrintLines(one, par, &plain).size(), 1u);
  EXPECT_EQ(plain, KjPrintHeader(true));
  EXPECT_EQ(plain, "Psz        Jel              Y           X         Z           mjk      szjk      epsz");
}

TEST(KjPrint, SheetsTakeEveryProjectionButPrintEovOnly) {
  TKoords v = {Pt("A", 0), Pt("B", 6), Pt("C", 0)};
  v[2].Y = 700000;  // another sheet
  v[1].Apt = 1;
  const auto sheets = KjSheetList(v);
  ASSERT_EQ(sheets.size(), 2u);
  const std::string sheet = GetMapSheetCode(4, 650000, 240000);
  EXPECT_EQ(KjNumberList(v, 2, sheet), (std::vector<std::string>{"A", "B"}));
  TKjPrintParams par;
  par.Type = 2;
  par.Sheet = sheet;
  par.StartPsz = "A";
  par.EndPsz = "B";
  par.Forras = 5;  // ignored for a sheet, as are the dates
  const auto lines = KjPrintLines(v, par);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 2), "A ");
}
