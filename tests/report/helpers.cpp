/*
 * Supplies the report tests with repeatable inputs: emptied folders, numbered list lines and a
 * fixed environment that EnvScope installs.
 */
#include "helpers.h"

#include <cstdlib>

namespace kvtest {

std::filesystem::path FreshDir(const std::string& name) {
  const char* tmp = std::getenv("TMPDIR");
  std::filesystem::path dir = std::filesystem::path(tmp ? tmp : "/tmp") / ("report_" + name);
  // Clears leftovers of an earlier run; reusing a name also wipes the first caller's folder.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

QStringList PointLines(int n) {
  QStringList lines;
  for (int i = 0; i < n; ++i)
    lines << QString::asprintf("%-10d %12.3f %12.3f %8.3f  ", 1000 + i, 650000.0 + i, 240000.0 + i, 120.5) +
                 QStringLiteral("Álláspont őrhely");
  return lines;
}

kv::ReportEnv TestEnv() {
  kv::ReportEnv env;
  env.userName = QStringLiteral("Kovács Árpád");
  env.company = QStringLiteral("Földmérő Kft.");
  env.workspaceName = QStringLiteral("Szőlőhegy");
  env.jobNumber = QStringLiteral("2026/117");
  env.pageLen = 57;
  return env;
}

EnvScope::EnvScope(const kv::ReportEnv& env) {
  // Captures a copy, since the default argument is a temporary that dies after construction.
  kv::SetReportEnvSource([env] { return env; });
}
// Sets an empty source, not the previous one, so scopes must not nest.
EnvScope::~EnvScope() { kv::SetReportEnvSource({}); }

}  // namespace kvtest
