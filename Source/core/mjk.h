// The measurement record of the open workspace: the one global record, its file table, and
// loading, saving and appending without any window (the record window calls these).
#pragma once

#include <filesystem>
#include <string>

#include "common/kvmx_types.h"

namespace kv {

// The one record of the program (empty at start) and the files merged into it.
extern TJkv Jkv;
extern TJkvFileTable JkvFiles;

// Why appending src to dest would break a capacity (stations, observations, merged files), in
// Hungarian; empty when it fits.
std::string JkvAppendRefusal(const TJkv& src, const TJkv& dest, const TJkvFileTable& files);

// Appends src to dest and registers it in files: the new stations get the ids that follow dest's,
// the appended observations' station numbers move with them; an observation of no station (or of
// a station outside src) stays without one. The headers of dest stay. When the result would not
// fit, nothing changes, the user is told, and the result is false.
bool AppendJkv(const TJkv& Src, TJkv& Dest, TJkvFileTable& Files);
bool AppendJkv(const TJkv& Src, TJkv& Dest);  // registers in JkvFiles

// The record file of a workspace: <workspaceDir>/<name>.kvmx.
std::filesystem::path JkvFileName(const std::filesystem::path& workspaceDir, const std::string& name);

// Loads the record of workspace `name` in workspaceDir into rec: rec is cleared and gets the name
// as header 0; legacy *.kvmj files of the folder are merged (in name order) and renamed to .xxx;
// then the record file, when there is one, replaces counts, stations and observations.
// A file that cannot be read is set aside under a name that says so and the user is told.
void LoadJkvFrom(const std::filesystem::path& workspaceDir, const std::string& name, TJkv& rec,
                 TJkvFileTable& files);
// Saves rec as the record file of workspace `name` (an empty record removes the file).
// No workspace (empty name) writes nothing. Errors reach the caller as exceptions.
void SaveJkvTo(const std::filesystem::path& workspaceDir, const std::string& name, const TJkv& rec);

// The open workspace's record (Options.Projects, Munkater.Nev): LoadJkv sets Options.WorkspaceDir
// and loads Jkv and JkvFiles with LoadJkvFrom; SaveJkv saves Jkv there. With no workspace open
// LoadJkv empties the record and SaveJkv writes nothing.
void LoadJkv();
void SaveJkv();

// The name a damaged file is set aside under: "<file>.serult-<yyyymmdd-hhmmss>", made unique.
std::filesystem::path JkvSetAsideName(const std::filesystem::path& file);

// Copies the whole record in its packed 8,104,332-byte layout into dest (which must hold that
// many bytes) and returns dest.
void* GetJkv(void* Dest);

}  // namespace kv
