#include "common/zlbarchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <istream>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include "common/atomicfile.h"
#include "common/binio.h"
#include "common/cp1250.h"
#include "common/errors.h"
#include "common/fileutils.h"
#include "common/vsstring.h"
#include "common/zstream.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

const char* const kNotOpen = "Nincs megnyitott archívum";
const char* const kNotFound = "Archív fájl nem találtahtó";
const char* const kCannotOpen = "Az archívum nem nyitható meg: %s";
const char* const kOtherVersion = "Az archívum a KVZLBARCHIVE (v%d) más verziójával készült";
const char* const kCrcCaption = "Archívum sértettlenségének ellenőrzése";
const char* const kCorrupted = "The archívum appears to be corrupted";
const char* const kDirCaption = "Bejegyzések kibomtása";
const char* const kDirError = "Hiba a bejegyzések olvasásakor";
const char* const kAlreadyIn = "%s már benne van az archívumban";
const char* const kUpdateCaption = "Frissítés %s";
const char* const kMoveCaption = "Az ideigeles fájl mozgatása és átnevezése";
const char* const kWriteDirCaption = "Az archívum bejegyzéseinek írása";
const char* const kFolderError = "Hiba a fájlok %s könyvtárba kibontása közben";
const char* const kExtractCaption = "Kibonrás %s";
const char* const kBadCrc = "%s hibás CRC ellenőrzés";
const char* const kNotInArchive = "%s nincs az archívumban";
const char* const kBadIndex = "Index haráron kívül";
const char* const kUnsafeEntry =
    "Az archívum olyan bejegyzést tartalmaz, amely a célkönyvtáron kívülre írna: %s\n"
    "A kibontás elmaradt.";
const char* const kFolderName =
    "Az archívum %s bejegyzésének neve nem fájlt, hanem mappát nevez meg.\nA kibontás elmaradt.";
const char* const kNotAFile =
    "Az archívum %s bejegyzésének neve egy másik bejegyzés mappájának neve.\nA kibontás elmaradt.";
const char* const kTargetIsFolder = "A(z) %s helyén egy mappa van, ezért a fájl nem bontható ki oda.\nA kibontás elmaradt.";
const char* const kUpdateFailed = "Nem sikerült az archívum írása: %s";
const char* const kSourceFailed = "Nem sikerült a fájl olvasása: %s";
const char* const kTooLarge = "A fájl túl nagy az archívumhoz: %s";
const char* const kNameTooLong = "A fájl neve túl hosszú az archívumhoz: %s";

constexpr size_t kPiece = 4096;      // extraction and directory inflate
constexpr size_t kCrcBlock = 10240;  // CRC passes
constexpr size_t kCopyBlock = 65536;
// No zlib stream expands by more than about 1032 to 1; a larger declared size is damage.
constexpr int64_t kMaxRatio = 1040;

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

// "C:" at the front of a Windows name.
std::string_view DropDrive(std::string_view s) {
  if (s.size() >= 2 && s[1] == ':' && std::isalpha(static_cast<unsigned char>(s[0]))) s.remove_prefix(2);
  return s;
}

std::string Backslashes(std::string s) {
  std::replace(s.begin(), s.end(), '/', '\\');
  return s;
}

int Percent(int64_t done, int64_t total) {
  if (total <= 0) return 0;
  return static_cast<int>((done * 100 + total / 2) / total);
}

// A file descriptor that closes itself.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  bool ok() const { return fd >= 0; }
};

// A regular file opened for reading without ever waiting (a FIFO's open would wait for a writer);
// -1 for anything else.
int OpenRegular(const std::string& name) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

// Reads n bytes at off; false when fewer are there.
bool ReadAt(int fd, int64_t off, char* buf, size_t n) {
  while (n > 0) {
    ssize_t r = ::pread(fd, buf, n, off);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    buf += r;
    n -= size_t(r);
    off += r;
  }
  return true;
}

