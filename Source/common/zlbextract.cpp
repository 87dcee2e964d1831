// Extracting from the ZLB archive: entries unpacked into files (all or nothing), into a folder
// and into memory.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <zlib.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/atomicfile.h"
#include "common/errors.h"
#include "common/fileutils.h"
#include "common/switchjournal.h"
#include "common/zlbarchive.h"
#include "common/zlbio.h"

namespace kv {

namespace fs = std::filesystem;
using namespace zlb;

struct TZLBArchive::Reader {
  Fd fd;
  z_stream zs{};
  bool inflating = false;  // zs is set up
  // Over many entries the archive is read ahead in large pieces: entries follow one another in
  // the file, so one read serves many small ones.
  bool readAhead = false;
  std::vector<char> ahead;
  int64_t aheadAt = 0;
  size_t aheadLen = 0;
  ~Reader() {
    if (inflating) inflateEnd(&zs);
  }
  // n bytes at off; false when fewer are there.
  bool Read(int64_t off, char* buf, size_t n) {
    if (!readAhead || n > kAhead / 2) return ReadAt(fd.fd, off, buf, n);
    if (off < aheadAt || off + int64_t(n) > aheadAt + int64_t(aheadLen)) {
      ahead.resize(kAhead);
      ssize_t got;
      do {
        got = ::pread(fd.fd, ahead.data(), kAhead, off);
      } while (got < 0 && errno == EINTR);
      aheadAt = off;
      aheadLen = got > 0 ? size_t(got) : 0;
      if (aheadLen < n) return ReadAt(fd.fd, off, buf, n);
    }
    std::memcpy(buf, ahead.data() + (off - aheadAt), n);
    return true;
  }
  static constexpr size_t kAhead = size_t(1) << 18;
};

uint32_t TZLBArchive::ReadEntryData(const TZLBEntry& e, const Sink& sink, Reader* reader) {
  Reader own;
  Reader& r = reader ? *reader : own;
  if (!r.fd.ok()) {
    r.fd.fd = OpenRegular(fileName_);
    if (!r.fd.ok()) throw FileError(Fmt(kCannotOpen, fileName_));
  }
  uint32_t crc = 0;
  char in[kPiece];
  const std::string caption = caption_;
  if (e.IsStored) {
    for (int64_t done = 0; done < e.Size;) {
      const size_t n = size_t(std::min<int64_t>(int64_t(kPiece), e.Size - done));
      if (!r.Read(int64_t(e.Offset) + done, in, n)) throw FormatError(kCorrupted);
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
      if (!r.Read(int64_t(e.Offset) + read, in, n)) throw FormatError(kCorrupted);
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
  throw FileError("Nem sikerült a fájl írása: " + target.string() + " (" + ErrnoText(err) + ")");
}

// The folder of a target and its name there.
std::pair<std::string, std::string> SplitTarget(const std::string& target) {
  const fs::path t(target);
  std::string folder = t.parent_path().native();
  return {folder.empty() ? std::string(".") : std::move(folder), t.filename().native()};
}

// Removes the files (folder descriptor, name). Freeing a file's blocks can wait for the disk
// (a millisecond or more a file where freed blocks are discarded) while taking almost no
// processor time, so many files are removed by up to kMaxThreads threads at once, which wait side
// by side: the time falls nearly with their number.
void RemoveFilesAt(const std::vector<std::pair<int, const std::string*>>& files) {
  constexpr size_t kPerThread = 128;
  constexpr size_t kMaxThreads = 64;
  const size_t count = std::min(kMaxThreads, (files.size() + kPerThread - 1) / kPerThread);
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < files.size();)
      ::unlinkat(files[i].first, files[i].second->c_str(), 0);
  };
  std::vector<std::thread> threads;
  for (size_t t = 1; t < count; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // the ones started and this one do the rest
    }
  }
  work();
  for (std::thread& t : threads) t.join();
}

}  // namespace

