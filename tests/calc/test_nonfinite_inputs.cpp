// Computations handed a point or an observation that holds no number (NaN, infinity) through
// their stores: each refuses, names what it cannot use, and neither stores nor logs a "nan" or
// an "inf".
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <limits>

#include "calc/egyir.h"
#include "calc/kitmer.h"
#include "calc/tajpol.h"
#include "calc/trigvonal.h"
#include "core/myinfolist.h"
#include "calc_job.h"
#include "halo_fixture.h"
#include "sokszog_fixture.h"

namespace {

using namespace calctest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// No page of the log holds a figure no number holds.
void ExpectNoNanInLog(const kv::TNaplo& log) {
  for (int page = 0; page < kv::kNaploPages; ++page)
    for (std::string_view line : log.Lines(page)) {
      // This is a plain, case-sensitive substring match, so a point name or title that merely
      // contains the letters nan or inf fails it too. Names in this test data have to avoid them.
      EXPECT_EQ(line.find("nan"), std::string_view::npos) << line;
      EXPECT_EQ(line.find("inf"), std::string_view::npos) << line;
    }
}

// S (1000, 1000) sights A to the north and B to the east; the instrument's zero is 10 degrees.
struct Oriented : Job {
  // Index of S in jkv.Ap as Station returned it. Stations and observations count from 1, the
  // points in koord from 0.
  int st;
  Oriented() {
    Point("S", 1000, 1000);
    Point("A", 1000, 1100);
    Point("B", 1100, 1000);
    st = Station("S");
    // Y is east and X north, so A lies at bearing 0 and B at 90. Both give the same orientation: 0
    // - 350 + 360 = 10 and 90 - 80 = 10. A becomes Mp[1] and B Mp[2], which the tests rely on when
    // they spoil one of them.
    Obs(st, "A", 350, 90, 100);
    Obs(st, "B", 80, 90, 100);
  }
};

TEST(NonFiniteInputs, OrientationLeavesOutADirectionThatIsNoNumber) {
  for (double bad : {kNaN, kInf, -kInf}) {
    Oriented j;
    j.jkv.Mp[1].L = bad;
    const kv::TOrientation o = kv::ComputeOrientation(j.env, j.st);
    EXPECT_EQ(o.Used, 1);
    EXPECT_NEAR(j.jkv.Ap[j.st].Zk, 10, 1e-9);  // from B alone
    ASSERT_TRUE(std::isfinite(j.jkv.Ap[j.st].Zk));
    ASSERT_TRUE(kv::WriteOrientationReport(j.env, j.st));
    ExpectNoNanInLog(j.log);
  }
  // No direction holds a number: no orientation, and the station keeps "not oriented".
  Oriented j;
  j.jkv.Mp[1].L = kNaN;
  j.jkv.Mp[2].L = kInf;
  const kv::TOrientation o = kv::ComputeOrientation(j.env, j.st);
  EXPECT_FALSE(o.Oriented());
  EXPECT_EQ(j.jkv.Ap[j.st].Zk, kJkvNoValue);
  EXPECT_EQ(kv::AcceptRefusal(j.env, j.st), kv::kNoOrientingDirection);
}

TEST(NonFiniteInputs, OrientationFromAStationOrTargetWithoutANumberIsNone) {
  Oriented j;
  // The lambda changes one field of a copy and Set puts the copy back at index 0, which is S, the
  // first point the fixture adds.
  j.koord.Set(0, [&] { auto p = j.koord[0]; p.Y = kNaN; return p; }());
  EXPECT_FALSE(kv::ComputeOrientation(j.env, j.st).Oriented());
  EXPECT_EQ(kv::AcceptRefusal(j.env, j.st), kv::kNoStationCoords);
  EXPECT_EQ(j.jkv.Ap[j.st].Zk, kJkvNoValue);
  Oriented k;
  // Both targets go to infinity while S stays finite, so the refusal changes from missing station
  // coordinates to no orienting direction.
  for (int i : {1, 2}) k.koord.Set(i, [&] { auto p = k.koord[i]; p.X = kInf; return p; }());
  EXPECT_FALSE(kv::ComputeOrientation(k.env, k.st).Oriented());
  EXPECT_EQ(kv::AcceptRefusal(k.env, k.st), kv::kNoOrientingDirection);
  EXPECT_EQ(k.jkv.Ap[k.st].Zk, kJkvNoValue);
}

TEST(NonFiniteInputs, SettingOutFromAPointWithoutANumberIsRefused) {
  for (double bad : {kNaN, kInf}) {
    Job j;
    j.Point("K", 1000, 1000);
    j.Point("V", 1060, 1080);
    j.Point("P", bad, 1046);
    kv::TBaseLine line;
    // K and V are finite and 100 m apart (60 east, 80 north), so the base line is made and P alone
    // can cause the refusal that follows.
    ASSERT_TRUE(kv::MakeBaseLine(j.env, "K", "V", line, true));
    EXPECT_FALSE(kv::SettingOutMeasures(j.env, line, {"P"}));
    EXPECT_EQ(j.port.Texts(kv::MsgKind::Error),
              std::vector<std::string>{"A(z) P pont koordinátája nem véges szám (NaN vagy végtelen), nem számítható vele"});
    EXPECT_EQ(j.log.Count(2), 0);
    // An end of the base line that holds no number gives no base line.
    j.port.shown.clear();
    kv::TBaseLine none;
    EXPECT_FALSE(kv::MakeBaseLine(j.env, "K", "P", none, true));
    EXPECT_FALSE(none.Valid);
  }
}

// The line KP (2000, 3000) - VP (2000, 3100) seen from S (2050, 3060) oriented 30 degrees.
struct Cut : Job {
  int st;
  Cut() {
    Point("KP", 2000, 3000);
    Point("VP", 2000, 3100);
    Point("S", 2050, 3060);
    st = Station("S");
    // Zk is set directly, so the cut does not depend on computing an orientation. The reading 240
    // plus 30 gives bearing 270: the ray runs due west from S and meets the line Y = 2000 at X =
    // 3060, 60 m along its 100 m.
    jkv.Ap[st].Zk = 30;
    Obs(st, "R1", 240, 90, 0, 0);
    Obs(st, "R2", 240, 90, 0, 0);
    port.dialogHandlers[kv::kDlgInfoList] = [](const std::any&) { return std::any{}; };
  }
};

TEST(NonFiniteInputs, LineCutWithAPointOrOrientationWithoutANumberIsRefused) {
  struct Case {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, so each case carries its
    // own damage to a fresh Cut. In koord, 0 is KP, 1 is VP and 2 is S.
    void (*change)(Cut&);
    std::string message;
  } cases[] = {
      {"infinite start", [](Cut& j) { j.koord.Set(0, [&] { auto p = j.koord[0]; p.Y = kInf; return p; }()); },
       "A(z) KP pont koordinátája nem véges szám (NaN vagy végtelen), nem számítható vele"},
      {"NaN end", [](Cut& j) { j.koord.Set(1, [&] { auto p = j.koord[1]; p.X = kNaN; return p; }()); },
       "A(z) VP pont koordinátája nem véges szám (NaN vagy végtelen), nem számítható vele"},
      {"infinite station", [](Cut& j) { j.koord.Set(2, [&] { auto p = j.koord[2]; p.X = -kInf; return p; }()); },
       "A(z) S pont koordinátája nem véges szám (NaN vagy végtelen), nem számítható vele"},
      {"infinite orientation", [](Cut& j) { j.jkv.Ap[1].Zk = kInf; }, "Nincs középtájékozási szög!"},
      {"NaN orientation", [](Cut& j) { j.jkv.Ap[1].Zk = kNaN; }, "Nincs középtájékozási szög!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Cut j;
    c.change(j);
    EXPECT_FALSE(kv::LineCut(j.env, "KP", "VP", j.st, {1, 2}));
    EXPECT_EQ(j.port.Texts(kv::MsgKind::Error), std::vector<std::string>{c.message});
    EXPECT_EQ(j.log.Count(1), 0);
    EXPECT_EQ(j.koord.Count(), 3);
  }
  // A direction that holds no number cuts nothing; the other one is stored.
  Cut j;
  j.jkv.Mp[1].L = kNaN;
  std::vector<std::optional<kv::TKoord>> rows;
  std::vector<std::string> errors;
  // One usable direction is enough for success. The entries of rows follow the order of the
  // requested observations, and a direction that cuts nothing leaves an empty optional there and a
  // message in errors.
  ASSERT_TRUE(kv::LineCut(j.env, "KP", "VP", j.st, {1, 2}, &rows, &errors));
  EXPECT_FALSE(rows[0]);
  ASSERT_TRUE(rows[1]);
  EXPECT_NEAR(rows[1]->X, 3060, 1e-9);
  EXPECT_EQ(errors, std::vector<std::string>{"A számítandó R1 pont a(z) KP - VP egyenesen kívül esik"});
  ExpectNoNanInLog(j.log);
}

TEST(NonFiniteInputs, TrigLineWithAGivenHeightWithoutANumberIsRefused) {
  struct Case {
    const char* name;
    int lineType;  // 0 closed, 1 free
    const char* point;
  } cases[] = {{"free line, its start", 1, "A"}, {"closed line, its end", 0, "C"}, {"closed line, its start", 0, "A"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job j;
    // The std::string conversion makes this a comparison of text; two const char pointers would be
    // compared by address.
    j.Point("A", 0, 0, std::string(c.point) == "A" ? kNaN : 100.0);
    j.Point("B", 200, 0, 0);
    j.Point("C", 1000, 0, std::string(c.point) == "C" ? kInf : 101.0);
    kv::THalo halo{Sec("A", "B", 0.502, -0.498, 0.2), Sec("B", "C", 0.480, kJkvNoValue, 0.8)};
    std::vector<std::string> given;
    kv::TTrigLineResult r;
    EXPECT_FALSE(kv::ComputeTrigLine(j.env, halo, c.lineType, 2, given, r));
    const auto errors = j.port.Texts(kv::MsgKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("nem véges szám"), std::string::npos) << errors[0];
    EXPECT_TRUE(r.Report.empty());
    ExpectNoNanInLog(j.log);
  }
}

// A leg that holds no number is named, not the start point's coordinates, which are finite.
TEST(NonFiniteInputs, TraverseNamesTheLegThatIsNoNumber) {
  for (int32_t kind : {kv::kSvBothEnds, kv::kSvStartOnly, kv::kSvFitted, kv::kSvFree}) {
    SCOPED_TRACE(kind);
    svtest::Trav t;
    t.Measure();
    for (int32_t j = 1; j <= t.jkv.MpCount; ++j) {
      const std::string& to = t.jkv.Mp[j].Psz;
      const std::string& from = t.jkv.Ap[t.jkv.Mp[j].Ap].Psz;
      // The leg is spoiled in both directions, since either end may have measured it. 1e308 is
      // itself finite, but the sum of two such lengths, or a square of one, passes the largest
      // double of about 1.8e308, which is how the message comes to speak of +infinity.
      if ((from == "P0" && to == "P1") || (from == "P1" && to == "P0")) t.jkv.Mp[j].T = 1e308;
    }
    auto sv = t.Sv(kind);
    EXPECT_FALSE(sv.Compute());
    const auto errors = t.port.Texts(kv::MsgKind::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "A(z) P0 - P1 oldal hossza nem véges szám (+végtelen), nem számítható vele");
    // The count of 2 is the given ends alone, so no new point was stored.
    EXPECT_EQ(t.koord.Count(), 2);
    EXPECT_EQ(t.log.Count(0), 0);
  }
}

}  // namespace
