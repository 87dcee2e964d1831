/*
 * Collects the user, workspace and option values for a report afresh at each call.
 * CurrentReportEnv prefers the source installed through SetReportEnvSource and falls back to the
 * settings when none is set.
 */
#include "report/rptenv.h"

#include "common/fileutils.h"
#include "common/inifile.h"
#include "core/munkater.h"
#include "core/options.h"

namespace kv {

namespace {

// A function-local static is built on first use, so a source can be installed even during static
// initialisation elsewhere.
std::function<ReportEnv()>& Source() {
  static std::function<ReportEnv()> source;
  return source;
}

QString Q(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

ReportEnv FromSettings() {
  ReportEnv env;
  const std::filesystem::path ini =
      Options.IniFile.empty() ? SettingsFolder() / "Kovandor.ini" : std::filesystem::path(Options.IniFile);
  // Name is stored before Company is read, so a failure on the second keeps the first.
  try {
    TIniFile f(ini);
    env.userName = Q(f.ReadString("User", "Name", ""));
    env.company = Q(f.ReadString("User", "Company", ""));
  } catch (const std::exception&) {
    // An unreadable settings file prints no user; the report itself still comes.
  }
  env.workspaceName = Q(Munkater.Nev);
  env.jobNumber = Q(Munkater.Munkaszam);
  env.workspaceDir = Q(Options.WorkspaceDir);
  env.logoUse = Options.LogoUse;
  env.logoFile = Q(Options.LogoFilename);
  env.pageLen = Options.PageLen;
  return env;
}

}  // namespace

ReportEnv CurrentReportEnv() { return Source() ? Source()() : FromSettings(); }

void SetReportEnvSource(std::function<ReportEnv()> source) { Source() = std::move(source); }

}  // namespace kv
