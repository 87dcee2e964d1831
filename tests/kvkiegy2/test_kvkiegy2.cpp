// The adjustment engine on synthetic networks: observations computed from known coordinates must
// give those coordinates back with every method; with seeded noise the result must equal a
// normal-equation solution written here; the gkf files must round-trip.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <Eigen/Dense>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include "gkf_run.h"
#include "kvkiegy2/kvkiegy2.h"
#include "kvmx/kvmx_main.h"

namespace kv {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Radians in one degree: multiply to go to radians, divide to come back to degrees.
constexpr double kRho = kPi / 180;

// Metres, with x to the north and y to the east. The bearings below are atan2(dy, dx), which turns
// from x towards y, so they run clockwise from north.
struct XYZ {
  double x, y, z;
};

// A network whose observations come from the true coordinates; noise optional.
struct Synth {
  // The observation helpers compute from these coordinates and not from the points in the network,
  // which may carry none or shifted ones. They look ids up with operator[], which would quietly
  // create a point at the origin for an unknown id, so a point has to be added before anything
  // sights it.
  std::map<std::string, XYZ> truth;
  TGkf net;
  // A fixed seed makes the noise the same on each run. The draws follow the order of the calls, so
  // adding or moving one noisy observation changes the values of those after it.
  std::mt19937 rng{12345};
  double noiseDist = 0, noiseDir = 0;  // m, degrees
  std::map<int32_t, double> ori;       // orientation of each set, degrees

  Synth() { clearnetwork(net); }
  // A deviation of zero returns before touching the generator, so an exact kind of observation
  // does not shift the noise of the others. The distribution is built anew for each draw and
  // carries nothing over from one call to the next.
  double Noise(double s) {
    if (s == 0) return 0;
    std::normal_distribution<double> n(0, s);
    return n(rng);
  }
  // Records the true position under the id whether or not the network is told it. With known false
  // the point goes in without coordinates, and the engine has to place it from the observations. A
  // known point is flagged as having both plane position and height, even where the network uses
  // one of them.
  void Point(const std::string& id, double x, double y, double z, const std::string& fix, const std::string& adj,
             bool known = true) {
    truth[id] = {x, y, z};
    TGkfPoint p;
    p.id = id;
    p.fix = fix;
    p.adj = adj;
    p.HasXY = p.HasZ = known;
    if (known) {
      p.x = x;
      p.y = y;
      p.z = z;
    } else {
      p.x = 12345;  // what the previous point left: must not matter
      p.y = -999;
    }
    addpoint(net, p);
  }
  // Stations are numbered from 1 in the order they are added. StId here and the orientation
  // unknowns in Solve index by number minus one, so the numbers must stay without gaps. The
  // orientations are 37, 74, 111 degrees and so on, different at each station, so that a mix-up of
  // sets cannot cancel out.
  int32_t Station(const std::string& id, double ih = 0) {
    const int32_t n = static_cast<int32_t>(net.stations.size()) + 1;
    addstation(net, {n, id, ih});
    ori[n] = 37.0 * n;  // an arbitrary zero of the circle
    return n;
  }
  const std::string& StId(int32_t st) { return net.stations[static_cast<size_t>(st - 1)].id; }
  // The reading is the true bearing less the station's orientation, plus noise, brought into 0 to
  // 360. A bearing of 10 at station 2, whose orientation is 74, gives -64 and is stored as 296.
  // Adding 720 before fmod keeps the argument positive for up to 14 stations, since the bearing
  // can be as low as -180 and the orientation grows by 37 a station.
  void Dir(int32_t st, const std::string& to) {
    const XYZ a = truth[StId(st)], b = truth[to];
    double t = std::atan2(b.y - a.y, b.x - a.x) / kRho - ori[st] + Noise(noiseDir);
    t = std::fmod(t + 720, 360);
    adddirection(net, {to, t, st});
  }
  // A horizontal distance: the heights of the two points take no part, unlike in Slope.
  void Dist(int32_t st, const std::string& to) {
    const XYZ a = truth[StId(st)], b = truth[to];
    adddistance(net, {to, std::hypot(b.x - a.x, b.y - a.y) + Noise(noiseDist), st});
  }
  // Adds a slope distance and a zenith angle for the same ray, both without noise. The height
  // difference runs from the instrument to the target, so ih is taken off and th added. From A to
  // P in ThreeD the plane distance is 219.317 and dz is 220.123 + 1.8 - 210.5 - 1.52 = 9.903,
  // which gives a zenith angle of about 87.41 degrees. Because atan2 takes the plane distance
  // first, 90 is level and less than 90 looks up.
  void Slope(int32_t st, const std::string& to, double th) {
    const XYZ a = truth[StId(st)], b = truth[to];
    const double ih = net.stations[static_cast<size_t>(st - 1)].ih;
    const double d = std::hypot(b.x - a.x, b.y - a.y), dz = b.z + th - a.z - ih;
    addsdistance(net, {to, std::hypot(d, dz), th, st});
    addzangle(net, {to, std::atan2(d, dz) / kRho, th, st});
  }
  // The difference is exact and carries no deviation of its own (the closing 0), so its length is
  // what is given to weigh it by. RefusalsNameTheCause relies on that when it sets a length to
  // zero.
  void Hdiff(const std::string& f, const std::string& t, double km) {
    addhdiff(net, {f, t, truth[t].z - truth[f].z, km, 0});
  }
  void DirDist(int32_t st, const std::string& to) {
    Dir(st, to);
    Dist(st, to);
  }
};

using synth::Outcome;

Outcome Adjust(const TGkf& net, int alg) { return synth::Adjust(net, alg); }

const tpoint* Find(const Outcome& run, const std::string& id) { return run.Find(id); }

// --- networks ---------------------------------------------------------------------------------

Synth Levelling() {
  Synth s;
  s.Point("A", 0, 0, 100, "z", "");
  s.Point("B", 0, 0, 101.234, "", "z", false);
  s.Point("C", 0, 0, 99.876, "", "z", false);
  s.Point("D", 0, 0, 102.5, "", "z", false);
  // Five differences for three unknown heights: the loop A-B-C-D closes and A-C cuts across it,
  // which leaves two redundant observations to show a wrong sign or a wrong sum.
  s.Hdiff("A", "B", 0.4);
  s.Hdiff("B", "C", 0.7);
  s.Hdiff("C", "D", 0.3);
  s.Hdiff("D", "A", 0.5);
  s.Hdiff("A", "C", 0.9);
  return s;
}

// P is sighted from three fixed stations and is not a station itself. The nine directions face two
// coordinates and three orientations, so four are redundant. The sights between the fixed points
// are what fix the orientations.
Synth Intersection() {
  Synth s;
  s.Point("A", 1000, 1000, 0, "xy", "");
  s.Point("B", 1100, 1400, 0, "xy", "");
  s.Point("C", 700, 1350, 0, "xy", "");
  s.Point("P", 1300, 1250, 0, "", "xy", false);
  for (const char* st : {"A", "B", "C"}) {
    const int32_t n = s.Station(st);
    for (const char* t : {"A", "B", "C", "P"})
      if (std::string(t) != st) s.Dir(n, t);
  }
  return s;
}

// The reverse of the intersection: the one station stands on the unknown point. Four directions
// meet x, y and one orientation, so a single redundant observation is left and the misclosure has
// just one way to show.
Synth Resection() {
  Synth s;
  s.Point("A", 5000, 5000, 0, "xy", "");
  s.Point("B", 5400, 5900, 0, "xy", "");
  s.Point("C", 4600, 6100, 0, "xy", "");
  s.Point("D", 4300, 5200, 0, "xy", "");
  s.Point("P", 4950, 5600, 0, "", "xy", false);
  const int32_t n = s.Station("P");
  for (const char* t : {"A", "B", "C", "D"}) s.Dir(n, t);
  return s;
}

// K1 and K2 are sighted for orientation alone, while A and B are the fixed ends of the line. Ten
// directions and eight distances stand against three points and five orientations, 11 unknowns,
// which leaves seven redundant.
Synth Traverse() {
  Synth s;
  s.Point("K1", 2000, 2000, 0, "xy", "");
  s.Point("A", 2100, 2050, 0, "xy", "");
  s.Point("1", 2180, 2160, 0, "", "xy", false);
  s.Point("2", 2230, 2300, 0, "", "xy", false);
  s.Point("3", 2200, 2420, 0, "", "xy", false);
  s.Point("B", 2250, 2540, 0, "xy", "");
  s.Point("K2", 2400, 2600, 0, "xy", "");
  const std::vector<std::string> line = {"A", "1", "2", "3", "B"};
  for (size_t i = 0; i < line.size(); ++i) {
    const int32_t n = s.Station(line[i]);
    const std::string back = i == 0 ? "K1" : line[i - 1];
    const std::string fore = i + 1 == line.size() ? "K2" : line[i + 1];
    s.Dir(n, back);
    s.Dir(n, fore);
    // The two conditions leave out the distances to K1 and K2. Each leg between neighbours in the
    // line is measured twice, once from either end.
    if (i > 0) s.Dist(n, back);
    if (i + 1 < line.size()) s.Dist(n, fore);
  }
  return s;
}

// C is fixed in the plane with no usable height (its 0 is a filler), so it is sighted by direction
// only; a slope distance to it would pull the heights of the new points. The instrument and target
// heights differ from ray to ray, so a swapped sign or a forgotten height shows in the z of P and
// Q.
Synth ThreeD() {
  Synth s;
  s.Point("A", 100, 100, 210.5, "xyz", "");
  s.Point("B", 400, 150, 205.2, "xyz", "");
  s.Point("C", 250, 420, 0, "xy", "");
  s.Point("P", 260, 250, 220.123, "", "xyz", false);
  s.Point("Q", 480, 380, 198.4, "", "xyz", false);
  const int32_t a = s.Station("A", 1.52);
  s.Dir(a, "B");
  s.Dir(a, "C");
  s.Dir(a, "P");
  s.Slope(a, "P", 1.8);
  const int32_t b = s.Station("B", 1.61);
  s.Dir(b, "A");
  s.Dir(b, "P");
  s.Dir(b, "Q");
  s.Slope(b, "P", 2.0);
  s.Slope(b, "Q", 1.5);
  const int32_t p = s.Station("P", 1.45);
  s.Dir(p, "A");
  s.Dir(p, "Q");
  s.Dir(p, "C");
  s.Slope(p, "Q", 1.3);
  s.Slope(p, "A", 1.7);
  return s;
}

// Five constrained points with their true coordinates and one new point: a free network.
Synth Free(bool noise) {
  Synth s;
  if (noise) {
    s.noiseDist = 0.004;
    s.noiseDir = 8.0 / 3600;
  }
  // The upper-case "XY" in adj marks the points that hold the datum together. They are unknowns
  // like N, and no point is fixed, so without them the network could shift and turn freely. N, in
  // lower case, takes no part in holding it.
  s.Point("F1", 0, 0, 0, "", "XY");
  s.Point("F2", 300, 40, 0, "", "XY");
  s.Point("F3", 320, 380, 0, "", "XY");
  s.Point("F4", -20, 350, 0, "", "XY");
  s.Point("F5", 150, 500, 0, "", "XY");
  s.Point("N", 160, 190, 0, "", "xy", false);
  const std::vector<std::string> all = {"F1", "F2", "F3", "F4", "F5", "N"};
  // Four stations sight the five other points with a direction and a distance each: 40
  // observations. Against them stand 12 coordinates and 4 orientations, of which two shifts and a
  // rotation cannot be determined, so the rank is 13 and 27 observations are redundant. The
  // distances set the scale.
  for (const std::string& st : {std::string("F1"), std::string("F3"), std::string("N"), std::string("F5")}) {
    const int32_t n = s.Station(st);
    for (const std::string& t : all)
      if (t != st) s.DirDist(n, t);
  }
  return s;
}

// dim says what the network determines and so what the test compares: 1 is heights alone, 2 is the
// plane alone, 3 is both.
struct Case {
  const char* name;
  Synth (*make)();
  int dim;
};

// The first parameter is an index into kCases, the second the number of the algorithm.
class Exact : public ::testing::TestWithParam<std::tuple<int, int>> {};

// The index range in the instantiation below is written as a literal, so a network added here is
// not run until Range(0, 6) grows with it.
const Case kCases[] = {
    {"levelling", Levelling, 1},      {"intersection", Intersection, 2}, {"resection", Resection, 2},
    {"traverse", Traverse, 2},        {"3D", ThreeD, 3},                 {"free", [] { return Free(false); }, 2},
};

// The networks carry no noise, so the adjusted points must fall back on the truth whatever the
// algorithm. Points with an empty adj are fixed and are passed over.
TEST_P(Exact, GivesTheKnownCoordinates) {
  const Case& k = kCases[std::get<0>(GetParam())];
  const int alg = std::get<1>(GetParam());
  Synth s = k.make();
  const Outcome run = Adjust(s.net, alg);
  ASSERT_TRUE(run.ok) << k.name << ": " << run.r.Error;
  int checked = 0;
  for (const TGkfPoint& p : s.net.points) {
    if (p.adj.empty()) continue;
    const tpoint* q = Find(run, p.id);
    ASSERT_NE(q, nullptr) << p.id;
    const XYZ t = s.truth[p.id];
    // Written as exclusions so that dim 3 passes through both blocks. A levelling network is not
    // checked in x and y, and a plane one is not checked in z.
    if (k.dim != 1) {
      EXPECT_NEAR(q->x, t.x, 1e-6) << k.name << " " << p.id;
      EXPECT_NEAR(q->y, t.y, 1e-6) << k.name << " " << p.id;
    }
    if (k.dim != 2) {
      EXPECT_NEAR(q->z, t.z, 1e-6) << k.name << " " << p.id;
    }
    ++checked;
  }
  // Without this a network with no adjusted point would pass having compared nothing. The m0 check
  // that follows needs redundancy, because m0 is a quotient by the degrees of freedom.
  EXPECT_GT(checked, 0);
  if (run.r.dof > 0) {
    EXPECT_LT(run.r.m0, 1e-3) << k.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Networks, Exact, ::testing::Combine(::testing::Range(0, 6), ::testing::Range(0, 4)));

TEST(Engine, PointWithoutObservationsIsLeftOutAndNamed) {
  Synth s = Intersection();
  // Added after the sights were made, so nothing refers to it. The run has to succeed without it,
  // list it among the omitted points and name it in the report.
  s.Point("LONELY", 0, 0, 0, "", "xy", false);
  const Outcome run = Adjust(s.net, 3);
  ASSERT_TRUE(run.ok) << run.r.Error;
  EXPECT_EQ(Find(run, "LONELY"), nullptr);
  ASSERT_EQ(run.r.omitted.size(), 1u);
  std::vector<std::string> lines;
  getreport(run.r, run.c, run.o, {"T", 2, true, true, true, true, true}, s.net, lines);
  bool named = false;
  for (const std::string& l : lines) {
    named = named || l.find("LONELY") != std::string::npos;
    size_t chars = 0;
    // Counts characters and not bytes: the continuation bytes of UTF-8 have 10 as their top bits
    // and are skipped. "Á" takes two bytes and counts as one, so Hungarian text is held to the
    // same 80 columns as plain ASCII.
    for (unsigned char ch : l) chars += (ch & 0xC0) != 0x80;
    EXPECT_LE(chars, 80u) << l;
  }
  EXPECT_TRUE(named);
}

// The text of a report line that ends at character column `end` with a blank before it.
std::string EndingAt(const std::string& line, size_t end, size_t len) {
  std::vector<size_t> at;  // byte offset of each character, and of the end
  for (size_t i = 0; i < line.size(); ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) at.push_back(i);
  at.push_back(line.size());
  // For n characters the list holds n + 1 offsets, so a column end up to n can be looked up. A
  // text as long as its end column is turned down because no room is left for the blank before it.
  // In "P2  0.5", end 7 and length 3 find the blank at index 3 and return "0.5". A failure returns
  // a message, which the comparison then prints.
  if (end + 1 > at.size() || len >= end || line[at[end - len - 1]] != ' ') return "(no column ending at " + std::to_string(end) + ")";
  return line.substr(at[end - len], at[end] - at[end - len]);
}

// Mean errors of metres beside a 20-character number: each column widens to its longest value
// and a blank, the headers stay right-aligned over their numbers, and no row is cut. The values
// of the network's figures stand in one column, three blanks after the longest label at least
// (text taken out of a PDF reads two blanks as one).
TEST(Report, ColumnsTakeTheirLongestValueUnderTheirHeaders) {
  // The result is filled in by hand and nothing is adjusted, so the widths depend on these figures
  // alone.
  TGkfAdjustResult r;
  r.ok = true;
  r.dof = 3;
  r.sigmaApr = 1;
  r.m0 = 20.565;
  r.m0Used = 20.565;
  r.testValue = 422.919;
  tcoordinates c;
  tpoint a;
  // Twenty characters in 29 bytes. A column padded by bytes would push the numbers of this row
  // nine places out of line with the header, which the checks by character below would catch.
  a.id = "ÁRVÍZTŰRŐTÜKÖRFÚRÓGÉ";
  a.y = 650000.456, a.x = 240000.123, a.z = 100.5, a.sy = 123.4, a.sx = 1234.5, a.sz = 12345.6;
  tpoint b;
  b.id = "P2";
  b.y = 651000, b.x = 241000, b.z = 0, b.sy = 0.7, b.sx = 0.5, b.sz = 1.2;
  c.points[2] = {a, b};
  std::vector<std::string> lines;
  getreport(r, c, tobservations{}, {"T", 3, true, true, false, false, false}, TGkf{}, lines);
  // Gives the first line with that beginning, or an empty string. The last check of this test cuts
  // the label off the found line, which would throw on an empty one; the loop before it has
  // already asserted that this line exists.
  auto find = [&](const std::string& start) {
    for (const std::string& l : lines)
      if (l.starts_with(start)) return l;
    return std::string();
  };
  // Y 14, X 14 and Z 12 wide as before; mY 6, mX 7 and mZ 8 for their widest values.
  const size_t y = 34, x = 48, z = 60, my = 66, mx = 73, mz = 81;
  // The search for "P2 " includes the blank so that an id merely beginning with P2 cannot match.
  // The column ends are running sums of the widths after a 20-character id: 20 + 14 = 34, then 48,
  // 60, 66, 73 and 81.
  const std::string head = find("Pontszám"), first = find("ÁRVÍZ"), second = find("P2 ");
  const std::pair<std::string, size_t> heads[] = {{"Y", y}, {"X", x}, {"Z", z}, {"mY", my}, {"mX", mx}, {"mZ", mz}};
  for (const auto& [text, end] : heads) EXPECT_EQ(EndingAt(head, end, text.size()), text) << head;
  const std::pair<std::string, size_t> cells1[] = {{"650000.456", y}, {"240000.123", x}, {"100.500", z},
                                                   {"123.4", my},     {"1234.5", mx},     {"12345.6", mz}};
  for (const auto& [text, end] : cells1) EXPECT_EQ(EndingAt(first, end, text.size()), text) << first;
  const std::pair<std::string, size_t> cells2[] = {{"651000.000", y}, {"241000.000", x}, {"0.000", z},
                                                   {"0.7", my},       {"0.5", mx},        {"1.2", mz}};
  for (const auto& [text, end] : cells2) EXPECT_EQ(EndingAt(second, end, text.size()), text) << second;

  for (const char* label : {"  Adott pontok:", "  Előzetes középhiba (m0):", "  Utólagos középhiba (m0'):",
                            "  m0'/m0 négyzete:", "  Fölös mérések:"}) {
    const std::string l = find(label);
    ASSERT_FALSE(l.empty()) << label;
    const std::string rest = l.substr(std::string(label).size());
    // The position of the first figure after the label, which is the number of blanks between
    // them. The longest label here, "  Utólagos középhiba (m0'):", has 27 characters, and the
    // three blanks after it put the value at column 30, the column the others must share.
    const size_t value = rest.find_first_not_of(' ');
    ASSERT_NE(value, std::string::npos) << l;
    EXPECT_GE(value, 3u) << l;
    size_t chars = 0;  // the value's column
    for (size_t i = 0; i < std::string(label).size() + value; ++i) chars += (static_cast<unsigned char>(l[i]) & 0xC0) != 0x80;
    EXPECT_EQ(chars, 30u) << l;
  }
  EXPECT_EQ(find("  Utólagos középhiba (m0'):").substr(std::string("  Utólagos középhiba (m0'):").size()), "   20.565");
}

TEST(Engine, RepeatedPointIsOnePointWithTheLaterValues) {
  Synth s = Intersection();
  TGkfPoint p;
  p.id = "A";
  p.x = 1;  // first values, replaced below
  p.fix = "xy";
  // Inserted at the front, so the network holds A twice and the true coordinates come second. If
  // the first entry won, P would be computed from a station near the origin and miss 1300. The
  // count of fixed points has to be 3, not 4.
  s.net.points.insert(s.net.points.begin(), p);
  const Outcome run = Adjust(s.net, 0);
  ASSERT_TRUE(run.ok) << run.r.Error;
  EXPECT_NEAR(Find(run, "P")->x, 1300, 1e-6);
  EXPECT_EQ(run.r.fixedPoints, 3);
}

TEST(Engine, RefusalsNameTheCause) {
  {
    Synth s = Levelling();
    // Index 2 is the difference C - D, the pair the message has to name. A refusal must also leave
    // the list of adjusted points empty, so that a caller cannot pick up half a result.
    s.net.hdiffs[2].length = 0;
    const Outcome run = Adjust(s.net, 0);
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.r.Error.find("C - D"), std::string::npos) << run.r.Error;
    EXPECT_TRUE(run.c.points[2].empty());
  }
  {
    Synth s = Intersection();
    s.Point("Q", 900, 900, 0, "", "xy", false);
    // Station 1 is A. The single ray adds one observation for two more unknowns, so Q can lie
    // anywhere along it.
    s.Dir(1, "Q");  // one direction cannot place it
    const Outcome run = Adjust(s.net, 0);
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.r.Error.find("A(z) Q pont"), std::string::npos) << run.r.Error;
    EXPECT_NE(run.r.Error.find("túl kevés mérés"), std::string::npos) << run.r.Error;
  }
  {
    Synth s = Intersection();
    // A confidence level is a probability, and 1.5 lies outside 0 to 1, so the network is refused
    // although its observations are sound.
    s.net.conf_pr = 1.5;
    EXPECT_FALSE(Adjust(s.net, 0).ok);
  }
  {
    // A free network with nothing to hold it
    Synth s = Free(false);
    // Changing the constrained points to plain new ones takes away what held the datum. The
    // observations are unchanged and still say nothing about position or rotation.
    for (TGkfPoint& p : s.net.points)
      if (p.adj == "XY") p.adj = "xy";
    const Outcome run = Adjust(s.net, 3);
    EXPECT_FALSE(run.ok);
    EXPECT_FALSE(run.r.Error.empty());
  }
}

