// Extracting from the ZLB archive: entries unpacked into files (all or nothing), into a folder
// and into memory.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "common/errors.h"
#include "common/fileutils.h"
#include "common/zlbarchive.h"
#include "common/zlbio.h"

namespace kv {

namespace fs = std::filesystem;
using namespace zlb;

struct TZLBArchive::Reader {
  Fd fd;
  z_stream zs{};
  bool inflating = false;  // zs is set up
  ~Reader() {
    if (inflating) inflateEnd(&zs);
  }
};

uint32_t TZLBArchive::ReadEntryData(const TZLBEntry& e, const Sink& sink, Reader* reader) {
  Reader own;
  Reader& r = reader ? *reader : own;
  if (!r.fd.ok()) {
    r.fd.fd = OpenRegular(fileName_);
    if (!r.fd.ok()) throw FileError(Fmt(kCannotOpen, fileName_));
  }
  const int fd = r.fd.fd;
  uint32_t crc = 0;
  char in[kPiece];
  const std::string caption = caption_;
  if (e.IsStored) {
    for (int64_t done = 0; done < e.Size;) {
      const size_t n = size_t(std::min<int64_t>(int64_t(kPiece), e.Size - done));
      if (!ReadAt(fd, int64_t(e.Offset) + done, in, n)) throw FormatError(kCorrupted);
      crc = uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(in), uInt(n)));
      sink(in, n);
      done += int64_t(n);
      SetStep(caption, Percent(done, e.Size));
    }
    return crc;
  }
  if (int64_t(e.Size) > int64_t(e.Stored) * kMaxRatio + 1024) throw FormatError(kCorrupted);
  z_stream& zs = r.zs;
  if (!r.inflating) {
    zs = z_stream{};
    if (inflateInit(&zs) != Z_OK) throw std::bad_alloc();
    r.inflating = true;
  } else if (inflateReset(&zs) != Z_OK) {
    throw std::bad_alloc();
  }
  zs.avail_in = 0;
  char out[kPiece];
  int64_t read = 0, done = 0;
  while (done < e.Size) {
    if (zs.avail_in == 0 && read < e.Stored) {
      const size_t n = size_t(std::min<int64_t>(int64_t(kPiece), e.Stored - read));
      if (!ReadAt(fd, int64_t(e.Offset) + read, in, n)) throw FormatError(kCorrupted);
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

namespace {

[[noreturn]] void WriteFailed(const fs::path& target, int err) {
  throw FileError("Nem sikerült a fájl írása: " + target.string() + " (" + std::strerror(err) + ")");
}

// rename() that swaps the two names instead, so the file replaced stays under the other name;
// false (errno set) where the file system cannot swap.
bool ExchangeNames(const char* from, const char* to) {
#ifdef RENAME_EXCHANGE
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_EXCHANGE) == 0;
#else
  errno = EINVAL;
  return false;
#endif
}

}  // namespace

std::string TZLBArchive::WriteEntryBeside(const TZLBEntry& e, const fs::path& target, bool flush, Reader* reader,
                                          const std::function<void(size_t)>& written) {
  std::string temp;
  Fd fd(CreateSibling(target, temp));
  if (!fd.ok()) WriteFailed(target, errno);
  struct Unlink {
    std::string name;
    bool keep = false;
    ~Unlink() {
      if (!keep) ::unlink(name.c_str());
    }
  } guard{temp};
  SetStep(Fmt(kExtractCaption, e.Name), 0);
  const uint32_t crc = ReadEntryData(
      e,
      [&](const char* data, size_t n) {
        size_t done = 0;
        while (done < n) {
          ssize_t w = ::write(fd.fd, data + done, n - done);
          if (w < 0 && errno == EINTR) continue;
          if (w <= 0) WriteFailed(target, w < 0 ? errno : ENOSPC);
          done += size_t(w);
        }
        if (written) written(n);
      },
      reader);
  if (VerifyFileCRC && crc != e.Crc) throw FormatError(Fmt(kBadCrc, e.Name));
  if (flush && ::fsync(fd.fd) != 0) WriteFailed(target, errno);
  const int rc = ::close(fd.fd);
  fd.fd = -1;
  if (rc != 0) WriteFailed(target, errno);
  guard.keep = true;
  return temp;
}

void TZLBArchive::WriteEntryToFile(const TZLBEntry& e, const fs::path& target) {
  // Written beside the target and renamed over it: a damaged entry never leaves half a file in
  // place of a good one, and a link at the target is replaced rather than written through.
  const std::string temp = WriteEntryBeside(e, target, true);
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temp.c_str());
    WriteFailed(target, err);
  }
  SyncFolder(target.parent_path());
}

