// Edits of the measurement record that the record window and its editors make on their working
// copy: capacities, deleting observations, the prism constants, the face means of the observation
// editor and the reading of its fields, station navigation and the FreeGeo project. (A station is
// added by AddStation of core/apsel.h and removed by RemoveStationKeepObservations of
// core/osszeforgat.h.)
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/kvmx_types.h"

namespace kv {

// Why one more station / observation does not fit into rec, in Hungarian; empty when it fits.
std::string JkvAddStationRefusal(const TJkv& rec);
std::string JkvAddObservationRefusal(const TJkv& rec);

// A fresh observation slot: no value in any face or mean, and the orientation's values not yet
// computed (Tir and Suly -99999), so no leftovers of a deleted slot survive.
TJkvMp NewObservationSlot();

// Removes observation index (1-based); the later ones move one place down. Outside: nothing.
void DeleteObservation(TJkv& rec, int32_t index);

// Adds apt to the measured distances (T, T1, T2 above 0) of the base-point observations and rpt
// to those of the detail observations; distances not measured stay as they are.
void ApplyPrismConstants(TJkv& rec, double apt, double rpt);

// The nearest station before (dir < 0) or after (dir > 0) station cur whose point number equals
// cur's, blanks trimmed; 0 when there is none.
int32_t FindSameStation(const TJkv& rec, int32_t cur, int dir);

// Face means of the observation editor. Angles in degrees; `warn` is set when the faces differ
// by the tolerance or more (30" for angles, 0.05 m for distances); the mean is given anyway.
// Directions: face II reversed by 180 and averaged with face I on the circle, so a pair on both
// sides of 0 averages near 0; the result lies in [0, 360).
double FaceMeanDirection(double l1, double l2, bool& warn);
// Vertical angles as zenith angles (elevation false) or elevation angles.
double FaceMeanVertical(double v1, double v2, bool elevation, bool& warn);
double FaceMeanDistance(double t1, double t2, bool& warn);
// The other face of a direction (+180 in [0, 360)) and of a vertical angle: 360 - z for a
// zenith angle, 180 - e for an elevation angle.
double OtherFaceDirection(double l);
double OtherFaceVertical(double v, bool elevation);
// An angle as the editor writes it: "D-MM-SS" with `decimals` decimals of the seconds, a value
// that rounds up to a full circle written as 0.
std::string FormatEditorAngle(int decimals, double deg);

// The texts of the observation editor's fields and list choices.
struct TMpEditInput {
  std::string Psz, Jel;
  std::string L1, L2, L, Z1, Z2, Z, T1, T2, T, Jm;
  bool Apt = false;
  bool Elevation = false;   // vertical angles typed as elevation angles
  bool Horizontal = false;  // distances typed as horizontal distances
};
enum class TMpEditField { None, Psz, L1, L2, L, Z1, Z2, Z, T1, T2, T, Jm };
struct TMpEditError {
  std::string Message;
  TMpEditField Field = TMpEditField::None;
};

// Reads the fields into mp (number, code, flag, faces, means, signal height; Tir becomes -99999,
// the other fields stay). On a wrong field the message and the field are given, mp is untouched
// and the result is false. A direction pair or a distance pair counts only when both faces are
// given; an empty mean direction is "no value", an empty mean zenith reads 90-00-00.
bool ReadObservationInput(const TMpEditInput& in, TJkvMp& mp, TMpEditError& err);

// Changes several observations at once: the code when jel is not empty, the signal height when
// jm is not empty, the base-point flag unless apt is -1 (else 0 or 1). Indexes outside the
// observations are passed over.
void EditObservations(TJkv& rec, const std::vector<int32_t>& indexes, const std::string& jel, const std::string& jm,
                      int apt);

// Writes rec as a FreeGeo project (an ini file with the sections "stations" and "observations");
// the two sections are written anew. Errors reach the caller as exceptions.
void WriteFreeGeoProject(const TJkv& rec, const std::filesystem::path& file);

// The extension of an export kind of the export filter (1 ".mjk", 2 ".job", 3 ".sdr",
// 4 ".kvjk"); empty for another kind.
std::string ExportKindExtension(int32_t kind);

}  // namespace kv
