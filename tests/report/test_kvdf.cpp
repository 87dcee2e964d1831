/*
 * Checks the report document format, from the raw bytes of its info block up to whole saved files.
 * The first test pins every field of that block to its offset, since the other tests rely on its
 * 656 bytes lying between the magic and the pages. The round trip saves a laid-out list, inspects
 * the unpacked stream and loads it back. The refusal test feeds foreign, shortened and altered
 * bytes to the decoder and expects the matching status with no pages delivered.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstring>

#include "common/atomicfile.h"
#include "common/binio.h"
#include "common/datetime.h"
#include "common/zstream.h"
#include "helpers.h"
#include "report/kvdf.h"
#include "report/rptlist.h"

using namespace kv;
using kvtest::Q;

namespace {

std::string Raw(const std::string& s, size_t at, size_t n) { return s.substr(at, n); }

TKvdfInfo SampleInfo() {
  TKvdfInfo info;
  info.UserName = "Kovács Árpád";
  info.Company = "Földmérő Kft.";
  info.Munkater = "Szőlőhegy";
  info.Munkaszam = "2026/117";
  info.Created = EncodeDate(2026, 12, 15) + EncodeTime(10, 30, 0);
  return info;
}

// 130 lines fill three pages and the logo adds a picture, so a round trip covers page breaks and
// embedded images as well as text.
RptDocument SampleDoc() {
  ListReportSpec s;
  s.lines = kvtest::PointLines(130);
  s.title = QStringLiteral("Részletmérés számítási jegyzőkönyv");
  s.subtitle = QStringLiteral("Ős-völgy");
  s.workspaceName = QStringLiteral("Szőlőhegy");
  QImage logo(64, 32, QImage::Format_RGB32);
  logo.fill(Qt::darkGreen);
  s.logo = logo;
  return LayoutTextList(s);
}

// Each size is asserted before its loop because the loops index both documents with the same
// counter. A failed ASSERT leaves only this helper; the calling test goes on.
void ExpectSamePages(const RptDocument& a, const RptDocument& b) {
  EXPECT_EQ(a.title, b.title);
  ASSERT_EQ(a.pages.size(), b.pages.size());
  for (size_t i = 0; i < a.pages.size(); ++i) {
    const RptPage &p = a.pages[i], &q = b.pages[i];
    ASSERT_EQ(p.texts.size(), q.texts.size());
    for (size_t k = 0; k < p.texts.size(); ++k) {
      EXPECT_EQ(p.texts[k].text, q.texts[k].text);
      EXPECT_EQ(p.texts[k].box, q.texts[k].box);
      EXPECT_EQ(p.texts[k].face, q.texts[k].face);
      EXPECT_EQ(p.texts[k].sizePt, q.texts[k].sizePt);
      EXPECT_EQ(p.texts[k].bold, q.texts[k].bold);
      EXPECT_EQ(p.texts[k].align, q.texts[k].align);
    }
    ASSERT_EQ(p.lines.size(), q.lines.size());
    for (size_t k = 0; k < p.lines.size(); ++k) {
      EXPECT_EQ(p.lines[k].from, q.lines[k].from);
      EXPECT_EQ(p.lines[k].to, q.lines[k].to);
    }
    ASSERT_EQ(p.pictures.size(), q.pictures.size());
    for (size_t k = 0; k < p.pictures.size(); ++k) {
      EXPECT_EQ(p.pictures[k].png, q.pictures[k].png);
      EXPECT_EQ(p.pictures[k].image.size(), q.pictures[k].image.size());
    }
  }
}

TEST(KvdfInfo, FieldsLieAtTheirOffsets) {
  TKvdfInfo info = SampleInfo();
  info.Munkater = std::string(150, 'a') + std::string(50, 'b');  // 200 characters: cut to 160
  // The text fields take 161 bytes each: one length byte and 160 bytes of text. They start at 0,
  // 161, 323 and 484; the third lies one byte after 2 × 161 = 322 because a single byte of value 1
  // comes first. Three zero bytes from 645 bring the date to 648, and 648 + 8 = 656.
  const std::string b = EncodeKvdfInfo(info);
  ASSERT_EQ(b.size(), 656u);
  EXPECT_EQ(uint8_t(b[0]), 12u);
  // The literals are split because a hex escape swallows every hex digit after it, so the
  // following c or d would join the number. The length byte counts the 12 code page bytes, not the
  // 15 bytes of the UTF-8 text.
  EXPECT_EQ(Raw(b, 1, 12), "Kov\xe1" "cs \xc1rp\xe1" "d");  // code page 1250
  EXPECT_EQ(b[13], '\0');
  EXPECT_EQ(uint8_t(b[161]), 13u);
  EXPECT_EQ(Raw(b, 162, 13), "F\xf6ldm\xe9r\xf5 Kft.");
  EXPECT_EQ(uint8_t(b[322]), 1u);
  EXPECT_EQ(uint8_t(b[323]), 160u);
  EXPECT_EQ(Raw(b, 324, 160), std::string(150, 'a') + std::string(10, 'b'));
  EXPECT_EQ(uint8_t(b[484]), 8u);
  EXPECT_EQ(Raw(b, 485, 8), "2026/117");
  EXPECT_EQ(Raw(b, 645, 3), std::string(3, '\0'));
  double created;
  std::memcpy(&created, b.data() + 648, 8);
  EXPECT_EQ(created, info.Created);

  const TKvdfInfo back = DecodeKvdfInfo(b);
  EXPECT_EQ(back.UserName, "Kovács Árpád");
  EXPECT_EQ(back.Company, "Földmérő Kft.");
  EXPECT_EQ(back.Munkater.size(), 160u);
  EXPECT_EQ(back.Munkaszam, "2026/117");
  EXPECT_EQ(back.Created, info.Created);
}

TEST(KvdfFile, SavedDocumentLoadsBackWithTheSamePagesAndInfo) {
  const auto dir = kvtest::FreshDir("roundtrip");
  const QString file = Q((dir / "jegyzőkönyv.kvdf").string());
  const RptDocument doc = SampleDoc();
  ASSERT_EQ(doc.pages.size(), 3u);
  SaveKvdf(file, SampleInfo(), doc);

  // One zlib stream at the best level over magic, info and pages.
  const std::string bytes = ReadFileBytes((dir / "jegyzőkönyv.kvdf"));
  EXPECT_EQ(uint8_t(bytes[0]), 0x78);
  EXPECT_EQ(uint8_t(bytes[1]), 0xDA);
  const std::string content = ZDecompress(bytes);
  EXPECT_EQ(content.substr(0, 4), "QDF3");
  EXPECT_EQ(content.substr(4, 656), EncodeKvdfInfo(SampleInfo()));

  const KvdfLoad r = LoadKvdf(file);
  ASSERT_EQ(r.status, KvdfLoad::Ok) << kvtest::S(r.detail);
  EXPECT_EQ(r.info.UserName, "Kovács Árpád");
  EXPECT_EQ(r.info.Munkater, "Szőlőhegy");
  EXPECT_EQ(r.info.Created, SampleInfo().Created);
  ExpectSamePages(doc, r.doc);
  EXPECT_FALSE(r.doc.pages[0].pictures.empty());
}

// A document file made of magic, info and the given inner bytes.
std::string Document(const std::string& inner, const char* magic = "QDF3") {
  // Exactly four bytes are taken from magic, so it must point to at least four. The inner bytes
  // then start at offset 4 + 656 = 660.
  return ZCompress(std::string(magic, 4) + EncodeKvdfInfo(SampleInfo()) + inner, 9);
}

TEST(KvdfFile, ForeignAndDamagedFilesAreRefusedWithTheirReason) {
  const std::string ours = SaveRptPages(SampleDoc());
  std::string bigCount = ours;  // page count (after signature, version, title, size, margins) made huge
  {
    BinReader r(ours);
    r.Skip(8 + 4);
    const uint32_t titleLen = r.UInt32();
    // The title length is read from offset 12, which puts the page count at 64 + titleLen. With
    // the low byte stored first, the count of 3 becomes 16777215.
    const size_t at = 8 + 4 + 4 + titleLen + 16 + 32;
    bigCount[at] = '\xff';
    bigCount[at + 1] = '\xff';
    bigCount[at + 2] = '\xff';
  }
  // A picture whose PNG header claims 60000 x 60000 pixels.
  RptDocument huge;
  huge.pages.resize(1);
  RptPicture pic;
  QImage small(4, 4, QImage::Format_RGB32);
  small.fill(Qt::red);
  ASSERT_TRUE(MakeRptPicture(small, QRectF(0, 0, 10, 10), pic));
  // The width starts at byte 16, after 8 bytes of signature, 4 of chunk length and 4 of chunk
  // type. With the high byte first, 00 00 ea 60 is 234 × 256 + 96 = 60000.
  pic.png[16] = '\0', pic.png[17] = '\0', pic.png[18] = '\xea', pic.png[19] = '\x60';  // IHDR width
  pic.png[20] = '\0', pic.png[21] = '\0', pic.png[22] = '\xea', pic.png[23] = '\x60';  // IHDR height
  huge.pages[0].pictures.push_back(pic);

  std::string truncated = Document(ours);
  // Half of the packed bytes still begin with a valid zlib header, so the decoder must answer
  // Damaged here and not NotZlib.
  truncated.resize(truncated.size() / 2);

  struct Case {
    const char* name;
    std::string file;
    KvdfLoad::Status status;
  } cases[] = {
      {"plain text", "ez nem dokumentum\r\n", KvdfLoad::NotZlib},
      {"empty file", "", KvdfLoad::NotZlib},
      {"another job file", ZCompress(std::string("QKJ3") + std::string(20, '\0'), 9), KvdfLoad::WrongMagic},
      {"pages of another engine", Document(std::string("FRF2") + std::string(400, '\x01')), KvdfLoad::Foreign},
      {"our pages, newer version", Document(ours.substr(0, 8) + std::string("\x09\0\0\0", 4) + ours.substr(12)),
       KvdfLoad::Foreign},
      {"cut in the middle", truncated, KvdfLoad::Damaged},
      {"info block cut short", ZCompress("QDF3" + std::string(100, '\0'), 9), KvdfLoad::Damaged},
      {"page count beyond the data", Document(bigCount), KvdfLoad::Damaged},
      {"pages cut short", Document(ours.substr(0, ours.size() - 7)), KvdfLoad::Damaged},
      {"giant picture", Document(SaveRptPages(huge)), KvdfLoad::Damaged},
  };
  for (const Case& c : cases) {
    const KvdfLoad r = DecodeKvdf(c.file);
    EXPECT_EQ(r.status, c.status) << c.name << ": " << kvtest::S(r.detail);
    EXPECT_TRUE(r.doc.pages.empty()) << c.name;
  }
  EXPECT_EQ(DecodeKvdf(cases[2].file).magic, QStringLiteral("QKJ3"));
  // Unprintable bytes show as question marks in the reported magic. The explicit length of 4 keeps
  // the zero byte in the string.
  EXPECT_EQ(DecodeKvdf(ZCompress(std::string("Q\x01\0K", 4), 9)).magic, QStringLiteral("Q??K"));
}

TEST(KvdfFile, AMissingFileIsUnreadable) {
  EXPECT_EQ(LoadKvdf(QStringLiteral("/nincs/ilyen.kvdf")).status, KvdfLoad::Unreadable);
}

}  // namespace
