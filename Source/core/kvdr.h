// The workspace drawing file <workspace folder><name>.kvdr: an ini file whose section
// "Sokszögvonal" holds traverses (type, two orders, then the point numbers, as a comma text) and
// whose section "Terület" holds area shapes (the point numbers as a comma text). Also the one-time
// conversion of the older traverse (*.kvsv) and area (.ter) files into it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kv {

extern const char* const kKvdrTraverseSection;  // "Sokszögvonal"
extern const char* const kKvdrAreaSection;      // "Terület"

// The open workspace's drawing file: Options.WorkspaceDir + Munkater.Nev + ext.
std::filesystem::path WorkspaceFileName(const std::string& ext);
std::filesystem::path KvdrFileName();  // ".kvdr"

// Why name cannot be a key of the drawing file (empty when it can): an empty name, one holding
// "=", a line break or another control character, or one starting with "[" or ";" would corrupt
// its section or be lost on reading.
std::string KvdrKeyRefusal(const std::string& name);

// Writes (or overwrites) one entry and writes the file at once. A name KvdrKeyRefusal refuses
// throws FormatError with that text (nothing written); errors of the file (a missing folder, a
// file that cannot be written) reach the caller as FileError.
void SaveTraverseTo(const std::filesystem::path& file, const std::string& name, int32_t travType,
                    int32_t order1, int32_t order2, const std::vector<std::string>& points);
void SaveAreaTo(const std::filesystem::path& file, const std::string& name,
                const std::vector<std::string>& points);

// Removes one entry of the section and writes the file (a missing file stays missing).
void DeleteKvdrEntry(const std::filesystem::path& file, const char* section, const std::string& name);

// One entry of a section, in file order, its value split as a comma text.
struct TKvdrEntry {
  std::string Name;
  std::vector<std::string> Items;
};
// Both sections of a drawing file; a missing file gives none.
struct TKvdrContent {
  std::vector<TKvdrEntry> Traverses;
  std::vector<TKvdrEntry> Areas;
};
TKvdrContent ReadKvdr(const std::filesystem::path& file);

// A stored traverse as the traverse window uses it.
struct TKvdrTraverse {
  std::string Name;
  int32_t Tipus = 0, Rend1 = 0, Rend2 = 0;
  std::vector<std::string> Pontok;
};
// The core's table of stored traverses, in the order they were first read.
extern std::vector<TKvdrTraverse> KvdrTraverses;
// Adds the traverses of the file's "Sokszögvonal" section that have at least five items (type,
// orders, two points) and whose name is not in the table yet.
void LoadKvdrTraverses(const std::filesystem::path& file);
void LoadKvdrTraverses(const std::filesystem::path& file, std::vector<TKvdrTraverse>& table);

// Older traverse files (*.kvsv, anywhere under the workspace folder; symbolic links are neither
// read nor followed) are written into the drawing file, then the user is asked whether to delete
// them. Returns the number converted.
int ImportKvsvFilesInto(const std::filesystem::path& workspaceDir, const std::filesystem::path& kvdr);
// The older area file (<name>.ter) is written into the drawing file's "Terület" section, then the
// user is asked whether to delete it. Returns the number of shapes, -1 when there is no such file.
int ImportTerFileInto(const std::filesystem::path& terFile, const std::filesystem::path& kvdr);

}  // namespace kv
