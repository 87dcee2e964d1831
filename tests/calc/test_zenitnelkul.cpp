// Readings without a zenith angle, from the field book through the computations: a GeoEasy book
// of horizontal distances (code 11) as its reader keeps them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "calc/tajpol.h"
#include "calc/trigvonal.h"
#include "common/importnote.h"
#include "kvmx/kvmx_main.h"
#include "calc_job.h"

namespace {

using kv::kJkvNoValue;
using namespace calctest;

constexpr double kDeg = std::numbers::pi / 180;

// Station S at (1000, 2000), height 110, instrument height 1.5. A is 100 m due north at height
// 120, read at 30 degrees with zenith 89.5 and signal height 1.6; B is 80 m away at bearing 60,
// height 115, read at 90 degrees with no zenith; P is read at 75 degrees, 50 m horizontal, no
// zenith. Both orienting readings give the orientation 330 degrees.
struct Book : Job {
  int st = 1;
  Book() {
    Point("S", 1000, 2000, 110);
    Point("A", 1000, 2100, 120);
    Point("B", 1000 + 40 * std::sqrt(3.0), 2040, 115);
    const bool read = import_geo_mjk(std::string(KV_TEST_DATA) + "/kvmx/geo/vizszintes.geo", jkv, false);
    EXPECT_TRUE(read) << kv::ImportNoteText();
  }
};

TEST(NoZenith, PolarPointIsPlacedByTheHorizontalDistanceAndGetsNoHeight) {
  Book b;
  ASSERT_EQ(b.jkv.MpCount, 3);
  ASSERT_EQ(b.jkv.Mp[3].Z, kJkvNoValue);
  kv::TOrientation o = kv::ComputeOrientation(b.env, b.st);
  EXPECT_EQ(o.Used, 2);
  EXPECT_NEAR(b.jkv.Ap[b.st].Zk, 330, 1e-9);
  bool header = false;
  kv::TKoord p;
  ASSERT_TRUE(kv::ComputePolarPoint(b.env, b.st, 3, true, header, &p)) << b.port.Texts(kv::MsgKind::Error).size();
  // Bearing 330 + 75 = 45 degrees, 50 m: 50 / sqrt 2 = 35.355339 on each axis.
  EXPECT_NEAR(p.Y, 1035.355339, 1e-6);
  EXPECT_NEAR(p.X, 2035.355339, 1e-6);
  EXPECT_EQ(p.Z, 0);  // no height: read at 90 degrees it would have had 110 + 1.5 = 111.5
  kv::TKoord stored;
  ASSERT_TRUE(b.koord.FindPointVet("P", 0, stored));
  EXPECT_EQ(stored.Z, 0);
  const auto& log = b.log.Lines(0);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().rfind("P ", 0), 0u) << log.back();
  EXPECT_NE(log.back().find("50.000"), std::string::npos) << log.back();
  for (const auto& l : log) EXPECT_EQ(l.find("Z="), std::string::npos) << l;
}

TEST(NoZenith, TrigResectionLeavesTheTargetWithoutZenithUnticked) {
  Book b;
  EXPECT_EQ(kv::TrigResectionStations(b.env), std::vector<int32_t>{b.st});
  std::vector<kv::TTrigDir> dirs = kv::TrigResectionDirs(b.env, b.st);
  ASSERT_EQ(dirs.size(), 2u);
  const kv::TTrigDir& a = dirs[0];
  EXPECT_EQ(a.Psz, "A");
  EXPECT_TRUE(a.Included);
  // 1.5 - 1.6 + 100 / tan 89.5 = -0.1 + 100 tan 0.5 = 0.772687
  EXPECT_NEAR(a.dm, -0.1 + 100 * std::tan(0.5 * kDeg), 1e-9);
  EXPECT_NEAR(a.dm, 0.772687, 1e-6);
  kv::TTrigDir& nb = dirs[1];
  EXPECT_EQ(nb.Psz, "B");
  EXPECT_FALSE(nb.Included);
  EXPECT_EQ(nb.dm, kJkvNoValue);
  EXPECT_EQ(nb.M, kJkvNoValue);
  EXPECT_FALSE(kv::ToggleTrigDir(nb));  // not offered for the height
  EXPECT_FALSE(nb.Included);
  const kv::TTrigMean m = kv::TrigMean(dirs);
  ASSERT_TRUE(m.ok);
  EXPECT_NEAR(m.Mean, 120 - 0.772687, 1e-6);
  EXPECT_NEAR(m.Limit, 100 * 3 / 10000.0, 1e-12);  // only A's distance counts
  EXPECT_DOUBLE_EQ(m.Spread, 0);
  EXPECT_TRUE(kv::ToggleTrigDir(dirs[0]));
  EXPECT_FALSE(dirs[0].Included);
}

}  // namespace
