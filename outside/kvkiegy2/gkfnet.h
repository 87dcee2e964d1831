// Internal to the engine: the network as the adjustment sees it (points, stations, observation
// rows and their linearisation), built from the file's model, and the placement of the points
// that come without a position.
#pragma once

#include <Eigen/Dense>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "kvkiegy2/kvkiegy2.h"

namespace kv::gkf {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRho = kPi / 180.0;           // degrees to radians
constexpr double kSec = kPi / (180.0 * 3600);  // arc seconds to radians

enum Kind { kDir, kDist, kSDist, kZAng, kHDiff, kAngle };
// The kind's Hungarian name in messages and reports ("irány", "távolság" ...).
const char* KindName(Kind k);

struct Pt {
  std::string id;
  double x = 0, y = 0, z = 0;     // current estimate
  double x0 = 0, y0 = 0, z0 = 0;  // given values
  bool fixXY = false, fixZ = false, adjXY = false, adjZ = false, conXY = false, conZ = false;
  bool hasXY = false, hasZ = false;  // a position (height) is known or placed
  bool observed = false;
  int ix = -1, iy = -1, iz = -1;
};

struct St {
  int32_t number = 0;
  int pt = -1;
  double ih = 0;
  double ori = 0;
  double ori0 = 0;
  bool hasOri = false;
  bool needsOri = false;
  int io = -1;
};

struct Ob {
  Kind kind;
  int st = -1;           // station (not for height differences)
  int from = -1, to = -1;
  double value = 0;      // degrees or m
  double th = 0;         // target height
  double sigma = 1;      // metres or radians
  size_t source = 0;     // index in its list of the network
  int to2 = -1;          // an angle's foresight (to is its backsight)
  bool face2 = false;    // a zenith angle read in face II: value holds 360 - the reading
};

// Correlated observations: the rows of a cov-mat block and the inverse of the Cholesky factor
// of their correlation matrix, which whitens them.
struct Block {
  std::vector<int> rows;
  Eigen::MatrixXd whiten;
};


struct Net {
  std::vector<Pt> pts;
  std::vector<St> sts;
  std::vector<Ob> obs;
  std::unordered_map<std::string, int> byId;
  std::vector<Block> blocks;
  bool update = true;
  int dim = 2;  // 1, 2 or 3
  // -1 where the angle sense of the file is opposite to the handedness of its axes: the engine
  // turns its directions and angles around and turns the results back
  double sense = 1;
  // whether the run may go on (the caller's, asked during long work); null: always
  const std::function<bool()>* proceed = nullptr;
  bool Stopped() const { return proceed && !(*proceed)(); }
};

// The failure of a run the caller stopped.
constexpr const char* kStoppedText = "A kiegyenlítést a felhasználó megszakította";

// Linearised row of observation o at the current estimate: coefficients (unknown, value) in
// metres or radians per metre/radian, and the computed value (m or rad).
struct Row {
  int idx[7];
  double a[7];
  int n = 0;
  double computed = 0;
  void Add(int i, double v) {
    if (i < 0) return;
    idx[n] = i;
    a[n] = v;
    ++n;
  }
};

// Bearing of (dx, dy) in [0, 2 pi).
double Bearing(double dx, double dy);

// Row r of observation o at the current estimate.
void Linearise(const Net& net, const Ob& o, Row& r);
// Observed minus computed, in metres or radians.
double AbsTerm(const Ob& o, const Row& r);
// The horizontal length of the observation's sight (an angle's shorter one).
double HorizDist(const Net& net, const Ob& o);

// The network of g; false with r.Error set.
bool Build(const TGkf& g, Net& net, TGkfAdjustResult& r);

// The choices a placement made that no observation decided, in the order made: the point
// each placed (a crossing of two distances, or the first point of a part hinged on two
// points). flips: the choices, by that order, to take the other way.
struct Choices {
  std::vector<int> flips;
  std::vector<int> made;
};

// A similarity p_B = c_B + T + M (q_A - c_A), M = [a -b; b a]: a part placed in frame A moved
// onto frame B. With mirror, q_A is first mirrored (y to -y; c_A is taken in the mirrored frame).
struct Similarity {
  double cax = 0, cay = 0, cbx = 0, cby = 0, tx = 0, ty = 0, a = 1, b = 0;
  bool mirror = false;
  void Map(double qx, double qy, double& px, double& py) const {
    const double u = qx - cax, v = (mirror ? -qy : qy) - cay;
    px = cbx + tx + a * u - b * v;
    py = cby + ty + b * u + a * v;
  }
  // The turn from A to B (of a frame not mirrored).
  double Turn() const;
  Similarity Inverse() const;  // of a similarity without mirror
};

// A ray of frame B, from (ox, oy) in the direction t (x = ox + d cos t, y = oy + d sin t),
// through the point that frame A has at (qx, qy).
struct JoinRay {
  double ox, oy, t, qx, qy;
};

// The similarity from A to B that puts every q on its ray, and every point of same (q in A,
// o in B, t unused) onto its place: linear in (T, a, b), so solved in one step. False without
// a ray, with fewer than four rows (a shared point gives two), where the rows leave the four
// numbers poorly determined, or where a ray misses its point by more than about a thousandth
// of its length.
bool SimilarityFromRays(const std::vector<JoinRay>& rays, const std::vector<JoinRay>& same, Similarity& s);

// What ties a part placed in a frame of its own to a base frame, for FitJoin. An end is a point
// at its place in the base, or a point of the part at its place in the part's frame (moved by
// the similarity). A direction's orientation is the base's, the part's (turned with it), or
// unknown (fitted, where two or more directions share it).
struct JoinEnd {
  double x = 0, y = 0;
  bool moves = false;
};
struct JoinOri {
  enum How { Fixed, Turns, Free } how = Free;
  double value = 0;  // radians: the base's orientation (Fixed), the part's (Turns)
};
struct JoinCond {
  enum Type { Dist, Dir, Angle, Same } type = Dist;
  // ends: a distance between a and b; a direction from a to b (value + orientation = bearing);
  // an angle at a from b clockwise to c in the sense of the directions (value = bearing(a, c) -
  // bearing(a, b)); Same: the part's end a is the base's end b
  int a = -1, b = -1, c = -1;
  int ori = -1;       // a direction's orientation
  double value = 0;   // m or rad
  double sigma = 1;   // m or rad
};
struct JoinProblem {
  std::vector<JoinEnd> ends;
  std::vector<JoinOri> oris;
  std::vector<JoinCond> conds;
  bool scaled = true;  // the part's scale is its measured distances': 3 parameters, else 4
  bool handed = true;  // false: the part's shape came from distances alone, its mirror image is as good
};
struct JoinFit {
  Similarity s;
  double cost = 0;   // sum of the squared residuals over their deviations
  int dof = 0;       // conditions (a shared point counting two) less unknowns
  double worst = 0;  // the largest residual over its deviation
};

// The similarity that moves the part onto the base and fits every condition (a small least
// squares from a dozen turns or two, both mirror images where the part is not handed). Only
// answers with more conditions than unknowns (or exactly as many, where they are linear in the
// similarity: rays all one way and shared points, the scale free), a sound conditioning, places
// of the moved ends determined within a twentieth of a sight and misfits within a twentieth of
// each sight (the parts' shapes are unadjusted approximations; a hundredth for a part that is
// not handed) count. Empty where none does, or
// where more than two distinct ones do; one; or two where a second fits nearly as well (a choice
// the observations do not make), the better first.
std::vector<JoinFit> FitJoin(const JoinProblem& p);

// A circle of a measured distance about a placed point.
struct Circle {
  double x, y, r;
};

// The point on three or more circles whose centres are not near one line (linear
// trilateration); false where they are, or where the circles do not meet near one point.
bool Trilaterate(const std::vector<Circle>& cs, double& x, double& y);

// Positions, heights and orientations from the observations for what has none; false with
// r.Error set when one cannot be had. A height that no observation reaches is left out
// (adjZ cleared, named in r.heightsLeftOut).
bool PlaceApproximate(Net& net, TGkfAdjustResult& r, Choices* choices = nullptr);

}  // namespace kv::gkf
