// The field-book listing against listings laid out by hand from the column rules.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/datetime.h"
#include "core/mjkprint.h"

using namespace kv;

namespace {

const std::filesystem::path kData = std::filesystem::path(KV_TEST_DATA) / "mjkprint";

// Lines of a fixture; each ends in "|" so that trailing blanks stay visible.
std::vector<std::string> Fixture(const char* name) {
  std::ifstream in(kData / name);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) {
    EXPECT_TRUE(!l.empty() && l.back() == '|') << l;
    if (!l.empty()) l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

TJkvMp Obs(int32_t ap, const char* psz, const char* jel, uint8_t apt, double l, double z, double t, double jm) {
  TJkvMp m;
  m.Ap = ap;
  m.Psz = psz;
  m.Jel = jel;
  m.Apt = apt;
  m.L = l;
  m.Z = z;
  m.T = t;
  m.Jm = jm;
  m.L1 = m.L2 = m.Z1 = m.Z2 = m.T1 = m.T2 = kJkvNoValue;
  return m;
}

TJkv Record() {
  TJkv rec;
  rec.ApCount = 2;
  rec.Ap[1] = {1, "101", "AP", 0, 1.456, EncodeDate(2005, 3, 15), "proba", "", "", "", "", 0, 0};
  rec.Ap[2] = {2, "Ő12", "", 0, 0.0, EncodeDate(2005, 3, 16), "", "", "", "", "", 0, 0};
  TJkvMp both = Obs(1, "201", "K", 1, 10.5 + 2.0 / 3600, 90.0, 123.457, 1.5);
  both.L1 = 10.5;
  both.Z1 = 90.0;
  both.T1 = 123.456;
  both.L2 = 190.5 + 4.0 / 3600;
  both.Z2 = 270.0;
  both.T2 = 123.458;
  rec.Mp[1] = both;
  rec.Mp[2] = Obs(1, "1001", "K", 0, 123.0, 88.75, 45.6, 1.2);
  rec.Mp[3] = Obs(kJkvNoStation, "999", "", 1, 1.0, 90.0, 1.0, 0);
  rec.Mp[4] = Obs(1, "202", "", 1, 45.25, 91.5, 0.0, 0.0);  // distance 0 and signal 0 print blank
  rec.Mp[5] = Obs(1, "1002", "K", 0, 200.0, 90.0, 50.05, 0.0);
  rec.MpCount = 5;
  return rec;
}

}  // namespace

TEST(MjkPrint, FullListingAndExtractMatchTheLayout) {
  const TJkv rec = Record();
  EXPECT_EQ(JkvPrintLines(rec, {1, 2}, true, 0, 3), Fixture("full.txt"));
  EXPECT_EQ(JkvPrintLines(rec, {1, 2}, false, 0, 3), Fixture("extract.txt"));
  EXPECT_EQ(std::string(kJkvPrintListHeader), "Psz        Jel          Irányérték   Zenitszög   Távolság Jelmagasság");
}

TEST(MjkPrint, ChosenOrderAndDetailSummary) {
  TJkv rec = Record();
  // Listed in the order chosen; the first block has no empty line before it.
  const std::vector<std::string> lines = JkvPrintLines(rec, {2, 1}, false, 0, 3);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0].rfind("Álláspont: Ő12", 0), 0u);
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5].rfind("Álláspont: 101", 0), 0u);

  // 25 detail points 101..125 coded K give one summary line.
  TJkv many;
  many.ApCount = 1;
  many.Ap[1].Id = 1;
  many.Ap[1].Psz = "1";
  for (int k = 0; k < 25; ++k) many.Mp[k + 1] = Obs(1, std::to_string(101 + k).c_str(), "K", 0, 1, 90, 10, 0);
  many.MpCount = 25;
  const std::vector<std::string> ex = JkvPrintLines(many, {1}, false, 0, 3);
  EXPECT_EQ(ex.back(), "Részletpontok: 101 K - 125 K (25)");
  EXPECT_EQ(ex.size(), 5u);
}

// A reading without a zenith angle prints "-" in the zenith column, in every line of a face pair
// too; a measured 90 degrees prints as such.
TEST(MjkPrint, ReadingWithoutZenithShowsADash) {
  TJkv rec;
  rec.ApCount = 1;
  rec.Ap[1].Id = 1;
  rec.Ap[1].Psz = "S";
  rec.Mp[1] = Obs(1, "B", "", 1, 90.0, kJkvNoValue, 80.0, 0.0);
  rec.Mp[2] = Obs(1, "C", "", 1, 90.0, 90.0, 80.0, 0.0);
  TJkvMp pair = Obs(1, "D", "", 1, 45.0, kJkvNoValue, 12.5, 0.0);
  pair.L1 = 45.0;
  pair.L2 = 225.0;
  rec.Mp[3] = pair;
  rec.MpCount = 3;
  const std::vector<std::string> lines = JkvPrintLines(rec, {1}, true, 0, 3);
  ASSERT_EQ(lines.size(), 10u);
  const std::string blank11(11, ' '), dash = std::string(11, ' ') + "-";
  EXPECT_EQ(lines[4], "B" + std::string(10, ' ') + blank11 + "    90-00-00" + dash + "     80.000" + blank11);
  EXPECT_EQ(lines[5], "C" + std::string(10, ' ') + blank11 + "    90-00-00" + "    90-00-00" + "     80.000" + blank11);
  EXPECT_EQ(lines[6], "D" + std::string(10, ' ') + blank11 + "    45-00-00" + dash + std::string(11, ' ') + blank11);
  EXPECT_EQ(lines[7], std::string(22, ' ') + "   225-00-00" + dash + std::string(11, ' ') + blank11);
  EXPECT_EQ(lines[8], "Középérték" + std::string(1, ' ') + blank11 + "    45-00-00" + dash + "     12.500" + blank11);
  EXPECT_EQ(lines[9], "");
}
