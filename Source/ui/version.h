// The program's own version: shown by the splash and the about window. The numbers are the
// project's version in the top-level CMakeLists.txt, which also names the package; a file that
// includes this header gets them as KV_VERSION_DEFINITIONS (cmake/KvInstall.cmake).
#pragma once

namespace kv {

inline constexpr unsigned kVersionMajor = KV_VERSION_MAJOR;
inline constexpr unsigned kVersionMinor = KV_VERSION_MINOR;
inline constexpr unsigned kVersionRelease = KV_VERSION_RELEASE;
inline constexpr unsigned kVersionBuild = KV_VERSION_BUILD;

}  // namespace kv
