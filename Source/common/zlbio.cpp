/*
 * Builds a new archive in a temporary file beside the old one and puts it in place with a single
 * rename. Appended bytes pass through a buffer while the position and the CRC run ahead of what is
 * on disk. WriteDirectory must follow the last entry's data, because its trailer records the CRC
 * of what came before; Commit comes after it. Without a successful Commit the destructor deletes
 * the temporary file. Small helpers for messages, names and reads stand in front.
 */
#include "common/zlbio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>

#include "common/atomicfile.h"
#include "common/errors.h"
#include "common/zstream.h"

namespace kv::zlb {

namespace fs = std::filesystem;

// Replaces the first "%s" only and does not scan arg, so a file name containing "%s" stays as it
// is.
std::string Fmt(const char* pattern, const std::string& arg) {
  std::string s(pattern);
  if (size_t p = s.find("%s"); p != std::string::npos) s.replace(p, 2, arg);
  return s;
}

std::string FmtInt(const char* pattern, int arg) {
  std::string s(pattern);
  if (size_t p = s.find("%d"); p != std::string::npos) s.replace(p, 2, std::to_string(arg));
  return s;
}

int ZLevel(TFileCompressionLevel level) {
  switch (level) {
    case TFileCompressionLevel::fcNone: return 0;
    case TFileCompressionLevel::fcFastest: return 1;
    case TFileCompressionLevel::fcDefault: return -1;
    case TFileCompressionLevel::fcMaximum: return 9;
  }
  return -1;
}

std::string_view DropDrive(std::string_view s) {
  if (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) s.remove_prefix(2);
  return s;
}

std::string Backslashes(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

// Rounds to the nearest whole: 2 of 3 gives (200 + 1) / 3 = 67. A total of zero gives 0.
int Percent(int64_t done, int64_t total) {
  if (total <= 0) return 0;
  return static_cast<int>((done * 100 + total / 2) / total);
}

Fd::~Fd() {
  if (fd >= 0) ::close(fd);
}

int OpenRegular(const std::string& name, struct stat* out) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after close, which may change errno itself; a failed fstat is reported as EINVAL too.
    errno = EINVAL;
    return -1;
  }
  if (out) *out = st;
  return fd;
}

bool ReadAt(int fd, int64_t off, char* buf, size_t n) {
  while (n > 0) {
    // pread leaves the descriptor's own offset alone, so these reads do not disturb a sequential
    // reader.
    ssize_t r = ::pread(fd, buf, n, off);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    buf += r;
    n -= size_t(r);
    off += r;
  }
  return true;
}

