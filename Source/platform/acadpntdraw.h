// Drawing coordinate-list points into the active drawing of a running AutoCAD: four layers and
// the attributed block KOVANDOR_PONT are prepared once per drawing, then each point is drawn
// as separate entities or inserted as the block. AutoCAD's x is the point's Y (easting), its y
// the point's X (northing).
#pragma once

#include <string>

namespace kv {

// Connects to the running AutoCAD and prepares its active drawing; false when none is reachable.
bool AcadPrepare();
// The model space of the last successful preparation receives the entities.
void AcadDrawPoint(const std::string& Psz, const std::string& Jel, bool Is3D, double Y, double X, double Z,
                   double Size);
void AcadInsertPointBlock(const std::string& Psz, const std::string& Jel, bool Is3D, double Y, double X, double Z,
                          double Size);
// Drops the kept references (the program's end; tests between runs).
void AcadRelease();

}  // namespace kv
