// What every program of the suite that writes into a workspaces folder shares: the lock that lets
// one copy at a time write a workspace, the names a workspace may have, the clearing away of what
// a killed save or backup left behind, and the restore of a backup (*.kvbk) into a workspaces
// folder. The main program and the backup manager both restore through RestoreWorkspaceBackup,
// so neither writes over a workspace that another copy holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class TZLBArchive;

// The private folder of a backup being written, beside its target: kBackupWorkPrefix + 6 letters.
inline constexpr const char* kBackupWorkPrefix = ".kvbk-";

// One copy of the program at a time writes a workspace: it holds an advisory lock (flock) on
// <projects>/<name>.lock, beside the .mkt and outside the folder a backup takes. The kernel frees
// it when the process ends, so a crashed copy leaves no stale lock.
class TWorkspaceLock {
 public:
  TWorkspaceLock() = default;
  TWorkspaceLock(TWorkspaceLock&& o) noexcept;
  TWorkspaceLock& operator=(TWorkspaceLock&& o) noexcept;
  TWorkspaceLock(const TWorkspaceLock&) = delete;
  TWorkspaceLock& operator=(const TWorkspaceLock&) = delete;
  ~TWorkspaceLock() { Release(); }

  // Takes the lock of file (made when missing); false when another holder has it. Throws
  // FileError when the file cannot be made or locked at all.
  bool Acquire(const std::filesystem::path& file);
  void Release();
  bool Held() const { return fd_ >= 0; }
  const std::filesystem::path& File() const { return file_; }

 private:
  int fd_ = -1;
  std::filesystem::path file_;
};

// <projects>/<name>.lock
std::filesystem::path WorkspaceLockFile(const std::filesystem::path& projects, const std::string& name);
// "A(z) <name> munkaterület már meg van nyitva egy másik Kovandor ablakban."
std::string WorkspaceHeldMessage(const std::string& name);

// Why name cannot name a workspace (Hungarian), empty when it can: it must stay a plain file
// name inside the workspaces folder on Linux and on Windows, in code page 1250.
std::string WorkspaceNameRefusal(std::string_view name);
// The endings of the program's own files beside the workspaces (<name>.mkt, <name>.lock,
// <name>.kvbk), compared without regard to case.
inline constexpr const char* kWorkspaceOwnSuffixes[] = {".mkt", ".lock", ".kvbk"};
// WorkspaceNameRefusal, and for a workspace about to be made (created or restored) also a name
// that ends in one of kWorkspaceOwnSuffixes or begins with kBackupWorkPrefix: its files would
// take the place of another workspace's lock, description or backup. Workspaces made before keep
// opening under WorkspaceNameRefusal alone.
std::string WorkspaceNewNameRefusal(std::string_view name);

// Removes the temporary files that a save killed half way left of workspace name: the files
// named as the program's own (IsSiblingTempName) in its folder and below, and those of its .mkt
// beside the folder. Regular files only, never a link or anything else; the caller holds the
// workspace's lock, so no save of another copy is under way. Returns what was removed.
std::vector<std::filesystem::path> RemoveStaleTempFiles(const std::filesystem::path& projects, const std::string& name);

// A folder of one run's work beside the file it makes (".kvbk-XXXXXX"): made with mkdtemp and held
// by an advisory lock while it exists, so a later run can tell one left by a killed run (nobody
// holds it) from one in use. Removed with its contents when destroyed.
class TPrivateFolder {
 public:
  TPrivateFolder(const std::filesystem::path& parent, const std::string& prefix);
  ~TPrivateFolder();
  TPrivateFolder(const TPrivateFolder&) = delete;
  TPrivateFolder& operator=(const TPrivateFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// Removes every folder <parent>/<prefix>XXXXXX of the user's own that no run holds and that holds
// nothing but the file fileName and its temporary files (what a run making fileName puts there;
// with an empty fileName, nothing but regular files): the folders that runs killed while making
// that file left behind. A link, a folder of another user or one holding a folder is left alone.
// Returns how many went.
int RemoveStalePrivateFolders(const std::filesystem::path& parent, const std::string& prefix,
                              const std::string& fileName);

// What killed backups left in folder (RemoveStalePrivateFolders with kBackupWorkPrefix, any
// target): the backup manager clears its workspaces folder and its archive's folder at start, the
// main program the workspaces folder and the workspace's own folder when it opens one.
int RemoveStaleBackupFolders(const std::filesystem::path& folder);

// A backup being written into folder, which the program may not know again (the save dialog
// takes any folder): while it runs a record naming the folder lies in the user's settings folder
// (settings/kBackupRecordsFolder), a small file held by an advisory lock. A backup killed half way
// leaves its record unheld, and the next start clears that folder (ClearKilledBackups). Made
// before the backup's private folder and removed after it, so every such folder is covered.
// Never fails: without a record the backup goes on and only the clearing at the next start is lost.
inline constexpr const char* kBackupRecordsFolder = "kvbk-folyamatban";
class TBackupRecord {
 public:
  TBackupRecord(const std::filesystem::path& settings, const std::filesystem::path& folder);
  ~TBackupRecord();
  TBackupRecord(const TBackupRecord&) = delete;
  TBackupRecord& operator=(const TBackupRecord&) = delete;

 private:
  std::filesystem::path file_;
  int fd_ = -1;
};

// For every record in settings that no backup holds (its backup was killed): the folders killed
// backups left in the folder it names go (RemoveStaleBackupFolders), then the record; a record
// whose folder is not there now (a stick not plugged in) waits for a later start. Returns how
// many folders went.
int ClearKilledBackups(const std::filesystem::path& settings);

// The workspaces a backup restores, in archive order: the stems of its top-level .mkt entries.
// Every entry is checked: it must name a file inside the workspaces folder and belong to one of
// those workspaces (its .mkt, or a file below its folder); a lock file, another workspace's
// files or any other name is refused with the reason (FormatError), before anything is written.
std::vector<std::string> BackupWorkspaceNames(const TZLBArchive& archive);

// The locks of several workspaces, taken together: a restore holds every workspace it writes.
// Destroyed, it gives them up and removes a lock file whose workspace does not exist.
class TWorkspaceLocks {
 public:
  // False (holding none) when another holder has one of them; held is then its name.
  bool Acquire(const std::filesystem::path& projects, const std::vector<std::string>& names, std::string& held);
  ~TWorkspaceLocks();

 private:
  std::filesystem::path projects_;
  std::vector<std::string> names_;
  std::vector<TWorkspaceLock> locks_;
};

// Restores the open archive into projects, all or nothing, with its paths and every CRC-32
// checked; the caller holds the locks of BackupWorkspaceNames. Returns the entries' names. On
// any error the workspaces' files stay as they were and the error says so. progress hears of the
// bytes written against their total now and then (TZLBArchive::OnExtractStep); its false cancels
// the restore, which then throws Cancelled with everything as it was.
std::vector<std::string> RestoreWorkspaceBackup(TZLBArchive& archive, const std::filesystem::path& projects,
                                                const std::function<bool(int64_t, int64_t)>& progress = {});

}  // namespace kv
