// Workspaces: <Projects>/<name>.mkt describes a job whose files live in <Projects>/<name>/.
// Creating, opening, changing, deleting, backing up to *.kvbk and restoring workspaces, the
// information list, and the rows of the workspace chooser. A workspace is always named by its
// .mkt file's stem; the Név value inside the file is only shown.
//
// The user is reached through the port: messages, the chooser (kDlgMunkaterValaszt) and the
// file dialogs (core/filedialog.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/workspacefiles.h"

namespace kv {

// The chooser.
extern const char* const kDlgMunkaterValaszt;  // "MunkaterValaszt"
constexpr uint8_t kMunkaterOpen = 1;
constexpr uint8_t kMunkaterDelete = 2;
constexpr uint8_t kMunkaterArchive = 3;

struct MunkaterValasztRequest {
  std::string caption;
  std::string name;        // the workspace to preselect
  uint8_t mode = kMunkaterOpen;
  bool preselect = true;   // false: no preselection (PickWorkspace)
};
struct MunkaterValasztAnswer {
  bool ok = false;
  std::string name;  // the chosen workspace (its .mkt file's stem)
};

// The chooser with name preselected: true and name := the choice when confirmed.
bool ExecuteMunkaterValaszt(const std::string& caption, std::string& name, uint8_t mode);
// The chooser without preselection; name is empty when cancelled.
void PickWorkspace(const std::string& caption, uint8_t mode, std::string& name);

// One row of the chooser.
struct TMunkaterItem {
  std::string Name;  // the .mkt file's stem: what the operations act on
  std::string Nev;   // shown: the Név value (the stem when the file has none)
  std::string Munkaszam, Vetulet, Alapszint, Datum;  // as stored; Vetulet as the projection's name
};
// Every <projects>/*.mkt whose stem is a usable workspace name, in name order.
std::vector<TMunkaterItem> ListWorkspaces(const std::filesystem::path& projects);
// The chooser's order on a column (0 Név without regard to case, the others by character codes):
// negative, 0 or positive.
int CompareMunkaterItems(const TMunkaterItem& a, const TMunkaterItem& b, int column);

// <Options.Projects>/<name>.mkt and <Options.Projects>/<name>.
std::filesystem::path WorkspaceMktPath(const std::string& name);
std::filesystem::path WorkspaceFolderPath(const std::string& name);

// The lock, the held message and the name check are shared with the backup manager
// (common/workspacefiles.h).
std::filesystem::path WorkspaceLockPath(const std::string& name);
// True when another copy of the program (any holder but this copy's open workspace) holds name.
bool WorkspaceHeldElsewhere(const std::string& name);
// Gives up the lock of the workspace this copy had open (closing it).
void ReleaseWorkspaceLock();

// The height datums and projections the workspace dialog offers.
extern const char* const kAlapszintek[4];  // "Balti", "Adriai", "Nadapi", "EOMA"

// Creates and opens a new workspace (the job data in memory emptied, the empty log saved); the
// workspaces folder is made when missing. False after telling the user why.
bool CreateWorkspace(const std::string& Name, const std::string& Munkaszam, double Datum,
                     const std::vector<std::string>& Leiras, int32_t Vetulet, const std::string& Alapszint);
// Takes the workspace's lock, reads <name>.mkt into Munkater and sets Options.WorkspaceDir;
// loading the job files is the caller's. Having taken the lock from nobody, it first finishes or
// rolls back a restore of the workspace that was killed half way (RecoverInterruptedRestores,
// telling the user; a workspace whose restore cannot be put right now is not opened), then clears
// away the temporary files that a killed save of the workspace left (RemoveStaleTempFiles); and
// what killed backups left goes (ClearKilledBackups). False after "Érvénytelen munkaterület", or
// after WorkspaceHeldMessage with nothing read or written when another copy holds it. Every save of
// the job files goes to Options.WorkspaceDir, which only this and CreateWorkspace set, each after
// taking the lock: a copy cannot write a workspace it does not hold.
bool OpenWorkspace(const std::string& Name);
// The workspace dialog's OK in modify mode: the open workspace's job number, height datum,
// projection and description into Munkater and its .mkt file (the date stays).
bool ModifyOpenWorkspace(const std::string& Munkaszam, const std::string& Alapszint, int32_t Vetulet,
                         const std::vector<std::string>& Leiras);

// The menu commands, each complete in itself.
void DeleteWorkspace();
void ArchiveWorkspace();
void RestoreWorkspace();
void ShowInfo();
std::vector<std::string> WorkspaceInfoLines();

// Writes a backup of workspace name (<name>.mkt and every regular file below <name>/, paths
// relative to the workspaces folder, maximum compression) to archive. Links and other special
// files are not taken in: their names (relative to the workspaces folder) are returned. Nor are
// the temporary files of killed saves. The new archive is built in a private folder beside the
// target (TBackupWork, recorded in the settings folder while it runs) and put in its place only
// when complete; what killed backups left is cleared first (ClearKilledBackups). Throws with the
// reason on any failure. progress (when set) is told now and then how many of the files are in
// (common/zlbarchive.h, OnAddStep); false from it cancels: Cancelled is thrown, no new archive is
// left and an older one of the same name stays as it was.
std::vector<std::string> BackupWorkspace(const std::string& name, const std::filesystem::path& archive,
                                         const std::function<bool(int64_t, int64_t)>& progress = {});
// The workspaces an archive restores (common/workspacefiles.h); throws for an archive that holds
// anything else.
std::vector<std::string> BackupWorkspaceNames(const std::filesystem::path& archive);
// Restores the archive into the workspaces folder, all or nothing (RestoreWorkspaceBackup), and
// returns its entries' names. The caller holds the workspaces' locks. Throws on any failure.
// progress and kept: as for RestoreWorkspaceBackup.
std::vector<std::string> RestoreBackup(const std::filesystem::path& archive,
                                       const std::function<bool(int64_t, int64_t)>& progress = {},
                                       std::vector<std::filesystem::path>* kept = nullptr);
// The text that names the files a restore kept under names of their own (RestoreWorkspaceBackup).
std::string KeptFilesMessage(const std::vector<std::filesystem::path>& kept);

// Saves the open workspace whole (record, log, coordinate list, settings): the main window's
// SaveAll when one is registered.
void SaveWorkspaceData();

// Deletes the files of folder (a trailing "/") that match mask, hidden and read-only ones too;
// with recursive, every subfolder is emptied depth first and removed. Links are removed as links
// and never followed. A subfolder that cannot be removed throws FileError.
void DeleteFolderFiles(const std::string& Folder, const std::string& Mask, bool Recursive);

}  // namespace kv