ssize_t ReadSome(int fd, char* buf, size_t n) {
  for (;;) {
    ssize_t r = ::read(fd, buf, n);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

int CreateSibling(const fs::path& target, std::string& name) { return CreateSiblingTemp(target, name, O_RDWR); }

void SyncFolder(const fs::path& folder) {
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.ok()) ::fsync(dir.fd);
}

TempArchive::TempArchive(const std::string& archive) : archive_(archive) {
  int fd = CreateSibling(archive, name_);
  if (fd < 0) Fail(errno);
  fd_.fd = fd;
  struct stat old{};
  // The rename replaces the old file, so its permission bits are copied to the new one; a failure
  // here is ignored.
  if (::stat(archive.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
}

TempArchive::~TempArchive() {
  // Also reached when the rename failed, since committed_ is set only after it.
  if (!committed_) ::unlink(name_.c_str());
}

void TempArchive::Flush() {
  size_t done = 0;
  while (done < buf_.size()) {
    ssize_t w = ::write(fd_.fd, buf_.data() + done, buf_.size() - done);
    if (w < 0 && errno == EINTR) continue;
    // A write of 0 bytes sets no errno, so it is reported as a full disk.
    if (w <= 0) Fail(w < 0 ? errno : ENOSPC);
    done += size_t(w);
  }
  buf_.clear();
}

void TempArchive::Append(const char* data, size_t n) {
  // An empty view may hold a null pointer, for which crc32 returns its start value and would lose
  // the running CRC.
  if (n == 0) return;
  crc_ = uint32_t(crc32(crc_, reinterpret_cast<const Bytef*>(data), uInt(n)));
  pos_ += int64_t(n);
  if (buf_.capacity() < kCopyBlock) buf_.reserve(kCopyBlock);
  // Flushing first keeps the bytes in order: 60000 buffered plus 6000 new exceeds 65536, so the
  // 60000 go out. A piece of kCopyBlock or more therefore finds the buffer empty.
  if (buf_.size() + n > kCopyBlock) Flush();
  if (n >= kCopyBlock) {
    // A large piece goes straight out.
    for (size_t done = 0; done < n;) {
      ssize_t w = ::write(fd_.fd, data + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) Fail(w < 0 ? errno : ENOSPC);
      done += size_t(w);
    }
    return;
  }
  buf_.insert(buf_.end(), data, data + n);
}

void TempArchive::CopyFrom(int fd, int64_t from, int64_t n) {
  std::vector<char> buf(kCopyBlock);
  for (int64_t done = 0; done < n;) {
    const size_t k = size_t(std::min<int64_t>(int64_t(kCopyBlock), n - done));
    if (!ReadAt(fd, from + done, buf.data(), k)) throw FileError(Fmt(kCannotOpen, archive_));
    Append(buf.data(), k);
    done += int64_t(k);
  }
}

// pos and crc must be a pair taken earlier from Pos() and Crc(), since a CRC cannot be run
// backwards from the bytes dropped.
void TempArchive::TruncateTo(int64_t pos, uint32_t crc) {
  // What is still in the buffer lies after the file's end: dropped there, or written first.
  const int64_t onDisk = pos_ - int64_t(buf_.size());
  // With pos_ at 70000 and 5000 bytes buffered, 65000 are on disk: going back to 66000 keeps 1000
  // buffered bytes, going back to 60000 cuts the file.
  if (pos >= onDisk) {
    buf_.resize(size_t(pos - onDisk));
    pos_ = pos;
    crc_ = crc;
    return;
  }
  buf_.clear();
  // ftruncate does not move the write offset; without the seek the next write would leave a gap of
  // zeros.
  if (::ftruncate(fd_.fd, pos) != 0 || ::lseek(fd_.fd, pos, SEEK_SET) != pos) Fail(errno);
  pos_ = pos;
  crc_ = crc;
}

void TempArchive::Commit() {
  Flush();
  // Must come before the rename, or a crash could leave the archive's name on incomplete data.
  if (::fsync(fd_.fd) != 0) Fail(errno);
  ::close(fd_.fd);
  // Keeps Fd's destructor from closing the same number again, which might by then belong to
  // another file.
  fd_.fd = -1;
  if (::rename(name_.c_str(), archive_.c_str()) != 0) Fail(errno);
  committed_ = true;
  // The rename itself survives a crash only once the folder is flushed.
  SyncFolder(fs::path(archive_).parent_path());
}

void TempArchive::Fail(int err) const {
  throw FileError(Fmt(kUpdateFailed, archive_) + " (" + ErrnoText(err) + ")");
}

void WriteDirectory(TempArchive& out, const std::vector<TZLBEntry>& entries, TFileCompressionLevel level) {
  TZLBTrailer t;
  t.DirOffset = int32_t(out.Pos());
  // Deflated entry by entry straight into the archive, so that the directory of many entries is
  // never held whole; stored as it is when no deflater can be had.
  z_stream zs{};
  const bool compressed = deflateInit(&zs, ZLevel(level)) == Z_OK;
  struct End {
    z_stream* z;
    bool on;
    ~End() {
      if (on) deflateEnd(z);
    }
  } end{&zs, compressed};
  std::vector<char> piece(kCopyBlock);
  auto put = [&](const char* data, size_t n) {
    // Keeps the offsets within int32_t with room left for the trailer. The final feed calls put
    // even for an empty directory, so an oversized DirOffset is caught too.
    if (out.Pos() + int64_t(n) + int64_t(kZLBTrailerSize) > INT32_MAX) out.Fail(EFBIG);
    out.Append(data, n);
  };
  auto feed = [&](const std::string& bytes, bool last) {
    if (!compressed) {
      put(bytes.data(), bytes.size());
      return;
    }
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = uInt(bytes.size());
    int rc;
    do {
      zs.next_out = reinterpret_cast<Bytef*>(piece.data());
      zs.avail_out = uInt(piece.size());
      rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_ERROR) out.Fail(EIO);
      put(piece.data(), piece.size() - zs.avail_out);
    } while (zs.avail_out == 0 || (last && rc != Z_STREAM_END));
  };
  std::string batch;
  for (const TZLBEntry& e : entries) {
    batch += EncodeZLBEntry(e);
    if (batch.size() >= kCopyBlock) {
      feed(batch, false);
      batch.clear();
    }
  }
  // Needed even when batch is empty, because only Z_FINISH closes the stream.
  feed(batch, true);
  t.DirSize = int32_t(out.Pos() - t.DirOffset);
  t.DirCompressed = compressed ? 1 : 0;
  t.Count = int32_t(entries.size());
  t.Version = kZLBVersion;
  // Taken before the trailer is appended, so the trailer's own bytes are not covered.
  t.Crc = out.Crc();
  out.Append(EncodeZLBTrailer(t));
}

}  // namespace kv::zlb
