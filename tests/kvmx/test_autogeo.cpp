/*
 * Imports AutoGEO field books, from a stored fixture and from small texts written to scratch
 * files, and checks the resulting record. A line such as 100,FA,1.56,0,0,0 opens a station, and
 * the observations after it carry that station's index in Ap. Stations and observations are
 * numbered from 1. The same book must also come out alike through both dispatchers.
 */
#include "kvmx/autogeo.h"

#include "kvmx/kvmx_main.h"
#include "kvmx/kvmx_utils.h"
#include "kvmx_fixtures.h"

using namespace kv;
using kvtest::Data;
using kvtest::Dms;

namespace {

constexpr int32_t kAutoGeoFilter = 9;

class AutoGeo : public kvtest::KvmxTest {};

}  // namespace

TEST_F(AutoGeo, FieldBook) {
  TJkv r;
  ASSERT_TRUE(import_autogeo_mj(Data("autogeo/meres.mj"), r, false)) << ImportNoteText();
  EXPECT_EQ(r.Header[0], "meres");
  EXPECT_EQ(r.Header[2], "AutoGEO MJ");
  ASSERT_EQ(r.ApCount, 2);
  ASSERT_EQ(r.MpCount, 4);
  const TJkvAp& s = r.Ap[1];
  EXPECT_EQ(s.Psz, "100");
  EXPECT_EQ(s.Jel, "FA");
  EXPECT_DOUBLE_EQ(s.H, 1.56);
  EXPECT_EQ(s.Zk, kJkvNoValue);
  EXPECT_EQ(s.Tag, 1);
  EXPECT_EQ(s.Ar, "AutoGEO MJ");
  EXPECT_EQ(s.Mjk, "meres.mj");
  const TJkvMp& m = r.Mp[1];
  EXPECT_EQ(m.Ap, 1);
  EXPECT_EQ(m.Psz, "101");
  EXPECT_NEAR(m.L, Dms(45.3020), 1e-12);
  // The packed 45.3020 means 45°30'20", so 45 + 30/60 + 20/3600 = 45.505556; the literal checks
  // the value without relying on DmsToDeg.
  EXPECT_NEAR(m.L, 45.505556, 1e-6);
  EXPECT_NEAR(m.Z, 91.25, 1e-12);
  EXPECT_DOUBLE_EQ(m.T, 35.217);
  EXPECT_DOUBLE_EQ(m.Jm, 1.5);
  EXPECT_EQ(m.L1, kJkvNoValue);
  EXPECT_EQ(m.Tir, kJkvNoValue);
  EXPECT_EQ(r.Mp[2].Jel, "K FAL 2");
  EXPECT_EQ(r.Mp[3].T, kJkvNoValue);  // distance 0 is no distance
  EXPECT_EQ(r.Mp[4].Ap, 2);
}

TEST_F(AutoGeo, StrayTextFailsWithNoteAndIsNotDetected) {
  const std::string f = kvtest::Scratch("szoveg.mj");
  kvtest::WriteBytes(f, "100,FA,1.56,0,0,0\r\n102,K,1.5,12.0000,kilencven,10.0\r\n101,K,1.50,45.3020,91.1500,35.217\r\n");
  TJkv r;
  EXPECT_FALSE(import_autogeo_mj(f, r, false));
  EXPECT_NE(ImportFailureText().find("szoveg.mj 2. sor"), std::string::npos) << ImportFailureText();
  EXPECT_FALSE(IsAutoGeoFile(f));
  EXPECT_FALSE(import_mjk_auto(f, r, false));
}

TEST_F(AutoGeo, ObservationBeforeTheFirstStationBelongsToNone) {
  const std::string f = kvtest::Scratch("elotte.mj");
  kvtest::WriteBytes(f, "101,K,1.50,45.3020,91.1500,35.217\r\n100,FA,1.56,0,0,0\r\n102,K,1.5,12.0000,90.0000,10.0\r\n");
  TJkv r;
  ASSERT_TRUE(import_autogeo_mj(f, r, false));
  EXPECT_EQ(r.Mp[1].Ap, kJkvNoStation);
  EXPECT_EQ(r.Mp[2].Ap, 1);
}

TEST_F(AutoGeo, BothDispatchers) {
  TJkv a, b;
  ASSERT_TRUE(import_mjk_auto(Data("autogeo/meres.mj"), a, false)) << ImportNoteText();
  ASSERT_TRUE(import_mjk_by_type(Data("autogeo/meres.mj"), b, false, kAutoGeoFilter));
  EXPECT_EQ(a.MpCount, 4);
  EXPECT_TRUE(JkvEqual(a, b));
}