TEST(Engine, ChiSquareQuantilesMatchTheTables) {
  // The first argument is the probability to the left of the value, the second the degrees of
  // freedom. These two are the ends of the 95% interval for 10 degrees of freedom: 2.5% lies below
  // 3.247 and 2.5% above 20.483.
  EXPECT_NEAR(ChiSquareQuantile(0.025, 10), 3.247, 1e-3);
  EXPECT_NEAR(ChiSquareQuantile(0.975, 10), 20.483, 1e-3);
  EXPECT_NEAR(ChiSquareQuantile(0.95, 1), 3.841, 1e-3);
  EXPECT_NEAR(ChiSquareQuantile(0.05, 1), 0.00393, 1e-5);
  EXPECT_NEAR(ChiSquareQuantile(0.99, 30), 50.892, 1e-3);
}

// --- against the normal equations written here --------------------------------------------------

// The 2D Gauss-Newton of directions and distances, with one orientation per set, in dense form.
// constrainedMinNorm: the datum is the minimum norm over the constrained points (pseudo-inverse).
struct Reference {
  std::map<std::string, int> ux;  // unknown index of x (y follows)
  // Starts at the truth and holds the adjusted coordinates in the end. Fixed points are in it too
  // and keep their values.
  std::map<std::string, XYZ> pos;
  // The cofactor matrix of the unknowns: two rows for each adjusted point in the order of ux, then
  // one for each station's orientation. It is not yet multiplied by the variance factor.
  Eigen::MatrixXd Q;
  double m0 = 0;
  int dof = 0;
};

