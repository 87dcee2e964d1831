// kvkiegy2: the least-squares engine of the adjustments (local geodetic networks of the
// gama-local kind). The caller composes a network (clearnetwork, addpoint, addstation and the
// observations tied to a station by its number), adjusts it (adjustlocalnetwork, or
// adjustnetwork from a *.gkf file), asks for the report (getreport) or writes the network as GNU
// Gama XML (savetofile). No entry point throws: a failure gives false and a reason in
// TGkfAdjustResult::Error, and empty results unless TGkfAdjustResult::doubtful says they are
// kept to be shown. A run that has not converged within MaxIterations is a failure.
//
// Conventions: x northing, y easting, z height (metres); directions clockwise from the x axis,
// angles in degrees (the network's angle unit is 360); deviations of distances in mm, of
// angles in arc seconds; the deviation of a height difference is sigma-apr · sqrt(length in km).
// A network read from a file keeps the file's axes and angle sense (axes_xy, right_handed):
// its coordinates, directions, orientations and ellipse bearings stay in that frame.
// A zenith angle above 180° is the face II reading of 360° - z. An observation of a point that
// has no <point> element is left out and named (TGkfAdjustResult::leftOut), as is a zenith
// angle between points without heights; a slope distance between such points is taken as the
// horizontal distance s·sin z with a zenith angle of its set and target.
// An observation's stdev of 0 takes the network's deviation of its kind; a cov-mat block gives
// the covariances of the observations it lists (mm², arc seconds², mm · arc seconds).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv {

// A point. fix: "xy", "xyz" or "z" = fixed components; adj: "xy", "xyz", "z" in lower case =
// adjusted, "XY", "XYZ", "Z" in upper case = constrained (they carry the datum of a free
// network: the solution of minimum norm over them). HasXY/HasZ false: the point has no position
// (height) of its own; the engine places it from the observations.
struct TGkfPoint {
  std::string id;  // at most 20 characters
  double x = 0, y = 0, z = 0;
  std::string fix, adj;
  bool HasXY = true, HasZ = true;
};

// A station set-up: number ties its observations; one orientation unknown per set-up.
struct TGkfStation {
  int32_t number = 0;
  std::string id;
  double ih = 0;  // instrument height
};

// Direction (degrees) or horizontal distance (m) from station `station` to `target`.
struct TGkfDirection {
  std::string target;
  double value = 0;
  int32_t station = 0;
  double stdev = 0;  // mm or arc seconds; 0: the network's
};
using TGkfDistance = TGkfDirection;

// Slope distance (m) or zenith angle (degrees) with the target height.
struct TGkfSDistance {
  std::string target;
  double value = 0;
  double th = 0;
  int32_t station = 0;
  double stdev = 0;
};
using TGkfZAngle = TGkfSDistance;

// Height difference from `from` to `to` over `length` km.
struct TGkfHDiff {
  std::string from, to;
  double dh = 0;
  double length = 0;
  double reserved = 0;  // always 0
  double stdev = 0;     // mm; 0: sigma-apr · sqrt(length)
};

// Horizontal angle at station `station` from the backsight `bs` clockwise to the foresight `fs`.
struct TGkfAngle {
  std::string bs, fs;
  double value = 0;  // degrees
  int32_t station = 0;
  double stdev = 0;
};

enum class TGkfObsKind : uint8_t { Direction, Distance, SDistance, ZAngle, HDiff, Angle };
struct TGkfObsRef {
  TGkfObsKind kind = TGkfObsKind::Direction;
  size_t index = 0;  // in the network's list of that kind
};

// Covariances of correlated observations: the upper band of the symmetric matrix, row by row
// (row i holds the elements i..min(i + band, dim - 1)), in the order of `obs`.
struct TGkfCovMat {
  std::vector<TGkfObsRef> obs;
  int32_t band = 0;
  std::vector<double> values;
};

