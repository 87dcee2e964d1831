/*
 * Keeps an ini file in memory as a list of sections, each a list of its raw lines, so that
 * untouched text can be written back as it was read. Hash maps lead from folded names to iterators
 * into those lists; the lists are std::list because adding or erasing one element leaves the
 * iterators to the others valid. Reads of single values go through Impl::Value and writes through
 * Impl::Write, both working on code page 1250 bytes, while the public methods convert from and to
 * UTF-8. UpdateFile joins the lines again and is the only step that touches the disk after
 * loading.
 */
#include "common/inifile.h"
#include "common/vsstring.h"

#include <array>
#include <charconv>
#include <list>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "common/atomicfile.h"
#include "common/cp1250.h"
#include "common/errors.h"
#include "common/lineends.h"

namespace kv {

namespace {

using Lines = std::list<std::string>;

// Lower case of every letter of code page 1250, byte for byte.
constexpr std::array<unsigned char, 256> MakeFoldTable() {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = static_cast<unsigned char>(c + 32);
  // In this block a small letter stands 32 places after its capital. 0xD7 is the multiplication
  // sign, and folding it would make it equal to the division sign at 0xF7.
  for (int c = 0xC0; c <= 0xDE; ++c)
    if (c != 0xD7) t[c] = static_cast<unsigned char>(c + 32);
  // These capitals lie outside that block and their small letters follow at uneven distances (16,
  // 20 or 2 places), so they are listed as pairs.
  const int pairs[][2] = {{0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F},
                          {0xA3, 0xB3}, {0xA5, 0xB9}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xBC, 0xBE}};
  for (const auto& p : pairs) t[p[0]] = static_cast<unsigned char>(p[1]);
  return t;
}
constexpr auto kFold = MakeFoldTable();

std::string Fold(std::string_view bytes) {
  std::string out(bytes);
  // The cast to unsigned char matters: where char is signed, a letter above 0x7F would give a
  // negative index.
  for (char& c : out) c = static_cast<char>(kFold[static_cast<unsigned char>(c)]);
  return out;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text, so it must not outlive it. Only spaces and tabs are
// removed.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Names and values as they go to disk: code page 1250, and never a line break that would split
// the entry and turn the rest of a value into lines of their own.
std::string ToDisk(std::string_view utf8) {
  std::string bytes = Utf8ToCp1250(utf8);
  for (char& c : bytes)
    if (c == '\r' || c == '\n') c = ' ';
  return bytes;
}

// A header without "]" is accepted and text after the first "]" is ignored: "[ Main ] x" and
// "[Main" both give the name "Main". The name is a view into raw.
bool IsHeader(std::string_view raw, std::string_view& name) {
  std::string_view s = Trim(raw);
  if (s.empty() || s.front() != '[') return false;
  s.remove_prefix(1);
  if (size_t close = s.find(']'); close != std::string_view::npos) s = s.substr(0, close);
  name = Trim(s);
  return true;
}

// "key=value": false for comments, lines without "=" and empty keys.
bool SplitKeyLine(std::string_view raw, std::string_view& key, std::string_view& value) {
  std::string_view s = Trim(raw);
  if (s.empty() || s.front() == ';' || s.front() == '#') return false;
  // The first "=" splits the line, so "a=b=c" has the key "a" and the value "b=c". Impl::Write
  // cuts at the same place when it replaces a value.
  size_t eq = raw.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(raw.substr(0, eq));
  value = Trim(raw.substr(eq + 1));
  return !key.empty();
}

// Leaves out untouched on failure, and a value outside the range is refused rather than clipped.
bool ParseInt32(std::string_view s, int32_t& out) {
  bool negative;
  uint64_t v;
  int base;
  if (!ParseIntegerText(Trim(s), negative, v, base)) return false;
  if (base == 16) {
    // Hexadecimal texts cover the 32 bits, as colours are sometimes written.
    if (v > 0xFFFFFFFFull) return false;
    uint32_t u = uint32_t(v);
    // The subtraction is done unsigned, where it wraps without overflow. A hexadecimal FFFFFFFF
    // without a sign becomes -1.
    out = negative ? int32_t(0u - u) : int32_t(u);
    return true;
  }
  // The negative side reaches one further: 2147483648 is accepted only with a minus. Negating in
  // 64 bits keeps that case from overflowing.
  if (v > (negative ? 2147483648ull : 2147483647ull)) return false;
  out = negative ? int32_t(-int64_t(v)) : int32_t(v);
  return true;
}

bool ParseDouble(std::string_view s, double& out) {
  s = Trim(s);
  // from_chars takes no leading plus sign, so it is removed first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be used up: "1,5" stops at the comma and is refused instead of being read
  // as 1. from_chars ignores the locale, so the separator is the point everywhere.
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  out = v;
  return true;
}

}  // namespace

struct TIniFile::Impl {
  struct Section {
    bool hasHeader = false;
    std::string header;  // the header line as it stands
    std::string name;    // cp1250, trimmed
    Lines lines;         // the lines after the header, up to the next one
    std::unordered_map<std::string, Lines::iterator> keys;  // folded key -> its first line
    bool duplicateKeys = false;

