#include "kvmx/leica_gsi.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/datetime.h"
#include "common/uiport.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"
#include "kvmx_fixtures.h"

using namespace kv;
using kvtest::Data;
using kvtest::Dms;

namespace {

constexpr double kS = 1.0 / 3600.0;  // one arc second in degrees
constexpr double N = kJkvNoValue;

// A fixture copied into the scratch folder, so that the error list lands there.
std::string Copy(const std::string& rel) {
  const std::string to = kvtest::Scratch(std::filesystem::path(rel).filename().string());
  std::filesystem::copy_file(Data(rel), to, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::remove_all(to + ".hiba.txt");
  return to;
}

class LeicaGsi : public kvtest::KvmxTest {
 protected:
  ScriptedUiPort ui;
  UiPortScope scope{ui};
};

}  // namespace

TEST(GsiWords, UnitDigitsGiveDegreesAndMetres) {
  const struct {
    const char* word;
    bool angle;
    double value;
  } cases[] = {
      {"21.324+01234567", true, 12 + 34.0 / 60 + 56.7 / 3600},  // DDDMMSSs
      {"21.322+16123450", true, 161.2345 * 0.9},                // gon, 5 decimals
      {"22.323+09012345", true, 90.12345},                      // decimal degrees
      {"21.325+16000000", true, 1600.0 * 360 / 6400},           // mil, 4 decimals
      {"21....+09000000", true, 90.0},                          // no unit given: DDDMMSSs
      {"31..00+00123456", false, 123.456},                      // mm
      {"31..01+00123456", false, 123.456 * 0.3048},             // 0.001 ft
      {"31..06+01234567", false, 123.4567},                     // 0.1 mm
      {"31..07+01234567", false, 123.4567 * 0.3048},            // 0.0001 ft
      {"31..08+12345678", false, 123.45678},                    // 0.01 mm
      {"31..00-0000000000012345", false, 12.345},               // 16 data characters; sign ignored
      {"31..00+0000000123456789", false, 123456.789},           // nine digits: over eight characters
  };
  for (const auto& c : cases) {
    TGsiWord w;
    ASSERT_TRUE(ParseGsiWord(c.word, w)) << c.word;
    EXPECT_NEAR(c.angle ? GsiAngleToDeg(w) : GsiLengthToMetres(w), c.value, 1e-9) << c.word;
  }
  // Data of digits alone and the same number written with a decimal point read alike, to the
  // last bit, in every unit (and are refused alike).
  const char* const numbers[] = {"0000000000000005", "0000000001234567", "0000000035959599", "0000000012675000",
                                 "0000000012346000", "0000000099999999", "0000999999999999", "0001000000000000",
                                 "1234567890123456"};
  for (const char* n : numbers)
    for (const char* head : {"21.324+", "21....+", "22.322+", "22.323+", "21.325+", "31..00+", "31..06+"}) {
      TGsiWord a, b;
      const std::string whole = std::string(head) + n, point = whole + ".";  // the words view them
      ASSERT_TRUE(ParseGsiWord(whole, a));
      ASSERT_TRUE(ParseGsiWord(point, b));
      auto read = [&](const TGsiWord& w) {
        try {
          return std::to_string(std::bit_cast<uint64_t>(head[0] == '3' ? GsiLengthToMetres(w) : GsiAngleToDeg(w)));
        } catch (const FormatError&) {
          return std::string("refused");
        }
      };
      EXPECT_EQ(read(a), read(b)) << whole;
    }
  const char* bad[] = {"21.321+00000000", "31..02+00012345", "21.324+12675000", "22.324+12345A00"};
  for (const char* b : bad) {
    TGsiWord w;
    ASSERT_TRUE(ParseGsiWord(b, w));
    EXPECT_THROW(b[0] == '3' ? GsiLengthToMetres(w) : GsiAngleToDeg(w), FormatError) << b;
  }
  TGsiWord w;
  EXPECT_FALSE(ParseGsiWord("xx0001+00000100", w));
  EXPECT_FALSE(ParseGsiWord("110001", w));
  ASSERT_TRUE(ParseGsiWord("110001+0000000000000000", w));
  EXPECT_EQ(w.data, "");  // zeros only: empty
  ASSERT_TRUE(ParseGsiWord("87..10x00001500", w));
  EXPECT_EQ(w.sign, 0);
}

// One GSI-16 book: a station block with coordinates and instrument height, measurement blocks
// that also carry 51 and 88, a 41 code block, remarks, two rounds to one target, a zeroed
// backsight whose reverse reads 179°59'58", an empty distance, a word that is no GSI word, and a
// face-II reading without its face I.
TEST_F(LeicaGsi, Gsi16FieldByField) {
  const std::string file = Copy("gsi/meres16.gsi");
  TJkv r;
  ASSERT_TRUE(import_gsi_mjk(file, r)) << ImportNoteText();
  ASSERT_EQ(r.ApCount, 2);
  ASSERT_EQ(r.MpCount, 6);
  const TJkvAp& s = r.Ap[1];
  EXPECT_EQ(s.Id, 1);
  EXPECT_EQ(s.Psz, "100");
  EXPECT_EQ(s.Jel, "FA");
  EXPECT_NEAR(s.H, 1.56, 1e-12);
  EXPECT_EQ(s.Zk, kJkvNoValue);
  EXPECT_EQ(s.Datum, Today());
  EXPECT_EQ(s.Mjk, "meres16.gsi");
  EXPECT_EQ(s.Tag, 1);
  EXPECT_EQ(r.Ap[2].Psz, "200");
  EXPECT_NEAR(r.Ap[2].H, 1.48, 1e-12);

  const TJkvMp& bs = r.Mp[1];  // backsight 101, round 1: 0°00'00" and 179°59'58"
  EXPECT_EQ(bs.Ap, 1);
  EXPECT_EQ(bs.Psz, "101");
  EXPECT_EQ(bs.Apt, 1);
  EXPECT_NEAR(bs.Jm, 1.5, 1e-12);
  EXPECT_EQ(bs.L1, 0.0);
  EXPECT_NEAR(bs.L2, 180 - 2 * kS, 1e-9);
  EXPECT_NEAR(bs.L, 360 - kS, 1e-9);
  EXPECT_NEAR(bs.Z1, Dms(90.1520), 1e-9);
  EXPECT_NEAR(bs.Z2, Dms(269.4440), 1e-9);
  EXPECT_NEAR(bs.Z, Dms(90.1520), 1e-9);
  EXPECT_NEAR(bs.T1, 125.435, 1e-12);
  EXPECT_NEAR(bs.T2, 125.437, 1e-12);
  EXPECT_NEAR(bs.T, 125.436, 1e-9);
  EXPECT_EQ(bs.Suly, kJkvNoValue);

  const TJkvMp& fs = r.Mp[2];  // 1001 with two remarks, its face II after it
  EXPECT_EQ(fs.Psz, "1001");
  EXPECT_EQ(fs.Jel, "FA KO");
  EXPECT_NEAR(fs.Jm, 1.3, 1e-12);
  EXPECT_NEAR(fs.L, Dms(120.1529), 1e-9);
  EXPECT_NEAR(fs.Z, Dms(91.0001), 1e-9);
  EXPECT_NEAR(fs.T, 45.121, 1e-9);

  const TJkvMp& round2 = r.Mp[3];  // 101 again: its own observation, paired with its own face II
  EXPECT_EQ(round2.Psz, "101");
  EXPECT_NEAR(round2.L1, 2 * kS, 1e-9);
  EXPECT_NEAR(round2.L2, 180 + kS, 1e-9);
  EXPECT_NEAR(round2.L, 1.5 * kS, 1e-9);
  EXPECT_NEAR(round2.Z, Dms(90.1520), 1e-9);
  EXPECT_NEAR(round2.T, 125.437, 1e-9);

  const TJkvMp& angles = r.Mp[4];  // 1002: a distance of zeros is no distance; signal height "-"
  EXPECT_NEAR(angles.L, 45.5, 1e-12);
  EXPECT_NEAR(angles.Z, 88.0, 1e-12);
  EXPECT_EQ(angles.T, kJkvNoValue);
  EXPECT_EQ(angles.T1, kJkvNoValue);
  EXPECT_NEAR(angles.Jm, -0.2, 1e-12);

  const TJkvMp& alone = r.Mp[5];  // 1003 in face II only: kept, turned to face I
  EXPECT_EQ(alone.Psz, "1003");
  EXPECT_EQ(alone.L1, kJkvNoValue);
  EXPECT_NEAR(alone.L2, 250.0, 1e-12);
  EXPECT_NEAR(alone.L, 70.0, 1e-12);
  EXPECT_NEAR(alone.Z, 90.0, 1e-12);
  EXPECT_NEAR(alone.T, 33.0, 1e-12);

  EXPECT_EQ(r.Mp[6].Ap, 2);
  EXPECT_NEAR(r.Mp[6].Z, Dms(89.4440), 1e-9);

  // The word "xx0010" is no GSI word: the line is skipped and said so.
  ASSERT_EQ(ImportSkippedCount(), 1u);
  EXPECT_NE(ImportSkippedTexts()[0].find("meres16.gsi 10. sor"), std::string::npos);

  // The error list beside the file, and one box that names it.
  const std::string list = file + ".hiba.txt";
  EXPECT_EQ(ReadFileBytes(list),
            "11. sor: a m\xe9rt ir\xe1nyhoz nem tartozik I. t\xe1vcs\xf5\xe1ll\xe1sban m\xe9rt ir\xe1ny\r\n"
            "110011+0000000000001003 21.324+0000000025000000 22.324+0000000027000000 31..00+0000000000033000 \r\n\r\n");
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].kind, MsgKind::Error);
  EXPECT_EQ(ui.shown[0].caption, "GSI fájl hiba");
  EXPECT_EQ(ui.shown[0].text, "Hibalista: " + list);
}

