#include "common/programfolders.h"

#include <filesystem>
#include <system_error>

#include "common/fileutils.h"

namespace kv {

namespace fs = std::filesystem;

std::string ProgramFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  return AddBackslash(exe.parent_path().string());
}

std::string ResourceFolderOf(const std::string& programFolder) {
  fs::path bin = fs::path(programFolder);
  if (!bin.has_filename()) bin = bin.parent_path();  // "…/bin/" names the folder bin
  const fs::path installed = bin.parent_path() / "share" / "kovandor";
  std::error_code ec;
  if (fs::is_directory(installed, ec)) return AddBackslash(installed.string());
  return AddBackslash(bin.string());
}

std::string ResourceFolder() { return ResourceFolderOf(ProgramFolder()); }

}  // namespace kv
