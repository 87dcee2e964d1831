// The coordinate list file <workspace>/<name>.kvkj: one zlib stream holding "QKJ3", the count and
// 107-byte records. The two earlier layouts ("QKJ2" with 80-byte and "Kovandor100" with 71-byte
// records) are read and converted.
#pragma once

#include <cstdint>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "common/kvkj_inc.h"
#include "common/usablevalues.h"

namespace kv {

class BinReader;
class BinWriter;
class TKoordList;

// One 107-byte record, field by field.
void WriteKoordRecord(BinWriter& w, const TKoord& p);
TKoord ReadKoordRecord(BinReader& r);

// The whole file's bytes (compressed at level 9) for a list that is already normalised.
// threads: the compressor's (0: one a core); the bytes inflate to the same image on any count.
std::string EncodeKvkj(const TKoords& items, unsigned threads = 0);
// Reads any of the three layouts. Throws FormatError for another magic, a damaged stream or
// counts that the content does not hold. Old layouts get today's date, source 0 and empty texts
// where they carry none; empty numbers get a generated one.
// A record whose Y or X is not finite or beyond 10^9 m is left out, a height of that kind becomes 0;
// each is named in refused when it is given (the forms without it leave them out all the same).
TKoords DecodeKvkj(std::string_view fileBytes, const std::string& what = {});

// The fingerprint of an uncompressed list image (a 64-bit hash and the Adler-32 of its bytes,
// and its length), taken as the bytes stream past: equal images have equal fingerprints. It is
// kept in memory only (what a file held when this run last read or wrote it), never stored, so
// the hash is a fast one of our own rather than a CRC: the load takes it beside the inflater.
struct TKvkjImageSum {
  uint64_t hash = 0;
  uint32_t adler = 1;
  uint64_t length = 0;
  bool operator==(const TKvkjImageSum&) const = default;
};
// The uncompressed image a file's stream holds (what EncodeKvkj compresses), and the list such an
// image holds, read by the decoder of the file and with the same checks.
std::string EncodeKvkjImage(const TKoords& items);
TKoords DecodeKvkjImage(std::string_view image, const std::string& what = {});
// DecodeKvkj that also gives the fingerprint of the image the file holds.
TKoords DecodeKvkj(std::string_view fileBytes, const std::string& what, TKvkjImageSum* image,
                   TLeftOut* refused = nullptr);
// The list in file (DecodeKvkj of its bytes, read a piece at a time), with its fingerprint when
// image is given. Throws FileError when the file cannot be read.
// storage: a vector whose memory the records may take over (its content is dropped).
// progress: told the bytes of the file read so far and the file's size, a piece at a time.
using TKvkjProgress = std::function<void(uint64_t done, uint64_t size)>;
TKoords ReadKvkjFile(const std::filesystem::path& file, TKvkjImageSum* image = nullptr, TKoords storage = {},
                     TLeftOut* refused = nullptr, const TKvkjProgress& progress = {});
// The same read from any source of the file's bytes, a piece at a time (what ReadKvkjFile does
// with the file): source fills up to n bytes of its buffer and returns how many, 0 at the end.
// size: the file's length; what: the name in messages.
TKoords ReadKvkjFrom(const std::function<size_t(char* buf, size_t n)>& source, uint64_t size, const std::string& what,
                     TKvkjImageSum* image = nullptr, TKoords storage = {}, TLeftOut* refused = nullptr);
// Helper threads of the coordinate list's storage and index (the faulting in of fresh storage
// ahead of a load or of appends, the index's growth in pieces) are on by default. Off, for a
// caller that must stay on one thread, the work is done by the thread that asks for it, as where
// no thread is to be had; nothing else changes.
void SetKoordHelperThreads(bool on);
// The fingerprint of the image EncodeKvkj would compress for items.
TKvkjImageSum KvkjImageSum(const TKoords& items);

// The message for a file of another kind.
extern const char* const kKvkjBadFormat;  // "Érvénytelen koordináta jegyzék formátum"

// Normalises list (upper case, generated numbers) and writes it to file atomically.
// threads: the compressor's, as for EncodeKvkj.
void SaveKoordListTo(const std::filesystem::path& file, TKoordList& list, unsigned threads = 0);
// Outcome of a load.
enum class KvkjLoad { Missing, Loaded, Unreadable };
// Empties list and reads file when it exists. An unreadable file is set aside beside itself
// under a name ending in ".hibas" before anything can overwrite it; asideName receives that name
// (empty when it could not be moved, and then the next save refuses to overwrite it).
// refused: the points left out and the heights dropped (DecodeKvkj); the next save writes the
// list without them.
// progress: as for ReadKvkjFile.
KvkjLoad LoadKoordListFrom(const std::filesystem::path& file, TKoordList& list,
                           std::filesystem::path* asideName = nullptr, std::string* why = nullptr,
                           TLeftOut* refused = nullptr, const TKvkjProgress& progress = {});

// The open workspace's file: Options.WorkspaceDir + Munkater.Nev + ".kvkj".
std::filesystem::path KoordListFileName();
// Write and read the live list of the open workspace (nothing when no workspace is open), with the
// status texts and the messages to the user; progress: as for ReadKvkjFile.
void SaveKoordList();
void LoadKoordList(const TKvkjProgress& progress = {});

}  // namespace kv
