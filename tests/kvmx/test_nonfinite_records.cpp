// Record files and field books holding NaN, infinities and values beyond 10^9: every such value
// becomes "no value" where it enters, named with its station and target, so no record holds one.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <sstream>

#include "common/atomicfile.h"
#include "common/binio.h"
#include "common/importnote.h"
#include "common/kvmx_layout.h"
#include "common/zstream.h"
#include "kvmx/geoeasy.h"
#include "kvmx/kvmx_main.h"
#include "kvmx/kvmj.h"
#include "kvmx_fixtures.h"

using namespace kv;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

void PutDouble(std::string& d, size_t at, double v) {
  const uint64_t b = std::bit_cast<uint64_t>(v);
  for (int i = 0; i < 8; ++i) d[at + size_t(i)] = char(uint8_t(b >> (8 * i)));
}

// Two stations and three observations in the current layout ("QMJ4", counts, 277-byte stations,
// 151-byte observations), then doubles put at their offsets: a station's Zk at 46 and H at 54, an
// observation's L1 at 47, L at 63, Z at 87, T at 111, Jm at 135.
std::string DamagedLayout() {
  TJkv r;
  kvtest::Station(r, "10", "", 1.5, 46000);
  kvtest::Station(r, "20", "", 1.4, 46000);
  kvtest::Obs(r, 1, "11", "", false, 1.6).L = 12.5;
  kvtest::Obs(r, 1, "12", "", false, 0).L = 13.5;
  kvtest::Obs(r, 2, "21", "", true, 0).L = 14.5;
  BinWriter w;
  w.Bytes("QMJ4");
  w.Int32(r.ApCount);
  for (int32_t i = 1; i <= r.ApCount; ++i) WriteJkvAp(w, r.Ap[i]);
  w.Int32(r.MpCount);
  for (int32_t j = 1; j <= r.MpCount; ++j) WriteJkvMp(w, r.Mp[j]);
  std::string d = w.Take();
  const size_t ap1 = 8, ap2 = 8 + 277, mp1 = 12 + 2 * 277, mp2 = mp1 + 151, mp3 = mp2 + 151;
  PutDouble(d, ap1 + 46, kNaN);    // Zk of 10
  PutDouble(d, ap2 + 54, kInf);    // H of 20
  PutDouble(d, mp1 + 63, kNaN);    // L of 10 -> 11
  PutDouble(d, mp1 + 111, kInf);   // T of 10 -> 11
  PutDouble(d, mp2 + 87, -kInf);   // Z of 10 -> 12
  PutDouble(d, mp3 + 135, kNaN);   // Jm of 20 -> 21
  PutDouble(d, mp3 + 47, -kNaN);   // L1 of 20 -> 21
  return d;
}

const std::vector<std::string> kNamed{
    "a(z) 10 álláspont tájékozási szöge nem véges szám (NaN), kimarad (nincs tájékozva)",
    "a(z) 20 álláspont műszermagassága nem véges szám (+végtelen), kimarad",
    "a(z) 10 álláspontról a(z) 11 pontra (1. mérés) a középirány (L) nem véges szám (NaN), kimarad",
    "a(z) 10 álláspontról a(z) 11 pontra (1. mérés) a ferde távolság (T) nem véges szám (+végtelen), kimarad",
    "a(z) 10 álláspontról a(z) 12 pontra (2. mérés) a zenitszög (Z) nem véges szám (-végtelen), kimarad",
    "a(z) 20 álláspontról a(z) 21 pontra (3. mérés) az I. távcsőállású irány (L1) nem véges szám (NaN), kimarad",
    "a(z) 20 álláspontról a(z) 21 pontra (3. mérés) a jelmagasság nem véges szám (NaN), kimarad",
};

void ExpectMended(const TJkv& r) {
  ASSERT_EQ(r.ApCount, 2);
  ASSERT_EQ(r.MpCount, 3);
  EXPECT_EQ(r.Ap[1].Zk, kJkvNoValue);
  EXPECT_EQ(r.Ap[1].H, 1.5);
  EXPECT_EQ(r.Ap[2].H, 0);
  EXPECT_EQ(r.Mp[1].L, kJkvNoValue);
  EXPECT_EQ(r.Mp[1].T, kJkvNoValue);
  EXPECT_EQ(r.Mp[1].Jm, 1.6);
  EXPECT_EQ(r.Mp[2].Z, kJkvNoValue);
  EXPECT_EQ(r.Mp[2].L, 13.5);
  EXPECT_EQ(r.Mp[3].L1, kJkvNoValue);
  EXPECT_EQ(r.Mp[3].Jm, 0);
  EXPECT_EQ(r.Mp[3].L, 14.5);
}

TEST(NonFiniteRecords, RecordFileValuesAreLeftOutAndNamed) {
  const std::string file = kvtest::Scratch("nonfinite.kvmj");
  WriteFileAtomic(file, ZCompress(DamagedLayout()));
  TJkv r;
  std::vector<std::string> named;
  ASSERT_EQ(KvmjLoadFile(file, r, [&named](const std::string& t) { named.push_back(t); }), 4);
  ExpectMended(r);
  EXPECT_EQ(named, kNamed);

  // As an import, the note names them with the file.
  TJkv imported;
  EXPECT_TRUE(import_kovandor_kvmj(file, imported));
  ExpectMended(imported);
  for (const std::string& t : kNamed)
    EXPECT_NE(ImportNoteText().find("nonfinite.kvmj: " + t), std::string::npos) << t;

  // The stream form, as another program hands the record over.
  std::istringstream in(DamagedLayout());
  TJkv streamed;
  kvmj_loadfromstream(&in, streamed);
  ExpectMended(streamed);
}

// A GeoEasy book whose angles are radians: one too large for degrees becomes infinite on the way
// and is left out as no value, named; a long distance is kept as written.
TEST(NonFiniteRecords, FieldBookValuesThatOverflowAreLeftOut) {
  const std::string file = kvtest::Scratch("nagy.geo");
  kvtest::WriteBytes(file,
                     "{0 \"GeoEasy 3.0\"} {1 2}\r\n"
                     "{2 100} {3 1.5}\r\n"
                     "{5 101} {6 1.5} {7 1e307} {8 1.5707963} {9 25.31}\r\n"
                     "{5 102}\t{7 1.5707963} {8 1.5707963} {9 1e12}\r\n");
  TJkv r;
  ASSERT_TRUE(import_geo_mjk(file, r, false)) << ImportNoteText();
  ASSERT_EQ(r.ApCount, 1);
  ASSERT_EQ(r.MpCount, 2);
  EXPECT_EQ(r.Mp[1].L, kJkvNoValue);
  EXPECT_EQ(r.Mp[1].T, 25.31);
  EXPECT_NEAR(r.Mp[2].L, 90, 1e-5);
  EXPECT_EQ(r.Mp[2].T, 1e12);
  EXPECT_EQ(ImportSkippedCount(), 1u) << ImportNoteText();
  EXPECT_NE(ImportNoteText().find(
                "nagy.geo: a(z) 100 álláspontról a(z) 101 pontra (1. mérés) a középirány (L) nem véges szám (+végtelen), kimarad"),
            std::string::npos) << ImportNoteText();
}

}  // namespace
