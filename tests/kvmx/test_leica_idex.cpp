#include "kvmx/leica_idex.h"

#include "common/datetime.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"
#include "kvmx_fixtures.h"

using namespace kv;
using kvtest::Data;
using kvtest::Dms;

class LeicaIdex : public kvtest::KvmxTest {};

// PROJECT, UNITS (dms in lower case), INSTRUMENTS, POINTS with an inherited code, two SETUP
// blocks (INST_HT with and without its ";"), SLOPE blocks with face II lines that pair, a second
// round, an empty distance and a short line.
TEST_F(LeicaIdex, DmsFileFieldByField) {
  TJkv r;
  ASSERT_TRUE(import_mjk_auto(Data("idex/dms.idx"), r, true)) << ImportNoteText();
  EXPECT_EQ(r.Header[0], "dms");
  ASSERT_EQ(r.ApCount, 2);
  ASSERT_EQ(r.MpCount, 4);
  const TJkvAp& s = r.Ap[1];
  EXPECT_EQ(s.Psz, "100");  // the quotes go, nothing else
  EXPECT_NEAR(s.H, 1.56, 1e-12);
  EXPECT_EQ(s.Mjk, "Kertváros");
  EXPECT_EQ(s.Fn, "Nagy Anna");
  EXPECT_EQ(s.Instr, "TCR1103");
  EXPECT_EQ(s.Datum, EncodeDate(2005, 3, 15));
  EXPECT_EQ(s.Zk, kJkvNoValue);
  EXPECT_EQ(s.Tag, 1);
  EXPECT_EQ(s.Jel, "");
  EXPECT_EQ(r.Ap[2].Psz, "200");
  EXPECT_NEAR(r.Ap[2].H, 1.48, 1e-12);

  const TJkvMp& bs = r.Mp[1];
  EXPECT_EQ(bs.Ap, 1);
  EXPECT_EQ(bs.Psz, "101");
  EXPECT_EQ(bs.Jel, "FA");
  EXPECT_NEAR(bs.Jm, 1.5, 1e-12);
  EXPECT_EQ(bs.L1, 0.0);
  EXPECT_NEAR(bs.L2, Dms(179.5958), 1e-9);
  EXPECT_NEAR(bs.L, 360 - 1.0 / 3600, 1e-9);
  EXPECT_NEAR(bs.Z, Dms(90.1520), 1e-9);
  EXPECT_NEAR(bs.T, 125.436, 1e-9);
  EXPECT_EQ(bs.Suly, kJkvNoValue);

  const TJkvMp& fs = r.Mp[2];  // point 3 has no code of its own: the one before it
  EXPECT_EQ(fs.Psz, "1001");
  EXPECT_EQ(fs.Jel, "FA");
  EXPECT_NEAR(fs.L, Dms(120.1529), 1e-9);
  EXPECT_NEAR(fs.Z, Dms(91.0001), 1e-9);
  EXPECT_NEAR(fs.T, 45.121, 1e-9);
  EXPECT_NEAR(fs.Jm, 1.3, 1e-12);

  const TJkvMp& again = r.Mp[3];  // a second round to 101, without distance
  EXPECT_EQ(again.Psz, "101");
  EXPECT_NEAR(again.L, Dms(0.0002), 1e-12);
  EXPECT_EQ(again.L2, kJkvNoValue);
  EXPECT_EQ(again.T, kJkvNoValue);

  EXPECT_EQ(r.Mp[4].Ap, 2);
  EXPECT_EQ(r.Mp[4].Jel, "FAPO");
  EXPECT_NEAR(r.Mp[4].Jm, 1.6, 1e-12);

  ASSERT_EQ(ImportSkippedCount(), 1u);  // the line with two fields
  EXPECT_NE(ImportSkippedTexts()[0].find("dms.idx 35. sor"), std::string::npos) << ImportSkippedTexts()[0];
}

