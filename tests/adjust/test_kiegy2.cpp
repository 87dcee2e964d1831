// The network adjustment of the record: point list, checks, settings, the network handed to the
// engine and the whole run, on a small job whose observations come from known coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "adjust/kiegy2.h"
#include "common/fileutils.h"
#include "common/uiport.h"
#include "core/filedialog.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"
#include "kvmx/kvmx_utils.h"

namespace kv {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Stations A, B, C of known position sight each other and the new point P (not in the list),
// zenith 90 so that the distances are horizontal; orientation zero 10 degrees.
struct Job {
  // The network every test starts from. Known points go into both truth and the coordinate list, P
  // goes into truth alone, and observations are computed from truth. An adjusted P can therefore
  // be compared with exact numbers, while the list starts with A, B and C only.
  TJkv rec;
  TKoordList koord;
  TOptions opt;
  TNaplo log;
  ScriptedUiPort port;
  // Built from port, so it must stay declared after it: members are constructed in declaration
  // order and destroyed in reverse, which keeps port alive for as long as scope exists.
  UiPortScope scope{port};
  std::map<std::string, std::pair<double, double>> truth;  // Y, X

  // All of truth must be filled before the loop, because Obs reads it. The loop fixes the
  // observation numbers that tests use as literals: 1 to 3 are A to B, C, P; 4 to 6 are B to A, C,
  // P; 7 to 9 are C to A, B, P. Changing the order of points here shifts those numbers.
  Job() {
    opt.PointStoreAsk = false;
    opt.DoTszVet = false;
    opt.Maxtiz = 3;
    Known("A", 5000, 1000, 120);
    Known("B", 5400, 1100, 118);
    Known("C", 5350, 700, 121);
    truth["P"] = {5200, 1300};
    for (const char* st : {"A", "B", "C"}) {
      const int32_t i = Station(st);
      for (const char* t : {"A", "B", "C", "P"})
        if (std::string(t) != st) Obs(i, t);
    }
  }
  void Known(const std::string& psz, double y, double x, double z) {
    truth[psz] = {y, x};
    TKoord p;
    p.Psz = psz;
    p.Y = y;
    p.X = x;
    p.Z = z;
    p.Apt = 1;
    p.Forras = 1;
    koord.Append(p);
  }
  // Stations are numbered from 1, since the count is raised before it is used as an index. The
  // returned number is what Obs stores in Ap to tie an observation to its station.
  int32_t Station(const std::string& psz) {
    const int32_t i = ++rec.ApCount;
    rec.Ap[i].Id = i;
    rec.Ap[i].Psz = psz;
    rec.Ap[i].H = 1.5;
    return i;
  }
  // Both names must already be in truth: operator[] would silently add an unknown one at 0, 0 and
  // give a wrong observation instead of an error.
  TJkvMp& Obs(int32_t st, const std::string& to) {
    const int32_t j = ++rec.MpCount;
    TJkvMp& m = rec.Mp[j];
    m.Ap = st;
    m.Psz = to;
    m.Apt = 1;
    const auto [ay, ax] = truth[rec.Ap[st].Psz];
    const auto [by, bx] = truth[to];
    // The bearing is atan2(dY, dX), in that order because it is counted from the X axis towards Y.
    // Taking off 10 degrees gives the circle reading. From A to P, dY 200 and dX 300 give 33.69,
    // so the reading is 23.69.
    double l = std::atan2(by - ay, bx - ax) * 180 / kPi - 10;
    // atan2 can be negative and fmod keeps the sign, so 720 is added first. From B to A the
    // bearing is -104.04, less 10 is -114.04, plus 720 is 605.96, which reduces to 245.96.
    m.L = std::fmod(l + 720, 360);
    // With equal instrument and signal heights of 1.5 this means no height difference, though the
    // list heights are 120, 118 and 121. The observations thus agree with truth in plan only, and
    // a 3D adjustment of this job would not fit.
    m.Z = 90;
    m.T = std::hypot(by - ay, bx - ax);
    m.Jm = 1.5;
    return m;
  }
  // Storing and logging through the returned environment show up in this job's koord and log,
  // which the tests read afterwards. The job must therefore outlive any use of it. The last member
  // returns a constant, so runs do not differ through it.
  TKiegyEnv Env() { return TKiegyEnv{rec, rec, koord, opt, log, 0, 0, [] { return 46000.0; }}; }
};

// Nine observations collapse to four rows: the stations A, B, C take rows 0 to 2 and P, sighted
// three times, takes row 3 once. Other tests change states through these row numbers. A number
// found in no row gives -1.
TEST(Kiegy2, PointListStationsFirstThenTargetsOncePerNumber) {
  Job job;
  const TKiegyPoints pts = FillKiegyPoints(job.Env());
  ASSERT_EQ(pts.Rows.size(), 4u);
  EXPECT_EQ(pts.Rows[0].Psz, "A");
  EXPECT_EQ(pts.Rows[3].Psz, "P");
  EXPECT_EQ(pts.Rows[0].State, TKiegyState::Given);
  EXPECT_EQ(pts.Rows[3].State, TKiegyState::New);
  EXPECT_FALSE(pts.Rows[3].InList);
  EXPECT_EQ(pts.Count(TKiegyState::Given), 3);
  EXPECT_EQ(pts.IndexOfPoint("P"), 3);
  EXPECT_EQ(pts.IndexOfPoint("Q"), -1);
}

TEST(Kiegy2, CheckNetworkRefusals) {
  // One change of row states and the refusal it must cause; an empty message means the network is
  // accepted.
  struct Case {
    const char* name;
    std::function<void(TKiegyPoints&)> marks;
    bool is3D;
    std::string message;
  };
  // Before marks runs, rows 0 to 2 are Given and row 3 is New. "one given" turns two of the three
  // into New, leaving C as the only fixed point, which is too few. The last case passes in 3D
  // because A, B and C carry heights; the refusal is tested below on a job without them.
  const std::vector<Case> cases = {
      {"ready", [](TKiegyPoints&) {}, false, ""},
      {"nothing new", [](TKiegyPoints& p) { p.Rows[3].State = TKiegyState::Off; }, false,
       "Nincs megadva kiegyenlítendő pont"},
      {"one given", [](TKiegyPoints& p) { p.Rows[0].State = p.Rows[1].State = TKiegyState::New; }, false,
       "Túl kevés fix pont - A hálózat nem egyenlíthető ki!"},
      {"preliminary without coordinates", [](TKiegyPoints& p) { p.Rows[3].State = TKiegyState::Prelim; }, false,
       "Az előzetes pontnak nincs koordinátája: P"},
      {"preliminary is enough", [](TKiegyPoints& p) {
         // No Given point remains, yet the check passes: three preliminary points with coordinates
         // can hold the network in place of fixed ones.
         for (int i = 0; i < 3; ++i) p.Rows[static_cast<size_t>(i)].State = TKiegyState::Prelim;
       }, false, ""},
      {"3D needs a height", [](TKiegyPoints&) {}, true, ""},
  };
  for (const Case& c : cases) {
    // A new job and point list for each case, so that states changed by one do not carry into the
    // next.
    Job job;
    TKiegyPoints pts = FillKiegyPoints(job.Env());
    c.marks(pts);
    EXPECT_EQ(CheckKiegyNetwork(job.Env(), pts, c.is3D), c.message) << c.name;
  }
  // The counterpart of the last table case: with all three heights set to 0 the 3D check refuses,
  // so a height of 0 counts as not known.
  Job flat;
  for (const char* p : {"A", "B", "C"}) {
    TKoord k;
    flat.koord.FindPointVet(p, 0, k);
    k.Z = 0;
    // k is a local copy, so the changed height reaches the list only by being set back at the
    // point's index.
    flat.koord.Set(flat.koord.IndexOfPoint(p, 0), k);
  }
  EXPECT_EQ(CheckKiegyNetwork(flat.Env(), FillKiegyPoints(flat.Env()), true),
            "3D hálózat kiegyenlítéskor legalább egy ismert magasságú pontra van szükség");
}

TEST(Kiegy2, SettingsChecks) {
  // Each case spoils one field of otherwise default settings, so the reported message and field
  // can come from that field alone. The field value tells the caller which input was wrong.
  struct Case {
    std::function<void(TKiegySettings&)> set;
    std::string message;
    TKiegyField field;
  };
  const std::vector<Case> cases = {
      {[](TKiegySettings& s) { s.ConfPr = "150"; }, "Hibás konfidencia szint", TKiegyField::ConfPr},
      {[](TKiegySettings& s) { s.ConfPr = "0"; }, "Hibás konfidencia szint", TKiegyField::ConfPr},
      {[](TKiegySettings& s) { s.SigmaApr = "-1"; }, "Hibás előzetes középhiba", TKiegyField::SigmaApr},
      {[](TKiegySettings& s) { s.TolAbs = "0"; }, "Hibás hibahatár érték", TKiegyField::TolAbs},
      {[](TKiegySettings& s) { s.DistStdev = "0"; }, "Hibás távolság középhiba", TKiegyField::DistStdev},
      {[](TKiegySettings& s) { s.DirStdev = "-3"; }, "Hibás irány középhiba", TKiegyField::DirStdev},
      {[](TKiegySettings& s) { s.SigmaApr = "abc"; }, "'abc' nem érvényes szám", TKiegyField::SigmaApr},
  };
  for (const Case& c : cases) {
    TKiegySettings s;
    c.set(s);
    TGkf net;
    std::string msg;
    // Starts as None so that a refusal which forgot to name its field would fail the comparison
    // below.
    TKiegyField f = TKiegyField::None;
    EXPECT_FALSE(ReadKiegySettings(s, false, net, msg, f));
    EXPECT_EQ(msg, c.message);
    EXPECT_EQ(f, c.field);
  }
  TKiegySettings s;
  // With their own deviations switched off, distances and zenith angles must take the a priori
  // value. It is written with a decimal comma, so "7,5" has to arrive as 7.5 in both.
  s.DistStdevOn = s.DirStdevOn = false;
  s.SigmaApr = "7,5";
  TGkf net;
  std::string msg;
  TKiegyField f;
  // The second argument says that the network has a preliminary point; the refusals above pass
  // false.
  ASSERT_TRUE(ReadKiegySettings(s, true, net, msg, f)) << msg;
  EXPECT_DOUBLE_EQ(net.conf_pr, 0.95);
  EXPECT_DOUBLE_EQ(net.dist_stdev, 7.5);
  EXPECT_DOUBLE_EQ(net.zangle_stdev, 7.5);
  EXPECT_EQ(net.sigma_act, "aposteriori");  // a preliminary point forces it
  EXPECT_EQ(net.update_constrained, 0);
}

TEST(Kiegy2, NetworkFromTheRecord) {
  Job job;
  job.rec.Mp[1].Suly = kJkvExcluded;  // A -> B excluded from the orientation
  job.rec.Mp[2].L = kJkvNoValue;      // A -> C: no direction, its distance stays
  job.rec.Mp[4].Z = kJkvNoValue;      // B -> A: no zenith: its distance was measured horizontal
  const TKiegyPoints pts = FillKiegyPoints(job.Env());
  struct Case {
    bool is3D;
    int meas;
    bool excluded;
    size_t dirs, dists, sdists, zangles;
  };
  // 9 observations, one excluded, one without a direction, one without a zenith angle (a
  // horizontal distance in 3D too, never a slope distance)
  const std::vector<Case> cases = {
      {false, 0, false, 7, 8, 0, 0}, {false, 0, true, 8, 9, 0, 0}, {false, 1, false, 7, 0, 0, 0},
      {false, 2, false, 0, 8, 0, 0}, {true, 0, false, 7, 1, 7, 7},  {true, 1, false, 7, 0, 0, 7},
  };
  for (const Case& c : cases) {
    TKiegySettings s;
    s.Is3D = c.is3D;
    s.Measurements = c.meas;
    s.AddExcluded = c.excluded;
    TGkf net;
    std::string msg;
    int st = 0, ob = 0;
    ASSERT_TRUE(BuildKiegyNetwork(job.Env(), pts, s, net, msg, st, ob));
    // All three stations count in every case, even when only distances are taken.
    EXPECT_EQ(st, 3);
    EXPECT_EQ(net.directions.size(), c.dirs) << c.is3D << c.meas << c.excluded;
    EXPECT_EQ(net.distances.size(), c.dists) << c.is3D << c.meas << c.excluded;
    EXPECT_EQ(net.sdistances.size(), c.sdists) << c.is3D << c.meas << c.excluded;
    EXPECT_EQ(net.zangles.size(), c.zangles) << c.is3D << c.meas << c.excluded;
    // An assertion rather than an expectation, because the next lines index points up to 3.
    ASSERT_EQ(net.points.size(), 4u);
    EXPECT_FALSE(net.points[3].HasXY);  // P: the list lacks it, whatever A..C left behind
    EXPECT_EQ(net.points[0].fix, c.is3D ? "xyz" : "xy");
  }
  // a target off is skipped, a station sighting itself stops the build
  TKiegyPoints off = pts;
  // Set on a copy, since the last build of this test needs pts with P still New.
  off.Rows[3].State = TKiegyState::Off;
  TGkf net;
  std::string msg;
  int st = 0, ob = 0;
  ASSERT_TRUE(BuildKiegyNetwork(job.Env(), off, TKiegySettings{}, net, msg, st, ob));
  for (const TGkfDirection& d : net.directions) EXPECT_NE(d.target, "P");
  job.rec.Mp[3].Psz = "A";
  TGkf bad;
  EXPECT_FALSE(BuildKiegyNetwork(job.Env(), pts, TKiegySettings{}, bad, msg, st, ob));
  EXPECT_EQ(msg, "Az álláspont (A) és az irányzott pont (A) nem lehet azonos!");
}

TEST(Kiegy2, AcceptedRunStoresAndLogsRejectedLeavesAll) {
  // The same job is run with either answer from the results window, so any difference in the list
  // and log comes from that answer alone.
  for (bool accept : {false, true}) {
    Job job;
    const TKiegyPoints pts = FillKiegyPoints(job.Env());
    TKiegyRunHooks hooks;
    std::vector<std::string> steps;
    hooks.Step = [&](const std::string& s) { steps.push_back(s); };
    size_t shown = 0;
    // Stands in for the results window: its return value decides whether the run stores. It is
    // given the adjusted points only, here just P, with one entry of s for each.
    hooks.Accept = [&](const TKoords& p, const TYXZArray& s) {
      shown = p.size();
      EXPECT_EQ(s.size(), p.size());
      return accept;
    };
    const TKiegyOutcome out = RunKiegy2(job.Env(), pts, TKiegySettings{}, false, hooks);
    EXPECT_EQ(shown, 1u);
    TKoord p;
    if (!accept) {
      EXPECT_EQ(out, TKiegyOutcome::Rejected);
      EXPECT_FALSE(job.koord.FindPointVet("P", 0, p));
      EXPECT_EQ(job.log.Count(0), 0);
      // A rejected run still ends with the normal closing step, unlike an engine failure, which
      // ends with "Hiba".
      EXPECT_EQ(steps.back(), "Kész");
      continue;
    }
    ASSERT_EQ(out, TKiegyOutcome::Accepted) << (job.port.shown.empty() ? "" : job.port.shown[0].text);
    ASSERT_TRUE(job.koord.FindPointVet("P", 0, p));
    EXPECT_NEAR(p.Y, 5200, 1e-6);
    EXPECT_NEAR(p.X, 1300, 1e-6);
    EXPECT_EQ(p.Forras, 9);
    EXPECT_EQ(p.Apt, 1);
    EXPECT_GT(job.log.Count(0), 5);
  }
  // no work file is left behind
  for (const auto& e : std::filesystem::directory_iterator(GetTempFolder()))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

TEST(Kiegy2, EngineFailureIsShownAndStoresNothing) {
  Job job;
  job.rec.Mp[6].Apt = job.rec.Mp[9].Apt = 0;  // P only sighted from A, and without a distance
  job.rec.Mp[3].T = kJkvNoValue;
  const TKiegyPoints pts = FillKiegyPoints(job.Env());
  TKiegyRunHooks hooks;
  std::string last;
  hooks.Step = [&](const std::string& s) { last = s; };
  // Would accept, so an empty list and log afterwards can only come from the failure itself.
  hooks.Accept = [](const TKoords&, const TYXZArray&) { return true; };
  std::string reason;
  // The reason comes back through the last argument, and the error message shown to the user must
  // contain the same text.
  EXPECT_EQ(RunKiegy2(job.Env(), pts, TKiegySettings{}, false, hooks, &reason), TKiegyOutcome::EngineFailed);
  EXPECT_NE(reason.find("P"), std::string::npos) << reason;
  EXPECT_EQ(last, "Hiba");
  ASSERT_EQ(job.port.Texts(MsgKind::Error).size(), 1u);
  EXPECT_NE(job.port.Texts(MsgKind::Error)[0].find(reason), std::string::npos);
  TKoord p;
  EXPECT_FALSE(job.koord.FindPointVet("P", 0, p));
  EXPECT_EQ(job.log.Count(0), 0);
}

// "Mégsem" on the progress of a run that places points: the run stops, says so, and stores
// nothing.
TEST(Kiegy2, ACancelledRunStoresNothing) {
  Job job;
  // Must be set before the run, which meets the scripted cancel while it works. Cancelling has no
  // outcome of its own: it returns EngineFailed and is told apart by the reason.
  job.port.cancelProgress = true;
  const TKiegyPoints pts = FillKiegyPoints(job.Env());
  TKiegyRunHooks hooks;
  hooks.Accept = [](const TKoords&, const TYXZArray&) { return true; };
  std::string reason;
  EXPECT_EQ(RunKiegy2(job.Env(), pts, TKiegySettings{}, false, hooks, &reason), TKiegyOutcome::EngineFailed);
  EXPECT_EQ(reason, "A kiegyenlítést a felhasználó megszakította");
  TKoord p;
  EXPECT_FALSE(job.koord.FindPointVet("P", 0, p));
  EXPECT_EQ(job.log.Count(0), 0);
}

// P placed from the observations, its distance from A 5 m wrong: the placement fits without that
// distance, so the results window shows the points as a result that may be taken, naming the
// distance as the likely cause; rejected, nothing is stored or logged.
TEST(Kiegy2, ABlunderAfterASoundPlacementIsShownWithItsLikelyCause) {
  Job job;
  // The distance becomes 365.555 instead of 360.555, while the direction on the same line stays
  // right.
  job.rec.Mp[3].T += 5;  // A -> P
  const TKiegyPoints pts = FillKiegyPoints(job.Env());
  TKiegyRunHooks hooks;
  std::string text;
  bool acceptable = false;
  int shown = 0;
  hooks.Notice = [&](const std::string& t, bool acc) {
    text = t;
    acceptable = acc;
  };
  hooks.Accept = [&](const TKoords& p, const TYXZArray&) {
    ++shown;
    EXPECT_EQ(p.size(), 1u);
    return false;
  };
  EXPECT_EQ(RunKiegy2(job.Env(), pts, TKiegySettings{}, false, hooks), TKiegyOutcome::Rejected);
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(acceptable);
  // The name follows straight after the colon, so the wrong distance must be first in the list,
  // not merely somewhere in it.
  EXPECT_NE(text.find("a legnagyobb standardizált javítású mérések: A - P távolság ("), std::string::npos) << text;
  EXPECT_EQ(text.find("kétséges"), std::string::npos) << text;
  TKoord p;
  EXPECT_FALSE(job.koord.FindPointVet("P", 0, p));
  EXPECT_EQ(job.log.Count(0), 0);
}

TEST(Kiegy2, ResultNoticeNamesTheUndecidedCrossings) {
  // Filled by hand, without running the engine. Later steps build on fields set earlier, so the
  // order of the blocks matters.
  TGkfAdjustResult r;
  r.ok = true;
  EXPECT_EQ(KiegyResultNotice(r), "");
  r.undecided = {"P", "Q7"};
  EXPECT_EQ(KiegyResultNotice(r),
            "Figyelem: a(z) P, Q7 pont helyét két távolság metszése adja, és egyetlen további mérés sem dönti el, "
            "melyik metszéspont a helyes: a másik ugyanúgy megfelel a méréseknek.");
  // a choice the fit decided, a blunder the placement is not to blame for, a height left out
  r.alternativeM0 = 8.23;
  // Once both fits are known, the wording changes from two equally good crossings to a better and
  // a worse placement. Both values are printed with three decimals, 8.11 as 8.110.
  r.m0 = 8.11;
  r.suspects = {"5 - 17 irány (4120.3)"};
  r.heightsLeftOut = {"504"};
  EXPECT_EQ(KiegyResultNotice(r),
            "Figyelem: a(z) P, Q7 pont helye olyan ívmetszésből következik, amelyet a mérések nem döntenek el: a "
            "jobban illeszkedő elhelyezés az eredmény (m0 8.110, a másiké 8.230). A mérések nem illeszkednek (a "
            "próba nem felel meg), az elhelyezés nem oka ennek; a legnagyobb standardizált javítású mérések: 5 - 17 "
            "irány (4120.3). A(z) 504 pont magassága (z) kimaradt a kiegyenlítésből: egyetlen mérés sem határozza "
            "meg.");
  // Equal quality brings back the first wording even though both m0 values are still set.
  // Searching with rfind from position 0 tests only the beginning of the text.
  r.equallyGood = true;
  EXPECT_EQ(KiegyResultNotice(r).rfind("Figyelem: a(z) P, Q7 pont helyét két távolság metszése adja", 0), 0u);
  // a point whose other placement did not settle is said apart, never as the worse fit
  r.equallyGood = false;
  r.suspects.clear();
  r.heightsLeftOut.clear();
  // Q7 is also in undecided, but must move out of the first sentence, which then names P alone,
  // into one of its own.
  r.unadjusted = {"Q7"};
  EXPECT_EQ(KiegyResultNotice(r),
            "Figyelem: a(z) P pont helye olyan ívmetszésből következik, amelyet a mérések nem döntenek el: a jobban "
            "illeszkedő elhelyezés az eredmény (m0 8.110, a másiké 8.230). Figyelem: a(z) Q7 pont helye olyan "
            "ívmetszésből következik, amelyet a mérések nem döntenek el, és a másik elhelyezés kiegyenlítése nem "
            "konvergált: nem zárható ki, hogy az is ugyanúgy megfelel a méréseknek.");
}

// The engine's coordinates are taken only when every one of them is a finite number.
TEST(Kiegy2, AdjustedCoordinatesThatAreNoNumberAreRefusedByName) {
  auto point = [](const std::string& id, double y, double x, double z) {
    tpoint t;
    t.id = id;
    t.y = y;
    t.x = x;
    t.z = z;
    return t;
  };
  // One bad value in any of the three coordinates is enough for refusal. A row with an empty id is
  // passed over whatever it holds, and 1e308 is accepted because it is huge but still finite.
  struct Case {
    tpoint bad;
    bool ok;
  } cases[] = {
      {point("", std::nan(""), 0, 0), true},  // a skipped row
      {point("N1", std::nan(""), 5, 0), false},
      {point("N1", 5, HUGE_VAL, 0), false},
      {point("N1", 5, 5, -HUGE_VAL), false},
      {point("N1", 1e308, -1e308, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad.id);
    // A port per case, so that the count of error messages below belongs to that case.
    ScriptedUiPort port;
    UiPortScope scope(port);
    tcoordinates coords;
    coords.points[0] = {point("A", 1000, 2000, 100)};
    // A sound P stands beside the bad row: the whole set is refused, and the message must name N1.
    coords.points[2] = {point("P", 1100, 2100, 0), c.bad};
    EXPECT_EQ(TakeAdjustedCoords(coords), c.ok);
    if (c.ok) {
      EXPECT_TRUE(port.shown.empty());
      continue;
    }
    ASSERT_EQ(port.Texts(MsgKind::Error).size(), 1u);
    EXPECT_NE(port.Texts(MsgKind::Error)[0].find("a(z) N1 pontra nem véges számot"), std::string::npos);
  }
}

TEST(Kiegy2, SaveWritesAGkfFileWithoutAdjusting) {
  Job job;
  const TKiegyPoints pts = FillKiegyPoints(job.Env());
  // The .gkf extension keeps this file out of the search for left-over .tmp files in the
  // accepted-run test.
  const std::string file = GetTempFolder() + "net.gkf";
  // Answers the save dialog in place of a user. Request and answer travel as std::any, so the
  // answer must be wrapped as exactly a FileDialogAnswer to be taken out again.
  job.port.dialogHandlers[kDlgFileSave] = [&](const std::any&) {
    FileDialogAnswer a;
    a.ok = true;
    a.fileName = file;
    return std::any(a);
  };
  TKiegyRunHooks hooks;
  std::string last;
  hooks.Step = [&](const std::string& s) { last = s; };
  hooks.ChooseSaveFile = [](std::string& f) {
    FileDialogRequest rq;
    return RunFileSaveDialog(rq, f);
  };
  // Saving must end before any result is offered. ADD_FAILURE does not leave the function, so a
  // value still has to be returned.
  hooks.Accept = [](const TKoords&, const TYXZArray&) -> bool {
    ADD_FAILURE() << "no results window on save";
    return false;
  };
  // The fourth argument true asks for saving only; the adjusting tests pass false.
  EXPECT_EQ(RunKiegy2(job.Env(), pts, TKiegySettings{}, true, hooks), TKiegyOutcome::Saved);
  EXPECT_EQ(last, "Mentés kész.");
  EXPECT_TRUE(IsGamaXmlFile(file));
  TKoord p;
  EXPECT_FALSE(job.koord.FindPointVet("P", 0, p));
}

}  // namespace
}  // namespace kv
