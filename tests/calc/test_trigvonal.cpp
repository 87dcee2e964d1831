// Trigonometric heights: the height traverse with its weight types and refusals, its kvth file,
// the height difference from the record, and the weighted means of the resection and the
// intersection for height.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "halo_fixture.h"
#include "calc/trigvonal.h"
#include "common/datetime.h"
#include "common/uiport.h"
#include "core/hibahatar.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"

namespace kv {
namespace {

// Each test builds its own Job, which holds the record, the point list, the log and a scripted
// message port, and hands the computations an environment made from them. Height lines start from
// sections typed in by hand. The record tests first put points in the list, then Station adds a
// standpoint and Sight adds a reading whose zenith is worked out backwards from known heights, so
// the computation has to give those heights back. Accepted results are checked in the point list
// and the log, refusals by the text that reaches the port or the caller.
constexpr double kPi = 3.14159265358979323846;

// The port is declared before the scope that is built on it, so it exists first and is destroyed
// last; keep that order. Job also has to outlive the environments it hands out, because their save
// callback captures this.
struct Job {
  TJkv jkv;
  TKoordList koord;
  TOptions opt;
  THibahatar limits;
  TNaplo log;
  ScriptedUiPort port;
  UiPortScope scope{port};
  int saves = 0;

  Job() {
    opt.PointStoreAsk = false;
    opt.Maxtiz = 3;
    opt.UseRefCf = false;
    opt.DoTszVet = false;
  }
  // The environment works on the Job's own data: a test may change the record after this call and
  // the computation sees it. The clock values are fixed so that log texts can be compared;
  // LogFixture formats the same 46000.5 for its date line.
  TTajPolEnv Env() {
    return TTajPolEnv{jkv, koord, opt, limits, log, 0, [this] { ++saves; }, [] { return 46000.5; }, [] { return 46000.0; }};
  }
  void Point(const std::string& psz, double y, double x, double z) {
    TKoord p;
    p.Psz = psz;
    p.Y = y;
    p.X = x;
    p.Z = z;
    p.Apt = 1;
    koord.Append(p);
  }
  // Gives the newest error only, and an empty string when there was none, so a comparison with an
  // expected message fails cleanly instead of reading an empty list.
  std::string LastError() const {
    const auto t = port.Texts(MsgKind::Error);
    return t.empty() ? "" : t.back();
  }
};

using calctest::Sec;

// A-B: 0.502 / -0.498 (Dm 0.500), 0.2 km; B-C: 0.480 one way, 0.8 km.
THalo Line() { return {Sec("A", "B", 0.502, -0.498, 0.2), Sec("B", "C", 0.480, kJkvNoValue, 0.8)}; }

// A and C differ by 1.000 while the sections of Line add up to 0.980, which leaves 0.020 to
// distribute. B starts at height 0, so a height near 100.5 for it can only come from the
// computation.
void Points(Job& job) {
  job.Point("A", 0, 0, 100.000);
  job.Point("B", 200, 0, 0);
  job.Point("C", 1000, 0, 101.000);
}

TEST(TrigLine, ClosedLineByWeightType) {
  // The share of the 0.020 that goes to A-B, with lengths 0.2 and 0.8. Weight t: 0.2/1.0 gives
  // 0.004. Weight 1/t: 5/6.25 gives 0.016. Weight 1/t²: 25/26.5625 gives 0.018824. Equal weights:
  // half, 0.010. Each is added to 100 + 0.500.
  const double expected[4] = {100.504, 100.516, 100.518824, 100.510};
  for (int type = 0; type < 4; ++type) {
    Job job;
    Points(job);
    auto env = job.Env();
    // Built anew for every weight type because the computation writes the corrected differences
    // back into the sections, as the check of halo[0].Dm below shows.
    THalo halo = Line();
    std::vector<std::string> given;
    TTrigLineResult r;
    ASSERT_TRUE(ComputeTrigLine(env, halo, 0, type, given, r)) << job.LastError();
    EXPECT_NEAR(r.Hiba, 0.020, 1e-12);
    EXPECT_NEAR(r.Heights[1], expected[type], 1e-6) << type;
    EXPECT_NEAR(r.Heights[2], 101.0, 1e-12);
    // The sum stays that of the measured differences, 0.500 + 0.480, even though the sections
    // themselves get corrected.
    EXPECT_NEAR(r.SumDm, 0.98, 1e-12);
    // Here 1.0 is the whole length, 0.2 + 0.8, and 2 the number of sections. The limit is the same
    // for all four types, so it does not depend on the weights.
    EXPECT_NEAR(r.HibaHat, 0.16 * 1.0 / std::sqrt(2.0), 1e-6);
    EXPECT_FALSE(r.OverLimit);
    EXPECT_EQ(given, (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(r.Computed, (std::vector<bool>{false, true, false}));
    if (type == 3) {
      EXPECT_NEAR(halo[0].Dm, 0.510, 1e-12);  // +0.01 each
    }
  }
}

TEST(TrigLine, FreeLineAddsUp) {
  Job job;
  Points(job);
  auto env = job.Env();
  THalo halo = Line();
  std::vector<std::string> given;
  TTrigLineResult r;
  // Line type 1 holds only the start: 100 + 0.500 + 0.480 = 100.980. The 101.000 stored for C is
  // ignored and C counts as computed.
  ASSERT_TRUE(ComputeTrigLine(env, halo, 1, 2, given, r));
  EXPECT_NEAR(r.Heights[1], 100.500, 1e-12);
  EXPECT_NEAR(r.Heights[2], 100.980, 1e-12);
  EXPECT_EQ(r.Computed, (std::vector<bool>{false, true, true}));
}

TEST(TrigLine, ReportLayout) {
  Job job;
  Points(job);
  auto env = job.Env();
  THalo halo = Line();
  std::vector<std::string> given;
  TTrigLineResult r;
  ASSERT_TRUE(ComputeTrigLine(env, halo, 0, 3, given, r));
  ASSERT_GE(r.Report.size(), 14u);
  EXPECT_EQ(r.Report[2], "Zárt trigonometriai magassági vonal");
  EXPECT_EQ(r.Report[6], "A               " + std::string(15, ' ') + " " + std::string(41, ' ') + "100.000");
  // both directions, then one direction with "---" three columns further right
  EXPECT_EQ(r.Report[7], std::string(25, ' ') + "0.502   -0.498    0.510    0.200      1.0");
  EXPECT_EQ(r.Report[9], std::string(25, ' ') + "0.480         ---    0.490    0.800      1.0");
  // The totals row: measured differences 0.980, lengths 1.000, weights 2.0 and the height
  // difference of the given ends 1.000. The discrepancy in the next row is the last minus the
  // first, 0.020.
  EXPECT_EQ(r.Report[12], std::string(43, ' ') + "0.980    1.000      2.0         1.000");
  EXPECT_EQ(r.Report[13], std::string(31, ' ') + "eltérés:    0.020 ");
  EXPECT_EQ(r.Report[14], std::string(29, ' ') + "hibahatár:    0.113");
}

TEST(TrigLine, LoopGivesOnlyTheStart) {
  Job job;
  Points(job);
  auto env = job.Env();
  // The differences add up to 0.03 where a loop should give 0. Equal weights take 0.01 off each,
  // so B is 100 + 0.49 and C is 100.49 + 0.29 = 100.78. C has a stored height of 101, but only the
  // start of a loop is held.
  THalo halo = {Sec("A", "B", 0.5, kJkvNoValue, 0.2), Sec("B", "C", 0.3, kJkvNoValue, 0.2),
                Sec("C", "A", -0.77, kJkvNoValue, 0.2)};
  std::vector<std::string> given;
  TTrigLineResult r;
  ASSERT_TRUE(ComputeTrigLine(env, halo, 0, 3, given, r)) << job.LastError();
  EXPECT_EQ(given, std::vector<std::string>{"A"});
  EXPECT_NEAR(r.Hiba, -0.03, 1e-12);  // w = -ΣDm
  EXPECT_NEAR(r.Heights[1], 100.49, 1e-12);
  EXPECT_NEAR(r.Heights[2], 100.78, 1e-12);
  EXPECT_EQ(r.Computed, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(r.Report[r.Report.size() - 5].substr(0, 1), "A");  // the start again last
}

TEST(TrigLine, Refusals) {
  struct Case {
    const char* name;
    THalo halo;
    int line, weight;
    std::string message;
  };
  // Each case breaks one condition and leaves the others intact, so the message shows which check
  // stopped it. A zero length is refused by name under 1/t², where it would divide by zero; under
  // weight t it is refused only when all weights vanish.
  const std::vector<Case> cases = {
      {"empty", {}, 0, 2, "Nincs mit számítani"},
      {"gap", {Sec("A", "B", 0.5, kJkvNoValue, 0.2), Sec("C", "B", 0.5, kJkvNoValue, 0.2)}, 0, 2,
       "Vonal folytonossági hiba"},
      {"unmeasured", {Sec("A", "B", kJkvNoValue, kJkvNoValue, 0.2), Sec("B", "C", 0.5, kJkvNoValue, 0.2)}, 0, 2,
       "A(z) A - B szakaszon nincs mért magasságkülönbség"},
      {"zero length under 1/t²", {Sec("A", "B", 0.5, kJkvNoValue, 0), Sec("B", "C", 0.5, kJkvNoValue, 0.2)}, 0, 2,
       "A(z) A - B szakasz hossza 0: a súlya nem számítható"},
      {"weights sum to 0", {Sec("A", "B", 0.5, kJkvNoValue, 0), Sec("B", "C", 0.5, kJkvNoValue, 0)}, 0, 0,
       "A szakaszok súlyainak összege 0: a vonal nem számítható"},
      {"missing point", {Sec("A", "Q", 0.5, kJkvNoValue, 0.2), Sec("Q", "C", 0.5, kJkvNoValue, 0.2)}, 0, 2,
       "A(z) Q pont nincs a koordinátajegyzékben"},
  };
  for (const Case& c : cases) {
    Job job;
    Points(job);
    auto env = job.Env();
    THalo halo = c.halo;
    std::vector<std::string> given;
    TTrigLineResult r;
    EXPECT_FALSE(ComputeTrigLine(env, halo, c.line, c.weight, given, r)) << c.name;
    EXPECT_EQ(job.LastError(), c.message) << c.name;
  }
  // one zero length under s=t is a weight of 0
  Job job;
  Points(job);
  auto env = job.Env();
  // The weights are 0 and 0.8, so B-C takes the whole 0.020 and B stays at the uncorrected 100 +
  // 0.5.
  THalo halo = {Sec("A", "B", 0.5, kJkvNoValue, 0), Sec("B", "C", 0.48, kJkvNoValue, 0.8)};
  std::vector<std::string> given;
  TTrigLineResult r;
  ASSERT_TRUE(ComputeTrigLine(env, halo, 0, 0, given, r));
  EXPECT_NEAR(r.Heights[1], 100.5, 1e-12);
}

TEST(TrigLine, AcceptingTwiceLogsOnce) {
  Job job;
  Points(job);
  auto env = job.Env();
  THalo halo = Line();
  std::vector<std::string> given;
  TTrigLineResult r;
  // The flag says whether a line has been computed; false is refused before anything is stored or
  // logged.
  EXPECT_FALSE(AcceptTrigLine(env, false, r));
  EXPECT_EQ(job.LastError(), "Nincs számítva trigonometriai magassági vonal!");
  ASSERT_TRUE(ComputeTrigLine(env, halo, 0, 2, given, r));
  // Taken before accepting, so the log is compared with the report as the computation left it.
  const size_t lines = r.Report.size();
  ASSERT_TRUE(AcceptTrigLine(env, true, r));
  EXPECT_EQ(job.log.Count(0), static_cast<int>(lines));
  TKoord b;
  ASSERT_TRUE(job.koord.FindPointVet("B", 0, b));
  EXPECT_NEAR(b.Z, 100.518824, 1e-6);
  // Accepting replaces the height only; the horizontal position of B has to survive.
  EXPECT_EQ(b.Y, 200);
  EXPECT_FALSE(AcceptTrigLine(env, true, r));
  EXPECT_EQ(job.LastError(), "A trigonometriai vonal már naplózva van!");
  // The second attempt adds no lines: the count is still that of one report.
  EXPECT_EQ(job.log.Count(0), static_cast<int>(lines));
}

// --- the record ----------------------------------------------------------------------------------

void Sight(Job& job, int32_t st, const std::string& to, double jm) {
  TKoord a, b;
  job.koord.FindPointVet(job.jkv.Ap[st].Psz, 0, a);
  job.koord.FindPointVet(to, 0, b);
  const double t = std::hypot(b.Y - a.Y, b.X - a.X);
  const double dz = b.Z + jm - a.Z - job.jkv.Ap[st].H;
  TJkvMp& m = job.jkv.Mp[++job.jkv.MpCount];
  m.Ap = st;
  m.Psz = to;
  m.Apt = 1;
  m.Jm = jm;
  m.Z = std::atan2(t, dz) * 180 / kPi;
  m.L = 0;
  m.T = std::hypot(t, dz);
}

// Returns the index that Sight expects. Stations and readings are numbered from 1, so the counter
// is raised before the slot is filled.
int32_t Station(Job& job, const std::string& psz, double h) {
  const int32_t i = ++job.jkv.ApCount;
  job.jkv.Ap[i].Id = i;
  job.jkv.Ap[i].Psz = psz;
  job.jkv.Ap[i].H = h;
  return i;
}

TEST(TrigRecord, MeasuredHeightDiffAndAssembly) {
  Job job;
  job.Point("A", 1000, 1000, 100.0);
  job.Point("B", 1300, 1400, 112.345);
  job.Point("C", 900, 1600, 95.5);
  const int32_t a = Station(job, "A", 1.55);
  Sight(job, a, "B", 1.8);
  const int32_t b = Station(job, "B", 1.42);
  Sight(job, b, "A", 2.0);
  Sight(job, b, "C", 1.3);
  auto env = job.Env();
  const TTrigObsIndex idx(job.jkv);
  EXPECT_NEAR(MeasuredHeightDiff(env, idx, "A", "B"), 12.345, 1e-6);
  EXPECT_NEAR(MeasuredHeightDiff(env, idx, "B", "A"), -12.345, 1e-6);
  // C was sighted from B only, so there is nothing between A and C in either direction.
  EXPECT_EQ(MeasuredHeightDiff(env, idx, "A", "C"), kJkvNoValue);
  THalo halo;
  // The three readings make two sections, because B to A is folded into A-B as its backward value
  // and keeps its own sign. Nobody stood on C, so B-C has no backward value. The length is in
  // kilometres: 500 m gives 0.5.
  EXPECT_EQ(AssembleSections(env, halo), 2);  // A-B with both ways, B-C
  ASSERT_EQ(halo.size(), 2u);
  EXPECT_EQ(halo[0].P1, "A");
  EXPECT_NEAR(halo[0].Dmv, -12.345, 1e-6);
  EXPECT_NEAR(halo[0].T, 0.5, 1e-12);
  EXPECT_EQ(halo[1].Dmv, kJkvNoValue);
}

// --- kvth ----------------------------------------------------------------------------------------

std::filesystem::path Temp(const std::string& n) {
  const char* root = std::getenv("KV_TEST_ROOT");
  return std::filesystem::path(root ? root : "/tmp") / n;
}

TEST(Kvth, RoundTripAndDamagedFiles) {
  TKvth data;
  // Neither 0.1 + 0.2 nor 1/3 is a short decimal. Comparing them exactly after loading proves that
  // the file keeps enough digits to restore the same double.
  data.Halo = {Sec("K 1", "B", 0.1 + 0.2, kJkvNoValue, 1.0 / 3), Sec("B", "C", kJkvNoValue, -0.25, 0.8)};
  data.FixPont = {"K 1", "C"};
  const auto file = Temp("line.kvth");
  SaveKvth(file, data);
  TKvth back;
  std::string err;
  ASSERT_TRUE(LoadKvth(file, back, err)) << err;
  ASSERT_EQ(back.Halo.size(), 2u);
  EXPECT_EQ(back.FixPont, data.FixPont);
  EXPECT_EQ(back.Halo[0].P1, "K 1");
  EXPECT_EQ(back.Halo[0].Dmo, 0.1 + 0.2);  // exact
  EXPECT_EQ(back.Halo[0].T, 1.0 / 3);
  EXPECT_EQ(back.Halo[0].Dmv, kJkvNoValue);
  EXPECT_EQ(back.Halo[1].Dmo, kJkvNoValue);
  EXPECT_EQ(back.Halo[0].Dm, kJkvNoValue);
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("dmv=---"), std::string::npos);
  // A point name with a space is written in quotes in the list, while a plain name stays bare.
  EXPECT_NE(text.find("fixpont=\"K 1\",C"), std::string::npos);

  const struct {
    const char* body;
    const char* says;
  } bad[] = {
      {"[kvth]\r\nszakasz=1000000000\r\n[szakasz_1]\r\nP1=A\r\nP2=B\r\n", "1000000000"},
      {"[kvth]\r\nszakasz=2\r\n[szakasz_1]\r\nP1=A\r\nP2=B\r\n[other]\r\n", "szakasz_2"},
      {"[kvth]\r\nszakasz=1\r\n[szakasz_1]\r\nP1=A\r\nP2=B\r\ndmo=abc\r\n", "szakasz_1 dmo"},
  };
  for (const auto& b : bad) {
    const auto f = Temp("bad.kvth");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before it is loaded.
    std::ofstream(f, std::ios::binary) << b.body;
    // Starts with two good sections, so a failed load that cleared or partly filled its target
    // would show.
    TKvth keep = back;
    std::string e;
    EXPECT_FALSE(LoadKvth(f, keep, e));
    EXPECT_NE(e.find(b.says), std::string::npos) << e;
    EXPECT_EQ(keep.Halo.size(), 2u);  // untouched
  }
  // tabs, lower case keys, a missing t and dmv
  const auto f = Temp("loose.kvth");
  std::ofstream(f, std::ios::binary) << "[KVTH]\r\nSzakasz=1\r\n[szakasz_1]\r\np1=A\r\np2=B\r\ndmo=\t0.25\r\n";
  TKvth loose;
  ASSERT_TRUE(LoadKvth(f, loose, err)) << err;
  EXPECT_EQ(loose.Halo[0].Dmo, 0.25);
  // A missing reading becomes the no-value mark, since 0 would be a genuine height difference; a
  // missing length becomes plain 0.
  EXPECT_EQ(loose.Halo[0].Dmv, kJkvNoValue);
  EXPECT_EQ(loose.Halo[0].T, 0);
}

// --- resection and intersection ------------------------------------------------------------------

TTrigDir Dir(double m, double tv) {
  TTrigDir d;
  d.M = m;
  d.Tv = tv;
  d.dm = 0;
  return d;
}

TEST(TrigMeans, WeightedMeansAndLimits) {
  // Only here to catch messages: TrigMean has to explain a failure in Why, and the last check
  // confirms that nothing reached the port.
  Job job;
  // The weights are 1/Tv², here 16 : 4 : 1, so the mean is 120 + (4 · 0.04 + 1 · 0.10) / 21 =
  // 120.012381. The limit is 3/10000 of the summed distances, 700 m giving 0.21, and the spread is
  // largest minus smallest estimate.
  TTrigMean r = TrigMean({Dir(120.00, 100), Dir(120.04, 200), Dir(120.10, 400)});
  ASSERT_TRUE(r.ok);
  EXPECT_NEAR(r.Mean, 120.012381, 1e-6);
  EXPECT_NEAR(r.Limit, 0.21, 1e-12);
  EXPECT_NEAR(r.Spread, 0.10, 1e-12);
  EXPECT_FALSE(r.OverLimit);
  // Weights 4 : 1 give 85 + 0.06 / 5 = 85.012, and 900 m give a limit of 0.27.
  r = TrigMean({Dir(85.00, 300), Dir(85.06, 600)});
  EXPECT_NEAR(r.Mean, 85.012, 1e-9);
  EXPECT_NEAR(r.Limit, 0.27, 1e-12);
  std::vector<TTrigDir> off = {Dir(1, 100), Dir(2, 0)};
  off[0].Included = false;
  r = TrigMean(off);  // excluded, and Tv = 0 gives no estimate
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.Why, "A távolságok négyzetösszege = 0: minden magasságot adó irány ki van zárva.");
  // Directions without a zenith angle give nothing to compute: said, not shown in a box.
  TTrigDir flat = Dir(1, 100);
  flat.dm = flat.M = kJkvNoValue;
  r = TrigMean({flat});
  EXPECT_FALSE(r.ok);
  EXPECT_NE(r.Why.find("egyik iránynak sincs zenitszöge"), std::string::npos) << r.Why;
  EXPECT_TRUE(job.port.shown.empty());
}

TEST(TrigMeans, ResectionFromTheRecordAndStoring) {
  Job job;
  job.Point("S", 1000, 1000, 150.0);
  job.Point("T1", 1100, 1000, 120.0);
  job.Point("T2", 1000, 1200, 0.0);      // a height of 0 counts
  job.Point("T3", 1000, 600, 171.5);
  job.Point("T4", 1300, 1000, -2000.0);  // skipped
  const int32_t s = Station(job, "S", 1.6);
  for (const char* t : {"T1", "T2", "T3"}) Sight(job, s, t, 1.7);
  TJkvMp& m = job.jkv.Mp[++job.jkv.MpCount];
  m.Ap = s;
  m.Psz = "T4";
  m.Apt = 1;
  m.Z = 90;
  auto env = job.Env();
  EXPECT_EQ(TrigResectionStations(env), std::vector<int32_t>{1});
  std::vector<TTrigDir> dirs = TrigResectionDirs(env, s);
  ASSERT_EQ(dirs.size(), 3u);
  for (const TTrigDir& d : dirs) EXPECT_NEAR(d.M, 150.0, 1e-6) << d.Psz;
  TTrigMean r = TrigMean(dirs);
  ASSERT_TRUE(r.ok);
  EXPECT_NEAR(r.Mean, 150.0, 1e-6);
  // over the limit and No: nothing stored
  r.OverLimit = true;
  // Set by hand to differ from the 150.0 already in the list; otherwise a refused store and a
  // completed one would look alike.
  r.Mean = 149.0;
  EXPECT_FALSE(StoreTrigHeight(env, true, "S", dirs, r));
  TKoord p;
  job.koord.FindPointVet("S", 0, p);
  EXPECT_EQ(p.Z, 150.0);
  EXPECT_EQ(job.log.Count(0), 0);
  // One queued yes lets the same call through. The single save counted below shows that the
  // refused attempt did not save.
  job.port.answers.push_back(true);
  ASSERT_TRUE(StoreTrigHeight(env, true, "S", dirs, r));
  job.koord.FindPointVet("S", 0, p);
  EXPECT_EQ(p.Z, 149.0);
  EXPECT_EQ(job.saves, 1);
  EXPECT_GT(job.log.Count(0), 10);
  // the intersection sees S as a station of known height
  const std::vector<std::string> pts = TrigIntersectionPoints(env);
  // T4 is listed as a point to intersect although the resection above left it out as a target.
  EXPECT_EQ(pts, (std::vector<std::string>{"T1", "T2", "T3", "T4"}));
}

// The logs of the resection and the intersection against fixtures laid out by hand from the
// report's format: estimates 120.00, 120.04, 120.10 over 100, 200, 400 m; 85.00 and 85.06 over
// 300 and 600 m.
std::vector<std::string> LogFixture(const std::string& name) {
  // The fixture files hold only the report body. The empty line and the date line that open a log
  // entry are added here, the date from the fixed clock of Job.
  std::ifstream in(std::string(KV_TEST_DATA) + "/calc/" + name);
  std::vector<std::string> out{"", FormatDateTime(46000.5)};
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Reads the whole point, changes the height and writes it back, so the other fields are kept. The
// point must already exist.
void SetZ(Job& job, const std::string& psz, double z) {
  TKoord p;
  job.koord.FindPointVet(psz, 0, p);
  p.Z = z;
  job.koord.Set(job.koord.IndexOfPoint(psz, 0), p);
}

TEST(TrigMeans, ReportsMatchTheirFixtures) {
  {
    Job job;
    job.Point("S", 1000, 1000, 0);
    job.Point("T1", 1100, 1000, 130.0);
    job.Point("T2", 1000, 1200, 125.04);
    job.Point("T3", 1000, 600, 110.1);
    const int32_t s = Station(job, "S", 1.5);
    // each zenith from the station height its estimate is to give
    for (auto [t, h] : {std::pair{"T1", 120.0}, {"T2", 120.04}, {"T3", 120.1}}) {
      // S is moved before each sight so that each reading yields its own estimate. T1 at 130.0
      // seen from 120.0 with equal instrument and signal heights fixes a drop of 10, and 130 - 10
      // gives 120.00 again.
      SetZ(job, "S", h);
      Sight(job, s, t, 1.5);
    }
    // The zeniths are already fixed, so this height must not influence the estimates; a result
    // pulled towards 150 would show that the stored height of S had been used.
    SetZ(job, "S", 150);
    TKoord t1;
    job.koord.FindPointVet("T1", 0, t1);
    t1.Jel = "K1";
    job.koord.Set(job.koord.IndexOfPoint("T1", 0), t1);
    auto env = job.Env();
    const std::vector<TTrigDir> dirs = TrigResectionDirs(env, s);
    const TTrigMean r = TrigMean(dirs);
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(StoreTrigHeight(env, true, "S", dirs, r));
    EXPECT_EQ(job.log.Lines(0), LogFixture("trighatra_log.txt"));
  }
  {
    Job job;
    job.Point("P", 1000, 1000, 0);
    job.Point("A", 1300, 1000, 90.0);
    job.Point("B", 1000, 1600, 80.0);
    for (auto [st, h] : {std::pair{"A", 85.0}, {"B", 85.06}}) {
      SetZ(job, "P", h);
      // The station is added first, as an argument, and its index is then used for the sight. A at
      // 90.0 and B at 80.0 thus give 85.00 and 85.06 for P.
      Sight(job, Station(job, st, 1.5), "P", 1.5);
    }
    // Clears the helper height, so that the estimates can come only from the readings and the
    // heights of A and B.
    SetZ(job, "P", 0);
    auto env = job.Env();
    const std::vector<TTrigDir> dirs = TrigIntersectionDirs(env, "P");
    const TTrigMean r = TrigMean(dirs);
    ASSERT_TRUE(r.ok);
    ASSERT_TRUE(StoreTrigHeight(env, false, "P", dirs, r));
    EXPECT_EQ(job.log.Lines(0), LogFixture("trigelom_log.txt"));
  }
}


// A zenith no angle can be ("1e308" kept in a record file) and a section value beyond 10^9 m give
// no height difference: the sections show none, the line is refused by name, and no report or
// mean carries a number that is not one.
TEST(TrigRecord, UnusableZenithGivesNoHeightDifference) {
  Job job;
  job.Point("A", 1000, 1000, 100.0);
  job.Point("B", 1300, 1400, 112.345);
  const int32_t a = Station(job, "A", 1.55);
  Sight(job, a, "B", 1.8);
  const int32_t b = Station(job, "B", 1.42);
  Sight(job, b, "A", 2.0);
  auto env = job.Env();
  for (double z : {1e308, -1e308, 361.0, -0.5, 1e12}) {
    SCOPED_TRACE(z);
    // Spoils only the reading from A to B. The one from B to A stays good, so the section survives
    // with its backward value alone.
    job.jkv.Mp[1].Z = z;
    const TTrigObsIndex idx(job.jkv);
    EXPECT_EQ(MeasuredHeightDiff(env, idx, "A", "B"), kJkvNoValue);
    THalo halo;
    EXPECT_EQ(AssembleSections(env, halo), 1);
    ASSERT_EQ(halo.size(), 1u);
    EXPECT_EQ(halo[0].Dmo, kJkvNoValue);
    EXPECT_NEAR(halo[0].Dmv, -12.345, 1e-6);
    // The resection from A sees no usable direction; the intersection of B none from A.
    for (const TTrigDir& d : TrigResectionDirs(env, a)) EXPECT_FALSE(TrigDirUsable(d));
    // An empty list passes as well: what matters is that no direction offered for the height is
    // usable.
    for (const TTrigDir& d : TrigIntersectionDirs(env, "B")) EXPECT_FALSE(TrigDirUsable(d));
  }
  // Sections with values no computation can use (a kvth file of another program) are refused.
  job.Point("C", 1500, 1400, 0);
  // The last value is finite and quite ordinary as a double, but exceeds the 10^9 m bound; it
  // shows that the check is on size and not only on overflow.
  for (double bad : {1e308, -1e300, 2e9}) {
    THalo halo{Sec("A", "B", bad, kJkvNoValue, 0.5), Sec("B", "C", 0.2, -0.2, 0.2)};
    std::vector<std::string> given;
    TTrigLineResult r;
    EXPECT_FALSE(ComputeTrigLine(env, halo, 0, 3, given, r));
    EXPECT_EQ(job.LastError(), "A(z) A - B szakasz magasságkülönbsége vagy hossza nem használható szám");
    EXPECT_TRUE(r.Report.empty());
  }
  const auto kvth = Temp("kv_trig_huge.kvth");
  // The same value is stopped at loading too, before any line could be computed from it, and the
  // message quotes the key and the text as written. The lines end in a bare newline here, which
  // the reader accepts as well as the carriage return form used above.
  std::ofstream(kvth) << "[kvth]\nszakasz=1\nfixpont=A\n[szakasz_1]\nP1=A\nP2=B\ndmo=1e308\ndmv=---\nt=0.5\n";
  TKvth data;
  std::string error;
  EXPECT_FALSE(LoadKvth(kvth, data, error));
  EXPECT_NE(error.find("dmo értéke (1e308) nem használható szám"), std::string::npos) << error;
  std::filesystem::remove(kvth);
}

}  // namespace
}  // namespace kv
