/*
 * These tests turn one laid-out report into its output forms: a picture, TIFF files, RTF text and
 * a printed PDF. ThreePages supplies the same document to each of them, so the page counts and
 * picture sizes expected below all follow from its 150 lines and the paper size. Pictures are
 * judged by the share of dark pixels in horizontal bands, the other forms by reading back the
 * bytes or files written.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImageReader>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "helpers.h"
#include "report/rptlist.h"
#include "report/rptpaint.h"

using namespace kv;
using kvtest::Q;

namespace {

RptDocument ThreePages() {
  ListReportSpec s;
  // At the default 57 rows per page, 150 lines give pages of 57, 57 and 36 rows. The checks for
  // three pages and for the empty lower half of the last one depend on this number.
  s.lines = kvtest::PointLines(150);
  s.title = QStringLiteral("Alappontsűrítés számítási jegyzőkönyv");
  s.listHeader = QStringLiteral("Álláspont  Irányzott pont   Irányérték");
  s.workspaceName = QStringLiteral("Szőlőhegy");
  s.userName = QStringLiteral("Kovács Árpád");
  return LayoutTextList(s);
}

// Share of dark pixels in a band of the picture (rows y0..y1 as fractions of the height).
double Ink(const QImage& img, double y0, double y1) {
  // Each row is read but only every second column, and both counters follow the same sampling, so
  // the share stays comparable between bands. A band too thin to hold a row gives 0 instead of
  // dividing by zero.
  int dark = 0, all = 0;
  for (int y = int(y0 * img.height()); y < int(y1 * img.height()); ++y)
    for (int x = 0; x < img.width(); x += 2, ++all)
      if (qGray(img.pixel(x, y)) < 128) ++dark;
  return all ? double(dark) / all : 0;
}

TEST(PagePainting, TextLandsInTheHeaderTheListAndTheFooterOnly) {
  const RptDocument doc = ThreePages();
  const QImage img = RenderRptPage(doc, 0, 100);
  // 210 / 25.4 * 100 is 826.8, rounded to the nearest pixel. The bands below are given as
  // millimetres over the page height of 297, so they do not depend on the resolution.
  EXPECT_EQ(img.width(), 827);  // 210 mm at 100 dpi
  EXPECT_GT(Ink(img, 9.0 / 297, 33.0 / 297), 0.005);     // header texts
  EXPECT_GT(Ink(img, 40.0 / 297, 240.0 / 297), 0.01);    // the list
  EXPECT_GT(Ink(img, 277.0 / 297, 287.0 / 297), 0.001);  // user and page number
  EXPECT_EQ(Ink(img, 288.0 / 297, 1.0), 0.0);            // the bottom margin stays white
  // The last page holds 36 list lines: its lower half is empty above the footer.
  const QImage last = RenderRptPage(doc, 2, 100);
  EXPECT_EQ(Ink(last, 180.0 / 297, 270.0 / 297), 0.0);
}

TEST(PageExport, FileNamesOfTheTiffAndRtfExports) {
  // The given extension is dropped and the page number is padded to five digits. In the next case
  // the only dot is in the folder name, which must not be taken for an extension.
  EXPECT_EQ(RptTiffPageName(QStringLiteral("/a/report.xyz"), 1), QStringLiteral("/a/report_00001.tif"));
  EXPECT_EQ(RptTiffPageName(QStringLiteral("/a.b/report"), 123), QStringLiteral("/a.b/report_00123.tif"));
  // The new extension is passed with its dot. It replaces an existing one, or is appended when the
  // file name itself has none.
  EXPECT_EQ(ChangeFileExt(QStringLiteral("/x/report.xyz"), QStringLiteral(".rtf")), QStringLiteral("/x/report.rtf"));
  EXPECT_EQ(ChangeFileExt(QStringLiteral("/x.y/Szőlőhegy ment"), QStringLiteral(".kvdf")),
            QStringLiteral("/x.y/Szőlőhegy ment.kvdf"));
}

TEST(PageExport, TiffWritesOnePictureFilePerPage) {
  const auto dir = kvtest::FreshDir("tiff");
  const RptDocument doc = ThreePages();
  ASSERT_EQ(doc.pages.size(), 3u);
  const QStringList files = WriteRptTiffPages(doc, Q((dir / "report.xyz").string()), 50);
  ASSERT_EQ(files.size(), 3);
  for (int i = 1; i <= 3; ++i) {
    // The four fixed zeros give the five-digit form only for page numbers of one digit.
    const QString name = Q((dir / ("report_0000" + std::to_string(i) + ".tif")).string());
    EXPECT_EQ(files[i - 1], name);
    QImageReader reader(name);
    EXPECT_EQ(reader.format(), "tiff");
    // A4 at 50 dpi: 210 mm is 413.4 pixels and 297 mm is 584.6, each rounded to the nearest.
    EXPECT_EQ(reader.size(), QSize(413, 585));
  }
}

TEST(PageExport, RtfKeepsHungarianLettersInCodePage1250AndBreaksPages) {
  const std::string rtf = RptToRtf(ThreePages());
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1250", 0), 0u);
  EXPECT_NE(rtf.find("\\'c1ll\\'e1spont"), std::string::npos);           // Álláspont
  EXPECT_NE(rtf.find("Alapponts\\'fbr\\'edt\\'e9s"), std::string::npos);  // ű í é
  EXPECT_NE(rtf.find("\\'f5rhely"), std::string::npos);                    // ő
  // 0xC3 is the first byte of letters such as á and é in UTF-8. Finding it would mean that text
  // went out unconverted.
  EXPECT_EQ(rtf.find("\xc3"), std::string::npos);
  size_t pages = 0;
  // Breaks stand between pages only, so three pages have two. A third would add an empty page at
  // the end.
  for (size_t at = rtf.find("\\page\n"); at != std::string::npos; at = rtf.find("\\page\n", at + 1)) ++pages;
  EXPECT_EQ(pages, 2u);
  EXPECT_EQ(rtf.back(), '\n');
  int depth = 0;
  for (size_t i = 0; i < rtf.size(); ++i) {
    // The character after a backslash is skipped, so escaped braces and an escaped backslash do
    // not count as group marks. The depth may not fall below zero on the way and must end at zero,
    // or a reader would see the document end early or not at all.
    if (rtf[i] == '\\') {
      ++i;
      continue;
    }
    depth += rtf[i] == '{' ? 1 : rtf[i] == '}' ? -1 : 0;
    ASSERT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
}

// The pages printed through the printer into a PDF, turned into pictures for a look by eye
// (KV_REPORT_LOOK=folder keeps them).
TEST(PagePrinting, PrinterOutputIsAPdfWithEveryPage) {
  const auto dir = kvtest::FreshDir("pdf");
  const RptDocument doc = ThreePages();
  const QString pdf = Q((dir / "lista.pdf").string());
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  ASSERT_TRUE(PrintRptDocument(doc, printer));
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  // Counts page objects in the raw bytes. The [^s] leaves out the /Pages node of the tree, and
  // Latin-1 maps each byte to one character, so binary data does not upset the search.
  EXPECT_EQ(QString::fromLatin1(bytes).count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))), 3);
  const QString look = qEnvironmentVariable("KV_REPORT_LOOK");
  // Makes the pictures only when the folder is named and pdftoppm is installed. They come from the
  // printer's PDF; the one from WriteRptPdf is put beside them for comparison, and nothing here is
  // checked.
  if (!look.isEmpty() && !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty()) {
    WriteRptPdf(doc, look + QStringLiteral("/lista_writer.pdf"));
    QProcess::execute(QStringLiteral("pdftoppm"),
                      {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("110"), pdf, look + "/lista"});
  }
}

}  // namespace