// Starts from the true coordinates and true orientations, so that linearisation is near the
// solution from the first pass. It leaves the network unchanged; the Synth is not const because
// its lookups go through operator[]. Angles are worked in radians and lengths in metres, and each
// row is divided by its deviation, so the weights are in A and l and the normal matrix is plainly
// A'A.
Reference Solve(Synth& s, bool minNorm) {
  Reference ref;
  int n = 0;
  for (const TGkfPoint& p : s.net.points) {
    ref.pos[p.id] = s.truth[p.id];
    if (!p.adj.empty()) {
      ref.ux[p.id] = n;
      n += 2;
    }
  }
  // The unknowns are ordered with the coordinates first and the orientations after them, so the
  // orientation of station number k stands at n + k - 1.
  const int nOri = static_cast<int>(s.net.stations.size());
  const int N = n + nOri;
  std::vector<double> ori(static_cast<size_t>(nOri));
  for (int k = 0; k < nOri; ++k) ori[static_cast<size_t>(k)] = s.ori[k + 1] * kRho;
  // an observation's own deviation where it has one
  auto sdirOf = [&](const TGkfDirection& d) { return (d.stdev > 0 ? d.stdev : s.net.dir_stdev) / 3600 * kRho; };
  auto sdOf = [&](const TGkfDistance& d) { return (d.stdev > 0 ? d.stdev : s.net.dist_stdev) / 1000; };
  const int m = static_cast<int>(s.net.directions.size() + s.net.distances.size());
  Eigen::MatrixXd A(m, N);
  Eigen::VectorXd l(m);
  // A fixed number of passes with no test of convergence. A and Q are left from the last pass, and
  // the code after the loop uses that A for the rank.
  for (int it = 0; it < 8; ++it) {
    A.setZero();
    int i = 0;
    // Adds the two coordinate derivatives of a point to the current row i. A fixed point has no
    // unknown and is skipped, so the callers need not ask which end of a sight is fixed.
    auto put = [&](const std::string& id, double ax, double ay) {
      const auto u = ref.ux.find(id);
      if (u == ref.ux.end()) return;
      A(i, u->second) += ax;
      A(i, u->second + 1) += ay;
    };
    for (const TGkfDirection& d : s.net.directions) {
      const XYZ a = ref.pos[s.StId(d.station)], b = ref.pos[d.target];
      const double dx = b.x - a.x, dy = b.y - a.y, d2 = dx * dx + dy * dy;
      // Observed less computed, where the computed reading is the bearing less the orientation.
      // The remainder brings the difference to within half a turn: a reading of 359.999 degrees
      // against 0.001 counts as -0.002 and not as nearly a full circle, which would wreck the
      // first pass.
      double v = d.value * kRho - (std::atan2(dy, dx) - ori[static_cast<size_t>(d.station - 1)]);
      v = std::remainder(v, 2 * kPi);
      const double sdir = sdirOf(d);
      // The derivatives of atan2(dy, dx). For a target 100 m due east, dx = 0 and dy = 100, a
      // metre to the north turns the bearing by -100/10000 = -0.01 rad. Moving the station does
      // the opposite, so its row has the signs reversed. The orientation is subtracted in the
      // reading, hence the -1 below.
      put(d.target, -dy / d2 / sdir, dx / d2 / sdir);
      put(s.StId(d.station), dy / d2 / sdir, -dx / d2 / sdir);
      A(i, n + d.station - 1) = -1 / sdir;
      l(i++) = v / sdir;
    }
    for (const TGkfDistance& d : s.net.distances) {
      const XYZ a = ref.pos[s.StId(d.station)], b = ref.pos[d.target];
      const double dx = b.x - a.x, dy = b.y - a.y, dd = std::hypot(dx, dy);
      const double sd = sdOf(d);
      // The derivatives of a distance are the unit vector along the sight: the target moving away
      // lengthens it and the station moving forward shortens it.
      put(d.target, dx / dd / sd, dy / dd / sd);
      put(s.StId(d.station), -dx / dd / sd, -dy / dd / sd);
      l(i++) = (d.value - dd) / sd;
    }
    const Eigen::MatrixXd Nm = A.transpose() * A;
    Eigen::VectorXd dx;
    // With fixed points the normal matrix is regular and can be inverted directly. In a free
    // network it is singular, and the other branch has to choose one solution out of many.
    if (!minNorm) {
      ref.Q = Nm.inverse();
      dx = ref.Q * (A.transpose() * l);
    } else {
      // general solution by the pseudo-inverse, then the null-space part that makes the
      // coordinate correction of minimum norm (all points here are constrained or new; the
      // new point N takes no part)
      Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> es(Nm);
      // Eigenvalues below 1e-12 of the largest are taken as zero, and their eigenvectors are
      // gathered in G. For the network of Free these are three directions in which the points can
      // move without changing an observation. The others build the pseudo-inverse P as a sum of
      // outer products divided by the eigenvalue.
      const double tol = es.eigenvalues().maxCoeff() * 1e-12;
      Eigen::MatrixXd P = Eigen::MatrixXd::Zero(N, N), G(N, 0);
      for (int k = 0; k < N; ++k) {
        const double ev = es.eigenvalues()(k);
        if (ev > tol) {
          P += es.eigenvectors().col(k) * es.eigenvectors().col(k).transpose() / ev;
        } else {
          G.conservativeResize(N, G.cols() + 1);
          G.col(G.cols() - 1) = es.eigenvectors().col(k);
        }
      }
      // Has ones at the coordinates of the constrained points and zeros elsewhere, so the norm to
      // be minimised leaves out N and the orientations.
      Eigen::MatrixXd E = Eigen::MatrixXd::Zero(N, N);
      for (const TGkfPoint& p : s.net.points)
        if (p.adj == "XY") {
          E(ref.ux[p.id], ref.ux[p.id]) = 1;
          E(ref.ux[p.id] + 1, ref.ux[p.id] + 1) = 1;
        }
      // Takes out of a vector the null-space part that adds to its norm over the constrained
      // points. S G is zero, so two solutions that differ by a free movement are carried to the
      // same one, and G'E S is zero too, which is the condition of minimum norm. G'E G must be
      // invertible: the constrained points have to be able to hold the whole datum.
      const Eigen::MatrixXd S =
          Eigen::MatrixXd::Identity(N, N) - G * (G.transpose() * E * G).inverse() * G.transpose() * E;
      ref.Q = S * P * S.transpose();
      // the whole shift from the given values is the one of minimum norm
      Eigen::VectorXd shift = Eigen::VectorXd::Zero(N);
      for (const TGkfPoint& p : s.net.points)
        if (p.adj == "XY") {
          shift(ref.ux[p.id]) = ref.pos[p.id].x - p.x;
          shift(ref.ux[p.id] + 1) = ref.pos[p.id].y - p.y;
        }
      // The coordinates after the step lie at S(...) from the given ones, because the shift so far
      // is put in before S and subtracted after it. Minimising each step by itself would leave the
      // sum of several steps without that property. On the first pass the shift is zero, since the
      // constrained points start at their given values.
      dx = S * (shift + P * (A.transpose() * l)) - shift;
    }
    for (auto& [id, k] : ref.ux) {
      ref.pos[id].x += dx(k);
      ref.pos[id].y += dx(k + 1);
    }
    for (int k = 0; k < nOri; ++k) ori[static_cast<size_t>(k)] += dx(n + k);
  }
  // residuals at the solution
  double omega = 0;
  {
    int i = 0;
    for (const TGkfDirection& d : s.net.directions) {
      const XYZ a = ref.pos[s.StId(d.station)], b = ref.pos[d.target];
      const double v = std::remainder(
          d.value * kRho - (std::atan2(b.y - a.y, b.x - a.x) - ori[static_cast<size_t>(d.station - 1)]), 2 * kPi);
      // Squares of residuals in units of their deviations, so directions and distances can be
      // added up. They are computed from the final coordinates and not from the last linearised
      // system.
      omega += (v / sdirOf(d)) * (v / sdirOf(d));
      ++i;
    }
    for (const TGkfDistance& d : s.net.distances) {
      const XYZ a = ref.pos[s.StId(d.station)], b = ref.pos[d.target];
      const double v = d.value - std::hypot(b.x - a.x, b.y - a.y);
      omega += (v / sdOf(d)) * (v / sdOf(d));
    }
  }
  // The rank is used in place of the number of unknowns because a free network has three dependent
  // columns. In Free that is 40 - 13 = 27, where subtracting the 16 unknowns would give 24. The m0
  // that follows needs at least one redundant observation.
  Eigen::FullPivLU<Eigen::MatrixXd> lu(A.transpose() * A);
  ref.dof = m - static_cast<int>(lu.rank());
  ref.m0 = s.net.sigma_apr * std::sqrt(omega / ref.dof);
  return ref;
}

void CompareWithReference(Synth& s, bool minNorm) {
  // start the engine away from the truth: the new points are placed, the others carry their
  // given (true) values
  const Reference ref = Solve(s, minNorm);
  // The four algorithms are held to one reference, so they are compared with each other as well.
  // The reference is solved once because it does not depend on the algorithm.
  for (int alg = 0; alg < 4; ++alg) {
    const Outcome run = Adjust(s.net, alg);
    ASSERT_TRUE(run.ok) << run.r.Error;
    EXPECT_EQ(run.r.dof, ref.dof);
    EXPECT_NEAR(run.r.m0, ref.m0, 1e-6 * ref.m0) << alg;
    const double rel = ref.m0 / s.net.sigma_apr;  // sigma-act aposteriori
    for (const auto& [id, k] : ref.ux) {
      const tpoint* p = Find(run, id);
      ASSERT_NE(p, nullptr);
      EXPECT_NEAR(p->x, ref.pos.at(id).x, 1e-6) << id << " alg " << alg;
      EXPECT_NEAR(p->y, ref.pos.at(id).y, 1e-6) << id << " alg " << alg;
      const double qx = ref.Q(k, k), qy = ref.Q(k + 1, k + 1), qc = ref.Q(k, k + 1);
      EXPECT_NEAR(p->sx, 1000 * rel * std::sqrt(qx), 1e-4) << id;
      EXPECT_NEAR(p->sy, 1000 * rel * std::sqrt(qy), 1e-4) << id;
      // The eigenvalues of the point's 2 by 2 block, whose roots are the semi-axes of its error
      // ellipse. With qx = 5, qy = 2 and qc = 2, hs is 3.5 and df is 2.5, which gives 6 and 1. The
      // 1000 turns metres into the millimetres of the result.
      const double hs = (qx + qy) / 2, df = std::sqrt((qx - qy) * (qx - qy) / 4 + qc * qc);
      EXPECT_NEAR(p->ea, 1000 * rel * std::sqrt(hs + df), 1e-4) << id;
      EXPECT_NEAR(p->eb, 1000 * rel * std::sqrt(hs - df), 1e-4) << id;
    }
  }
}

// A noisy network of two new points from three fixed ones; directions and distances.
Synth Noisy() {
  Synth s;
  s.noiseDist = 0.003;
  s.noiseDir = 6.0 / 3600;
  s.Point("A", 0, 0, 0, "xy", "");
  s.Point("B", 500, 60, 0, "xy", "");
  s.Point("C", 420, 610, 0, "xy", "");
  s.Point("P", 200, 250, 0, "", "xy", false);
  s.Point("R", 300, 420, 0, "", "xy", false);
  const std::vector<std::string> all = {"A", "B", "C", "P", "R"};
  // C is not a station, so there are four stations with four targets each: 32 observations for 4
  // coordinates and 4 orientations. The order of these loops fixes the indices other tests use: 0
  // to 3 are the sights from A to B, C, P and R, and 4 to 7 those from B to A, C, P and R.
  for (const std::string& st : {std::string("A"), std::string("B"), std::string("P"), std::string("R")}) {
    const int32_t n = s.Station(st);
    for (const std::string& t : all)
      if (t != st) s.DirDist(n, t);
  }
  return s;
}

TEST(Engine, NoisyNetworkEqualsTheNormalEquations) {
  Synth s = Noisy();
  CompareWithReference(s, false);
}

TEST(Engine, NoisyFreeNetworkIsTheMinimumNormSolution) {
  Synth s = Free(true);
  CompareWithReference(s, true);
}

