#include "common/zlbarchive.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <istream>
#include <iterator>
#include <stdexcept>

#include "common/cp1250.h"
#include "common/errors.h"
#include "common/fileutils.h"
#include "common/vsstring.h"
#include "common/zlbio.h"

namespace kv {

namespace fs = std::filesystem;
using namespace zlb;

namespace {

// A problem with one source file (as opposed to the archive being written).
struct SourceFailure : std::runtime_error {
  explicit SourceFailure(const std::string& what, bool unreadable = true)
      : std::runtime_error(what), unreadable(unreadable) {}
  bool unreadable;  // the file could not be opened or read (rather than being too big or long-named)
};

}  // namespace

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

void TZLBArchive::NeedWritable() const {
  if (memory_ >= 0) throw FileError(Fmt(kUpdateFailed, fileName_) + " (csak olvasható)");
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
      char buf[kCrcBlock];
      for (int64_t off = 0; off < body;) {
        const size_t n = size_t(std::min<int64_t>(int64_t(kCrcBlock), body - off));
        if (!ReadAt(fd.fd, off, buf, n)) throw FormatError(kCorrupted);
        crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(buf), uInt(n)));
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

void TZLBArchive::OpenArchiveFromBytes(std::string_view bytes) {
  CloseArchive();
  Fd mem(::memfd_create("zlb", MFD_CLOEXEC));
  if (!mem.ok()) throw FileError(Fmt(kCannotOpen, std::string("memfd (") + ErrnoText(errno) + ")"));
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t w = ::write(mem.fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) throw FileError(Fmt(kCannotOpen, std::string("memfd (") + ErrnoText(w < 0 ? errno : ENOSPC) + ")"));
    done += size_t(w);
  }
  OpenArchive("/proc/self/fd/" + std::to_string(mem.fd));
  memory_ = mem.fd;
  mem.fd = -1;
}

void TZLBArchive::CloseArchive() {
  if (memory_ >= 0) {
    ::close(memory_);
    memory_ = -1;
  }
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
  NeedWritable();
  const bool wasNew = isNew_;
  const std::vector<TZLBEntry> before = entries_;
  const int zlevel = ZLevel(CompressionLevel);
  try {
    TempArchive out(fileName_);
    if (!wasNew) {
      Fd old(::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC));
      if (!old.ok()) throw FileError(Fmt(kCannotOpen, fileName_));
      out.CopyFrom(old.fd, 0, trailer_.DirOffset);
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
// Deleting.

void TZLBArchive::DeleteFiles(std::vector<std::string>& list) {
  NeedOpen();
  NeedWritable();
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
      for (TZLBEntry& e : keep) {
        const int64_t from = e.Offset;
        e.Offset = int32_t(out.Pos());
        out.CopyFrom(old.fd, from, e.Stored);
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
  if (fd < 0) throw FileError("Nem hozható létre ideiglenes fájl: " + pattern + " (" + ErrnoText(errno) + ")");
  ::close(fd);
  return buf.data();
}

}  // namespace kv