// Reads up to n bytes; the count read, 0 at the end, -1 on error.
ssize_t ReadSome(int fd, char* buf, size_t n) {
  for (;;) {
    ssize_t r = ::read(fd, buf, n);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

// A new file beside target, created exclusively under a name nobody can guess in advance.
int CreateSibling(const fs::path& target, std::string& name) { return CreateSiblingTemp(target, name, O_RDWR); }

// A problem with one source file (as opposed to the archive being written).
struct SourceFailure : std::runtime_error {
  explicit SourceFailure(const std::string& what, bool unreadable = true)
      : std::runtime_error(what), unreadable(unreadable) {}
  bool unreadable;  // the file could not be opened or read (rather than being too big or long-named)
};

// The new archive being written beside the old one: appends, keeps the running CRC-32 of the
// bytes kept, and can drop what was appended since a mark.
class TempArchive {
 public:
  explicit TempArchive(const std::string& archive) : archive_(archive) {
    int fd = CreateSibling(archive, name_);
    if (fd < 0) Fail(errno);
    fd_.fd = fd;
    struct stat old{};
    if (::stat(archive.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
  }
  ~TempArchive() {
    if (!committed_) ::unlink(name_.c_str());
  }

  int64_t Pos() const { return pos_; }
  uint32_t Crc() const { return crc_; }

  void Append(const char* data, size_t n) {
    size_t done = 0;
    while (done < n) {
      ssize_t w = ::write(fd_.fd, data + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) Fail(w < 0 ? errno : ENOSPC);
      done += size_t(w);
    }
    crc_ = uint32_t(crc32(crc_, reinterpret_cast<const Bytef*>(data), uInt(n)));
    pos_ += int64_t(n);
  }
  void Append(std::string_view s) { Append(s.data(), s.size()); }

  // Back to an earlier length with the CRC it had there.
  void TruncateTo(int64_t pos, uint32_t crc) {
    if (::ftruncate(fd_.fd, pos) != 0 || ::lseek(fd_.fd, pos, SEEK_SET) != pos) Fail(errno);
    pos_ = pos;
    crc_ = crc;
  }

  // Flushes the new file and puts it in place of the archive.
  void Commit() {
    if (::fsync(fd_.fd) != 0) Fail(errno);
    ::close(fd_.fd);
    fd_.fd = -1;
    if (::rename(name_.c_str(), archive_.c_str()) != 0) Fail(errno);
    committed_ = true;
    // The rename itself survives a crash only once the folder is flushed.
    const fs::path folder = fs::path(archive_).has_parent_path() ? fs::path(archive_).parent_path() : fs::path(".");
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.ok()) ::fsync(dir.fd);
  }

  [[noreturn]] void Fail(int err) const {
    throw FileError(Fmt(kUpdateFailed, archive_) + " (" + std::strerror(err) + ")");
  }

 private:
  std::string archive_;
  std::string name_;
  Fd fd_;
  int64_t pos_ = 0;
  uint32_t crc_ = 0;
  bool committed_ = false;
};

// Appends the directory (deflated when that works) and the trailer.
void WriteDirectory(TempArchive& out, const std::vector<TZLBEntry>& entries, TFileCompressionLevel level) {
  std::string dir;
  dir.reserve(entries.size() * kZLBEntrySize);
  for (const TZLBEntry& e : entries) dir += EncodeZLBEntry(e);
  TZLBTrailer t;
  t.DirOffset = int32_t(out.Pos());
  std::string packed;
  bool compressed = true;
  try {
    packed = ZCompress(dir, ZLevel(level));
  } catch (const std::exception&) {
    compressed = false;
  }
  const std::string& bytes = compressed ? packed : dir;
  if (out.Pos() + int64_t(bytes.size()) + int64_t(kZLBTrailerSize) > INT32_MAX) out.Fail(EFBIG);
  out.Append(bytes);
  t.DirSize = int32_t(bytes.size());
  t.DirCompressed = compressed ? 1 : 0;
  t.Count = int32_t(entries.size());
  t.Version = kZLBVersion;
  t.Crc = out.Crc();
  out.Append(EncodeZLBTrailer(t));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Layouts.

std::string EncodeZLBEntry(const TZLBEntry& e) {
  BinWriter w;
  w.ShortString(e.Name, 255);
  w.ShortString(e.Path, 255);
  w.Int32(e.Size);
  w.Int32(e.Stored);
  w.Int32(e.Offset);
  w.UInt32(e.Crc);
  w.Byte(e.IsStored);
  w.Byte(e.Level);
  w.Zeros(2);
  return w.Take();
}

TZLBEntry DecodeZLBEntry(std::string_view bytes) {
  BinReader r(bytes, "ZLB");
  r.Need(kZLBEntrySize);
  TZLBEntry e;
  e.Name = r.ShortString(255);
  e.Path = r.ShortString(255);
  e.Size = r.Int32();
  e.Stored = r.Int32();
  e.Offset = r.Int32();
  e.Crc = r.UInt32();
  e.IsStored = r.Byte();
  e.Level = r.Byte();
  return e;
}

std::string EncodeZLBTrailer(const TZLBTrailer& t) {
  BinWriter w;
  w.UInt32(t.Crc);
  w.Int32(t.Count);
  w.Int32(t.Version);
  w.Int32(t.DirSize);
  w.Int32(t.DirOffset);
  w.Byte(t.DirCompressed);
  w.Zeros(15);
  return w.Take();
}

TZLBTrailer DecodeZLBTrailer(std::string_view bytes) {
  BinReader r(bytes, "ZLB");
  r.Need(kZLBTrailerSize);
  TZLBTrailer t;
  t.Crc = r.UInt32();
  t.Count = r.Int32();
  t.Version = r.Int32();
  t.DirSize = r.Int32();
  t.DirOffset = r.Int32();
  t.DirCompressed = r.Byte();
  return t;
}

fs::path ZLBSafeRelativePath(std::string_view path, std::string_view name) {
  if (name.empty()) return {};
  std::string s = std::string(path) + std::string(name);
  if (s.find('\0') != std::string::npos) return {};
  std::string_view v = DropDrive(s);
  if (!v.empty() && v.front() == '\\') v.remove_prefix(1);
  std::string rel(v);
  std::replace(rel.begin(), rel.end(), '\\', '/');
  if (rel.empty() || rel.front() == '/' || rel.back() == '/') return {};
  fs::path out;
  size_t start = 0;
  std::string_view part;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    part = std::string_view(rel.data() + start, end - start);
    if (part == "..") return {};
    if (!part.empty() && part != ".") out /= std::string(part);
    start = end + 1;
  }
  // The last component names the file itself: "X\." or "X\sub\." would name a folder.
  if (part.empty() || part == "." || out.empty()) return {};
  return out;
}

// ---------------------------------------------------------------------------------------------
// The component.

struct TZLBArchive::Source {
  std::string item;  // as given, for messages
  std::string path, name;
  bool isFile = true;
  fs::path file;
  std::string_view data;
};

TZLBArchive::TZLBArchive() = default;

TZLBArchive::~TZLBArchive() {
  destroying_ = true;
  CloseArchive();
}

void TZLBArchive::NeedOpen() const {
  if (fileName_.empty()) throw std::runtime_error(kNotOpen);
}

void TZLBArchive::SetStep(const std::string& caption, int percentage) {
  caption_ = caption;
  percentage_ = percentage;
  DoProgress();
}

void TZLBArchive::Idle() { SetStep(fileName_, 0); }

void TZLBArchive::DoProgress() {
  if (destroying_ || !OnProgress) return;
  OnProgress(caption_, percentage_);
}

void TZLBArchive::Rebuild() {
  index_.clear();
  for (int i = 0; i < int(entries_.size()); ++i)
    index_.emplace(UpperCaseKv(entries_[i].Path + entries_[i].Name), i);
}

std::string TZLBArchive::EntryKey(std::string_view name, bool dropDrive) const {
  std::string s = Backslashes(std::string(dropDrive ? DropDrive(name) : name));
  return UpperCaseKv(s);
}

fs::path TZLBArchive::ResolveSource(const std::string& source) const {
  fs::path p(source);
  if (p.is_relative() && !BaseFolder.empty()) p = BaseFolder / p;
  return p;
}

void TZLBArchive::SplitSourceName(const std::string& source, std::string& path, std::string& name) const {
  fs::path p = fs::path(source).lexically_normal();
  // A name that climbs out of its folder is kept by its full name instead.
  if (!p.empty() && *p.begin() == "..") p = fs::absolute(ResolveSource(source)).lexically_normal();
  name = p.filename().string();
  path.clear();
  if (SavePaths && p.has_parent_path()) {
    std::string folder = p.parent_path().generic_string();
    if (folder.back() != '/') folder += '/';
    path = Backslashes(std::string(DropDrive(folder)));
  }
}

bool TZLBArchive::OpenArchive(const std::string& fileName) {
  CloseArchive();
  fileName_ = fileName;
  if (fileName_.empty()) return false;
  try {
    struct stat st{};
    if (::stat(fileName_.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
      throw FileError(kNotFound);
    // Only a regular file is an archive: opening a FIFO or a device could wait for ever. The
    // descriptor is opened without waiting and checked again, in case the name changed meanwhile.
    if (!S_ISREG(st.st_mode)) throw FileError(Fmt(kCannotOpen, fileName_));
    Fd fd(OpenRegular(fileName_));
    if (!fd.ok() || ::fstat(fd.fd, &st) != 0) throw FileError(Fmt(kCannotOpen, fileName_));
    const int64_t length = st.st_size;
    if (length < int64_t(kZLBTrailerSize)) throw FormatError(kCorrupted);
    char tb[kZLBTrailerSize];
    if (!ReadAt(fd.fd, length - int64_t(kZLBTrailerSize), tb, sizeof tb)) throw FormatError(kCorrupted);
    trailer_ = DecodeZLBTrailer(std::string_view(tb, sizeof tb));
    if (trailer_.Version != kZLBVersion) throw FormatError(FmtInt(kOtherVersion, trailer_.Version));

    const int64_t body = length - int64_t(kZLBTrailerSize);
    if (VerifyArchiveCRC) {
      caption_ = kCrcCaption;
      uint32_t crc = 0;
      std::vector<char> buf(kCrcBlock);
      for (int64_t off = 0; off < body;) {
        const size_t n = size_t(std::min<int64_t>(int64_t(kCrcBlock), body - off));
        if (!ReadAt(fd.fd, off, buf.data(), n)) throw FormatError(kCorrupted);
        crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), uInt(n)));
        off += int64_t(n);
      }
      if (crc != trailer_.Crc) throw FormatError(kCorrupted);
    }

    try {
      const TZLBTrailer& t = trailer_;
      if (t.Count < 0 || t.DirSize < 0 || t.DirOffset < 0 || int64_t(t.DirOffset) + t.DirSize > body)
        throw FormatError(kDirError);
      const int64_t want = int64_t(t.Count) * int64_t(kZLBEntrySize);
      std::string raw(size_t(t.DirSize), '\0');
      if (!raw.empty() && !ReadAt(fd.fd, t.DirOffset, raw.data(), raw.size())) throw FormatError(kDirError);
      std::string dir;
      if (t.DirCompressed) {
        if (want > int64_t(t.DirSize) * kMaxRatio + 1024) throw FormatError(kDirError);
        caption_ = kDirCaption;
        z_stream zs{};
        if (inflateInit(&zs) != Z_OK) throw FormatError(kDirError);
        zs.next_in = reinterpret_cast<Bytef*>(raw.data());
        zs.avail_in = uInt(raw.size());
        char piece[kPiece];
        int rc = Z_OK;
        while (int64_t(dir.size()) < want) {
          const size_t room = size_t(std::min<int64_t>(int64_t(kPiece), want - int64_t(dir.size())));
          zs.next_out = reinterpret_cast<Bytef*>(piece);
          zs.avail_out = uInt(room);
          rc = inflate(&zs, Z_NO_FLUSH);
          const size_t got = room - zs.avail_out;
          dir.append(piece, got);
          SetStep(kDirCaption, Percent(int64_t(dir.size()), want));
          if (rc == Z_STREAM_END) break;
          if (rc != Z_OK || got == 0) break;
        }
        inflateEnd(&zs);
        if (int64_t(dir.size()) != want) throw FormatError(kDirError);
      } else {
        if (want > int64_t(raw.size())) throw FormatError(kDirError);
        dir = raw.substr(0, size_t(want));
      }
      entries_.reserve(size_t(t.Count));
      for (int32_t i = 0; i < t.Count; ++i) {
        TZLBEntry e = DecodeZLBEntry(std::string_view(dir).substr(size_t(i) * kZLBEntrySize, kZLBEntrySize));
        if (e.Size < 0 || e.Stored < 0 || e.Offset < 0 || int64_t(e.Offset) + e.Stored > t.DirOffset ||
            e.IsStored > 1 || (e.IsStored && e.Stored != e.Size))
          throw FormatError(kDirError);
        entries_.push_back(std::move(e));
      }
    } catch (const std::exception&) {
      throw FormatError(kDirError);
    }
  } catch (...) {
    entries_.clear();
    trailer_ = {};
    fileName_.clear();
    caption_.clear();
    throw;
  }
  Rebuild();
  if (OnArchiveOpened) OnArchiveOpened(*this);
  Idle();
  return true;
}

void TZLBArchive::CloseArchive() {
  entries_.clear();
  index_.clear();
  trailer_ = {};
  isNew_ = false;
  fileName_.clear();
  Idle();
}

void TZLBArchive::CreateArchive(const std::string& fileName) {
  CloseArchive();
  fileName_ = fileName;
  std::error_code ec;
  if (fs::exists(fileName, ec)) {
    fileName_.clear();
    throw std::runtime_error(Fmt(kAlreadyIn, fileName));
  }
  isNew_ = true;
  if (OnArchiveOpened) OnArchiveOpened(*this);
}

int TZLBArchive::GetCount() const {
  NeedOpen();
  return int(entries_.size());
}

void TZLBArchive::GetEntry(int index, TZLBEntry& entry) const {
  if (index < 0 || index >= int(entries_.size())) throw std::out_of_range(kBadIndex);
  entry = entries_[size_t(index)];
}

int TZLBArchive::IndexOfEntry(std::string_view name) const {
  NeedOpen();
  auto it = index_.find(EntryKey(name, SavePaths));
  return it == index_.end() ? -1 : it->second;
}

void TZLBArchive::GetFileList(std::vector<std::string>& list) const {
  NeedOpen();
  list.clear();
  for (const TZLBEntry& e : entries_) list.push_back(e.Path + e.Name);
}

// ---------------------------------------------------------------------------------------------
// Adding.

void TZLBArchive::AddFile(const std::string& fileName) {
  NeedOpen();
  std::vector<Source> sources(1);
  sources[0].item = fileName;
  SplitSourceName(fileName, sources[0].path, sources[0].name);
  sources[0].file = ResolveSource(fileName);
  if (IndexOfEntry(sources[0].path + sources[0].name) >= 0) throw std::runtime_error(Fmt(kAlreadyIn, fileName));
  AddSources(sources, false);
}

void TZLBArchive::AddStream(const std::string& name, std::string_view data) {
  NeedOpen();
  std::vector<Source> sources(1);
  sources[0].item = name;
  // An entry name rather than a file: "\" separates its folders as "/" does.
  std::string generic = name;
  std::replace(generic.begin(), generic.end(), '\\', '/');
  SplitSourceName(generic, sources[0].path, sources[0].name);
  sources[0].isFile = false;
  sources[0].data = data;
  if (IndexOfEntry(sources[0].path + sources[0].name) >= 0) throw std::runtime_error(Fmt(kAlreadyIn, name));
  AddSources(sources, false);
}

void TZLBArchive::AddStream(const std::string& name, std::istream& stream) {
  std::string data((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  AddStream(name, std::string_view(data));
}

void TZLBArchive::AddFolder(const std::string& folder, std::vector<std::string>& list) {
  std::string f = folder;
  while (f.size() > 1 && (f.back() == '/' || f.back() == '\\')) f.pop_back();
  const fs::path real = ResolveSource(f);
  std::error_code ec;
  scanned_.insert(fs::weakly_canonical(real, ec).string());
  std::vector<fs::directory_entry> items;
  for (fs::directory_iterator it(real, ec), end; !ec && it != end; it.increment(ec)) items.push_back(*it);
  std::sort(items.begin(), items.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path().filename() < b.path().filename(); });
  std::vector<std::string> collected;
  for (const fs::directory_entry& d : items) {
    const std::string name = f + "/" + d.path().filename().string();
    std::error_code e2;
    const bool link = d.is_symlink(e2);
    if (d.is_directory(e2)) {
      if (link) continue;  // never out of the folder through a link, never round in a loop
      if (RecursePaths) AddFolder(name, list);
      if (SavePaths) collected.push_back(name);
    } else {
      collected.push_back(name);
    }
  }
  list.insert(list.end(), collected.begin(), collected.end());
}

void TZLBArchive::AddFiles(std::vector<std::string>& list) {
  NeedOpen();
  // Folders are replaced by their files; a folder reached twice (a subfolder that the scan of
  // its parent has already taken in) is expanded once.
  std::vector<std::string> files;
  scanned_.clear();
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string item = list[i];
    std::error_code ec;
    const fs::path real = ResolveSource(item);
    if (fs::is_directory(real, ec)) {
      if (RecursePaths && !scanned_.count(fs::weakly_canonical(real, ec).string())) AddFolder(item, list);
    } else {
      files.push_back(item);
    }
  }
  scanned_.clear();
  std::vector<Source> sources;
  sources.reserve(files.size());
  for (const std::string& item : files) {
    Source s;
    s.item = item;
    SplitSourceName(item, s.path, s.name);
    s.file = ResolveSource(item);
    sources.push_back(std::move(s));
  }
  list.clear();
  AddSources(sources, true);
}

void TZLBArchive::AddSources(std::vector<Source>& sources, bool logFailures) {
  const bool wasNew = isNew_;
  const std::vector<TZLBEntry> before = entries_;
  const int zlevel = ZLevel(CompressionLevel);
  try {
    TempArchive out(fileName_);
    if (!wasNew) {
      Fd old(::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC));
      if (!old.ok()) throw FileError(Fmt(kCannotOpen, fileName_));
      std::vector<char> buf(kCopyBlock);
      for (int64_t off = 0; off < trailer_.DirOffset;) {
        const size_t n = size_t(std::min<int64_t>(int64_t(kCopyBlock), trailer_.DirOffset - off));
        if (!ReadAt(old.fd, off, buf.data(), n)) throw FileError(Fmt(kCannotOpen, fileName_));
        out.Append(buf.data(), n);
        off += int64_t(n);
      }
    }
    for (Source& src : sources) {
      const std::string key = UpperCaseKv(src.path + src.name);
      if (index_.count(key)) {
        if (OnErrorLogged) OnErrorLogged(Fmt(kAlreadyIn, src.item));
        continue;
      }
      const int64_t start = out.Pos();
      const uint32_t startCrc = out.Crc();
      try {
        if (Utf8ToCp1250(src.name).size() > 255 || Utf8ToCp1250(src.path).size() > 255 || src.name.empty())
          throw SourceFailure(Fmt(kNameTooLong, src.item), false);
        // One pass that deflates straight into the new archive; a second one that stores the
        // bytes when deflating did not make them smaller.
        auto pass = [&](bool deflating, int64_t& size, uint32_t& crc) -> int64_t {
          Fd in;
          if (src.isFile) {
            in.fd = OpenRegular(src.file.string());
            struct stat st{};
            if (!in.ok() || ::fstat(in.fd, &st) != 0)
              throw SourceFailure(Fmt(kCannotOpen, src.item));
            size = st.st_size;
          } else {
            size = int64_t(src.data.size());
          }
          if (size > INT32_MAX) throw SourceFailure(Fmt(kTooLarge, src.item), false);
          const std::string caption = Fmt(kUpdateCaption, src.item);
          z_stream zs{};
          if (deflating && deflateInit(&zs, zlevel) != Z_OK) throw std::bad_alloc();
          struct End {
            z_stream* z;
            bool on;
            ~End() {
              if (on) deflateEnd(z);
            }
          } end{&zs, deflating};
          std::vector<char> inbuf(kCopyBlock), outbuf(kCopyBlock);
          int64_t fed = 0, written = 0;
          crc = 0;
          bool last = false;
          while (!last) {
            size_t n = 0;
            if (src.isFile) {
              ssize_t r = ReadSome(in.fd, inbuf.data(), inbuf.size());
              if (r < 0) throw SourceFailure(Fmt(kCannotOpen, src.item));
              n = size_t(r);
              if (fed + int64_t(n) > INT32_MAX) throw SourceFailure(Fmt(kTooLarge, src.item), false);
            } else {
              n = std::min(inbuf.size(), src.data.size() - size_t(fed));
              if (n) std::memcpy(inbuf.data(), src.data.data() + fed, n);
            }
            last = n == 0;
            crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(inbuf.data()), uInt(n)));
            fed += int64_t(n);
            if (!deflating) {
              out.Append(inbuf.data(), n);
              written += int64_t(n);
            } else {
              zs.next_in = reinterpret_cast<Bytef*>(inbuf.data());
              zs.avail_in = uInt(n);
              int rc;
              do {
                zs.next_out = reinterpret_cast<Bytef*>(outbuf.data());
                zs.avail_out = uInt(outbuf.size());
                rc = deflate(&zs, last ? Z_FINISH : Z_NO_FLUSH);
                if (rc == Z_STREAM_ERROR) throw SourceFailure(Fmt(kCannotOpen, src.item));
                const size_t got = outbuf.size() - zs.avail_out;
                out.Append(outbuf.data(), got);
                written += int64_t(got);
                // Deflating that already gives as much as the source is given up early.
                if (written >= std::max<int64_t>(size, 1) && size > 0 && !last) return -1;
              } while (zs.avail_out == 0 || (last && rc != Z_STREAM_END));
            }
            SetStep(caption, Percent(fed, size));
          }
          size = fed;
          return written;
        };
        int64_t size = 0;
        uint32_t crc = 0;
        int64_t packed = pass(true, size, crc);
        TZLBEntry e;
        e.Name = src.name;
        e.Path = src.path;
        e.Offset = int32_t(start);
        if (packed >= 0 && packed < size) {
          e.IsStored = 0;
          e.Level = uint8_t(CompressionLevel);
          e.Stored = int32_t(packed);
        } else {
          out.TruncateTo(start, startCrc);
          packed = pass(false, size, crc);
          e.IsStored = 1;
          e.Level = 0;
          e.Stored = int32_t(packed);
        }
        e.Size = int32_t(size);
        e.Crc = crc;
        if (out.Pos() > INT32_MAX) out.Fail(EFBIG);
        entries_.push_back(e);
        index_.emplace(key, int(entries_.size()) - 1);
        if (OnFileAddUpdate) OnFileAddUpdate(e.Path, e.Name);
      } catch (const SourceFailure& f) {
        out.TruncateTo(start, startCrc);
        if (!logFailures) throw FileError(f.unreadable ? Fmt(kSourceFailed, src.item) : std::string(f.what()));
        if (OnErrorLogged) OnErrorLogged(f.what());
      }
    }
    SetStep(kWriteDirCaption, 0);
    WriteDirectory(out, entries_, CompressionLevel);
    SetStep(kMoveCaption, 0);
    out.Commit();
  } catch (...) {
    // The file on disk is the former one (or none): the directory goes back to match it.
    entries_ = before;
    Rebuild();
    isNew_ = wasNew;
    Idle();
    throw;
  }
  isNew_ = false;
  ReopenAfterChange(wasNew);
}

