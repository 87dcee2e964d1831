/*
 * Checks the loading of polynomial transformation parameters, their application to a point, and
 * the checking of files against an MD5 list. The fixture writes small parameter files into a
 * directory of its own, and the tests load them and compare the fields or expect an exception. The
 * numbers are chosen so that the expected values can be compared exactly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "adjust/trafoallprm.h"
#include "common/errors.h"
#include "common/smd5.h"

namespace fs = std::filesystem;
using namespace kv;

namespace {

struct AllPrm : ::testing::Test {
  void SetUp() override {
    // Process id and test name together keep parallel runs and the tests of one run out of each
    // other's files.
    dir = fs::path(testing::TempDir()) /
          ("allprm_" + std::to_string(::getpid()) + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path Write(const std::string& name, const std::string& bytes) {
    // Creating the parent directory lets a name carry a path, as "dat2-m1/sub/b.all" does.
    fs::create_directories((dir / name).parent_path());
    // Binary mode keeps the bytes as given, so the CRLF line ends and DOS letters reach the loader
    // and the digests unchanged.
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  }
  // Title in the DOS letters, a skipped line, the reductions, then the coefficient lines.
  fs::path Set(const std::string& name, const std::vector<std::string>& coef,
               const std::string& l3 = "  sy =  650000.0D0     sx = 2.0D+05") {
    std::string s = "Param\x82ter \xA0tsz\xA0m\xA1t\xA0s\r\nmásodik sor\r\n" + l3 + "\r\n";
    for (const std::string& c : coef) s += c + "\r\n";
    return Write(name, s);
  }
  fs::path dir;
};

TEST_F(AllPrm, DegreeFromTheCountOfCoefficientLines) {
  TAllPrm p;
  // The lines vary on purpose: leading blanks or a tab, trailing blanks, and exponents written
  // with D or d, which the loader has to accept as E.
  LoadAllPrm(Set("a.all", {"  1    1.0D0    2.0D0", "  2   0.5   0.25", "\t3  1.5D-03  -2.5d-01  "}), p);
  EXPECT_EQ(p.Title, "Paraméter átszámítás");
  EXPECT_EQ(p.A0, 650000.0L);
  EXPECT_EQ(p.B0, 200000.0L);
  EXPECT_EQ(p.Degree, 1);
  EXPECT_EQ(p.A[0], 1.0L);
  EXPECT_EQ(p.B[0], 2.0L);
  EXPECT_EQ(p.A[2], 1.5e-3L);
  EXPECT_EQ(p.B[2], -0.25L);
  // Three lines fill degree 1 exactly; the coefficients beyond them must read as zero.
  EXPECT_EQ(p.A[3], 0.0L);

  LoadAllPrm(Set("b.all", {"1 1.0 2.0000", "2 3.0 4.0000", "3 5.0 6.0000", "4 7.0 8.0000"}), p);
  EXPECT_EQ(p.Degree, 2);  // 4 lines: degree 2 although a5, a6 are zero
  EXPECT_EQ(p.B[3], 8.0L);
  EXPECT_EQ(p.A[4], 0.0L);

  // A line of 10 characters ends the list, whatever follows.
  LoadAllPrm(Set("c.all", {"1 1.0 2.0000", "2 3.0 4.00", "3 5.0 6.0000"}), p);
  // The second line, "2 3.0 4.00", has exactly 10 characters, so only the first line counts and
  // the valid third one is not reached.
  EXPECT_EQ(p.Degree, 0);
  EXPECT_EQ(p.A[1], 0.0L);

  // A full polynomial of degree n has (n + 1)(n + 2) / 2 terms: 1, 3, 6, 10, 15, 21. The expected
  // degree is the smallest that has room for the lines, so 6 lines give 2 and 7 give 3; beyond 21
  // it stays 5.
  const struct {
    int lines, degree;
  } table[] = {{0, 0}, {1, 0}, {6, 2}, {7, 3}, {10, 3}, {11, 4}, {15, 4}, {16, 5}, {21, 5}, {25, 5}};
  for (const auto& t : table) {
    std::vector<std::string> c;
    for (int i = 1; i <= t.lines; ++i) c.push_back(std::to_string(i) + "   1.000000  2.000000");
    LoadAllPrm(Set("t.all", c), p);
    EXPECT_EQ(p.Degree, t.degree) << t.lines;
  }
}

TEST_F(AllPrm, AFailedLoadLeavesTheSetAsItWas) {
  TAllPrm p;
  LoadAllPrm(Set("a.all", {"1 1.0 2.0000", "2 3.0 4.0000"}), p);
  const long double a1 = p.A[0];
  // The reductions line lacks sx here.
  EXPECT_THROW(LoadAllPrm(Set("b.all", {"1 9.0 9.0000"}, "  sy = 1.0"), p), FormatError);
  // The first coefficient line is valid and only the second fails, so a loader that wrote straight
  // into p would be caught by the check of A[0] below.
  EXPECT_THROW(LoadAllPrm(Set("c.all", {"1 9.0 9.0000", "2 hat 7.0000"}), p), FormatError);
  EXPECT_THROW(LoadAllPrm(Set("d.all", {}, "  sy = x sx = 1"), p), FormatError);
  // Hexadecimal numbers must be refused, though strtod and its relatives would accept them.
  EXPECT_THROW(LoadAllPrm(Set("e.all", {"1 0x2710 9.0000"}), p), FormatError);
  EXPECT_THROW(LoadAllPrm(Set("f.all", {}, "  sy = 0x10 sx = 1"), p), FormatError);
  EXPECT_THROW(LoadAllPrm(dir / "nincs.all", p), FileError);
  EXPECT_EQ(p.A[0], a1);
  EXPECT_EQ(p.Degree, 1);
}

TEST_F(AllPrm, DegreeFiveAgainstAHandEvaluation) {
  TAllPrm p;
  p.Degree = 5;
  p.A0 = 100;
  p.B0 = 200;
  // A[i] + B[i] is 22 for each term, so the two results must add up to 22 times the sum of the
  // terms; this gives the expected X below.
  for (int i = 0; i < 21; ++i) {
    p.A[i] = i + 1;
    p.B[i] = 21 - i;
  }
  TKoord a;
  a.Psz = "7";
  a.Jel = "K";
  a.Z = 5;
  a.Apt = 1;
  a.Mjk = "M";
  a.Szjk = "S";
  a.ErPsz = "E";
  a.Y = 103;  // y = 3
  a.X = 198;  // x = -2
  TKoord q;
  ApplyAllPrm(a, p, q, 3, 41000);
  // Terms 1, 3, -2, 9, -6, 4, 27, -18, 12, -8, 81, ... , -32 (their sum is 210) against 1..21.
  EXPECT_EQ(q.Y, 2717);
  // 4620 - 2717 = 1903. Neither result contains 100 or 200: A0 and B0 only reduce the input.
  EXPECT_EQ(q.X, 22 * 210 - 2717);
  EXPECT_EQ(q.Vetulet, 3);
  EXPECT_EQ(q.Forras, 10);
  EXPECT_EQ(q.Datum, 41000);
  EXPECT_EQ(q.Mjk, "M");
  EXPECT_EQ(q.ErPsz, "E");
  EXPECT_EQ(q.Z, 5);

  const TAllPrmFormula& f = AllPrmFormulaLines();
  // The index is the degree of the terms in the line, and the printed numbers count from 1, so a11
  // stands for A[10].
  EXPECT_EQ(f.Y2[4], "   + y^4*a11 + x*y^3*a12 + x^2*y^2*a13 + x^3*y*a14 + x^4*a15");
  EXPECT_EQ(f.X2[5], "   + y^5*b16 + x*y^4*b17 + x^2*y^3*b18 + x^3*y^2*b19 + x^4*y*b20 + x^5*b21");
}

TEST_F(AllPrm, DigestList) {
  const fs::path a = Write("dat2-m1/a.all", "A set\r\n");
  const fs::path b = Write("dat2-m1/sub/b.all", "B set\r\n");
  std::string da = Md5DigestToHex(Md5OfFile(a)), db = Md5DigestToHex(Md5OfFile(b));
  // Lower-cased to show that the comparison of digests ignores case; db stays as Md5DigestToHex
  // returned it.
  for (char& c : da) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The two entries use different separators, " *" and a comma, and name their files relative to
  // the directory of the list.
  const fs::path list = Write("dat2-m1/dat2-m1.md5", da + " *a.all\r\n" + db + ",sub/b.all\r\n");
  EXPECT_TRUE(CheckMd5List(list));  // the lower-case digest matches too
  Write("dat2-m1/sub/b.all", "B set, changed\r\n");
  EXPECT_FALSE(CheckMd5List(list));
  // A missing list gives false, whereas a list naming a missing file throws, as the last check
  // shows.
  EXPECT_FALSE(CheckMd5List(dir / "dat2-m1/nincs.md5"));
  Write("dat2-m1/dat2-m1.md5", da + "  c.all\r\n");
  EXPECT_THROW(CheckMd5List(list), FileError);
}

}  // namespace