// Gon and feet, and a SLOPE header without TgtNo and RefHt.
TEST_F(LeicaIdex, GonAndFeetWithoutOptionalColumns) {
  TJkv r;
  ASSERT_TRUE(import_idex_mjk(Data("idex/gon.idx"), r, true)) << ImportNoteText();
  ASSERT_EQ(r.ApCount, 1);
  ASSERT_EQ(r.MpCount, 1);
  EXPECT_NEAR(r.Ap[1].H, 5 * 0.3048, 1e-12);
  EXPECT_EQ(r.Ap[1].Datum, Today());  // no PROJECT block
  const TJkvMp& m = r.Mp[1];
  EXPECT_EQ(m.Psz, "201");
  EXPECT_EQ(m.Jel, "");
  EXPECT_EQ(m.Jm, 0.0);
  EXPECT_NEAR(m.L1, 90.0, 1e-12);
  EXPECT_NEAR(m.L2, 270.0, 1e-12);
  EXPECT_NEAR(m.Z, (99.5 * 0.9 + 360 - 300.5 * 0.9) / 2, 1e-12);
  EXPECT_NEAR(m.T, 125.436 * 0.3048, 1e-9);
}

TEST_F(LeicaIdex, BadContentFailsOrIsSkipped) {
  const std::string head = "THEODOLITE\r\nSETUP\r\nSTN_ID \"1\";\r\nEND SETUP\r\n";
  const std::string slope = "SLOPE(TgtNo, TgtID, Hz, Vz, SDist, RefHt)\r\n1, \"2\", 10.0000, 90.0000, 10.0, 1.5;\r\nEND SLOPE\r\n";
  const struct {
    std::string text;
    const char* why;
  } cases[] = {
      {"UNITS\r\nANGULAR FOO;\r\nEND UNITS\r\n" + head + slope, "FOO"},
      {head + slope, "nem adja meg a szögek mértékegységét"},
      {"UNITS\r\nANGULAR DMS;\r\nEND UNITS\r\n" + head +
           "SLOPE(TgtNo, TgtID, Vz, SDist)\r\n1, \"2\", 90.0000, 10.0;\r\nEND SLOPE\r\n",
       "Hz oszlop"},
      {"UNITS\r\nANGULAR DMS;\r\nEND UNITS\r\n" + head +
           "SLOPE(TgtNo, TgtID, Hz, Vz, SDist)\r\n1, \"2\", 10.0000, 90.7000, 10.0;\r\nEND SLOPE\r\n",
       "DDD.MMSS"},
      {"UNITS\r\nANGULAR DMS;\r\nEND UNITS\r\n" + head +
           "SLOPE(TgtNo, TgtID, Hz, Vz, SDist)\r\n1, \"2\", 10.0000, 90.0000, tíz;\r\nEND SLOPE\r\n",
       "nem szám"},
  };
  for (const auto& c : cases) {
    const std::string file = kvtest::Scratch("rossz.idx");
    kvtest::WriteBytes(file, c.text);
    TJkv r;
    EXPECT_FALSE(import_idex_mjk(file, r, true)) << c.text;
    EXPECT_NE(ImportFailureText().find(c.why), std::string::npos) << ImportFailureText();
  }

  // A SLOPE block before any SETUP belongs to no station; a creation date that is no date is
  // today's, and said so.
  const std::string file = kvtest::Scratch("elotte.idx");
  kvtest::WriteBytes(file, "PROJECT\r\nCREATION_DATE 31-02-2005;\r\nEND PROJECT\r\nUNITS\r\nANGULAR DEGREE;\r\nEND UNITS\r\n" +
                               slope + head + slope);
  TJkv r;
  ASSERT_TRUE(import_idex_mjk(file, r, true)) << ImportNoteText();
  ASSERT_EQ(r.MpCount, 2);
  EXPECT_EQ(r.Mp[1].Ap, kJkvNoStation);
  EXPECT_EQ(r.Mp[2].Ap, 1);
  EXPECT_NEAR(r.Mp[2].L, 10.0, 1e-12);
  EXPECT_EQ(r.Ap[1].Datum, Today());
  EXPECT_EQ(ImportSkippedCount(), 1u);

  // An unclosed SLOPE block ends where the next one opens.
  kvtest::WriteBytes(file, "UNITS\r\nANGULAR DEGREE;\r\nEND UNITS\r\n" + head +
                               "SLOPE(TgtID, Hz, Vz)\r\n\"2\", 10, 90;\r\nSLOPE(TgtID, Hz, Vz)\r\n\"3\", 20, 90;\r\n");
  ASSERT_TRUE(import_idex_mjk(file, r, true)) << ImportNoteText();
  ASSERT_EQ(r.MpCount, 2);
  EXPECT_EQ(r.Mp[2].Psz, "3");
}

