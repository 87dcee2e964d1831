/*
 * Runs the polar detail survey over whole stations and checks the stored points, the report on log
 * page 1, the height question, the error list and the number of saves. The fixture builds stations
 * with known geometry and stands in for the two dialogs: it records what was asked or listed and
 * replies from a queue. A test therefore adds stations and queues its answers first, then calls
 * PolarDetailSurveyRun with the station indexes, and last reads the point list and the job record
 * that the run changed.
 */
#include <gtest/gtest.h>

#include <any>
#include <fstream>

#include "calc/rmpolar.h"
#include "calc_job.h"
#include "common/datetime.h"
#include "core/myinfolist.h"

namespace {

using namespace calctest;
using kv::TApMagWarnAnswer;
using kv::TApMagWarnRequest;

// S (500, 500, Z 120, h 1.5) oriented on N (500, 700) read 350 and E (800, 500) read 80: Zk 10.
struct Survey : Job {
  std::vector<TApMagWarnRequest> asked;
  // Replies are taken from the front in the order of the questions. A test must queue one for each
  // question it expects, because front() on an empty deque is undefined.
  std::deque<TApMagWarnAnswer> answers;
  std::vector<std::vector<std::string>> lists;
  Survey() {
    opt.UjHalozat = true;
    // Both handlers capture this, so a Survey has to stay at the address where it was built.
    port.dialogHandlers[kv::kApMagWarnDialog] = [this](const std::any& r) -> std::any {
      asked.push_back(std::any_cast<TApMagWarnRequest>(r));
      TApMagWarnAnswer a = answers.front();
      answers.pop_front();
      return a;
    };
    port.dialogHandlers[kv::kDlgInfoList] = [this](const std::any& r) -> std::any {
      lists.push_back(std::any_cast<kv::InfoListRequest>(r).lines);
      return {};
    };
    jkv.Header[0] = "MJK1";
  }
  // A z of 0 counts as no height and brings up the height question.
  int StationS(const std::string& psz = "S", double z = 120) {
    Point(psz, 500, 500, z);
    Point(psz + "N", 500, 700);
    Point(psz + "E", 800, 500);
    int st = Station(psz, 1.5);
    Obs(st, psz + "N", 350);
    Obs(st, psz + "E", 80);
    // Reading 30 plus Zk 10 gives bearing 40. The horizontal distance is 50.030477 sin 88 =
    // 50.000, hence Y = 500 + 50 sin 40 = 532.139 and X = 500 + 50 cos 40 = 538.302. The rise is
    // 50.030477 cos 88 = 1.746; the instrument and target heights, both 1.5, cancel out.
    Obs(st, psz + "1", 30, 88, 50.030477, 0, 1.5, "KB");
    return st;
  }
  // Call this for a stored point: IndexOfPoint gives a negative index for an unknown name.
  const kv::TKoord& Pt(const std::string& psz) { return koord[koord.IndexOfPoint(psz, 0)]; }
};

TEST(PolarDetailSurvey, WorkedStationPointAndReport) {
  Survey j;
  int st = j.StationS();
  ASSERT_TRUE(kv::PolarDetailSurveyRun(j.env, {st}));
  EXPECT_NEAR(j.jkv.Ap[st].Zk, 10, 1e-9);
  const kv::TKoord& p = j.Pt("S1");
  EXPECT_NEAR(p.Y, 532.13938, 5e-5);
  EXPECT_NEAR(p.X, 538.30222, 5e-5);
  EXPECT_NEAR(p.Z, 121.74604, 5e-5);
  EXPECT_EQ(p.Forras, 11);
  EXPECT_EQ(p.Apt, 0);
  EXPECT_EQ(p.Jel, "KB");
  EXPECT_EQ(j.jkv.Ap[st].RpCalc, 1);
  EXPECT_EQ(j.saves, 1);
  EXPECT_TRUE(j.asked.empty());
  EXPECT_TRUE(j.lists.empty());

  std::ifstream in(std::string(KV_TEST_DATA) + "/calc/rmpolar_report.txt");
  ASSERT_TRUE(in);
  std::vector<std::string> want{"", kv::FormatDateTime(38426.5)};
  for (std::string line; std::getline(in, line);) want.push_back(line);
  const auto& got = j.log.Lines(1);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
  EXPECT_EQ(j.log.Count(0), 0);
}

TEST(PolarDetailSurvey, HeightQuestionChoices) {
  // The choices differ in how far they reach: 0 works with height 0, 1 stores the entered height
  // in the station point, 2 drops the heights here, 3 also clears CalcRptZ for later stations, and
  // 4 leaves the station's points out while the run still succeeds.
  struct Case {
    int choice;
    double entered;
    bool point;      // the detail point stored
    double stationZ;  // the station point's Z afterwards
    double detailZ;   // 0: no height
    bool calcRptZ;
  } cases[] = {
      {0, 0, true, 0, 1.74604, true},     // height 0: the bare difference
      {1, 100, true, 100, 101.74604, true},
      {2, 0, true, 0, 0, true},
      {3, 0, true, 0, 0, false},
      {4, 0, false, 0, 0, true},
  };
  for (const Case& c : cases) {
    Survey j;
    int st = j.StationS("S", 0);
    j.answers.push_back({c.choice, c.entered});
    ASSERT_TRUE(kv::PolarDetailSurveyRun(j.env, {st})) << c.choice;
    ASSERT_EQ(j.asked.size(), 1u);
    EXPECT_EQ(j.asked[0].Psz, "S");
    EXPECT_EQ(j.Pt("S").Z, c.stationZ) << c.choice;
    EXPECT_EQ(j.koord.IndexOfPoint("S1", 0) >= 0, c.point) << c.choice;
    if (c.point) {
      EXPECT_NEAR(j.Pt("S1").Z, c.detailZ, 5e-5) << c.choice;
    }
    EXPECT_EQ(j.opt.CalcRptZ, c.calcRptZ);
  }
}

TEST(PolarDetailSurvey, NoHeightsFromNowOnAsksNoMoreAndCancelStops) {
  Survey j;
  int a = j.StationS("A", 0), b = j.StationS("B", 0), c = j.StationS("C", -3);  // a negative Z is a height
  j.answers.push_back({3, 0});
  ASSERT_TRUE(kv::PolarDetailSurveyRun(j.env, {a, b, c}));
  EXPECT_EQ(j.asked.size(), 1u);
  EXPECT_FALSE(j.opt.CalcRptZ);
  for (const char* p : {"A1", "B1", "C1"}) EXPECT_EQ(j.Pt(p).Z, 0) << p;
  // the detail lines carry no height column
  EXPECT_EQ(j.log.Lines(1)[j.log.Count(1) - 2].size(), j.log.Lines(1)[j.log.Count(1) - 2].find_last_not_of(' ') + 2);

  Survey k;
  int s1 = k.StationS("A", 5), s2 = k.StationS("B", 0), s3 = k.StationS("C", 5);
  k.Point("X", 0, 0);
  int s4 = k.Station("Q");  // no coordinates: an error line, then the cancel hides the list
  k.Obs(s4, "Q1", 1, 90, 10, 0);
  k.answers.push_back({-1, 0});
  // Q gives an error, A is computed, and the question for B is answered with -1, so C is not
  // reached. The work done up to the cancel is still saved, once.
  EXPECT_FALSE(kv::PolarDetailSurveyRun(k.env, {s4, s1, s2, s3}));
  EXPECT_GE(k.koord.IndexOfPoint("A1", 0), 0);  // stored before the stop
  EXPECT_LT(k.koord.IndexOfPoint("C1", 0), 0);
  EXPECT_EQ(k.saves, 1);
  EXPECT_TRUE(k.lists.empty());
}

TEST(PolarDetailSurvey, ErrorListAndSilentStations) {
  Survey j;
  int ok = j.StationS();
  j.Obs(ok, "S2", 40, 90, 0, 0);            // no distance
  j.Obs(ok, "S3", 40, kJkvNoValue, 20, 0);  // no zenith: a horizontal distance, no height
  j.Obs(ok, "S4", kJkvNoValue, 90, 20, 0);  // no direction
  int nocoord = j.Station("NC");
  j.Obs(nocoord, "D", 1, 90, 10, 0);
  j.Point("EX", 0, 0);
  j.Point("EXA", 0, 100);
  int excl = j.Station("EX");
  j.Obs(excl, "EXA", 0);
  // Observations count from 1, so Mp[MpCount] is the one just added. Excluding EXA takes away the
  // only direction that could orient EX.
  j.jkv.Mp[j.jkv.MpCount].Suly = kv::kJkvExcluded;
  j.Obs(excl, "EX1", 0, 90, 10, 0);
  j.Point("ND", 50, 50);
  int nodetail = j.Station("ND");
  // SN is a known point, so ND has a direction to orient on but no detail point. Such a station is
  // passed over without a line in the error list.
  j.Obs(nodetail, "SN", 1);
  ASSERT_TRUE(kv::PolarDetailSurveyRun(j.env, {ok, nocoord, excl, nodetail}));
  ASSERT_EQ(j.lists.size(), 1u);
  const std::vector<std::string> want{
      "Nincs mért távolság  MJK: MJK1 Álláspont: S Poláris pont: S2",
      "Nincs mért irányérték  MJK: MJK1 Álláspont: S Poláris pont: S4",
      "Az álláspontnak nincs koordinátája: NC",
      "Nincs tájékozó irány: Álláspont: EX Mérési jkv: MJK1",
  };
  EXPECT_EQ(j.lists[0], want);
  EXPECT_EQ(j.jkv.Ap[ok].RpCalc, 1);
  EXPECT_EQ(j.jkv.Ap[excl].RpCalc, 0);
  EXPECT_EQ(j.jkv.Ap[nodetail].RpCalc, 0);
  EXPECT_LT(j.koord.IndexOfPoint("S2", 0), 0);
  // S3: bearing 40 + 10 = 50 degrees, 20 m as measured: 20 sin 50 = 15.320889, 20 cos 50 = 12.855752.
  const kv::TKoord& s3 = j.Pt("S3");
  EXPECT_NEAR(s3.Y, 515.320889, 1e-6);
  EXPECT_NEAR(s3.X, 512.855752, 1e-6);
  EXPECT_EQ(s3.Z, 0);

  // nothing chosen: nothing at all
  Survey e;
  e.StationS();
  EXPECT_TRUE(kv::PolarDetailSurveyRun(e.env, {}));
  EXPECT_EQ(e.saves, 0);
  EXPECT_EQ(e.log.Count(1), 0);
}

TEST(PolarDetailSurvey, OnlyRpCalcReturnsToTheRecord) {
  Survey j;
  int st = j.StationS();
  const kv::TJkv before = j.jkv;
  kv::TJkv work = j.jkv;
  kv::TTajPolEnv env = j.env;
  kv::TTajPolEnv workEnv{work, env.Koord, env.Opt, env.Limits, env.Log, 0, env.SaveKoord, env.Now, env.Today};
  ASSERT_TRUE(kv::PolarDetailSurveyRun(workEnv, {st}));
  kv::CopyRpCalcBack(work, j.jkv);
  EXPECT_EQ(j.jkv.Ap[st].RpCalc, 1);
  // With RpCalc put back, the record must equal its earlier state, which shows that the
  // orientation found in the working copy did not come across.
  j.jkv.Ap[st].RpCalc = 0;
  EXPECT_TRUE(kv::JkvEqual(j.jkv, before));
  EXPECT_NEAR(work.Ap[st].Zk, 10, 1e-9);
}

}  // namespace
