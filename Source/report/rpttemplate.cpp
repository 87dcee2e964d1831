/*
 * Reads, checks and writes report templates as JSON, and lays a template out as a printable page.
 * On the way in, LoadTemplate gets the bytes and DecodeTemplate checks the values it takes, mostly
 * through Reader, so damage ends in a TemplateError and not in a half-filled template. On the way
 * out, SaveTemplate writes what EncodeTemplate builds; both directions share the word tables,
 * whose order is tied to the enums. PrepareTemplate converts units to millimetres, with
 * PrintedBoxMm placing the objects. A picture's PNG bytes and its decoded image are set together,
 * and comparing and printing rely on that.
 */
#include "report/rpttemplate.h"

#include <QBuffer>
#include <QByteArray>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "common/atomicfile.h"
#include "common/errors.h"

namespace kv {

namespace {

// The first member of every template file says whose it is.
const char* const kFormatName = "Kovandor report template";
// Version 2 gives lines and shapes a colour; a first-version file reads with black ones.
constexpr int kFormatVersion = 2;

// UTF-8 copy made with an explicit length, so a NUL inside the text does not cut it short.
std::string S(const QString& q) {
  const QByteArray u = q.toUtf8();
  return std::string(u.constData(), size_t(u.size()));
}

std::filesystem::path PathOf(const QString& file) { return std::filesystem::path(S(file)); }

// The index of a word is the value of its RtKind: EncodeTemplate looks up kKinds[int(o.kind)] and
// DecodeTemplate casts the index back, so "ellipse" at 4 must stay RtKind::Ellipse. Files hold the
// word and not the number.
const char* const kKinds[] = {"text", "picture", "line", "rect", "ellipse"};
// Tied in the same way to the order of RptFace, as kAligns is to RptAlign; the first word of each
// is what a missing key reads as.
const char* const kFaces[] = {"sans", "serif", "mono"};
const char* const kAligns[] = {"left", "center", "right"};

// The match is exact and case-sensitive; -1 when the word is not in the table.
template <size_t N>
int IndexOf(const char* const (&names)[N], const QString& v) {
  for (size_t i = 0; i < N; ++i)
    if (v == QLatin1String(names[i])) return int(i);
  return -1;
}

// Keeps the alpha, so opaque black is written as "#ff000000"; Reader::Color takes this form back
// unchanged.
QString ColorText(QRgb c) { return QColor::fromRgba(c).name(QColor::HexArgb); }

// Typed access to the members of a JSON object, with the source's name kept for the messages. A
// missing key gives a default, while a key that is present with the wrong type, JSON null
// included, fails the whole file.
class Reader {
 public:
  explicit Reader(const QString& name) : name_(name) {}

  // Does not return, so callers go on without an else branch after a failed check.
  [[noreturn]] void Fail(const QString& why) const {
    throw TemplateError(S(QStringLiteral("A címlap sablon sérült: ") + name_ + QStringLiteral("\n(") + why +
                          QStringLiteral(")")));
  }

  // The range includes both ends and applies to values from the file only: def is returned as
  // given. With required set, def is never used.
  double Number(const QJsonObject& o, const char* key, double lo, double hi, double def, bool required = false) const {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) {
      if (required) Fail(QStringLiteral("hiányzik: ") + QLatin1String(key));
      return def;
    }
    if (!v.isDouble()) Fail(QStringLiteral("nem szám: ") + QLatin1String(key));
    const double d = v.toDouble();
    if (!std::isfinite(d) || d < lo || d > hi) Fail(QStringLiteral("tartományon kívül: ") + QLatin1String(key));
    return d;
  }
  QString Text(const QJsonObject& o, const char* key) const {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return QString();
    if (!v.isString()) Fail(QStringLiteral("nem szöveg: ") + QLatin1String(key));
    return v.toString();
  }
  // A missing flag is false, which matches EncodeTemplate writing the flags that are true and no
  // others.
  bool Flag(const QJsonObject& o, const char* key) const {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return false;
    if (!v.isBool()) Fail(QStringLiteral("nem logikai érték: ") + QLatin1String(key));
    return v.toBool();
  }
  // "#aarrggbb" or "#rrggbb"; black when missing.
  QRgb Color(const QJsonObject& o, const char* key) const {
    const QString color = Text(o, key);
    // An empty string counts as missing too.
    if (color.isEmpty()) return 0xFF000000;
    const QColor c = QColor::fromString(color);
    if (!c.isValid()) Fail(QStringLiteral("hibás szín: ") + color);
    return c.rgba();
  }
  // def comes back unchecked, so a caller can pass -1 to learn that the key is missing, as
  // DecodeTemplate does for "type".
  template <size_t N>
  int Choice(const QJsonObject& o, const char* key, const char* const (&names)[N], int def) const {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return def;
    // A value that is not a string takes the same way out as an unknown word.
    const int i = v.isString() ? IndexOf(names, v.toString()) : -1;
    if (i < 0) Fail(QStringLiteral("ismeretlen érték: ") + QLatin1String(key));
    return i;
  }

