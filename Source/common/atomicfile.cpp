#include "common/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "common/errors.h"

namespace kv {

namespace {

[[noreturn]] void WriteFailed(const std::filesystem::path& file, int err) {
  throw FileError("Nem sikerült a fájl írása: " + file.string() + " (" + ErrnoText(err) + ")");
}

}  // namespace

namespace {

// "." + fileName + "." + 12 random lower-case hexadecimal digits + ".tmp" into name.
void SiblingTempName(std::string_view fileName, std::string& name) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  char suffix[20];
  std::snprintf(suffix, sizeof suffix, ".%012llx.tmp", static_cast<unsigned long long>(rng() & 0xFFFFFFFFFFFFull));
  // A name near the file system's limit of 255 bytes would make one too long: its beginning
  // serves, cut where a letter begins, and the random digits keep it apart from the others.
  constexpr size_t kMaxName = 255;
  constexpr size_t room = kMaxName - 1 - (1 + 12 + 4);  // the dot before, ".<12 digits>.tmp" after
  if (fileName.size() > room) {
    size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(fileName[cut]) & 0xC0) == 0x80) --cut;
    fileName = fileName.substr(0, cut);
  }
  name.assign(1, '.');
  name.append(fileName);
  name.append(suffix);
}

}  // namespace

int CreateSiblingTemp(const std::filesystem::path& file, std::string& name, int flags) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  const std::string fileName = file.filename().string();
  std::string own;
  for (int attempt = 0; attempt < 100; ++attempt) {
    SiblingTempName(fileName, own);
    name = (folder / own).string();
    int fd = ::open(name.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

int CreateSiblingTempAt(int dirfd, std::string_view fileName, std::string& name, int flags) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    SiblingTempName(fileName, name);
    int fd = ::openat(dirfd, name.c_str(), flags | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

std::string NewSiblingTempName(std::string_view fileName) {
  std::string name;
  SiblingTempName(fileName, name);
  return name;
}

bool IsSiblingTempName(std::string_view name) {
  // "." + a file name + "." + 12 lower-case hexadecimal digits + ".tmp"
  constexpr size_t kTail = 1 + 12 + 4;
  if (name.size() < 2 + kTail || name.front() != '.' || !name.ends_with(".tmp")) return false;
  const std::string_view hex = name.substr(name.size() - 4 - 12, 12);
  if (name[name.size() - kTail] != '.') return false;
  for (char c : hex)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

namespace {

constexpr size_t kChunk = size_t(1) << 20;

void WriteAll(int fd, std::string_view data, int& err) {
  size_t done = 0;
  err = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return;
    }
    if (n == 0) {
      err = EIO;
      return;
    }
    done += size_t(n);
  }
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& file) : file_(file) {
  fd_ = CreateSiblingTemp(file, temp_, O_WRONLY);
  if (fd_ < 0) WriteFailed(file, errno);
  // The new file keeps the permissions of the one it replaces.
  struct stat old{};
  if (::stat(file.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd_, old.st_mode & 07777);
  buf_.reserve(kChunk);
}

AtomicFileWriter::~AtomicFileWriter() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(temp_.c_str());
  }
}

void AtomicFileWriter::Fail(int err) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(temp_.c_str());
  WriteFailed(file_, err);
}

void AtomicFileWriter::WriteOut(std::string_view data) {
  int err = 0;
  WriteAll(fd_, data, err);
  if (err) Fail(err);
#ifdef SYNC_FILE_RANGE_WRITE
  // The disk starts on what is written while the rest is still being made, so a large file's
  // flush at Commit waits for little. Only a start: Commit still flushes everything.
  if (!data.empty())
    ::sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(data.size()), SYNC_FILE_RANGE_WRITE);
#endif
  written_ += data.size();
}

void AtomicFileWriter::Flush() {
  WriteOut(buf_);
  buf_.clear();
}

void AtomicFileWriter::Write(std::string_view data) {
  if (fd_ < 0) WriteFailed(file_, EBADF);
  if (buf_.size() + data.size() > kChunk) {
    Flush();
    if (data.size() >= kChunk) {
      WriteOut(data);
      return;
    }
  }
  buf_.append(data);
}

void AtomicFileWriter::Commit() {
  if (fd_ < 0) WriteFailed(file_, EBADF);
  Flush();
  if (::fsync(fd_) != 0) Fail(errno);
  int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) {
    const int err = errno;
    ::unlink(temp_.c_str());
    WriteFailed(file_, err);
  }
  if (::rename(temp_.c_str(), file_.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp_.c_str());
    WriteFailed(file_, err);
  }
  // Make the rename itself durable; a failure here no longer endangers either version.
  const std::filesystem::path folder = file_.has_parent_path() ? file_.parent_path() : ".";
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

void WriteFileAtomic(const std::filesystem::path& file, std::string_view data) {
  AtomicFileWriter w(file);
  w.Write(data);
  w.Commit();
}

std::string ReadFileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::error_code ec;
  if (!in.is_open() || std::filesystem::is_directory(file, ec))
    throw FileError("A fájl nem nyitható meg: " + file.string());
  // A regular file is read in one piece of its size; anything else (a pipe) as a stream.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size >= 0) {
    in.seekg(0, std::ios::beg);
    std::string bytes(static_cast<size_t>(size), '\0');
    in.read(bytes.data(), size);
    if (in.bad()) throw FileError("Olvasási hiba: " + file.string());
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
  }
  in.clear();
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) throw FileError("Olvasási hiba: " + file.string());
  return std::move(buf).str();
}

}  // namespace kv

namespace kv {

FileReader::FileReader(const std::filesystem::path& file) : file_(file) {
  fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st{};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    throw FileError("A fájl nem nyitható meg: " + file.string());
  }
  size_ = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
}

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

size_t FileReader::Read(char* buf, size_t n) {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::read(fd_, buf + done, n - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw FileError("Olvasási hiba: " + file_.string());
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

}  // namespace kv
