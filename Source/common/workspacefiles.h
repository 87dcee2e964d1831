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

// The temporary files that RemoveStaleTempFiles would remove, without removing them.
std::vector<std::filesystem::path> WaitingTempFiles(const std::filesystem::path& projects, const std::string& name);
// Gives each file (one of WaitingTempFiles) a name of its own that nothing clears away:
// "<name>.megmaradt-<its digits>" in its folder. Returns the new names; one that cannot be
// renamed keeps its name and is left out.
std::vector<std::filesystem::path> KeepWaitingFiles(const std::vector<std::filesystem::path>& files);

// A backup being written: its private folder beside the target (kBackupWorkPrefix + 6 letters or
// digits), recorded while it runs in the user's settings folder (settings/kBackupRecordsFolder):
// a small file held by an advisory lock that names the folder, the archive's name in it and,
// once made, the folder's identity. The record is written before the folder is made and removed
// after it is gone, so what a backup killed half way leaves is named by a record that nobody
// holds, and ClearKilledBackups clears it at the next start. Nothing else named like it is ever
// taken for a backup's. Without a settings folder to write in, the backup goes on; were it
// killed, its folder would stay. Throws FileError when the folder cannot be made.
inline constexpr const char* kBackupRecordsFolder = "kvbk-folyamatban";
class TBackupWork {
 public:
  TBackupWork(const std::filesystem::path& settings, const std::filesystem::path& target);
  // Removes what the backup put in its folder (the archive under its own or its temporary name),
  // the folder, then the record.
  ~TBackupWork();
  TBackupWork(const TBackupWork&) = delete;
  TBackupWork& operator=(const TBackupWork&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  // Where the archive is built: <folder>/<the target's name>.
  std::filesystem::path Archive() const { return path_ / archiveName_; }

 private:
  void Cleanup();
  std::filesystem::path path_, record_;
  std::string archiveName_;
  uint64_t dev_ = 0, ino_ = 0;
  int recordFd_ = -1;
};

// For every record in settings that no backup holds (its backup was killed): the folder it names
// goes when it is the one the backup made and holds nothing but the archive under its own or its
// temporary name; a folder holding anything else is kept and named in the trace. Then the record
// goes; a record whose folder's parent is not there now (a stick not plugged in) waits for a later
// start. Returns how many folders went.
int ClearKilledBackups(const std::filesystem::path& settings);

// A restore killed during its switch leaves its journal in the workspaces folder
// (common/switchjournal.h). For each journal there that names one of held (every one with all),
// the locks of its other workspaces are taken (the caller holds those of held), a switch that
// was complete is finished and any other rolled back, and the journal goes. said gets a sentence
// for the user on each. A journal whose restore is still under way (it holds the journal's lock)
// is left to it; one that cannot be resolved now (another copy holding one of its workspaces, a
// file that cannot be put back) puts its workspaces in blocked with the reason in problems: their
// files must stay as they are, neither opened nor cleared of temporary files, for they may hold
// one half of a workspace.
//
// A journal that cannot be followed (cut, damaged, not a regular file, another user's, or one whose
// folders lead through a link or out of its workspaces) may be the only record of files that wait
// under temporary names. It is never followed and nothing is cleared after it: every workspace
// concerned (held, or every one with all) that holds temporary files (WaitingTempFiles) is put in
// blocked, with the journal and the waiting files named in problems, and its files in waiting. The
// journal goes only once no workspace of projects holds a temporary file.
struct TRestoreRecovery {
  std::vector<std::string> said, problems, blocked;
  std::vector<std::filesystem::path> unfollowable;
  std::vector<std::pair<std::string, std::vector<std::filesystem::path>>> waiting;  // by workspace
};
TRestoreRecovery RecoverInterruptedRestores(const std::filesystem::path& projects,
                                            const std::vector<std::string>& held, bool all);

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
// the restore, which then throws Cancelled with everything as it was. The switch is journaled in
// projects, so a restore killed half way is put right by the next open (RecoverInterruptedRestores);
// one left so before is put right first.
// A workspace that waits for a journal that cannot be followed is restored all the same (that is
// the way out): once it is whole from the backup, the temporary files that waited in it keep names
// of their own (KeepWaitingFiles), which go into kept when given.
std::vector<std::string> RestoreWorkspaceBackup(TZLBArchive& archive, const std::filesystem::path& projects,
                                                const std::function<bool(int64_t, int64_t)>& progress = {},
                                                std::vector<std::filesystem::path>* kept = nullptr);

}  // namespace kv