TEST(Engine, NoisyFreeNetworkStandardizedResidualsAndLargeTerms) {
  Synth s = Free(true);
  // The limit lies above the 4 mm noise and far below the 20 mm added to the first distance, so
  // that distance is meant to stand out.
  s.net.tol_abs = 5;  // mm
  s.net.distances[0].value += 0.02;  // a blunder of 20 mm
  const Outcome run = Adjust(s.net, 3);
  ASSERT_TRUE(run.ok) << run.r.Error;
  ASSERT_FALSE(run.o.large.empty());
  double worst = 0;
  std::string to;
  // Looks for the largest standardized residual among the distances and keeps its two ends. It
  // must belong to the falsified distance: an error in one observation spreads over its
  // neighbours, and this checks that it is still traced to its source.
  for (const tobservation& o : run.o.distances)
    if (o.stdres > worst) {
      worst = o.stdres;
      to = o.from + "-" + o.to;
    }
  EXPECT_EQ(to, s.net.stations[0].id + "-" + s.net.distances[0].target);
}

// --- files ---------------------------------------------------------------------------------------

std::string TempPath(const std::string& name) {
  // Takes the folder from KV_TEST_ROOT, or /tmp where that is unset. The names are fixed, so
  // writing a name again replaces the earlier file, and a test has to read a network back before
  // it writes the next under the same name.
  const char* root = std::getenv("KV_TEST_ROOT");
  return (std::filesystem::path(root ? root : "/tmp") / name).string();
}

TEST(GkfFile, WrittenNetworkReadsBackThroughTheRecordReader) {
  Synth s;
  // The id holds the characters XML must escape in an attribute, so a writer that forgets one
  // gives a file that cannot be read or a different name.
  s.Point("A&<\"1", 1000, 1000, 0, "xy", "");
  s.Point("B", 1100, 1000, 0, "xy", "");
  s.Point("P", 1050, 1080, 0, "", "xy", false);
  const int32_t a = s.Station("A&<\"1");
  // These readings are given outright and do not go through Dir, because the test is about how
  // particular numbers are written and not about a network that fits.
  adddirection(s.net, {"B", 0.0, a});
  adddistance(s.net, {"B", 100.0, a});
  adddirection(s.net, {"P", 359.9999999999, a});  // just below 400 gon: written as 0
  adddirection(s.net, {"P", 359.99999, a});
  const int32_t b = s.Station("B", 1.5);
  adddirection(s.net, {"P", 123.4567891234, b});
  adddistance(s.net, {"A&<\"1", 100.00001, b});  // no direction to A from B: the reader skips it
  const std::string file = TempPath("net.gkf");
  ASSERT_TRUE(savetofile(s.net, file));
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  const std::string x = text.str();
  EXPECT_EQ(x.find("<!DOCTYPE"), std::string::npos);
  EXPECT_NE(x.find("\n<gama-local xmlns=\"http://www.gnu.org/software/gama/gama-local\">\n"), std::string::npos);
  EXPECT_EQ(x.find("update-constrained-coordinates"), std::string::npos);
  EXPECT_NE(x.find("<network axes-xy=\"ne\" angles=\"left-handed\">"), std::string::npos);
  EXPECT_FALSE(std::regex_search(x, std::regex("[0-9][eE][-+]?[0-9]")));
  // 359.9999999999 degrees is 399.9999999999 gon and would round up to 400, outside the range of a
  // reading, so it has to be written as 0. The next reading, 359.99999 degrees or about
  // 399.99998889 gon, is far enough below to keep its value, as the records check further down.
  EXPECT_EQ(x.find("\"400."), std::string::npos);

  std::string type;
  GetMjkType(type, file);
  EXPECT_EQ(type, "GaMa GKF");
  TJkv rec;
  ASSERT_TRUE(import_mjk_auto(file, rec, false));
  // The record arrays are counted from 1. Seven observations become four records: a distance joins
  // the direction to the same target, and the one from B to A has no direction to join and is
  // dropped.
  ASSERT_EQ(rec.ApCount, 2);
  EXPECT_EQ(rec.Ap[1].Psz, "A&<\"1");
  ASSERT_EQ(rec.MpCount, 4);
  EXPECT_EQ(rec.Mp[1].Psz, "B");
  EXPECT_NEAR(rec.Mp[1].L, 0.0, 1e-9);
  EXPECT_NEAR(rec.Mp[1].T, 100.0, 1e-6);
  EXPECT_DOUBLE_EQ(rec.Mp[1].Z, 90.0);
  EXPECT_NEAR(rec.Mp[2].L, 0.0, 1e-9);
  EXPECT_NEAR(rec.Mp[3].L, 359.99999, 1e-8);
  EXPECT_NEAR(rec.Mp[4].L, 123.4567891234, 1e-8);
  // No distance was measured from B to P, and -99999 is what the record holds in its place.
  EXPECT_EQ(rec.Mp[4].T, -99999.0);
}

TEST(GkfFile, AdjustNetworkOfTheSavedFileGivesTheSameResult) {
  for (Synth (*make)() : {ThreeD, Levelling, Traverse}) {
    Synth s = make();
    // The id is changed everywhere it is used, as a point, a station, the ends of height
    // differences and a target. One place left out would refer to a point that does not exist and
    // the run would no longer be the same network.
    for (TGkfPoint& p : s.net.points)
      if (p.id == "A") p.id = "A&<\"";
    for (TGkfStation& st : s.net.stations)
      if (st.id == "A") st.id = "A&<\"";
    for (TGkfHDiff& h : s.net.hdiffs) {
      if (h.from == "A") h.from = "A&<\"";
      if (h.to == "A") h.to = "A&<\"";
    }
    for (auto* list : {&s.net.directions, &s.net.distances})
      for (TGkfDirection& d : *list)
        if (d.target == "A") d.target = "A&<\"";
    for (auto* list : {&s.net.sdistances, &s.net.zangles})
      for (TGkfSDistance& d : *list)
        if (d.target == "A") d.target = "A&<\"";
    const std::string file = TempPath("round.gkf");
    ASSERT_TRUE(savetofile(s.net, file));
    const Outcome direct = Adjust(s.net, 3);
    ASSERT_TRUE(direct.ok) << direct.r.Error;
    TGkfAdjustOptions opt;
    opt.Algorithm = 3;
    Outcome viaFile;
    ASSERT_TRUE(adjustnetwork(file, opt, viaFile.r, viaFile.c, viaFile.o)) << viaFile.r.Error;
    ASSERT_EQ(viaFile.c.points[2].size(), direct.c.points[2].size());
    for (size_t i = 0; i < direct.c.points[2].size(); ++i) {
      EXPECT_EQ(viaFile.c.points[2][i].id, direct.c.points[2][i].id);
      // Wider than the 1e-6 used for networks in memory, to leave room for the rounding of numbers
      // written to the file.
      EXPECT_NEAR(viaFile.c.points[2][i].x, direct.c.points[2][i].x, 1e-5);
      EXPECT_NEAR(viaFile.c.points[2][i].y, direct.c.points[2][i].y, 1e-5);
      EXPECT_NEAR(viaFile.c.points[2][i].z, direct.c.points[2][i].z, 1e-5);
    }
  }
}

TEST(GkfFile, DamagedFileFailsWithAnEmptyResult) {
  const std::string file = TempPath("bad.gkf");
  {
    std::ofstream out(file);
    // The file is well-formed XML, so what fails is the number "abc", and the message has to quote
    // it. The same Outcome then goes through a call for a file that does not exist, which must
    // fail as well.
    out << "<?xml version=\"1.0\"?>\n<gama-local version=\"2.0\"><network><points-observations>"
           "<point id=\"A\" x=\"abc\" fix=\"xy\"/></points-observations></network></gama-local>\n";
  }
  TGkfAdjustOptions opt;
  Outcome run;
  EXPECT_FALSE(adjustnetwork(file, opt, run.r, run.c, run.o));
  EXPECT_TRUE(run.c.points[2].empty());
  EXPECT_NE(run.r.Error.find("abc"), std::string::npos) << run.r.Error;
  EXPECT_FALSE(adjustnetwork(TempPath("missing.gkf"), opt, run.r, run.c, run.o));
}

TEST(Engine, WorkFileIsRemovedAfterTheRun) {
  Synth s = Levelling();
  TGkfAdjustOptions opt;
  opt.WorkFile = TempPath("work.gkf");
  Outcome run;
  ASSERT_TRUE(adjustlocalnetwork(s.net, opt, run.r, run.c, run.o));
  EXPECT_FALSE(std::filesystem::exists(opt.WorkFile));
}

// --- the file format -------------------------------------------------------------------------

// How a hand-written file spells a network: angular unit, blanks around numbers, the axes and
// the angle sense.
struct Form {
  bool dms = false;  // angles d-m-s with their deviations in arc seconds, else gon and cc
  bool blanks = false;
  // The first letter is the direction in which the file's x grows, the second that of its y.
  std::string axes = "ne";
  bool rightHanded = false;
};

// The file's axis of a letter in (north, east).
std::pair<double, double> Axis(char c) {
  switch (c) {
    case 'n': return {1, 0};
    case 's': return {-1, 0};
    case 'e': return {0, 1};
    // Takes in 'w' and any letter not listed, so a mistyped axis would be read as west.
    default: return {0, -1};
  }
}

// Fixed notation with a given number of decimals, and with f.blanks a blank and a tab before it
// and a blank after, which a reader has to pass over.
std::string N(double v, const Form& f, int dec = 9) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", dec, v);
  return f.blanks ? std::string(" \t") + buf + " " : std::string(buf);
}

std::string AngleText(double deg, const Form& f) {
  if (!f.dms) return N(deg * 400 / 360, f, 10);
  deg = std::fmod(deg + 720, 360);
  // The angle is rounded once, to whole micro-seconds, and then divided with integers, so the
  // seconds cannot come out as 60. 187.5666... degrees is 675240000000, which gives 187 degrees,
  // 11254 % 60 = 34 minutes and no seconds. The gon branch returns before the wrap and can write a
  // negative value.
  long long us = std::llround(deg * 3600e6);  // micro-seconds
  const long long d = us / 3600000000LL, m = (us / 60000000LL) % 60;
  const double sec = static_cast<double>(us % 60000000LL) / 1e6;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%lld-%02lld-%09.6f", d, m, sec);
  return f.blanks ? std::string(" ") + buf + "\t" : std::string(buf);
}

// Seconds written for a deviation of s arc seconds.
std::string AngDev(double s, const Form& f) { return N(f.dms ? s : s / 0.324, f); }

