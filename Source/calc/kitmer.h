// Measures on a base line between two stored points: the setting-out measures of stored points
// (abscissa a along the line, ordinate b across it, positive to the left, with bearing and
// distance from the start; logged on the setting-out page, nothing stored), the bearing and
// distance of two points, and the points measured orthogonally from a base line, scaled by the
// line's measured length and stored as orthogonal detail points.
#pragma once

#include <string>
#include <vector>

#include "calc/tajpol.h"

namespace kv {

// A base line in force: two stored points at different positions (at least kMinLineLength apart).
struct TBaseLine {
  TKoord K, V;
  double S = 0;  // length
  double B = 0;  // bearing, radians
  bool Valid = false;
};

// Looks up both points and makes the line. False, line unchanged, when either is missing, or
// (with its message when warn) when the numbers are equal or the points coincide.
bool MakeBaseLine(const TTajPolEnv& env, const std::string& kp, const std::string& vp, TBaseLine& line,
                  bool warn);

// a and b of point P on the line (b positive to the left of start -> end).
void BaseLineMeasures(const TBaseLine& line, const TKoord& P, double& a, double& b);

// The setting-out block of the listed points onto the setting-out page; numbers no longer in the
// list give no row. Refuses with a message (false) without a base line in force or points.
bool SettingOutMeasures(TTajPolEnv& env, const TBaseLine& line, const std::vector<std::string>& points);

// Bearing (text) and distance (text) of two stored points; with log the block goes to the base-point
// page when either is a base point, else to the detail page. False when either is missing, or
// with its message when the numbers are equal.
bool BearingAndDistance(TTajPolEnv& env, const std::string& a, const std::string& b, bool log, std::string& bearing,
                        std::string& distance);

// The orthogonal-point computation: a base line applied with its measured length M.
struct TOrthoLine {
  TBaseLine Line;
  double M = 0;
  bool Applied = false;  // "Alkalmaz" with M not 0 since the line last changed
};

// "Alkalmaz": M from the text; 0 refused with "Hibás mért távolság"; otherwise the log header.
bool ApplyOrthoLine(TTajPolEnv& env, TOrthoLine& o, const std::string& measured);
// "Számít": one point at (a, b + 0.00001) scaled by S / M, logged, stored (source 12, today's
// date) and the list saved. False with a message without an applied line or on a number of the
// line's points; false silently for an empty number or a = b = 0. nextPsz gets the following
// number (advanced by PszInc, also into StartPsz) when the number is numeric.
bool OrthoPoint(TTajPolEnv& env, const TOrthoLine& o, const std::string& psz, const std::string& jel, bool apt,
                const std::string& aText, const std::string& bText, std::string& nextPsz, TKoord* stored = nullptr);

inline constexpr const char* kNoBaseLine = "Nincs érvényes alapvonal: válasszon két különböző helyű pontot";
inline constexpr const char* kOrthoNotApplied =
    "Az alapvonal nincs alkalmazva: adja meg a végméretet és nyomja meg az \"Alkalmaz\" gombot";

}  // namespace kv
