// Free station: the coordinates of a station set up on an unknown point, from its directions and
// distances to known points. The measured polar coordinates form a local system around the
// station; a four-parameter similarity (Helmert) fit onto the known points carries the local
// origin, the station, into the workspace system. "Elfogad" stores the station (source 8) and
// reports it on the base-point page; the list file is left to the next workspace save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calc/tajpol.h"
#include "common/kvkj_inc.h"

namespace kv {

// Y = a·y − b·x + c, X = b·y + a·x + d fitted over the rows whose used flag is non-zero. Returns
// 1 (nothing computed) with fewer than two used rows or when the used local points coincide, else
// 0.
int HelmertFit(const TKoords& local, const TKoords& known, const std::vector<int>& used, double& a, double& b,
               double& c, double& d);

struct TFreeStationRow {
  int32_t Mp = 0;  // observation index
  TKoord Local, Known;
  bool Used = true;
  // The list's texts: target, direction, reduced distance with its mark, dY, dX, Y, X.
  std::string Psz, Irany, Tav, DY, DX, Y, X;
};

struct TFreeStation {
  int32_t Station = 0;
  std::vector<TFreeStationRow> Rows;
  int UsedCount = 0;
  int Fit = 1;  // HelmertFit's answer, or kFreeStationNonFinite
  double a = 0, b = 0, c = 0, d = 0, sy = 0, sx = 0;
  std::string Num, Y, X, Sy, Sx;  // the result edits
  std::vector<std::string> Memo;  // the transformation parameters
};

// The rows of station st: its base-point observations with a distance and a known target.
TFreeStation LoadFreeStation(const TTajPolEnv& env, int32_t st);
// Fit, residuals of every row and the result texts.
void ComputeFreeStation(const TTajPolEnv& env, TFreeStation& fs);
// "Elfogad": the station with the coordinates as shown into the list and the log. Refuses with a
// message (false) when too few points are used or the fit failed.
bool AcceptFreeStation(TTajPolEnv& env, const TFreeStation& fs, TKoord* stored = nullptr);

inline constexpr const char* kFreeStationTooFew = "Túl kevés a számításba bevolt pont!";

// The fit's answer when its parameters are no finite numbers.
inline constexpr int kFreeStationNonFinite = 2;

}  // namespace kv
