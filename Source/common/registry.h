// The per-user values that the program keeps under the key Software\Kovandor (InstallDir,
// projdir...). They live in Registry.ini in the settings folder, section "Software\Kovandor".
// The values are folders, kept as TIniFile paths (byte for byte, whatever their letters).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

// SettingsFolder() / "Registry.ini".
std::filesystem::path RegistryFile();
// The value, or def when it (or the file) is absent.
std::string ReadRegString(std::string_view name, std::string_view def = {});
// Creates the value or replaces it; false when the file cannot be written (callers skip silently).
bool WriteRegString(std::string_view name, std::string_view value);
// The user's decimal separator of the regional settings: this system keeps none, so always "".
std::string ReadRegDecimalSeparator();

}  // namespace kv
