// The ZLB archive: many files in one file of our own format. Each file's bytes are deflated with
// zlib (or stored unchanged when that is not smaller), followed by a directory of 532-byte entries
// (usually one zlib stream) and a 36-byte trailer holding the CRC-32 of everything before it, the
// entry count and the format version. Workspace backups (*.kvbk), the tips file and the ITR
// mapping files are such archives; the backup manager reads and writes them too.
//
// Entry names are Path + Name. Path is kept the way archives made on Windows keep it: "\"
// separators, a trailing "\", no drive; Name and Path are code page 1250 on disk, UTF-8 here.
// Names given to the methods may use "/" or "\".
//
// Every change rewrites the archive into a new file beside it that replaces the old one by a
// rename only when it is complete, so a failed add or delete leaves the former archive whole.
// Extraction refuses entries whose path would leave the destination folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kv {

// A long extraction cancelled by the user (OnExtractStep), after it undid what it had done.
class Cancelled : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TFileCompressionLevel : uint8_t { fcNone = 0, fcFastest = 1, fcDefault = 2, fcMaximum = 3 };

// One directory entry (532 bytes on disk).
struct TZLBEntry {
  std::string Name;  // file name without folder (string[255])
  std::string Path;  // folder with "\" separators and a trailing "\"; empty when paths are not saved
  int32_t Size = 0;    // bytes before compression
  int32_t Stored = 0;  // bytes of the entry's data in the archive
  int32_t Offset = 0;  // file offset of the entry's data
  uint32_t Crc = 0;    // CRC-32 of the bytes before compression
  uint8_t IsStored = 0;  // 1: data stored unchanged
  uint8_t Level = 0;     // compression level of a deflated entry, 0 for a stored one
};

// The last 36 bytes of the file.
struct TZLBTrailer {
  uint32_t Crc = 0;
  int32_t Count = 0;
  int32_t Version = 0;
  int32_t DirSize = 0;
  int32_t DirOffset = 0;
  uint8_t DirCompressed = 0;
};

constexpr size_t kZLBEntrySize = 532;
constexpr size_t kZLBTrailerSize = 36;
constexpr int32_t kZLBVersion = 1;

// Field by field, at the offsets of the format.
std::string EncodeZLBEntry(const TZLBEntry& e);
TZLBEntry DecodeZLBEntry(std::string_view bytes);  // exactly kZLBEntrySize bytes
std::string EncodeZLBTrailer(const TZLBTrailer& t);
TZLBTrailer DecodeZLBTrailer(std::string_view bytes);  // exactly kZLBTrailerSize bytes

// The relative file system path an entry's Path + Name stands for on extraction: a drive prefix
// and one leading "\" are dropped and "\" becomes "/". Empty when what remains is absolute,
// has a ".." component, an empty or a zero character, or names no file.
std::filesystem::path ZLBSafeRelativePath(std::string_view path, std::string_view name);
// The same for an entry (its Path only withPath); throws, naming the entry, when it is empty.
std::filesystem::path ZLBEntryTarget(const TZLBEntry& e, bool withPath);

class TZLBArchive {
 public:
  TZLBArchive();
  virtual ~TZLBArchive();
  TZLBArchive(const TZLBArchive&) = delete;
  TZLBArchive& operator=(const TZLBArchive&) = delete;

  // Settings.
  // MB: a source up to this size is read whole and deflated in memory (one that does not shrink is
  // stored from the same bytes); a larger one is deflated piece by piece, never held whole.
  int32_t MaxMemoryUsage = 20;
  TFileCompressionLevel CompressionLevel = TFileCompressionLevel::fcDefault;
  bool ExtractWithPath = false;   // extraction recreates each entry's Path below the destination
  bool VerifyArchiveCRC = true;   // opening checks the trailer's CRC-32
  bool VerifyFileCRC = false;     // extraction checks each entry's CRC-32
  bool SavePaths = false;         // new entries keep their folder (without drive) in Path
  bool RecursePaths = false;      // folders in a list to add are expanded with their subfolders
  // Relative source names are read from this folder (the current folder when empty); the entry
  // names keep the relative form.
  std::filesystem::path BaseFolder;

