// What a set of sightings brings to the engine as the instrument and the surveyor leave it:
// zenith angles read in face II, sightings of points that the network does not declare, and
// plane networks whose sets hold slope distances and zenith angles. The observations come from
// exact synthetic coordinates computed here, so the truth is the geometry itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "gkf_run.h"
#include "kvkiegy2/kvkiegy2.h"

namespace kv {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRho = kPi / 180;

struct P3 {
  double x, y, z;
};

// x northing, y easting, z height
const std::map<std::string, P3> kTruth = {
    {"A", {1500, 2300, 120.0}}, {"B", {800, 2600, 95.0}},  {"C", {700, 1500, 130.0}},
    {"S", {1000, 2000, 100.0}}, {"Q", {1250, 1700, 108.0}}, {"R", {1180, 2450, 103.0}},
};

double BearingDeg(const std::string& a, const std::string& b) {
  const P3 &p = kTruth.at(a), &q = kTruth.at(b);
  double t = std::atan2(q.y - p.y, q.x - p.x) / kRho;
  return t < 0 ? t + 360 : t;
}
double Horiz(const std::string& a, const std::string& b) {
  const P3 &p = kTruth.at(a), &q = kTruth.at(b);
  return std::hypot(q.x - p.x, q.y - p.y);
}
// zenith angle (degrees) and slope distance from a's instrument to b's target
double ZenithDeg(const std::string& a, double ih, const std::string& b, double th) {
  return std::atan2(Horiz(a, b), kTruth.at(b).z + th - kTruth.at(a).z - ih) / kRho;
}
double Slope(const std::string& a, double ih, const std::string& b, double th) {
  const double dz = kTruth.at(b).z + th - kTruth.at(a).z - ih;
  return std::hypot(Horiz(a, b), dz);
}

std::string F(double v, int dec) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", dec, v);
  return buf;
}
// d-m-s as the instrument writes it; seconds with `dec` decimals
std::string Dms(double deg, int dec = 5) {
  deg = std::fmod(deg + 360, 360);
  const double scale = std::pow(10.0, dec);
  long long u = std::llround(deg * 3600 * scale);
  const long long d = u / static_cast<long long>(3600 * scale);
  u -= d * static_cast<long long>(3600 * scale);
  const long long m = u / static_cast<long long>(60 * scale);
  u -= m * static_cast<long long>(60 * scale);
  return std::to_string(d) + "-" + (m < 10 ? "0" : "") + std::to_string(m) + "-" +
         (u < 10 * scale ? "0" : "") + F(static_cast<double>(u) / scale, dec);
}
std::string Gon(double deg) { return F(std::fmod(deg + 360, 360) * 400 / 360, 9); }

std::string Temp(const std::string& name) {
  const char* root = std::getenv("KV_TEST_ROOT");
  return (std::filesystem::path(root ? root : "/tmp") / ("s_" + name)).string();
}

using synth::Outcome;

Outcome AdjustText(const std::string& name, const std::string& text) {
  const std::string file = Temp(name);
  std::ofstream(file, std::ios::binary) << text;
  TGkfAdjustOptions opt;
  getdefaultadjustoptions(opt);
  opt.Algorithm = 1;
  Outcome run;
  run.ok = adjustnetwork(file, opt, run.r, run.c, run.o);
  return run;
}

std::string Network(const std::string& points, const std::string& sets) {
  return "<?xml version=\"1.0\"?>\n<gama-local xmlns=\"http://www.gnu.org/software/gama/gama-local\">\n"
         "<network axes-xy=\"ne\">\n<parameters sigma-apr=\"10\" sigma-act=\"aposteriori\"/>\n"
         "<points-observations direction-stdev=\"10\" distance-stdev=\"5\" zenith-angle-stdev=\"10\">\n" +
         points + sets + "</points-observations>\n</network>\n</gama-local>\n";
}

