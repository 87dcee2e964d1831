// Painting of prepared pages: one routine for the screen, the printer, PDF and picture files,
// and the RTF and TIFF exports built on it.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>

#include "report/rptdoc.h"

class QPrinter;

namespace kv {

// The font of a text run (Liberation faces), sized for a painter whose device has `deviceDpi`
// dots per inch but whose page is drawn at pxPerMm.
QFont RptFont(RptFace face, double sizePt, bool bold, double pxPerMm, double deviceDpi);

// Paints page into target (device pixels of the painter) scaled to fill it; white background when
// paper is true. highlight (mm) is framed in colour (the search hit of the preview).
void PaintRptPage(QPainter& p, const RptDocument& doc, const RptPage& page, const QRectF& target,
                  bool paper = true, const QRectF& highlight = QRectF());

// The page as a picture of dpi dots per inch (resolution stored in the image).
QImage RenderRptPage(const RptDocument& doc, int page, double dpi);

// Prints pages from..to (1-based, inclusive; 0 = all) on printer, one page per sheet.
// The job name is the document's title. Returns false when the printer could not start.
bool PrintRptDocument(const RptDocument& doc, QPrinter& printer, int from = 0, int to = 0);

// The whole document as a PDF file (written whole); throws FileError when it cannot be written.
void WriteRptPdf(const RptDocument& doc, const QString& file);

// "report.xyz" -> "report_00003.tif": the name with its extension replaced by "_", the page number
// in five digits and ".tif".
QString RptTiffPageName(const QString& chosen, int pageNumber);
// One TIFF picture per page; returns the names written. Throws FileError when one cannot be written.
QStringList WriteRptTiffPages(const RptDocument& doc, const QString& chosen, double dpi = 200);

// The pages as an RTF file in code page 1250: one paragraph per text row, a page break between
// pages, pictures embedded as PNG. Throws FileError when it cannot be written.
std::string RptToRtf(const RptDocument& doc);
void WriteRptRtf(const RptDocument& doc, const QString& file);

// The extension of a file name replaced (or added): ChangeFileExt("a/b.xyz", ".rtf") == "a/b.rtf".
QString ChangeFileExt(const QString& name, const QString& ext);

}  // namespace kv