 private:
  QString name_;
};

// Positions beyond any paper are damage, not design.
constexpr double kMaxUnits = 10000;

}  // namespace

// Compares in template units, so the page size is converted first. A 209.9 mm wide page is about
// 793.3 units; the default side margins take 108, well under the 783.3 allowed. A NaN makes a
// comparison false and so the margins do not fit.
bool MarginsFit(const RtTemplate& t) {
  const double w = t.pageWidthMm / kRtUnitMm, h = t.pageHeightMm / kRtUnitMm;
  return t.marginLeft >= 0 && t.marginTop >= 0 && t.marginRight >= 0 && t.marginBottom >= 0 &&
         t.marginLeft + t.marginRight <= w - kRtMinPrintable && t.marginTop + t.marginBottom <= h - kRtMinPrintable;
}

// Each entry has its shorter side as the width; PaperIndexOf depends on that.
const std::vector<RtPaper>& RtPapers() {
  // A4 as the title page has always had it, a tenth of a millimetre off the standard.
  static const std::vector<RtPaper> papers = {{"A3", 297, 420},       {"A4", 209.9, 297.1}, {"A5", 148, 210},
                                              {"B5", 176, 250},       {"Letter", 215.9, 279.4},
                                              {"Legal", 215.9, 355.6}};
  return papers;
}

int PaperIndexOf(double widthMm, double heightMm) {
  const auto& papers = RtPapers();
  // Sorting the sides makes the orientation irrelevant: 297.1 × 209.9 becomes 209.9 × 297.1 and
  // gives index 1, A4. The standard's 210 × 297 gives it as well, being 0.1 mm off on each side.
  const double a = std::min(widthMm, heightMm), b = std::max(widthMm, heightMm);
  for (size_t i = 0; i < papers.size(); ++i)
    if (std::fabs(papers[i].widthMm - a) <= 0.5 && std::fabs(papers[i].heightMm - b) <= 0.5) return int(i);
  return -1;
}

// The pointer leads into objects, so adding or removing objects can make it invalid.
RtObject* RtTemplate::Find(const QString& name) {
  for (RtObject& o : objects)
    if (o.name.compare(name, Qt::CaseInsensitive) == 0) return &o;
  return nullptr;
}

// The cast is sound because the other overload changes nothing itself; the result becomes const
// again on return.
const RtObject* RtTemplate::Find(const QString& name) const { return const_cast<RtTemplate*>(this)->Find(name); }

// The decoded image is left out because it follows from png, which is compared.
bool operator==(const RtObject& a, const RtObject& b) {
  return a.kind == b.kind && a.name == b.name && a.box == b.box && a.band == b.band && a.text == b.text &&
         a.face == b.face && a.sizePt == b.sizePt && a.bold == b.bold && a.italic == b.italic &&
         a.underline == b.underline && a.color == b.color && a.align == b.align && a.penWidth == b.penWidth &&
         a.png == b.png && a.pictureFile == b.pictureFile;
}

