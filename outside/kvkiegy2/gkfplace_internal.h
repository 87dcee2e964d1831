// Internal to the placement of the points that come without a position: the frames it places
// in, with their journal, and the placer whose steps live in the gkfplace_*.cpp files beside.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kvkiegy2/gkfnet.h"
#include "kvkiegy2/gkfplace_grow.h"

namespace kv::gkf::place {

inline uint64_t PairKey(int a, int b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}

inline double Wrap(double a) {  // to (-pi, pi]
  a = std::fmod(a, 2 * kPi);
  if (a <= -kPi) a += 2 * kPi;
  if (a > kPi) a -= 2 * kPi;
  return a;
}

// Positions and orientations as far as they are known in one frame: the network's own, or a
// frame of a part of it started on one sight. With the journal on, every change is kept so it
// can be undone (a tentative placement, a frame that is cleared for the next part).
struct Frame {
  std::vector<double> x, y;
  std::vector<char> known;
  std::vector<double> ori;
  std::vector<char> oriented;
  bool distances = true;  // false: a frame of unknown scale, its shape from angles alone
  std::vector<int> placed;  // points as they became known
  size_t smoothedAt = 0;    // the number of points placed when the frame was last fitted whole
  size_t lengthsAt = 0;     // the same, fitted to its distances as well
  bool journal = false;
  struct JP { int p; double x, y; char known; };
  struct JS { int st; double ori; char oriented; };
  std::vector<JP> jp;
  std::vector<JS> js;
  struct Mark { size_t jp, js, placed; };
  Mark Here() const { return {jp.size(), js.size(), placed.size()}; }
  void Undo(const Mark& m) {
    while (jp.size() > m.jp) {
      const JP& e = jp.back();
      x[static_cast<size_t>(e.p)] = e.x;
      y[static_cast<size_t>(e.p)] = e.y;
      known[static_cast<size_t>(e.p)] = e.known;
      jp.pop_back();
    }
    while (js.size() > m.js) {
      const JS& e = js.back();
      ori[static_cast<size_t>(e.st)] = e.ori;
      oriented[static_cast<size_t>(e.st)] = e.oriented;
      js.pop_back();
    }
    placed.resize(m.placed);
    smoothedAt = std::min(smoothedAt, placed.size());
  }
};

struct Ray {
  double x, y, t;
  int from;
};

// A line of known bearing between two points: a direction of a set whose orientation is known
// relative to others.
struct Line {
  int from, to;  // points
  double t;      // bearing
};

struct Sight {
  int to;
  double l;  // direction in the set (radians)
  double d;  // horizontal distance, -1: none
};

struct Placer {
  Net& net;
  std::vector<std::vector<int>> byPoint;    // observations touching a point
  std::vector<std::vector<int>> stationsAt; // stations set up on a point
  std::vector<std::vector<int>> dirsOf;     // directions of a station
  std::unordered_map<uint64_t, double> hdist;  // horizontal distance measured between two points
  std::vector<char> wantXY;                    // points the network must place
  std::vector<int> undecided;                  // points placed on a crossing nothing decided
  std::vector<int> pendingG;                   // points of the network's frame on such crossings
  Frame scratch;                               // the frame of a part out of reach, reused
  Choices* choices = nullptr;                  // the choices nothing decided, and those to flip
  DistParts distParts;                         // the placement by distances, between rounds
  int choiceCount = 0;

  // A choice no observation decides, made for p: true where it is to be taken the other way.
  bool Choose(int p) {
    const int k = choiceCount++;
    if (!choices) return false;
    choices->made.push_back(p);
    return std::find(choices->flips.begin(), choices->flips.end(), k) != choices->flips.end();
  }

  explicit Placer(Net& n);

  bool HDist(const Frame& f, int a, int b, double& d) const {
    if (!f.distances) return false;
    const auto it = hdist.find(PairKey(a, b));
    if (it == hdist.end()) return false;
    d = it->second;
    return d > 0;
  }

