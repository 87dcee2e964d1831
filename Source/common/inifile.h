// Windows-style ini files: sections and keys matched without regard to case, code page 1250 on
// disk, CR LF line ends, every other section, key and comment kept as it was. Values have no
// length limit. Changes stay in memory until UpdateFile(), which writes the file atomically.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

class TIniFile {
 public:
  // Loads the file when it exists; a missing file is an empty one.
  explicit TIniFile(std::filesystem::path file);
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::filesystem::path& FileName() const;

  std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;  // non-zero = true
  double ReadFloat(std::string_view section, std::string_view key, double def) const;
  // Stream value: two upper-case hex digits per byte. False (and bytes untouched) when absent or bad.
  bool ReadBinaryStream(std::string_view section, std::string_view key, std::string& bytes) const;
  // A list stored as a stream: the bytes are code page 1250 lines separated by CR LF.
  std::vector<std::string> ReadStreamLines(std::string_view section, std::string_view key) const;

  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);  // 1 / 0
  void WriteFloat(std::string_view section, std::string_view key, double value);  // "." separator
  void WriteBinaryStream(std::string_view section, std::string_view key, std::string_view bytes);
  void WriteStreamLines(std::string_view section, std::string_view key, const std::vector<std::string>& lines);

  // A path (folder or file name) that reads back byte for byte whatever letters it holds. A path
  // that code page 1250 holds is written as every other text, so older files read as before; any
  // other is written as its bytes behind the UTF-8 byte-order mark, with "%", control characters
  // and trailing blanks as %XX (a code page 1250 text never begins with those three bytes: such
  // a path is written in the marked form too).
  std::string ReadPath(std::string_view section, std::string_view key, std::string_view def) const;
  void WritePath(std::string_view section, std::string_view key, std::string_view path);

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(std::string_view section) const;  // keys in file order
  // "key=value" of every key of the section, in file order.
  std::vector<std::string> ReadSectionValues(std::string_view section) const;
  void EraseSection(std::string_view section);
  void DeleteKey(std::string_view section, std::string_view key);

  bool Modified() const;
  // Writes the file when anything changed. Throws FileError when it cannot be written.
  void UpdateFile();

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// The disk forms of ReadPath and WritePath.
std::string EncodeIniPath(std::string_view path);
std::string DecodeIniPath(std::string_view disk);

// Hex form of stream values.
std::string BytesToHex(std::string_view bytes);
bool HexToBytes(std::string_view hex, std::string& bytes);

}  // namespace kv