// Objects are compared in their order, so the same objects in another order make a different
// template.
bool operator==(const RtTemplate& a, const RtTemplate& b) {
  return a.title == b.title && a.pageWidthMm == b.pageWidthMm && a.pageHeightMm == b.pageHeightMm &&
         a.marginLeft == b.marginLeft && a.marginTop == b.marginTop && a.marginRight == b.marginRight &&
         a.marginBottom == b.marginBottom && a.hasFooter == b.hasFooter && a.footerTop == b.footerTop &&
         a.footerHeight == b.footerHeight && a.objects == b.objects;
}

// Members that hold their default, such as a false flag, the page band or an absent footer, are
// not written; DecodeTemplate fills in the same values. QJsonObject keeps its keys sorted, which
// puts "format" first whatever the order of the inserts.
std::string EncodeTemplate(const RtTemplate& t) {
  QJsonObject root;
  root.insert(QStringLiteral("format"), QLatin1String(kFormatName));
  root.insert(QStringLiteral("version"), kFormatVersion);
  root.insert(QStringLiteral("title"), t.title);
  QJsonObject page;
  page.insert(QStringLiteral("widthMm"), t.pageWidthMm);
  page.insert(QStringLiteral("heightMm"), t.pageHeightMm);
  page.insert(QStringLiteral("marginLeft"), t.marginLeft);
  page.insert(QStringLiteral("marginTop"), t.marginTop);
  page.insert(QStringLiteral("marginRight"), t.marginRight);
  page.insert(QStringLiteral("marginBottom"), t.marginBottom);
  root.insert(QStringLiteral("page"), page);
  if (t.hasFooter) {
    QJsonObject footer;
    footer.insert(QStringLiteral("top"), t.footerTop);
    footer.insert(QStringLiteral("height"), t.footerHeight);
    root.insert(QStringLiteral("pageFooter"), footer);
  }
  QJsonArray objects;
  for (const RtObject& o : t.objects) {
    QJsonObject j;
    j.insert(QStringLiteral("type"), QLatin1String(kKinds[int(o.kind)]));
    j.insert(QStringLiteral("name"), o.name);
    if (o.band == RtBand::PageFooter) j.insert(QStringLiteral("band"), QStringLiteral("pageFooter"));
    j.insert(QStringLiteral("x"), o.box.x());
    j.insert(QStringLiteral("y"), o.box.y());
    j.insert(QStringLiteral("width"), o.box.width());
    j.insert(QStringLiteral("height"), o.box.height());
    // Only what belongs to the kind is written. A colour set on a picture object, for example, is
    // back at its default after saving and loading.
    switch (o.kind) {
      case RtKind::Text:
        j.insert(QStringLiteral("text"), o.text);
        j.insert(QStringLiteral("font"), QLatin1String(kFaces[int(o.face)]));
        j.insert(QStringLiteral("size"), o.sizePt);
        if (o.bold) j.insert(QStringLiteral("bold"), true);
        if (o.italic) j.insert(QStringLiteral("italic"), true);
        if (o.underline) j.insert(QStringLiteral("underline"), true);
        j.insert(QStringLiteral("color"), ColorText(o.color));
        j.insert(QStringLiteral("align"), QLatin1String(kAligns[int(o.align)]));
        break;
      case RtKind::Picture:
        if (!o.pictureFile.isEmpty()) j.insert(QStringLiteral("file"), o.pictureFile);
        // JSON has no raw bytes, so the PNG travels as base64 text. An empty frame has no such
        // key.
        if (!o.png.empty())
          j.insert(QStringLiteral("png"),
                   QString::fromLatin1(QByteArray(o.png.data(), qsizetype(o.png.size())).toBase64()));
        break;
      case RtKind::Line:
      case RtKind::Rect:
      case RtKind::Ellipse:
        j.insert(QStringLiteral("pen"), o.penWidth);
        j.insert(QStringLiteral("color"), ColorText(o.color));
        break;
    }
    objects.append(j);
  }
  root.insert(QStringLiteral("objects"), objects);
  const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
  return std::string(bytes.constData(), size_t(bytes.size()));
}