  // --- one frame -----------------------------------------------------------------------------

  void Set(Frame& f, int p, double x, double y) const {
    const size_t i = static_cast<size_t>(p);
    if (f.journal) f.jp.push_back({p, f.x[i], f.y[i], f.known[i]});
    if (!f.known[i]) f.placed.push_back(p);
    f.x[i] = x;
    f.y[i] = y;
    f.known[i] = 1;
  }

  void SetOri(Frame& f, int st, double v) const {
    const size_t i = static_cast<size_t>(st);
    if (f.journal) f.js.push_back({st, f.ori[i], f.oriented[i]});
    f.ori[i] = v;
    f.oriented[i] = 1;
  }

  bool KnownXY(int p) const {
    const Pt& q = net.pts[static_cast<size_t>(p)];
    return q.fixXY || q.hasXY;
  }

  bool KnownZ(int p) const {
    const Pt& q = net.pts[static_cast<size_t>(p)];
    return q.fixZ || q.hasZ;
  }

  // gkfplace_setup.cpp
  Frame Global() const;
  Frame Empty() const;

  // gkfplace_orient.cpp
  bool Orient(Frame& f, int st) const;

  // gkfplace_rays.cpp
  std::vector<Ray> Rays(const Frame& f, int p) const;
  bool Polar(Frame& f, int p, const std::vector<Ray>& rays) const;
  bool Intersection(Frame& f, int p, const std::vector<Ray>& rays) const;

  // gkfplace_resection.cpp
  std::vector<std::vector<Sight>> Groups(const Frame& f, int p) const;
  bool Station(Frame& f, int p) const;

  // gkfplace_rayangle.cpp
  bool RayAndAngle(Frame& f, int p, const std::vector<Ray>& rays) const;

  // gkfplace_distance.cpp
  // The circles of p's distances to known points (at most a dozen distinct ones).
  struct Circ { double x, y, r; int pt; };
  std::vector<Circ> Circles(const Frame& f, int p) const;
  bool Trilateration(Frame& f, int p) const;
  static bool Cross(const Circ& a, const Circ& b, double& p1x, double& p1y, double& p2x, double& p2y, double& h);
  bool ArcSection(Frame& f, int p, const std::vector<Ray>& rays, bool& undecided) const;

  // gkfplace_refine.cpp
  void Refine(Frame& f, int p) const;

  // gkfplace_smooth.cpp
  // The frame fitted as a whole to the observations among its known points (whole: until it
  // settles, else a few steps); it notes the frame's size as fitted. A frame of distances is
  // left as it is, unless lengths asks for it too.
  void Smooth(Frame& f, bool whole = false, bool lengths = false) const;
  mutable std::vector<int> smoothLoc, smoothStLoc;  // its numbering of points and stations, -1 between
  // Fitted again once it has doubled since the last time.
  void SmoothGrown(Frame& f) const {
    if (f.placed.size() >= 16 && f.placed.size() >= 2 * f.smoothedAt) Smooth(f);
  }

  // gkfplace_crossing.cpp
  double Misfit(const Frame& f, const Frame::Mark& mark) const;
  bool Crossings(const Frame& f, int p, double c[2][2], double& h) const;
  double Consequence(Frame& f, const std::vector<char>& may, int p, double x, double y, int depth) const;
  bool Force(Frame& g, const std::vector<char>& may, std::vector<int>& pending, std::vector<int>& named);

  // gkfplace_part.cpp
  bool JoinByRays(const Frame& f, const Frame& g, const Frame::Mark& start, bool hand, const std::vector<int>& gained,
                  std::vector<std::pair<double, double>>& at) const;
  bool LocalFrame(Frame& g, int a, int b, double d, bool scaled, bool force, std::vector<int>& reached);
  // The frame grown by at most budget placements (negative: no bound); its size goes to size.
  bool LocalFrameUpTo(Frame& g, int a, int b, double d, bool scaled, bool force, std::vector<int>& reached,
                      int budget, int& size);
  // The part placed in f since start (of known hand, or not) moved onto g, through common
  // points or the observations between the two; the points it placed go to reached, and
  // named are those of its undecided crossings. Where it cannot be moved it is undone, and
  // kept as stranded where strand says so. True when it placed some point of g.
  bool JoinFrame(Frame& g, Frame& f, const Frame::Mark& start, bool hand, const std::vector<int>& named, bool strand,
                 std::vector<int>& reached);

