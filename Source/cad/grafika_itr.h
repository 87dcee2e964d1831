// The plan view's drawing as an ITR ASCII file (dialects 2.5 and 3.x), with the mapping of the
// plan view's layers, label layers and symbols onto ITR's numbers, and its *.kvie file (a ZLB
// archive holding one ini text "kvie1").
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cad/cadmodel.h"
#include "common/kvkj_inc.h"

namespace kv {

struct TItrRow {
  std::string Name;
  std::vector<int> Values;  // layer: {layer}; label: {type}; symbol: {type, number, rotation}
};

struct TItrMapping {
  std::vector<TItrRow> Layers, Styles, Blocks;

  // The three lists with their default numbers.
  void DefaultMapping();

  // Lookups by name, letters compared without regard to case.
  int LayerIndex(const std::string& layerName) const;  // ITR layer - 1, 0 when no row
  int StyleIndex(const std::string& layerName) const;  // ITR label type - 1, 0 when none
  int BlockType(const std::string& block) const;       // type - 1
  int BlockNumber(const std::string& block) const;
  int BlockRotation(const std::string& block) const;  // degrees

  // The ini text of the mapping file (CR LF, rows in list order).
  std::string IniText() const;
  // Reads every row's key from the text (missing: "1", blocks "1,1", a missing rotation 0).
  // A value that is not a whole number in its row's range throws FormatError naming the key;
  // the mapping is then unchanged.
  void ReadIniText(std::string_view text);
};

// Allowed ranges: layer 1-256, label 1-64, symbol type 1-64, number 0-255, rotation -360..360.
inline constexpr int kItrLayerMax = 256, kItrStyleMax = 64, kItrTypeMax = 64, kItrNumberMax = 255,
                     kItrRotationMax = 360;

inline constexpr const char* kKvieEntry = "kvie1";
// Written beside the target and renamed over it: an old file stays until the new one exists.
// Throws FileError.
void SaveMapping(const TItrMapping& m, const std::filesystem::path& file);
// Throws (the archive's errors, FormatError) with m unchanged.
void LoadMapping(TItrMapping& m, const std::filesystem::path& file);

struct TItrEnv {
  // The coordinate-list point nearest to a drawing position (p keeps the position when none).
  std::function<void(TKoord& p, double y, double x)> Nearest;
  // Called once per object with its position (1-based) and the count; false never stops.
  std::function<void(int64_t, int64_t)> Progress;
};

// The records of the file, each line ending CR LF, in code page 1250.
std::string BuildItr25(const cad::TDrawing& cad, const TItrMapping& m, const TItrEnv& env);
std::string BuildItr3(const cad::TDrawing& cad, const TItrMapping& m, const TItrEnv& env);
// Throw FileError.
void SaveItr25(const std::filesystem::path& file, const cad::TDrawing& cad, const TItrMapping& m,
               const TItrEnv& env);
void SaveItr3(const std::filesystem::path& file, const cad::TDrawing& cad, const TItrMapping& m, const TItrEnv& env);

}  // namespace kv
