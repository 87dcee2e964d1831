// The list viewer: longer results (check reports, summaries) shown in one modal list that can
// be saved and printed. The window belongs to the Qt program and is reached through the
// user-interface port under kDlgInfoList.
#pragma once

#include <string>
#include <vector>

namespace kv {

extern const char* const kDlgInfoList;  // "ShowInfoList"

// Request of the kDlgInfoList dialog (no answer).
struct InfoListRequest {
  std::vector<std::string> lines;
  std::string caption;
  std::string header;
  std::string info;
};

// Shows a copy of lines modally; the caller keeps its list. Callers usually give a column
// header as the first line and DashLine() as the second.
void ShowInfoList(const std::vector<std::string>& lines, const std::string& caption,
                  const std::string& header, const std::string& info);

// The file name proposed when a list is saved: header + ".txt", with "/" and control
// characters (which no file name may hold) replaced by "_".
std::string InfoListFileName(const std::string& header);

// For printing: when the second line is DashLine(), the first line is the list header and
// both are taken out of lines; otherwise lines stay whole and the header is empty.
std::string TakeListHeader(std::vector<std::string>& lines);

}  // namespace kv