std::string TZLBArchive::WriteEntryAt(const TZLBEntry& e, int dirfd, const std::string& folder, const std::string& name,
                                      bool flush, Reader* reader, const std::function<void(size_t)>& written,
                                      bool direct) {
  const auto failed = [&](int err) { WriteFailed(fs::path(folder) / name, err); };
  std::string temp;
  Fd fd;
  if (direct) {
    temp = name;
    fd.fd = ::openat(dirfd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  } else {
    fd.fd = CreateSiblingTempAt(dirfd, name, temp, O_WRONLY);
  }
  if (!fd.ok()) failed(errno);
  struct Unlink {
    int dirfd;
    const std::string& name;
    bool keep = false;
    ~Unlink() {
      if (!keep) ::unlinkat(dirfd, name.c_str(), 0);
    }
  } guard{dirfd, temp};
  SetStep(Fmt(kExtractCaption, e.Name), 0);
  // The inflated pieces are gathered, so an entry costs one write for every kWriteBlock bytes.
  std::string pending;
  const auto writeOut = [&] {
    size_t done = 0;
    while (done < pending.size()) {
      ssize_t w = ::write(fd.fd, pending.data() + done, pending.size() - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) failed(w < 0 ? errno : ENOSPC);
      done += size_t(w);
    }
    pending.clear();
  };
  const uint32_t crc = ReadEntryData(
      e,
      [&](const char* data, size_t n) {
        pending.append(data, n);
        if (pending.size() >= kWriteBlock) writeOut();
        if (written) written(n);
      },
      reader);
  writeOut();
  if (VerifyFileCRC && crc != e.Crc) throw FormatError(Fmt(kBadCrc, e.Name));
  if (flush && ::fsync(fd.fd) != 0) failed(errno);
  const int rc = ::close(fd.fd);
  fd.fd = -1;
  if (rc != 0) failed(errno);
  guard.keep = true;
  return temp;
}

void TZLBArchive::WriteEntryToFile(const TZLBEntry& e, const fs::path& target) {
  // Written beside the target and renamed over it: a damaged entry never leaves half a file in
  // place of a good one, and a link at the target is replaced rather than written through.
  const auto [folder, name] = SplitTarget(target.native());
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.ok()) WriteFailed(target, errno);
  const std::string temp = WriteEntryAt(e, dir.fd, folder, name, true);
  if (::renameat(dir.fd, temp.c_str(), dir.fd, name.c_str()) != 0) {
    const int err = errno;
    ::unlinkat(dir.fd, temp.c_str(), 0);
    WriteFailed(target, err);
  }
  ::fsync(dir.fd);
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

  // The folders that receive files, each opened once: every file is made, renamed and removed
  // relative to its folder, so many entries in one folder never walk the whole path again.
  struct Folder {
    std::string path;
    int fd = -1;
    bool made = false;  // by this call: its files are written in their places at once
  };
  std::vector<Folder> dirs;
  struct CloseDirs {
    std::vector<Folder>& dirs;
    ~CloseDirs() {
      for (Folder& d : dirs)
        if (d.fd >= 0) ::close(d.fd);
    }
  } closeDirs{dirs};
  std::unordered_map<std::string, size_t> dirOf;
  struct Staged {
    size_t dir = 0;
    std::string name;
    const TZLBEntry* entry = nullptr;
    TSwitchFile* plan = nullptr;  // its temporary names and what it does
  };
  std::vector<Staged> staged;
  staged.reserve(last.size());
  int64_t total = 0;
  for (size_t k = 0; k < jobs.size(); ++k) {
    if (last[targets[k]] != k) continue;
    auto [folder, name] = SplitTarget(targets[k]);
    const auto [at, added] = dirOf.try_emplace(folder, dirs.size());
    if (added) dirs.push_back({std::move(folder), -1});
    Staged st;
    st.dir = at->second;
    st.name = std::move(name);
    st.entry = &entries_[size_t(jobs[k].first)];
    staged.push_back(std::move(st));
    total += int64_t(staged.back().entry->Size) + int64_t(kPiece);
  }
  const auto targetOf = [&](const Staged& st) { return dirs[st.dir].path + "/" + st.name; };
  // A journaled restore opens its folders below the journal's as the roll-back of a killed one
  // does (OpenPlanFolder): no link followed but a workspace's folder itself.
  const bool journaled = !JournalFolder.empty();
  fs::path base = journaled ? fs::absolute(JournalFolder).lexically_normal() : fs::path();
  if (journaled && base.filename().empty()) base = base.parent_path();
  Fd baseFd(journaled ? ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
  if (journaled && !baseFd.ok()) throw FileError(Fmt(kFolderError, base.string()));
  TSwitchPlan owners;
  owners.owners = JournalOwners;
  // Below the journal's folder: the folder relative to it; empty for it and what lies above.
  const auto below = [&](const std::string& folder) {
    const fs::path rel = fs::absolute(fs::path(folder)).lexically_normal().lexically_relative(base);
    return rel.empty() || *rel.begin() == ".." || rel == "." ? fs::path() : rel;
  };
  const auto openFolder = [&](const std::string& folder) {
    if (journaled)
      if (const fs::path rel = below(folder); !rel.empty()) return OpenPlanFolder(baseFd.fd, rel, owners);
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  };
  const auto linkOnTheWay = [&](const std::string& folder) {
    throw FileError("A visszaállítás nem ír hivatkozáson (linken) át, és a munkaterület mappáján belül nem követ "
                    "hivatkozást: " + folder + "\nA visszaállítás elmaradt: a munkaterület fájljai nem változtak.");
  };
  // What is on the disk: no target may be a folder. Only folders that exist can hold one.
  std::vector<bool> hadOld(staged.size());
  for (Folder& d : dirs) d.fd = openFolder(d.path);
  for (size_t i = 0; i < staged.size(); ++i) {
    const Staged& st = staged[i];
    const int dirfd = dirs[st.dir].fd;
    struct stat sb{};
    if (dirfd < 0 || ::fstatat(dirfd, st.name.c_str(), &sb, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(sb.st_mode)) throw FileError(Fmt(kTargetIsFolder, targetOf(st)));
    hadOld[i] = true;
  }
  // The folders to make, parents first.
  std::vector<std::string> toMake;
  for (const std::string& f : folders) {
    if (journaled && !below(f).empty()) {
      const Fd fd(openFolder(f));
      if (fd.ok()) continue;
      if (errno == ELOOP || errno == EXDEV) linkOnTheWay(f);
      if (errno != ENOENT) throw FileError(Fmt(kFolderError, f));
      toMake.push_back(f);
      continue;
    }
    struct stat st{};
    if (::stat(f.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      throw FileError(Fmt(kFolderError, f));
    }
    toMake.push_back(f);
  }
  const std::unordered_set<std::string> madeSet(toMake.begin(), toMake.end());
  for (Folder& d : dirs) d.made = madeSet.count(d.path) > 0;

  // The plan: every file's temporary names, chosen now so that a journal can name them before
  // they exist. A folder made here holds nothing to keep: its files go straight into their
  // places, and an undo removes them with the folder.
  const auto planPath = [&](const std::string& folder) {
    if (!journaled) return fs::path(folder);
    const fs::path rel = fs::absolute(fs::path(folder)).lexically_normal().lexically_relative(base);
    if (rel.empty() || *rel.begin() == "..")
      throw FileError("A visszaállítás naplója nem fedi le ezt a mappát: " + folder);
    return rel;
  };
  TSwitchPlan plan;
  plan.owners = JournalOwners;
  for (const Folder& d : dirs) plan.dirs.push_back({planPath(d.path), d.made});
  for (const std::string& f : toMake)
    if (!dirOf.count(f)) plan.dirs.push_back({planPath(f), true});  // holds only folders
  plan.files.resize(staged.size());
  for (size_t i = 0; i < staged.size(); ++i) {
    Staged& st = staged[i];
    TSwitchFile& f = plan.files[i];
    st.plan = &f;
    f.dir = st.dir;
    f.name = st.name;
    if (dirs[st.dir].made) {
      f.kind = 'D';
    } else {
      f.kind = hadOld[i] ? 'R' : 'N';
      f.temp = NewSiblingTempName(st.name);
      if (hadOld[i]) f.old = NewSiblingTempName(st.name);
    }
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

  TSwitchJournal journal;
  try {
    report(true);
    if (journaled) journal.Begin(base, plan);
    for (const std::string& f : toMake)
      if (::mkdir(f.c_str(), 0777) != 0) throw FileError(Fmt(kFolderError, f));
    for (Folder& d : dirs) {
      if (d.fd >= 0) continue;
      if ((d.fd = openFolder(d.path)) < 0) throw FileError(Fmt(kFolderError, d.path));
    }
    // Every entry unpacked beside its place, without a wait for the disk between them.
    Reader reader;
    reader.readAhead = true;
    for (Staged& st : staged) {
      const Folder& d = dirs[st.dir];
      const TSwitchFile& f = *st.plan;
      WriteEntryAt(
          *st.entry, d.fd, d.path, f.kind == 'D' ? f.name : f.temp, false, &reader,
          [&](size_t n) {
            done += int64_t(n);
            report(false);
          },
          true);
      done += int64_t(kPiece);
      report(false);
    }
    report(true);
    // All of them reach the disk together: one flush of each file system they are on (the
    // folders made here are on the file system of the folders below them).
    SetStep(kMoveCaption, 0);
    std::set<dev_t> flushed;
    for (const Folder& d : dirs) {
      struct stat st{};
      if (::fstat(d.fd, &st) != 0 || !flushed.insert(st.st_dev).second) continue;
      if (::syncfs(d.fd) != 0) WriteFailed(d.path, errno);
    }
    // Now they go in. A file that is replaced goes aside under its other name first, which any
    // file system can do, and stays there until all are in, so a failure or a kill on the way
    // puts every one back.
    if (journal.Active()) journal.MarkSwitching();
    plan.switching = true;
    for (Staged& st : staged) {
      const int dirfd = dirs[st.dir].fd;
      const TSwitchFile& f = *st.plan;
      if (f.kind == 'D') continue;
      if (f.kind == 'R' && SwitchRename(dirfd, f.name.c_str(), f.old.c_str()) != 0) WriteFailed(targetOf(st), errno);
      if (SwitchRename(dirfd, f.temp.c_str(), f.name.c_str()) != 0) WriteFailed(targetOf(st), errno);
    }
    // The renames survive a crash once their folders are flushed; only then does what the new
    // files replaced go.
    for (const Folder& d : dirs)
      if (::fsync(d.fd) != 0) WriteFailed(d.path, errno);
    for (const std::string& f : toMake)
      if (!dirOf.count(fs::path(f).parent_path().native())) SyncFolder(fs::path(f).parent_path());
    if (journal.Active()) {
      journal.MarkDone();
      if (SwitchTestHooks().killWhenDone) ::raise(SIGKILL);
    }
  } catch (...) {
    const std::vector<std::string> notBack = RollBackSwitch(base, plan);
    Idle();
    if (notBack.empty()) {
      journal.Remove();
      throw;
    }
    // Some replaced files could not go back: say which, and where they wait. The journal stays,
    // so the next run tries again.
    std::string text;
    try {
      throw;
    } catch (const std::exception& e) {
      text = e.what();
    } catch (...) {
    }
    text += "\nA kibontás elmaradt, de a következő fájlok régi változata nem került vissza a helyére (zárójelben "
            "a név, amelyen megvan):";
    for (const std::string& n : notBack) text += "\n" + n;
    if (journal.Active()) text += "\nA munkaterület következő megnyitása újra megpróbálja visszatenni őket.";
    throw FileError(text);
  }
  std::vector<std::pair<int, const std::string*>> replaced;
  for (const Staged& st : staged)
    if (st.plan->kind == 'R') replaced.emplace_back(dirs[st.dir].fd, &st.plan->old);
  RemoveFilesAt(replaced);
  if (journal.Active()) {
    for (const Folder& d : dirs) ::fsync(d.fd);
    journal.Remove();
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
