// Whole-file reading and writing. A file written whole goes to a temporary file in the same folder,
// is flushed, then renamed over the old one: a failed save never leaves a half file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kv {

// The temporary files of a file being written whole: "." + its name + "." + 12 random lower-case
// hexadecimal digits + ".tmp", beside it. CreateSiblingTemp makes a new one exclusively (open's
// flags, e.g. O_WRONLY, plus O_CREAT | O_EXCL | O_CLOEXEC) and gives its descriptor, -1 with errno
// on failure. A kill in the middle of a save leaves such a file behind; IsSiblingTempName tells
// one by its name, so it can be cleared away and kept out of backups.
int CreateSiblingTemp(const std::filesystem::path& file, std::string& name, int flags);
// The same inside the folder open as dirfd, for the file fileName there: name is then relative to
// that folder. Many files made in one folder this way never walk its whole path again.
int CreateSiblingTempAt(int dirfd, std::string_view fileName, std::string& name, int flags);
bool IsSiblingTempName(std::string_view fileName);
// A new such name for fileName (not made): for a plan that names its files before it makes them.
std::string NewSiblingTempName(std::string_view fileName);

// Throws FileError (with the file name in its text) when the file cannot be written.
void WriteFileAtomic(const std::filesystem::path& file, std::string_view data);
// The streaming form: what is written goes to a temporary file in the target's folder (created
// exclusively), Commit flushes it and renames it over the target; a writer destroyed without
// Commit (an error or an exception on the way) removes the temporary file, so the old file
// stays as it was. Write and Commit throw FileError naming the target.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::filesystem::path& file);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  void Write(std::string_view data);
  void Commit();

 private:
  void Flush();
  void WriteOut(std::string_view data);
  [[noreturn]] void Fail(int err);
  std::filesystem::path file_;
  std::string temp_;
  std::string buf_;
  int fd_ = -1;
  uint64_t written_ = 0;
};

// Throws FileError when the file cannot be opened or read.
std::string ReadFileBytes(const std::filesystem::path& file);

// Reads a file piece by piece into the caller's buffer, so a large file is never held whole.
// Opening and reading throw FileError as ReadFileBytes does.
class FileReader {
 public:
  explicit FileReader(const std::filesystem::path& file);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Up to n bytes; fewer only at the end, 0 once it is reached.
  size_t Read(char* buf, size_t n);
  // The size when it was opened (0 for what is not a regular file).
  uint64_t Size() const { return size_; }

 private:
  std::filesystem::path file_;
  int fd_ = -1;
  uint64_t size_ = 0;
};

}  // namespace kv
