/*
 * Keeps named values in one section of an ini file; each read or write opens the file through its
 * own TIniFile, so no state is held between calls.
 */
#include "common/registry.h"

#include "common/errors.h"
#include "common/fileutils.h"
#include "common/inifile.h"

namespace kv {

namespace {
constexpr const char* kKey = "Software\\Kovandor";
}

std::filesystem::path RegistryFile() { return SettingsFolder() / "Registry.ini"; }

std::string ReadRegString(std::string_view name, std::string_view def) {
  TIniFile ini(RegistryFile());
  return ini.ReadPath(kKey, name, def);
}

bool WriteRegString(std::string_view name, std::string_view value) {
  // Only a FileError turns into false; any other exception reaches the caller.
  try {
    TIniFile ini(RegistryFile());
    ini.WritePath(kKey, name, value);
    ini.UpdateFile();
    return true;
  } catch (const FileError&) {
    return false;
  }
}

std::string ReadRegDecimalSeparator() { return {}; }

}  // namespace kv
