/*
 * Draws prepared pages through Qt and exports them to files. PaintRptPage does all the painting:
 * the image, printer and PDF routines each set up a device and a target rectangle for it, and the
 * TIFF export encodes the rendered images. RTF takes another path, since RptToRtf rebuilds
 * paragraphs from the positions of the page objects without painting. Every export completes a
 * file's content in memory before WriteWhole stores it, so an encoding error is thrown before that
 * file is touched.
 */
#include "report/rptpaint.h"

#include <QBuffer>
#include <QFileInfo>
#include <QPdfWriter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

#include "common/atomicfile.h"
#include "common/errors.h"
#include "report/rtftext.h"

namespace kv {

namespace {

// Sans leaves the switch by break, so a value outside the enumeration also gets a family name.
const char* FamilyOf(RptFace face) {
  switch (face) {
    case RptFace::Serif: return "Liberation Serif";
    case RptFace::Mono: return "Liberation Mono";
    case RptFace::Sans: break;
  }
  return "Liberation Sans";
}

Qt::Alignment AlignOf(RptAlign a) {
  switch (a) {
    case RptAlign::Center: return Qt::AlignHCenter;
    case RptAlign::Right: return Qt::AlignRight;
    case RptAlign::Left: break;
  }
  return Qt::AlignLeft;
}

std::string ToStd(const QString& s) {
  const QByteArray u = s.toUtf8();
  return std::string(u.constData(), size_t(u.size()));
}

// The length is passed along explicitly because PDF and TIFF data contain zero bytes.
void WriteWhole(const QString& file, const QByteArray& bytes) {
  WriteFileAtomic(std::filesystem::path(ToStd(file)), std::string_view(bytes.constData(), size_t(bytes.size())));
}

}  // namespace

// A device draws s points as s * dpi / 72 pixels, while the page needs sizePt * 25.4 / 72 *
// pxPerMm pixels; solving for s gives the size set here. At 96 dpi and double scale (7.56 pixels
// per mm) a 9 pt run becomes 18 pt. The lower bound is there because Qt accepts only sizes above
// zero.
QFont RptFont(RptFace face, double sizePt, bool bold, double pxPerMm, double deviceDpi) {
  QFont f(QString::fromLatin1(FamilyOf(face)));
  f.setStyleHint(face == RptFace::Mono    ? QFont::Monospace
                 : face == RptFace::Serif ? QFont::Serif
                                          : QFont::SansSerif);
  // The device turns points into pixels at its own resolution; scale so that the text lands at
  // pxPerMm like the rest of the page.
  f.setPointSizeF(std::max(0.1, sizePt * pxPerMm * 25.4 / (deviceDpi > 0 ? deviceDpi : 72.0)));
  f.setBold(bold);
  // Hinting fits glyphs to the pixel grid, which would make text widths vary with the scale
  // instead of growing evenly with the page.
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

// The scale comes from the width alone, so target should have the proportions of the document.
// Pictures are drawn first, then lines, shapes and texts, so text stays on top. The painter's
// state is restored on return.
void PaintRptPage(QPainter& p, const RptDocument& doc, const RptPage& page, const QRectF& target, bool paper,
                  const QRectF& highlight) {
  const double k = target.width() / doc.widthMm;  // pixels per millimetre
  const double dpi = p.device() ? p.device()->logicalDpiY() : 72.0;
  auto px = [&](const QRectF& mm) {
    return QRectF(target.x() + mm.x() * k, target.y() + mm.y() * k, mm.width() * k, mm.height() * k);
  };
  p.save();
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setRenderHint(QPainter::TextAntialiasing, true);
  p.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (paper) p.fillRect(target, Qt::white);
  // Nothing prints in the margins of the document.
  p.save();
  // The clip lies inside the inner save, so that it ends before the highlight is drawn.
  // Intersecting keeps a clip the caller has already set.
  if (doc.marginLeftMm > 0 || doc.marginTopMm > 0 || doc.marginRightMm > 0 || doc.marginBottomMm > 0)
    p.setClipRect(px(QRectF(doc.marginLeftMm, doc.marginTopMm, doc.widthMm - doc.marginLeftMm - doc.marginRightMm,
                            doc.heightMm - doc.marginTopMm - doc.marginBottomMm)),
                  Qt::IntersectClip);
  for (const RptPicture& pic : page.pictures) {
    if (pic.image.isNull()) continue;
    const QRectF box = px(pic.box);
    // The picture keeps its proportions and is centred: 200 x 100 pixels in a 12 x 12 mm box cover
    // 12 x 6 mm, with 3 mm free above and below.
    QSizeF s = QSizeF(pic.image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF at(box.x() + (box.width() - s.width()) / 2, box.y() + (box.height() - s.height()) / 2, s.width(),
                    s.height());
    p.drawImage(at, pic.image);
  }
  for (const RptLine& l : page.lines) {
    QPen pen(QColor::fromRgba(l.color));
    // At least one pixel, so a thin rule survives small scales: 0.3 mm at 1.89 pixels per mm would
    // be only 0.57 wide.
    pen.setWidthF(std::max(1.0, l.widthMm * k));
    p.setPen(pen);
    p.drawLine(QPointF(target.x() + l.from.x() * k, target.y() + l.from.y() * k),
               QPointF(target.x() + l.to.x() * k, target.y() + l.to.y() * k));
  }
  // Shapes are outlines; a brush left set would fill them and cover what lies below.
  p.setBrush(Qt::NoBrush);
  for (const RptShape& s : page.shapes) {
    QPen pen(QColor::fromRgba(s.color));
    pen.setWidthF(std::max(1.0, s.widthMm * k));
    p.setPen(pen);
    if (s.kind == RptShapeKind::Ellipse)
      p.drawEllipse(px(s.box));
    else
      p.drawRect(px(s.box));
  }
  for (const RptText& t : page.texts) {
    if (t.text.isEmpty()) continue;
    QFont f = RptFont(t.face, t.sizePt, t.bold, k, dpi);
    f.setItalic(t.italic);
    f.setUnderline(t.underline);
    p.setFont(f);
    p.setPen(QColor::fromRgba(t.color));
    // Without TextDontClip a run wider or taller than its box would be cut off at the edge.
    p.drawText(px(t.box), int(AlignOf(t.align) | Qt::AlignTop | Qt::TextDontClip), t.text);
  }
  p.restore();
  if (!highlight.isNull()) {
    QPen pen(QColor(230, 90, 0));
    pen.setWidthF(std::max(1.5, 0.4 * k));
    p.setPen(pen);
    p.setBrush(QColor(255, 200, 0, 70));
    // The frame stands slightly outside the box, and the fill is translucent so that the text
    // found stays readable.
    p.drawRect(px(highlight.adjusted(-0.5, -0.3, 0.5, 0.3)));
  }
  p.restore();
}

// The page index counts from 0, and an index out of range gives a blank white image. A4 at 200 dpi
// measures 1654 x 2339 pixels.
QImage RenderRptPage(const RptDocument& doc, int page, double dpi) {
  const double k = dpi / 25.4;
  QImage img(int(std::lround(doc.widthMm * k)), int(std::lround(doc.heightMm * k)), QImage::Format_RGB32);
  // Must come before the painter is used: PaintRptPage reads the image's logical resolution to
  // size the fonts, and a different value there would scale the text away from the boxes.
  img.setDotsPerMeterX(int(std::lround(k * 1000)));
  img.setDotsPerMeterY(int(std::lround(k * 1000)));
  img.fill(Qt::white);
  if (page >= 0 && size_t(page) < doc.pages.size()) {
    QPainter p(&img);
    PaintRptPage(p, doc, doc.pages[size_t(page)], QRectF(0, 0, img.width(), img.height()));
  }
  return img;
}

namespace {

// Pages from..to on a device that a painter has begun; newPage is the device's page turn.
template <class NewPage>
void PaintRange(QPainter& p, const RptDocument& doc, int from, int to, const QRectF& target, NewPage newPage) {
  for (int i = from; i <= to; ++i) {
    // A device that has just begun already has its first page open, so the turn comes only between
    // pages; one before the first would give an empty sheet. The range is 1-based and must already
    // lie within the document.
    if (i > from) newPage();
    PaintRptPage(p, doc, doc.pages[size_t(i - 1)], target);
  }
}

}  // namespace

// The range is trimmed to the document: 8 to 20 of 10 pages prints 8 to 10. An empty document or
// range returns true, since nothing to print is not a failure to start. Page size and orientation
// are set before begin, which starts the job.
bool PrintRptDocument(const RptDocument& doc, QPrinter& printer, int from, int to) {
  const int n = int(doc.pages.size());
  if (n == 0) return true;
  if (from <= 0) from = 1;
  if (to <= 0 || to > n) to = n;
  if (from > to) return true;
  printer.setDocName(doc.title);
  // Puts the origin at the corner of the sheet instead of the printable area, so positions in
  // millimetres count from the paper's edge.
  printer.setFullPage(true);
  // A4 stays the printer's own A4, not a custom size of the same measure.
  // A landscape document goes on the portrait sheet turned.
  const bool landscape = doc.widthMm > doc.heightMm;
  printer.setPageSize(QPageSize(landscape ? QSizeF(doc.heightMm, doc.widthMm) : QSizeF(doc.widthMm, doc.heightMm),
                                QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch));
  printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  QPainter p;
  if (!p.begin(&printer)) return false;
  const QRectF paper = printer.paperRect(QPrinter::DevicePixel);
  // The height follows the document's proportions, which keeps the scale equal in both directions
  // even if the paper differs slightly.
  const QRectF target(0, 0, paper.width(), paper.width() * doc.heightMm / doc.widthMm);
  PaintRange(p, doc, from, to, target, [&] { printer.newPage(); });
  p.end();
  return true;
}

void WriteRptPdf(const RptDocument& doc, const QString& file) {
  QByteArray bytes;
  {
    // The inner block destroys the writer and the buffer before bytes is handed to WriteWhole.
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buf);
    pdf.setTitle(doc.title);
    pdf.setCreator(QStringLiteral("Kovandor"));
    pdf.setResolution(600);
    const bool landscape = doc.widthMm > doc.heightMm;
    // The size is given upright and the orientation turns it, so a 297 x 210 mm document is passed
    // as 210 x 297 with Landscape. Zero margins put the origin at the sheet's corner, as the
    // target rectangle expects.
    pdf.setPageLayout(QPageLayout(
        QPageSize(landscape ? QSizeF(doc.heightMm, doc.widthMm) : QSizeF(doc.widthMm, doc.heightMm),
                  QPageSize::Millimeter, QString(), QPageSize::FuzzyMatch),
        landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter p;
    if (!p.begin(&pdf)) throw FileError("A PDF állomány nem készíthető el: " + ToStd(file));
    const double k = 600 / 25.4;
    const QRectF target(0, 0, doc.widthMm * k, doc.heightMm * k);
    if (!doc.pages.empty()) PaintRange(p, doc, 1, int(doc.pages.size()), target, [&] { pdf.newPage(); });
    p.end();
  }
  WriteWhole(file, bytes);
}

// A dot counts only behind the last slash, so "a.b/c" with ".rtf" becomes "a.b/c.rtf" and the
// folder name stays whole.
QString ChangeFileExt(const QString& name, const QString& ext) {
  const qsizetype slash = name.lastIndexOf('/');
  const qsizetype dot = name.lastIndexOf('.');
  if (dot > slash) return name.left(dot) + ext;
  return name + ext;
}

QString RptTiffPageName(const QString& chosen, int pageNumber) {
  return ChangeFileExt(chosen, QStringLiteral("_")) + QString::asprintf("%05d", pageNumber) + QStringLiteral(".tif");
}

// Pages are stored in 8-bit grey. Each one is written before the next is rendered, so files
// finished before an exception remain on disk.
QStringList WriteRptTiffPages(const RptDocument& doc, const QString& chosen, double dpi) {
  QStringList written;
  for (int i = 0; i < int(doc.pages.size()); ++i) {
    const QImage img = RenderRptPage(doc, i, dpi).convertToFormat(QImage::Format_Grayscale8);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    const QString name = RptTiffPageName(chosen, i + 1);
    if (!img.save(&buf, "TIFF", 100)) throw FileError("A TIFF kép nem készíthető el: " + ToStd(name));
    WriteWhole(name, bytes);
    written << name;
  }
  return written;
}

namespace {

constexpr double kTwipsPerMm = 1440.0 / 25.4;
// Both the left page margin and the zero point of indents and tab stops, which RTF measures from
// the margin; every x position has it subtracted.
constexpr double kRtfLeftMm = 20.0;

// A twip is 1/1440 inch, so 210 mm gives 11906.
int Twips(double mm) { return int(std::lround(mm * kTwipsPerMm)); }


// One paragraph in the making, measured in mm. It holds either text runs or a picture, and its
// pointers refer into the document, which must stay unchanged meanwhile.
struct RtfRow {
  double top = 0, height = 0;
  std::vector<const RptText*> texts;
  const RptPicture* picture = nullptr;
  bool ruleBelow = false;
};

}  // namespace

// Works page by page: group the runs into rows, add the pictures, sort by top, attach the rules,
// and then write each row as a paragraph whose distance to the previous one is space before it.
std::string RptToRtf(const RptDocument& doc) {
  // The runs select their font by int(face), so the order of this table must match the values of
  // RptFace.
  std::string out =
      "{\\rtf1\\ansi\\ansicpg1250\\deff0"
      "{\\fonttbl{\\f0\\fswiss\\fcharset238 Arial;}{\\f1\\froman\\fcharset238 Times New Roman;}"
      "{\\f2\\fmodern\\fcharset238 Courier New;}}\n";
  out += "\\paperw" + std::to_string(Twips(doc.widthMm)) + "\\paperh" + std::to_string(Twips(doc.heightMm)) +
         "\\margl" + std::to_string(Twips(kRtfLeftMm)) + "\\margr" + std::to_string(Twips(10)) + "\\margt" +
         std::to_string(Twips(8)) + "\\margb" + std::to_string(Twips(8)) + "\n";
  for (size_t pi = 0; pi < doc.pages.size(); ++pi) {
    const RptPage& page = doc.pages[pi];
    // Runs whose tops lie within 1.5 mm form one paragraph; a picture is a row of its own.
    std::vector<RtfRow> rows;
    std::vector<const RptText*> texts;
    for (const RptText& t : page.texts) texts.push_back(&t);
    std::stable_sort(texts.begin(), texts.end(),
                     [](const RptText* a, const RptText* b) { return a->box.y() < b->box.y(); });
    for (const RptText* t : texts) {
      // Compared with the row's first run, not the previous one, so the tolerance does not add up:
      // tops at 10, 11 and 12 mm give one row for the first two and another for the third.
      if (rows.empty() || std::fabs(rows.back().top - t->box.y()) > 1.5) {
        rows.emplace_back();
        rows.back().top = t->box.y();
      }
      rows.back().height = std::max(rows.back().height, t->box.height());
      rows.back().texts.push_back(t);
    }
    for (const RptPicture& pic : page.pictures) {
      RtfRow row;
      row.top = pic.box.y();
      row.height = pic.box.height();
      row.picture = &pic;
      rows.push_back(row);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const RtfRow& a, const RtfRow& b) { return a.top < b.top; });
    // A rule across the band becomes the bottom border of the last row above it.
    for (const RptLine& l : page.lines) {
      // Short strokes, such as the 21 mm lines around the mark, are no rules across the band and
      // are left out.
      if (std::fabs(l.to.x() - l.from.x()) < 100.0) continue;
      RtfRow* above = nullptr;
      // Rows are sorted by top, so the last match is the nearest one above. The list rule at 34.5
      // mm goes under the column header at 30.
      for (RtfRow& r : rows)
        if (r.top < l.from.y()) above = &r;
      if (above) above->ruleBelow = true;
    }
    double y = 8.0;  // top margin
    for (const RtfRow& r : rows) {
      out += "\\pard\\plain";
      // Paragraphs cannot overlap, so a row starting above the end of the previous one gets no
      // space. A list row at 36 mm after a header row ending at 34 gets 2 mm, or 113 twips.
      const int before = Twips(std::max(0.0, r.top - y));
      if (before > 0) out += "\\sb" + std::to_string(before);
      if (r.ruleBelow) out += "\\brdrb\\brdrs\\brdrw10\\brsp20";
      if (r.picture) {
        const RptPicture& pic = *r.picture;
        out += "\\li" + std::to_string(Twips(std::max(0.0, pic.box.x() - kRtfLeftMm)));
        out += "{\\pict\\pngblip\\picw" + std::to_string(pic.image.width()) + "\\pich" +
               std::to_string(pic.image.height()) + "\\picwgoal" + std::to_string(Twips(pic.box.width())) +
               "\\pichgoal" + std::to_string(Twips(pic.box.height())) + "\n";
        static const char* hexd = "0123456789abcdef";
        for (size_t i = 0; i < pic.png.size(); ++i) {
          // A plain char may be signed, and a byte above 127 would then index hexd with a negative
          // number.
          const auto b = static_cast<unsigned char>(pic.png[i]);
          out += hexd[b >> 4];
          out += hexd[b & 15];
          if (i % 64 == 63) out += '\n';
        }
        out += "}\\par\n";
      } else {
        // A negative \sl sets an exact line height, so the row keeps its measure whatever its
        // fonts would ask for.
        out += "\\sl-" + std::to_string(Twips(r.height)) + "\\slmult0";
        // Each run is anchored by a tab stop at its left edge, centre or right edge.
        struct Stop {
          double at;
          const RptText* t;
        };
        std::vector<Stop> stops;
        for (const RptText* t : r.texts) {
          const double x = t->box.x() - kRtfLeftMm;
          const double at = t->align == RptAlign::Center  ? x + t->box.width() / 2
                            : t->align == RptAlign::Right ? x + t->box.width()
                                                          : x;
          stops.push_back({std::max(0.0, at), t});
        }
        // Each tab advances to the next stop to the right, so runs have to be written in the order
        // of their stops.
        std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) { return a.at < b.at; });
        for (const Stop& s : stops) {
          // A left-aligned run at the margin starts where the paragraph starts and needs no stop.
          // The same condition decides about \tab below; if the two differed, the later runs would
          // land on the wrong stops.
          if (s.at <= 0.0 && s.t->align == RptAlign::Left) continue;
          // The alignment word applies to the \tx that follows it, so it has to come first.
          out += s.t->align == RptAlign::Center ? "\\tqc" : s.t->align == RptAlign::Right ? "\\tqr" : "";
          out += "\\tx" + std::to_string(Twips(s.at));
        }
        out += " ";
        for (const Stop& s : stops) {
          if (!(s.at <= 0.0 && s.t->align == RptAlign::Left)) out += "\\tab";
          // \fs counts half points, so 7.375 pt is rounded to \fs15. The braces end the font and
          // style with the run.
          out += "{\\f" + std::to_string(int(s.t->face)) + "\\fs" + std::to_string(int(std::lround(s.t->sizePt * 2)));
          if (s.t->bold) out += "\\b";
          if (s.t->italic) out += "\\i";
          if (s.t->underline) out += "\\ul";
          out += " ";
          AppendRtfText(out, s.t->text);
          out += "}";
        }
        out += "\\par\n";
      }
      y = r.top + r.height;
    }
    if (pi + 1 < doc.pages.size()) out += "\\page\n";
  }
  out += "}\n";
  return out;
}

void WriteRptRtf(const RptDocument& doc, const QString& file) {
  const std::string rtf = RptToRtf(doc);
  WriteWhole(file, QByteArray(rtf.data(), qsizetype(rtf.size())));
}

}  // namespace kv
