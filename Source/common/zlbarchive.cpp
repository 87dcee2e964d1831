/*
 * Reads and rewrites an archive file made of packed entry data, then a directory, then a
 * fixed-size trailer at the very end that locates the directory. Opening checks the trailer and
 * loads the directory into entries_, and index_ maps each upper-cased full name to its position
 * there. Adding and deleting leave the file on disk alone: they build a complete new one in a
 * TempArchive, commit it, and open the result again, so that memory matches the disk. An empty
 * fileName_ means nothing is open, isNew_ that no file exists yet, and a memory_ descriptor that
 * the archive came from bytes and cannot be changed.
 */
#include "common/zlbarchive.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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
  // The path ends with its separator, so path + name is the entry's full name and, upper-cased,
  // its key in index_.
  std::string path, name;
  bool isFile = true;
  fs::path file;
  // Borrowed from the caller of AddStream, which must keep the bytes alive until AddSources
  // returns; used when isFile is false.
  std::string_view data;
};

TZLBArchive::TZLBArchive() = default;

// The flag is set first because CloseArchive ends in Idle, which would otherwise call OnProgress
// on an object being destroyed.
TZLBArchive::~TZLBArchive() {
  destroying_ = true;
  CloseArchive();
}

void TZLBArchive::NeedOpen() const {
  if (fileName_.empty()) throw std::runtime_error(kNotOpen);
}

// Adding and deleting both pass through here, before they touch the entries or make a new file.
void TZLBArchive::NeedWritable() const {
  if (memory_ >= 0) throw FileError(Fmt(kUpdateFailed, fileName_) + " (csak olvasható)");
}

void TZLBArchive::SetStep(const std::string& caption, int percentage) {
  caption_ = caption;
  percentage_ = percentage;
  DoProgress();
}

// The resting state shows the file name at 0 percent; after CloseArchive that name is already
// empty, so the caption is cleared too.
void TZLBArchive::Idle() { SetStep(fileName_, 0); }

void TZLBArchive::DoProgress() {
  if (destroying_ || !OnProgress) return;
  OnProgress(caption_, percentage_);
}

// Must run after any change that moves or replaces items of entries_, since index_ stores
// positions. The key is made of Path and Name joined without a separator, because Path carries its
// own.
void TZLBArchive::Rebuild() {
  index_.clear();
  for (int i = 0; i < int(entries_.size()); ++i)
    index_.emplace(UpperCaseKv(entries_[i].Path + entries_[i].Name), i);
}

// Brings a caller's name to the form that Rebuild uses for its keys, so "sub/a.txt" finds the
// entry SUB\A.TXT whatever its case.
std::string TZLBArchive::EntryKey(std::string_view name, bool dropDrive) const {
  std::string s = Backslashes(std::string(dropDrive ? DropDrive(name) : name));
  return UpperCaseKv(s);
}

// An absolute name, or any name while BaseFolder is empty, is used as given; the process's current
// folder then decides where a relative one lies.
fs::path TZLBArchive::ResolveSource(const std::string& source) const {
  fs::path p(source);
  if (p.is_relative() && !BaseFolder.empty()) p = BaseFolder / p;
  return p;
}

