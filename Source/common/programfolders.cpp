/*
 * Locates the program's folders from the path of its running executable and reads deployment
 * settings. The resource and helper lookups try the installed layout under the prefix first and
 * fall back to the program's own folder when that is no directory. A setting is looked up in the
 * site file, then in the ini file of the resource folder, then taken from the caller's default.
 */
#include "common/programfolders.h"

#include <cstdlib>
#include <system_error>

#include "common/fileutils.h"
#include "common/inifile.h"

#ifndef KV_SYSCONFDIR
#define KV_SYSCONFDIR "/etc"
#endif
#ifndef KV_HELPERDIR
#define KV_HELPERDIR "libexec/kovandor"
#endif

namespace kv {

namespace fs = std::filesystem;

namespace {

fs::path FolderOf(const std::string& programFolder) {
  fs::path bin = fs::path(programFolder);
  if (!bin.has_filename()) bin = bin.parent_path();  // "…/bin/" names the folder bin
  return bin;
}

bool IsFolder(const fs::path& p) {
  std::error_code ec;
  // The error_code form gives false for a path that is missing or cannot be examined, where the
  // other form could throw.
  return fs::is_directory(p, ec);
}

}  // namespace

std::string ProgramFolder() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return "./";
  return AddBackslash(exe.parent_path().string());
}

std::string ResourceFolderOf(const std::string& programFolder) {
  const fs::path bin = FolderOf(programFolder);
  // A helper runs from <prefix>/libexec/kovandor, a command from <prefix>/bin.
  fs::path prefix = bin.parent_path();
  const fs::path helpers = fs::path(KV_HELPERDIR);
  // Only the last two folder names are compared: /usr/libexec/kovandor matches the default, so the
  // prefix is /usr and not /usr/libexec.
  if (bin.filename() == helpers.filename() && bin.parent_path().filename() == helpers.parent_path().filename())
    prefix = bin.parent_path().parent_path();
  const fs::path installed = prefix / "share" / "kovandor";
  if (IsFolder(installed)) return AddBackslash(installed.string());
  return AddBackslash(bin.string());
}

std::string ResourceFolder() { return ResourceFolderOf(ProgramFolder()); }

std::string HelperFolderOf(const std::string& programFolder) {
  const fs::path bin = FolderOf(programFolder);
  const fs::path installed = bin.parent_path() / KV_HELPERDIR;
  // Called for a helper's own folder, the joined path normally does not exist, and the fallback
  // returns that folder itself.
  if (IsFolder(installed)) return AddBackslash(installed.string());
  return AddBackslash(bin.string());
}

fs::path SiteSettingsFile() {
  const char* env = std::getenv("KOVANDOR_SYSCONFDIR");
  // An empty variable counts as unset.
  const fs::path sysconf = env && *env ? fs::path(env) : fs::path(KV_SYSCONFDIR);
  return sysconf / "kovandor" / "kovandor-deploy.ini";
}

std::string DeploySetting(std::string_view section, std::string_view key, std::string_view def) {
  const TIniFile site(SiteSettingsFile());
  if (site.ValueExists(section, key)) return site.ReadString(section, key, def);
  const TIniFile own(fs::path(ResourceFolder()) / "kovandor-deploy.ini");
  return own.ReadString(section, key, def);
}

}  // namespace kv