    // emplace keeps the entry already there, so the first line of a repeated key is the one found.
    // The flag tells DeleteKey whether another line may be waiting behind the one it removes.
    void IndexKeys() {
      keys.clear();
      duplicateKeys = false;
      for (auto it = lines.begin(); it != lines.end(); ++it) {
        std::string_view k, v;
        if (!SplitKeyLine(*it, k, v)) continue;
        if (!keys.emplace(Fold(k), it).second) duplicateKeys = true;
      }
    }
  };
  using Sections = std::list<Section>;

  std::filesystem::path file;
  Sections sections;  // the first one holds the lines before any header
  std::unordered_map<std::string, Sections::iterator> index;  // folded name -> first section
  bool modified = false;
  bool unreadable = false;

  // When a section name occurs twice, only the first is indexed: lookups do not see the keys of
  // the second, though its lines are still saved.
  void IndexSections() {
    index.clear();
    for (auto it = sections.begin(); it != sections.end(); ++it)
      if (it->hasHeader) index.emplace(Fold(it->name), it);
  }

  void Parse(std::string_view text) {
    sections.clear();
    // This section without a header must exist before the first line arrives, because lines are
    // appended to sections.back(). Its lines are written back, but no name leads to them.
    sections.emplace_back();
    // LF, CR LF and a lone CR each end a line, as in every other file the suite reads.
    ForEachLine(text, [&](std::string_view line) {
      std::string_view name;
      if (IsHeader(line, name)) {
        Section s;
        s.hasHeader = true;
        s.header = line;
        s.name = name;
        sections.push_back(std::move(s));
      } else {
        sections.back().lines.emplace_back(line);
      }
      return true;
    });
    // Indexing waits until every line is in place, as the maps hold iterators to the lines and
    // sections.
    for (auto& s : sections) s.IndexKeys();
    IndexSections();
  }

  Section* Find(std::string_view section) {
    // The name takes the same path as the names read from the file (code page, trimming, folding);
    // a step left out here would make existing sections look absent.
    auto it = index.find(Fold(Trim(ToDisk(section))));
    return it == index.end() ? nullptr : &*it->second;
  }
  const Section* Find(std::string_view section) const { return const_cast<Impl*>(this)->Find(section); }

  // The raw value of a key, or nullptr when absent.
  bool Value(std::string_view section, std::string_view key, std::string_view& value) const {
    const Section* s = Find(section);
    if (!s) return false;
    auto it = s->keys.find(Fold(Trim(ToDisk(key))));
    if (it == s->keys.end()) return false;
    std::string_view k;
    // The index holds only the line, so it is split again for the value. The view points into that
    // line and is good only until the line is changed or deleted.
    return SplitKeyLine(*it->second, k, value);
  }

  // A new section goes to the end of the file, under a header built from the trimmed name. The
  // caller goes on to add a key, which sets modified; this method does not.
  Section& FindOrAdd(std::string_view section) {
    if (Section* s = Find(section)) return *s;
    Section s;
    s.hasHeader = true;
    s.name = Trim(ToDisk(section));
    s.header = "[" + s.name + "]";
    sections.push_back(std::move(s));
    auto it = std::prev(sections.end());
    index.emplace(Fold(it->name), it);
    return *it;
  }

  void Write(std::string_view section, std::string_view key, std::string_view diskValue) {
    const std::string diskKey(Trim(ToDisk(key)));
    // Tested before FindOrAdd, so a refused key does not leave an empty section behind.
    if (diskKey.empty()) return;  // a line "=value" could never be read back
    Section& s = FindOrAdd(section);
    const std::string folded = Fold(diskKey);
    if (auto it = s.keys.find(folded); it != s.keys.end()) {
      std::string& line = *it->second;
      // Everything up to and including the "=" is kept, with the key's spelling and indentation;
      // blanks after it go. Writing 5 over "Key = 5" gives "Key =5", which differs and so counts
      // as a change.
      std::string updated = line.substr(0, line.find('=') + 1);
      updated += diskValue;
      if (updated != line) {
        line = std::move(updated);
        modified = true;
      }
      return;
    }
    // A new key goes after the last line of its section that is not blank.
    auto at = s.lines.end();
    while (at != s.lines.begin() && Trim(*std::prev(at)).empty()) --at;
    auto line = s.lines.insert(at, diskKey + "=" + std::string(diskValue));
    s.keys.emplace(folded, line);
    modified = true;
  }
};

TIniFile::TIniFile(std::filesystem::path file) : d_(std::make_unique<Impl>()) {
  d_->file = std::move(file);
  std::error_code ec;
  std::string text;
  if (std::filesystem::exists(d_->file, ec)) {
    try {
      text = ReadFileBytes(d_->file);
    } catch (const FileError&) {
      // Read as empty, but never let a later save replace content we could not see.
      d_->unreadable = true;
    }
  }
  d_->Parse(text);
}

// Defined here because unique_ptr needs the complete Impl to delete it. Changes not yet passed to
// UpdateFile are dropped.
TIniFile::~TIniFile() = default;

const std::filesystem::path& TIniFile::FileName() const { return d_->file; }

// The default is for an absent key only: "key=" gives an empty string.
std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
  std::string_view v;
  if (!d_->Value(section, key, v)) return std::string(def);
  return Cp1250ToUtf8(v);
}