  // gkfplace_bearings.cpp
  // A part of directions placed in one piece where the stepwise placement stops: the sets'
  // orientations from their mutual sights, then the positions linear in the bearings, moved
  // onto g. True when it placed some point of g.
  bool BearingFrame(Frame& g);
  bool Straight(const Frame& f, const Frame::Mark& start) const;
  enum PieceResult { PieceBuilt, PieceNothing, PieceFailed };
  PieceResult Piece(Frame& g, const std::vector<int>& grp, const std::vector<double>& ori, const std::vector<Line>& lines,
                    bool piece, std::vector<int>& ploc, std::vector<size_t>& built);

  // gkfplace_together.cpp
  // Stranded parts (two to four, by their numbers) whose ties hold them only all together,
  // their similarities fitted at once and their points moved into g where one answer fits.
  bool JoinTogether(Frame& g, const std::vector<size_t>& parts);
  // The largest stranded parts of known hand that hold points still to be placed, together.
  bool JoinKept(Frame& g);
  std::pair<size_t, size_t> keptTriedAt{SIZE_MAX, SIZE_MAX};  // g's size and the parts kept, when last tried
  size_t bearingsTriedAt = SIZE_MAX;  // g's size when it last found nothing

  // gkfplace_fit.cpp
  // The conditions between the points of part (placed in f) and the points known in base.
  void JoinConditions(const Frame& f, const std::vector<int>& part, const Frame& base, bool hand,
                      JoinProblem& prob) const;
  // The part placed in f since start moved onto g by the similarity that fits every observation
  // between the two; the positions in g of the points gained go to at. undecidedJoin: two
  // answers fit equally (a choice, taken as Choose says).
  bool JoinByFit(const Frame& f, const Frame& g, const Frame::Mark& start, bool hand, const std::vector<int>& gained,
                 std::vector<std::pair<double, double>>& at, bool& undecidedJoin);
  // A part that could not be moved onto the network's frame, kept in its own frame: other parts
  // may join it, or it them, and then the network's frame together.
  struct Stranded {
    std::vector<int> pts;
    std::vector<double> x, y;
    std::vector<int> sts;
    std::vector<double> ori;
    bool distances = true, hand = true, dead = false;
    bool piece = false;  // a rigid piece of a group of sets its bearings do not hold whole
  };
  std::vector<Stranded> stranded;
  std::vector<std::vector<int>> strandedAt;  // the stranded parts that hold a point
  Frame scratch2;                            // a stranded part's frame while it is joined
  // joins that found no answer, not tried again while nothing changed: (the part's first two
  // points and size, and the stranded part joined to it or the points placed in the base)
  std::set<std::array<size_t, 4>> failedJoins;
  void Strand(const Frame& f, const Frame::Mark& start, bool hand);
  // The stranded parts that observations tie to the part placed in f since start, moved into f
  // where one answer fits; their points grow f. True where one was.
  bool JoinStranded(Frame& f, const Frame::Mark& start, bool hand);

  // gkfplace_height.cpp
  bool Height(int p);

  // gkfplace_grow.cpp
  bool ByDistances(Frame& g);

  // gkfplace.cpp
  int Ties(const Frame& f, int p) const;
  int Spread(Frame& f, const std::vector<char>& may, const std::vector<int>& seeds, bool full, int budget,
             std::vector<int>* pending) const;
  static std::string Names(const std::vector<int>& pts, const Net& net);
  bool Run(TGkfAdjustResult& r);
};

}  // namespace kv::gkf::place
