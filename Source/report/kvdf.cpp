/*
 * Packs prepared report pages and their document info into one compressed file and reads such a
 * file back. Saving joins the magic, the info block and the page stream, compresses the whole and
 * writes it atomically. Loading undoes this in reverse order, and the first check that fails ends
 * it with a status for the caller's message. No state is kept between calls.
 */
#include "report/kvdf.h"

#include <filesystem>
#include <system_error>

#include "common/atomicfile.h"
#include "common/binio.h"
#include "common/cp1250.h"
#include "common/errors.h"
#include "common/zstream.h"

namespace kv {

namespace {

std::filesystem::path PathOf(const QString& file) {
  const QByteArray u = file.toUtf8();
  return std::filesystem::path(std::string(u.constData(), size_t(u.size())));
}

// Tests only the two header bytes: low four bits 8 (deflate), high four bits at most 7 (window
// size), and both bytes as one big-endian number divisible by 31. For 78 DA that is 30938 = 31 *
// 998. The rest of the stream is left for ZDecompress to judge.
bool LooksLikeZlib(std::string_view d) {
  if (d.size() < 2) return false;
  const auto cmf = static_cast<unsigned char>(d[0]);
  const auto flg = static_cast<unsigned char>(d[1]);
  return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (cmf * 256 + flg) % 31 == 0;
}

QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

}  // namespace

// The order of the calls is the layout, so DecodeKvdfInfo has to read in the same order. Each
// string fills 161 bytes: 4 * 161 + 1 + 3 + 8 = 656, the size DecodeKvdf cuts out.
std::string EncodeKvdfInfo(const TKvdfInfo& info) {
  BinWriter w;
  w.ShortString(info.UserName, 160);
  w.ShortString(info.Company, 160);
  w.Byte(info.Kind);
  w.ShortString(info.Munkater, 160);
  w.ShortString(info.Munkaszam, 160);
  w.Zeros(3);
  w.DateTime(info.Created);
  return w.Take();
}

TKvdfInfo DecodeKvdfInfo(std::string_view block) {
  BinReader r(block, "dokumentum");
  TKvdfInfo info;
  info.UserName = r.ShortString(160);
  info.Company = r.ShortString(160);
  info.Kind = r.Byte();
  info.Munkater = r.ShortString(160);
  info.Munkaszam = r.ShortString(160);
  r.Skip(3);
  info.Created = r.DateTime();
  return info;
}

std::string EncodeKvdf(const TKvdfInfo& info, const RptDocument& doc) {
  std::string content(kKvdfMagic, 4);
  content += EncodeKvdfInfo(info);
  content += SaveRptPages(doc);
  return ZCompress(content, 9);
}

void SaveKvdf(const QString& file, const TKvdfInfo& info, const RptDocument& doc) {
  WriteFileAtomic(PathOf(file), EncodeKvdf(info, doc));
}

KvdfLoad DecodeKvdf(std::string_view bytes) {
  KvdfLoad res;
  if (bytes.size() > kKvdfMaxFileSize) {
    res.status = KvdfLoad::Damaged;
    res.detail = QStringLiteral("túl nagy állomány");
    return res;
  }
  if (!LooksLikeZlib(bytes)) {
    res.status = KvdfLoad::NotZlib;
    return res;
  }
  std::string content;
  try {
    content = ZDecompress(bytes, kKvdfMaxContentSize);
  } catch (const std::exception& e) {
    res.status = KvdfLoad::Damaged;
    res.detail = QString::fromUtf8(e.what());
    return res;
  }
  // Content shorter than four bytes also counts as a wrong magic; res.magic is then shorter too.
  if (content.size() < 4 || content.compare(0, 4, kKvdfMagic) != 0) {
    res.status = KvdfLoad::WrongMagic;
    // The four bytes as characters; control bytes would cut or garble the message.
    std::string magic = content.substr(0, 4);
    for (char& c : magic)
      if (static_cast<unsigned char>(c) < 0x20) c = '?';
    res.magic = Q(Cp1250ToUtf8(magic));
    return res;
  }
  // Exactly 660 bytes pass: the page part is then empty, and LoadRptPages reports it as foreign.
  if (content.size() < 4 + kKvdfInfoSize) {
    res.status = KvdfLoad::Damaged;
    res.detail = QStringLiteral("csonka állomány");
    return res;
  }
  std::string_view rest(content);
  res.info = DecodeKvdfInfo(rest.substr(4, kKvdfInfoSize));
  // RptForeignStream is a std::exception too, so its handler must come first, or foreign pages
  // would be reported as damaged.
  try {
    res.doc = LoadRptPages(rest.substr(4 + kKvdfInfoSize));
  } catch (const RptForeignStream& e) {
    res.status = KvdfLoad::Foreign;
    res.detail = QString::fromUtf8(e.what());
    return res;
  } catch (const std::exception& e) {
    res.status = KvdfLoad::Damaged;
    res.detail = QString::fromUtf8(e.what());
    return res;
  }
  res.status = KvdfLoad::Ok;
  return res;
}

KvdfLoad LoadKvdf(const QString& file) {
  const std::filesystem::path path = PathOf(file);
  std::error_code ec;
  // Asked before reading, so that an oversized file is not loaded into memory. An error here is
  // not reported; the read below decides and supplies the reason.
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kKvdfMaxFileSize) {
    KvdfLoad res;
    res.status = KvdfLoad::Damaged;
    res.detail = QStringLiteral("túl nagy állomány");
    return res;
  }
  std::string bytes;
  try {
    bytes = ReadFileBytes(path);
  } catch (const std::exception& e) {
    KvdfLoad res;
    res.status = KvdfLoad::Unreadable;
    res.detail = QString::fromUtf8(e.what());
    return res;
  }
  return DecodeKvdf(bytes);
}

}  // namespace kv
