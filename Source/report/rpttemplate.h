// Report templates (*.kvrt): a page with text, picture, line and shape objects and an optional
// page footer, prepared into RptDocument pages. The file is our own versioned JSON description;
// nothing in it is executed, and a file of another program or a damaged one is refused.
#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "report/rptdoc.h"

namespace kv {

// Template geometry is in template units of 1/96 inch from the top left of the page.
inline constexpr double kRtUnitMm = 25.4 / 96.0;

enum class RtKind : uint8_t { Text = 0, Picture = 1, Line = 2, Rect = 3, Ellipse = 4 };
enum class RtBand : uint8_t { Page = 0, PageFooter = 1 };

struct RtObject {
  RtKind kind = RtKind::Text;
  QString name;
  QRectF box;  // units; a line runs from the top left to the bottom right corner of its box
  RtBand band = RtBand::Page;
  // Text objects.
  QString text;
  RptFace face = RptFace::Sans;
  double sizePt = 10;
  bool bold = false, italic = false, underline = false;
  QRgb color = 0xFF000000;  // of a text, a line or a shape's outline
  RptAlign align = RptAlign::Left;
  // Lines and shapes: pen width in units.
  double penWidth = 1;
  // Picture objects: the picture kept in the template (PNG; empty = an empty frame) and the
  // name of the file it came from, shown to the user only.
  std::string png;
  QImage image;
  QString pictureFile;
};

struct RtTemplate {
  QString title;  // report title, the print job's name
  // The sheet as it stands: a landscape page is wider than high.
  double pageWidthMm = 209.9, pageHeightMm = 297.1;
  // Units from each edge; objects keep their places on the sheet, and what lies in a margin
  // does not print.
  double marginLeft = 54, marginTop = 54, marginRight = 54, marginBottom = 54;
  // The page footer band: where it stands in the design (units); printed at the bottom margin.
  bool hasFooter = false;
  double footerTop = 712, footerHeight = 20;
  std::vector<RtObject> objects;

  // The first object of that name (case-insensitive), or nullptr.
  RtObject* Find(const QString& name);
  const RtObject* Find(const QString& name) const;
};

bool operator==(const RtObject& a, const RtObject& b);
bool operator==(const RtTemplate& a, const RtTemplate& b);

// The template cannot be used: not ours, of a newer version, or damaged. what() is a Hungarian
// message for the user naming the file.
class TemplateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Limits of what a reader accepts.
inline constexpr size_t kRtMaxFileSize = size_t(32) << 20;
inline constexpr size_t kRtMaxObjects = 10000;

// The page's limits: 10 to 2000 mm a side, margins that leave a printable area.
inline constexpr double kRtMinPageMm = 10, kRtMaxPageMm = 2000;
// The margins leave at least this much of the page (units).
inline constexpr double kRtMinPrintable = 10;
bool MarginsFit(const RtTemplate& t);

// Paper sizes the designer offers (mm, portrait).
struct RtPaper {
  const char* name;
  double widthMm, heightMm;
};
const std::vector<RtPaper>& RtPapers();
// The paper of that size in either orientation (within half a millimetre), or -1.
int PaperIndexOf(double widthMm, double heightMm);

std::string EncodeTemplate(const RtTemplate& t);
// name only names the source in messages.
RtTemplate DecodeTemplate(std::string_view bytes, const QString& name);
RtTemplate LoadTemplate(const QString& file);     // throws TemplateError
void SaveTemplate(const QString& file, const RtTemplate& t);  // atomically; throws FileError

// The page of the template with every text object's text given by fill (the before-print step).
// Empty texts and empty picture frames print nothing.
RptDocument PrepareTemplate(const RtTemplate& t, const std::function<QString(const RtObject&)>& fill);

// Where an object prints (mm on the page): footer objects move with their band to the bottom
// margin.
QRectF PrintedBoxMm(const RtTemplate& t, const RtObject& o);

// Puts a picture into a picture object: kept as PNG, scaled down when very large.
bool SetObjectPicture(RtObject& o, const QImage& image, const QString& file);
// Reads a picture file without trusting its header; a null image when it is missing or unusable.
QImage ReadPictureFile(const QString& file);

}  // namespace kv