// The network of a Synth as gama-local XML, written here by the format's rules.
std::string GkfText(const Synth& s, const Form& f) {
  const auto ux = Axis(f.axes[0]), uy = Axis(f.axes[1]);
  // Projects a point given as north and east onto the file's axes. With "se" the point (1100,
  // 1400) is written as x = -1100, y = 1400. ExpectReference turns the result back the same way.
  auto fx = [&](const XYZ& p) { return p.x * ux.first + p.y * ux.second; };
  auto fy = [&](const XYZ& p) { return p.x * uy.first + p.y * uy.second; };
  std::ostringstream o;
  o << "<?xml version=\"1.0\" ?>\n<gama-local xmlns=\"http://www.gnu.org/software/gama/gama-local\">\n"
    << "<network axes-xy=\"" << f.axes << "\" angles=\"" << (f.rightHanded ? "right-handed" : "left-handed")
    << "\">\n<description>\nkézzel írt hálózat\n</description>\n"
    << "<parameters sigma-apr=\"" << N(s.net.sigma_apr, f) << "\" conf-pr=\"" << N(s.net.conf_pr, f)
    << "\" tol-abs=\"" << N(s.net.tol_abs, f) << "\" sigma-act=\"aposteriori\" />\n"
    << "<points-observations distance-stdev=\"" << N(s.net.dist_stdev, f) << "\" direction-stdev=\""
    << AngDev(s.net.dir_stdev, f) << "\" angle-stdev=\"" << AngDev(s.net.angle_stdev, f) << "\">\n";
  for (const TGkfPoint& p : s.net.points) {
    o << "<point id=\"" << p.id << "\"";
    // The coordinates come from the truth and not from the point, which holds fillers when it is
    // not known. Such a point is written with its id and adj alone.
    if (p.HasXY) {
      const XYZ& t = s.truth.at(p.id);
      o << " x=\"" << N(fx(t), f) << "\" y=\"" << N(fy(t), f) << "\"";
    }
    if (!p.fix.empty()) o << " fix=\"" << p.fix << "\"";
    if (!p.adj.empty()) o << " adj=\"" << p.adj << "\"";
    o << "/>\n";
  }
  for (const TGkfStation& st : s.net.stations) {
    o << "<obs from=\"" << st.id << "\">\n";
    for (const TGkfDirection& d : s.net.directions)
      if (d.station == st.number) {
        // In a right-handed file angles grow the other way, so the sign is turned: 10 degrees
        // becomes -10, which the d-m-s form writes as 350-00-00. The angles between two points
        // further down are treated alike.
        o << "  <direction to=\"" << d.target << "\" val=\"" << AngleText(f.rightHanded ? -d.value : d.value, f) << "\"";
        if (d.stdev > 0) o << " stdev=\"" << AngDev(d.stdev, f) << "\"";
        o << "/>\n";
      }
    for (const TGkfDistance& d : s.net.distances)
      if (d.station == st.number) {
        o << "  <distance to=\"" << d.target << "\" val=\"" << N(d.value, f) << "\"";
        if (d.stdev > 0) o << " stdev=\"" << N(d.stdev, f) << "\"";
        o << "/>\n";
      }
    for (const TGkfAngle& a : s.net.angles)
      if (a.station == st.number)
        o << "  <angle bs=\"" << a.bs << "\" fs=\"" << a.fs << "\" val=\""
          << AngleText(f.rightHanded ? -a.value : a.value, f) << "\"/>\n";
    o << "</obs>\n";
  }
  o << "</points-observations>\n</network>\n</gama-local>\n";
  return o.str();
}

std::string WriteText(const std::string& name, const std::string& text) {
  const std::string file = TempPath(name);
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // caller opens the file. Binary mode keeps the line ends as given.
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

Outcome AdjustFile(const std::string& file, int alg = 3) {
  TGkfAdjustOptions opt;
  opt.Algorithm = static_cast<uint8_t>(alg);
  Outcome run;
  run.ok = adjustnetwork(file, opt, run.r, run.c, run.o);
  return run;
}


void ExpectReference(const Outcome& run, const Reference& ref, const Form& f, const std::string& what) {
  ASSERT_TRUE(run.ok) << what << ": " << run.r.Error;
  EXPECT_EQ(run.r.dof, ref.dof) << what;
  EXPECT_NEAR(run.r.m0, ref.m0, 1e-6 * ref.m0) << what;
  // The two axes are perpendicular unit vectors, so turning back is multiplying by the transposed
  // matrix. The mean errors sx and sy belong to the file's axes and are not compared here; the
  // ellipse's semi-axes do not depend on the axes and can be.
  const auto ux = Axis(f.axes[0]), uy = Axis(f.axes[1]);
  for (const auto& [id, k] : ref.ux) {
    const tpoint* p = Find(run, id);
    ASSERT_NE(p, nullptr) << what << " " << id;
    // back from the file's axes to north and east
    const double x = p->x * ux.first + p->y * uy.first, y = p->x * ux.second + p->y * uy.second;
    EXPECT_NEAR(x, ref.pos.at(id).x, 1e-6) << what << " " << id;
    EXPECT_NEAR(y, ref.pos.at(id).y, 1e-6) << what << " " << id;
    // The 10 is the network's sigma_apr, written as a number because the Synth is not passed in. A
    // network with another value would need it here.
    const double rel = ref.m0 / 10;
    const double qx = ref.Q(k, k), qy = ref.Q(k + 1, k + 1), qc = ref.Q(k, k + 1);
    const double hs = (qx + qy) / 2, df = std::sqrt((qx - qy) * (qx - qy) / 4 + qc * qc);
    EXPECT_NEAR(p->ea, 1000 * rel * std::sqrt(hs + df), 1e-4) << what << " " << id;
    EXPECT_NEAR(p->eb, 1000 * rel * std::sqrt(hs - df), 1e-4) << what << " " << id;
  }
}

// The same network spelt every way the format allows adjusts to the normal-equation solution
// of its stated weights: gon or d-m-s (deviations in cc or arc seconds), blanks and tabs
// around numbers, each of the eight axis orientations and both angle senses.
TEST(GkfFormat, EverySpellingAdjustsToItsStatedWeights) {
  Synth s = Noisy();
  s.net.dir_stdev = 10;  // arc seconds: "10" beside d-m-s values, "30.864..." cc beside gon
  s.net.dist_stdev = 5;
  // Index 3 is the distance from A to R and index 5 below the direction from B to C. Giving one of
  // each kind its own deviation shows that it takes precedence over the network's, both in the
  // engine and in the reference.
  s.net.distances[3].stdev = 50;  // one poor distance, its own stdev
  s.net.directions[5].stdev = 2;
  const Reference ref = Solve(s, false);
  // Four forms from the unit and the blanks, then eight axis pairs with two angle senses, twenty
  // in all. One reference serves them because the spelling must not change the solution.
  std::vector<Form> forms;
  for (bool dms : {false, true})
    for (bool blanks : {false, true}) forms.push_back({dms, blanks, "ne", false});
  for (const char* axes : {"ne", "sw", "es", "wn", "en", "nw", "se", "ws"})
    for (bool rh : {false, true}) forms.push_back({true, false, axes, rh});
  for (const Form& f : forms) {
    const std::string what = std::string(f.dms ? "dms" : "gon") + (f.blanks ? " blanks " : " ") + f.axes +
                             (f.rightHanded ? " right-handed" : " left-handed");
    ExpectReference(AdjustFile(WriteText("spelling.gkf", GkfText(s, f))), ref, f, what);
  }
  // d-m-s with its deviations read as cc would weigh the directions 3.1 times too loosely
  Synth loose = s;
  loose.net.dir_stdev = 10 / 0.324;
  loose.net.directions[5].stdev = 2 / 0.324;
  const Reference wrong = Solve(loose, false);
  const Outcome run = AdjustFile(WriteText("spelling.gkf", GkfText(s, {true, false, "ne", false})));
  ASSERT_TRUE(run.ok);
  // The engine's m0 has to lie clear of the wrongly weighted one by more than a tenth, which shows
  // that the comparison above is able to tell the two readings of the unit apart.
  EXPECT_GT(std::fabs(run.r.m0 - wrong.m0), 0.1 * ref.m0);
}

// Gauss-Newton with a numerical Jacobian for a handful of unknowns, weights C⁻¹ (C in the
// observations' own units): the independent solution of the small networks below.
struct Small {
  Eigen::VectorXd x;
  double m0 = 0;
};
// The model returns the computed observations in the order and units of obs, and C is in those
// units squared. The residual is a plain subtraction, so a model with angles has to return them so
// that they do not jump by a full turn near the solution. It stops when a step is shorter than
// 1e-12, or after 20 passes.
Small SolveSmall(const std::function<Eigen::VectorXd(const Eigen::VectorXd&)>& model, Eigen::VectorXd x,
                 const Eigen::VectorXd& obs, const Eigen::MatrixXd& C, double sigmaApr) {
  const Eigen::MatrixXd P = C.inverse();
  for (int it = 0; it < 20; ++it) {
    const Eigen::VectorXd f0 = model(x);
    Eigen::MatrixXd J(obs.size(), x.size());
    for (Eigen::Index k = 0; k < x.size(); ++k) {
      Eigen::VectorXd h = x;
      // A forward difference: each unknown in turn is moved by 1e-6, and the change of the model
      // divided by it is a column of J. The small error of such a derivative slows the convergence
      // a little but does not move the point it settles at by an amount the tests could see.
      h(k) += 1e-6;
      J.col(k) = (model(h) - f0) / 1e-6;
    }
    const Eigen::VectorXd dx = (J.transpose() * P * J).ldlt().solve(J.transpose() * P * (obs - f0));
    x += dx;
    if (dx.norm() < 1e-12) break;
  }
  const Eigen::VectorXd v = obs - model(x);
  Small out;
  out.x = x;
  // Divides by the number of redundant observations, so there must be more observations than
  // unknowns.
  out.m0 = sigmaApr * std::sqrt(v.dot(P * v) / static_cast<double>(obs.size() - x.size()));
  return out;
}

double Brg(double ax, double ay, double bx, double by) {  // degrees, clockwise from north
  double t = std::atan2(by - ay, bx - ax) / kRho;
  return t < 0 ? t + 360 : t;
}
double Wrap(double a) {  // arc seconds, to (-648000, 648000]
  return std::remainder(a, 1296000.0);
}

// Angles are observations: one unknown point from three angles at fixed stations (values off
// by a few seconds), against the least squares solved here.
TEST(GkfFormat, AnglesAdjustAsObservations) {
  const double A[2] = {1000, 1000}, B[2] = {1100, 1400}, C[2] = {700, 1350}, T[2] = {1300, 1250};
  // The bearing to the new point less that to the backsight, with an error of a few seconds. The
  // three errors do not agree with one position, so the adjustment has a real misclosure to share
  // out.
  const double a1 = Brg(A[0], A[1], T[0], T[1]) - Brg(A[0], A[1], B[0], B[1]) + 4.0 / 3600;
  const double a2 = Brg(B[0], B[1], T[0], T[1]) - Brg(B[0], B[1], C[0], C[1]) - 3.0 / 3600;
  const double a3 = Brg(C[0], C[1], T[0], T[1]) - Brg(C[0], C[1], A[0], A[1]) + 5.0 / 3600;
  // The angles are written in both ways the format has: the first takes its station from the obs
  // element, the other two name their own in an obs without one. The second has its own deviation
  // of 10 beside the common 5. P starts a metre off in each coordinate.
  std::ostringstream f;
  f << "<?xml version=\"1.0\"?>\n<gama-local xmlns=\"http://www.gnu.org/software/gama/gama-local\">\n<network>\n"
       "<parameters sigma-apr=\"10\" conf-pr=\"0.95\" tol-abs=\"1000\" sigma-act=\"aposteriori\"/>\n"
       "<points-observations angle-stdev=\"5\">\n"
       "<point id=\"A\" x=\"1000\" y=\"1000\" fix=\"xy\"/>\n<point id=\"B\" x=\"1100\" y=\"1400\" fix=\"xy\"/>\n"
       "<point id=\"C\" x=\"700\" y=\"1350\" fix=\"xy\"/>\n<point id=\"P\" x=\"1301\" y=\"1249\" adj=\"xy\"/>\n"
       "<obs from=\"A\"><angle bs=\"B\" fs=\"P\" val=\""
    << std::fixed << std::setprecision(10) << std::fmod(a1 + 360, 360) * 400 / 360
    << "\"/></obs>\n<obs><angle from=\"B\" bs=\"C\" fs=\"P\" val=\"" << std::fmod(a2 + 360, 360) * 400 / 360
    << "\" stdev=\"10\"/>\n<angle from=\"C\" bs=\"A\" fs=\"P\" val=\"" << std::fmod(a3 + 360, 360) * 400 / 360
    << "\"/></obs>\n</points-observations>\n</network>\n</gama-local>\n";
  const Outcome run = AdjustFile(WriteText("angles.gkf", f.str()));
  ASSERT_TRUE(run.ok) << run.r.Error;
  EXPECT_EQ(run.r.observations, 3);
  // Three angles for two coordinates. An angle is a difference of two directions, so the station's
  // orientation drops out and brings no unknown.
  EXPECT_EQ(run.r.dof, 1);
  ASSERT_EQ(run.o.angles.size(), 3u);
  EXPECT_EQ(run.o.angles[0].to, "B");
  EXPECT_EQ(run.o.angles[0].to2, "P");
  std::vector<std::string> lines;
  getreport(run.r, run.c, run.o, {"T", 2, true, true, true, true, true}, TGkf{}, lines);
  int listed = 0;
  bool counted = false;
  for (const std::string& l : lines) {
    // The whole line is compared, so this also holds the count to column 30, like the other
    // figures of the network.
    counted = counted || l == "  Vízszintes szögek:          3";
    listed += l.find(" v ") != std::string::npos && l.find("-P") != std::string::npos;
  }
  EXPECT_TRUE(counted);
  EXPECT_EQ(listed, 3);
  // Computed angles in arc seconds, in the order of the file. They are wrapped the same way as the
  // observed ones below, so both sides lie in the same half-turn range and can be subtracted.
  auto model = [&](const Eigen::VectorXd& p) {
    Eigen::VectorXd v(3);
    v(0) = Wrap((Brg(A[0], A[1], p(0), p(1)) - Brg(A[0], A[1], B[0], B[1])) * 3600);
    v(1) = Wrap((Brg(B[0], B[1], p(0), p(1)) - Brg(B[0], B[1], C[0], C[1])) * 3600);
    v(2) = Wrap((Brg(C[0], C[1], p(0), p(1)) - Brg(C[0], C[1], A[0], A[1])) * 3600);
    return v;
  };
  Eigen::VectorXd obs(3);
  obs << Wrap(a1 * 3600), Wrap(a2 * 3600), Wrap(a3 * 3600);
  // The file is in gon, so its deviations are in cc: 5 becomes 1.62 and 10 becomes 3.24 arc
  // seconds. The model works in arc seconds and needs the variances in the same unit.
  const double s1 = 5 * 0.324, s2 = 10 * 0.324;  // cc in arc seconds
  const Eigen::VectorXd dsq = (Eigen::VectorXd(3) << s1 * s1, s2 * s2, s1 * s1).finished();
  const Eigen::MatrixXd Cm = dsq.asDiagonal();
  const Small ref = SolveSmall(model, (Eigen::VectorXd(2) << 1301, 1249).finished(), obs, Cm, 10);
  const tpoint* p = Find(run, "P");
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(p->x, ref.x(0), 1e-6);
  EXPECT_NEAR(p->y, ref.x(1), 1e-6);
  EXPECT_NEAR(run.r.m0, ref.m0, 1e-4 * ref.m0);
}

// A free station's directions and distances with a band covariance matrix (in cc², mm² and
// mm·cc) against generalised least squares solved here; a matrix of the wrong dimension or
// count is refused.
TEST(GkfFormat, BandCovarianceMatrixWeighsTheSet) {
  const double P0[2] = {2000, 2000};
  const std::vector<std::array<double, 2>> targets = {{2300, 2100}, {2050, 2400}, {1700, 2150}, {1900, 1650}};
  const double ori = 37.5;
  const double dirNoise[4] = {3, -5, 2, 4}, distNoise[4] = {2, -3, 1, -2};  // arc seconds, mm
  std::vector<double> dirs, dists;
  for (size_t i = 0; i < 4; ++i) {
    dirs.push_back(std::fmod(Brg(P0[0], P0[1], targets[i][0], targets[i][1]) - ori + dirNoise[i] / 3600 + 360, 360));
    dists.push_back(std::hypot(targets[i][0] - P0[0], targets[i][1] - P0[1]) + distNoise[i] / 1000);
  }
  // directions and distances interleaved; band 2
  Eigen::MatrixXd C = Eigen::MatrixXd::Zero(8, 8);
  // Even rows are directions and odd rows distances. The neighbours on the first side diagonal are
  // then always of different kinds, in mm·cc, and those two apart of the same kind, which is why
  // the second side diagonal has two values.
  for (int i = 0; i < 8; ++i) C(i, i) = i % 2 == 0 ? 100.0 : 16.0;  // (10 cc)², (4 mm)²
  for (int i = 0; i + 1 < 8; ++i) C(i, i + 1) = C(i + 1, i) = 6.0;
  for (int i = 0; i + 2 < 8; ++i) C(i, i + 2) = C(i + 2, i) = i % 2 == 0 ? 30.0 : 4.0;
  // Writes the upper band row by row: for dim 8 and band 2 six rows of three values, then two and
  // one, 21 in all. The dim argument changes the attribute alone and not the values, and the last
  // argument appends one more number, so that 22 stand where 21 belong. These are the two files
  // that must be refused.
  auto text = [&](int dim, int band, bool dropOne) {
    std::ostringstream f;
    f << std::fixed << std::setprecision(10)
      << "<?xml version=\"1.0\"?>\n<gama-local xmlns=\"http://www.gnu.org/software/gama/gama-local\">\n<network>\n"
         "<parameters sigma-apr=\"10\" sigma-act=\"aposteriori\"/>\n<points-observations>\n";
    for (size_t i = 0; i < 4; ++i)
      f << "<point id=\"T" << i << "\" x=\"" << targets[i][0] << "\" y=\"" << targets[i][1] << "\" fix=\"xy\"/>\n";
    f << "<point id=\"P\" adj=\"xy\"/>\n<obs from=\"P\">\n";
    for (size_t i = 0; i < 4; ++i)
      f << "<direction to=\"T" << i << "\" val=\"" << dirs[i] * 400 / 360 << "\"/>\n<distance to=\"T" << i
        << "\" val=\"" << dists[i] << "\"/>\n";
    f << "<cov-mat dim=\"" << dim << "\" band=\"" << band << "\">\n";
    const int n = 8;
    for (int i = 0; i < n; ++i) {
      for (int j = i; j <= std::min(i + band, n - 1); ++j) f << " " << C(i, j);
      f << "\n";
    }
    if (dropOne) f << " 1.0\n";
    f << "</cov-mat>\n</obs>\n</points-observations>\n</network>\n</gama-local>\n";
    return f.str();
  };
  const Outcome run = AdjustFile(WriteText("covmat.gkf", text(8, 2, false)));
  ASSERT_TRUE(run.ok) << run.r.Error;
  EXPECT_EQ(run.r.observations, 8);
  // Eight observations for x, y and the orientation of the one station.
  EXPECT_EQ(run.r.dof, 5);
  // unknowns x, y, orientation; observations in cc and mm
  auto model = [&](const Eigen::VectorXd& u) {
    Eigen::VectorXd v(8);
    for (int i = 0; i < 4; ++i) {
      const double b = Brg(u(0), u(1), targets[static_cast<size_t>(i)][0], targets[static_cast<size_t>(i)][1]);
      // A direction is returned as computed less observed, with 0 as its observed value below. The
      // wrap then acts on a small difference, and a reading near north cannot jump by a full turn
      // between two evaluations. Dividing by 0.324 turns arc seconds into cc, the unit of the
      // matrix.
      v(2 * i) = Wrap((b - u(2)) * 3600 - dirs[static_cast<size_t>(i)] * 3600) / 0.324;
      v(2 * i + 1) = std::hypot(targets[static_cast<size_t>(i)][0] - u(0), targets[static_cast<size_t>(i)][1] - u(1)) * 1000;
    }
    return v;
  };
  Eigen::VectorXd obs(8);
  for (int i = 0; i < 4; ++i) {
    obs(2 * i) = 0;
    obs(2 * i + 1) = dists[static_cast<size_t>(i)] * 1000;
  }
  const Small ref = SolveSmall(model, (Eigen::VectorXd(3) << 2000.1, 1999.9, ori).finished(), obs, C, 10);
  const tpoint* p = Find(run, "P");
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(p->x, ref.x(0), 1e-6);
  EXPECT_NEAR(p->y, ref.x(1), 1e-6);
  EXPECT_NEAR(run.r.m0, ref.m0, 1e-4 * ref.m0);
  // the band ignored (each observation on its diagonal alone) gives another result
  const Small diag = SolveSmall(model, ref.x, obs, Eigen::MatrixXd(C.diagonal().asDiagonal()), 10);
  // The correlations have to move the point by more than 1e-5, ten times the tolerance of the
  // checks above, so an engine that dropped them could not pass.
  EXPECT_GT(std::hypot(diag.x(0) - ref.x(0), diag.x(1) - ref.x(1)), 1e-5);

  struct Bad {
    std::string text, needle;
  };
  for (const Bad& b : {Bad{text(7, 2, false), "dim=7"}, Bad{text(8, 2, true), "szám van"}}) {
    const Outcome bad = AdjustFile(WriteText("covmat_bad.gkf", b.text));
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.r.Error.find(b.needle), std::string::npos) << bad.r.Error;
    // Besides the particular fault the message has to name the element and a line number.
    EXPECT_NE(bad.r.Error.find("cov-mat"), std::string::npos) << bad.r.Error;
    EXPECT_NE(bad.r.Error.find(". sor"), std::string::npos) << bad.r.Error;
  }
}