std::string Point(const std::string& id, const std::string& attrs) {
  return "<point id=\"" + id + "\" " + attrs + "/>\n";
}
std::string Fixed(const std::string& id, bool z) {
  const P3& p = kTruth.at(id);
  return Point(id, "x=\"" + F(p.x, 4) + "\" y=\"" + F(p.y, 4) + "\"" + (z ? " z=\"" + F(p.z, 4) + "\"" : "") +
                       " fix=\"" + (z ? "xyz" : "xy") + "\"");
}
// an adjusted point with approximate coordinates a few metres off
std::string Approx(const std::string& id, bool z) {
  const P3& p = kTruth.at(id);
  return Point(id, "x=\"" + F(p.x + 3.1, 3) + "\" y=\"" + F(p.y - 2.4, 3) + "\"" +
                       (z ? " z=\"" + F(p.z + 0.7, 3) + "\"" : "") + " adj=\"" + (z ? "xyz" : "xy") + "\"");
}

// --- zenith angles of face II ----------------------------------------------------------------

// One station sees three fixed points in both faces: a set of face I readings and a set of
// face II readings (directions turned by 180, zenith angles 360 - z), each with its slope
// distances. A zenith angle above 180 is the face II reading of 360 - z, so the station comes
// out where it stands and the exact readings leave no residual; the report shows the face II
// zenith angles as they were read. Written in d-m-s and in gon.
TEST(GkfSightings, FaceTwoZenithAnglesAreTheirFaceOneComplement) {
  const double ih = 1.55, th = 1.8;
  for (const bool gon : {false, true}) {
    auto angle = [&](double deg) { return gon ? Gon(deg) : Dms(deg); };
    std::string sets;
    for (int face : {1, 2}) {
      sets += "<obs from=\"S\" from_dh=\"" + F(ih, 3) + "\">\n";
      for (const char* t : {"A", "B", "C"}) {
        const double dir = BearingDeg("S", t) - 37.25 + (face == 2 ? 180 : 0);
        const double z = ZenithDeg("S", ih, t, th);
        sets += "<direction to=\"" + std::string(t) + "\" val=\"" + angle(dir) + "\"/>\n";
        sets += "<s-distance to=\"" + std::string(t) + "\" val=\"" + F(Slope("S", ih, t, th), 6) + "\" to_dh=\"" +
                F(th, 3) + "\"/>\n";
        sets += "<z-angle to=\"" + std::string(t) + "\" val=\"" + angle(face == 2 ? 360 - z : z) + "\" to_dh=\"" +
                F(th, 3) + "\"/>\n";
      }
      sets += "</obs>\n";
    }
    const Outcome run =
        AdjustText("faces.gkf", Network(Fixed("A", true) + Fixed("B", true) + Fixed("C", true) + Approx("S", true), sets));
    ASSERT_TRUE(run.ok) << run.r.Error;
    const tpoint* s = run.Find("S");
    ASSERT_NE(s, nullptr);
    EXPECT_NEAR(s->x, 1000, 1e-4) << gon;
    EXPECT_NEAR(s->y, 2000, 1e-4) << gon;
    EXPECT_NEAR(s->z, 100, 1e-4) << gon;
    EXPECT_LT(run.r.m0, 0.01) << gon;
    ASSERT_EQ(run.o.zangles.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
      const tobservation& o = run.o.zangles[i];
      const double read = ZenithDeg("S", ih, o.to, th);
      EXPECT_NEAR(o.observed, i < 3 ? read : 360 - read, 1e-6) << o.to;
      EXPECT_NEAR(o.adjusted, o.observed, 1e-6) << o.to;
      EXPECT_LT(std::fabs(o.residual), 0.01) << o.to;
    }
  }
}