// The network with its parameters.
struct TGkf {
  std::string title;             // at most 80 characters
  double sigma_apr = 10;         // a priori deviation of unit weight
  double conf_pr = 0.95;         // confidence level of the tests (a fraction, below 1)
  double tol_abs = 1000;         // absolute terms above this (mm) are listed
  double dist_stdev = 5;         // mm
  double dir_stdev = 10;         // arc seconds
  double angle_stdev = 10;       // arc seconds
  double zangle_stdev = 10;      // arc seconds
  std::string sigma_act = "aposteriori";  // "apriori" or "aposteriori": the m0 of the deviations
  // The flag byte: 1 relinearises the constrained points at their current estimate in every
  // iteration, 0 keeps them at their given position (each iteration then gives their whole
  // correction anew). A file keeps 0 in a processing instruction of its own, which other
  // readers of the format pass over.
  uint8_t update_constrained = 1;
  int32_t angle_unit = 360;
  std::vector<TGkfPoint> points;
  std::vector<TGkfStation> stations;
  std::vector<TGkfDirection> directions;
  std::vector<TGkfDistance> distances;
  std::vector<TGkfSDistance> sdistances;
  std::vector<TGkfZAngle> zangles;
  std::vector<TGkfHDiff> hdiffs;
  std::vector<TGkfAngle> angles;
  std::vector<TGkfCovMat> covmats;
  std::string axes_xy = "ne";    // ne, sw, es, wn (left-handed), en, nw, se, ws (right-handed)
  bool right_handed = false;     // directions and angles counter-clockwise
};

// Options of a run.
struct TGkfAdjustOptions {
  uint8_t Algorithm = 0;      // 0 svd, 1 gso (QR), 2 cholesky, 3 envelope (sparse Cholesky)
  uint8_t MaxIterations = 6;  // Gauss-Newton iterations at most (0: 6); not converged by then: failure
  uint8_t Covariances = 1;    // 1: deviations, standardized residuals and ellipses; 0: coordinates only
  uint8_t KeepWorkFile = 0;   // 1: the work file stays after the run
  std::string WorkFile;       // the run's copy of the network (gkf) is written here; empty: none
  // Asked now and then while points without coordinates are placed and their placements
  // compared (work of minutes in a large network of distances alone): false stops the run,
  // which then fails with "A kiegyenlítést a felhasználó megszakította". Empty: never asked.
  std::function<bool()> Proceed;
};

// One adjusted point (also the fixed points and the approximations).
struct tpoint {
  std::string id;  // empty: skip
  double x = 0, y = 0, z = 0;
  double sx = 0, sy = 0, sz = 0;  // deviations, mm (0 where not adjusted)
  bool adjXY = false, adjZ = false, constrained = false;
  double ea = 0, eb = 0, ealpha = 0;  // standard error ellipse: semi-axes (mm), bearing of a (degrees)
};
using tpoints = std::vector<tpoint>;

struct torientation {
  int32_t station = 0;
  std::string id;
  double approx = 0, adjusted = 0;  // degrees
  double stdev = 0;                 // arc seconds
};
using torientations = std::vector<torientation>;

// [0] fixed points, [1] the adjusted points' approximate positions, [2] the adjusted points.
struct tcoordinates {
  std::array<tpoints, 3> points;
  torientations orientations;
};

// One adjusted observation.
struct tobservation {
  std::string from, to;
  std::string to2;  // an angle's foresight (to is its backsight)
  double observed = 0, adjusted = 0;  // degrees or m
  double residual = 0;                // arc seconds or mm
  double stdev = 0;                   // deviation of the observation, seconds or mm
  double stdres = 0;                  // standardized residual (0: not controlled)
  bool controlled = false;
  double absterm = 0;                 // absolute term of the first iteration, mm at the target
};
using tobservationlist = std::vector<tobservation>;

struct tobservations {
  tobservationlist directions, distances, sdistances, zangles, hdiffs, angles;
  tobservationlist large;  // copies of the observations whose absolute term exceeded tol-abs
};