// A point the observations cannot place is named with the reason, however large the network
// around it; a weak but real cut still adjusts.
TEST(GkfFormat, UndeterminedPointIsNamedWithTheReason) {
  struct Case {
    const char* name;
    double px, py;       // the point, seen from A and from B 100 m east of A
    bool oneDirection;
    int extraPoints;     // further new points of a well-determined grid
    const char* reason;  // empty: adjusts
  };
  const Case cases[] = {
      {"one direction", 0, 0, true, 0, "túl kevés mérés"},
      {"one direction, with another new point", 0, 0, true, 1, "túl kevés mérés"},
      {"one direction in a grid of 60 new points", 0, 0, true, 60, "túl kevés mérés"},
      {"rays 3 m from parallel", 1003, 2000, false, 0, "párhuzamos"},
      {"rays 3 m from parallel, with another new point", 1003, 2000, false, 1, "párhuzamos"},
      {"a cut of 10 degrees", 1400, 1300, false, 0, ""},
  };
  for (const Case& c : cases) {
    Synth s;
    s.Point("A", 1000, 1000, 0, "xy", "");
    s.Point("B", 1000, 1100, 0, "xy", "");
    s.Point("C", 1500, 1200, 0, "xy", "");
    // P with approximate coordinates: placing it is not what fails
    s.Point("P", c.oneDirection ? 1600 : c.px, c.oneDirection ? 1800 : c.py, 0, "", "xy");
    // The shift is applied to the network's point after it was added, so the truth, and with it
    // the observations, still refers to the unshifted position.
    s.net.points.back().x += 0.05;
    s.net.points.back().y -= 0.05;
    const int32_t a = s.Station("A");
    s.DirDist(a, "B");
    s.DirDist(a, "C");
    s.Dir(a, "P");
    const int32_t b = s.Station("B");
    s.DirDist(b, "A");
    s.DirDist(b, "C");
    // With a single ray the two coordinates of P have one observation between them. With both, the
    // cases differ in the cut at P: at (1003, 2000) the rays meet at about 0.02 degrees, at (1400,
    // 1300) at about 10.
    if (!c.oneDirection) s.Dir(b, "P");
    // A grid with 40 m spacing, ten points to a row, each sighted with direction and distance from
    // both stations. These points are well determined and add many good unknowns, among which the
    // bad one has to be found.
    for (int k = 0; k < c.extraPoints; ++k) {
      const std::string id = "G" + std::to_string(k);
      s.Point(id, 1200 + 40.0 * (k % 10), 1200 + 40.0 * (k / 10), 0, "", "xy", false);
      for (int32_t st : {a, b}) s.DirDist(st, id);
    }
    const Outcome run = Adjust(s.net, 3);
    if (!*c.reason) {
      EXPECT_TRUE(run.ok) << c.name << ": " << run.r.Error;
      continue;
    }
    EXPECT_FALSE(run.ok) << c.name;
    EXPECT_NE(run.r.Error.find("A(z) P pont nem határozható meg"), std::string::npos) << c.name << ": " << run.r.Error;
    EXPECT_NE(run.r.Error.find(c.reason), std::string::npos) << c.name << ": " << run.r.Error;
    // A message about placement would mean the network was refused before the adjustment, and the
    // reason tested here would not have come from where it should.
    EXPECT_EQ(run.r.Error.find("elhelyezése"), std::string::npos) << c.name << ": " << run.r.Error;
  }
}