void TZLBArchive::ReopenAfterChange(bool) {
  const std::string name = fileName_;
  OpenArchive(name);
}

// ---------------------------------------------------------------------------------------------
// Extracting.

uint32_t TZLBArchive::ReadEntryData(const TZLBEntry& e, const Sink& sink) {
  Fd fd(OpenRegular(fileName_));
  if (!fd.ok()) throw FileError(Fmt(kCannotOpen, fileName_));
  uint32_t crc = 0;
  char in[kPiece];
  const std::string caption = caption_;
  if (e.IsStored) {
    for (int64_t done = 0; done < e.Size;) {
      const size_t n = size_t(std::min<int64_t>(int64_t(kPiece), e.Size - done));
      if (!ReadAt(fd.fd, int64_t(e.Offset) + done, in, n)) throw FormatError(kCorrupted);
      crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(in), uInt(n)));
      sink(in, n);
      done += int64_t(n);
      SetStep(caption, Percent(done, e.Size));
    }
    return crc;
  }
  if (int64_t(e.Size) > int64_t(e.Stored) * kMaxRatio + 1024) throw FormatError(kCorrupted);
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) throw std::bad_alloc();
  struct End {
    z_stream* z;
    ~End() { inflateEnd(z); }
  } end{&zs};
  char out[kPiece];
  int64_t read = 0, done = 0;
  while (done < e.Size) {
    if (zs.avail_in == 0 && read < e.Stored) {
      const size_t n = size_t(std::min<int64_t>(int64_t(kPiece), e.Stored - read));
      if (!ReadAt(fd.fd, int64_t(e.Offset) + read, in, n)) throw FormatError(kCorrupted);
      read += int64_t(n);
      zs.next_in = reinterpret_cast<Bytef*>(in);
      zs.avail_in = uInt(n);
    }
    const size_t room = size_t(std::min<int64_t>(int64_t(kPiece), e.Size - done));
    zs.next_out = reinterpret_cast<Bytef*>(out);
    zs.avail_out = uInt(room);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw FormatError(kCorrupted);
    const size_t got = room - zs.avail_out;
    if (got) {
      crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(out), uInt(got)));
      sink(out, got);
      done += int64_t(got);
      SetStep(caption, Percent(done, e.Size));
    }
    if (rc == Z_STREAM_END && done < e.Size) throw FormatError(kCorrupted);
    // Nothing came out and nothing is left to put in: the stream ends too early.
    if (got == 0 && zs.avail_in == 0 && read >= e.Stored) throw FormatError(kCorrupted);
  }
  return crc;
}

