// The program's own version: shown by the splash and the about window.
#pragma once

namespace kv {

inline constexpr unsigned kVersionMajor = 1;
inline constexpr unsigned kVersionMinor = 0;
inline constexpr unsigned kVersionRelease = 0;
inline constexpr unsigned kVersionBuild = 1;

}  // namespace kv