// The structure of a written file, checked element by element against the format: which
// attributes and children each element may have, which it must have, numbers without
// exponents, a cov-mat whose size agrees with its set.
void ExpectGamaLocal(const std::string& file) {
  pugi::xml_document doc;
  // By default pugixml leaves out processing instructions and the document type. The two extra
  // flags keep them as nodes, and without them the check of the top-level nodes below would find
  // nothing to object to.
  ASSERT_TRUE(doc.load_file(file.c_str(), pugi::parse_default | pugi::parse_pi | pugi::parse_doctype));
  // An element may have the attributes in attrs, must have those in required, and may contain the
  // elements in children. An element without an entry in the table fails.
  struct Rule {
    std::set<std::string> attrs, required, children;
  };
  const std::set<std::string> obsAttrs = {"from", "to", "val", "stdev", "from_dh", "to_dh", "extern"};
  const std::map<std::string, Rule> rules = {
      {"gama-local", {{"xmlns"}, {"xmlns"}, {"network"}}},
      {"network", {{"axes-xy", "angles"}, {}, {"description", "parameters", "points-observations"}}},
      {"description", {{}, {}, {}}},
      {"parameters",
       {{"sigma-apr", "conf-pr", "tol-abs", "sigma-act", "algorithm", "language", "encoding", "angular", "latitude",
         "ellipsoid", "cov-band"},
        {},
        {}}},
      {"points-observations",
       {{"distance-stdev", "direction-stdev", "angle-stdev", "zenith-angle-stdev", "azimuth-stdev"},
        {},
        {"point", "obs", "height-differences", "coordinates", "vectors"}}},
      {"point", {{"id", "x", "y", "z", "fix", "adj"}, {"id"}, {}}},
      {"obs", {{"from", "from_dh", "orientation", "extern"}, {}, {"direction", "distance", "angle", "s-distance", "z-angle", "azimuth", "cov-mat"}}},
      {"direction", {{"to", "val", "stdev", "from_dh", "to_dh", "extern"}, {"to", "val"}, {}}},
      {"distance", {obsAttrs, {"to", "val"}, {}}},
      {"s-distance", {obsAttrs, {"to", "val"}, {}}},
      {"z-angle", {obsAttrs, {"to", "val"}, {}}},
      {"angle", {{"from", "bs", "fs", "val", "stdev", "from_dh", "bs_dh", "fs_dh", "extern"}, {"bs", "fs", "val"}, {}}},
      {"height-differences", {{"extern"}, {}, {"dh", "cov-mat"}}},
      {"dh", {{"from", "to", "val", "stdev", "dist", "extern"}, {"from", "to", "val"}, {}}},
      {"cov-mat", {{"dim", "band"}, {"dim", "band"}, {}}},
  };
  const std::set<std::string> numeric = {"x", "y", "z", "val", "stdev", "from_dh", "to_dh", "dist", "sigma-apr",
                                         "conf-pr", "tol-abs", "distance-stdev", "direction-stdev", "angle-stdev",
                                         "zenith-angle-stdev", "dim", "band"};
  // An optional minus and digits with an optional fraction: "1e-5", "+5" and ".5" do not match.
  const std::regex number("-?[0-9]+(\\.[0-9]+)?");
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    EXPECT_NE(n.type(), pugi::node_doctype) << file;
    if (n.type() == pugi::node_pi) EXPECT_STREQ(n.name(), "kovandor") << file;
  }
  ASSERT_STREQ(doc.document_element().name(), "gama-local");
  EXPECT_STREQ(doc.document_element().attribute("xmlns").value(), "http://www.gnu.org/software/gama/gama-local");
  // A std::function because the lambda calls itself for the children. An ASSERT inside it leaves
  // this call alone, so an unknown element is reported and not entered, while the walk goes on
  // with its neighbours.
  std::function<void(pugi::xml_node)> walk = [&](pugi::xml_node e) {
    const auto rule = rules.find(e.name());
    ASSERT_NE(rule, rules.end()) << file << ": <" << e.name() << ">";
    for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute()) {
      EXPECT_TRUE(rule->second.attrs.count(a.name())) << file << ": <" << e.name() << " " << a.name() << ">";
      if (numeric.count(a.name()))
        EXPECT_TRUE(std::regex_match(a.value(), number)) << file << ": " << a.name() << "=\"" << a.value() << "\"";
    }
    for (const std::string& req : rule->second.required)
      EXPECT_TRUE(e.attribute(req.c_str())) << file << ": <" << e.name() << "> without " << req;
    const std::string name = e.name();
    if (name == "network") {
      static const std::set<std::string> axes = {"ne", "sw", "es", "wn", "en", "nw", "se", "ws"};
      EXPECT_TRUE(axes.count(e.attribute("axes-xy").value()));
      EXPECT_TRUE(std::string(e.attribute("angles").value()) == "left-handed" ||
                  std::string(e.attribute("angles").value()) == "right-handed");
    }
    if (name == "parameters" && e.attribute("sigma-act")) {
      const std::string a = e.attribute("sigma-act").value();
      EXPECT_TRUE(a == "apriori" || a == "aposteriori");
    }
    if (name == "point") {
      static const std::set<std::string> kinds = {"xy", "XY", "z", "Z", "xyz", "XYZ", "xyZ", "XYz"};
      if (e.attribute("fix")) EXPECT_TRUE(kinds.count(e.attribute("fix").value()));
      if (e.attribute("adj")) EXPECT_TRUE(kinds.count(e.attribute("adj").value()));
    }
    if (name == "direction" || name == "angle") {
      // These values are written in gon, and a full circle must appear as 0.
      const double v = std::strtod(e.attribute("val").value(), nullptr);
      EXPECT_TRUE(v >= 0 && v < 400) << e.attribute("val").value();
    }
    if (name == "obs" || name == "height-differences") {
      size_t count = 0;
      pugi::xml_node cov;
      for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
        if (std::string(c.name()) == "cov-mat") {
          EXPECT_FALSE(cov) << "two cov-mat";
          cov = c;
        } else {
          ++count;
        }
      }
      if (cov) {
        // The matrix has to have a row for each observation of its set, and its band cannot reach
        // past the last column. For dim 4 and band 1 the rows hold 2, 2, 2 and 1 values, so seven
        // are expected.
        const size_t dim = std::stoul(cov.attribute("dim").value()), band = std::stoul(cov.attribute("band").value());
        EXPECT_EQ(dim, count);
        EXPECT_LE(band + 1, std::max<size_t>(dim, 1));
        std::istringstream in(cov.text().get());
        size_t values = 0, want = 0;
        for (std::string w; in >> w; ++values) EXPECT_TRUE(std::regex_match(w, number)) << w;
        for (size_t i = 0; i < dim; ++i) want += std::min(band, dim - 1 - i) + 1;
        EXPECT_EQ(values, want);
      }
    }
    for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling()) {
      // Text is allowed in a description and as the numbers of a matrix. Elsewhere it would be
      // data that a reader of the format passes over.
      if (c.type() == pugi::node_pcdata) {
        EXPECT_TRUE(name == "description" || name == "cov-mat") << "text in <" << name << ">";
        continue;
      }
      if (c.type() != pugi::node_element) continue;
      EXPECT_TRUE(rule->second.children.count(c.name())) << "<" << c.name() << "> in <" << name << ">";
      walk(c);
    }
  };
  walk(doc.document_element());
}

// Everything the model carries, in one network: per-observation deviations, angles, a
// correlated block over two stations' observations, axes and angle sense, the engine's flag.
Synth Everything() {
  Synth s = Noisy();
  s.net.title = "Minden <egy> & \"helyen\"";
  s.net.directions[2].stdev = 3;
  s.net.distances[2].stdev = 12;
  auto brg = [&](const std::string& from, const std::string& to) {
    const XYZ p = s.truth[from], q = s.truth[to];
    return Brg(p.x, p.y, q.x, q.y);
  };
  // An angle at station 1, A, from B to C with its own deviation of 4; the next one is at station
  // 2, B, and its 0 leaves it to the common deviation. Both are a few seconds off, so that they
  // have residuals.
  addangle(s.net, {"B", "C", std::fmod(brg("A", "C") - brg("A", "B") + 360, 360) + 2.0 / 3600, 1, 4});
  addangle(s.net, {"A", "P", std::fmod(brg("B", "P") - brg("B", "A") + 360, 360) - 3.0 / 3600, 2, 0});
  TGkfCovMat cm;
  cm.band = 1;
  cm.obs = {{TGkfObsKind::Direction, 0}, {TGkfObsKind::Direction, 1}, {TGkfObsKind::Distance, 0},
            {TGkfObsKind::Distance, 5}};  // the last from the second station
  // The upper band row by row: 100 and 20, 9 and -3, 25 and 5, then 16 alone. The first of each
  // row is the variance. The set joins observations of two stations, which one obs element with a
  // single station cannot hold, so the writer has to arrange them otherwise.
  cm.values = {100, 20, 9, -3, 25, 5, 16};
  s.net.covmats.push_back(cm);
  s.net.axes_xy = "se";
  s.net.right_handed = true;
  s.net.update_constrained = 0;
  return s;
}

TEST(GkfFile, WrittenNetworkReadsBackUnchanged) {
  for (Synth (*make)() : {Everything, Levelling, ThreeD}) {
    Synth s = make();
    // The levelling network has neither an own deviation nor a matrix, so they are added here. The
    // matrix links C - D and A - C, which are not next to each other in the list, and the writer
    // has to bring them together.
    if (make == Levelling) {
      s.net.hdiffs[1].stdev = 3.5;
      TGkfCovMat cm;
      cm.band = 1;
      cm.obs = {{TGkfObsKind::HDiff, 2}, {TGkfObsKind::HDiff, 4}};
      cm.values = {4, 1, 9};
      s.net.covmats.push_back(cm);
    }
    const std::string file = TempPath("roundtrip.gkf");
    std::string err;
    ASSERT_TRUE(savetofile(s.net, file, &err)) << err;
    ExpectGamaLocal(file);
    TGkf back;
    ASSERT_TRUE(loadfromfile(file, back, err)) << err;
    EXPECT_EQ(back.title, s.net.title);
    EXPECT_EQ(back.axes_xy, s.net.axes_xy);
    EXPECT_EQ(back.right_handed, s.net.right_handed);
    EXPECT_EQ(back.update_constrained, s.net.update_constrained);
    EXPECT_EQ(back.sigma_act, s.net.sigma_act);
    EXPECT_NEAR(back.dir_stdev, s.net.dir_stdev, 1e-6);
    EXPECT_NEAR(back.dist_stdev, s.net.dist_stdev, 1e-6);
    ASSERT_EQ(back.points.size(), s.net.points.size());
    for (size_t i = 0; i < back.points.size(); ++i) {
      EXPECT_EQ(back.points[i].id, s.net.points[i].id);
      EXPECT_EQ(back.points[i].fix, s.net.points[i].fix);
      EXPECT_EQ(back.points[i].adj, s.net.points[i].adj);
      EXPECT_EQ(back.points[i].HasXY, s.net.points[i].HasXY);
      if (s.net.points[i].HasXY) EXPECT_NEAR(back.points[i].x, s.net.points[i].x, 1e-6);
    }
    // every observation with its standpoint, target, value and weight
    auto key = [](const TGkf& g) {
      // A multiset, because the order may change in the file while the number of equal
      // observations may not. Numbers are compared as text with six decimals, which absorbs the
      // rounding of the file.
      std::multiset<std::string> k;
      std::map<int32_t, std::string> st;
      // Observations are keyed by the station's id and its instrument height in whole millimetres
      // and not by its number, since reading the file may number the stations differently.
      for (const TGkfStation& x : g.stations) st[x.number] = x.id + "@" + std::to_string(std::lround(x.ih * 1000));
      char buf[200];
      auto put = [&](const char* kind, const std::string& at, const std::string& to, double v, double sd) {
        std::snprintf(buf, sizeof buf, "%s %s %s %.6f %.4f", kind, at.c_str(), to.c_str(), v, sd);
        k.insert(buf);
      };
      for (const TGkfDirection& d : g.directions) put("dir", st[d.station], d.target, std::fmod(d.value, 360), d.stdev);
      for (const TGkfDistance& d : g.distances) put("dist", st[d.station], d.target, d.value, d.stdev);
      for (const TGkfSDistance& d : g.sdistances) put("sd", st[d.station], d.target + "/" + std::to_string(d.th), d.value, d.stdev);
      for (const TGkfZAngle& d : g.zangles) put("za", st[d.station], d.target + "/" + std::to_string(d.th), d.value, d.stdev);
      for (const TGkfAngle& a : g.angles) put("ang", st[a.station], a.bs + ">" + a.fs, a.value, a.stdev);
      for (const TGkfHDiff& h : g.hdiffs) put("dh", h.from, h.to + "/" + std::to_string(h.length), h.dh, h.stdev);
      return k;
    };
    // the observations of a network block out of their sets; covariances are compared by result
    EXPECT_EQ(key(back), key(s.net)) << file;
    ASSERT_EQ(back.covmats.size(), s.net.covmats.size());
    const Outcome a = Adjust(s.net, 3), b = Adjust(back, 3);
    ASSERT_TRUE(a.ok) << a.r.Error;
    ASSERT_TRUE(b.ok) << b.r.Error;
    // the file holds micrometres and 1e-9 gon: what that rounding leaves, far below the printed
    // digits (a weight read wrongly moves m0 by per cents)
    EXPECT_NEAR(a.r.m0, b.r.m0, 1e-3 + 1e-4 * a.r.m0);
    EXPECT_EQ(a.r.dof, b.r.dof);
    for (const tpoint& p : a.c.points[2]) {
      const tpoint* q = Find(b, p.id);
      ASSERT_NE(q, nullptr);
      EXPECT_NEAR(q->x, p.x, 1e-6);
      EXPECT_NEAR(q->y, p.y, 1e-6);
      EXPECT_NEAR(q->z, p.z, 1e-6);
      EXPECT_NEAR(q->sx, p.sx, 1e-3);
      EXPECT_NEAR(q->ea, p.ea, 1e-3);
    }
  }
  // These are checked for structure only; two of them come back as results in the test of the
  // saved file above.
  for (Synth (*make)() : {Traverse, Intersection, Resection}) {
    Synth s = make();
    ASSERT_TRUE(savetofile(s.net, TempPath("plain.gkf")));
    ExpectGamaLocal(TempPath("plain.gkf"));
  }
}

