// The file work behind the ZLB archive, shared by its sources (not for other callers): the texts,
// descriptors that close themselves, reads that never wait, and the new archive written beside
// the old one.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/zlbarchive.h"

namespace kv::zlb {

inline constexpr const char* kNotOpen = "Nincs megnyitott archívum";
inline constexpr const char* kNotFound = "Archív fájl nem találtahtó";
inline constexpr const char* kCannotOpen = "Az archívum nem nyitható meg: %s";
inline constexpr const char* kOtherVersion = "Az archívum a KVZLBARCHIVE (v%d) más verziójával készült";
inline constexpr const char* kCrcCaption = "Archívum sértettlenségének ellenőrzése";
inline constexpr const char* kCorrupted = "The archívum appears to be corrupted";
inline constexpr const char* kDirCaption = "Bejegyzések kibomtása";
inline constexpr const char* kDirError = "Hiba a bejegyzések olvasásakor";
inline constexpr const char* kAlreadyIn = "%s már benne van az archívumban";
inline constexpr const char* kUpdateCaption = "Frissítés %s";
inline constexpr const char* kMoveCaption = "Az ideigeles fájl mozgatása és átnevezése";
inline constexpr const char* kWriteDirCaption = "Az archívum bejegyzéseinek írása";
inline constexpr const char* kFolderError = "Hiba a fájlok %s könyvtárba kibontása közben";
inline constexpr const char* kExtractCaption = "Kibonrás %s";
inline constexpr const char* kBadCrc = "%s hibás CRC ellenőrzés";
inline constexpr const char* kNotInArchive = "%s nincs az archívumban";
inline constexpr const char* kBadIndex = "Index haráron kívül";
inline constexpr const char* kUnsafeEntry =
    "Az archívum olyan bejegyzést tartalmaz, amely a célkönyvtáron kívülre írna: %s\n"
    "A kibontás elmaradt.";
inline constexpr const char* kFolderName =
    "Az archívum %s bejegyzésének neve nem fájlt, hanem mappát nevez meg.\nA kibontás elmaradt.";
inline constexpr const char* kNotAFile =
    "Az archívum %s bejegyzésének neve egy másik bejegyzés mappájának neve.\nA kibontás elmaradt.";
inline constexpr const char* kTargetIsFolder = "A(z) %s helyén egy mappa van, ezért a fájl nem bontható ki oda.\nA kibontás elmaradt.";
inline constexpr const char* kUpdateFailed = "Nem sikerült az archívum írása: %s";
inline constexpr const char* kSourceFailed = "Nem sikerült a fájl olvasása: %s";
inline constexpr const char* kTooLarge = "A fájl túl nagy az archívumhoz: %s";
inline constexpr const char* kNameTooLong = "A fájl neve túl hosszú az archívumhoz: %s";

inline constexpr size_t kPiece = 4096;      // extraction and directory inflate
inline constexpr size_t kCrcBlock = 10240;  // CRC passes
inline constexpr size_t kCopyBlock = 65536;
inline constexpr size_t kWriteBlock = 65536;  // extraction's writes
// No zlib stream expands by more than about 1032 to 1; a larger declared size is damage.
inline constexpr int64_t kMaxRatio = 1040;

// pattern with its "%s" (FmtInt: "%d") replaced by arg.
std::string Fmt(const char* pattern, const std::string& arg);
std::string FmtInt(const char* pattern, int arg);
// The zlib level of a compression level.
int ZLevel(TFileCompressionLevel level);
// "C:" at the front of a Windows name dropped.
std::string_view DropDrive(std::string_view s);
std::string Backslashes(std::string s);
int Percent(int64_t done, int64_t total);

// A file descriptor that closes itself.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  ~Fd();
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  bool ok() const { return fd >= 0; }
};

// A regular file opened for reading without ever waiting (a FIFO's open would wait for a writer);
// -1 for anything else. With st, the file's status (the one fstat made) is written there.
int OpenRegular(const std::string& name, struct stat* st = nullptr);
// Reads n bytes at off; false when fewer are there.
bool ReadAt(int fd, int64_t off, char* buf, size_t n);
// Reads up to n bytes; the count read, 0 at the end, -1 on error.
ssize_t ReadSome(int fd, char* buf, size_t n);
// A new file beside target, created exclusively under a name nobody can guess in advance.
int CreateSibling(const std::filesystem::path& target, std::string& name);
// Flushes the folder, so that a rename into it survives a crash.
void SyncFolder(const std::filesystem::path& folder);

// The new archive being written beside the old one: appends, keeps the running CRC-32 of the
// bytes kept, and can drop what was appended since a mark. Appends are gathered in a buffer and
// written in large pieces, so many small entries cost few writes.
class TempArchive {
 public:
  explicit TempArchive(const std::string& archive);
  ~TempArchive();
  TempArchive(const TempArchive&) = delete;
  TempArchive& operator=(const TempArchive&) = delete;

  int64_t Pos() const { return pos_; }
  uint32_t Crc() const { return crc_; }

  void Append(const char* data, size_t n);
  void Append(std::string_view s) { Append(s.data(), s.size()); }
  // Appends n bytes of the file fd from offset from; throws FileError(kCannotOpen) naming the
  // archive when they cannot be read.
  void CopyFrom(int fd, int64_t from, int64_t n);

  // Back to an earlier length with the CRC it had there.
  void TruncateTo(int64_t pos, uint32_t crc);

  // Flushes the new file and puts it in place of the archive.
  void Commit();

  [[noreturn]] void Fail(int err) const;

 private:
  void Flush();
  std::string archive_;
  std::vector<char> buf_;  // appended bytes not written yet
  std::string name_;
  Fd fd_;
  int64_t pos_ = 0;
  uint32_t crc_ = 0;
  bool committed_ = false;
};

// Appends the directory (deflated when that works) and the trailer.
void WriteDirectory(TempArchive& out, const std::vector<TZLBEntry>& entries, TFileCompressionLevel level);

}  // namespace kv::zlb
