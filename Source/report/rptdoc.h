// Prepared report pages: what the preview shows, the printer prints and a document file keeps.
// Geometry is in millimetres from the top left corner of the page; font sizes in points.
// The model needs no window: pages are painted with QPainter on any device (rptpaint.h).
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv {

// Metric-compatible faces, so that a page flows the same on every machine.
enum class RptFace : uint8_t { Sans = 0, Serif = 1, Mono = 2 };
enum class RptAlign : uint8_t { Left = 0, Center = 1, Right = 2 };

struct RptText {
  QRectF box;       // mm; the text starts at the top of the box and is not clipped by it
  QString text;     // one line or several separated by '\n'
  RptFace face = RptFace::Sans;
  double sizePt = 10;
  bool bold = false;
  RptAlign align = RptAlign::Left;
  bool italic = false;
  bool underline = false;
  QRgb color = 0xFF000000;  // opaque black
};

struct RptLine {
  QPointF from, to;  // mm
  double widthMm = 0.25;
  QRgb color = 0xFF000000;
};

enum class RptShapeKind : uint8_t { Rect = 0, Ellipse = 1 };

struct RptShape {
  RptShapeKind kind = RptShapeKind::Rect;
  QRectF box;  // mm; outlined, not filled
  double widthMm = 0.25;
  QRgb color = 0xFF000000;
};

struct RptPicture {
  QRectF box;        // mm; the picture is scaled into it keeping its aspect
  std::string png;   // the picture as PNG bytes (what a document keeps)
  QImage image;      // decoded from png
};

struct RptPage {
  std::vector<RptText> texts;
  std::vector<RptLine> lines;
  std::vector<RptShape> shapes;
  std::vector<RptPicture> pictures;
};

struct RptDocument {
  QString title;            // names the print job
  double widthMm = 210.0;   // A4 portrait
  double heightMm = 297.0;
  // The printable area: nothing of a page prints in these margins (mm); 0 = the whole sheet.
  double marginLeftMm = 0, marginTopMm = 0, marginRightMm = 0, marginBottomMm = 0;
  std::vector<RptPage> pages;
};

// The stored pages are not in our own page format (another report engine wrote them).
class RptForeignStream : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Limits of what a reader accepts; a document arrives from outside (mail) and is never trusted.
inline constexpr uint32_t kRptMaxPages = 200000;
inline constexpr uint32_t kRptMaxItemsPerPage = 100000;
inline constexpr uint32_t kRptMaxTextBytes = 1u << 20;
inline constexpr uint32_t kRptMaxPictureBytes = 16u << 20;
inline constexpr int kRptMaxPictureSide = 10000;

// Our prepared-page stream: signature, version, then the pages field by field. Version 2 adds
// the italic, underline and colour of a text and the outlined shapes; version 3 the page margins
// and the colour of lines and shapes; the older ones still read.
std::string SaveRptPages(const RptDocument& doc);
// Throws RptForeignStream when the stream is not ours (or of a newer version), FormatError when it
// is ours but damaged (a count, size or picture that does not fit what is left).
RptDocument LoadRptPages(std::string_view data);

// A picture ready for a page: decoded once, kept as PNG; an image too large is scaled down to
// maxSide pixels on its longer side. False when the bytes are no picture or too large to decode.
bool MakeRptPicture(const QImage& image, const QRectF& box, RptPicture& out, int maxSide = 800);

// Decodes PNG bytes after checking the stated dimensions against kRptMaxPictureSide, so that a
// crafted header cannot make us allocate a giant image. False when they are no such picture.
bool DecodeRptPicture(const std::string& png, QImage& out);

// Every text run of the page in reading order, one line each (search, tests).
QStringList RptPageLines(const RptPage& page);

}  // namespace kv