namespace {

// A relative name already in normal form ("a/b/c": no empty, "." or ".." part), the usual one of
// a long list, which needs no path arithmetic.
bool PlainRelativeName(const std::string& s) {
  if (s.empty() || s.front() == '/' || s.back() == '/') return false;
  // Walks the parts between slashes: for "a/b" it checks 0 to 1, then 2 to 3, and start becomes 4,
  // which ends the loop. An empty part means a doubled slash.
  for (size_t start = 0; start <= s.size();) {
    size_t end = s.find('/', start);
    if (end == std::string::npos) end = s.size();
    const size_t n = end - start;
    if (n == 0 || (n == 1 && s[start] == '.') || (n == 2 && s[start] == '.' && s[start + 1] == '.')) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

// Turns a source name into the folder and file name of its entry: "docs/a.txt" gives "docs\" and
// "a.txt", or an empty path when SavePaths is off. The quick branch must give what the path
// arithmetic below would give for the same name.
void TZLBArchive::SplitSourceName(const std::string& source, std::string& path, std::string& name) const {
  if (PlainRelativeName(source)) {
    const size_t slash = source.rfind('/');
    name = slash == std::string::npos ? source : source.substr(slash + 1);
    path.clear();
    if (SavePaths && slash != std::string::npos)
      path = Backslashes(std::string(DropDrive(std::string_view(source).substr(0, slash + 1))));
    return;
  }
  // Works on the text alone, without looking at the disk: "a/./b/../c" becomes "a/c", and links
  // are not followed.
  fs::path p = fs::path(source).lexically_normal();
  // A name that climbs out of its folder is kept by its full name instead.
  if (!p.empty() && *p.begin() == "..") p = fs::absolute(ResolveSource(source)).lexically_normal();
  name = p.filename().string();
  path.clear();
  if (SavePaths && p.has_parent_path()) {
    std::string folder = p.parent_path().generic_string();
    // parent_path has no closing slash except for the root, and Path must end with one to be
    // joined with Name.
    if (folder.back() != '/') folder += '/';
    path = Backslashes(std::string(DropDrive(folder)));
  }
}

// Whatever was open is closed first. An empty name returns false; any other failure throws and
// leaves the object closed, with no entries. The name must not be a reference to fileName_ itself,
// which CloseArchive clears before it is read here.
bool TZLBArchive::OpenArchive(const std::string& fileName) {
  CloseArchive();
  fileName_ = fileName;
  if (fileName_.empty()) return false;
  try {
    struct stat st{};
    // Other stat errors fall through: st is still zeroed then, so the test for a regular file
    // fails and reports that the file cannot be opened.
    if (::stat(fileName_.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
      throw FileError(kNotFound);
    // Only a regular file is an archive: opening a FIFO or a device could wait for ever. The
    // descriptor is opened without waiting and checked again, in case the name changed meanwhile.
    if (!S_ISREG(st.st_mode)) throw FileError(Fmt(kCannotOpen, fileName_));
    Fd fd(OpenRegular(fileName_));
    // The length is taken from the open descriptor, so it belongs to the file that is read, not to
    // one that took its name since the first stat.
    if (!fd.ok() || ::fstat(fd.fd, &st) != 0) throw FileError(Fmt(kCannotOpen, fileName_));
    const int64_t length = st.st_size;
    if (length < int64_t(kZLBTrailerSize)) throw FormatError(kCorrupted);
    char tb[kZLBTrailerSize];
    if (!ReadAt(fd.fd, length - int64_t(kZLBTrailerSize), tb, sizeof tb)) throw FormatError(kCorrupted);
    trailer_ = DecodeZLBTrailer(std::string_view(tb, sizeof tb));
    if (trailer_.Version != kZLBVersion) throw FormatError(FmtInt(kOtherVersion, trailer_.Version));

    const int64_t body = length - int64_t(kZLBTrailerSize);
    // The sum covers everything before the trailer, so this reads the whole archive once; without
    // it, only the trailer and the directory are read.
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
      // The directory's size once unpacked. It must agree with what is really there before Count
      // is used to reserve memory.
      const int64_t want = int64_t(t.Count) * int64_t(kZLBEntrySize);
      std::string raw(size_t(t.DirSize), '\0');
      if (!raw.empty() && !ReadAt(fd.fd, t.DirOffset, raw.data(), raw.size())) throw FormatError(kDirError);
      // Entries are decoded as the directory is inflated, so that a directory of many entries
      // is never held whole.
      std::string pending;  // bytes of an entry not complete yet
      int64_t taken = 0;
      // Takes the directory in pieces of any length: whole entries are decoded at once, and the
      // bytes of one cut by the end of a piece wait in pending for the next.
      auto take = [&](const char* p, size_t n) {
        pending.append(p, n);
        taken += int64_t(n);
        size_t at = 0;
        for (; pending.size() - at >= kZLBEntrySize; at += kZLBEntrySize) {
          TZLBEntry e = DecodeZLBEntry(std::string_view(pending).substr(at, kZLBEntrySize));
          // An entry's data must end before the directory begins. The sum is made in 64 bits:
          // Offset 2147483000 with Stored 1000 gives 2147484000, which 32 bits could not hold. An
          // entry stored unpacked must have equal sizes.
          if (e.Size < 0 || e.Stored < 0 || e.Offset < 0 || int64_t(e.Offset) + e.Stored > t.DirOffset ||
              e.IsStored > 1 || (e.IsStored && e.Stored != e.Size))
            throw FormatError(kDirError);
          entries_.push_back(std::move(e));
        }
        pending.erase(0, at);
      };
      if (t.DirCompressed) {
        // Refuses a Count that so few packed bytes could not account for, before reserve asks for
        // the memory.
        if (want > int64_t(t.DirSize) * kMaxRatio + 1024) throw FormatError(kDirError);
        entries_.reserve(size_t(t.Count));
        caption_ = kDirCaption;
        z_stream zs{};
        if (inflateInit(&zs) != Z_OK) throw FormatError(kDirError);
        // Frees the inflater on every way out, including the exceptions that take throws for a bad
        // entry.
        struct End {
          z_stream* z;
          ~End() { inflateEnd(z); }
        } end{&zs};
        zs.next_in = reinterpret_cast<Bytef*>(raw.data());
        zs.avail_in = uInt(raw.size());
        char piece[kPiece];
        int rc = Z_OK;
        while (taken < want) {
          // Output is limited to what is still wanted, so a stream that holds more than Count
          // entries cannot add any beyond them.
          const size_t room = size_t(std::min<int64_t>(int64_t(kPiece), want - taken));
          zs.next_out = reinterpret_cast<Bytef*>(piece);
          zs.avail_out = uInt(room);
          rc = inflate(&zs, Z_NO_FLUSH);
          const size_t got = room - zs.avail_out;
          take(piece, got);
          SetStep(kDirCaption, Percent(taken, want));
          if (rc == Z_STREAM_END) break;
          // A call that yields nothing would repeat for ever on a stream cut short. Leaving here
          // is enough, since the comparison of taken with want below reports the shortfall.
          if (rc != Z_OK || got == 0) break;
        }
        if (taken != want) throw FormatError(kDirError);
      } else {
        if (want > int64_t(raw.size())) throw FormatError(kDirError);
        entries_.reserve(size_t(t.Count));
        take(raw.data(), size_t(want));
      }
    } catch (const std::exception&) {
      // Whatever goes wrong in the directory, a failed allocation included, reaches the caller as
      // the one directory error.
      throw FormatError(kDirError);
    }
  } catch (...) {
    entries_.clear();
    trailer_ = {};
    fileName_.clear();
    caption_.clear();
    throw;
  }
  // The index is built before OnArchiveOpened is called, so that its handler can already look up
  // entries by name.
  Rebuild();
  if (OnArchiveOpened) OnArchiveOpened(*this);
  Idle();
  return true;
}

// Copies the bytes into an anonymous memory file and opens that through its /proc name, so the
// same checks and reading code serve both kinds of archive. The caller's bytes are not needed
// afterwards.
void TZLBArchive::OpenArchiveFromBytes(std::string_view bytes) {
  CloseArchive();
  Fd mem(::memfd_create("zlb", MFD_CLOEXEC));
  if (!mem.ok()) throw FileError(Fmt(kCannotOpen, std::string("memfd (") + ErrnoText(errno) + ")"));
  // write may take fewer bytes than asked or be interrupted by a signal, so it goes on from done
  // until all are in. A write of 0 bytes sets no errno and is reported as a full device.
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t w = ::write(mem.fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) throw FileError(Fmt(kCannotOpen, std::string("memfd (") + ErrnoText(w < 0 ? errno : ENOSPC) + ")"));
    done += size_t(w);
  }
  OpenArchive("/proc/self/fd/" + std::to_string(mem.fd));
  // The descriptor changes owner only after OpenArchive has succeeded: until then mem closes it on
  // an error, and an earlier memory_ would have been closed by the CloseArchive inside
  // OpenArchive.
  memory_ = mem.fd;
  mem.fd = -1;
}

// May be called when nothing is open; it then just resets the state again. The opening methods all
// begin with it.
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

// Only records the name: the file first appears when AddSources commits. A file that exists
// already is refused, and the object is left closed.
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
  // A closed archive has no entries, so every index is refused here without a separate check that
  // it is open.
  if (index < 0 || index >= int(entries_.size())) throw std::out_of_range(kBadIndex);
  entry = entries_[size_t(index)];
}

// Gives -1 when there is no such entry. The position holds until the next change of the archive.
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
  // A single add reports a name already taken by throwing, whereas in a list AddSources logs it
  // and goes on with the rest.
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
  // The stream is read to its end into memory, and data outlives the call below, which works on a
  // view of it.
  std::string data((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  AddStream(name, std::string_view(data));
}

// Appends the folder's content to list. With RecursePaths the files of subfolders come before the
// folder's own, because each recursion appends to list at once while this level gathers in
// collected. Each folder visited is noted in scanned_ by its canonical path, which AddFiles uses
// to skip it later.
void TZLBArchive::AddFolder(const std::string& folder, std::vector<std::string>& list) {
  std::string f = folder;
  while (f.size() > 1 && (f.back() == '/' || f.back() == '\\')) f.pop_back();
  const fs::path real = ResolveSource(f);
  std::error_code ec;
  scanned_.insert(fs::weakly_canonical(real, ec).string());
  std::vector<fs::directory_entry> items;
  for (fs::directory_iterator it(real, ec), end; !ec && it != end; it.increment(ec)) items.push_back(*it);
  // The system gives directory items in no particular order; sorting makes the same folder give
  // the same order of entries each time.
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
    // Copied because AddFolder appends to list while this loop runs, which may move its strings.
    // The appended items are visited as well, since size() is read anew each round.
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
  list.clear();
  AddListedFiles(files);
}

// Unlike AddFile, a source that fails is passed to OnErrorLogged and left out, and the others are
// still added. The list is emptied in any case.
void TZLBArchive::AddListedFiles(std::vector<std::string>& list) {
  NeedOpen();
  std::vector<Source> sources;
  sources.reserve(list.size());
  for (const std::string& item : list) {
    Source s;
    s.item = item;
    SplitSourceName(item, s.path, s.name);
    s.file = ResolveSource(item);
    sources.push_back(std::move(s));
  }
  list.clear();
  AddSources(sources, true);
}

namespace {

// A zlib stream is never shorter than this (header, the shortest block, Adler-32): a source of
// at most so many bytes is stored at once.
constexpr int64_t kShortestStream = 8;

// One deflater for a whole list: deflateReset is much cheaper than a new one for every entry.
struct Deflater {
  z_stream zs{};
  bool on = false;
  explicit Deflater(int level) {
    if (deflateInit(&zs, level) != Z_OK) throw std::bad_alloc();
    on = true;
  }
  ~Deflater() {
    if (on) deflateEnd(&zs);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  // Keeps the level and the allocated memory but forgets the former data, so every entry becomes a
  // zlib stream of its own.
  void Reset() {
    if (deflateReset(&zs) != Z_OK) throw std::bad_alloc();
  }
};

}  // namespace

// Builds the new archive: the old data, each source appended, then the directory and the trailer.
// A SourceFailure concerns one source and may be skipped; any other exception, a cancel included,
// gives up the whole change and restores entries_, index_ and isNew_ to what they were.
void TZLBArchive::AddSources(std::vector<Source>& sources, bool logFailures) {
  NeedWritable();
  const bool wasNew = isNew_;
  const std::vector<TZLBEntry> before = entries_;
  const int zlevel = ZLevel(CompressionLevel);
  // Sources up to this size are read whole and deflated in memory, so that one that does not
  // shrink is stored from the same bytes; larger ones are deflated piece by piece.
  const int64_t wholeLimit = int64_t(std::clamp(MaxMemoryUsage, 0, 1024)) << 20;
  using Clock = std::chrono::steady_clock;
  const int64_t total = int64_t(sources.size());
  Clock::time_point lastStep = Clock::now();
  // The caller's progress now and then (always with force); false from it cancels.
  auto step = [&](int64_t done, bool force) {
    if (!OnAddStep) return;
    const Clock::time_point now = Clock::now();
    if (!force && now - lastStep < std::chrono::milliseconds(100)) return;
    lastStep = now;
    if (!OnAddStep(done, total)) throw Cancelled("A művelet megszakítva: az archívum nem változott.");
  };
  try {
    step(0, true);
    TempArchive out(fileName_);
    if (!wasNew) {
      Fd old(::open(fileName_.c_str(), O_RDONLY | O_CLOEXEC));
      if (!old.ok()) throw FileError(Fmt(kCannotOpen, fileName_));
      // The old data is copied to the same positions, so the Offset of each former entry stays
      // right. The old directory and trailer begin at DirOffset and are left behind.
      out.CopyFrom(old.fd, 0, trailer_.DirOffset);
    }
    Deflater z(zlevel);
    std::vector<char> inbuf(kCopyBlock), outbuf(kCopyBlock);
    std::string whole, packedWhole;  // kept over the entries, so their memory is reused
    int64_t done = 0;
    for (Source& src : sources) {
      step(done++, false);
      const std::string key = UpperCaseKv(src.path + src.name);
      // Also catches a name given twice in the same list, because each entry added below goes into
      // index_ at once.
      if (index_.count(key)) {
        if (OnErrorLogged) OnErrorLogged(Fmt(kAlreadyIn, src.item));
        continue;
      }
      // The position and running checksum before this source, to which TruncateTo goes back if the
      // source fails or has to be written again.
      const int64_t start = out.Pos();
      const uint32_t startCrc = out.Crc();
      try {
        // The limit of 255 counts bytes in code page 1250, not in UTF-8: "ő" counts as one
        // although it takes two bytes here.
        if (Utf8ToCp1250(src.name).size() > 255 || Utf8ToCp1250(src.path).size() > 255 || src.name.empty())
          throw SourceFailure(Fmt(kNameTooLong, src.item), false);
        Fd in;
        int64_t size = 0;
        if (src.isFile) {
          struct stat st{};
          in.fd = OpenRegular(src.file.string(), &st);
          if (!in.ok()) throw SourceFailure(Fmt(kCannotOpen, src.item));
          // Compared by device and inode, so a file to be skipped is recognised under any name or
          // hard link. It is left out without a message, before anything of it is written.
          if (!SkipFiles.empty() && SkipFiles.count({uint64_t(st.st_dev), uint64_t(st.st_ino)})) continue;
          size = st.st_size;
        } else {
          size = int64_t(src.data.size());
        }
        if (size > INT32_MAX) throw SourceFailure(Fmt(kTooLarge, src.item), false);
        const std::string caption = Fmt(kUpdateCaption, src.item);
        // Up to n bytes of the source into buf: the count, 0 at its end.
        int64_t fed = 0;
        auto read = [&](char* buf, size_t n) -> size_t {
          size_t got = 0;
          if (src.isFile) {
            const ssize_t r = ReadSome(in.fd, buf, n);
            if (r < 0) throw SourceFailure(Fmt(kCannotOpen, src.item));
            got = size_t(r);
          } else {
            got = std::min(n, src.data.size() - size_t(fed));
            if (got) std::memcpy(buf, src.data.data() + fed, got);
          }
          fed += int64_t(got);
          // The size was checked before reading, but a file may grow meanwhile, and the entry's
          // sizes have only 32 bits.
          if (fed > INT32_MAX) throw SourceFailure(Fmt(kTooLarge, src.item), false);
          return got;
        };
        TZLBEntry e;
        e.Name = src.name;
        e.Path = src.path;
        e.Offset = int32_t(start);
        uint32_t crc = 0;
        bool storeIt = false;
        int64_t packed = 0;
        // The limit is MaxMemoryUsage in units of 1 MiB, held between 0 and 1024: a value of 16
        // gives 16777216 bytes, and 0 leaves only empty sources to this branch.
        if (size <= wholeLimit) {
          // Up to MaxMemoryUsage: read whole (to its end, should it have grown), deflated in memory; what the deflater
          // does not shrink is stored from the same bytes.
          whole.resize(size_t(size) + 1);
          size_t have = 0;
          for (;;) {
            // The buffer has one byte more than the expected size, so that the end is seen without
            // enlarging it: for 10 bytes the first read gives 10 of 11, the second asks for 1 and
            // gets 0. It doubles only if the file has grown.
            if (have == whole.size()) whole.resize(whole.size() * 2);
            const size_t got = read(whole.data() + have, whole.size() - have);
            if (got == 0) break;
            have += got;
          }
          crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(whole.data()), uInt(have)));
          storeIt = int64_t(have) <= kShortestStream;
          if (!storeIt) {
            z.Reset();
            // With room for deflateBound bytes a single call with Z_FINISH completes the stream,
            // so no output loop is needed here.
            packedWhole.resize(size_t(deflateBound(&z.zs, uLong(have))));
            z.zs.next_in = reinterpret_cast<Bytef*>(whole.data());
            z.zs.avail_in = uInt(have);
            z.zs.next_out = reinterpret_cast<Bytef*>(packedWhole.data());
            z.zs.avail_out = uInt(packedWhole.size());
            if (deflate(&z.zs, Z_FINISH) != Z_STREAM_END) throw SourceFailure(Fmt(kCannotOpen, src.item));
            packed = int64_t(packedWhole.size() - z.zs.avail_out);
            // An equal size counts as no gain: 100 bytes that pack to 100 are stored, which spares
            // the reader the unpacking.
            storeIt = packed >= int64_t(have);
          }
          if (storeIt)
            out.Append(whole.data(), have);
          else
            out.Append(packedWhole.data(), size_t(packed));
          // A stored entry must have Stored equal to Size, or OpenArchive refuses the directory.
          if (storeIt) packed = int64_t(have);
          size = int64_t(have);
        } else {
          // Deflated piece by piece straight into the new archive, given up as soon as it is no
          // smaller than the source; then the source is read again and stored.
          z.Reset();
          bool last = false;
          while (!last) {
            const size_t n = read(inbuf.data(), inbuf.size());
            // The end shows as an empty read, so the last round gives deflate no input and just
            // finishes the stream.
            last = n == 0;
            crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(inbuf.data()), uInt(n)));
            z.zs.next_in = reinterpret_cast<Bytef*>(inbuf.data());
            z.zs.avail_in = uInt(n);
            int rc;
            do {
              z.zs.next_out = reinterpret_cast<Bytef*>(outbuf.data());
              z.zs.avail_out = uInt(outbuf.size());
              rc = deflate(&z.zs, last ? Z_FINISH : Z_NO_FLUSH);
              // Z_BUF_ERROR is no failure: it comes when the former call filled the output exactly
              // and nothing was left to do.
              if (rc == Z_STREAM_ERROR) throw SourceFailure(Fmt(kCannotOpen, src.item));
              const size_t got = outbuf.size() - z.zs.avail_out;
              out.Append(outbuf.data(), got);
              packed += int64_t(got);
            } while (z.zs.avail_out == 0 || (last && rc != Z_STREAM_END));
            // Stops as soon as the output has reached the size of the source while input remains.
            // last stays false, and that sends the source to be stored below.
            if (packed >= size && !last) break;
            SetStep(caption, Percent(fed, size));
            step(done - 1, false);
          }
          if (!last || packed >= fed) {
            // Takes back both the packed bytes and their share of the archive's checksum, as if
            // this source had not been started.
            out.TruncateTo(start, startCrc);
            storeIt = true;
            crc = 0;
            // For a source in memory fed is also the reading position, so this rewinds it; a file
            // needs the lseek as well.
            fed = 0;
            if (src.isFile && ::lseek(in.fd, 0, SEEK_SET) != 0) throw SourceFailure(Fmt(kCannotOpen, src.item));
            for (;;) {
              const size_t n = read(inbuf.data(), inbuf.size());
              if (n == 0) break;
              crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(inbuf.data()), uInt(n)));
              out.Append(inbuf.data(), n);
              SetStep(caption, Percent(fed, size));
              step(done - 1, false);
            }
            packed = fed;
          }
          // The size recorded is the number of bytes really read, which may differ from what fstat
          // said at the start.
          size = fed;
        }
        SetStep(caption, 100);
        e.IsStored = storeIt ? 1 : 0;
        e.Level = storeIt ? 0 : uint8_t(CompressionLevel);
        e.Stored = int32_t(packed);
        e.Size = int32_t(size);
        e.Crc = crc;
        // Offsets have 32 bits, and both the next entry and the directory start at this position,
        // so the data must end within INT32_MAX.
        if (out.Pos() > INT32_MAX) out.Fail(EFBIG);
        entries_.push_back(e);
        index_.emplace(key, int(entries_.size()) - 1);
        if (OnFileAddUpdate) OnFileAddUpdate(e.Path, e.Name);
      } catch (const SourceFailure& f) {
        // Removes what the failed source had already written, so the next one starts where this
        // one did.
        out.TruncateTo(start, startCrc);
        if (!logFailures) throw FileError(f.unreadable ? Fmt(kSourceFailed, src.item) : std::string(f.what()));
        if (OnErrorLogged) OnErrorLogged(f.what());
      }
    }
    // The last point at which the caller can cancel; after it the directory is written and the new
    // file takes the old one's place.
    step(total, true);
    SetStep(kWriteDirCaption, 0);
    WriteDirectory(out, entries_, CompressionLevel);
    SetStep(kMoveCaption, 0);
    out.Commit();
  } catch (...) {
    // The file on disk is the former one (or none): the directory goes back to match it.
    entries_ = before;
    // Also drops the index keys of entries added before the failure, which would otherwise block
    // adding the same names again.
    Rebuild();
    isNew_ = wasNew;
    Idle();
    throw;
  }
  isNew_ = false;
  ReopenAfterChange(wasNew);
}

