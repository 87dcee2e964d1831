// The journal of a switch of many files (the restore of a backup): the plan is on the disk before
// the first file is renamed, so a run killed half way is finished or rolled back by the next one,
// as a database does after a crash.
//
// A file that is replaced goes aside under a name of its own (renamed, which every file system
// can do) before the new one is renamed into its place, and is removed only once every new file
// is in: at any moment each file is whole under one of the names the plan gives.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kv {

// The journals lie in the folder they guard: kSwitchJournalPrefix + 6 letters or digits.
inline constexpr const char* kSwitchJournalPrefix = ".kvbk-visszaallitas-";

struct TSwitchFile {
  size_t dir = 0;    // index in TSwitchPlan::dirs
  char kind = 'N';   // 'R' replaces a file, 'N' is new in a folder that was there, 'D' written in place (a folder made for it)
  std::string name;  // the file's name in its folder
  std::string temp;  // the new bytes until the switch ('R', 'N')
  std::string old;   // where the replaced file waits ('R')
};
struct TSwitchFolder {
  std::filesystem::path path;  // as the journal gives it: relative to the journal's folder
  bool made = false;           // made by the run: removed by a roll-back when empty
};
struct TSwitchPlan {
  std::vector<std::string> owners;  // the workspaces whose locks guard the files
  std::vector<TSwitchFolder> dirs;
  std::vector<TSwitchFile> files;
  bool switching = false;  // the renames may have begun
  bool done = false;       // every new file is in its place
};

// A journal being written. Begin makes the file exclusively in folder and writes the plan, made
// durable (file and folder flushed); MarkSwitching before the first rename, MarkDone after the
// last one, each durable; Remove at the end. Each throws FileError when it cannot write.
class TSwitchJournal {
 public:
  TSwitchJournal() = default;
  ~TSwitchJournal();
  TSwitchJournal(const TSwitchJournal&) = delete;
  TSwitchJournal& operator=(const TSwitchJournal&) = delete;

  void Begin(const std::filesystem::path& folder, const TSwitchPlan& plan);
  void MarkSwitching();
  void MarkDone();
  void Remove();
  bool Active() const { return fd_ >= 0; }
  const std::filesystem::path& File() const { return file_; }

 private:
  void Append(const std::string& text);
  std::filesystem::path file_;
  std::string written_;  // everything written so far, for the check sums
  int fd_ = -1;
};

// Reads a journal. False when it holds no whole plan (a run killed while it wrote it, before any
// file was touched) or is not one of ours; it may then simply be removed.
bool ReadSwitchJournal(const std::filesystem::path& file, TSwitchPlan& plan);
// Everything in folder named as a journal (links and other files too), by name.
std::vector<std::filesystem::path> ListSwitchJournals(const std::filesystem::path& folder);

// Opens the plan's folder rel (relative to the folder open as baseFd) component by component,
// following no link but a workspace's folder itself (the first component, one of the owners,
// whose .mkt is there), as the program opens a workspace; -1 with errno otherwise (EXDEV for a
// folder outside the owners' workspaces). The restore and the roll-back open folders only so.
int OpenPlanFolder(int baseFd, const std::filesystem::path& rel, const TSwitchPlan& plan);
// Why a journal's plan cannot be followed in base (a link or a file on the way to one of its
// folders, a folder outside its workspaces), empty when it can.
std::string SwitchFoldersRefusal(const std::filesystem::path& base, const TSwitchPlan& plan);

// Puts back what the plan's run changed, wherever it stopped: every replaced file into its
// place, every new one removed, the folders made for it removed when empty. A replaced file whose
// other name holds nothing never left its place. Returns the names (relative to base) of the
// files that could not be put back; empty when everything is as before. An empty base: the plan
// names the folders as an extraction without a journal opened them.
std::vector<std::string> RollBackSwitch(const std::filesystem::path& base, const TSwitchPlan& plan);
// A switch that was done: the replaced files and whatever is left of the new ones' temporary
// names go.
void FinishSwitch(const std::filesystem::path& base, const TSwitchPlan& plan);

// For tests of the switch: the n-th rename (1-based, counted from the start of the process)
// fails with failErrno, and the process kills itself with SIGKILL right after the n-th one (or
// once the switch is done).
struct TSwitchTestHooks {
  int failRename = 0;
  int failErrno = 5;  // EIO
  int killAfterRename = 0;
  bool killWhenDone = false;  // right after the journal says the switch is done
  int renames = 0;            // counted so far
};
TSwitchTestHooks& SwitchTestHooks();
// renameat through the hooks.
int SwitchRename(int dirfd, const char* from, const char* to);

}  // namespace kv