  // Events.
  std::function<void(TZLBArchive&)> OnArchiveOpened;
  std::function<void(const std::string& path, const std::string& name)> OnFileAddUpdate;
  // An existing file about to be overwritten by extraction; replace is false on entry.
  std::function<void(const std::string& fileName, bool& replace)> OnReplaceFile;
  std::function<void(const std::string& fileName)> OnFileExtracted;
  std::function<void(const std::string& name)> OnStreamExtracted;
  std::function<void(const std::string& msg)> OnErrorLogged;  // a problem with one file of a list
  std::function<void(const std::string& msg, int percentage)> OnProgress;
  // The progress of a whole extraction (ExtractAll, ExtractEntriesWhole) in bytes of the entries
  // written so far (each entry counts a little more than its size) against their total; called
  // now and then rather than for every piece. Returning false cancels the extraction: everything
  // is left as it was before and Cancelled is thrown.
  std::function<bool(int64_t done, int64_t total)> OnExtractStep;
  // The progress of adding a list (AddFiles, AddListedFiles) in files taken so far against the
  // files of the list; called now and then rather than for every file. Returning false cancels:
  // the archive on disk stays as it was before the call (a new one is not written) and Cancelled
  // is thrown.
  std::function<bool(int64_t done, int64_t total)> OnAddStep;
  // Files (device, inode) that a list to add leaves out without a word, such as an older archive
  // that lies among the files being backed up.
  std::set<std::pair<uint64_t, uint64_t>> SkipFiles;
  // Where ExtractAll and ExtractEntriesWhole keep the journal of their switch (common/
  // switchjournal.h), and the names written in it as its owners (a restore: the workspaces folder
  // and the workspaces whose locks guard the files). With a folder set, every target must lie
  // below it; empty: no journal, and a run killed half way is not put right later.
  std::filesystem::path JournalFolder;
  std::vector<std::string> JournalOwners;

  // Closes the current archive and opens fileName, checking it and loading the directory;
  // false only for an empty name. Errors throw (and leave the archive closed).
  bool OpenArchive(const std::string& fileName);
  // Opens an archive held in memory (the bytes are copied), checked and read by the very code
  // OpenArchive uses on a file: the bytes go into an anonymous file in memory, which is opened by
  // its /proc/self/fd name (ArchiveFileName). Read only: adding and deleting are refused. Errors
  // throw as OpenArchive's do.
  void OpenArchiveFromBytes(std::string_view bytes);
  void CloseArchive();
  // Starts a new, empty archive; the file is written by the first add. An existing file of
  // that name is refused.
  void CreateArchive(const std::string& fileName);

  const std::string& ArchiveFileName() const { return fileName_; }
  bool IsOpen() const { return !fileName_.empty(); }
  const TZLBTrailer& Trailer() const { return trailer_; }

  int GetCount() const;
  int GetEntryCount() const { return GetCount(); }
  // Copy of entry index (0-based); "Index haráron kívül" outside the directory.
  void GetEntry(int index, TZLBEntry& entry) const;
  // Index of the entry whose Path + Name equals name, letters compared without regard to case
  // (with SavePaths a drive prefix of name is dropped first); -1 when none.
  int IndexOfEntry(std::string_view name) const;
  // Path + Name of every entry, in directory order (the list is cleared first).
  void GetFileList(std::vector<std::string>& list) const;

  void AddFile(const std::string& fileName);
  // Adds every file of the list, folders expanded; problems with single files go to
  // OnErrorLogged and the file is skipped. The list is empty afterwards.
  void AddFiles(std::vector<std::string>& list);
  // The same for a list known to hold files only (no folders), in its order: each file is looked
  // at once, when it is opened.
  void AddListedFiles(std::vector<std::string>& list);
  // name is an entry name: its folders (kept with SavePaths) may be separated by "/" or "\".
  void AddStream(const std::string& name, std::string_view data);
  void AddStream(const std::string& name, std::istream& stream);
  // Appends the folder's files (and, with RecursePaths, those of its subfolders, depth first;
  // with SavePaths the subfolders themselves too) to list. Symbolic links to folders are not
  // followed.
  virtual void AddFolder(const std::string& folder, std::vector<std::string>& list);

