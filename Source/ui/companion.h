// The companion programs started by the main program (calculator, read-out): found, raised and
// closed through a local socket that each of them listens on, named after its main window class
// in a folder only the user can reach.
#pragma once

#include <string>
#include <vector>

#include "common/companionlink.h"

namespace kv {

struct TCompanion {
  std::string file;         // program file name beside the main program
  std::string windowClass;  // "TfrmKovandorCalc"
  std::string missing;      // message when the file is not installed
};

// Raises a running one; otherwise starts file from the helpers' folder of programFolder (HelperFolderOf)
// with args, not waiting for it.
// A missing file shows the companion's message. Start failures are not reported.
void StartOrRaiseCompanion(const TCompanion& c, const std::string& programFolder,
                           const std::vector<std::string>& args);

extern const TCompanion kCalculator;  // kvcalc, "TfrmKovandorCalc"
extern const TCompanion kKiolvas;     // kvkiolvas, "TfrmKVKiolvas"

}  // namespace kv
