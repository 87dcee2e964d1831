/*
 * Writes prepared pages to a binary stream and reads them back, and converts pictures between
 * images and PNG bytes. The stream is a signature, a version, the document's title and measures,
 * then per page an item count and items that each start with a kind byte. SaveRptPages writes only
 * the newest version, while LoadRptPages also reads the older ones and fills their absent fields
 * with the defaults of the structs. The two functions must change together, because fields carry
 * no names or lengths.
 */
#include "report/rptdoc.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QStringList>

#include <cmath>

#include "common/binio.h"
#include "common/errors.h"

namespace kv {

namespace {

constexpr char kSignature[8] = {'K', 'V', 'R', 'P', 'A', 'G', 'E', 'S'};
// A new field needs a higher number here and a version test in LoadRptPages, or older streams
// would be read out of step.
constexpr int32_t kVersion = 3;

// These values are stored in documents, so an existing one must not be renumbered.
enum ItemKind : uint8_t { kText = 1, kLine = 2, kPicture = 3, kShape = 4 };

void PutText(BinWriter& w, const QString& s) {
  const QByteArray u = s.toUtf8();
  // The length counts UTF-8 bytes, not characters: "ű" counts as 2.
  w.UInt32(uint32_t(u.size()));
  w.Bytes(std::string_view(u.constData(), size_t(u.size())));
}

QString GetText(BinReader& r) {
  const uint32_t n = r.UInt32();
  // Checked before the bytes are fetched, so a damaged length is refused before it can ask for a
  // huge buffer.
  if (n > kRptMaxTextBytes) r.Fail("túl hosszú szöveg");
  const std::string b = r.Bytes(n);
  return QString::fromUtf8(b.data(), qsizetype(b.size()));
}

void PutRect(BinWriter& w, const QRectF& r) {
  w.Double(r.x());
  w.Double(r.y());
  w.Double(r.width());
  w.Double(r.height());
}

// Positions far off any paper are damage, not layout.
double GetMm(BinReader& r) {
  const double v = r.Double();
  // The finite test is needed by itself: a NaN compares false with 10000 and would pass the second
  // condition.
  if (!std::isfinite(v) || std::fabs(v) > 10000.0) r.Fail("hibás méret");
  return v;
}

QRectF GetRect(BinReader& r) {
  // Separate declarators are evaluated from left to right. Passed directly as constructor
  // arguments, the four reads could run in any order and mix up the coordinates.
  const double x = GetMm(r), y = GetMm(r), w = GetMm(r), h = GetMm(r);
  return QRectF(x, y, w, h);
}

}  // namespace

bool DecodeRptPicture(const std::string& png, QImage& out) {
  QByteArray bytes(png.data(), qsizetype(png.size()));
  QBuffer buf(&bytes);
  buf.open(QIODevice::ReadOnly);
  QImageReader reader(&buf, "png");
  // The size comes from the picture's header, before any pixels are decoded. A picture that states
  // no valid size is refused as well.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > kRptMaxPictureSide || size.height() > kRptMaxPictureSide) return false;
  return reader.read(&out);
}

std::string SaveRptPages(const RptDocument& doc) {
  BinWriter w;
  w.Bytes(std::string_view(kSignature, sizeof kSignature));
  w.Int32(kVersion);
  PutText(w, doc.title);
  w.Double(doc.widthMm);
  w.Double(doc.heightMm);
  w.Double(doc.marginLeftMm);
  w.Double(doc.marginTopMm);
  w.Double(doc.marginRightMm);
  w.Double(doc.marginBottomMm);
  w.UInt32(uint32_t(doc.pages.size()));
  for (const RptPage& p : doc.pages) {
    // The count must equal the number of items the four loops below write. Items are grouped by
    // kind, texts first and pictures last.
    w.UInt32(uint32_t(p.texts.size() + p.lines.size() + p.shapes.size() + p.pictures.size()));
    for (const RptText& t : p.texts) {
      w.Byte(kText);
      PutRect(w, t.box);
      w.Byte(uint8_t(t.face));
      w.Double(t.sizePt);
      w.Byte(t.bold ? 1 : 0);
      w.Byte(uint8_t(t.align));
      PutText(w, t.text);
      // Style and colour stand after the text because version 2 added them: a version 1 text
      // record is the same up to this point. Bit 1 is italic and bit 2 underline, so both together
      // give 3, the highest value the reader accepts.
      w.Byte(uint8_t((t.italic ? 1 : 0) | (t.underline ? 2 : 0)));
      w.UInt32(uint32_t(t.color));
    }
    for (const RptLine& l : p.lines) {
      w.Byte(kLine);
      w.Double(l.from.x());
      w.Double(l.from.y());
      w.Double(l.to.x());
      w.Double(l.to.y());
      w.Double(l.widthMm);
      w.UInt32(uint32_t(l.color));
    }
    for (const RptShape& sh : p.shapes) {
      w.Byte(kShape);
      w.Byte(uint8_t(sh.kind));
      PutRect(w, sh.box);
      w.Double(sh.widthMm);
      w.UInt32(uint32_t(sh.color));
    }
    for (const RptPicture& pic : p.pictures) {
      w.Byte(kPicture);
      PutRect(w, pic.box);
      // Only the PNG bytes are stored; pic.image is decoded again on loading.
      w.UInt32(uint32_t(pic.png.size()));
      w.Bytes(pic.png);
    }
  }
  return w.Take();
}

RptDocument LoadRptPages(std::string_view data) {
  // At least 12 bytes are needed, 8 for the signature and 4 for the version read below.
  if (data.size() < sizeof kSignature + 4 || data.substr(0, sizeof kSignature) != std::string_view(kSignature, sizeof kSignature))
    throw RptForeignStream("Az oldalak nem ennek a programnak a formátumában vannak.");
  BinReader r(data, "nyomtatvány");
  r.Skip(sizeof kSignature);
  const int32_t version = r.Int32();
  if (version < 1 || version > kVersion)
    throw RptForeignStream("Az oldalak egy újabb programváltozat formátumában vannak.");
  RptDocument doc;
  doc.title = GetText(r);
  doc.widthMm = GetMm(r);
  doc.heightMm = GetMm(r);
  if (doc.widthMm <= 0 || doc.heightMm <= 0) r.Fail("hibás lapméret");
  // Versions 1 and 2 hold no margins and keep 0, the whole sheet. Stored margins must leave some
  // area to print on: 100 + 110 on a 210 mm wide page is refused.
  if (version >= 3) {
    doc.marginLeftMm = GetMm(r);
    doc.marginTopMm = GetMm(r);
    doc.marginRightMm = GetMm(r);
    doc.marginBottomMm = GetMm(r);
    if (doc.marginLeftMm < 0 || doc.marginTopMm < 0 || doc.marginRightMm < 0 || doc.marginBottomMm < 0 ||
        doc.marginLeftMm + doc.marginRightMm >= doc.widthMm || doc.marginTopMm + doc.marginBottomMm >= doc.heightMm)
      r.Fail("hibás margó");
  }
  const uint32_t pages = r.UInt32();
  // Every page takes at least its 4-byte item count.
  if (pages > kRptMaxPages || pages > r.Remaining() / 4) r.Fail("hibás oldalszám");
  // The check above bounds this allocation by the data at hand: 400 remaining bytes allow at most
  // 100 pages. Zero pages are accepted.
  doc.pages.resize(pages);
  for (RptPage& p : doc.pages) {
    const uint32_t items = r.UInt32();
    // An item takes at least its kind byte, so there cannot be more items than bytes left.
    if (items > kRptMaxItemsPerPage || items > r.Remaining()) r.Fail("hibás elemszám");
    for (uint32_t i = 0; i < items; ++i) {
      switch (r.Byte()) {
        case kText: {
          RptText t;
          t.box = GetRect(r);
          const uint8_t face = r.Byte();
          // The range is tested before the cast, so that t.face only holds a declared value; align
          // and the shape kind are handled alike.
          if (face > uint8_t(RptFace::Mono)) r.Fail("hibás betűtípus");
          t.face = RptFace(face);
          t.sizePt = r.Double();
          if (!std::isfinite(t.sizePt) || t.sizePt <= 0 || t.sizePt > 200) r.Fail("hibás betűméret");
          t.bold = r.Byte() != 0;
          const uint8_t align = r.Byte();
          if (align > uint8_t(RptAlign::Right)) r.Fail("hibás igazítás");
          t.align = RptAlign(align);
          t.text = GetText(r);
          if (version >= 2) {
            const uint8_t style = r.Byte();
            if (style > 3) r.Fail("hibás betűstílus");
            t.italic = (style & 1) != 0;
            t.underline = (style & 2) != 0;
            t.color = QRgb(r.UInt32());
          }
          p.texts.push_back(std::move(t));
          break;
        }
        case kLine: {
          RptLine l;
          const double x1 = GetMm(r), y1 = GetMm(r), x2 = GetMm(r), y2 = GetMm(r);
          l.from = QPointF(x1, y1);
          l.to = QPointF(x2, y2);
          l.widthMm = GetMm(r);
          // A version 2 line has no colour in the stream and stays opaque black.
          if (version >= 3) l.color = QRgb(r.UInt32());
          p.lines.push_back(l);
          break;
        }
        case kShape: {
          if (version < 2) r.Fail("ismeretlen elem");
          RptShape sh;
          const uint8_t kind = r.Byte();
          if (kind > uint8_t(RptShapeKind::Ellipse)) r.Fail("hibás alakzat");
          sh.kind = RptShapeKind(kind);
          sh.box = GetRect(r);
          sh.widthMm = GetMm(r);
          if (version >= 3) sh.color = QRgb(r.UInt32());
          p.shapes.push_back(sh);
          break;
        }
        case kPicture: {
          RptPicture pic;
          pic.box = GetRect(r);
          const uint32_t n = r.UInt32();
          if (n > kRptMaxPictureBytes) r.Fail("túl nagy kép");
          pic.png = r.Bytes(n);
          // Decoding during the load fills pic.image and makes a single broken picture reject the
          // whole document.
          if (!DecodeRptPicture(pic.png, pic.image)) r.Fail("hibás kép");
          p.pictures.push_back(std::move(pic));
          break;
        }
        // Items have no length field, so an unknown kind cannot be skipped.
        default:
          r.Fail("ismeretlen elem");
      }
    }
  }
  if (!r.AtEnd()) r.Fail("fölösleges adat a végén");
  return doc;
}

// An image is only ever shrunk: with maxSide 800, 1600 x 1200 becomes 800 x 600, while 300 x 200
// stays. The box on the page does not depend on this. On failure out is left untouched.
bool MakeRptPicture(const QImage& image, const QRectF& box, RptPicture& out, int maxSide) {
  if (image.isNull()) return false;
  QImage img = image;
  if (img.width() > maxSide || img.height() > maxSide)
    img = img.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  if (!img.save(&buf, "PNG")) return false;
  out.box = box;
  out.png.assign(bytes.constData(), size_t(bytes.size()));
  // The scaled image is kept, so that it matches the PNG bytes.
  out.image = img;
  return true;
}

QStringList RptPageLines(const RptPage& page) {
  QStringList out;
  // Runs come in the order they are stored, not sorted by position. Empty lines are kept, and an
  // empty text gives one empty line.
  for (const RptText& t : page.texts) out += t.text.split('\n');
  return out;
}

}  // namespace kv
