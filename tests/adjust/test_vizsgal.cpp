#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "adjust/vizsgal.h"
#include "common/uiport.h"
#include "core/hibahatar.h"
#include "core/kvkj.h"
#include "core/naplo.h"
#include "core/options.h"

namespace {

using kv::kJkvNoValue;
using kv::TCheckReport;

double Dms(double d, double m, double s) { return d + m / 60 + s / 3600; }

// A small job of its own: record, list, settings, and the port that answers the boxes.
struct Job {
  kv::TJkv jkv;
  kv::TKoordList koord;
  kv::TOptions opt;
  kv::THibahatar limits;
  kv::TVizsgalEnv env{jkv, koord, opt, limits, 0, [] { return 38426.5; }};
  kv::ScriptedUiPort port;
  kv::UiPortScope scope{port};

  Job() {
    opt.Maxtiz = 3;
    opt.Maxang = 0;
    opt.SulyTav = true;
  }
  void Point(const std::string& psz, double y, double x, uint8_t apt = 1, double z = 0, const std::string& jel = "",
             int vet = 0) {
    kv::TKoord p;
    p.Psz = psz;
    p.Y = y;
    p.X = x;
    p.Z = z;
    p.Jel = jel;
    p.Apt = apt;
    p.Vetulet = vet;
    koord.Append(p);
  }
  int Station(const std::string& psz, double h = 0, const std::string& jel = "", const std::string& mjk = "") {
    int i = ++jkv.ApCount;
    jkv.Ap[i].Id = i;
    jkv.Ap[i].Psz = psz;
    jkv.Ap[i].Jel = jel;
    jkv.Ap[i].H = h;
    jkv.Ap[i].Mjk = mjk;
    jkv.Ap[i].Zk = kJkvNoValue;
    return i;
  }
  kv::TJkvMp& Obs(int st, const std::string& psz, double l, double z = 90, double t = 0, uint8_t apt = 1,
                  double jm = 0, const std::string& jel = "") {
    kv::TJkvMp& m = jkv.Mp[++jkv.MpCount];
    m.Ap = st;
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
};

bool Has(const TCheckReport& r, const std::string& text) {
  return std::any_of(r.Lines.begin(), r.Lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

// The station of the orientation tests (tests/calc): Zk 9-59-51, deviations -9, -19, 11 seconds.
void Synthetic(Job& j) {
  j.Point("1", 0, 0, 1, 100, "AP");
  j.Point("T1", 100, 0);
  j.Point("T2", 0, 200, 1, 95.25, "K");
  j.Point("T3", -300, -300);
  int st = j.Station("1", 1.5, "AP", "JKV1");
  j.Obs(st, "T1", Dms(80, 0, 0), 90, 100);
  j.Obs(st, "T2", Dms(349, 59, 50), 90, 0, 1, 1.2, "K");
  j.Obs(st, "T3", Dms(215, 0, 20));
}

TEST(Vizsgal, OrientationOfTheSyntheticStation) {
  Job j;
  Synthetic(j);
  j.Obs(1, "T1", kJkvNoValue);  // no mean direction: no row, counted nowhere
  const kv::TJkv before = j.jkv;
  const TCheckReport r = kv::CheckOrientationReport(j.env, {1}, "20/sqrt({t})");
  EXPECT_EQ(j.jkv.Ap[1].Zk, before.Ap[1].Zk);  // the record itself is untouched
  EXPECT_EQ(j.jkv.Mp[1].Tir, before.Mp[1].Tir);
  // 20 / sqrt(0.1), 20 / sqrt(0.2), 20 / sqrt(0.424) rounded: 63, 45, 31.
  EXPECT_TRUE(Has(r, "    -9\" [   0]     63\" J")) << r.Lines.size();
  EXPECT_TRUE(Has(r, "   -19\" [  -2]     45\" J"));
  EXPECT_TRUE(Has(r, "    11\" [   2]     31\" J"));
  EXPECT_TRUE(Has(r, "Zk= 9-59-51"));
  EXPECT_TRUE(Has(r, "            Hibás tájékozó irányok száma:       0"));
  EXPECT_TRUE(Has(r, "        Megfelelő tájékozó irányok száma:       3"));
  EXPECT_TRUE(Has(r, "              Irányeltérések középhibája:"));
  EXPECT_EQ(r.Info, "Hibahatár: 20/√t [\"] (t: a tájékozó irány hossza, km; soronként a Hibahatár oszlopban)");
}

// The limit formulas as a surveyor reads them, not as the solver takes them.
TEST(Vizsgal, LimitFormulasAreWrittenAsASurveyorReadsThem) {
  const struct {
    const char* formula;
    const char* readable;
  } cases[] = {
      {"10*SQRT({T}/1000)/100", "10·√(T/1000)/100"},
      {"20/sqrt({t})", "20/√t"},
      {"24/Sqrt({t})", "24/√t"},
      {"{t}", "t"},
      {"0.05", "0.05"},
      {"2*sqrt(2*{n})+sqrt(4)", "2·√(2·n)+√4"},
      {"sqrt(sqrt({t}))", "√(√t)"},
      {"3*(sqrt({t}", "3·(√t"},  // unclosed: nothing of it lost
  };
  for (const auto& c : cases) EXPECT_EQ(kv::ReadableLimitFormula(c.formula), c.readable) << c.formula;
}

TEST(Vizsgal, OrientationWithEveryDirectionExcluded) {
  Job j;
  Synthetic(j);
  for (int k = 1; k <= 3; ++k) j.jkv.Mp[k].Suly = -99998;
  const TCheckReport r = kv::CheckOrientationReport(j.env, {1}, "20/sqrt({t})");
  EXPECT_TRUE(Has(r, "Nincs tájékozó irány!"));
  EXPECT_TRUE(Has(r, "Tájékozó irány nélküli álláspontok száma:       1"));
  EXPECT_FALSE(Has(r, "kizárt"));
}

TEST(Vizsgal, DistanceAgainstTheDefaultFormula) {
  Job j;
  j.opt.DistLimit = "10*SQRT({T}/1000)/100";
  j.env.Vetulet = 5;  // a local system: no reduction to a projection plane
  j.Point("A", 0, 0, 1, 0, "", 5);
  j.Point("B", 300, 400, 1, 0, "", 5);
  j.Point("R", 10, 10, 0, 0, "", 5);  // stored as a detail point: not compared
  int st = j.Station("A", 0, "", "M1");
  j.Obs(st, "B", 0, 90, 500.02);
  j.Obs(st, "R", 0, 90, 14.0, 1);
  const TCheckReport r = kv::CheckDistancesReport(j.env, {st}, j.opt.DistLimit);
  ASSERT_EQ(r.Lines.size(), 2u + 1 + 3);
  // c - m: 500.000 - 500.020; limit 10 * sqrt(0.5) / 100 = 0.071.
  EXPECT_NE(r.Lines[2].find("-0.020 0.071  J  M1"), std::string::npos) << r.Lines[2];
  EXPECT_FALSE(Has(r, "  Eltérések középhibája:"));  // one value only
  // A lower-case {t} is not a placeholder: one message, then 0.05 from there on.
  j.Obs(st, "B", 0, 90, 500.1);
  const TCheckReport bad = kv::CheckDistancesReport(j.env, {st}, "10*SQRT({t}/1000)/100");
  ASSERT_EQ(j.port.shown.size(), 1u);
  EXPECT_EQ(j.opt.DistLimit, "0.05");
  EXPECT_EQ(bad.Info, "Hibahatár: 0.05 m (T: a koordinátákból számított távolság, m; soronként a Hibah oszlopban)");
  EXPECT_EQ(r.Info,
            "Hibahatár: 10·√(T/1000)/100 m (T: a koordinátákból számított távolság, m; soronként a Hibah oszlopban)");
  EXPECT_TRUE(Has(bad, "    Hibás mérések száma:       1"));
}

// A distance the book gave without a zenith was measured horizontal: compared as it stands.
TEST(Vizsgal, DistanceWithoutZenithIsHorizontal) {
  Job h;
  h.env.Vetulet = 5;  // a local system: no reduction to a projection plane
  h.Point("A", 0, 0, 1, 0, "", 5);
  h.Point("B", 300, 400, 1, 0, "", 5);
  const int hs = h.Station("A", 0, "", "M1");
  h.Obs(hs, "B", 0, kJkvNoValue, 500.03);
  const TCheckReport hr = kv::CheckDistancesReport(h.env, {hs}, "0.05");
  ASSERT_EQ(hr.Lines.size(), 2u + 1 + 3);
  EXPECT_NE(hr.Lines[2].find("500.030   500.000   -0.030 0.050  J  M1"), std::string::npos) << hr.Lines[2];
}

TEST(Vizsgal, CollimationAndIndexErrors) {
  Job j;
  j.opt.Maxang = 1;
  int st = j.Station("S", 0, "", "M");
  auto faces = [&](double l1, double l2, double z1, double z2, uint8_t apt = 1) {
    kv::TJkvMp& m = j.Obs(st, "P", l1, z1, 0, apt);
    m.L1 = l1;
    m.L2 = l2;
    m.Z1 = z1;
    m.Z2 = z2;
  };
  faces(10, 190, 90, 270);
  faces(10, Dms(190, 0, 20), 90, Dms(270, 0, 20));
  faces(350, Dms(170, 0, 10), 90, Dms(270, 0, 60));
  faces(10, kJkvNoValue, 90, kJkvNoValue);  // one face: not listed
  faces(10, 250, 90, 300, 0);               // a detail point: never listed
  const TCheckReport c = kv::CheckCollimationReport(j.env, {st}, 10);
  EXPECT_TRUE(Has(c, "        0.0  J"));
  EXPECT_TRUE(Has(c, "       10.0  J"));  // equal to the maximum: good
  EXPECT_TRUE(Has(c, "        5.0  J"));
  EXPECT_TRUE(Has(c, "    Hibás irányok száma:       0"));
  EXPECT_TRUE(Has(c, "Megfelelő irányok száma:       3"));
  const TCheckReport x = kv::CheckIndexErrorReport(j.env, {st}, 20);
  EXPECT_TRUE(Has(x, "      -10.0  J"));
  EXPECT_TRUE(Has(x, "      -30.0  H"));
  EXPECT_TRUE(Has(x, " Indexhiba középértéke: -13.3 szórása: 15.3"));
}

TEST(Vizsgal, RepeatedDetailPointsAndOrphans) {
  Job j;
  const int a = j.Station("A", 0, "", "M1"), b = j.Station("B", 0, "", "M2"), c = j.Station("C", 0, "", "M3");
  j.Obs(a, "500", 0, 90, 10, 0);
  j.Obs(b, "500", 0, 90, 10, 0);
  j.Obs(c, "500", 0, 90, 10, 0);
  j.Obs(-1, "600", 0, 90, 10, 0);  // an orphan
  j.Obs(b, "600", 0, 90, 10, 0);
  TCheckReport r = kv::CheckRepeatedDetailReport(j.env, {a, b, c});
  EXPECT_TRUE(Has(r, "Többször előforduló pontszámok:       2"));
  // Each chosen occurrence that has later ones: its station, then theirs in record order.
  // Number and code each in a field of 16 characters.
  auto field = [](std::string t) { return t + std::string(16 - t.size(), ' '); };
  auto station = [&](const char* psz, const char* mjk) { return "  Álláspont: " + field(psz) + field("") + mjk; };
  const std::string head = "Részletpont: " + field("500") + field("");
  const std::vector<std::string> groups = {head, station("A", "M1"), station("B", "M2"), station("C", "M3"),
                                           head, station("B", "M2"), station("C", "M3")};
  auto at = std::find(r.Lines.begin(), r.Lines.end(), head);
  ASSERT_NE(at, r.Lines.end());
  ASSERT_GE(static_cast<size_t>(r.Lines.end() - at), groups.size());
  EXPECT_EQ(std::vector<std::string>(at, at + static_cast<ptrdiff_t>(groups.size())), groups);
  // Unchosen first occurrence: reported from the next chosen one only.
  r = kv::CheckRepeatedDetailReport(j.env, {b, c});
  EXPECT_TRUE(Has(r, "Többször előforduló pontszámok:       1"));
  r = kv::CheckRepeatedDetailReport(j.env, {c});
  EXPECT_EQ(r.Message, "Nincs többször előforduló részletpont");
  // The orphan prints empty station fields.
  const TCheckReport s = kv::CheckSightedCoordsReport(j.env, {}, 0);
  EXPECT_TRUE(Has(s, std::string(30, ' ') + "600"));
}

TEST(Vizsgal, ConsistencyAndUnmeasuredPoints) {
  Job j;
  j.Station("A");
  j.Station("B");
  j.jkv.Ap[2].Id = 7;
  j.Obs(1, "x", 0);  // a record of an old file: a lower-case number
  j.Obs(3, " ", 0);
  const TCheckReport r = kv::CheckJkvConsistencyReport(j.env);
  EXPECT_TRUE(Has(r, "ÁP ID hiba: MP: 2, Psz:  , ApID: 3"));
  EXPECT_TRUE(Has(r, "MP Psz hiba: MP: 2, Psz:"));
  EXPECT_TRUE(Has(r, "ÁP IDX hiba: AP: 2, ID: 7"));
  j.Point("A", 1, 1);
  j.Point("X", 2, 2);  // against "x" in the record: a case difference is not measured
  j.Point("Q", 3, 3, 1, 0, "", 9);
  const TCheckReport u = kv::CheckUnmeasuredReport(j.env, 1);
  EXPECT_TRUE(Has(u, "X  "));
  EXPECT_TRUE(Has(u, "   ?"));  // an unknown projection index
  EXPECT_FALSE(Has(u, "A        "));
}

TEST(Vizsgal, CoordinateIdentityWithinTheLimit) {
  Job j;
  j.Point("P1", 100, 100);
  j.Point("Q1", 100.05, 100);
  j.Point("P2", 200, 200);
  j.Point("Q2", 200.0501, 200);
  auto res = kv::CoordIdentityReport(j.env, {"P1", "P2"}, {"Q1", "Q2"}, "0.05");
  ASSERT_TRUE(res.Error.empty());
  EXPECT_TRUE(Has(res.Report, "200.000 Hiba: nincs pont a hibahatáron belül"));
  EXPECT_TRUE(Has(res.Report, "Q1" + std::string(14, ' ') + "100.050" + std::string(5, ' ') + "100.000  0.050  0.050"));
  EXPECT_TRUE(Has(res.Report, "Hibás tételek száma: 1 db  50.0 %"));
  EXPECT_FALSE(Has(res.Report, "Középhiba"));
  EXPECT_EQ(kv::CoordIdentityReport(j.env, {"P1"}, {}, "0.05").Error, "Nincs mivel összehasonlítani a vizsgálandó pontokat!");
  EXPECT_EQ(kv::CoordIdentityReport(j.env, {}, {"Q1"}, "0.05").Error, "Nincs mit összehasonlítani");
  EXPECT_EQ(kv::CoordIdentityReport(j.env, {"P1"}, {"Q1"}, "").Error, "Nem adott meg hibahatárt!");
  EXPECT_EQ(kv::CoordIdentityReport(j.env, {"P1"}, {"Q1"}, "abc").Error, "Érvénytelen hibahatár!");
}

// The pair is the first point of the compared list within the limit, not the nearest, wherever
// the two lie; points far out or without a position are compared like any other.
TEST(Vizsgal, CoordinateIdentityTakesTheFirstOfTheListWithinTheLimit) {
  Job j;
  j.Point("P", 100.02, 100.02);
  j.Point("NEAR", 100.021, 100.021);
  j.Point("FAR", 99.99, 99.99);  // 0.042 m away, in another cell each way
  j.Point("OUT", 100.2, 100.2);
  j.Point("H", 3e16, -3e16);
  j.Point("H2", 3e16, -3e16);
  j.Point("N", std::nan(""), 5);
  j.Point("N2", std::nan(""), 5);
  auto pairOf = [&](const std::vector<std::string>& check, const std::vector<std::string>& all) {
    const auto res = kv::CoordIdentityReport(j.env, check, all, "0.05");
    EXPECT_TRUE(res.Error.empty());
    return res.Report.Lines.size() > 2 ? res.Report.Lines[2].substr(0, 10) : std::string();
  };
  EXPECT_EQ(pairOf({"P"}, {"OUT", "FAR", "NEAR"}), "FAR       ");
  EXPECT_EQ(pairOf({"P"}, {"NEAR", "FAR"}), "NEAR      ");
  EXPECT_EQ(pairOf({"P"}, {"NEAR", "NEAR"}), "NEAR      ");
  EXPECT_EQ(pairOf({"H"}, {"P", "H2"}), "H2        ");
  EXPECT_EQ(pairOf({"P"}, {"H", "N", "FAR"}), "FAR       ");
  const auto none = kv::CoordIdentityReport(j.env, {"N", "OUT", "GONE"}, {"N2", "P", "H"}, "0.05");
  EXPECT_TRUE(Has(none.Report, "Hibás tételek száma: 2 db  66.7 %"));
}

// Whatever the layout, each point is paired as a plain scan pairs it: with the first number of
// the compared list whose first record lies within the limit. Clusters on a centimetre lattice
// put many points in a cell and some just on the limit; numbers repeat in both lists and in the
// coordinate list, some are in no list. Far clusters stretch the area until cells are hundreds
// of metres wide; few points are checked against many, and many against few.
TEST(Vizsgal, CoordinateIdentityPairsAsAPlainScanDoes) {
  for (const double far : {0.0, 4e11}) {
    Job j;
    std::mt19937 rng(11);
    std::map<std::string, std::pair<double, double>> first;
    std::vector<std::string> numbers;
    for (int i = 0; i < 1500; ++i) {
      const int cluster = static_cast<int>(rng() % 40);
      const double off = cluster >= 32 ? far : 0;
      const double y = off + 1000 + (cluster % 8) * 7.3 + (rng() % 9) * 0.01;
      const double x = off + 2000 + (cluster / 8) * 5.1 + (rng() % 9) * 0.01;
      const std::string psz = "P" + std::to_string(i % 1400);
      j.Point(psz, y, x);
      first.emplace(psz, std::pair{y, x});
      numbers.push_back(psz);
    }
    auto pick = [&](size_t n) {
      std::vector<std::string> v;
      for (size_t k = 0; k < n; ++k) v.push_back(numbers[rng() % numbers.size()]);
      v.push_back("NONE");
      return v;
    };
    const std::vector<std::string> few = pick(60), many = pick(1500);
    for (const auto& [check, all] : {std::pair{few, many}, std::pair{many, few}})
      for (const double limit : {0.05, 0.013}) {
        std::vector<std::pair<std::string, std::string>> want, got;
        for (const std::string& c : check) {
          if (!first.count(c)) continue;
          const auto [cy, cx] = first[c];
          std::string pair;
          for (const std::string& a : all)
            if (first.count(a) && std::hypot(first[a].first - cy, first[a].second - cx) <= limit) {
              pair = a;
              break;
            }
          want.emplace_back(c, pair);
        }
        const auto res = kv::CoordIdentityReport(j.env, check, all, limit == 0.05 ? "0.05" : "0.013");
        const std::vector<std::string>& l = res.Report.Lines;
        auto name = [](const std::string& line) { return line.substr(0, line.find(' ')); };
        for (size_t i = 1; i + 1 < l.size() && !l[i].empty();) {
          const bool miss = l[i].find("Hiba:") != std::string::npos;
          got.emplace_back(name(l[i]), miss ? std::string() : name(l[i + 1]));
          i += miss ? 2 : 3;
        }
        EXPECT_EQ(got, want) << "far " << far << ", " << check.size() << " against " << all.size() << ", limit " << limit;
      }
  }
}

}  // namespace

namespace {

TEST(Vizsgal, DistanceRoundsThroughTheReportAndJudgesTheListsKind) {
  Job j;
  j.env.Vetulet = 5;
  j.Point("A", 0, 0, 1, 0, "", 5);
  j.Point("B", 0, 123.4566, 1, 0, "", 5);
  int st = j.Station("A", 0, "", "M1");
  j.Obs(st, "B", 0, 90, 123.4564, 0);  // a detail observation of a stored base point: compared
  const TCheckReport r = kv::CheckDistancesReport(j.env, {st}, "0.03");
  ASSERT_EQ(r.Lines.size(), 6u);
  EXPECT_EQ(r.Lines[2], "A             B               123.456   123.457    0.001 0.030  J  M1");
  EXPECT_EQ(j.opt.DistLimit, "0.03");
  EXPECT_TRUE(j.port.shown.empty());
}

TEST(Vizsgal, ExcludedDirectionIsListedWithItsDeviationFromTheOthers) {
  Job j;
  j.opt.SulyTav = false;
  j.Point("S", 0, 0);
  j.Point("N", 0, 100);
  j.Point("E", 100, 0);
  int st = j.Station("S", 0, "", "M");
  j.Obs(st, "N", 0, 90, 100);
  j.Obs(st, "E", 30, 90, 100).Suly = -99998;  // 60 degrees off: 300 reads as -60
  const TCheckReport r = kv::CheckOrientationReport(j.env, {st}, "20/sqrt({t})");
  // tan(-60) * 100 m = -173.205 m at the target.
  EXPECT_TRUE(Has(r, "E                        30-00-00    kizárt   60-00-00 -216000\" [-17321]")) << r.Lines.size();
  EXPECT_TRUE(Has(r, "N                         0-00-00         1    0-00-00      0\" [   0]"));
  EXPECT_TRUE(Has(r, "Zk= 0-00-00"));
  EXPECT_TRUE(Has(r, "        Megfelelő tájékozó irányok száma:       1"));
  EXPECT_FALSE(Has(r, "középhibája"));
}

TEST(Vizsgal, CountLengthAndIrregularDetailChecks) {
  Job j;
  j.Point("S", 0, 0);
  j.Point("F", 0, 50);
  int st = j.Station("S", 0, "AP", "M");
  j.Obs(st, "X1", 0, 90, 0);        // no coordinates: still counted, no length
  j.Obs(st, "F", 0, 90, 0);         // length from the coordinates: 50
  j.Obs(st, "X2", 0, 90, 20000);    // measured: too long
  j.Obs(st, "X3", 0, 90, 0, 2);     // not Apt = 1: not counted, but orienting for the length
  j.Obs(st, "X4", 0, 90, 300).Suly = -99998;
  const TCheckReport n = kv::CheckOrientationCountReport(j.env, {st}, 4);
  EXPECT_EQ(n.Lines[2], "S          AP                   3          4           M");
  EXPECT_EQ(n.Info, "Egy álláspontról mért tájékozó irányok száma < 4");
  const TCheckReport len = kv::CheckOrientationLengthReport(j.env, {st}, 10000, 100);
  EXPECT_TRUE(Has(len, "S          AP         F                          50.000           M"));
  EXPECT_TRUE(Has(len, "X2                      20000.000"));
  EXPECT_TRUE(Has(len, "    Hibás tájékozó irányok száma:       2"));
  EXPECT_TRUE(Has(len, "Megfelelő tájékozó irányok száma:       0"));
  EXPECT_EQ(len.Info, "Tájékozó irányok hossza kisebb mint 100 m vagy nagyobb mint 10000 m");

  // A station without orienting directions: L = 0, so every measured detail point is irregular.
  Job k;
  k.Point("S", 0, 0);
  int s2 = k.Station("S", 0, "", "M");
  k.Obs(s2, "1", 0, 90, 5, 0);
  k.Obs(s2, "2", 0, 90, kJkvNoValue, 0);
  k.Obs(s2, "3", 0, 90, 0, 0);  // a direction without distance
  k.Obs(s2, "N", 0, 90, 0, 1);  // orienting, but no coordinates
  const TCheckReport irr = kv::CheckIrregularDetailReport(k.env, {s2}, "{t}");
  // The limit the row was judged by stands in the row: t itself with this formula.
  EXPECT_TRUE(Has(irr, "S                     1                           0.000      5.000      0.000 M"));
  EXPECT_EQ(irr.Info, "Hibahatár: t m (ahol t: legnagyobb tájékozó irány, m; soronként a Hibahatár oszlopban)");
  EXPECT_TRUE(Has(irr, "    Hibás részletmérések száma:       1"));
  EXPECT_TRUE(Has(irr, "Megfelelő részletmérések száma:       2"));
  k.Obs(k.Station("Z"), "4", 0, 90, 5, 0);
  EXPECT_TRUE(Has(kv::CheckIrregularDetailReport(k.env, {2}, "{t}"), "Az álláspontnak nincs koordinátája: Z MJK: "));
}

// A check that finds nothing says so in its list, right under its column header, instead of
// showing a header alone; one that finds something does not.
TEST(Vizsgal, EveryCheckThatFindsNothingSaysSo) {
  Job j;
  Synthetic(j);  // one station, every target known, lengths 100, 200 and 424 m, no detail point
  const struct {
    TCheckReport report;
    const char* said;
  } cases[] = {
      {kv::CheckOrientationReport(j.env, {}, "20/sqrt({t})"), "nincs vizsgálható álláspont"},
      {kv::CheckOrientationCountReport(j.env, {1}, 3), "Nincs a minimumnál kevesebb tájékozó iránnyal mért álláspont."},
      {kv::CheckOrientationLengthReport(j.env, {1}, 10000, 10), "Nincs a megadott hosszakon kívül eső tájékozó irány."},
      {kv::CheckIrregularDetailReport(j.env, {1}, "{t}"), "Nincs a hibahatáron túl mért részletpont."},
      {kv::CheckCollimationReport(j.env, {}, 30), "nincs vizsgálható álláspont"},
      {kv::CheckStationCoordsReport(j.env, {1}), "Minden kiválasztott álláspontnak van koordinátája."},
      {kv::CheckSightedCoordsReport(j.env, {1}, 1), "Minden irányzott alappontnak van koordinátája."},
      {kv::CheckSightedCoordsReport(j.env, {}, 0), "Minden irányzott részletpontnak van koordinátája."},
      {kv::CheckUnmeasuredReport(j.env, 1), "Minden alappont szerepel a mérési jegyzőkönyvben."},
      {kv::CheckUnmeasuredReport(j.env, 0), "Minden részletpont szerepel a mérési jegyzőkönyvben."},
      {kv::CheckJkvConsistencyReport(j.env), "A mérési jegyzőkönyvben nem található hiba."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report.Header);
    EXPECT_TRUE(Has(c.report, c.said));
  }
  // Below the header and its dash line, where a row would stand.
  const TCheckReport coords = kv::CheckStationCoordsReport(j.env, {1});
  ASSERT_EQ(coords.Lines.size(), 3u);
  EXPECT_EQ(coords.Lines[2], "Minden kiválasztott álláspontnak van koordinátája.");
  // A distance check with nothing to compare says that; with a row it says nothing of the kind.
  Job none;
  none.Point("S", 0, 0);
  none.Obs(none.Station("S"), "S2", 0, 90, 50);  // a target without coordinates
  EXPECT_TRUE(Has(kv::CheckDistancesReport(none.env, {1}, "0.05"), "nincs alappontra mért, összehasonlítható távolság"));
  const TCheckReport found = kv::CheckOrientationCountReport(j.env, {1}, 4);
  EXPECT_TRUE(Has(found, "Hibás álláspontok száma:       1"));
  EXPECT_FALSE(Has(found, "Nincs a minimumnál"));
  EXPECT_FALSE(Has(kv::CheckDistancesReport(j.env, {1}, "0.05"), "összehasonlítható"));
}

TEST(Vizsgal, NoCheckChangesTheRecordOrTheList) {
  Job j;
  Synthetic(j);
  j.Obs(1, "R1", 10, 90, 30, 0);
  j.Obs(1, "R1", 10, 90, 30, 0);
  j.Obs(-1, "R2", 10, 90, 30, 0);
  j.Point("U", 5, 5);
  const kv::TJkv jkv = j.jkv;
  const kv::TKoords koord = j.koord.Items();
  const kv::TApIDList ids{1};
  kv::CheckDistancesReport(j.env, ids, "0.05");
  kv::CheckOrientationReport(j.env, ids, "20/sqrt({t})");
  kv::CheckOrientationCountReport(j.env, ids, 2);
  kv::CheckOrientationLengthReport(j.env, ids, 10000, 100);
  kv::CheckIrregularDetailReport(j.env, ids, "{t}");
  kv::CheckCollimationReport(j.env, ids, 30);
  kv::CheckIndexErrorReport(j.env, ids, 30);
  kv::CheckStationCoordsReport(j.env, ids);
  kv::CheckSightedCoordsReport(j.env, ids, 1);
  kv::CheckSightedCoordsReport(j.env, {}, 0);
  kv::CheckUnmeasuredReport(j.env, 1);
  kv::CheckUnmeasuredReport(j.env, 0);
  kv::CheckRepeatedDetailReport(j.env, ids);
  kv::CheckJkvConsistencyReport(j.env);
  kv::CoordIdentityReport(j.env, {"T1"}, {"T2", "U"}, "0.05");
  EXPECT_TRUE(kv::JkvEqual(j.jkv, jkv));
  EXPECT_EQ(j.koord.Items(), koord);
}

}  // namespace

// A record and list holding values no number holds (as a damaged file would have brought them
// before they were refused where they enter): no check prints "nan" or "inf" and none counts such
// an observation or point as good or faulty.
TEST(Vizsgal, ValuesWithoutANumberAreLeftOutOfEveryCheck) {
  const double nan = std::nan(""), inf = HUGE_VAL;
  Job j;
  j.opt.DistLimit = "0.05";
  Synthetic(j);
  j.Point("T4", inf, 10);
  j.Obs(1, "T1", Dms(80, 0, 0), 90, inf);  // a distance
  kv::TJkvMp& faces = j.Obs(1, "T2", Dms(349, 59, 50), 90);  // faces, one of them no number
  faces.L1 = Dms(349, 59, 50);
  faces.L2 = nan;
  faces.Z1 = 90;
  faces.Z2 = -inf;
  j.Obs(1, "T4", 100, 90, 50);   // a target whose position holds no number
  j.Obs(1, "R1", nan, 90, 12, 0);  // a detail point without a direction
  const std::vector<TCheckReport> reports{
      kv::CheckDistancesReport(j.env, {1}, "0.05"),
      kv::CheckOrientationReport(j.env, {1}, "20/sqrt({t})"),
      kv::CheckOrientationCountReport(j.env, {1}, 2),
      kv::CheckOrientationLengthReport(j.env, {1}, 1000, 10),
      kv::CheckIrregularDetailReport(j.env, {1}, "20/sqrt({t})"),
      kv::CheckCollimationReport(j.env, {1}, 10),
      kv::CheckIndexErrorReport(j.env, {1}, 20),
      kv::CheckStationCoordsReport(j.env, {1}),
      kv::CheckSightedCoordsReport(j.env, {1}, 1),
      kv::CheckSightedCoordsReport(j.env, {1}, 0),
      kv::CheckUnmeasuredReport(j.env, 1),
      kv::CheckRepeatedDetailReport(j.env, {1}),
      kv::CheckJkvConsistencyReport(j.env),
  };
  for (const TCheckReport& r : reports)
    for (const std::string& line : r.Lines) {
      std::string lower = line;
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
      EXPECT_EQ(lower.find("nan"), std::string::npos) << r.Header << ": " << line;
      EXPECT_EQ(lower.find("inf"), std::string::npos) << r.Header << ": " << line;
    }
  // The orientation is that of the three finite directions, as without the others.
  EXPECT_TRUE(Has(reports[1], "Zk= 9-59-51"));
  EXPECT_TRUE(Has(reports[1], "        Megfelelő tájékozó irányok száma:       3"));
  // The faces of T2 hold no number: no direction is judged.
  EXPECT_TRUE(Has(reports[5], "Megfelelő irányok száma:       0"));
  EXPECT_TRUE(Has(reports[5], "    Hibás irányok száma:       0"));
}
