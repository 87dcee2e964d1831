// Whole-file reading and writing. A file written whole goes to a temporary file in the same folder,
// is flushed, then renamed over the old one: a failed save never leaves a half file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

// Throws FileError (with the file name in its text) when the file cannot be written.
void WriteFileAtomic(const std::filesystem::path& file, std::string_view data);
// Throws FileError when the file cannot be opened or read.
std::string ReadFileBytes(const std::filesystem::path& file);

}  // namespace kv
