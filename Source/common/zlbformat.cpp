// The ZLB archive's records as they lie in the file, and the file system place an entry's name
// stands for.
#include <algorithm>
#include <initializer_list>
#include <string>

#include "common/binfields.h"
#include "common/binio.h"
#include "common/errors.h"
#include "common/zlbarchive.h"
#include "common/zlbio.h"

namespace kv {

namespace fs = std::filesystem;
using namespace zlb;

namespace {

// The directory entry and the trailer, field by field in file order.
struct EntryLayout {
  // Encode and Decode both go through this one list, so the order of the calls is the layout of
  // the bytes; moving or resizing a field changes how existing archives are read.
  template <class Io, class Entry>
  static void Fields(Io& io, Entry& e) {
    io.Text(e.Name, 255);
    io.Text(e.Path, 255);
    for (auto* v : {&e.Size, &e.Stored, &e.Offset}) io.Int(*v);
    io.Int(e.Crc);
    io.Byte(e.IsStored);
    io.Byte(e.Level);
    io.Pad(2);
  }
};

struct TrailerLayout {
  template <class Io, class Trailer>
  static void Fields(Io& io, Trailer& t) {
    io.Int(t.Crc);
    for (auto* v : {&t.Count, &t.Version, &t.DirSize, &t.DirOffset}) io.Int(*v);
    io.Byte(t.DirCompressed);
    io.Pad(15);
  }
};

template <class Layout, class Record>
std::string Encode(const Record& v) {
  BinWriter w;
  WriteRecord<Layout>(w, v);
  return w.Take();
}

// Reads a record of exactly size bytes.
template <class Layout, class Record>
Record Decode(std::string_view bytes, size_t size) {
  BinReader r(bytes, "ZLB");
  return ReadRecord<Layout, Record>(r, size);
}

}  // namespace

std::string EncodeZLBEntry(const TZLBEntry& e) { return Encode<EntryLayout>(e); }

TZLBEntry DecodeZLBEntry(std::string_view bytes) { return Decode<EntryLayout, TZLBEntry>(bytes, kZLBEntrySize); }

std::string EncodeZLBTrailer(const TZLBTrailer& t) { return Encode<TrailerLayout>(t); }

TZLBTrailer DecodeZLBTrailer(std::string_view bytes) {
  return Decode<TrailerLayout, TZLBTrailer>(bytes, kZLBTrailerSize);
}

// Joins path and name with nothing between them, so path must bring its own separator. An empty
// result means the name is refused. For example, "C:\docs\" with "a.txt" loses "C:" and one
// backslash and gives docs/a.txt.
fs::path ZLBSafeRelativePath(std::string_view path, std::string_view name) {
  if (name.empty()) return {};
  std::string s = std::string(path) + std::string(name);
  if (s.find('\0') != std::string::npos) return {};
  std::string_view v = DropDrive(s);
  // Only one backslash goes, so "\\host\a" still begins with a slash after the replacement and is
  // refused below.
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
    // Refused wherever it stands, even in "a\..\b", which would stay inside the folder; nothing is
    // resolved here.
    if (part == "..") return {};
    // A part holds no slash, so it is never absolute and /= cannot replace what out has gathered.
    if (!part.empty() && part != ".") out /= std::string(part);
    start = end + 1;
  }
  // The last component names the file itself: "X\." or "X\sub\." would name a folder.
  if (part.empty() || part == "." || out.empty()) return {};
  return out;
}

// Never returns an empty path: a refusal becomes a FormatError naming the entry with its path,
// even when withPath is false.
fs::path ZLBEntryTarget(const TZLBEntry& e, bool withPath) {
  fs::path rel = ZLBSafeRelativePath(withPath ? e.Path : std::string(), e.Name);
  if (rel.empty()) {
    // Rebuilt just to choose the message: "docs\." names a folder, while "docs\.." counts as
    // unsafe.
    const std::string full = Backslashes((withPath ? e.Path : std::string()) + e.Name);
    const bool folder = full == "." || full.ends_with("\\.");
    throw FormatError(Fmt(folder ? kFolderName : kUnsafeEntry, e.Path + e.Name));
  }
  return rel;
}

}  // namespace kv