// Files the engine cannot take whole are refused, naming the element and its line.
TEST(GkfFile, WhatCannotBeTakenIsRefusedWithElementAndLine) {
  const std::string head =
      "<?xml version=\"1.0\"?>\n<gama-local xmlns=\"http://www.gnu.org/software/gama/gama-local\">\n<network>\n"
      "<points-observations direction-stdev=\"10\" distance-stdev=\"5\">\n"
      "<point id=\"A\" x=\"0\" y=\"0\" fix=\"xy\"/>\n<point id=\"B\" x=\"100\" y=\"0\" fix=\"xy\"/>\n"
      "<point id=\"P\" x=\"50\" y=\"50\" adj=\"xy\"/>\n";  // lines 1-7
  const std::string end = "</points-observations>\n</network>\n</gama-local>\n";
  struct Bad {
    std::string body;
    std::string needle;
  };
  const Bad bad[] = {
      {"<obs from=\"A\">\n<azimuth to=\"P\" val=\"50\"/>\n</obs>\n", "9. sor: a(z) <azimuth> elemet"},
      {"<coordinates>\n<point id=\"P\" x=\"50\" y=\"50\"/>\n<cov-mat dim=\"2\" band=\"0\">1 1</cov-mat>\n</coordinates>\n",
       "8. sor: a(z) <coordinates> elemet"},
      {"<vectors>\n<vec from=\"A\" to=\"P\" dx=\"1\" dy=\"1\" dz=\"0\"/>\n</vectors>\n", "8. sor: a(z) <vectors> elemet"},
      {"<obs from=\"A\">\n<direction to=\"P\" val=\"50\" weight=\"2\"/>\n</obs>\n", "9. sor: a(z) <direction> elem ismeretlen jellemzője: weight"},
      {"<obs from=\"A\">\n<bearing to=\"P\" val=\"50\"/>\n</obs>\n", "9. sor: ismeretlen elem az <obs> elemben: <bearing>"},
      {"<obs from=\"A\">\n<direction to=\"P\" val=\"50-30\"/>\n</obs>\n", "hibás szög"},
      {"<obs from=\"A\">\n<direction to=\"P\" val=\"50 30\"/>\n</obs>\n", "hibás szám"},
      {"<obs from=\"A\">\n<angle bs=\"B\" fs=\"P\" val=\"50\"/>\n</obs>\n", "9. sor: a(z) <angle> mérésnek nincs középhibája"},
      {"<obs from=\"A\">\n<direction to=\"P\" val=\"50\"/>\n<distance to=\"P\" val=\"70\"/>\n"
       "<cov-mat dim=\"3\" band=\"0\">1 1 1</cov-mat>\n</obs>\n",
       "11. sor: a <cov-mat> mérete (dim=3) nem egyezik"},
  };
  for (const Bad& b : bad) {
    const Outcome run = AdjustFile(WriteText("refused.gkf", head + b.body + end));
    EXPECT_FALSE(run.ok) << b.body;
    EXPECT_NE(run.r.Error.find(b.needle), std::string::npos) << run.r.Error;
    EXPECT_TRUE(run.c.points[2].empty());
  }
}

// The flag of earlier files is read as before; the program's own flag survives its file in a
// processing instruction that gama-local passes over.
TEST(GkfFile, TheConstrainedPointsFlagRoundTrips) {
  for (const char* v : {"no", "yes"}) {
    const std::string file = WriteText(
        "flag.gkf", std::string("<?xml version=\"1.0\"?>\n<!DOCTYPE gama-xml SYSTEM \"gama-local.dtd\">\n"
                                "<gama-local version=\"2.0\">\n<network axes-xy=\"ne\" angles=\"left-handed\">\n"
                                "<parameters sigma-apr=\"10\" update-constrained-coordinates=\"") +
                        v + "\"/>\n<points-observations/>\n</network>\n</gama-local>\n");
    TGkf net;
    std::string err;
    ASSERT_TRUE(loadfromfile(file, net, err)) << err;
    // The comparison binds before the conditional: "no" gives 0 and "yes" gives 1.
    EXPECT_EQ(net.update_constrained, std::string(v) == "no" ? 0 : 1);
  }
  for (uint8_t flag : {0, 1}) {
    Synth s = Free(false);
    s.net.update_constrained = flag;
    const std::string file = TempPath("flag2.gkf");
    ASSERT_TRUE(savetofile(s.net, file));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // Two truth values are compared: the instruction has to be in the file when the flag is 0 and
    // missing when it is 1. The second case then checks that a file without it is read as 1.
    EXPECT_EQ(text.str().find("<?kovandor update-constrained-coordinates=\"no\"?>") != std::string::npos, flag == 0);
    TGkf back;
    std::string err;
    ASSERT_TRUE(loadfromfile(file, back, err)) << err;
    EXPECT_EQ(back.update_constrained, flag);
  }
}

// A direction written with a rounded 60 in its seconds, 187-33-60.00, is 187°34'00": the network
// adjusts to the same point as the network with that direction in gon, and to the point the
// observations were made from. Sixty-one seconds or minutes are no angle.
TEST(GkfFile, SixtySecondsInAnAngleCarry) {
  // A(0,0), B(0,100) fixed, P(60,80) adjusted; x north, y east, directions clockwise from north.
  const double kGon = 400.0 / 360.0;
  // B lies due east of A, so the bearing is 90, and taking off the reading gives the orientation
  // that makes 187°34'00" exact. The other observations are computed from the same positions: P is
  // 100 m from A and the root of 60² + 20² = 4000 from B. They agree without misclosure, so P must
  // come out at (60, 80).
  const double orientA = 90.0 - (187.0 + 34.0 / 60.0);  // A's zero direction: A->B reads 187°34'00"
  const double dirAP = std::atan2(80.0, 60.0) / kRho - orientA;
  const double dirBP = 360.0 + std::atan2(-20.0, 60.0) / kRho - 270.0;  // B->A reads 0
  // Only the direction from A to B is left open, as text. The others are in gon, so a file with
  // 187-33-60.00 also mixes both notations. P starts some decimetres off, so that reaching 60 and
  // 80 takes an adjustment.
  auto network = [&](const std::string& dirAB) {
    std::ostringstream f;
    f << std::fixed << std::setprecision(12)
      << "<?xml version=\"1.0\"?>\n<gama-local xmlns=\"http://www.gnu.org/software/gama/gama-local\">\n<network>\n"
         "<parameters sigma-apr=\"10\" conf-pr=\"0.95\" tol-abs=\"1000\" sigma-act=\"apriori\"/>\n"
         "<points-observations direction-stdev=\"10\" distance-stdev=\"5\">\n"
         "<point id=\"A\" x=\"0\" y=\"0\" fix=\"xy\"/>\n<point id=\"B\" x=\"0\" y=\"100\" fix=\"xy\"/>\n"
         "<point id=\"P\" x=\"60.3\" y=\"79.6\" adj=\"xy\"/>\n"
         "<obs from=\"A\">\n<direction to=\"B\" val=\""
      << dirAB << "\"/>\n<direction to=\"P\" val=\"" << dirAP * kGon << "\"/>\n<distance to=\"P\" val=\"100\"/>\n</obs>\n"
      << "<obs from=\"B\">\n<direction to=\"A\" val=\"0\"/>\n<direction to=\"P\" val=\"" << dirBP * kGon
      << "\"/>\n<distance to=\"P\" val=\"" << std::sqrt(4000.0) << "\"/>\n</obs>\n"
      << "</points-observations>\n</network>\n</gama-local>\n";
    return f.str();
  };
  std::ostringstream gon;
  gon << std::fixed << std::setprecision(12) << (187.0 + 34.0 / 60.0) * kGon;
  const Outcome sixty = AdjustFile(WriteText("hatvan.gkf", network("187-33-60.00")));
  const Outcome ingon = AdjustFile(WriteText("ujfok.gkf", network(gon.str())));
  ASSERT_TRUE(sixty.ok) << sixty.r.Error;
  ASSERT_TRUE(ingon.ok) << ingon.r.Error;
  const tpoint* p = Find(sixty, "P");
  const tpoint* q = Find(ingon, "P");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(q, nullptr);
  EXPECT_NEAR(p->x, 60.0, 1e-6);
  EXPECT_NEAR(p->y, 80.0, 1e-6);
  // Much tighter than the check against the truth, because both files must lead to the same
  // reading. A carry that was lost would turn the direction by 60 seconds, about 29 mm over 100 m.
  EXPECT_NEAR(p->x, q->x, 1e-9);
  EXPECT_NEAR(p->y, q->y, 1e-9);
  for (const char* bad : {"187-33-61.00", "187-61-00.00"}) {
    const Outcome run = AdjustFile(WriteText("rossz_szog.gkf", network(bad)));
    EXPECT_FALSE(run.ok) << bad;
    EXPECT_NE(run.r.Error.find("hibás szög"), std::string::npos) << run.r.Error;
  }
}

// The field-book import's twin networks (d-m-s with negative values, and decimal gon) read into
// the same values here too: the engine and the import take angles through one rule.
TEST(GkfFile, SexagesimalAndGonTwinsReadAlike) {
  TGkf dms, gon;
  std::string err;
  ASSERT_TRUE(loadfromfile(std::string(KV_TEST_DATA) + "/kvmx/gama/fokperc.gkf", dms, err)) << err;
  ASSERT_TRUE(loadfromfile(std::string(KV_TEST_DATA) + "/kvmx/gama/ujfok.gkf", gon, err)) << err;
  ASSERT_EQ(dms.directions.size(), 6u);
  ASSERT_EQ(gon.directions.size(), 6u);
  const double want[] = {0.0, 90.45, 187.65, -11.11104, -0.9, 33.309};  // the gon file's 387.6544 and 399
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(dms.directions[i].value, want[i], 1e-9) << i;
    // The gon file writes the two negative angles as positive ones, 387.6544 gon for -11.11104
    // degrees and 399 gon for -0.9, so its values are compared up to a full turn. The d-m-s values
    // above are compared directly and must keep their minus sign.
    const double g = gon.directions[i].value;
    EXPECT_NEAR(std::remainder(g - want[i], 360.0), 0.0, 1e-9) << i;
  }
  ASSERT_EQ(dms.zangles.size(), 2u);
  ASSERT_EQ(gon.zangles.size(), 2u);
  EXPECT_NEAR(dms.zangles[0].value, 95.4, 1e-9);
  EXPECT_NEAR(gon.zangles[0].value, 95.4, 1e-9);
  ASSERT_EQ(dms.angles.size(), 1u);
  ASSERT_EQ(gon.angles.size(), 1u);
  EXPECT_NEAR(dms.angles[0].value, 45.0, 1e-9);
  EXPECT_NEAR(gon.angles[0].value, 45.0, 1e-9);
}

}  // namespace
}  // namespace kv
