// Shared bits of the report tests.
#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>

#include "report/rptenv.h"

namespace kvtest {

inline QString Q(const std::string& s) { return QString::fromUtf8(s.c_str()); }
inline std::string S(const QString& q) { return q.toUtf8().toStdString(); }

// A fresh empty folder under the test program's TMPDIR.
std::filesystem::path FreshDir(const std::string& name);

// Survey-like list lines: a column header and n point lines with Hungarian texts.
QStringList PointLines(int n);

// The environment a surveyor's run would give, without touching the real settings.
kv::ReportEnv TestEnv();

// Installs TestEnv (or env) as the report environment for the lifetime of the scope.
class EnvScope {
 public:
  explicit EnvScope(const kv::ReportEnv& env = TestEnv());
  ~EnvScope();
};

}  // namespace kvtest
