/*
 * Passes a finished list to the dialog port and supplies the helpers that name its saved file and
 * split off its column header.
 */
#include "core/myinfolist.h"

#include "common/uiport.h"
#include "core/naplo.h"

namespace kv {

const char* const kDlgInfoList = "ShowInfoList";

void ShowInfoList(const std::vector<std::string>& lines, const std::string& caption,
                  const std::string& header, const std::string& info) {
  Ui().RunDialog(kDlgInfoList, InfoListRequest{lines, caption, header, info});
}

std::string InfoListFileName(const std::string& header) {
  std::string name;
  name.reserve(header.size() + 4);
  for (char c : header) {
    // A plain char may be signed, and UTF-8 bytes from 0x80 up would then compare below 0x20 and
    // become "_".
    const auto u = static_cast<unsigned char>(c);
    name += (c == '/' || u < 0x20 || u == 0x7f) ? '_' : c;
  }
  return name + ".txt";
}

std::string TakeListHeader(std::vector<std::string>& lines) {
  if (lines.size() < 2 || lines[1] != DashLine()) return {};
  std::string header = std::move(lines[0]);
  lines.erase(lines.begin(), lines.begin() + 2);
  return header;
}

}  // namespace kv
