#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "common/programfolders.h"

namespace fs = std::filesystem;

namespace {

// A program folder bin/ in a tree of its own, laid out as the case says.
struct Layout {
  const char* name;
  bool shareFolder;     // root/share/kovandor is a folder
  bool shareFile;       // root/share/kovandor is a file
  bool trailingSlash;   // the program folder is given with its "/"
  bool installed;       // the resources are expected in root/share/kovandor/
};

TEST(ResourceFolder, InstalledTreeUsesShareKovandorAndTheBuildTreeThePrograms) {
  const Layout cases[] = {
      {"installed", true, false, true, true},
      {"installed-noslash", true, false, false, true},
      {"build-tree", false, false, true, false},
      {"build-tree-noslash", false, false, false, false},
      {"file-in-the-way", false, true, true, false},
  };
  const char* base = std::getenv("KV_TEST_ROOT");
  const fs::path top = fs::path(base && *base ? base : "/tmp") / "resfolder";
  for (const Layout& c : cases) {
    const fs::path root = top / c.name;
    fs::remove_all(root);
    fs::create_directories(root / "bin");
    fs::create_directories(root / "share");
    if (c.shareFolder) fs::create_directories(root / "share" / "kovandor");
    if (c.shareFile) std::ofstream(root / "share" / "kovandor") << "x";
    const std::string bin = (root / "bin").string() + (c.trailingSlash ? "/" : "");
    const std::string want = c.installed ? (root / "share" / "kovandor").string() + "/" : (root / "bin").string() + "/";
    EXPECT_EQ(kv::ResourceFolderOf(bin), want) << c.name;
  }
  fs::remove_all(top);
}

// The programs only the suite starts lie in libexec/kovandor of an installed tree and find the
// same resources as the commands in bin/; the build tree keeps both beside the main program.
TEST(HelperFolder, InstalledHelpersLieInLibexecAndShareTheResources) {
  const char* base = std::getenv("KV_TEST_ROOT");
  const fs::path root = fs::path(base && *base ? base : "/tmp") / ("helperfolder-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "inst/bin");
  fs::create_directories(root / "inst/libexec/kovandor");
  fs::create_directories(root / "inst/share/kovandor");
  fs::create_directories(root / "build/bin");
  const std::string inst = (root / "inst").string();
  EXPECT_EQ(kv::HelperFolderOf(inst + "/bin/"), inst + "/libexec/kovandor/");
  EXPECT_EQ(kv::HelperFolderOf(inst + "/bin"), inst + "/libexec/kovandor/");
  EXPECT_EQ(kv::ResourceFolderOf(inst + "/libexec/kovandor/"), inst + "/share/kovandor/");
  EXPECT_EQ(kv::HelperFolderOf((root / "build/bin/").string()), (root / "build/bin/").string());
  fs::remove_all(root);
}

// The site's file under the /etc stand-in wins key by key; what it leaves unset comes from the
// resource folder's copy (here none: the test program's folder holds no kovandor-deploy.ini),
// then the built-in value.
TEST(DeploySetting, TheSiteFileUnderSysconfdirComesFirst) {
  const char* base = std::getenv("KV_TEST_ROOT");
  const fs::path etc = fs::path(base && *base ? base : "/tmp") / ("etc-" + std::to_string(::getpid()));
  fs::remove_all(etc);
  fs::create_directories(etc / "kovandor");
  std::ofstream(etc / "kovandor/kovandor-deploy.ini", std::ios::binary)
      << "; site settings\r\n[Installer]\r\nPassword=helyi\r\n[About]\r\n;Web=https://x.example\r\n";
  const char* saved = std::getenv("KOVANDOR_SYSCONFDIR");
  const std::string savedValue = saved ? saved : "";
  ::setenv("KOVANDOR_SYSCONFDIR", etc.c_str(), 1);
  EXPECT_EQ(kv::SiteSettingsFile(), etc / "kovandor/kovandor-deploy.ini");
  EXPECT_EQ(kv::DeploySetting("Installer", "Password", "vumpa"), "helyi");
  EXPECT_EQ(kv::DeploySetting("About", "Web", "https://kovandor.example"), "https://kovandor.example");
  ::setenv("KOVANDOR_SYSCONFDIR", "", 1);  // empty: the configured folder
  EXPECT_NE(kv::SiteSettingsFile(), etc / "kovandor/kovandor-deploy.ini");
  EXPECT_EQ(kv::SiteSettingsFile().filename(), "kovandor-deploy.ini");
  if (saved)
    ::setenv("KOVANDOR_SYSCONFDIR", savedValue.c_str(), 1);
  else
    ::unsetenv("KOVANDOR_SYSCONFDIR");
  fs::remove_all(etc);
}

// The test program runs in the build tree: its resources are beside it, where the build puts them.
TEST(ResourceFolder, TheBuildTreeKeepsThemBesideTheProgram) {
  const fs::path exe = fs::canonical("/proc/self/exe");
  EXPECT_EQ(kv::ProgramFolder(), exe.parent_path().string() + "/");
  EXPECT_EQ(kv::ResourceFolder(), kv::ProgramFolder());
}

}  // namespace