void TZLBArchive::ExtractEntriesWhole(const std::vector<std::pair<int, fs::path>>& jobs) {
  NeedOpen();
  // One file per target, the last entry for it winning as it would when written one by one.
  // Names are compared as strings: a folder's name sorts before the names below it.
  std::vector<std::string> targets(jobs.size());
  std::unordered_map<std::string, size_t> last;
  last.reserve(jobs.size());
  for (size_t k = 0; k < jobs.size(); ++k) {
    if (jobs[k].first < 0 || jobs[k].first >= int(entries_.size())) throw std::out_of_range(kBadIndex);
    targets[k] = jobs[k].second.lexically_normal().native();
    last[targets[k]] = k;
  }
  // A name that another entry needs as its folder cannot be a file as well.
  std::unordered_set<std::string> folderSet;
  for (const auto& [target, k] : last) {
    for (fs::path p = fs::path(target).parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path())
      if (!folderSet.insert(p.native()).second) break;
  }
  for (const auto& [target, k] : last) {
    if (!folderSet.count(target)) continue;
    const TZLBEntry& e = entries_[size_t(jobs[k].first)];
    throw FormatError(Fmt(kNotAFile, e.Path + e.Name));
  }
  std::vector<std::string> folders(folderSet.begin(), folderSet.end());
  std::sort(folders.begin(), folders.end());  // a parent before its children

  struct Staged {
    std::string target;
    std::string temp;  // the entry's bytes beside the target; after a swap, the file it replaced
    std::string old;   // a second name of the file it replaces (where names cannot be swapped)
    bool hadOld = false;
    bool swapped = false;
    bool placed = false;
  };
  std::vector<Staged> staged;
  staged.reserve(last.size());
  // What is on the disk: no target may be a folder.
  int64_t total = 0;
  for (size_t k = 0; k < jobs.size(); ++k) {
    if (last[targets[k]] != k) continue;
    struct stat st{};
    const bool exists = ::lstat(targets[k].c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) throw FileError(Fmt(kTargetIsFolder, targets[k]));
    staged.push_back({targets[k], {}, {}, exists, false, false});
    total += int64_t(entries_[size_t(jobs[k].first)].Size) + int64_t(kPiece);
  }

  // The caller hears of the progress now and then; a cancel undoes everything.
  using Clock = std::chrono::steady_clock;
  int64_t done = 0;
  Clock::time_point nextReport = Clock::now();
  auto report = [&](bool always) {
    if (!OnExtractStep) return;
    const Clock::time_point now = Clock::now();
    if (!always && now < nextReport) return;
    nextReport = now + std::chrono::milliseconds(50);
    if (!OnExtractStep(done, total)) throw Cancelled("A kibontás megszakítva: a fájlok nem változtak.");
  };

  std::vector<std::string> made;  // folders made here, parents first
  std::set<std::string> parents;  // the folders whose entries change
  size_t written = 0;             // staged entries whose temporary file exists
  auto undo = [&] {
    for (size_t i = written; i-- > 0;) {
      Staged& st = staged[i];
      if (st.placed) {
        if (st.swapped) {
          if (ExchangeNames(st.temp.c_str(), st.target.c_str())) st.swapped = false;
        } else if (!st.old.empty()) {
          if (::rename(st.old.c_str(), st.target.c_str()) == 0) st.old.clear();
        } else if (!st.hadOld) {
          ::unlink(st.target.c_str());
        }
      }
      if (!st.temp.empty()) ::unlink(st.temp.c_str());
      if (!st.old.empty()) ::unlink(st.old.c_str());
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());
  };
  try {
    report(true);
    for (const std::string& f : folders) {
      struct stat st{};
      if (::stat(f.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) continue;
        throw FileError(Fmt(kFolderError, f));
      }
      if (::mkdir(f.c_str(), 0777) != 0) throw FileError(Fmt(kFolderError, f));
      made.push_back(f);
    }
    // Every entry unpacked beside its place, without a wait for the disk between them.
    Reader reader;
    size_t k = 0;
    for (Staged& st : staged) {
      while (last[targets[k]] != k) ++k;
      const TZLBEntry& e = entries_[size_t(jobs[k].first)];
      ++k;
      st.temp = WriteEntryBeside(e, st.target, false, &reader, [&](size_t n) {
        done += int64_t(n);
        report(false);
      });
      ++written;
      done += int64_t(kPiece);
      report(false);
    }
    report(true);
    // All of them reach the disk together: one flush of each file system they are on.
    SetStep(kMoveCaption, 0);
    for (const Staged& st : staged) parents.insert(fs::path(st.target).parent_path().native());
    for (const std::string& f : made) parents.insert(fs::path(f).parent_path().native());
    std::set<dev_t> flushed;
    for (const std::string& f : parents) {
      struct stat st{};
      if (::stat(f.c_str(), &st) != 0 || !flushed.insert(st.st_dev).second) continue;
      Fd dir(::open(f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (dir.ok() && ::syncfs(dir.fd) != 0) WriteFailed(f, errno);
    }
    // Now they go in. A file that is replaced keeps a name until all are in, so a failure on
    // the way puts every one back.
    for (Staged& st : staged) {
      if (st.hadOld) {
        if (ExchangeNames(st.temp.c_str(), st.target.c_str())) {
          st.swapped = true;
          st.placed = true;
          continue;
        }
        if (errno == ENOENT) {
          st.hadOld = false;  // gone meanwhile: nothing to keep
        } else {
          for (int attempt = 0; attempt < 100 && st.old.empty(); ++attempt) {
            std::string name;
            const int fd = CreateSibling(st.target, name);
            if (fd < 0) break;
            ::close(fd);
            ::unlink(name.c_str());
            if (::link(st.target.c_str(), name.c_str()) == 0)
              st.old = std::move(name);
            else if (errno != EEXIST)
              break;  // a file system without hard links: replaced without a way back
          }
        }
      }
      if (::rename(st.temp.c_str(), st.target.c_str()) != 0) WriteFailed(st.target, errno);
      st.temp.clear();
      st.placed = true;
    }
  } catch (...) {
    undo();
    Idle();
    throw;
  }
  // What the new files replaced goes; the renames survive a crash once their folders are flushed.
  for (Staged& st : staged) {
    if (st.swapped) ::unlink(st.temp.c_str());
    if (!st.old.empty()) ::unlink(st.old.c_str());
  }
  for (const std::string& f : parents) SyncFolder(f);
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

}  // namespace kv