// Rounded to 0.01" as a field book holds them, with the face I zenith angle to A 0.6" larger
// than its face II reading's complement: the station stays within a millimetre, and both
// readings of the pair come out smaller as read (the face I value, and the face II reading
// whose complement comes out larger), by 0.6" together.
TEST(GkfSightings, FaceTwoResidualsAreShownInTheSenseOfTheReading) {
  const double ih = 1.5, th = 1.5;
  std::string sets = "<obs from=\"S\" from_dh=\"1.5\">\n";
  for (const char* t : {"A", "B", "C"}) {
    const double z = ZenithDeg("S", ih, t, th);
    const double off = std::string(t) == "A" ? 0.6 / 3600 : 0;
    sets += "<direction to=\"" + std::string(t) + "\" val=\"" + Dms(BearingDeg("S", t), 2) + "\"/>\n";
    sets += "<s-distance to=\"" + std::string(t) + "\" val=\"" + F(Slope("S", ih, t, th), 4) + "\" to_dh=\"1.5\"/>\n";
    sets += "<z-angle to=\"" + std::string(t) + "\" val=\"" + Dms(z + off, 2) + "\" to_dh=\"1.5\"/>\n";
    sets += "<z-angle to=\"" + std::string(t) + "\" val=\"" + Dms(360 - z, 2) + "\" to_dh=\"1.5\"/>\n";
  }
  sets += "</obs>\n";
  const Outcome run =
      AdjustText("faces2.gkf", Network(Fixed("A", true) + Fixed("B", true) + Fixed("C", true) + Approx("S", true), sets));
  ASSERT_TRUE(run.ok) << run.r.Error;
  EXPECT_NEAR(run.Find("S")->x, 1000, 1e-3);
  EXPECT_NEAR(run.Find("S")->y, 2000, 1e-3);
  EXPECT_NEAR(run.Find("S")->z, 100, 1e-3);
  EXPECT_LT(run.r.m0, 1.0);  // a-priori 10: the readings agree to the rounding
  ASSERT_EQ(run.o.zangles.size(), 6u);
  const tobservation &f1 = run.o.zangles[0], &f2 = run.o.zangles[1];
  ASSERT_EQ(f1.to, "A");
  ASSERT_EQ(f2.to, "A");
  EXPECT_GT(f2.observed, 180);
  // one adjusted zenith angle for both: as read, the residuals share their sign and sum to -0.6"
  EXPECT_LT(f1.residual, 0);
  EXPECT_LT(f2.residual, 0);
  EXPECT_NEAR(f1.residual + f2.residual, -0.6, 0.02);
  EXPECT_NEAR(f1.adjusted + f2.adjusted, 360, 1e-6);
}

// A zenith angle beyond a full turn is no reading of either face.
TEST(GkfSightings, ZenithAngleBeyondAFullTurnIsRefused) {
  std::string sets = "<obs from=\"S\">\n<direction to=\"A\" val=\"0-00-00\"/>\n<direction to=\"B\" val=\"" +
                     Dms(BearingDeg("S", "B") - BearingDeg("S", "A")) + "\"/>\n<z-angle to=\"A\" val=\"370-00-00\"/>\n"
                     "</obs>\n";
  const Outcome run =
      AdjustText("z370.gkf", Network(Fixed("A", true) + Fixed("B", true) + Approx("S", true), sets));
  EXPECT_FALSE(run.ok);
  EXPECT_NE(run.r.Error.find("S - A zenitszög (370 fok) hibás: 0 és 360 fok között lehet"), std::string::npos)
      << run.r.Error;
}

// --- sightings of points the network does not declare ---------------------------------------