TEST(IdexHelpers, RecordsAndDates) {
  EXPECT_EQ(SplitIdexRecord("STN_ID \"10 A\";"), (std::vector<std::string>{"STN_ID", "10 A"}));
  EXPECT_EQ(SplitIdexRecord("2, \"101\", , 1.5;"), (std::vector<std::string>{"2", "101", "", "1.5"}));
  double d = 0;
  EXPECT_TRUE(IdexDate("15-03-2005/09:12:00.0", d));
  EXPECT_EQ(d, EncodeDate(2005, 3, 15));
  EXPECT_TRUE(IdexDate("29.02.2004", d));
  EXPECT_FALSE(IdexDate("29.02.2005", d));
  EXPECT_FALSE(IdexDate("2005", d));
  EXPECT_NEAR(IdexAngleToDeg("100.5", "MIL"), 100.5 * 360 / 6400, 1e-12);
  EXPECT_NEAR(IdexLengthToMetres("3937", "US_FEET"), 1200.0, 1e-9);
}

TEST_F(LeicaIdex, InstrumentHeightUpToItsEnd) {
  const struct {
    const char* value;
    double h;
  } cases[] = {{"1.560;", 1.56}, {"1.56", 1.56}, {"1.560m;", 1.56}, {"2", 2.0}};
  for (const auto& c : cases) {
    const std::string file = kvtest::Scratch("inst.idx");
    kvtest::WriteBytes(file, std::string("UNITS\r\nANGULAR DMS;\r\nEND UNITS\r\nSETUP\r\nSTN_ID 5;\r\nINST_HT ") + c.value +
                                 "\r\nEND SETUP\r\nSLOPE(TgtID, Hz, Vz)\r\n6, 0.0000, 90.0000;\r\nEND SLOPE\r\n");
    TJkv r;
    ASSERT_TRUE(import_idex_mjk(file, r, true)) << c.value << ImportNoteText();
    EXPECT_NEAR(r.Ap[1].H, c.h, 1e-12) << c.value;
    EXPECT_EQ(r.Ap[1].Psz, "5");
  }
}

// The instrument height by the number rule of every other field: an exponent is taken; a value
// that is no usable number is left out (the station keeps no height), named with its line, and
// the rest of the file is read.
TEST_F(LeicaIdex, InstrumentHeightReadAsEveryNumber) {
  const struct {
    const char* value;
    double h;    // when taken
    bool taken;
  } cases[] = {
      {"15.6e-1;", 1.56, true}, {"0.15e1;", 1.5, true},   {"1E0;", 1.0, true},   {"-0.5e-1;", -0.05, true},
      {"1e9;", 1e9, true},      {"1e12;", 0, false},      {"1e309;", 0, false},  {"1.#INF;", 0, false},
      {"-1.#IND;", 0, false},   {"magas;", 0, false},     {"0x10;", 0, false},   {"1.5.6;", 0, false},
      {"4.9e-324;", 4.9e-324, true},  // the smallest double: a height of (next to) nothing, as written
  };
  for (const auto& c : cases) {
    const std::string file = kvtest::Scratch("magassag.idx");
    kvtest::WriteBytes(file, std::string("UNITS\r\n\tANGULAR DMS;\r\n\tLINEAR METRE;\r\nEND UNITS\r\nTHEODOLITE\r\n"
                                         "SETUP\r\n\tSTN_ID \"5\";\r\n\tINST_HT ") +
                                 c.value + "\r\nEND SETUP\r\nSLOPE(TgtNo, TgtID, Hz, Vz, SDist)\r\n"
                                 "1, \"6\", 12.3000, 90.0000, 25.310;\r\nEND SLOPE\r\nEND THEODOLITE\r\n");
    TJkv r;
    ASSERT_TRUE(import_mjk_auto(file, r, true)) << c.value << ImportFailureText();
    ASSERT_EQ(r.ApCount, 1) << c.value;
    ASSERT_EQ(r.MpCount, 1) << c.value;
    EXPECT_NEAR(r.Mp[1].T, 25.31, 1e-12) << c.value;
    if (c.taken) {
      EXPECT_DOUBLE_EQ(r.Ap[1].H, c.h) << c.value;
      EXPECT_EQ(ImportSkippedCount(), 0u) << c.value;
    } else {
      EXPECT_EQ(r.Ap[1].H, 0.0) << c.value;
      ASSERT_EQ(ImportSkippedTexts().size(), 1u) << c.value;
      const std::string& why = ImportSkippedTexts()[0];
      EXPECT_NE(why.find("magassag.idx 8. sor"), std::string::npos) << why;
      EXPECT_NE(why.find("INST_HT"), std::string::npos) << why;
    }
  }
}