std::string TZLBArchive::WriteEntryBeside(const TZLBEntry& e, const fs::path& target) {
  std::string temp;
  Fd fd(CreateSibling(target, temp));
  if (!fd.ok()) throw FileError("Nem sikerült a fájl írása: " + target.string() + " (" + std::strerror(errno) + ")");
  struct Unlink {
    std::string name;
    bool keep = false;
    ~Unlink() {
      if (!keep) ::unlink(name.c_str());
    }
  } guard{temp};
  SetStep(Fmt(kExtractCaption, e.Name), 0);
  const uint32_t crc = ReadEntryData(e, [&](const char* data, size_t n) {
    size_t done = 0;
    while (done < n) {
      ssize_t w = ::write(fd.fd, data + done, n - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0)
        throw FileError("Nem sikerült a fájl írása: " + target.string() + " (" + std::strerror(w < 0 ? errno : ENOSPC) + ")");
      done += size_t(w);
    }
  });
  if (VerifyFileCRC && crc != e.Crc) throw FormatError(Fmt(kBadCrc, e.Name));
  if (::fsync(fd.fd) != 0)
    throw FileError("Nem sikerült a fájl írása: " + target.string() + " (" + std::strerror(errno) + ")");
  guard.keep = true;
  return temp;
}

void TZLBArchive::WriteEntryToFile(const TZLBEntry& e, const fs::path& target) {
  // Written beside the target and renamed over it: a damaged entry never leaves half a file in
  // place of a good one, and a link at the target is replaced rather than written through.
  const std::string temp = WriteEntryBeside(e, target);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    throw FileError("Nem sikerült a fájl írása: " + target.string() + " (" + std::strerror(err) + ")");
  }
}