void TZLBArchive::ReopenAfterChange(bool) {
  // A copy is needed because OpenArchive clears fileName_ before it reads its argument. Opening
  // again also loads the new trailer, whose DirOffset the next AddSources relies on.
  const std::string name = fileName_;
  OpenArchive(name);
}

// ---------------------------------------------------------------------------------------------
// Deleting.

void TZLBArchive::DeleteFiles(std::vector<std::string>& list) {
  // Removes the entries named in list and leaves in it the names that matched none. When nothing
  // matches, the file is not rewritten.
  NeedOpen();
  NeedWritable();
  // Each key holds the list positions that ask for it, and each entry uses up one: "a" given twice
  // with a single entry A deletes that entry and leaves the second "a" in list.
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
        // The old position is saved before Offset is overwritten with the new one. The packed
        // bytes are copied as they are, closing the gaps of the deleted entries without deflating
        // again.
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
      // Loads the state again from the file on disk before the error is reported, so the object
      // does not keep a half-made change.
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

// mkstemp creates the file as well as choosing its name, and the file stays in place, empty, to
// keep the name taken. Removing it is up to the caller.
std::string TZLBArchive::GetTempName() {
  std::string pattern = GetTempFolder() + "ZLBXXXXXX";
  // mkstemp writes the chosen letters over the X's, so it needs a writable buffer that ends in a
  // zero byte.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = ::mkstemp(buf.data());
  if (fd < 0) throw FileError("Nem hozható létre ideiglenes fájl: " + pattern + " (" + ErrnoText(errno) + ")");
  ::close(fd);
  return buf.data();
}

}  // namespace kv