RtTemplate DecodeTemplate(std::string_view bytes, const QString& name) {
  const Reader r(name);
  // Returns the exception instead of throwing it, so the throw stays visible where it happens.
  auto foreign = [&]() {
    return TemplateError(S(QStringLiteral("Az állomány nem Kovandor címlap sablon: ") + name));
  };
  // LoadTemplate has tested the size of a file already, but bytes can also be handed in directly.
  if (bytes.size() > kRtMaxFileSize) r.Fail(QStringLiteral("túl nagy állomány"));
  QJsonParseError err{};
  const QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray(bytes.data(), qsizetype(bytes.size())), &err);
  // Another program's template (its own XML or binary form) is no JSON object of ours at all; one
  // of ours that no longer parses was cut or overwritten.
  if (err.error != QJsonParseError::NoError || !doc.isObject()) {
    // The raw bytes are searched because there is no parsed object to ask. Finding our format name
    // means damage; otherwise the file is reported as foreign.
    if (std::string_view(bytes).find(kFormatName) != std::string_view::npos) r.Fail(err.errorString());
    throw foreign();
  }
  const QJsonObject root = doc.object();
  // A missing or non-string "format" reads as an empty string here and is foreign as well.
  if (root.value(QStringLiteral("format")).toString() != QLatin1String(kFormatName)) throw foreign();
  const QJsonValue ver = root.value(QStringLiteral("version"));
  // The version must be a whole number from 1 up: 1.5 or the string "2" counts as damage. With
  // kFormatVersion at 2, a 3 is reported as a newer format by the next test.
  if (!ver.isDouble() || ver.toDouble() < 1 || ver.toDouble() != std::floor(ver.toDouble()))
    r.Fail(QStringLiteral("hibás változatszám"));
  if (ver.toDouble() > kFormatVersion)
    throw TemplateError(
        S(QStringLiteral("A címlap sablon egy újabb programváltozat formátumában van: ") + name));

  RtTemplate t;
  t.title = r.Text(root, "title");
  const QJsonValue pageV = root.value(QStringLiteral("page"));
  if (!pageV.isObject()) r.Fail(QStringLiteral("hiányzik: page"));
  const QJsonObject page = pageV.toObject();
  t.pageWidthMm = r.Number(page, "widthMm", kRtMinPageMm, kRtMaxPageMm, 0, true);
  t.pageHeightMm = r.Number(page, "heightMm", kRtMinPageMm, kRtMaxPageMm, 0, true);
  t.marginLeft = r.Number(page, "marginLeft", 0, kMaxUnits, 0);
  t.marginTop = r.Number(page, "marginTop", 0, kMaxUnits, 0);
  t.marginRight = r.Number(page, "marginRight", 0, kMaxUnits, 0);
  t.marginBottom = r.Number(page, "marginBottom", 0, kMaxUnits, 0);
  // Needs the page size and all four margins, so it comes after the last of them.
  if (!MarginsFit(t)) r.Fail(QStringLiteral("a margók nem hagynak helyet a lapon"));
  const QJsonValue footerV = root.value(QStringLiteral("pageFooter"));
  // The footer is read before the objects, because an object in the footer band is accepted only
  // when hasFooter is already set.
  if (!footerV.isUndefined()) {
    if (!footerV.isObject()) r.Fail(QStringLiteral("hibás lábléc"));
    t.hasFooter = true;
    t.footerTop = r.Number(footerV.toObject(), "top", -kMaxUnits, kMaxUnits, 0, true);
    t.footerHeight = r.Number(footerV.toObject(), "height", 0, kMaxUnits, 0, true);
  }
  const QJsonValue objsV = root.value(QStringLiteral("objects"));
  if (!objsV.isArray()) r.Fail(QStringLiteral("hiányzik: objects"));
  const QJsonArray objs = objsV.toArray();
  // Tested before the reserve, so the count in the file cannot ask for more memory than the limit
  // allows.
  if (size_t(objs.size()) > kRtMaxObjects) r.Fail(QStringLiteral("túl sok objektum"));
  t.objects.reserve(size_t(objs.size()));
  for (const QJsonValue& v : objs) {
    if (!v.isObject()) r.Fail(QStringLiteral("hibás objektum"));
    const QJsonObject j = v.toObject();
    RtObject o;
    const int kind = r.Choice(j, "type", kKinds, -1);
    if (kind < 0) r.Fail(QStringLiteral("objektum típusa hiányzik"));
    o.kind = RtKind(kind);
    o.name = r.Text(j, "name");
    const QString band = r.Text(j, "band");
    if (band == QLatin1String("pageFooter"))
      o.band = RtBand::PageFooter;
    else if (!band.isEmpty() && band != QLatin1String("page"))
      r.Fail(QStringLiteral("ismeretlen sáv: ") + band);
    if (o.band == RtBand::PageFooter && !t.hasFooter) r.Fail(QStringLiteral("lábléc nélküli lábléc-objektum"));
    // Width and height may be negative: a line from the lower left to the upper right has a
    // negative height. PrepareTemplate keeps the direction of lines and normalizes the boxes of
    // shapes.
    o.box = QRectF(r.Number(j, "x", -kMaxUnits, kMaxUnits, 0, true), r.Number(j, "y", -kMaxUnits, kMaxUnits, 0, true),
                   r.Number(j, "width", -kMaxUnits, kMaxUnits, 0, true),
                   r.Number(j, "height", -kMaxUnits, kMaxUnits, 0, true));
    // Keys of other kinds are ignored. The defaults here, 10 points and a pen of 1, are those of
    // RtObject.
    switch (o.kind) {
      case RtKind::Text: {
        o.text = r.Text(j, "text");
        if (size_t(o.text.size()) > kRptMaxTextBytes) r.Fail(QStringLiteral("túl hosszú szöveg"));
        o.face = RptFace(r.Choice(j, "font", kFaces, 0));
        o.sizePt = r.Number(j, "size", 1, 200, 10);
        o.bold = r.Flag(j, "bold");
        o.italic = r.Flag(j, "italic");
        o.underline = r.Flag(j, "underline");
        o.color = r.Color(j, "color");
        o.align = RptAlign(r.Choice(j, "align", kAligns, 0));
        break;
      }
      case RtKind::Picture: {
        o.pictureFile = r.Text(j, "file");
        const QString b64 = r.Text(j, "png");
        if (!b64.isEmpty()) {
          // Decoding is strict: one character outside the base64 alphabet refuses the file, where
          // the lenient form would skip it and give altered bytes.
          auto decoded = QByteArray::fromBase64Encoding(b64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
          if (!decoded || size_t(decoded.decoded.size()) > kRptMaxPictureBytes) r.Fail(QStringLiteral("hibás kép"));
          o.png.assign(decoded.decoded.constData(), size_t(decoded.decoded.size()));
          // Fills image from png, so an unreadable picture is found on loading and not on
          // printing.
          if (!DecodeRptPicture(o.png, o.image)) r.Fail(QStringLiteral("hibás kép"));
        }
        break;
      }
      case RtKind::Line:
      case RtKind::Rect:
      case RtKind::Ellipse:
        o.penWidth = r.Number(j, "pen", 0, 100, 1);
        o.color = r.Color(j, "color");
        break;
    }
    t.objects.push_back(std::move(o));
  }
  return t;
}