void TZLBArchive::ExtractEntriesWhole(const std::vector<std::pair<int, fs::path>>& jobs) {
  NeedOpen();
  // One file per target, the last entry for it winning as it would when written one by one.
  std::map<fs::path, size_t> last;
  for (size_t k = 0; k < jobs.size(); ++k) {
    if (jobs[k].first < 0 || jobs[k].first >= int(entries_.size())) throw std::out_of_range(kBadIndex);
    last[jobs[k].second.lexically_normal()] = k;
  }
  // A name that another entry needs as its folder cannot be a file as well.
  std::set<fs::path> folders;
  for (const auto& [target, k] : last)
    for (fs::path p = target.parent_path(); !p.empty() && folders.insert(p).second && p != p.root_path();
         p = p.parent_path()) {
    }
  for (const auto& [target, k] : last) {
    if (!folders.count(target)) continue;
    const TZLBEntry& e = entries_[size_t(jobs[k].first)];
    throw FormatError(Fmt(kNotAFile, e.Path + e.Name));
  }
  // What is on the disk: no target may be a folder.
  for (const auto& [target, k] : last) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(target, ec))) throw FileError(Fmt(kTargetIsFolder, target.string()));
  }

  struct Staged {
    fs::path target;
    std::string temp;  // the entry's bytes, beside the target
    std::string old;   // a second name of the file it replaces, to put it back
    bool hadOld = false;
    bool placed = false;
  };
  std::vector<Staged> staged;
  std::vector<fs::path> made;  // folders made here, parents first
  auto undo = [&] {
    for (auto it = staged.rbegin(); it != staged.rend(); ++it) {
      if (it->placed) {
        if (!it->old.empty()) {
          if (::rename(it->old.c_str(), it->target.c_str()) == 0) it->old.clear();
        } else if (!it->hadOld) {
          ::unlink(it->target.c_str());
        }
      }
      if (!it->temp.empty()) ::unlink(it->temp.c_str());
      if (!it->old.empty()) ::unlink(it->old.c_str());
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
  };
  try {
    for (const fs::path& f : folders) {  // in path order: a parent before its children
      std::error_code ec;
      const fs::file_status st = fs::status(f, ec);
      if (fs::is_directory(st)) continue;
      if (fs::exists(st) || !fs::create_directory(f, ec) || ec) throw FileError(Fmt(kFolderError, f.string()));
      made.push_back(f);
    }
    for (size_t k = 0; k < jobs.size(); ++k) {
      const fs::path target = jobs[k].second.lexically_normal();
      if (last[target] != k) continue;
      staged.push_back({target, {}, {}, false, false});
      staged.back().temp = WriteEntryBeside(entries_[size_t(jobs[k].first)], target);
    }
    // Every entry is whole beside its place: now they go in. A file that is replaced keeps a
    // second name until all are in, so a failure on the way puts every one back.
    SetStep(kMoveCaption, 0);
    for (Staged& st : staged) {
      std::error_code ec;
      st.hadOld = fs::exists(fs::symlink_status(st.target, ec));
      if (st.hadOld) {
        for (int attempt = 0; attempt < 100 && st.old.empty(); ++attempt) {
          std::string name;
          const int fd = CreateSibling(st.target, name);
          if (fd < 0) break;
          ::close(fd);
          ::unlink(name.c_str());
          if (::link(st.target.c_str(), name.c_str()) == 0)
            st.old = name;
          else if (errno != EEXIST)
            break;  // a file system without hard links: replaced without a way back
        }
      }
      if (::rename(st.temp.c_str(), st.target.c_str()) != 0)
        throw FileError("Nem sikerült a fájl írása: " + st.target.string() + " (" + std::strerror(errno) + ")");
      st.temp.clear();
      st.placed = true;
    }
  } catch (...) {
    undo();
    Idle();
    throw;
  }
  for (Staged& st : staged)
    if (!st.old.empty()) ::unlink(st.old.c_str());
  // The renames survive a crash once their folders are flushed.
  std::set<fs::path> parents;
  for (const Staged& st : staged) parents.insert(st.target.parent_path());
  for (const fs::path& p : parents) {
    Fd dir(::open(p.empty() ? "." : p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.ok()) ::fsync(dir.fd);
  }
}

void TZLBArchive::ExtractAll(const std::string& destFolder) {
  NeedOpen();
  const fs::path dest(destFolder);
  std::vector<std::pair<int, fs::path>> jobs;
  jobs.reserve(entries_.size());
  for (size_t i = 0; i < entries_.size(); ++i) jobs.emplace_back(int(i), dest / ExtractTarget(int(i)));
  if (OnReplaceFile) {
    std::vector<std::pair<int, fs::path>> wanted;
    for (auto& job : jobs) {
      std::error_code ec;
      if (fs::exists(fs::symlink_status(job.second, ec))) {
        bool replace = false;
        OnReplaceFile(job.second.string(), replace);
        if (!replace) continue;
      }
      wanted.push_back(std::move(job));
    }
    jobs.swap(wanted);
  }
  ExtractEntriesWhole(jobs);
  if (OnFileExtracted)
    for (const auto& job : jobs) OnFileExtracted(AddBackslash(destFolder) + entries_[size_t(job.first)].Name);
  Idle();
}

fs::path ZLBEntryTarget(const TZLBEntry& e, bool withPath) {
  fs::path rel = ZLBSafeRelativePath(withPath ? e.Path : std::string(), e.Name);
  if (rel.empty()) {
    const std::string full = Backslashes((withPath ? e.Path : std::string()) + e.Name);
    const bool folder = full == "." || full.ends_with("\\.");
    throw FormatError(Fmt(folder ? kFolderName : kUnsafeEntry, e.Path + e.Name));
  }
  return rel;
}

fs::path TZLBArchive::ExtractTarget(int index) const {
  TZLBEntry e;
  GetEntry(index, e);
  return ZLBEntryTarget(e, ExtractWithPath);
}

void TZLBArchive::ExtractEntryToFolder(const std::string& folder, int index) {
  NeedOpen();
  if (index < 0 || index >= int(entries_.size())) throw std::out_of_range(kBadIndex);
  TZLBEntry e;
  GetEntry(index, e);
  const fs::path rel = ExtractTarget(index);
  if (ExtractWithPath) {
    const fs::path t = (fs::path(folder) / rel).parent_path();
    std::error_code ec;
    fs::create_directories(t, ec);
    if (!fs::is_directory(t, ec)) throw FileError(Fmt(kFolderError, t.string()));
  }
  const fs::path target = fs::path(folder) / rel;
  std::error_code ec;
  if (fs::exists(fs::symlink_status(target, ec)) && OnReplaceFile) {
    bool replace = false;
    OnReplaceFile(target.string(), replace);
    if (!replace) {
      Idle();
      return;
    }
  }
  try {
    WriteEntryToFile(e, target);
  } catch (...) {
    Idle();
    throw;
  }
  if (OnFileExtracted) OnFileExtracted(folder + e.Name);
  Idle();
}

void TZLBArchive::ExtractEntryToFile(int index, const fs::path& target) {
  NeedOpen();
  if (index < 0 || index >= int(entries_.size())) throw std::out_of_range(kBadIndex);
  const TZLBEntry e = entries_[size_t(index)];
  try {
    WriteEntryToFile(e, target);
  } catch (...) {
    Idle();
    throw;
  }
  Idle();
}

bool TZLBArchive::ExtractEntry(int index, std::ostream& stream) {
  NeedOpen();
  if (index < 0 || index >= int(entries_.size())) throw std::out_of_range(kBadIndex);
  const TZLBEntry& e = entries_[size_t(index)];
  SetStep(Fmt(kExtractCaption, e.Name), 0);
  const uint32_t crc = ReadEntryData(e, [&](const char* data, size_t n) {
    stream.write(data, std::streamsize(n));
    if (!stream) throw FileError(Fmt(kCannotOpen, fileName_));
  });
  if (VerifyFileCRC && crc != e.Crc) throw FormatError(Fmt(kBadCrc, e.Name));
  return true;
}

void TZLBArchive::ExtractIndexToStream(std::string& stream, int index) {
  NeedOpen();
  if (index < 0 || index >= int(entries_.size())) throw std::out_of_range(kBadIndex);
  const TZLBEntry e = entries_[size_t(index)];
  SetStep(Fmt(kExtractCaption, e.Name), 0);
  const size_t start = stream.size();
  uint32_t crc;
  try {
    crc = ReadEntryData(e, [&](const char* data, size_t n) { stream.append(data, n); });
  } catch (...) {
    stream.resize(start);
    throw;
  }
  if (VerifyFileCRC && crc != e.Crc) {
    stream.resize(start);
    throw FormatError(Fmt(kBadCrc, e.Name));
  }
  if (OnStreamExtracted) OnStreamExtracted(e.Path + e.Name);
  Idle();
}

void TZLBArchive::ExtractToStream(std::string& stream, std::string_view name) {
  NeedOpen();
  auto it = index_.find(EntryKey(name, false));
  if (it == index_.end()) throw std::runtime_error(Fmt(kNotInArchive, std::string(name)));
  ExtractIndexToStream(stream, it->second);
}

// ---------------------------------------------------------------------------------------------
// Deleting.

void TZLBArchive::DeleteFiles(std::vector<std::string>& list) {
  NeedOpen();
  std::unordered_map<std::string, std::deque<size_t>> wanted;
  for (size_t i = 0; i < list.size(); ++i) wanted[EntryKey(list[i], true)].push_back(i);
  std::vector<bool> used(list.size(), false);
  std::vector<TZLBEntry> keep;
  keep.reserve(entries_.size());
  for (const TZLBEntry& e : entries_) {
    auto it = wanted.find(UpperCaseKv(e.Path + e.Name));
    if (it != wanted.end() && !it->second.empty()) {
      used[it->second.front()] = true;
      it->second.pop_front();
    } else {
      keep.push_back(e);
    }
  }
  std::vector<std::string> rest;
  for (size_t i = 0; i < list.size(); ++i)
    if (!used[i]) rest.push_back(list[i]);
  list.swap(rest);
  if (keep.size() == entries_.size()) return;

  if (!isNew_) {
    try {
      TempArchive out(fileName_);
      Fd old(::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC));
      if (!old.ok()) throw FileError(Fmt(kCannotOpen, fileName_));
      std::vector<char> buf(kCopyBlock);
      for (TZLBEntry& e : keep) {
        const int64_t from = e.Offset;
        e.Offset = int32_t(out.Pos());
        for (int64_t done = 0; done < e.Stored;) {
          const size_t n = size_t(std::min<int64_t>(int64_t(kCopyBlock), e.Stored - done));
          if (!ReadAt(old.fd, from + done, buf.data(), n)) throw FileError(Fmt(kCannotOpen, fileName_));
          out.Append(buf.data(), n);
          done += int64_t(n);
        }
      }
      SetStep(kWriteDirCaption, 0);
      WriteDirectory(out, keep, CompressionLevel);
      SetStep(kMoveCaption, 0);
      out.Commit();
    } catch (const std::exception&) {
      const std::string name = fileName_;
      OpenArchive(name);
      throw FileError(Fmt(kCannotOpen, name));
    }
    const std::string name = fileName_;
    OpenArchive(name);
  } else {
    entries_ = std::move(keep);
    Rebuild();
  }
}

std::string TZLBArchive::GetTempName() {
  std::string pattern = GetTempFolder() + "ZLBXXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0) throw FileError("Nem hozható létre ideiglenes fájl: " + pattern + " (" + std::strerror(errno) + ")");
  ::close(fd);
  return buf.data();
}

}  // namespace kv
