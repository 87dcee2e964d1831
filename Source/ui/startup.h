// The services of the program's start: the settings file's name, starting a program and waiting
// for it, the program's version numbers, the maintainer switch, the write test of the settings
// folder and the installation of the default settings files.
#pragma once

#include "common/programfolders.h"
#include "uilang/qttranslation.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <QString>

namespace kv {

// The full name of Kovandor.ini in the settings folder.
void GetIniFileName(std::string& FileName);
std::string GetIniFileName();

// Starts program (a full path, never looked up on the search path) with args and waits for its
// end while the windows keep working. True when it started; ExitCode is then its exit code.
// False with ExitCode 1 when it could not be started.
bool RunAndWait(const std::string& program, const std::vector<std::string>& args, uint32_t& ExitCode);

// The version numbers of this program. Always true: the program carries its version.
bool GetFileVersionNumbers(uint16_t& Major, uint16_t& Minor, uint16_t& Release, uint16_t& Build);

// The maintainer switch: an argument that, upper-cased, is "-" followed by this keyword.
extern const char* const kMaintainerKeyword;  // "KARBANTARTO"
bool HasMaintainerSwitch(const std::vector<std::string>& args);
bool MaintainerMode();
void SetMaintainerMode(bool on);

// Creates and erases folder/kovandor.io; false when the file cannot be created.
bool SettingsFolderWritable(const std::filesystem::path& folder);
// What the user is told when the write test fails: "Írásvédett meghajtó", which folder is
// missing or cannot be written, and how to make it right (the program never makes it itself).
std::string SettingsFolderMessage(const std::filesystem::path& folder);

// True when Kovandor.ini or hibahatarok.ini is missing from folder.
bool DefaultSettingsMissing(const std::filesystem::path& folder);

// The installer of the default settings files, in the helpers' folder (HelperFolderOf).
extern const char* const kInstallerName;  // "kovandor-inifiles"
// The installer's password: the deployment setting Installer/Password (DeploySetting: the site's
// kovandor-deploy.ini, then the resource folder's), "vumpa" when not set.
std::string InstallerPassword();
std::vector<std::string> InstallerArguments(const std::string& password);

// Outcome of the default-file step of the start-up.
enum class InstallStep { NotNeeded, Installed, CannotStart };
// Runs installer when a default settings file is missing from folder.
InstallStep InstallDefaultSettings(const std::filesystem::path& folder, const std::string& installer,
                                   const std::string& password);

// Qt's own texts in Hungarian: LoadQtTranslation.

// Main/Tips of Kovandor.ini (default on): whether the tips window opens at start.
bool TipsAtStart();

}  // namespace kv