struct TGkfAdjustResult {
  bool ok = false;
  std::string Error;  // why the run failed (Hungarian)
  std::string algorithm;  // the method that solved the normal equations
  bool sparseFallback = false;  // a dense method was asked for a network too big for it
  int32_t iterations = 0;
  bool converged = false;
  int32_t fixedPoints = 0, adjustedPoints = 0, constrainedPoints = 0;
  int32_t observations = 0, unknowns = 0, defect = 0, dof = 0;
  double sigmaApr = 0, m0 = 0;    // a priori and a posteriori deviation of unit weight
  double m0Used = 0;              // the one the deviations use
  bool aposteriori = false;
  double testLow = 0, testHigh = 0, testValue = 0;  // m0²/sigma² and its interval at conf-pr
  bool testPassed = true;
  double confPr = 0;
  std::vector<std::string> omitted;  // adjusted points without an observation
  // Observations left out of the adjustment, each "from - to kind: why" (a point without a
  // <point> element, a zenith angle whose ends have no height, a set left without directions).
  std::vector<std::string> leftOut;
  // Slope distances between points without heights, taken as horizontal distances s·sin z with
  // the zenith angle of the same set and target.
  int32_t reducedSDistances = 0;
  // Points without a position whose place follows from a choice no observation decided (a
  // crossing of two distances, a part hinged on two points): the other side of every such
  // choice was tried (each alone and all together, and those of a best found so around it), the
  // placement whose adjustment fits best is the result, and these are the points that stand
  // elsewhere in another placement that the adjustment took, or that the other side of a
  // choice moves where its adjustment did not converge (unadjusted).
  std::vector<std::string> undecided;
  double alternativeM0 = -1;  // m0 of the best of those other placements; -1: none converged
  bool equallyGood = false;   // that one fits as well: the observations cannot tell them apart
  // Of the undecided, those whose other side placed the network without its adjustment
  // converging: nothing shows that the other placement fits worse.
  std::vector<std::string> unadjusted;
  // A gross misfit where the placement itself fits (its observations agree once the worst is
  // left out): the observations with the largest standardized residuals, the likely cause,
  // each "from - to kind (standardized residual)"; the result stands, its m0 test fails.
  std::vector<std::string> suspects;
  // Points whose height no observation reaches (only directions and horizontal distances
  // touch them): their height unknown is left out and the rest adjusted.
  std::vector<std::string> heightsLeftOut;
  // A run that failed because the placement of such points is doubtful (an a-posteriori m0
  // above a hundred times the a-priori one): Error says so, doubtfulPoints are the placed
  // points with the largest corrections, and the coordinates and observations of the run are
  // kept for the caller to show (never to store).
  bool doubtful = false;
  std::vector<std::string> doubtfulPoints;
  int32_t dimension = 2;
};

struct TGkfReportOptions {
  std::string title;
  uint8_t dimension = 2;  // 1 heights, 2 plane, 3 both
  bool characteristics = true, coordinates = true, orientations = true, observations = true, ellipses = true;
};

// Entry points (in calling order).
void clearnetwork(TGkf& net);
void addpoint(TGkf& net, const TGkfPoint& p);  // a repeated id is one point: later values apply
void addstation(TGkf& net, const TGkfStation& s);
void adddirection(TGkf& net, const TGkfDirection& o);
void adddistance(TGkf& net, const TGkfDistance& o);
void addsdistance(TGkf& net, const TGkfSDistance& o);
void addzangle(TGkf& net, const TGkfZAngle& o);
void addhdiff(TGkf& net, const TGkfHDiff& o);
void addangle(TGkf& net, const TGkfAngle& o);
void getdefaultadjustoptions(TGkfAdjustOptions& o);
bool adjustlocalnetwork(const TGkf& net, const TGkfAdjustOptions& o, TGkfAdjustResult& r, tcoordinates& c,
                        tobservations& obs);
bool adjustnetwork(const std::string& fileName, const TGkfAdjustOptions& o, TGkfAdjustResult& r,
                   tcoordinates& c, tobservations& obs);
void getreport(const TGkfAdjustResult& r, const tcoordinates& c, const tobservations& obs,
               const TGkfReportOptions& ro, const TGkf& net, std::vector<std::string>& lines);
bool savetofile(const TGkf& net, const std::string& fileName, std::string* error = nullptr);

// Reads a gkf file into a network; false with the reason.
bool loadfromfile(const std::string& fileName, TGkf& net, std::string& error);

// Chi-square quantile (p in (0, 1), k > 0 degrees of freedom); the m0 test uses it.
double ChiSquareQuantile(double p, double k);

}  // namespace kv