TEST_F(LeicaGsi, ErrorListThatCannotBeWrittenStillImports) {
  const std::string file = Copy("gsi/meres16.gsi");
  std::filesystem::create_directory(file + ".hiba.txt");  // the name is taken by a folder
  TJkv r;
  EXPECT_TRUE(import_gsi_mjk(file, r)) << ImportNoteText();
  EXPECT_EQ(r.MpCount, 6);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].text.find("A hibalista nem menthető: " + file + ".hiba.txt"), std::string::npos);
  std::filesystem::remove_all(file + ".hiba.txt");
}

TEST_F(LeicaGsi, Gsi16InGonAndTenthsOfMillimetres) {
  TJkv r;
  ASSERT_TRUE(import_gsi_mjk(Copy("gsi/gon16.gsi"), r)) << ImportNoteText();
  ASSERT_EQ(r.ApCount, 1);
  ASSERT_EQ(r.MpCount, 1);
  EXPECT_NEAR(r.Ap[1].H, 1.56, 1e-12);
  const TJkvMp& m = r.Mp[1];
  EXPECT_NEAR(m.L1, 90.0, 1e-12);
  EXPECT_NEAR(m.L2, 270.0, 1e-12);
  EXPECT_NEAR(m.L, 90.0, 1e-12);
  EXPECT_NEAR(m.Z1, 99.5 * 0.9, 1e-12);
  EXPECT_NEAR(m.Z, (99.5 * 0.9 + 360 - 300.5 * 0.9) / 2, 1e-12);
  EXPECT_NEAR(m.T, 125.436, 1e-9);
  EXPECT_NEAR(m.Jm, 1.5, 1e-12);
  EXPECT_TRUE(ui.shown.empty());
}