// A plane network of fixed A, B, C and new S, Q. Sightings of G4 (no <point> element) and the
// set of station G5 (none either) are left out, each named, as is the orientation of the set
// from B whose only direction went to G4 (its distance stays). The rest adjusts to the exact
// points: S and Q, and an orientation unknown only for the sets that kept a direction. A
// cov-mat of the set from A loses G4's row and column.
TEST(GkfSightings, UndeclaredPointsAreLeftOutAndNamed) {
  auto dir = [](const std::string& from, const std::string& to, double ori) {
    return "<direction to=\"" + to + "\" val=\"" + Dms(BearingDeg(from, to) - ori) + "\"/>\n";
  };
  auto dist = [](const std::string& from, const std::string& to) {
    return "<distance to=\"" + to + "\" val=\"" + F(Horiz(from, to), 5) + "\"/>\n";
  };
  const std::string sets =
      "<obs from=\"A\">\n" + dir("A", "B", 12) + dir("A", "S", 12) + "<direction to=\"G4\" val=\"101-10-10\"/>\n" +
      dir("A", "Q", 12) + dist("A", "S") + "<distance to=\"G4\" val=\"123.456\"/>\n" +
      "<cov-mat dim=\"6\" band=\"1\">\n9 1\n9 1\n9 1\n9 1\n25 1\n25\n</cov-mat>\n</obs>\n" +
      "<obs from=\"B\">\n<direction to=\"G4\" val=\"10-00-00\"/>\n" + dist("B", "S") + dist("B", "Q") + "</obs>\n" +
      "<obs from=\"C\">\n" + dir("C", "A", 200) + dir("C", "S", 200) + dir("C", "Q", 200) + dist("C", "Q") +
      "</obs>\n<obs from=\"G5\">\n<direction to=\"A\" val=\"0-00-00\"/>\n<direction to=\"S\" val=\"45-00-00\"/>\n"
      "</obs>\n<height-differences>\n<dh from=\"A\" to=\"G4\" val=\"1.2\" dist=\"0.3\"/>\n</height-differences>\n";
  const Outcome run = AdjustText(
      "undeclared.gkf", Network(Fixed("A", false) + Fixed("B", false) + Fixed("C", false) + Approx("S", false) +
                                    Approx("Q", false),
                                sets));
  ASSERT_TRUE(run.ok) << run.r.Error;
  for (const char* id : {"S", "Q"}) {
    EXPECT_NEAR(run.Find(id)->x, kTruth.at(id).x, 1e-4) << id;
    EXPECT_NEAR(run.Find(id)->y, kTruth.at(id).y, 1e-4) << id;
  }
  EXPECT_LT(run.r.m0, 0.01);
  // kept: A 3 directions and 1 distance, B 2 distances, C 3 directions and 1 distance
  EXPECT_EQ(run.r.observations, 10);
  EXPECT_EQ(run.r.unknowns, 4 + 2);  // S, Q and the orientations of A and C
  const std::vector<std::string> named = {
      "A - G4 irány: a(z) G4 pont nem szerepel a hálózat pontjai között",
      "B - G4 irány: a(z) G4 pont nem szerepel a hálózat pontjai között",
      "B álláspont tájékozása: minden iránya kimaradt, ezért nincs tájékozási ismeretlene",
      "A - G4 távolság: a(z) G4 pont nem szerepel a hálózat pontjai között",
      "A - G4 magasságkülönbség: a(z) G4 pont nem szerepel a hálózat pontjai között",
  };
  for (const std::string& n : named)
    EXPECT_NE(std::find(run.r.leftOut.begin(), run.r.leftOut.end(), n), run.r.leftOut.end()) << n;
  const std::string g5 = "G5 - A irány: a(z) G5 álláspont nem szerepel a hálózat pontjai között";
  EXPECT_NE(std::find(run.r.leftOut.begin(), run.r.leftOut.end(), g5), run.r.leftOut.end());
  EXPECT_EQ(run.r.leftOut.size(), named.size() + 2);  // G5 - A and G5 - S
  // the report names them, whatever its options
  TGkfReportOptions ro;
  ro.characteristics = ro.coordinates = ro.orientations = ro.observations = ro.ellipses = false;
  std::vector<std::string> lines;
  TGkf net;
  getreport(run.r, run.c, run.o, ro, net, lines);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  EXPECT_NE(all.find("Kihagyott mérések (7, nem vettek részt a kiegyenlítésben):"), std::string::npos) << all;
  EXPECT_NE(all.find("  A - G4 irány: a(z) G4 pont nem szerepel a hálózat pontjai között"), std::string::npos) << all;
  EXPECT_NE(all.find("  G5 - S irány: a(z) G5 álláspont nem szerepel a hálózat pontjai"), std::string::npos) << all;
}

