// *.kvdf documents: one zlib stream holding "QDF3", the 656-byte info block and our prepared pages.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

#include "report/rptdoc.h"

namespace kv {

// The document info block (656 bytes, little-endian).
struct TKvdfInfo {
  std::string UserName;   // offset 0, string[160]
  std::string Company;    // 161, string[160]
  uint8_t Kind = 1;       // 322
  std::string Munkater;   // 323, string[160]: workspace name
  std::string Munkaszam;  // 484, string[160]: job number
  double Created = 0;     // 648, TDateTime (645..647 reserved, zero)
};

inline constexpr size_t kKvdfInfoSize = 656;
inline constexpr char kKvdfMagic[5] = "QDF3";
// A document is read whole; beyond these it is refused as damaged.
inline constexpr size_t kKvdfMaxFileSize = size_t(256) << 20;
inline constexpr size_t kKvdfMaxContentSize = size_t(1) << 30;

std::string EncodeKvdfInfo(const TKvdfInfo& info);
TKvdfInfo DecodeKvdfInfo(std::string_view block);  // block: exactly kKvdfInfoSize bytes

// The whole file: zlib (best compression) over magic, info and pages.
std::string EncodeKvdf(const TKvdfInfo& info, const RptDocument& doc);
// Written atomically; throws FileError.
void SaveKvdf(const QString& file, const TKvdfInfo& info, const RptDocument& doc);

struct KvdfLoad {
  enum Status {
    Ok,
    Unreadable,  // the file cannot be opened or read
    NotZlib,     // no zlib stream: not a document
    WrongMagic,  // a zlib stream, but not "QDF3" (magic holds the four characters found)
    Damaged,     // a document whose stream or pages are broken
    Foreign,     // pages of another report engine
  };
  Status status = Unreadable;
  QString magic;   // WrongMagic: the first four characters
  QString detail;  // why, for the message
  TKvdfInfo info;
  RptDocument doc;
};

// Reads a document without trusting it: sizes, counts and pictures are bounded, the decompression
// has a size limit, and nothing is written to disk.
KvdfLoad LoadKvdf(const QString& file);
KvdfLoad DecodeKvdf(std::string_view fileBytes);

}  // namespace kv