// GSI-8: station and target code blocks, lone code words, words in any order inside a block,
// a face II that pairs with its zeroed backsight, a lone code word whose data ends in "02" (a
// point code, not a station block: the book keeps one station).
TEST_F(LeicaGsi, Gsi8FieldByField) {
  const std::string file = Data("gsi/wild8.gsi");
  TJkv r;
  ASSERT_TRUE(import_gsi_mjk(file, r)) << ImportNoteText();
  EXPECT_EQ(r.Header[0], "wild8");
  EXPECT_EQ(r.Header[3], "Leica/Wild");
  ASSERT_EQ(r.ApCount, 1);
  ASSERT_EQ(r.MpCount, 3);
  const TJkvAp& s = r.Ap[1];
  EXPECT_EQ(s.Psz, "100");
  EXPECT_EQ(s.Jel, "FAPO");
  EXPECT_NEAR(s.H, 1.56, 1e-12);
  EXPECT_EQ(s.Datum, FileDateOnly(file));
  EXPECT_EQ(s.Instr, "Leica/Wild");
  EXPECT_EQ(s.Zk, kJkvNoValue);
  EXPECT_EQ(s.Tag, 1);

  const TJkvMp& bs = r.Mp[1];
  EXPECT_EQ(bs.Psz, "101");
  EXPECT_EQ(bs.Jel, "FA");  // the target block before it
  EXPECT_NEAR(bs.Jm, 1.5, 1e-12);
  EXPECT_EQ(bs.L1, 0.0);
  EXPECT_NEAR(bs.L2, 180 - 2 * kS, 1e-9);
  EXPECT_NEAR(bs.L, 360 - kS, 1e-9);
  EXPECT_NEAR(bs.T1, 125.435, 1e-12);
  EXPECT_EQ(bs.T2, kJkvNoValue);  // the face-II distance of zeros
  EXPECT_NEAR(bs.T, 125.435, 1e-12);

  const TJkvMp& fs = r.Mp[2];  // 31, 22, 21 in that order; then a lone code and a lone height
  EXPECT_EQ(fs.Psz, "1001");
  EXPECT_EQ(fs.Jel, "1002");  // a code word reaches back to the last observation stored
  EXPECT_NEAR(fs.Jm, 1.4, 1e-12);
  EXPECT_NEAR(fs.L1, Dms(120.1530), 1e-9);
  EXPECT_NEAR(fs.L, Dms(120.1529), 1e-9);
  EXPECT_NEAR(fs.Z, Dms(91.0001), 1e-9);
  EXPECT_NEAR(fs.T, 45.121, 1e-9);

  const TJkvMp& last = r.Mp[3];
  EXPECT_EQ(last.Ap, 1);
  EXPECT_EQ(last.Jel, "1002");
  EXPECT_NEAR(last.Jm, 1.7, 1e-12);  // its own reflector height word
}

// The word width belongs to the file: a GSI-8 file with a GSI-16 block in it reads both, and the
// next file reads as if it were the first.
TEST_F(LeicaGsi, WordWidthIsDecidedPerFile) {
  TJkv before, mixed, after;
  ASSERT_TRUE(import_gsi_mjk(Data("gsi/wild8.gsi"), before));
  ASSERT_TRUE(import_gsi_mjk(Data("gsi/vegyes8.gsi"), mixed)) << ImportNoteText();
  ASSERT_EQ(mixed.MpCount, 2);
  EXPECT_EQ(mixed.Mp[1].Psz, "301");
  EXPECT_NEAR(mixed.Mp[1].L, 90.0, 1e-12);
  EXPECT_NEAR(mixed.Mp[1].T, 50.0, 1e-12);
  EXPECT_EQ(mixed.Mp[2].Psz, "302");
  EXPECT_NEAR(mixed.Mp[2].L, 180.0, 1e-12);
  EXPECT_NEAR(mixed.Mp[2].T, 60.0, 1e-12);
  ASSERT_TRUE(import_gsi_mjk(Data("gsi/wild8.gsi"), after));
  EXPECT_TRUE(JkvEqual(before, after));
}

TEST_F(LeicaGsi, BadContentFailsWithItsLine) {
  const struct {
    const char* text;
    const char* where;
    const char* why;
  } cases[] = {
      {"*110001+0000000000000100 88..10+0000000000001560\r\n*110002+0000000000000101 21.324+00000000123A5670\r\n",
       "2. sor", "nem szám"},
      {"*110001+0000000000000100 88..10+0000000000001560\r\n*110002+0000000000000101 21.321+0000000012345670\r\n",
       "2. sor", "nem szögegység"},
      {"410001+00000002 42....+00000100\r\n110002+00000101 21.324+00000000 31..02+00012345\r\n", "2. sor",
       "nem hosszegység"},
      // 60 is a rounded reading and carries; 61 seconds or minutes is no angle.
      {"*110001+0000000000000100 88..10+0000000000001560\r\n*110002+0000000000000101 21.324+0000000009018610\r\n",
       "2. sor", "nem fok-perc-másodperc érték"},
      {"*110001+0000000000000100 88..10+0000000000001560\r\n*110002+0000000000000101 22.324+0000000009061000\r\n",
       "2. sor", "nem fok-perc-másodperc érték"},
      {"410001+00000002 42....+00000100\r\n110002+00000101 21.324+35959610\r\n", "2. sor",
       "nem fok-perc-másodperc érték"},
  };
  for (const auto& c : cases) {
    const std::string file = kvtest::Scratch("rossz.gsi");
    kvtest::WriteBytes(file, c.text);
    TJkv r;
    EXPECT_FALSE(import_gsi_mjk(file, r)) << c.text;
    EXPECT_NE(ImportFailureText().find(std::string("rossz.gsi ") + c.where), std::string::npos) << ImportFailureText();
    EXPECT_NE(ImportFailureText().find(c.why), std::string::npos) << ImportFailureText();
  }
  TJkv r;
  EXPECT_THROW(import_gsi_mjk(kvtest::Scratch("nincs.gsi"), r), FileError);
}