// --- plane networks of sets measured in 3D ---------------------------------------------------

// Fixed A, B, C and new S, Q, R without heights: every set holds directions, slope distances
// and zenith angles (one zenith angle read in face II). Adjusted in the plane, each slope
// distance is taken as s·sin z with the zenith angle of its set and target, weighed by both
// deviations; the result equals that of the same network with those horizontal distances and
// the deviations propagated here, and the points are the exact ones. A zenith angle without a
// slope distance has nothing to give the plane: it is left out, named.
TEST(GkfSightings, PlaneClustersWithSlopeDistancesUseTheirHorizontalParts) {
  const double ih = 1.6, th = 1.3;
  // the set's defaults: 5 mm, and 10" beside d-m-s values
  const double sigS = 0.005, sigZ = 10 / 3600.0 * kRho;  // m, rad
  const std::vector<std::pair<std::string, std::vector<std::string>>> plan = {
      {"A", {"B", "S", "R"}}, {"B", {"C", "S", "R"}}, {"C", {"A", "Q", "S"}},
      {"S", {"A", "Q", "R"}}, {"Q", {"A", "S"}},      {"R", {"S", "B"}},
  };
  std::string slope, horiz;
  for (const auto& [st, targets] : plan) {
    slope += "<obs from=\"" + st + "\" from_dh=\"" + F(ih, 3) + "\">\n";
    horiz += "<obs from=\"" + st + "\">\n";
    for (const std::string& t : targets) {
      const std::string d = "<direction to=\"" + t + "\" val=\"" + Dms(BearingDeg(st, t) - 5) + "\"/>\n";
      slope += d;
      horiz += d;
      const double z = ZenithDeg(st, ih, t, th), s = Slope(st, ih, t, th);
      const bool face2 = st == "S" && t == "Q";
      slope += "<s-distance to=\"" + t + "\" val=\"" + F(s, 6) + "\" to_dh=\"" + F(th, 3) + "\"/>\n";
      slope += "<z-angle to=\"" + t + "\" val=\"" + Dms(face2 ? 360 - z : z) + "\" to_dh=\"" + F(th, 3) + "\"/>\n";
      const double sd = std::hypot(std::sin(z * kRho) * sigS, s * std::cos(z * kRho) * sigZ) * 1000;
      horiz += "<distance to=\"" + t + "\" val=\"" + F(s * std::sin(z * kRho), 6) + "\" stdev=\"" + F(sd, 9) +
               "\"/>\n";
    }
    if (st == "A") slope += "<z-angle to=\"C\" val=\"" + Dms(ZenithDeg("A", ih, "C", th)) + "\"/>\n";
    slope += "</obs>\n";
    horiz += "</obs>\n";
  }
  const std::string points = Fixed("A", false) + Fixed("B", false) + Fixed("C", false) + Approx("S", false) +
                             Approx("Q", false) + Approx("R", false);
  const std::string params = "<parameters sigma-apr=\"10\" sigma-act=\"apriori\"/>";
  auto apriori = [&](std::string text) {
    const size_t at = text.find("<parameters");
    text.replace(at, text.find("/>", at) + 2 - at, params);
    return text;
  };
  const Outcome fromSlope = AdjustText("plane_slope.gkf", apriori(Network(points, slope)));
  ASSERT_TRUE(fromSlope.ok) << fromSlope.r.Error;
  const Outcome fromHoriz = AdjustText("plane_horiz.gkf", apriori(Network(points, horiz)));
  ASSERT_TRUE(fromHoriz.ok) << fromHoriz.r.Error;
  EXPECT_EQ(fromSlope.r.dimension, 2);
  EXPECT_EQ(fromSlope.r.reducedSDistances, 16);
  EXPECT_EQ(fromSlope.o.distances.size(), 16u);
  EXPECT_TRUE(fromSlope.o.sdistances.empty());
  EXPECT_TRUE(fromSlope.o.zangles.empty());
  EXPECT_EQ(fromSlope.r.observations, fromHoriz.r.observations);
  EXPECT_EQ(fromSlope.r.dof, fromHoriz.r.dof);
  for (const char* id : {"S", "Q", "R"}) {
    const tpoint *a = fromSlope.Find(id), *b = fromHoriz.Find(id);
    ASSERT_TRUE(a && b) << id;
    EXPECT_NEAR(a->x, kTruth.at(id).x, 1e-4) << id;
    EXPECT_NEAR(a->y, kTruth.at(id).y, 1e-4) << id;
    EXPECT_NEAR(a->sx, b->sx, 1e-6) << id;
    EXPECT_NEAR(a->sy, b->sy, 1e-6) << id;
    EXPECT_GT(a->sx, 0) << id;
  }
  ASSERT_EQ(fromSlope.r.leftOut.size(), 1u);
  EXPECT_EQ(fromSlope.r.leftOut[0],
            "A - C zenitszög: a(z) A és C pontnak nincs magassága (sem adott, sem kiegyenlítendő)");
}