int32_t TIniFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) const {
  std::string_view v;
  int32_t out = 0;
  if (d_->Value(section, key, v) && ParseInt32(v, out)) return out;
  return def;
}

// Goes through the integer reader, so a word such as "true" is not a number and gives the default.
bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double TIniFile::ReadFloat(std::string_view section, std::string_view key, double def) const {
  std::string_view v;
  double out = 0;
  if (d_->Value(section, key, v) && ParseDouble(v, out)) return out;
  return def;
}

// A key with an empty value is a valid stream of no bytes and gives true.
bool TIniFile::ReadBinaryStream(std::string_view section, std::string_view key, std::string& bytes) const {
  std::string_view v;
  return d_->Value(section, key, v) && HexToBytes(v, bytes);
}

std::vector<std::string> TIniFile::ReadStreamLines(std::string_view section, std::string_view key) const {
  std::string bytes;
  if (!ReadBinaryStream(section, key, bytes)) return {};
  return Cp1250Lines(bytes);
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  d_->Write(section, key, ToDisk(value));
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
  d_->Write(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  d_->Write(section, key, value ? "1" : "0");
}

void TIniFile::WriteFloat(std::string_view section, std::string_view key, double value) {
  // The shortest text that reads back to the same double, always with "." as the separator.
  char buf[64];
  // The shortest form of any double fits well within 64 characters, so ec needs no test.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  d_->Write(section, key, std::string_view(buf, size_t(end - buf)));
}

void TIniFile::WriteBinaryStream(std::string_view section, std::string_view key, std::string_view bytes) {
  d_->Write(section, key, BytesToHex(bytes));
}

void TIniFile::WriteStreamLines(std::string_view section, std::string_view key,
                                const std::vector<std::string>& lines) {
  // Hex keeps the line breaks out of the ini text, where they would split the entry. Each line
  // gets its CR LF, the last one too: the single line "A" is stored as 410D0A.
  std::string bytes;
  for (const auto& line : lines) {
    bytes += Utf8ToCp1250(line);
    bytes += "\r\n";
  }
  WriteBinaryStream(section, key, bytes);
}

bool TIniFile::SectionExists(std::string_view section) const { return d_->Find(section) != nullptr; }

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
  std::string_view v;
  return d_->Value(section, key, v);
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> out;
  // A name that occurs again, in whatever case, is listed once, in the spelling and at the place
  // of its first header.
  std::unordered_set<std::string> seen;
  for (const auto& s : d_->sections)
    if (s.hasHeader && seen.insert(Fold(s.name)).second) out.push_back(Cp1250ToUtf8(s.name));
  return out;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> out;
  const Impl::Section* s = d_->Find(section);
  if (!s) return out;
  for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
    std::string_view k, v;
    if (!SplitKeyLine(*it, k, v)) continue;
    // Only the first line of a repeated key is the one that reads and writes see.
    if (s->keys.at(Fold(k)) == it) out.push_back(Cp1250ToUtf8(k));
  }
  return out;
}

std::vector<std::string> TIniFile::ReadSectionValues(std::string_view section) const {
  std::vector<std::string> out;
  const Impl::Section* s = d_->Find(section);
  if (!s) return out;
  for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
    std::string_view k, v;
    if (!SplitKeyLine(*it, k, v)) continue;
    // The blanks around "=" are not kept: a line "Key = 5" is returned as "Key=5".
    if (s->keys.at(Fold(k)) == it) out.push_back(Cp1250ToUtf8(k) + "=" + Cp1250ToUtf8(v));
  }
  return out;
}