TEST_F(LeicaGsi, ObservationsBeforeTheFirstStationBelongToNone) {
  const std::string file = kvtest::Scratch("elotte.gsi");
  kvtest::WriteBytes(file,
                     "*110001+0000000000000101 21.324+0000000000000000 22.324+0000000009000000\r\n"
                     "*110002+0000000000000100 88..10+0000000000001500\r\n"
                     "*110003+0000000000000101 21.324+0000000000000000 22.324+0000000009000000\r\n"
                     "*110004+0000000000000101 21.324+0000000018000000 22.324+0000000027000000\r\n");
  TJkv r;
  ASSERT_TRUE(import_gsi_mjk(file, r)) << ImportNoteText();
  ASSERT_EQ(r.MpCount, 2);
  EXPECT_EQ(r.Mp[1].Ap, kJkvNoStation);
  EXPECT_EQ(r.Mp[1].L2, kJkvNoValue);  // the face II of station 1 does not reach back to it
  EXPECT_EQ(r.Mp[2].Ap, 1);
  EXPECT_NEAR(r.Mp[2].L2, 180.0, 1e-12);
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(LeicaGsi, EndOfFileMarkIsNoBlock) {
  for (const char* rel : {"gsi/wild8.gsi", "gsi/gon16.gsi"}) {
    const std::string file = kvtest::Scratch("vege.gsi");
    kvtest::WriteBytes(file, ReadFileBytes(Data(rel)) + "\x1a");
    TJkv a, b;
    ASSERT_TRUE(import_gsi_mjk(Data(rel), a)) << rel;
    ASSERT_TRUE(import_gsi_mjk(file, b)) << rel << ImportNoteText();
    EXPECT_EQ(b.MpCount, a.MpCount) << rel;
    EXPECT_EQ(ImportSkippedCount(), 0u) << rel;
  }
}

// The layout: a station and one target read in face II first, then in face I. Either
// order gives one observation holding both faces.
TEST_F(LeicaGsi, FaceTwoBeforeFaceOneMakesOneObservation) {
  const std::string station =
      "*110001+0000000000000ST1 84..10+0000000001000000 85..10+0000000005000000 86..10+0000000000100000 "
      "88..10+0000000000001500\r\n";
  const std::string faceTwo =
      "*110002+00000000000000P1 21.324+0000000027000000 22.324+0000000027000000 31..00+0000000000010000 "
      "87..10+0000000000001500\r\n";
  const std::string faceOne =
      "*110003+00000000000000P1 21.324+0000000009000000 22.324+0000000009000000 31..00+0000000000010000 "
      "87..10+0000000000001500\r\n";
  TJkv first[2];
  for (int swap = 0; swap < 2; ++swap) {
    const std::string file = kvtest::Scratch("sorrend.gsi");
    kvtest::WriteBytes(file, station + (swap ? faceOne + faceTwo : faceTwo + faceOne));
    TJkv& r = first[swap];
    ASSERT_TRUE(import_gsi_mjk(file, r)) << ImportNoteText();
    ASSERT_EQ(r.ApCount, 1) << swap;
    ASSERT_EQ(r.MpCount, 1) << swap;
    const TJkvMp& m = r.Mp[1];
    EXPECT_EQ(m.Psz, "P1");
    EXPECT_NEAR(m.L1, 90.0, 1e-12);
    EXPECT_NEAR(m.L2, 270.0, 1e-12);
    EXPECT_NEAR(m.L, 90.0, 1e-12);
    EXPECT_NEAR(m.Z1, 90.0, 1e-12);
    EXPECT_NEAR(m.Z2, 270.0, 1e-12);
    EXPECT_NEAR(m.Z, 90.0, 1e-12);
    EXPECT_NEAR(m.T, 10.0, 1e-12);
    EXPECT_NEAR(m.Jm, 1.5, 1e-12);
    EXPECT_TRUE(ui.shown.empty()) << swap;  // no error list
    EXPECT_FALSE(std::filesystem::exists(file + ".hiba.txt"));
  }
  EXPECT_TRUE(JkvEqual(first[0], first[1]));
}

// A monitoring round as observers take it: faces in either order, a second round to the same
// target in reverse order, seconds that read 60, and a station whose number holds a blank.
TEST_F(LeicaGsi, Gsi16AlternatingFacesSixtySecondsAndBlankInStation) {
  const std::string file = Copy("gsi/valtott16.gsi");
  TJkv r;
  ASSERT_TRUE(import_gsi_mjk(file, r)) << ImportNoteText();
  ASSERT_EQ(r.ApCount, 2);
  EXPECT_EQ(r.Ap[1].Psz, "ST1");
  EXPECT_EQ(r.Ap[2].Psz, "STNC (1)");  // the word's 16 characters, blank included
  EXPECT_NEAR(r.Ap[2].H, 1.6, 1e-12);
  ASSERT_EQ(r.MpCount, 5);
  const struct {
    const char* psz;
    int32_t ap;
    double l1, l2, l, z, t;
  } want[] = {
      {"A", 1, 10, Dms(190.0002), Dms(10.0001), 90, 20.001},             // face I, then II
      {"P1", 1, 90, 270, 90, 90, 10.001},                                 // face II, then I
      {"B", 1, Dms(10.1900), Dms(190.1902), Dms(10.1901), Dms(90.0002), 30},  // 10-18-60.0 is 10-19-00
      {"A", 1, Dms(10.0002), Dms(190.0004), Dms(10.0003), 90, 20},        // round 2, II first: its own
      {"P2", 2, N, N, 45, 91, 15},                                        // 90-60-00 is 91-00-00
  };
  for (int j = 1; j <= 5; ++j) {
    const auto& w = want[j - 1];
    const TJkvMp& m = r.Mp[j];
    EXPECT_EQ(m.Psz, w.psz) << j;
    EXPECT_EQ(m.Ap, w.ap) << j;
    EXPECT_TRUE(kvtest::Near(m.L1, w.l1, 1e-9)) << j << " " << m.L1;
    EXPECT_TRUE(kvtest::Near(m.L2, w.l2, 1e-9)) << j << " " << m.L2;
    EXPECT_NEAR(m.L, w.l, 1e-9) << j;
    EXPECT_NEAR(m.Z, w.z, 1e-9) << j;
    EXPECT_NEAR(m.T, w.t, 1e-9) << j;
  }
  EXPECT_EQ(ImportSkippedCount(), 0u) << ImportNoteText();
  EXPECT_TRUE(ui.shown.empty());
}

// The same in GSI-8: 8 data characters a word, a code-block station "STNC (1)".
TEST_F(LeicaGsi, Gsi8AlternatingFacesSixtySecondsAndBlankInStation) {
  TJkv r;
  ASSERT_TRUE(import_gsi_mjk(Data("gsi/valtott8.gsi"), r)) << ImportNoteText();
  ASSERT_EQ(r.ApCount, 2);
  EXPECT_EQ(r.Ap[1].Psz, "ST1");
  EXPECT_EQ(r.Ap[2].Psz, "STNC (1)");
  EXPECT_NEAR(r.Ap[2].H, 1.48, 1e-12);
  ASSERT_EQ(r.MpCount, 3);
  const TJkvMp& p1 = r.Mp[1];  // face II first
  EXPECT_NEAR(p1.L1, 90.0, 1e-12);
  EXPECT_NEAR(p1.L2, 270.0, 1e-12);
  EXPECT_NEAR(p1.Z, 90.0, 1e-12);
  EXPECT_NEAR(p1.T1, 10.002, 1e-12);
  EXPECT_NEAR(p1.T2, 10.0, 1e-12);
  EXPECT_NEAR(p1.T, 10.001, 1e-9);
  const TJkvMp& b = r.Mp[2];  // 190-18-60.0 in face II, then face I
  EXPECT_NEAR(b.L2, Dms(190.19), 1e-9);
  EXPECT_NEAR(b.L, Dms(10.19), 1e-9);
  EXPECT_NEAR(b.Z, Dms(90.0002), 1e-9);
  EXPECT_EQ(r.Mp[3].Psz, "P2");
  EXPECT_EQ(r.Mp[3].Ap, 2);
  EXPECT_EQ(ImportSkippedCount(), 0u) << ImportNoteText();
}

// A piece that is no GSI word in a station line: the station is still read, so its sightings
// stay with it, and the note names the piece.
TEST_F(LeicaGsi, UnreadablePieceOfAStationLineKeepsTheStation) {
  const std::string file = kvtest::Scratch("darab.gsi");
  kvtest::WriteBytes(file,
                     "*110001+0000000000000ST1 88..10+0000000000001500\r\n"
                     "*110002+000000000000000A 21.324+0000000001000000 22.324+0000000009000000\r\n"
                     "*110003+0000000000000ST2 (x) 88..10+0000000000001500\r\n"
                     "*110004+000000000000000B 21.324+0000000001000000 22.324+0000000009000000\r\n");
  TJkv r;
  ASSERT_TRUE(import_gsi_mjk(file, r)) << ImportNoteText();
  ASSERT_EQ(r.ApCount, 2);
  EXPECT_EQ(r.Ap[2].Psz, "ST2");
  ASSERT_EQ(r.MpCount, 2);
  EXPECT_EQ(r.Mp[2].Ap, 2);
  ASSERT_EQ(ImportSkippedCount(), 1u);
  EXPECT_NE(ImportSkippedTexts()[0].find("darab.gsi 3. sor: nem GSI szó: (x); az álláspont e nélkül olvasva"),
            std::string::npos)
      << ImportSkippedTexts()[0];
}

// A long station round as an instrument writes it: twenty targets in face I, then their face IIs
// in reverse order (so most pairs are looked up far behind the latest ones), lower-case point
// numbers in face I against upper-case ones in face II, words separated by blanks, commas or
// tabs, a last word without a separator after it, and a face II at the end that nothing pairs.
TEST_F(LeicaGsi, Gsi16LongRoundAnySeparatorAndCase) {
  constexpr int kTargets = 20;
  const char* const seps[] = {" ", ",", "\t"};
  auto word = [](const char* head, const std::string& data) {
    return std::string(head) + std::string(16 - data.size(), '0') + data;
  };
  auto block = [&](int line, const std::string& name, long long hz, long long v, long long mm, const char* sep) {
    char id[8];
    std::snprintf(id, sizeof id, "%04d", line % 10000);
    return "*11" + std::string(id) + "+" + std::string(16 - name.size(), '0') + name + sep +
           word("21.324+", std::to_string(hz)) + sep + word("22.324+", std::to_string(v)) + sep +
           word("31..00+", std::to_string(mm)) + sep + word("87..10+", "1300") + "\r\n";
  };
  std::string book = "*110001+0000000000000ST1 88..10+0000000000001500 \r\n";
  int line = 1;
  for (int t = 1; t <= kTargets; ++t)  // t°30'00", 90°, 10 m + t mm
    book += block(++line, "p" + std::to_string(t), t * 100000LL + 30000, 9000000, 10000 + t, seps[t % 3]);
  for (int t = kTargets; t >= 1; --t)  // (t + 180)°30'02.0", 270°, 2 mm longer
    book += block(++line, "P" + std::to_string(t), (t + 180) * 100000LL + 30020, 27000000, 10002 + t, seps[t % 3]);
  book += block(++line, "P99", 18000000, 27000000, 10000, " ");
  const std::string file = kvtest::Scratch("kor16.gsi");
  kvtest::WriteBytes(file, book);
  std::filesystem::remove_all(file + ".hiba.txt");

  TJkv r;
  ASSERT_TRUE(import_gsi_mjk(file, r)) << ImportNoteText();
  ASSERT_EQ(r.ApCount, 1);
  ASSERT_EQ(r.MpCount, kTargets + 1);
  for (int t = 1; t <= kTargets; ++t) {
    const TJkvMp& m = r.Mp[t];
    EXPECT_EQ(m.Psz, "P" + std::to_string(t));
    EXPECT_EQ(m.Ap, 1);
    EXPECT_NEAR(m.L1, t + 0.5, 1e-9) << t;
    EXPECT_NEAR(m.L2, t + 180.5 + 2 * kS, 1e-9) << t;
    EXPECT_NEAR(m.L, t + 0.5 + kS, 1e-9) << t;
    EXPECT_NEAR(m.Z, 90.0, 1e-12) << t;
    EXPECT_NEAR(m.T, 10.001 + t / 1000.0, 1e-9) << t;
    EXPECT_NEAR(m.Jm, 1.3, 1e-12) << t;
  }
  const TJkvMp& alone = r.Mp[kTargets + 1];
  EXPECT_EQ(alone.Psz, "P99");
  EXPECT_NEAR(alone.L, 0.0, 1e-12);
  const int last = 2 + 2 * kTargets;
  EXPECT_EQ(ReadFileBytes(file + ".hiba.txt"),
            std::to_string(last) +
                ". sor: a m\xe9rt ir\xe1nyhoz nem tartozik I. t\xe1vcs\xf5\xe1ll\xe1sban m\xe9rt ir\xe1ny\r\n" +
                block(last, "P99", 18000000, 27000000, 10000, " ").substr(1) + "\r\n");
}

// One target line in the shapes instruments and editors write: words of full width or shorter,
// blanks inside a point number, unit digits word by word, any separator, lower case, a GSI-8
// line among GSI-16 ones, a piece that is no word, data of 16 digits. Each is read after the same
// station line; the values are worked out by hand from the line.
TEST_F(LeicaGsi, Gsi16TargetLineShapes) {
  const double l0 = 12 + 34.0 / 60 + 56.7 / 3600;  // 21.324+...01234567
  const struct {
    std::string line;
    const char* psz;
    double l, z, t, jm;
    const char* jel;
  } cases[] = {
      {"*110002+0000000000000P1A 21.324+0000000001234567 22.324+0000000009000000 31..00+0000000000012345 "
       "87..10+0000000000001300",
       "P1A", l0, 90, 12.345, 1.3, ""},
      {"*110002+0000000000000p1a,21.324+0000000001234567,22.324+0000000009000000,31..00+0000000000012345",
       "P1A", l0, 90, 12.345, 0, ""},
      {"*110002+0000000000000P1A\t21.324+0000000001234567\t\t22.324+0000000009000000 \t31..00+0000000000012345 ",
       "P1A", l0, 90, 12.345, 0, ""},
      {"*110002+P1 21.324+1234567 22.324+9000000 31..00+12345 87..10+1300", "P1", l0, 90, 12.345, 1.3, ""},
      {"*110002+00000000STNC (1) 21.324+0000000001234567 22.324+0000000009000000", "STNC (1)", l0, 90, N, 0, ""},
      {"*110002+0000000000000P1A 21.322+0000000010000000 22.323+0000000009050000 31..06+0000000000123456 "
       "87..11+0000000000001000",
       "P1A", 90, 90.5, 12.3456, 0.3048, ""},
      {"*110002+0000000000000P1A 21.325+0000000016000000 22.324+0000000009000000 31..08+0000000001234567 "
       "87..10-0000000000000200",
       "P1A", 90, 90, 12.34567, -0.2, ""},
      {"*110002+0000000000000P1A 21.324+0000000001234567 22.324+0000000009000000 31..00+0000000000000000",
       "P1A", l0, 90, N, 0, ""},
      {"*110002+0000000000000P1A 22.324+0000000009000000 31..00+1234567890123456", "P1A", N, 90,
       1234567890123.456, 0, ""},
      {"*110002+0000000000000P1A 21.324+0000000035959599 22.324+0000000009000000 31..00+0987654321098765",
       "P1A", 359 + 59.0 / 60 + 59.9 / 3600, 90, 987654321098.765, 0, ""},
      {"*110002+0000000000000P1A 21.324+0000000001234567 71....+00000000000000FA 72....+00000000000000KO",
       "P1A", l0, N, N, 0, "FA KO"},
      {"*110002+0000000000000P1A 88..10+0000000000001600 21.324+0000000001234567 51..1.+0000000000000000",
       "P1A", l0, N, N, 0, ""},
      {"110002+000000P1 21.324+01234567 22.324+09000000 31..00+00012345", "P1", l0, 90, 12.345, 0, ""},
      {std::string("*110002+0000000000000P1A\0" "21.324+0000000001234567\0\0" "22.324+0000000009000000", 73), "P1A",
       l0, 90, N, 0, ""},
      // A piece that is no word leaves the line out; the next line is read.
      {"*110002+0000000000000P1B xx 21.324+0000000001234567\r\n"
       "*110003+0000000000000P1A 21.324+0000000001234567 22.324+0000000009000000",
       "P1A", l0, 90, N, 0, ""},
  };
  const std::string station = "*110001+0000000000000ST1 88..10+0000000000001500\r\n";
  for (const auto& c : cases) {
    const std::string& line = c.line;
    const std::string file = kvtest::Scratch("alak16.gsi");
    kvtest::WriteBytes(file, station + line + "\r\n");
    TJkv r;
    ASSERT_TRUE(import_gsi_mjk(file, r)) << line << "\n" << ImportNoteText();
    ASSERT_EQ(r.ApCount, 1) << line;
    ASSERT_EQ(r.MpCount, 1) << line;
    const TJkvMp& m = r.Mp[1];
    EXPECT_EQ(m.Ap, 1) << line;
    EXPECT_EQ(m.Psz, c.psz) << line;
    EXPECT_TRUE(kvtest::Near(m.L, c.l, 1e-9)) << line << " " << m.L;
    EXPECT_TRUE(kvtest::Near(m.Z, c.z, 1e-9)) << line << " " << m.Z;
    EXPECT_TRUE(kvtest::Near(m.T, c.t, 1e-9)) << line << " " << m.T;
    EXPECT_NEAR(m.Jm, c.jm, 1e-12) << line;
    EXPECT_EQ(m.Jel, c.jel) << line;
    const bool piece = line.find(" xx ") != std::string::npos;
    ASSERT_EQ(ImportSkippedCount(), piece ? 1u : 0u) << line << ImportNoteText();
    if (piece) {
      EXPECT_NE(ImportSkippedTexts()[0].find("alak16.gsi 2. sor: nem GSI szó: xx; a sor kimaradt"), std::string::npos)
          << ImportSkippedTexts()[0];
    }
  }
}

// Lines ended by CR LF, LF or a lone CR, and a last line without a line end, are counted alike:
// the face II of the last line, that nothing pairs, is named by its own line number.
TEST_F(LeicaGsi, Gsi16LineEndsCountLines) {
  const std::string last = "*110005+00000000000000P9 21.324+0000000018000000 22.324+0000000027000000";
  const std::string file = kvtest::Scratch("sorveg16.gsi");
  kvtest::WriteBytes(file,
                     "*110001+0000000000000ST1 88..10+0000000000001500\r\n"
                     "*110002+00000000000000P1 21.324+0000000001000000 22.324+0000000009000000\n"
                     "*110003+00000000000000P2 21.324+0000000002000000 22.324+0000000009000000\r"
                     "\r\n"
                     "*110004+00000000000000P3 21.324+0000000003000000 22.324+0000000009000000\n" +
                         last);
  std::filesystem::remove_all(file + ".hiba.txt");
  TJkv r;
  ASSERT_TRUE(import_gsi_mjk(file, r)) << ImportNoteText();
  ASSERT_EQ(r.MpCount, 4);
  const char* const psz[] = {"P1", "P2", "P3", "P9"};
  const double l[] = {10, 20, 30, 0};
  for (int j = 1; j <= 4; ++j) {
    EXPECT_EQ(r.Mp[j].Psz, psz[j - 1]);
    EXPECT_NEAR(r.Mp[j].L, l[j - 1], 1e-12);
  }
  EXPECT_EQ(ReadFileBytes(file + ".hiba.txt"),
            "6. sor: a m\xe9rt ir\xe1nyhoz nem tartozik I. t\xe1vcs\xf5\xe1ll\xe1sban m\xe9rt ir\xe1ny\r\n" +
                last.substr(1) + "\r\n\r\n");
}

// A book an editor saved as UTF-8 with its byte-order mark: the first block is read after the
// mark, and a point name in UTF-8 fills its word as its letters do (16 or 8 characters, not
// bytes); the same book in code page 1250 without the mark reads alike. GSI-16 and GSI-8.
TEST_F(LeicaGsi, Utf8MarkBeforeTheFirstBlock) {
  const std::string gsi16 =
      "*110001+0000000000000ST1 88..10+0000000000001500\r\n"
      "*110002+00000000000Kútfő 21.324+0000000001000000 22.324+0000000009000000\r\n";
  const std::string gsi8 =
      "410001+00000002 42....+00000ST1\r\n"
      "110002+000Kútfő 21.324+01000000 22.324+09000000\r\n";
  for (const std::string* book : {&gsi16, &gsi8}) {
    for (const bool marked : {true, false}) {
      SCOPED_TRACE(book == &gsi16 ? "GSI-16" : "GSI-8");
      SCOPED_TRACE(marked ? "UTF-8 with its mark" : "code page 1250");
      const std::string file = kvtest::Scratch("jel.gsi");
      kvtest::WriteBytes(file, marked ? "\xEF\xBB\xBF" + *book : Utf8ToCp1250(*book));
      EXPECT_EQ(GetGsiWordLength(file), book == &gsi16 ? 16 : 8);
      EXPECT_TRUE(IsGsiFile(file));
      TJkv r;
      ASSERT_TRUE(import_gsi_mjk(file, r)) << ImportNoteText();
      EXPECT_TRUE(ImportNoteText().empty()) << ImportNoteText();
      ASSERT_EQ(r.ApCount, 1);
      EXPECT_EQ(r.Ap[1].Psz, "ST1");
      ASSERT_EQ(r.MpCount, 1);
      EXPECT_EQ(r.Mp[1].Psz, "KÚTFŐ");
      EXPECT_NEAR(r.Mp[1].L, 10.0, 1e-12);
      EXPECT_NEAR(r.Mp[1].Z, 90.0, 1e-12);
    }
  }
}

// Long books, of half a megabyte and of more than one: thirty-five and seventy stations of
// seventy targets in two faces, face II in reverse order, some targets without a height word
// (the latest code block's height, or none before the first), some in words of less than full
// width, lower-case names, tabs between words and lines ending in LF alone, and a face II without
// its face I in the middle and at the end; and the same books with every line ended by a lone CR,
// as some instruments write them. Every value is worked out from the line.
TEST_F(LeicaGsi, Gsi16LongBookReadInParts) {
  for (const std::pair<int, bool> kind : {std::pair{35, false}, std::pair{70, false}, std::pair{35, true}, std::pair{70, true}}) {
    const int stations = kind.first;
    const bool crOnly = kind.second;
    SCOPED_TRACE(stations);
    SCOPED_TRACE(crOnly ? "CR" : "CR LF and LF");
    constexpr int kTargets = 70;
    auto word = [](const char* head, long long value) {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%s%016lld", head, value);
      return std::string(buf);
    };
    auto pad = [](const std::string& name) { return std::string(16 - name.size(), '0') + name; };
    int line = 0;
    auto id = [&](const char* kind) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "*%s%04d+", kind, ++line % 10000);
      return std::string(buf);
    };
    // One target line: full width, or its point number in a short word; its words apart by a
    // blank or a tab, and its end CR LF or, as a file passed through other tools has it, LF alone.
    const char* sep = " ";
    const char* eol = "\r\n";
    auto target = [&](const std::string& name, long long hz, long long v, long long mm, bool height, bool shortWord) {
      std::string l = id("11") + (shortWord ? name : pad(name)) + sep + word("21.324+", hz) + sep +
                      word("22.324+", v) + sep + word("31..00+", mm);
      if (height) l += sep + word("87..10+", 1300);
      return l + eol;
    };
    std::string book;
    std::string errors;  // the error list the reader is to write
    auto alone = [&](const std::string& name) {
      sep = " ";
      eol = "\r\n";
      const std::string l = target(name, 18000000, 27000000, 5000, true, false);
      errors += std::to_string(line) + ". sor: a m\xe9rt ir\xe1nyhoz nem tartozik I. t\xe1vcs\xf5\xe1ll\xe1sban m\xe9rt ir\xe1ny\r\n" +
                l.substr(1) + "\r\n";
      book += l;
    };
    auto name = [](int t) { return (t % 7 == 0 ? "p" : "P") + std::to_string(t); };
    for (int s = 1; s <= stations; ++s) {
      book += id("11") + pad("S" + std::to_string(s)) + " " + word("88..10+", 1500) + "\r\n";
      if (s % 2 == 0) book += id("41") + pad("3") + " " + word("42....+", 1700 + s) + "\r\n";
      const long long sec = (s % 50) * 10;
      auto form = [&](int t) {
        sep = t % 5 == 0 ? "\t" : " ";
        eol = s % 3 == 0 ? "\n" : "\r\n";
      };
      for (int t = 1; t <= kTargets; ++t) {
        form(t);
        book += target(name(t), t * 100000LL + 30000 + sec, 9000000, 10000 + t, t % 3 != 0, t % 11 == 0);
      }
      if (s == stations / 2) alone("X" + std::to_string(s));
      for (int t = kTargets; t >= 1; --t) {
        form(t);
        book += target(name(t), (t + 180) * 100000LL + 30020 + sec, 27000000, 10002 + t, t % 3 != 0, t % 11 == 0);
      }
    }
    alone("X" + std::to_string(stations));
    if (crOnly) {
      std::string cr;
      for (size_t k = 0; k < book.size(); ++k)
        if (book[k] == '\n') {
          if (k == 0 || book[k - 1] != '\r') cr += '\r';
        } else {
          cr += book[k];
        }
      book = std::move(cr);
    }
    if (stations == 70) ASSERT_GT(book.size(), 1u << 20);
    else ASSERT_TRUE(book.size() > (1u << 19) && book.size() < (1u << 20)) << book.size();
    const std::string file = kvtest::Scratch("hosszu16.gsi");
    kvtest::WriteBytes(file, book);
    std::filesystem::remove_all(file + ".hiba.txt");

    TJkv r;
    ASSERT_TRUE(import_gsi_mjk(file, r)) << ImportNoteText();
    ASSERT_EQ(r.ApCount, stations);
    ASSERT_EQ(r.MpCount, stations * kTargets + 2);
    int j = 0;
    for (int s = 1; s <= stations; ++s) {
      EXPECT_EQ(r.Ap[s].Psz, "S" + std::to_string(s));
      for (int t = 1; t <= kTargets; ++t) {
        const TJkvMp& m = r.Mp[++j];
        const double l1 = t + 0.5 + (s % 50) * kS;
        ASSERT_EQ(m.Psz, "P" + std::to_string(t)) << s;
        ASSERT_EQ(m.Ap, s);
        ASSERT_NEAR(m.L1, l1, 1e-9) << s << " " << t;
        ASSERT_NEAR(m.L2, l1 + 180 + 2 * kS, 1e-9) << s << " " << t;
        ASSERT_NEAR(m.L, l1 + kS, 1e-9) << s << " " << t;
        ASSERT_NEAR(m.Z, 90.0, 1e-12) << s << " " << t;
        ASSERT_NEAR(m.T, 10.001 + t / 1000.0, 1e-9) << s << " " << t;
        // Without its own height word: that of the latest code block, which holds on over stations.
        const int coded = s % 2 == 0 ? s : s - 1;
        const double jm = t % 3 != 0 ? 1.3 : coded > 0 ? 1.7 + coded / 1000.0 : 0.0;
        ASSERT_NEAR(m.Jm, jm, 1e-12) << s << " " << t;
      }
      if (s == stations / 2) {
        EXPECT_EQ(r.Mp[++j].Psz, "X" + std::to_string(s));
        EXPECT_EQ(r.Mp[j].Ap, s);
      }
    }
    EXPECT_EQ(r.Mp[++j].Psz, "X" + std::to_string(stations));
    EXPECT_EQ(ReadFileBytes(file + ".hiba.txt"), errors);

    // A bad angle near the start, while the parts after it are being read, and one near the end:
    // the import fails on its line either way.
    for (const int bad : {3, line - 5}) {
      size_t at = 0;
      for (int k = 1; k < bad; ++k) at = book.find(crOnly ? '\r' : '\n', at) + 1;
      std::string broken = book;
      const size_t hz = broken.find("21.324+", at);
      broken.replace(hz + 7 + 11, 2, "61");  // the minutes
      kvtest::WriteBytes(file, broken);
      TJkv b;
      EXPECT_FALSE(import_gsi_mjk(file, b));
      EXPECT_NE(ImportFailureText().find("hosszu16.gsi " + std::to_string(bad) + ". sor"), std::string::npos)
          << ImportFailureText();
      EXPECT_NE(ImportFailureText().find("nem fok-perc-másodperc érték"), std::string::npos)
          << ImportFailureText();
    }
  }
}