RtTemplate LoadTemplate(const QString& file) {
  const std::filesystem::path path = PathOf(file);
  std::error_code ec;
  // The error_code form does not throw, so a missing file becomes a TemplateError with our own
  // message.
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) throw TemplateError(S(QStringLiteral("A címlap sablon nem olvasható: ") + file));
  // Tested before reading, so an oversized file is never brought into memory.
  if (size > kRtMaxFileSize) throw TemplateError(S(QStringLiteral("A címlap sablon sérült: ") + file +
                                                   QStringLiteral("\n(túl nagy állomány)")));
  std::string bytes;
  try {
    bytes = ReadFileBytes(path);
  } catch (const std::exception& e) {
    throw TemplateError(S(QStringLiteral("A címlap sablon nem olvasható: ") + file + '\n' + QString::fromUtf8(e.what())));
  }
  return DecodeTemplate(bytes, file);
}

// The whole text is built before the write starts, so a failure while encoding leaves the file
// untouched.
void SaveTemplate(const QString& file, const RtTemplate& t) { WriteFileAtomic(PathOf(file), EncodeTemplate(t)); }

// For a footer object the distance from footerTop is kept and the band moves. With the defaults
// the band's top prints at 297.1 - (54 + 20) × 25.4 / 96 = 277.52 mm, so an object at y = 715,
// three units below footerTop 712, lands at 278.31 mm. Horizontal places do not change.
QRectF PrintedBoxMm(const RtTemplate& t, const RtObject& o) {
  QRectF mm(o.box.x() * kRtUnitMm, o.box.y() * kRtUnitMm, o.box.width() * kRtUnitMm, o.box.height() * kRtUnitMm);
  if (o.band == RtBand::PageFooter) {
    const double bandTop = t.pageHeightMm - (t.marginBottom + t.footerHeight) * kRtUnitMm;
    mm.translate(0, bandTop - t.footerTop * kRtUnitMm);
  }
  return mm;
}