  // Writes every entry to a file below destFolder, all or nothing: every name is checked first
  // (one that would leave destFolder, or that names a folder, stops the call before anything is
  // written), then every entry is unpacked (and its CRC-32 checked with VerifyFileCRC) beside
  // its place, and only when all are whole do they replace the files there. On any error, and
  // when OnExtractStep cancels, the files below destFolder stay as they were and the folders made
  // for the call are removed. The unpacked files are made durable together (one flush of their
  // file system) before they go in, and the folders they went into after: a crash never leaves a
  // half file, and the cost does not grow with one wait a file. A file replaced is renamed aside
  // to a temporary name before the new one goes in, and removed only when every new file is in;
  // a failure on the way renames every one back (what cannot be put back is named in the error).
  // With JournalFolder the plan is on the disk before the first rename, so the next run can
  // finish or roll back a switch that a kill stopped. In a folder made for the call the files are
  // written in their places at once.
  void ExtractAll(const std::string& destFolder);
  // The same for chosen entries: (entry index, target file) pairs.
  void ExtractEntriesWhole(const std::vector<std::pair<int, std::filesystem::path>>& jobs);
  // One entry into folder: below its Path only when ExtractWithPath.
  void ExtractEntryToFolder(const std::string& folder, int index);
  // The place below a destination folder that entry index extracts to (its Path + Name with
  // ExtractWithPath, else its Name); throws, naming the entry, when it would leave the folder.
  std::filesystem::path ExtractTarget(int index) const;
  // One entry into the file target, streamed into a new file beside it that replaces target only
  // when the entry is whole (and its CRC-32 right with VerifyFileCRC): a damaged entry leaves an
  // existing target untouched.
  void ExtractEntryToFile(int index, const std::filesystem::path& target);
  // The entry called name (Path + Name, any case) appended to stream.
  void ExtractToStream(std::string& stream, std::string_view name);
  void ExtractIndexToStream(std::string& stream, int index);
  void ExtractEntryToStream(std::string& stream, int index) { ExtractIndexToStream(stream, index); }
  // The entry's bytes written to stream, with progress and the CRC check of VerifyFileCRC.
  bool ExtractEntry(int index, std::ostream& stream);

  // Removes the entries named in list and rewrites the archive; list keeps the names not found.
  void DeleteFiles(std::vector<std::string>& list);

  // A new, unique, empty file "ZLB*" in the private temporary folder of the run.
  virtual std::string GetTempName();

  // Fires OnProgress with the current step.
  void DoProgress();

 private:
  struct Source;
  struct Reader;  // the archive's descriptor and an inflater, kept over many entries
  using Sink = std::function<void(const char*, size_t)>;

  void NeedOpen() const;
  void NeedWritable() const;  // refuses a change of an archive opened from memory
  void SetStep(const std::string& caption, int percentage);
  void Idle();
  void Rebuild();  // the name index
  std::string EntryKey(std::string_view name, bool dropDrive) const;
  void SplitSourceName(const std::string& source, std::string& path, std::string& name) const;
  std::filesystem::path ResolveSource(const std::string& source) const;
  uint32_t ReadEntryData(const TZLBEntry& e, const Sink& sink, Reader* reader = nullptr);
  void WriteEntryToFile(const TZLBEntry& e, const std::filesystem::path& target);
  // The entry unpacked into a new file beside the file name of the folder open as dirfd (folder
  // names it in errors), not yet renamed, flushed when flush: the new file's name in the folder.
  // direct: into name itself, made anew (a folder made for this extraction, where nothing is
  // replaced).
  std::string WriteEntryAt(const TZLBEntry& e, int dirfd, const std::string& folder, const std::string& name,
                           bool flush, Reader* reader = nullptr, const std::function<void(size_t)>& written = {},
                           bool direct = false);
  void AddSources(std::vector<Source>& sources, bool logFailures);
  void ReopenAfterChange(bool wasNew);

  std::string fileName_;
  int memory_ = -1;  // the in-memory file of OpenArchiveFromBytes
  bool isNew_ = false;
  bool destroying_ = false;
  TZLBTrailer trailer_;
  std::vector<TZLBEntry> entries_;
  std::unordered_map<std::string, int> index_;  // upper-cased Path + Name -> first entry
  std::set<std::string> scanned_;  // folders AddFolder has scanned during one AddFiles
  std::string caption_;
  int percentage_ = 0;
};

}  // namespace kv
