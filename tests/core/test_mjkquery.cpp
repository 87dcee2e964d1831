/*
 * Queries a small record for names, codes, counts and oriented directions, and deletes stations
 * from it. Sample supplies observations deliberately out of station order, so lookups must go by
 * each observation's station and deletion has to regroup them. The averaging test builds its own
 * records, with two stations of the same name.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/mjkquery.h"
#include "core/mjkstation.h"

namespace {

// Point P is sighted twice from A, with directions 10 and 20, and once from C. Only the last
// sighting carries a code, so a code lookup has to pass over the empty ones before it.
kv::TJkv Sample() {
  kv::TJkv r;
  r.Header[0] = "H";
  const char* st[] = {"A", "B", "C"};
  for (int i = 1; i <= 3; ++i) {
    r.Ap[i].Id = i;
    r.Ap[i].Psz = st[i - 1];
    r.Ap[i].Mjk = std::string("M") + st[i - 1];
  }
  r.ApCount = 3;
  // observations interleaved between stations, one of no station
  struct O {
    int ap;
    const char* psz;
    const char* jel;
    uint8_t apt;
    double tir;
  } obs[] = {{1, "P", "", 1, 10}, {2, "Q", "KK", 0, kv::kJkvNoValue}, {1, "R", "", 0, 0},
             {-1, "X", "", 1, 0},  {3, "P", "", 1, 30},             {1, "P", "JP", 1, 20}};
  for (const O& o : obs) {
    kv::TJkvMp& m = r.Mp[++r.MpCount];
    m.Ap = o.ap;
    m.Psz = o.psz;
    m.Jel = o.jel;
    m.Apt = o.apt;
    m.Tir = o.tir;
  }
  return r;
}

TEST(MjkQuery, CountsCodesAndDirections) {
  kv::TJkv r = Sample();
  std::vector<std::string> names{"old"};
  kv::GetStationNames(names, r);
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(kv::HasDetailObservations(r));
  EXPECT_EQ(kv::CountDetailObservations(r, 1), 1);
  EXPECT_EQ(kv::CountDetailObservations(r, 3), 0);
  EXPECT_TRUE(kv::IsIdInList(2, {5, 2}));
  EXPECT_FALSE(kv::IsIdInList(3, {}));
  std::string jel = "x";
  kv::GetJkvPointCode("P", jel, r);
  EXPECT_EQ(jel, "JP");
  // A failed code lookup empties its output, unlike GetOrientedDirection, which leaves the earlier
  // 15 in place.
  kv::GetJkvPointCode("p", jel, r);  // exact, case-sensitive
  EXPECT_EQ(jel, "");
  double v = -1;
  ASSERT_TRUE(kv::GetOrientedDirection("A", "P", v, r));
  // The mean of 10 and 20 from A; the 30 measured from C does not count.
  EXPECT_DOUBLE_EQ(v, 15);
  EXPECT_FALSE(kv::GetOrientedDirection("B", "Q", v, r));  // only a no-value direction
  EXPECT_DOUBLE_EQ(v, 15);
  EXPECT_EQ(kv::GetStationMjk(2, r), "MB");
  EXPECT_EQ(kv::GetStationMjk(4, r), "");
}

// Averages must go by differences from the first value. For 359.99996 and 0.00002 the differences
// are 0 and 0.00006, so the mean is 359.99999, where a plain average gives about 180.
TEST(MjkQuery, OrientedDirectionsAveragedAcrossNorth) {
  struct Case {
    std::vector<double> tir;
    double mean;
  } cases[] = {
      {{359.99998, 0.00002}, 0},        {{0.00002, 359.99998}, 0},       {{359.99996, 0.00002}, 359.99999},
      {{0.00004, 359.99998}, 0.00001},  {{359.9, 0.1, 0.3}, 0.1},        {{179.99998, 180.00002}, 180},
      {{90, 90.00002, 89.99998}, 90},   {{359.99999}, 359.99999},      {{360}, 360},
  };
  for (const Case& c : cases) {
    kv::TJkv r;
    r.ApCount = 2;
    r.Ap[1].Psz = r.Ap[2].Psz = "S";  // two sets on one station
    for (size_t k = 0; k < c.tir.size(); ++k) {
      kv::TJkvMp& m = r.Mp[++r.MpCount];
      m.Ap = 1 + static_cast<int32_t>(k % 2);
      m.Psz = "T";
      m.Tir = c.tir[k];
    }
    double v = -1;
    ASSERT_TRUE(kv::GetOrientedDirection("S", "T", v, r));
    // The result is not folded into 0 to 360: starting from 359.9, the mean 0.1 comes back as
    // 360.1, and a single 360 stays 360. The next check therefore compares modulo 360.
    EXPECT_NEAR(v, c.tir[0], 180);  // next to the first value, as a single value stays
    EXPECT_NEAR(std::remainder(v - c.mean, 360.0), 0, 1e-9) << c.tir[0];
  }
}

// C moves from index 3 to 2, and its observation must follow with the new station number. A's
// three observations come together in front of it, keeping their own order.
TEST(MjkQuery, DeleteStationsRegroupsAndRenumbers) {
  kv::TJkv r = Sample();
  kv::DeleteStations(r, {2});
  EXPECT_EQ(r.Header[0], "H");
  ASSERT_EQ(r.ApCount, 2);
  EXPECT_EQ(r.Ap[1].Psz, "A");
  EXPECT_EQ(r.Ap[2].Psz, "C");
  EXPECT_EQ(r.Ap[2].Id, 2);
  ASSERT_EQ(r.MpCount, 4);  // B's observation and the stationless one are gone
  const char* want[] = {"P", "R", "P", "P"};
  const int wantAp[] = {1, 1, 1, 2};
  for (int j = 1; j <= 4; ++j) {
    EXPECT_EQ(r.Mp[j].Psz, want[j - 1]) << j;
    EXPECT_EQ(r.Mp[j].Ap, wantAp[j - 1]) << j;
  }
  EXPECT_EQ(r.Mp[3].Jel, "JP");  // station order, record order within it
}

}  // namespace
