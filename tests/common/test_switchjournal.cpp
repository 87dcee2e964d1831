#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/switchjournal.h"
#include "common/workspacefiles.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Write(const fs::path& f, const std::string& data) {
  fs::create_directories(f.parent_path());
  std::ofstream(f, std::ios::binary) << data;
}

class Journal : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kvjournalXXXXXX";
    root = ::mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(root); }
  fs::path root;
};

bool SamePlan(const kv::TSwitchPlan& a, const kv::TSwitchPlan& b) {
  if (a.owners != b.owners || a.dirs.size() != b.dirs.size() || a.files.size() != b.files.size()) return false;
  for (size_t i = 0; i < a.dirs.size(); ++i)
    if (a.dirs[i].path != b.dirs[i].path || a.dirs[i].made != b.dirs[i].made) return false;
  for (size_t i = 0; i < a.files.size(); ++i) {
    const kv::TSwitchFile &x = a.files[i], &y = b.files[i];
    if (x.dir != y.dir || x.kind != y.kind || x.name != y.name || x.temp != y.temp || x.old != y.old) return false;
  }
  return true;
}

// A journal cut anywhere, as a kill or a crash leaves it, reads as the last whole state it
// reached: no plan at all, the plan, the plan with its switch begun, or done.
TEST_F(Journal, AJournalCutAnywhereReadsAsTheLastStateItReachedWhole) {
  kv::TSwitchPlan plan;
  plan.owners = {"K1", "Ár víz\ttűrő"};
  plan.dirs = {{".", false}, {"K1", false}, {"K1/új\nmappa", true}};
  plan.files = {{0, 'R', "K1.mkt", ".K1.mkt.0123456789ab.tmp", ".K1.mkt.ba9876543210.tmp"},
                {1, 'N', "100%.txt", ".100%.txt.00000000000f.tmp", ""},
                {2, 'D', "sor\r\nvég.kvkj", "", ""}};
  kv::TSwitchJournal j;
  j.Begin(root, plan);
  const std::string afterPlan = Read(j.File());
  j.MarkSwitching();
  const std::string afterSwitch = Read(j.File());
  j.MarkDone();
  const std::string full = Read(j.File());
  EXPECT_EQ(kv::ListSwitchJournals(root), std::vector<fs::path>{j.File()});
  const fs::path copy = root / "masolat";
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    Write(copy, full.substr(0, cut));
    kv::TSwitchPlan read;
    const bool whole = kv::ReadSwitchJournal(copy, read);
    ASSERT_EQ(whole, cut >= afterPlan.size()) << cut;
    if (!whole) continue;
    EXPECT_TRUE(SamePlan(read, plan)) << cut;
    EXPECT_EQ(read.switching, cut >= afterSwitch.size()) << cut;
    EXPECT_EQ(read.done, cut == full.size()) << cut;
  }
  // A changed byte breaks its check: what follows it counts no more.
  std::string changed = full;
  changed[afterSwitch.size() - 3] ^= 1;
  Write(copy, changed);
  kv::TSwitchPlan read;
  ASSERT_TRUE(kv::ReadSwitchJournal(copy, read));
  EXPECT_FALSE(read.switching);
  j.Remove();
  EXPECT_FALSE(fs::exists(j.File()));
}

// A journal that names a folder outside its own, reaches out through a link on the way to one
// (check lines and all, as a forger writes them), or names names that are not the switch's own,
// is none to follow: nothing is renamed or removed after it. The temporary file beside K1 may be
// the only copy of one of its files, so K1 waits and the journal stays until nothing does.
TEST_F(Journal, AJournalThatReachesOutsideItsFolderIsNotFollowed) {
  Write(root / "kint/adat.txt", "marad");
  Write(root / "Munkak/K1.mkt", "marad");
  Write(root / "Munkak/K1/K1.kvkj", "marad");
  Write(root / "Munkak/.K1.mkt.0123456789ab.tmp", "marad");
  fs::create_symlink(root / "kint", root / "Munkak/lnk");
  fs::create_symlink(root / "kint", root / "Munkak/K1/lnk");
  for (const std::string& bad : {std::string("../kint"), std::string("/etc"), std::string("K1/../../kint"),
                                 std::string("lnk/."), std::string("lnk"), std::string("K1/lnk")}) {
    kv::TSwitchPlan plan;
    plan.owners = {"K1"};
    plan.dirs = {{bad, true}, {".", false}};
    plan.files = {{0, 'D', "adat.txt", "", ""},
                  {1, 'R', "K1.mkt", ".K1.mkt.0123456789ab.tmp", ".K1.mkt.ba9876543210.tmp"}};
    {
      kv::TSwitchJournal j;
      j.Begin(root / "Munkak", plan);
      j.MarkSwitching();
    }  // killed: nobody holds it now
    const kv::TRestoreRecovery rec = kv::RecoverInterruptedRestores(root / "Munkak", {}, true);
    EXPECT_TRUE(rec.said.empty()) << bad;
    EXPECT_EQ(rec.blocked, std::vector<std::string>{"K1"}) << bad;
    ASSERT_EQ(rec.problems.size(), 1u) << bad;
    EXPECT_NE(rec.problems[0].find(".K1.mkt.0123456789ab.tmp"), std::string::npos) << rec.problems[0];
    EXPECT_EQ(kv::ListSwitchJournals(root / "Munkak").size(), 1u) << bad;
    EXPECT_EQ(Read(root / "kint/adat.txt"), "marad") << bad;
    EXPECT_EQ(Read(root / "Munkak/K1.mkt"), "marad") << bad;
    EXPECT_EQ(Read(root / "Munkak/K1/K1.kvkj"), "marad") << bad;
    EXPECT_EQ(Read(root / "Munkak/.K1.mkt.0123456789ab.tmp"), "marad") << bad;
    for (const fs::path& f : kv::ListSwitchJournals(root / "Munkak")) fs::remove(f);
  }
  // Once nothing waits, a journal that cannot be followed is worth nothing and goes.
  fs::remove(root / "Munkak/.K1.mkt.0123456789ab.tmp");
  Write(root / "Munkak" / (std::string(kv::kSwitchJournalPrefix) + "abcdef"), "KVBK-VISSZA");
  const kv::TRestoreRecovery rec = kv::RecoverInterruptedRestores(root / "Munkak", {"K1"}, false);
  EXPECT_TRUE(rec.blocked.empty() && rec.problems.empty());
  EXPECT_TRUE(kv::ListSwitchJournals(root / "Munkak").empty());
  EXPECT_EQ(Read(root / "kint/adat.txt"), "marad");
}

}  // namespace
