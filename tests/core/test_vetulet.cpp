/*
 * Checks the reduction of a measured slope distance and the height difference between two points
 * against hand-computed values. Two tests pass a locally built options object, so the program's
 * global settings play no part. The last calls the overloads without that argument, which read the
 * global kv::Options, and so must put those settings back afterwards.
 */
#include "core/vetulet.h"

#include "core/options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

double SinDeg(double deg) { return std::sin(deg * std::numbers::pi / 180); }

// Settings of our own, never written anywhere.
kv::TOptions Settings(bool reduce, double minDist, bool refraction, double k) {
  kv::TOptions o("/nonexistent/Kovandor.ini");
  o.DoTszVet = reduce;
  o.TszVetDst = minDist;
  o.UseRefCf = refraction;
  o.RefCf = k;
  return o;
}

TEST(ReduceDistance, SettingsDecideWhetherAndHowFar) {
  const kv::TOptions off = Settings(false, 400, false, 0);
  for (uint8_t vetulet = 0; vetulet <= 5; ++vetulet) {
    // Starts as a character no case expects, so a match proves the call wrote the mark.
    char mark = '?';
    EXPECT_DOUBLE_EQ(kv::ReduceDistance(off, vetulet, mark, 200, 1000, 80, 650000, 200000), 1000 * SinDeg(80));
    EXPECT_EQ(mark, ' ') << int(vetulet);
  }
  // Hand computation: (1000 - 1000 * 200 / 6370000) * 0.99993 on the EOV central line.
  const double reduced = 999.898605023547881;
  struct Case {
    double minDist, h;
    uint8_t vetulet;
    char mark;
    double expected;
  };
  const Case cases[] = {
      {400, 200, 0, 'r', reduced},
      {1000, 200, 0, 'r', reduced},     // the limit length itself is reduced
      {1000.5, 200, 0, ' ', 1000},      // shorter than the limit
      {400, 200, 5, ' ', 1000},         // VNR: no projection, no reduction
      {400, 30, 0, 'e', 1000},          // station height outside 50..1000 m
  };
  for (const Case& c : cases) {
    char mark = '?';
    const kv::TOptions on = Settings(true, c.minDist, false, 0);
    // At zenith 90 the sine is 1, so an unreduced result is exactly the 1000 passed in.
    EXPECT_NEAR(kv::ReduceDistance(on, c.vetulet, mark, c.h, 1000, 90, 650000, 200000), c.expected, 1e-9)
        << c.minDist << " " << c.h << " " << int(c.vetulet);
    EXPECT_EQ(mark, c.mark) << c.minDist << " " << c.h << " " << int(c.vetulet);
  }
}

TEST(CalcHeightDiff, RefractionCorrectionAndVerticalSights) {
  // 1000^2 / 6378000 / 2 * 0.87
  const double correction = 0.0682031984948260;
  EXPECT_NEAR(kv::CalcHeightDiff(Settings(false, 400, true, 0.13), 1.5, 1.2, 1000, 90), 0.3 + correction, 1e-9);
  EXPECT_NEAR(kv::CalcHeightDiff(Settings(false, 400, false, 0.13), 1.5, 1.2, 1000, 90), 0.3, 1e-9);
  // A zero coefficient switches the correction off altogether; 1 - 0 as a factor would have added
  // about 0.0784 to the 0.3.
  EXPECT_NEAR(kv::CalcHeightDiff(Settings(false, 400, true, 0), 1.5, 1.2, 1000, 90), 0.3, 1e-9);
  // Straight up or down gives the marker value -99999 instead of a height, hence the exact
  // comparison.
  for (double zenith : {0.0, 180.0}) {
    EXPECT_EQ(kv::CalcHeightDiff(Settings(false, 400, true, 0.13), 1.5, 1.2, 1000, zenith), -99999) << zenith;
  }
}

TEST(ProjectionWrappers, ReadTheProgramSettingsAtEachCall) {
  // The settings are shared by the whole process. EXPECT checks let the test run on after a failed
  // comparison, so the restore at the end is still reached.
  const kv::TOptions saved = kv::Options;
  char mark = '?';
  kv::Options.DoTszVet = false;
  kv::Options.UseRefCf = false;
  EXPECT_DOUBLE_EQ(kv::ReduceDistance(0, mark, 200, 1000, 90, 650000, 200000), 1000);
  EXPECT_EQ(mark, ' ');
  EXPECT_NEAR(kv::CalcHeightDiff(1.5, 1.2, 1000, 90), 0.3, 1e-9);

  kv::Options.DoTszVet = true;
  kv::Options.TszVetDst = 400;
  kv::Options.UseRefCf = true;
  kv::Options.RefCf = 0.13;
  // The same arguments now give another result, which shows that no setting is kept from the
  // earlier call.
  EXPECT_NEAR(kv::ReduceDistance(0, mark, 200, 1000, 90, 650000, 200000), 999.898605023547881, 1e-9);
  EXPECT_EQ(mark, 'r');
  EXPECT_NEAR(kv::CalcHeightDiff(1.5, 1.2, 1000, 90), 0.3 + 0.0682031984948260, 1e-9);
  kv::Options = saved;
}

}  // namespace
