// Paths, folders, temporary files and small system helpers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

namespace fs = std::filesystem;

// The settings folder: $XDG_DATA_HOME/Kovandor, default ~/.local/share/Kovandor (never created here).
fs::path SettingsFolder();
// SettingsFolder() with a trailing "/", as text.
std::string SettingsFolderText();

// The private temporary folder of this run (mode 0700, made once with mkdtemp in $TMPDIR or /tmp),
// with a trailing "/". Removed with its content when the process ends normally.
std::string GetTempFolder();
// The first GetTempFolder() + "kvd<n>.tmp" that does not exist, created empty and exclusively
// (O_CREAT | O_EXCL), so nobody can take the name in between. Throws FileError when none can be made.
std::string GetUnusedTempName();
// A new unique empty temporary file "kvd*.tmp" in the private folder.
std::string MakeTempFileName();

// Makes folder and every missing folder above it. False with why := the Hungarian message (the
// folder and the system's reason in words) when it cannot be made.
bool MakeFolders(const fs::path& folder, std::string& why);
// "Nem sikerült a könyvtárat létrehozni: <folder>" and the Hungarian reason of ec.
std::string FolderNotMadeText(const fs::path& folder, const std::error_code& ec);

// Path with "/" appended when it is not empty and does not end in "/".
std::string AddBackslash(std::string_view path);

// Full names of every file of folder; subfolders scanned when recurse.
void ListFilesRecursive(const fs::path& folder, std::vector<std::string>& list, bool recurse);
// Folder/name of every file matching mask ("*" and "?", case-insensitive) in folder, then in every
// subfolder not beginning with ".", after the matches of the folder itself.
void FindFilesRecursive(const fs::path& folder, std::string_view mask, std::vector<std::string>& list);
bool MatchesMask(std::string_view name, std::string_view mask);
// Length in bytes; throws FileError when the file cannot be opened.
int64_t GetFileSizeOf(const fs::path& file);
// Sorting comparer: both items as integers (0 when not a number): -1, 0 or 1.
int CompareAsIntegers(std::string_view a, std::string_view b);
// Hungarian text of a shell-execute error code; other codes leave text unchanged.
void ShellExecErrorText(int code, std::string& text);
// A fixed code for the running system: always one of the newer ones (8 and above).
uint8_t GetWinVersion();
// Dispatches waiting events through the user-interface port; true when the program is quitting.
bool PumpMessages();

}  // namespace kv