// A slope distance between points without heights and without a zenith angle in its set to
// reduce it is refused, naming the points that lack a height; where both ends have heights it
// stays a slope distance of a 3D adjustment.
TEST(GkfSightings, SlopeDistanceWithoutZenithSaysWhichPointLacksAHeight) {
  const double ih = 1.5, th = 1.5;
  auto sets = [&](bool withZenith) {
    std::string s = "<obs from=\"A\" from_dh=\"1.5\">\n<direction to=\"B\" val=\"0-00-00\"/>\n<direction to=\"S\" val=\"" +
                    Dms(BearingDeg("A", "S") - BearingDeg("A", "B")) + "\"/>\n<s-distance to=\"S\" val=\"" +
                    F(Slope("A", ih, "S", th), 6) + "\" to_dh=\"1.5\"/>\n";
    if (withZenith) s += "<z-angle to=\"S\" val=\"" + Dms(ZenithDeg("A", ih, "S", th)) + "\" to_dh=\"1.5\"/>\n";
    s += "</obs>\n<obs from=\"B\">\n<direction to=\"A\" val=\"0-00-00\"/>\n<direction to=\"S\" val=\"" +
         Dms(BearingDeg("B", "S") - BearingDeg("B", "A")) + "\"/>\n</obs>\n";
    return s;
  };
  const Outcome bare = AdjustText(
      "nozen.gkf", Network(Fixed("A", true) + Fixed("B", true) + Approx("S", false), sets(false)));
  EXPECT_FALSE(bare.ok);
  EXPECT_EQ(bare.r.Error,
            "A(z) A - S ferde távolság nem használható: a(z) S pontnak nincs magassága (sem adott, sem "
            "kiegyenlítendő), és a mérési csoportjában nincs hozzá zenitszög, amellyel vízszintesre redukálható");
  const Outcome plane = AdjustText(
      "withzen.gkf", Network(Fixed("A", true) + Fixed("B", true) + Approx("S", false), sets(true)));
  ASSERT_TRUE(plane.ok) << plane.r.Error;
  EXPECT_NEAR(plane.Find("S")->x, 1000, 1e-4);
  EXPECT_NEAR(plane.Find("S")->y, 2000, 1e-4);
  EXPECT_EQ(plane.r.reducedSDistances, 1);
  const Outcome space = AdjustText(
      "space.gkf", Network(Fixed("A", true) + Fixed("B", true) + Approx("S", true), sets(true)));
  ASSERT_TRUE(space.ok) << space.r.Error;
  EXPECT_EQ(space.r.reducedSDistances, 0);
  EXPECT_EQ(space.o.sdistances.size(), 1u);
  EXPECT_NEAR(space.Find("S")->z, 100, 1e-4);
}


