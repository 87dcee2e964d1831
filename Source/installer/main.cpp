// kovandor-inifiles /verysilent /password=<password>
//
// Writes the default Kovandor.ini and hibahatarok.ini into the settings folder, each only when it
// is missing; a file that exists is never touched. A missing settings folder is made first (mode
// 0700, as the data folders of a user's desktop are made): this program is the part of the
// installation that each user runs. The password must match the deployment setting
// Installer/Password (the site's kovandor-deploy.ini, then the resource folder's; "vumpa" when
// not set).
// Exit codes: 0 done, 2 wrong or missing password, 3 the settings folder is missing and cannot be
// made, 4 a file could not be written.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include <sys/stat.h>

#include "common/fileutils.h"
#include "common/inifile.h"
#include "common/programfolders.h"
#include "core/hibahatar.h"
#include "core/options.h"

namespace fs = std::filesystem;

namespace {

// Makes folder and every missing folder above it, each private to the user.
bool MakeFolder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  if (fs::exists(fs::symlink_status(folder, ec))) return false;  // a file in its place stays
  const fs::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder && !MakeFolder(parent)) return false;
  return ::mkdir(folder.c_str(), S_IRWXU) == 0 || fs::is_directory(folder, ec);
}

void WriteDefaultLimits(const fs::path& file) {
  const kv::THibahatar d;
  const std::pair<const char*, const std::string*> formulas[] = {
      {"szh_szf", &d.szh_szf},         {"szh_szm", &d.szh_szm},         {"szh_btf", &d.szh_btf},
      {"szh_btm", &d.szh_btm},         {"szh_ktf", &d.szh_ktf},         {"szh_ktm", &d.szh_ktm},
      {"hzh_2vt_szf", &d.hzh_2vt_szf}, {"hzh_2vt_btf", &d.hzh_2vt_btf}, {"hzh_2vt_ktf", &d.hzh_2vt_ktf},
      {"hzh_2vt_szm", &d.hzh_2vt_szm}, {"hzh_2vt_btm", &d.hzh_2vt_btm}, {"hzh_2vt_ktm", &d.hzh_2vt_ktm},
      {"hzh_1vt_szf", &d.hzh_1vt_szf}, {"hzh_1vt_btf", &d.hzh_1vt_btf}, {"hzh_1vt_ktf", &d.hzh_1vt_ktf},
      {"hzh_1vt_szm", &d.hzh_1vt_szm}, {"hzh_1vt_btm", &d.hzh_1vt_btm}, {"hzh_1vt_ktm", &d.hzh_1vt_ktm},
      {"hzh_0vt_szf", &d.hzh_0vt_szf}, {"hzh_0vt_btf", &d.hzh_0vt_btf}, {"hzh_0vt_ktf", &d.hzh_0vt_ktf},
      {"hzh_0vt_szm", &d.hzh_0vt_szm}, {"hzh_0vt_btm", &d.hzh_0vt_btm}, {"hzh_0vt_ktm", &d.hzh_0vt_ktm},
      {"ie_ujhalo", &d.ie_ujhalo},     {"ie_regihalo", &d.ie_regihalo}, {"mzh_trigvon", &d.mzh_trigvon},
  };
  kv::TIniFile ini(file);
  ini.WriteString("Hibahatarok", "Set", d.Set);
  for (const auto& [key, value] : formulas) ini.WriteString(d.Set, key, *value);
  ini.UpdateFile();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string expected = kv::DeploySetting("Installer", "Password", "vumpa");
  bool passwordOk = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("/password=", 0) == 0 && a.substr(10) == expected) passwordOk = true;
  }
  if (!passwordOk) {
    std::fprintf(stderr, "kovandor-inifiles: wrong password\n");
    return 2;
  }
  const fs::path folder = kv::SettingsFolder();
  std::error_code ec;
  if (!MakeFolder(folder)) {
    std::fprintf(stderr, "kovandor-inifiles: no settings folder %s\n", folder.c_str());
    return 3;
  }
  try {
    const fs::path ini = folder / "Kovandor.ini";
    if (!fs::exists(ini, ec)) {
      kv::TOptions defaults(ini);
      // A first start gets windows of a useful size; the log window sits in the lower part.
      defaults.MainPlacement = {40, 40, 720, 1024};
      defaults.NaploPlacement = {300, 0, 250, 760};
      defaults.GrafikaPlacement = {0, 0, 300, 760};
      // The layer names the settings dialog gives, so the plan view's exports meet their rows.
      const char* layers[5] = {"Alappontok", "Reszletpontok", "Teruletszamitas", "Kulsoirany", "Reszletmeres"};
      for (size_t i = 0; i < 5; ++i) defaults.Foliak[i].Nev = layers[i];
      defaults.SaveToIni();
      std::error_code made;
      fs::create_directories(fs::path(defaults.Projects), made);  // the workspaces folder
    }
    const fs::path limits = folder / "hibahatarok.ini";
    if (!fs::exists(limits, ec)) WriteDefaultLimits(limits);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kovandor-inifiles: %s\n", e.what());
    return 4;
  }
  return 0;
}