// A horizontal distance (word 32): with a zenith (22) the slope distance follows from it; without
// one the reading keeps no zenith and the distance stays horizontal. A slope distance (31)
// without a zenith is read as horizontal, and the note says so. GSI-16 (a block with a remark
// word among them) and GSI-8 alike.
TEST_F(LeicaGsi, HorizontalDistanceWithoutZenith) {
  for (const char* rel : {"gsi/vizszintes16.gsi", "gsi/vizszintes8.gsi"}) {
    SCOPED_TRACE(rel);
    TJkv r;
    ASSERT_TRUE(import_gsi_mjk(Copy(rel), r)) << ImportNoteText();
    ASSERT_EQ(r.MpCount, 3);
    const TJkvMp& p1 = r.Mp[1];
    EXPECT_NEAR(p1.L, 45.0, 1e-12);
    EXPECT_EQ(p1.Z, kJkvNoValue);
    EXPECT_NEAR(p1.T, 50.0, 1e-12);
    const TJkvMp& p2 = r.Mp[2];
    EXPECT_NEAR(p2.Z, 80.0, 1e-12);
    EXPECT_NEAR(p2.T, 10.0 / std::sin(80.0 * M_PI / 180.0), 1e-9);  // 10.154266
    const TJkvMp& p3 = r.Mp[3];
    EXPECT_EQ(p3.Z, kJkvNoValue);
    EXPECT_NEAR(p3.T, 20.0, 1e-12);
    EXPECT_EQ(ImportSkippedCount(), 0u);
    ASSERT_EQ(ImportAssumedTexts().size(), 1u);
    const std::string name = std::filesystem::path(rel).filename().string();
    EXPECT_EQ(ImportAssumedTexts()[0], name + " 4. sor: ferde távolság zenitszög nélkül, vízszintes távolságként olvasva");
  }
}

// A slope distance of exactly 10^9 m, in millimetres, tenths and hundredths of a millimetre, reads
// as exactly 10^9 m: the unit's division lands on the value, not one unit in the last place off.
TEST(LeicaGsiUnits, LongestDistanceReadsExactlyInEveryMetricUnit) {
  for (const char* word : {"31..00+0001000000000000", "31..06+0010000000000000", "31..08+0100000000000000"}) {
    SCOPED_TRACE(word);
    TGsiWord w;
    ASSERT_TRUE(ParseGsiWord(word, w));
    EXPECT_EQ(GsiLengthToMetres(w), 1e9);
    const std::string file = kvtest::Scratch("hosszu.gsi");
    kvtest::WriteBytes(file, std::string("*110001+0000000000000100 88..10+0000000000001500 \r\n"
                                         "*110002+0000000000000101 21.324+0000000000000000 22.324+0000000009000000 ") +
                                 word + " \r\n");
    TJkv r;
    ASSERT_TRUE(import_gsi_mjk(file, r)) << ImportNoteText();
    ASSERT_EQ(r.MpCount, 1);
    EXPECT_EQ(r.Mp[1].T, 1e9);
    EXPECT_EQ(ImportSkippedCount(), 0u) << ImportNoteText();
  }
}