// --- names and values as other programs write them -------------------------------------------

// A network whose sets sight their targets with blanks around the names (" S", "Q "), from a
// station written " C ", adjusts exactly as the one with clean names: the blanks are no part of
// a name. Its directions are in gon with an exponent ("1.23e+02"), which is a number, not d-m-s.
TEST(GkfSightings, PaddedNamesAndExponentsAdjustLikeTheCleanNetwork) {
  auto sets = [](const char* l, const char* r, bool exponent) {
    std::string s;
    for (const char* from : {"A", "B", "C"}) {
      s += std::string("<obs from=\"") + l + from + r + "\">\n";
      for (const char* to : {"S", "Q"}) {
        const double gon = std::fmod(BearingDeg(from, to) + 360, 360) * 400 / 360;
        char v[64];
        std::snprintf(v, sizeof v, exponent ? "%.12e" : "%.10f", gon);
        s += std::string("<direction to=\"") + l + to + r + "\" val=\"" + v + "\"/>\n";
        s += std::string("<distance to=\"") + l + to + r + "\" val=\"" + F(Horiz(from, to), 5) + "\"/>\n";
      }
      s += "</obs>\n";
    }
    return s;
  };
  const std::string points = Fixed("A", false) + Fixed("B", false) + Fixed("C", false);
  const Outcome clean = AdjustText("clean.gkf", Network(points + Approx("S", false) + Approx("Q", false),
                                                        sets("", "", false)));
  ASSERT_TRUE(clean.ok) << clean.r.Error;
  const Outcome padded = AdjustText(
      "padded.gkf", Network(points + Point(" S", "x=\"1003.1\" y=\"1997.6\" adj=\"xy\"") +
                                Point("Q ", "x=\"1253.1\" y=\"1697.6\" adj=\"xy\""),
                            sets(" ", "  ", true)));
  ASSERT_TRUE(padded.ok) << padded.r.Error;
  EXPECT_TRUE(padded.r.leftOut.empty()) << padded.r.leftOut.front();
  EXPECT_EQ(padded.r.observations, clean.r.observations);
  EXPECT_EQ(padded.r.observations, 12);
  for (const char* id : {"S", "Q"}) {
    ASSERT_NE(padded.Find(id), nullptr) << id;
    EXPECT_NEAR(padded.Find(id)->x, kTruth.at(id).x, 1e-4) << id;
    EXPECT_NEAR(padded.Find(id)->y, kTruth.at(id).y, 1e-4) << id;
    EXPECT_NEAR(clean.Find(id)->x, kTruth.at(id).x, 1e-4) << id;
  }
}

// A value in gon that overflows as an angle, or is not decimal, refuses the network, naming the
// element and its line.
TEST(GkfSightings, AngleValuesThatAreNoDecimalAngleAreRefused) {
  for (const char* val : {"7e306", "0x10", "inf", "1e400", "3.2e-0x5"}) {
    const std::string sets = "<obs from=\"A\">\n<direction to=\"B\" val=\"0\"/>\n<direction to=\"C\" val=\"" +
                             std::string(val) + "\"/>\n</obs>\n";
    const Outcome run =
        AdjustText("val.gkf", Network(Fixed("A", false) + Fixed("B", false) + Approx("C", false), sets));
    EXPECT_FALSE(run.ok) << val;
    EXPECT_NE(run.r.Error.find("11. sor"), std::string::npos) << run.r.Error;
    EXPECT_NE(run.r.Error.find("direction"), std::string::npos) << run.r.Error;
    EXPECT_NE(run.r.Error.find(val), std::string::npos) << run.r.Error;
  }
}

}  // namespace
}  // namespace kv
