/*
 * Serves the program's start: it names the settings file, tests and describes the settings folder,
 * puts missing default files in place and tells whether the tips window opens.
 * InstallDefaultSettings first asks DefaultSettingsMissing and only then runs the installer
 * through RunAndWait, with the arguments InstallerArguments makes. The one state kept here is the
 * maintainer flag, which starts off and changes only through SetMaintainerMode.
 */
#include "ui/startup.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <system_error>

#include "common/fileutils.h"
#include "common/inifile.h"
#include "ui/version.h"

namespace kv {

namespace fs = std::filesystem;

namespace {
bool g_maintainer = false;
}

const char* const kMaintainerKeyword = "KARBANTARTO";
const char* const kInstallerName = "kovandor-inifiles";

void GetIniFileName(std::string& FileName) { FileName = (SettingsFolder() / "Kovandor.ini").string(); }

std::string GetIniFileName() {
  std::string name;
  GetIniFileName(name);
  return name;
}

bool RunAndWait(const std::string& program, const std::vector<std::string>& args, uint32_t& ExitCode) {
  QProcess proc;
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  proc.setProgram(QString::fromStdString(program));
  proc.setArguments(list);
  // The child writes straight to this program's own output, so no pipe has to be read while it
  // runs.
  proc.setProcessChannelMode(QProcess::ForwardedChannels);
  proc.start();
  // A program that cannot start, or does not within 10 seconds, gives false and exit code 1.
  if (!proc.waitForStarted(10000)) {
    ExitCode = 1;
    return false;
  }
  // Keep the windows painted while the program runs.
  QEventLoop loop;
  QObject::connect(&proc, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&proc, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
  // A program that has already ended would send no further signal to quit the loop, so the loop is
  // entered only while it runs.
  if (proc.state() != QProcess::NotRunning) loop.exec();
  // An error signal also ends the loop; if the process is still alive then, this waits for its end
  // without a time limit.
  if (proc.state() != QProcess::NotRunning) proc.waitForFinished(-1);
  // A crashed program has no usable exit code and counts as 1.
  ExitCode = proc.exitStatus() == QProcess::NormalExit ? static_cast<uint32_t>(proc.exitCode()) : 1u;
  return true;
}

bool GetFileVersionNumbers(uint16_t& Major, uint16_t& Minor, uint16_t& Release, uint16_t& Build) {
  Major = kVersionMajor;
  Minor = kVersionMinor;
  Release = kVersionRelease;
  Build = kVersionBuild;
  return true;
}

bool HasMaintainerSwitch(const std::vector<std::string>& args) {
  for (const std::string& a : args) {
    if (a.empty() || a[0] != '-') continue;
    // Just one leading dash is dropped: -karbantarto matches, while --karbantarto leaves
    // -KARBANTARTO and does not.
    if (QString::fromStdString(a.substr(1)).toUpper() == QLatin1String(kMaintainerKeyword)) return true;
  }
  return false;
}

bool MaintainerMode() { return g_maintainer; }
void SetMaintainerMode(bool on) { g_maintainer = on; }

bool SettingsFolderWritable(const fs::path& folder) {
  const fs::path probe = folder / "kovandor.io";
  std::FILE* f = std::fopen(probe.c_str(), "w");
  if (!f) return false;
  std::fclose(f);
  // The error code keeps a failed erase from throwing; the answer rests on the opening alone.
  std::error_code ec;
  fs::remove(probe, ec);
  return true;
}

// Missing is tested before not being a folder, since a missing path is no directory either and
// would get the wrong advice. What passes both tests is reported as write-protected.
std::string SettingsFolderMessage(const fs::path& folder) {
  std::error_code ec;
  const std::string name = folder.string();
  if (!fs::exists(folder, ec))
    return "A Kovandor beállításainak mappája nem létezik:\n" + name +
           "\n\nHozza létre a mappát (például a \"mkdir -p '" + name +
           "'\" paranccsal), vagy telepítse újra a programot, majd indítsa el újra a Kovandort.";
  if (!fs::is_directory(folder, ec))
    return "A Kovandor beállításainak mappája helyén egy fájl áll:\n" + name +
           "\n\nNevezze át vagy törölje a fájlt, hozza létre helyette a mappát, majd indítsa el újra a Kovandort.";
  return "Írásvédett meghajtó\n\nA Kovandor beállításainak mappájába nem lehet írni:\n" + name +
         "\n\nAdjon írási jogot a mappára (például a \"chmod u+rwx '" + name +
         "'\" paranccsal), vagy tegye írhatóvá a meghajtót, majd indítsa el újra a Kovandort.";
}

bool DefaultSettingsMissing(const fs::path& folder) {
  std::error_code ec;
  return !fs::exists(folder / "Kovandor.ini", ec) || !fs::exists(folder / "hibahatarok.ini", ec);
}

std::string InstallerPassword() { return DeploySetting("Installer", "Password", "vumpa"); }

std::vector<std::string> InstallerArguments(const std::string& password) {
  return {"/verysilent", "/password=" + password};
}

InstallStep InstallDefaultSettings(const fs::path& folder, const std::string& installer,
                                   const std::string& password) {
  if (!DefaultSettingsMissing(folder)) return InstallStep::NotNeeded;
  uint32_t code = 0;
  if (!RunAndWait(installer, InstallerArguments(password), code)) return InstallStep::CannotStart;
  return InstallStep::Installed;
}

bool TipsAtStart() {
  TIniFile ini{fs::path(GetIniFileName())};
  return ini.ReadBool("Main", "Tips", true);
}

}  // namespace kv