// Removes every section of that name, not just the indexed one; otherwise the next of the same
// name would come into view with its old keys.
void TIniFile::EraseSection(std::string_view section) {
  const std::string folded = Fold(Trim(ToDisk(section)));
  bool erased = false;
  for (auto it = d_->sections.begin(); it != d_->sections.end();) {
    if (it->hasHeader && Fold(it->name) == folded) {
      it = d_->sections.erase(it);
      erased = true;
    } else {
      ++it;
    }
  }
  if (erased) {
    d_->IndexSections();
    d_->modified = true;
  }
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
  Impl::Section* s = d_->Find(section);
  if (!s) return;
  auto it = s->keys.find(Fold(Trim(ToDisk(key))));
  if (it == s->keys.end()) return;
  // The line goes first, while the map entry that leads to it still exists.
  s->lines.erase(it->second);
  s->keys.erase(it);
  // A repeated key line further down now becomes the visible one.
  if (s->duplicateKeys) s->IndexKeys();
  d_->modified = true;
}

bool TIniFile::Modified() const { return d_->modified; }

void TIniFile::UpdateFile() {
  // Without a change the file is not rewritten, so its line ends stay as they were; a rewrite ends
  // every line with CR LF, the last one too.
  if (!d_->modified) return;
  if (d_->unreadable)
    throw FileError("A fájl nem olvasható, ezért nem írható felül: " + d_->file.string());
  std::string text;
  for (const auto& s : d_->sections) {
    if (s.hasHeader) {
      text += s.header;
      text += "\r\n";
    }
    for (const auto& line : s.lines) {
      text += line;
      text += "\r\n";
    }
  }
  WriteFileAtomic(d_->file, text);
  // Reached only when the write did not throw, so after a failure the changes still count as
  // unsaved and the call can be repeated.
  d_->modified = false;
}

namespace {
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
}

std::string EncodeIniPath(std::string_view path) {
  const std::string cp = Utf8ToCp1250(path);
  size_t end = path.size();  // the trailing blanks begin here
  while (end > 0 && IsBlank(path[end - 1])) --end;
  // The plain form is used only if the path would survive a read: Trim would cut blanks at its
  // ends, a leading mark would be taken for the other form, and a letter missing from the code
  // page would fail the round trip. The 'x' stands in for the first character of an empty path,
  // which is therefore plain.
  bool plain = end == path.size() && !IsBlank(path.empty() ? 'x' : path.front()) &&
               cp.compare(0, kUtf8Mark.size(), kUtf8Mark) != 0 && Cp1250ToUtf8(cp) == path;
  for (size_t i = 0; plain && i < path.size(); ++i)
    if (static_cast<unsigned char>(path[i]) < 0x20) plain = false;
  if (plain) return cp;
  static const char kHex[] = "0123456789ABCDEF";
  std::string out(kUtf8Mark);
  for (size_t i = 0; i < path.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(path[i]);
    // "%" is escaped because the decoder gives it a meaning, and trailing blanks because reading
    // trims them: "100% " becomes the mark and "100%25%20". A leading blank needs no escape, as it
    // stands behind the mark.
    if (b < 0x20 || b == '%' || i >= end) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += char(b);
    }
  }
  return out;
}

std::string DecodeIniPath(std::string_view disk) {
  if (disk.compare(0, kUtf8Mark.size(), kUtf8Mark) != 0) return Cp1250ToUtf8(disk);
  disk.remove_prefix(kUtf8Mark.size());
  std::string out;
  for (size_t i = 0; i < disk.size(); ++i) {
    std::string byte;
    // Needs two hex digits after the "%", so "%2" at the end of the text is kept as it is.
    // "100%25%20" gives back "100% " with its blank.
    if (disk[i] == '%' && i + 2 < disk.size() && HexToBytes(disk.substr(i + 1, 2), byte)) {
      out += byte;
      i += 2;
    } else {
      out += disk[i];  // a lone "%" stays as it stands
    }
  }
  return out;
}

// The default is returned as given, without decoding.
std::string TIniFile::ReadPath(std::string_view section, std::string_view key, std::string_view def) const {
  std::string_view v;
  if (!d_->Value(section, key, v)) return std::string(def);
  return DecodeIniPath(v);
}

void TIniFile::WritePath(std::string_view section, std::string_view key, std::string_view path) {
  // The encoded bytes go straight to Write: ToDisk would convert them to the code page a second
  // time and spoil the marked form.
  d_->Write(section, key, EncodeIniPath(path));
}

std::string BytesToHex(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Taken as unsigned char so that the shift gives 0 to 15 for bytes above 0x7F as well.
  for (unsigned char b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

bool HexToBytes(std::string_view hex, std::string& bytes) {
  if (hex.size() % 2) return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += char(hi * 16 + lo);
  }
  // Assigned only after the last pair has been read, so a bad digit anywhere leaves the caller's
  // bytes as they were.
  bytes = std::move(out);
  return true;
}

}  // namespace kv
