// Plain text files of lines, the way the lists and the log save them: code page 1250, CR LF.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kv {

// Writes every line followed by CR LF, atomically. Throws FileError when it cannot be written.
void SaveTextLines(const std::filesystem::path& file, const std::vector<std::string>& lines);
// The lines of a code page 1250 text file (CR LF, LF or CR ends; a last line without an end
// counts). Throws FileError when it cannot be read.
std::vector<std::string> LoadTextLines(const std::filesystem::path& file);

}  // namespace kv
