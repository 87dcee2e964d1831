/*
 * Starts a helper program, or brings forward the one already running. The file check comes first,
 * so a missing file gives the message even while the helper runs.
 */
#include "ui/companion.h"

#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <system_error>

#include "common/programfolders.h"
#include "common/uiport.h"

namespace kv {

namespace fs = std::filesystem;

const TCompanion kCalculator{"kvcalc", "TfrmKovandorCalc", "A Számológép nincs telepítve!"};
const TCompanion kKiolvas{"kvkiolvas", "TfrmKVKiolvas", "A PSION/GeoCode kiolvasó program nincs telepítve!"};

void StartOrRaiseCompanion(const TCompanion& c, const std::string& programFolder,
                           const std::vector<std::string>& args) {
  const fs::path file = fs::path(HelperFolderOf(programFolder)) / c.file;
  std::error_code ec;
  // With ec a failed lookup does not throw; it counts as missing.
  if (!fs::exists(file, ec)) {
    MsgError(c.missing);
    return;
  }
  // A running helper gets only the raise command; args are dropped.
  if (SendCompanionCommand(c.windowClass, kCompanionRaise)) return;
  QStringList list;
  for (const std::string& a : args) list << QString::fromStdString(a);
  QProcess::startDetached(QString::fromStdString(file.string()), list);
}

}  // namespace kv
