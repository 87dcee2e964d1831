// Extracting from the ZLB archive: entries unpacked into files (all or nothing), into a folder
// and into memory.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>

#include "common/errors.h"
#include "common/fileutils.h"
#include "common/zlbarchive.h"
#include "common/zlbio.h"

namespace kv {

namespace fs = std::filesystem;
using namespace zlb;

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
  for (const fs::path& p : parents) SyncFolder(p);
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
