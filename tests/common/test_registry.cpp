/*
 * Tests the named values kept in an INI file under XDG_DATA_HOME, with that variable pointed at a
 * new folder so that the user's own values are not touched.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "common/atomicfile.h"
#include "common/fileutils.h"
#include "common/registry.h"

namespace fs = std::filesystem;

namespace {

// Works for its lifetime only. The environment belongs to the whole process, so a test has to make
// this object before its first registry call.
class DataHome {
 public:
  DataHome() {
    std::string pattern = kv::GetTempFolder() + "regXXXXXX";
    EXPECT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // Copied before setenv, which may invalidate the pointer; had_ keeps an unset variable apart
    // from one set to an empty text.
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_ = old, had_ = true;
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
  }
  ~DataHome() { had_ ? ::setenv("XDG_DATA_HOME", old_.c_str(), 1) : ::unsetenv("XDG_DATA_HOME"); }
  const fs::path& Root() const { return root_; }

 private:
  fs::path root_;
  std::string old_;
  bool had_ = false;
};

TEST(Registry, ValuesLiveInRegistryIniOfTheSettingsFolder) {
  DataHome home;
  // The settings folder is never made here: without it nothing is written.
  EXPECT_FALSE(kv::WriteRegString("projdir", "/x"));
  EXPECT_EQ(kv::ReadRegString("projdir", "alap"), "alap");
  EXPECT_FALSE(fs::exists(home.Root() / "Kovandor"));

  fs::create_directory(home.Root() / "Kovandor");
  EXPECT_EQ(kv::RegistryFile(), home.Root() / "Kovandor" / "Registry.ini");
  EXPECT_TRUE(kv::WriteRegString("InstallDir", "/opt/kovandor/"));
  EXPECT_TRUE(kv::WriteRegString("projdir", "/home/geodeta/Munkaterületek"));
  EXPECT_TRUE(kv::WriteRegString("ProjDir", "/home/geodeta/Munkák"));  // same value, other spelling
  EXPECT_EQ(kv::ReadRegString("PROJDIR"), "/home/geodeta/Munkák");
  EXPECT_EQ(kv::ReadRegString("installdir"), "/opt/kovandor/");
  EXPECT_EQ(kv::ReadRegString("Nincs", "alap"), "alap");
  // The second write of projdir changed the value but kept the key's first spelling, and á is
  // stored as the single byte E1.
  EXPECT_EQ(kv::ReadFileBytes(kv::RegistryFile()),
            "[Software\\Kovandor]\r\nInstallDir=/opt/kovandor/\r\nprojdir=/home/geodeta/Munk\xE1k\r\n");
  EXPECT_EQ(kv::ReadRegDecimalSeparator(), "");
}

}  // namespace
