// The plan view's lines and point symbols as a KML 2.2 file in WGS84 longitude and latitude.
// The conversion of an EOV position comes from the caller (the WGS84-EOV automatic set).
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "cad/cadmodel.h"
#include "common/kvkj_inc.h"

namespace kv {

struct TKmlEnv {
  std::string IconServer;  // base address of the icons
  std::function<void(TKoord& p, double y, double x)> Nearest;
  // EOV (y east, x north) to WGS84 latitude and longitude in degrees; false when there is none.
  std::function<bool(double y, double x, double& lat, double& lon)> ToWgs;
};

// The whole file (UTF-8, CR LF). Throws FormatError when a position has no conversion.
std::string BuildGrafikaKml(const cad::TDrawing& cad, const TKmlEnv& env);
// Written whole (atomically) after every conversion was done. Throws FileError, FormatError.
void ExportGrafikaKml(const std::filesystem::path& file, const cad::TDrawing& cad, const TKmlEnv& env);

}  // namespace kv
