#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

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

// The test program runs in the build tree: its resources are beside it, where the build puts them.
TEST(ResourceFolder, TheBuildTreeKeepsThemBesideTheProgram) {
  const fs::path exe = fs::canonical("/proc/self/exe");
  EXPECT_EQ(kv::ProgramFolder(), exe.parent_path().string() + "/");
  EXPECT_EQ(kv::ResourceFolder(), kv::ProgramFolder());
}

}  // namespace
