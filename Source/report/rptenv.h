// What a report takes from the settings and the open workspace at the moment it is made.
#pragma once

#include <QString>

#include <functional>

namespace kv {

struct ReportEnv {
  QString userName, company;         // Kovandor.ini [User] Name and Company
  QString workspaceName, jobNumber;  // the open workspace; empty when none
  QString workspaceDir;              // its folder, starting folder of the export dialog
  bool logoUse = false;
  QString logoFile;
  int pageLen = 57;
};

// From Options, Munkater and Kovandor.ini.
ReportEnv CurrentReportEnv();
// A program without the job data (the document viewer) or a test gives its own source; an empty
// function puts the settings back.
void SetReportEnvSource(std::function<ReportEnv()> source);

}  // namespace kv