// Always gives exactly one page. Within each list of the page the objects keep their template
// order.
RptDocument PrepareTemplate(const RtTemplate& t, const std::function<QString(const RtObject&)>& fill) {
  RptDocument doc;
  doc.title = t.title;
  doc.widthMm = t.pageWidthMm;
  doc.heightMm = t.pageHeightMm;
  doc.marginLeftMm = t.marginLeft * kRtUnitMm;
  doc.marginTopMm = t.marginTop * kRtUnitMm;
  doc.marginRightMm = t.marginRight * kRtUnitMm;
  doc.marginBottomMm = t.marginBottom * kRtUnitMm;
  RptPage& page = doc.pages.emplace_back();
  for (const RtObject& o : t.objects) {
    const QRectF box = PrintedBoxMm(t, o);
    switch (o.kind) {
      case RtKind::Text: {
        // An empty fill function means the texts as designed. The emptiness test comes after it,
        // so fill can suppress a text by returning an empty string.
        const QString text = fill ? fill(o) : o.text;
        if (text.isEmpty()) break;
        RptText rt;
        rt.box = box;
        rt.text = text;
        rt.face = o.face;
        rt.sizePt = o.sizePt;
        rt.bold = o.bold;
        rt.italic = o.italic;
        rt.underline = o.underline;
        rt.color = o.color;
        rt.align = o.align;
        page.texts.push_back(std::move(rt));
        break;
      }
      case RtKind::Picture:
        if (!o.image.isNull()) page.pictures.push_back({box, o.png, o.image});
        break;
      case RtKind::Line:
        // The box is not normalized here, since its corners carry the direction of the line.
        page.lines.push_back({box.topLeft(), box.bottomRight(), o.penWidth * kRtUnitMm, o.color});
        break;
      case RtKind::Rect:
      case RtKind::Ellipse:
        page.shapes.push_back({o.kind == RtKind::Ellipse ? RptShapeKind::Ellipse : RptShapeKind::Rect,
                               box.normalized(), o.penWidth * kRtUnitMm, o.color});
        break;
    }
  }
  return doc;
}

// The object changes only after the picture has been made, so on false it keeps its old picture
// and file name.
bool SetObjectPicture(RtObject& o, const QImage& image, const QString& file) {
  RptPicture pic;
  // The rectangle is left empty because only png and image are taken from the result; the place
  // stays in o.box.
  if (!MakeRptPicture(image, QRectF(), pic)) return false;
  o.png = std::move(pic.png);
  o.image = std::move(pic.image);
  o.pictureFile = file;
  return true;
}

QImage ReadPictureFile(const QString& file) {
  if (file.isEmpty() || !QFileInfo(file).isFile()) return QImage();
  QImageReader reader(file);
  const QSize size = reader.size();
  // The size is asked for before any pixels are decoded, so an image with huge sides is turned
  // away early. A format that cannot tell its size beforehand is refused too.
  if (!size.isValid() || size.width() > kRptMaxPictureSide || size.height() > kRptMaxPictureSide) return QImage();
  return reader.read();
}

}  // namespace kv
