// Internal to the engine: a part of a network placed from its distances alone, in a frame of
// its own (gkfplace_grow.cpp).
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "kvkiegy2/gkfnet.h"

namespace kv::gkf {

// The horizontal distances measured between points: each point's neighbours.
struct DistLink {
  int to;
  double d;
};
using DistGraph = std::vector<std::vector<DistLink>>;

// A frame grown from a triangle of mutual distances: each further point from three or more
// placed neighbours (linear trilateration fitted to all of them), or from two, on the side the
// other distances allow. Every point is checked against all its distances to placed points; a
// point that fits none of its places undoes the latest crossing it rests on, which is then
// taken the other way (a search with back-jumps, bounded in steps).
struct DistFrame {
  std::vector<int> pts;      // in the order placed
  std::vector<double> x, y;  // by point index; meaningful for pts only
  // points placed on a crossing of two circles whose other side the frame's distances never
  // ruled out, in the order placed
  std::vector<int> open;
};

// Grows the frame from the seeds, placed at (sx, sy), over the points of may. flip: points
// whose crossing, where one must be chosen, is taken the other way first. False where nothing
// was added to the seeds.
bool GrowByDistances(const DistGraph& g, const std::vector<char>& may, const std::vector<int>& seeds,
                     const std::vector<double>& sx, const std::vector<double>& sy, const std::vector<int>& flip,
                     DistFrame& out);

// Keeps in out.open (a frame grown so) only the crossings whose other side, taken first, is not
// undone by the search: the others were merely never put to the test.
void SettleOpen(const DistGraph& g, const std::vector<char>& may, const std::vector<int>& seeds,
                const std::vector<double>& sx, const std::vector<double>& sy, const std::vector<int>& flip,
                DistFrame& out);

// A triangle of mutual distances through p over the points of may, no angle of it below about
// 15 degrees; false where there is none.
bool DistanceTriangle(const DistGraph& g, const std::vector<char>& may, int p, int& b, int& c);

// The places of the triangle a, b, c in a frame of its own: a at the origin, b on the x axis,
// c on its left.
bool TrianglePlaces(const DistGraph& g, int a, int b, int c, std::vector<double>& x, std::vector<double>& y);

// The motion of a frame of distances onto placed points over their common points (xa, ya in
// the frame, xb, yb placed): rotation and shift, and a mirror image where that fits better.
// worst: the largest miss of a common point with it, other: with the other handedness;
// false with fewer than two common points or a scale that is not one. hand 0 or 1: that
// handedness only (1 the mirror image).
struct FrameFit {
  Similarity s;
  bool mirror = false;
  double worst = 0, other = 0;
  void Map(double x, double y, double& px, double& py) const { s.Map(x, mirror ? -y : y, px, py); }
};
struct Common {
  double xa, ya, xb, yb;
};
bool FitFrame(const std::vector<Common>& common, FrameFit& out, int hand = -1);

// How far a point may miss a measured distance r and still agree with it (m).
double DistanceTolerance(double r);

}  // namespace kv::gkf

namespace kv::gkf {

// The network's frame as the placement by distances sees it: a position for each point where
// known, and the points it may place.
struct DistNet {
  std::vector<char> known, may;
  std::vector<double> x, y;
};

// A frame of its own grown from a triangle, kept until it can be joined.
struct DistPart {
  std::vector<int> seeds;
  std::vector<double> sx, sy;
  DistFrame f;
  bool settled = false;
  size_t tried = 0;  // the number of its points known when it last failed to join
};

// What the placement by distances keeps from one round to the next: the graph, the frames not
// yet joined and the points they hold.
struct DistParts {
  DistGraph graph;
  std::vector<DistPart> parts;
  std::vector<char> covered;
};

// Places by their distances what the known points reach: the network's frame grown from its
// known points, and parts grown in frames of their own from triangles, moved onto the known
// points over three or more common points (the mirror image that fits), or two, folded the way
// the distances between the part and the rest fit. choose(p) is asked at every crossing and
// fold that nothing decided (true: take it the other way); the points that rest on one go to
// undecided. Returns the number of points placed.
int PlaceByDistances(DistParts& parts, DistNet& net, const std::function<bool(int)>& choose,
                     std::vector<int>& undecided);

}  // namespace kv::gkf
